/*
 * Runs Lua templates through the resty.template module from C++ and compares the resulting text.
 * SetUp must add the script directory before the require, and the module then lives in the global
 * template. Data passes through two Lua globals: render stores the view in __view, and the scripts
 * leave their result in __out for C++ to read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scripts/lua_helper.h"

namespace {

using lua_helper::LuaEngine;
using lua_helper::LuaRef;

// Renders templates with the module shipped among the default scripts.
class Template : public testing::Test
{
protected:
  void SetUp() override
  {
    // An unset variable makes getenv return null, and the scripts are then looked up below the
    // working directory.
    const char* root = std::getenv("QUORVEX_SOURCE_DIR");
    LuaEngine::append_path(engine,
                           std::filesystem::path(root ? root : ".") / "resources" / "scripts");
    engine.run_script("template = require 'resty.template'", 0, 0);
  }
  // Compiles `view` and renders it with the context given as a Lua expression.
  std::string render(const std::string& view, const std::string& context)
  {
    engine.run_script("__view = ...", 0, 0);  // make sure the global exists
    LuaRef set = LuaRef::global(engine, "rawset");
    // The view is passed as a value, so its quotes and newlines need no Lua escaping. The context
    // below is pasted in as source and must be a valid expression.
    set.call({LuaRef::global(engine, "_G"), lua_helper::make_ref(engine, std::string("__view")),
              lua_helper::make_ref(engine, view)});
    engine.run_script("__out = template.compile(__view)(" + context + ")", 0, 0);
    return LuaRef::global(engine, "__out").cast<std::string>();
  }
  LuaEngine engine;
};

struct Case
{
  const char* view;
  const char* context;
  const char* output;
};

TEST_F(Template, RendersEachKindOfTag)
{
  // A control tag alone on its line leaves no trace: its newline and surrounding blanks vanish, so
  // the loop case yields two list lines with no empty ones.
  const Case cases[] = {
      {"plain text", "{}", "plain text"},
      {"<p>{{name}}</p>", "{name = [[a<b>&'\"/c]]}", "<p>a&lt;b&gt;&amp;&#39;&quot;&#47;c</p>"},
      {"{*html*}", "{html = '<b>bold</b>'}", "<b>bold</b>"},
      {"[{{missing}}][{*missing*}]", "{}", "[][]"},
      {"{{n + 1}}", "{n = 41}", "42"},
      {"a{# hidden #}b", "{}", "ab"},
      {"{% if flag then %}yes{% else %}no{% end %}", "{flag = false}", "no"},
      {"<ul>\n{% for i, v in ipairs(items) do %}\n<li>{{i}}={{v}}</li>\n{% end %}\n</ul>",
       "{items = {'x', 'y<'}}", "<ul>\n<li>1=x</li>\n<li>2=y&lt;</li>\n</ul>"},
      {"  {% local x = 2 %}  \n{{x * x}}", "{}", "4"},
      {"{{string.format('%03d', n)}}", "{n = 7}", "007"},
      {"{{f(3)}}", "{f = function(x) return x * 2 end}", "6"},
      {"{ not a tag } {{", "{}", "{ not a tag } {{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(render(c.view, c.context), c.output);
  }
}

TEST_F(Template, EscapeAndOutputOfNonStrings)
{
  engine.run_script(
      "__out = template.escape(nil) .. '|' .. template.escape(5) .. '|' .. template.escape('<')", 0,
      0);
  EXPECT_EQ(LuaRef::global(engine, "__out").cast<std::string>(), "|5|&lt;");
}

TEST_F(Template, RenderNewAndCaching)
{
  // Replacing print captures what both render calls emit, <1> and <[2]>. The third piece comes
  // from tostring, which returns the rendered text instead of printing it.
  engine.run_script("local parts = {}\n"
                    "template.print = function(s) parts[#parts + 1] = s end\n"
                    "template.render('<{{x}}>', {x = 1})\n"
                    "local view = template.new('[{{x}}]', '<{*view*}>')\n"
                    "view.x = 2\n"
                    "view:render()\n"
                    "__out = table.concat(parts, ',') .. ',' .. tostring(view)",
                    0, 0);
  EXPECT_EQ(LuaRef::global(engine, "__out").cast<std::string>(), "<1>,<[2]>,<[2]>");

  // The expected string reads as four flags: caching was on before, two compiles with it off both
  // miss, and the repeated compile with it on hits.
  engine.run_script(
      "local previous = template.caching(false)\n"
      "local _, cached1 = template.compile('{{a}}')\n"
      "local _, cached2 = template.compile('{{a}}')\n"
      "template.caching(true)\n"
      "template.compile('{{b}}')\n"
      "local _, cached3 = template.compile('{{b}}')\n"
      "__out = tostring(previous) .. tostring(cached1) .. tostring(cached2) .. tostring(cached3)",
      0, 0);
  EXPECT_EQ(LuaRef::global(engine, "__out").cast<std::string>(), "truefalsefalsetrue");
}

TEST_F(Template, BrokenCodeIsAnError)
{
  EXPECT_THROW(render("{% if %}", "{}"), std::runtime_error);
  EXPECT_THROW(render("{{ error('in template') }}", "{}"), std::runtime_error);
}

}  // namespace
