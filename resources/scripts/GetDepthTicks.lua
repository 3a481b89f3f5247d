-- Ticks of a depth ruler beside a delay axis.
-- GetDepthTicks(channel, min_delay, max_delay, ruler_len_px), min_delay <= max_delay.
-- Returns an array of {value = depth mm, position = pixels from the min_delay end, major = bool},
-- or nothing when the channel has no ruler.

require "GetDepth"

local function close(a, b)
  return math.abs(a - b) < 5
end

local function is_channel(channel, alpha, gamma)
  return close(math.abs(channel.alpha), alpha) and close(math.abs(channel.gamma), gamma)
end

-- Candidate steps 1, 5, 10, 50, 100, ...: element v (from 0).
local function step_element(v)
  local base = (v % 2 == 0) and 1 or 5
  return base * 10 ^ (v // 2)
end

-- The first (minor, major) pair whose minor ticks lie more than 10 pixels apart.
local function choose_steps(range, length)
  -- Written as "not (x > 0)" so that a NaN length or range ends here too.
  if not (length > 0) or not (range > 0) or range == math.huge then
    return nil -- no step can satisfy the spacing: no ruler
  end
  local i = 0
  while true do
    local minor = step_element(i)
    if range / minor * 10 < length then
      return minor, step_element(i + 1)
    end
    i = i + 1
  end
end

local function position(x, x1, x2, length)
  return math.floor((x - x1) / (x2 - x1) * length + 0.5)
end

-- Ticks of the depths between two delays d1 < d2 on a ruler of the given length.
local function ruler(channel, d1, d2, length)
  local x1 = GetDepth(channel, d1)
  local x2 = GetDepth(channel, d2)
  if type(x1) ~= "number" or type(x2) ~= "number" or not (x1 < x2) then
    return nil
  end
  local minor, major = choose_steps(x2 - x1, length)
  if not minor then
    return nil
  end
  local ticks = {}
  local value = math.ceil(x1 / minor) * minor
  while value <= x2 do
    ticks[#ticks + 1] = {
      value = value,
      major = math.fmod(value, major) < 0.01,
      position = position(value, x1, x2, length),
    }
    value = value + minor
  end
  return ticks
end

function GetDepthTicks(channel, min_delay, max_delay, ruler_len_px)
  if is_channel(channel, 0, 0) or is_channel(channel, 70, 0) then
    return ruler(channel, min_delay, max_delay, ruler_len_px)
  end
  if is_channel(channel, 45, 0) then
    local border = math.min(max_delay, 145)
    if min_delay < border then
      local length = position(border, min_delay, max_delay, ruler_len_px)
      return ruler(channel, min_delay, border, length)
    end
    return ruler(channel, min_delay, max_delay, ruler_len_px)
  end
  return {}
end
