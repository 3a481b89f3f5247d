-- Description of a selection rectangle over ultrasound bands.
-- GetSelectedRectDescription(select_rect, data):
--   select_rect = {left, right (mm), top, bottom (delay, microseconds)}
--   data = array of {description = {rail, rname, num, name, alpha, gamma},
--                    signals = array of {coord, ampl, delay}}
-- Returns the text and, when there are signals, their bounding rectangle.
-- All depths come from the user's depth script.

require "GetDepth"

-- Above this many signals only the selection itself is described.
local MAX_SIGNALS = 100000

local function round(x)
  return math.floor(x + 0.5)
end

-- Rounded depths of the delays through a channel description; nil when any has no depth.
local function depths(description, ...)
  local result = {}
  for i, delay in ipairs({ ... }) do
    local d = GetDepth(description, delay)
    if type(d) ~= "number" or d ~= d or d == math.huge or d == -math.huge then
      return nil
    end
    result[i] = round(d)
  end
  return result
end

local function depth_line(dt, db)
  return string.format("dH= %3d mm  = %3d-%3d\n", dt - db, dt, db)
end

local function rect_lines(r, data)
  if not r then
    return ""
  end
  local text = ""
  if r.top and r.bottom then
    text = text .. string.format("dT= %3d mks = %3d-%3d\n", r.top - r.bottom, r.top, r.bottom)
  end
  if r.depth_top and r.depth_bottom then
    text = text .. depth_line(r.depth_top, r.depth_bottom)
  elseif r.top and r.bottom and #data > 0 then
    local d = depths(data[1].description, r.top, r.bottom)
    if d then
      text = text .. depth_line(d[1], d[2])
    end
  end
  if r.left and r.right then
    text = text .. string.format("dL= %3d mm", r.right - r.left)
  end
  return text
end

local function signals_bound(data)
  local left, right, top, bottom, depth_top, depth_bottom
  for _, channel in ipairs(data) do
    for _, s in ipairs(channel.signals) do
      if not left or s.coord < left then left = s.coord end
      if not right or s.coord > right then right = s.coord end
      if not top or s.delay > top then top = s.delay end
      if not bottom or s.delay < bottom then bottom = s.delay end
      local d = depths(channel.description, s.delay)
      if d then
        if not depth_top or d[1] > depth_top then depth_top = d[1] end
        if not depth_bottom or d[1] < depth_bottom then depth_bottom = d[1] end
      end
    end
  end
  if left and right and top and bottom then
    return { left = left, right = right, top = top, bottom = bottom,
             depth_top = depth_top, depth_bottom = depth_bottom }
  end
  return nil
end

local function channel_line(channel)
  local description = channel.description
  local count = #channel.signals
  local text = string.format("%d:%s: cnt=%4d", description.rail, description.name, count)
  if count > 0 then
    local max_ampl
    for _, s in ipairs(channel.signals) do
      if not max_ampl or s.ampl > max_ampl then max_ampl = s.ampl end
    end
    if max_ampl > 0 then
      local level = math.floor(20 * math.log(max_ampl / 22, 10))
      text = text .. string.format(", max_ampl = %3d dB (%3d)", level, max_ampl)
    else
      -- no level in dB for a silent channel
      text = text .. string.format(", max_ampl = (%3d)", max_ampl)
    end
  end
  return text
end

function GetSelectedRectDescription(select_rect, data)
  local text = "Selection:\n" .. rect_lines(select_rect, data)
  local count = 0
  for _, channel in ipairs(data) do
    count = count + #channel.signals
  end
  if count >= MAX_SIGNALS then
    return text
  end
  local bound = signals_bound(data)
  if not bound then
    return text
  end
  text = text .. "\n\nSignal:\n" .. rect_lines(bound, data) .. "\n"
  for _, channel in ipairs(data) do
    if #channel.signals > 0 then
      text = text .. "\n" .. channel_line(channel)
    end
  end
  return text, bound
end
