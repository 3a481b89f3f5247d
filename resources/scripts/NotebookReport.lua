-- Notebook reports: HTML files written into the report folder and opened with the system's
-- handler for HTML files; when none can open it, an error names the file that was written.
-- GetReports() -> the report kinds, in menu order.
-- MakeNotebookReport(report_name, data, records, save_path) writes the report of that kind
-- (nothing for an unknown name) and returns the path of the file and true: the program opens it
-- (xdg-open), without waiting for the opener, and says so in an error box naming the file when
-- no program could open it. A script that opens its file itself returns the path alone (as on
-- Windows, below), and the program opens nothing.

local template = require "resty.template"

local windows = package.config:sub(1, 1) == "\\"

local STYLE = [[
body { width: 700px; margin: 20px; font-size: 12px; font-family: "Times New Roman", "Tahoma", sans-serif; }
h2 { text-align: center; }
table { width: 100%; border-collapse: collapse; }
tr.row-separator { border-top: 2px solid black; }
td.data-separator { border-top: 1px solid gray; }
table.bordered td, table.bordered th { border: 1px solid #aaa; padding: 5px; }
table.no_border td { border: none; padding: 5px; }
.right { text-align: right; }
]]

local SKIPPED_ACTION = "----------"

local ACTION_RANK = {
  ["замена"] = 1,
  ["срочный"] = 2,
  ["в течение суток"] = 3,
  ["в теч. 3х суток"] = 4,
  ["плановый"] = 5,
  ["н. технологии"] = 6,
}

local function action_rank(action)
  return ACTION_RANK[action] or 100
end

-- Records to report, by action rank, then path kilometre and millimetre.
local function select_records(records)
  local selected = {}
  for _, r in ipairs(records) do
    if r.action ~= SKIPPED_ACTION then
      selected[#selected + 1] = r
    end
  end
  table.sort(selected, function(a, b)
    local ra, rb = action_rank(a.action), action_rank(b.action)
    if ra ~= rb then return ra < rb end
    if a.path_km ~= b.path_km then return a.path_km < b.path_km end
    return a.path_mm < b.path_mm
  end)
  return selected
end

local function thread(value)
  if value < 0 then
    return "Левая"
  end
  return "Правая"
end

local function start_date(data)
  if data.start_time then
    return os.date("%d.%m.%Y г.", data.start_time)
  end
  return ""
end

-- The most bytes of a file name that the recording's name makes: with the prefix, the time stamp
-- and the extension the name stays well within the 255 bytes a file system allows.
local NAME_PART_MAX = 100

-- FNV-1a, 32 bits, as eight hex digits.
local function checksum(text)
  local h = 0x811c9dc5
  for i = 1, #text do
    h = ((h ~ text:byte(i)) * 0x01000193) & 0xffffffff
  end
  return string.format("%08x", h)
end

-- A file name part made of the recording's name: no folder separators, no characters that a
-- shell or a file system treats specially. Bytes of UTF-8 letters are kept. A longer name keeps
-- its beginning, cut between two characters, and the checksum of the whole, so that two names
-- that begin alike still make two files.
local function file_name_part(name)
  local part = tostring(name or ""):gsub("[^%w%-_%.\128-\255]", "_")
  if part == "" or part:match("^%.+$") then
    part = "report"
  end
  if #part > NAME_PART_MAX then
    local keep = NAME_PART_MAX - 9
    while keep > 0 and part:byte(keep + 1) >= 0x80 and part:byte(keep + 1) < 0xC0 do
      keep = keep - 1
    end
    part = part:sub(1, keep) .. "-" .. checksum(part)
  end
  return part
end

-- A report that no program could open is an error naming the file, so that the user, who sees no
-- window, learns where the report is. The file stays written.
local function not_opened(path, reason)
  error("The report was written to " .. path .. ", but no program could open it (" .. reason
          .. ")", 0)
end

-- Windows' "start" hands the file on and returns at once.
local function open_on_windows(path)
  local ok, _, code = os.execute('start "" "' .. path .. '"')
  if not ok then
    not_opened(path, "start exited with " .. tostring(code))
  end
end

local function write_file(path, text)
  local file = assert(io.open(path, "w+b"))
  local ok, err = file:write(text)
  if not ok then
    file:close()
    error("Can not write " .. path .. ": " .. tostring(err))
  end
  ok, err = file:close()
  if not ok then
    error("Can not close " .. path .. ": " .. tostring(err))
  end
end

local PAGE_HEAD = [[
<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>{{title}}</title>
<style>
{*style*}
</style>
</head>
<body>
]]

local PAGE_TAIL = [[
</body>
</html>
]]

local TELEGRAM = PAGE_HEAD .. [[
<h2>Телеграмма</h2>
<p>
ПЧ-__ (начальнику дистанции пути)<br>
Копия: НОД-__ (региональная дирекция инфраструктуры), ПЧДЭ-__ (центр диагностики)
</p>
<h3>Проведена проверка рельсов {{start_date}} на участке {{data.direction_name}}, путь {{data.way_name}},
вагоном-дефектоскопом согласно утверждённому графику и телеграфному указанию № ___ от ___ ____________.</h3>
<h3>ПЧ-__ произвести натурный осмотр рельсов по следующим координатам:</h3>
<table class="no_border" cellpadding="6">
{% local previous = nil %}
{% for _, r in ipairs(records) do %}
<tr{% if previous ~= nil and r.action ~= previous then %} class="row-separator"{% end %}>
<td>{% if r.action ~= previous then %}<b>{{r.action}}</b>{% end %}</td>
<td class="data-separator">{{string.format("%d км, %.0f метр", r.path_km, r.path_mm / 1000)}}, {{thread(r.thread)}}<br>
ДФ::{{r.defect_code}}{% if r.description ~= "" then %} ({{r.description}}){% end %}{% if r.exam ~= "" then %} Результат натурного осмотра: {{r.exam}}{% end %}<br>
{{r.placement}}<br>
</td>
</tr>
{% previous = r.action %}
{% end %}
</table>
<p>
Результаты осмотра сообщить в вагон-дефектоскоп и отдел дефектоскопии.<br>
Болтовые отверстия проверить со снятием накладок.<br>
Привязка дана по ходу километров.<br>
Полным является звено, не выходящее за пределы пикета.<br>
Начало и конец плети, звена определять по ходу км.<br>
О результатах натурного осмотра ПЧ докладывает в течение трёх суток в вагон-дефектоскоп, отдел дефектоскопии и в информационную систему дороги.
</p>
<p class="right">составлен <b>{{os.date("%d.%m.%Y %H:%M:%S")}}</b></p>
]] .. PAGE_TAIL

local STATEMENT = PAGE_HEAD .. [[
<h2>Начальнику дистанции пути ПЧ-__<br>
Ведомость  №___<br>
результатов контроля вагоном-дефектоскопом</h2>
<h3>На участке {{data.direction_name}} {{data.way_name}} путь
{% if data.start_coord then %}{{data.start_coord.km}}{% else %}  {% end %} км
по {% if data.end_coord then %}{{data.end_coord.km}}{% else %}  {% end %} км<br>
дата проезда {{start_date}}</h3>
<table class="bordered">
<tr><th>№</th><th>Участок</th><th>Путь</th><th>Км</th><th>ПК</th><th>Звено на ПК/плеть</th><th>нить</th><th>метр, координата на дефектограмме</th><th>Дополнительные ориентиры о расположении дефекта</th><th>Предполагаемая группа дефекта</th><th>Предполагаемый код дефекта</th><th>Срок осмотра</th><th>Повтор непрокон тролированного места(+/-)10м, последняя дата</th><th>Дата, тип дефектоскопа, ФИОоператора, результаты вторичного контроля, .размеры</th><th>Заключение Дата замены рельса</th><th>Примечание</th></tr>
{% local previous = nil %}
{% for i, r in ipairs(records) do %}
<tr{% if previous ~= nil and r.action ~= previous then %} class="row-separator"{% end %}><td>{{i}}</td><td>{{data.direction_name}}</td><td>{{data.way_name}}</td><td>{{r.path_km}}</td><td>{{r.path_mm // 100000 + 1}}</td><td></td><td>{{thread(r.thread)}}</td><td>{{r.path_mm // 1000 % 100}}</td><td>{{r.placement}}</td><td></td><td>{{r.defect_code}}</td><td>{{r.action}}</td><td></td><td></td><td></td><td></td></tr>
{% previous = r.action %}
{% end %}
</table>
<table class="no_border">
<tr><td>Ведомость и распечатки<br>дефектограмм получил:</td><td>Дата выдачи ведомости <b>{{os.date("%d.%m.%Y")}}</b><br>Время выдачи ведомости <b>{{os.date("%H:%M")}}</b></td></tr>
<tr><td>&nbsp;</td><td>&nbsp;</td></tr>
<tr><td>Ведомость и распечатки<br>дефектограмм выдал:</td><td></td></tr>
</table>
]] .. PAGE_TAIL

local REPORTS = {
  { name = "Телеграмма", prefix = "tel", view = TELEGRAM },
  { name = "Ведомость", prefix = "ved", view = STATEMENT },
}

function GetReports()
  local names = {}
  for _, report in ipairs(REPORTS) do
    names[#names + 1] = report.name
  end
  return names
end

function MakeNotebookReport(report_name, data, records, save_path)
  local report
  for _, r in ipairs(REPORTS) do
    if r.name == report_name then
      report = r
    end
  end
  if not report then
    return nil
  end
  local html = template.compile(report.view)({
    title = report.name,
    style = STYLE,
    data = data,
    records = select_records(records),
    thread = thread,
    start_date = start_date(data),
  })
  local separator = windows and "\\" or "/"
  local path = string.format("%s%s%s_%s.%s.html", save_path, separator, report.prefix,
                             file_name_part(data.name), os.date("%y%m%d_%H%M%S"))
  write_file(path, html)
  if windows then
    open_on_windows(path)
    return path
  end
  return path, true
end
