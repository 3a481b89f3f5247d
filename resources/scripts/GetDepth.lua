-- Depth below the rail head, in mm, of an echo delay (microseconds) for a channel.
-- GetDepth(channel, delay): channel = {alpha = degrees, gamma = degrees}.
-- Returns one number, or nothing when the channel or the delay has no depth.

local function close(a, b)
  return math.abs(a - b) < 5
end

-- Channel types, tried in this order. Angles are compared by absolute value.
local channel_types = {
  { alpha = 0, gamma = 0, depth = function(t) return 2.95 * t end },
  { alpha = 70, gamma = 0, depth = function(t) return 0.56 * t end }, -- direct beam
  { alpha = 70, gamma = 14, depth = function(t)
      if t <= 72 then
        return 0.56 * t                -- direct beam
      end
      return 40 - (t - 72) * 0.56      -- reflected once
    end },
  { alpha = 58, gamma = 34, depth = function(t)
      if t <= 42 then
        return 0.86 * t                -- direct beam
      elseif t <= 73 then
        return 30 - (t - 42) * 0.86    -- reflected once
      elseif t <= 140 then
        return (t - 73) * 0.86 + 2     -- reflected twice
      end
      return nil
    end },
  { alpha = 42, gamma = 0, depth = function(t)
      if t <= 110 then
        return 1.21 * t
      elseif t <= 160 then
        -- a steeper factor: without it the rail-foot zone lies at 165 to 170 mm instead of 180 mm
        return 1.25 * t
      elseif t <= 300 then
        return (t - 73) * 0.86 + 2     -- the 42 degree beam reflected once from the foot
      end
      return nil
    end },
}

function GetDepth(channel, delay)
  local alpha = math.abs(channel.alpha)
  local gamma = math.abs(channel.gamma)
  for _, row in ipairs(channel_types) do
    if close(alpha, row.alpha) and close(gamma, row.gamma) then
      if delay >= 0 then
        return row.depth(delay)
      end
      return
    end
  end
end
