-- HTML templating for the report scripts (module "resty.template").
--
-- Template syntax:
--   {{expression}}  the value of the expression, HTML-escaped
--   {*expression*}  the value of the expression, written as it is
--   {% lua code %}  code run while rendering (loops, conditions, locals)
--   {# comment #}   nothing
-- A code or comment tag that stands alone on its line takes the whole line with it.
--
-- API:
--   template.compile(view [, cache_key]) -> render function(context) returning the text, and
--       whether it came from the cache; view is a template text or the name of a file below
--       template.root
--   template.render(view, context [, cache_key]) writes the text with template.print
--   template.escape(value) the HTML-escaped text of a value ("" for nil)
--   template.new(view [, layout]) -> an object whose fields are the context, with :render()
--       and :process(); with a layout the rendered view is passed to it as `view`
--   template.caching([enable]) -> whether compiled templates are cached (the previous setting
--       when a new one is given)

local concat, format, gsub, find, sub = table.concat, string.format, string.gsub, string.find, string.sub
local setmetatable, tostring, type, load, pcall, error = setmetatable, tostring, type, load, pcall, error
local io_open, io_write = io.open, io.write

local template = { _VERSION = "1.9", root = "" }

local caching_enabled = true
local cache = {}

local HTML_ENTITIES = {
  ["&"] = "&amp;",
  ["<"] = "&lt;",
  [">"] = "&gt;",
  ['"'] = "&quot;",
  ["'"] = "&#39;",
  ["/"] = "&#47;",
}

-- The text of a value as written into the page: nil writes nothing, a function writes its result.
function template.output(s)
  if s == nil then
    return ""
  end
  if type(s) == "function" then
    return template.output(s())
  end
  return tostring(s)
end

function template.escape(s)
  if type(s) == "string" then
    return (gsub(s, "[\">/<'&]", HTML_ENTITIES))
  end
  return template.escape(template.output(s))
end

template.print = io_write

function template.caching(enable)
  local previous = caching_enabled
  if enable ~= nil then
    caching_enabled = enable and true or false
  end
  return previous
end

-- A view naming a readable file is that file's text; anything else is the template itself.
function template.load(view)
  if type(view) ~= "string" then
    error("template view must be a string", 2)
  end
  if find(view, "[{\n]") then
    return view
  end
  local path = view
  if template.root ~= "" then
    path = template.root .. "/" .. view
  end
  local file = io_open(path, "rb")
  if not file then
    return view
  end
  local text = file:read("a")
  file:close()
  return text or ""
end

-- True when position i starts a line (only blanks before it since the last line end).
local function line_start(view, i)
  local j = i - 1
  while j >= 1 do
    local c = sub(view, j, j)
    if c == "\n" then
      return true, j + 1
    end
    if c ~= " " and c ~= "\t" then
      return false
    end
    j = j - 1
  end
  return true, 1
end

-- Lua code that builds the page, from the template text.
function template.parse(view)
  local code = {
    "local ___env, ___escape, ___output, ___concat = ...",
    "local _ENV = ___env",
    "local ___ = {}",
  }
  local function text(s)
    if s ~= "" then
      code[#code + 1] = "___[#___+1] = " .. format("%q", s)
    end
  end
  local i, n = 1, #view
  local pending = 1 -- start of literal text not written yet
  while i <= n do
    local s = find(view, "{", i, true)
    if not s then
      break
    end
    local t = sub(view, s + 1, s + 1)
    local close = (t == "{" and "}}") or (t == "*" and "*}") or (t == "%" and "%}") or (t == "#" and "#}") or nil
    local e = close and find(view, close, s + 2, true)
    if not e then
      i = s + 1
    else
      local body = sub(view, s + 2, e - 1)
      local text_end = s - 1
      local after = e + 2
      if t == "%" or t == "#" then
        -- a tag alone on its line removes the whole line
        local alone, from = line_start(view, s)
        local _, stop = find(view, "^[ \t]*\r?\n", after)
        if alone and (stop or after > n) then
          text_end = from - 1
          after = (stop or n) + 1
        end
      end
      text(sub(view, pending, text_end))
      if t == "{" then
        code[#code + 1] = "___[#___+1] = ___escape(" .. body .. ")"
      elseif t == "*" then
        code[#code + 1] = "___[#___+1] = ___output(" .. body .. ")"
      elseif t == "%" then
        code[#code + 1] = body
      end
      pending = after
      i = after
    end
  end
  text(sub(view, pending))
  code[#code + 1] = "return ___concat(___)"
  return concat(code, "\n")
end

local function environment(context)
  return setmetatable({ context = context, template = template }, {
    __index = function(_, key)
      local value = context[key]
      if value == nil then
        value = _G[key]
      end
      return value
    end,
  })
end

function template.compile(view, cache_key)
  local key = cache_key or view
  if caching_enabled and cache[key] then
    return cache[key], true
  end
  local code = template.parse(template.load(view))
  local chunk, err = load(code, "=(template)", "t")
  if not chunk then
    error("template compile error: " .. err, 2)
  end
  local render = function(context)
    context = context or {}
    return chunk(environment(context), template.escape, template.output, concat)
  end
  if caching_enabled then
    cache[key] = render
  end
  return render, false
end

function template.process(view, context, cache_key)
  return template.compile(view, cache_key)(context)
end

function template.render(view, context, cache_key)
  return template.print(template.process(view, context, cache_key))
end

function template.new(view, layout)
  local object = {}
  local methods = {}
  function methods.process(self)
    local page = template.process(view, self)
    if layout then
      local outer = setmetatable({ view = page }, { __index = self })
      page = template.process(layout, outer)
    end
    return page
  end
  function methods.render(self)
    return template.print(methods.process(self))
  end
  return setmetatable(object, {
    __index = methods,
    __tostring = function(self)
      return methods.process(self)
    end,
  })
end

return template
