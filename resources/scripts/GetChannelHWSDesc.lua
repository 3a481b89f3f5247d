-- Channel description and gain curve from the channel's hardware settings (HWS).
-- GetDesc(ch, hws) -> HTML text for a tooltip.
-- GetCurve(ch, hws) -> array of {delay = microseconds, ampl = converter units} or
--                      {delay, level = dB}; nothing when a needed setting is missing.
-- ch: {rail, num, alpha, shift, name, delay_min, delay_max, gamma, trend, ampl_max, area_num,
--      shift_group, pep_delay, const_delay, ku}; hws: setting name -> integer value.

-- Names come from the recording: they are shown as text, never read as markup.
local html_entities = { ["&"] = "&amp;", ["<"] = "&lt;", [">"] = "&gt;", ['"'] = "&quot;" }
local function escape(text)
  return (tostring(text):gsub('[&<>"]', html_entities))
end

function GetDesc(ch, hws)
  local names = {}
  for name in pairs(hws) do
    names[#names + 1] = name
  end
  table.sort(names)
  local parts = {
    '<table border="0" cellspacing="3" cellpadding="0">',
    string.format('<tr><th colspan="2">%s</th></tr>', escape(string.format("%d:%s", ch.rail, ch.name))),
  }
  for _, name in ipairs(names) do
    parts[#parts + 1] = string.format("<tr><td>%s</td><td>%s</td></tr>", escape(name), escape(hws[name]))
  end
  parts[#parts + 1] = "</table>"
  return table.concat(parts)
end

-- The time-varied gain (TVG) curve relative to the full sensitivity:
-- 255 means no attenuation.
function GetCurve(ch, hws)
  local delay_min, delay_max = ch.delay_min, ch.delay_max
  local af = hws["sensitivity"]     -- gain, dB
  local a = hws["vrch-ampl"]        -- TVG depth, dB
  local vrch_delay = hws["vrch-delay"]
  local vrch_length = hws["vrch-length"]
  if not (delay_min and delay_max and af and a and vrch_delay and vrch_length) then
    return
  end
  local step = math.max(1, math.floor((delay_max - delay_min) / 30))
  local tau = math.floor(vrch_length / 2) * 2
  local D = vrch_delay + 5
  local N = math.exp(math.log(10) * af / 20)
  local points = {}
  for delay = delay_min, delay_max, step do
    local factor
    if delay < D then
      factor = 10 ^ ((af - a + math.abs(af - a)) / 2 / 20)
    else
      local g
      if tau > 0 then
        g = math.max(af - a * math.exp(-(delay - D) / tau), 0)
      else
        g = af -- a TVG of no duration: the full gain from D on
      end
      factor = 10 ^ (g / 20)
    end
    points[#points + 1] = { delay = delay, ampl = factor / N * 255 }
  end
  return points
end
