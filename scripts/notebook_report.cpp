/*
 * Runs a Lua report script for the notebook. Load puts the script in a fresh engine and binds its
 * two global functions; GetReports and MakeReport then call them and turn the Lua results back
 * into C++ values. MakeReport first copies the recording's description and the records into plain
 * Lua tables, so the script works on copies and not on the C++ objects. Without a successful Load
 * both calls return an empty result instead of throwing.
 */
#include "scripts/notebook_report.h"

#include <stdexcept>

#include "data/data.h"
#include "scripts/lua_helper.h"
#include "scripts/script_loader.h"
#include "utils/utf8_path.h"

namespace scripts {

struct NotebookReport::Impl
{
  lua_helper::LuaEngine engine{lua_helper::LuaEngine::Libraries::report};
  lua_helper::LuaRef make_report;  // declared after the engine: released before the state closes
  lua_helper::LuaRef get_reports;

  // The entries point at this object's own references, which the loader fills in, so the Impl has
  // to stay at one address while it loads; it lives on the heap for that.
  std::vector<ScriptFunction> functions()
  {
    return {{"MakeNotebookReport", true, &make_report}, {"GetReports", true, &get_reports}};
  }
};

namespace {

lua_helper::LuaRef path_coord_table(lua_State* L, const quorvex_data_lib::PathCoord& coord)
{
  lua_helper::LuaRef t = lua_helper::LuaRef::new_table(L);
  t.set("km", coord.km).set("mm", coord.mm);
  return t;
}

lua_helper::LuaRef data_table(lua_State* L, const quorvex_data_lib::DataInfo& info)
{
  lua_helper::LuaRef t = lua_helper::LuaRef::new_table(L);
  t.set("name", info.name)
      .set("scheme_name", info.scheme_name)
      .set("direction_name", info.direction_name)
      .set("direction_code", info.direction_code)
      .set("way_name", info.way_name)
      .set("way_code", info.way_code);
  // An optional field without a value is not set at all, so the script reads it as nil and can
  // test for it.
  if (info.start_coord)
    t.set("start_coord", path_coord_table(L, *info.start_coord));
  if (info.end_coord)
    t.set("end_coord", path_coord_table(L, *info.end_coord));
  if (info.start_time)
    t.set("start_time", static_cast<long long>(*info.start_time));
  if (info.end_time)
    t.set("end_time", static_cast<long long>(*info.end_time));
  return t;
}

lua_helper::LuaRef record_table(lua_State* L, const quorvex_data_lib::NotebookRecord& r)
{
  // Built even when the record names no channel: the script then gets an empty table, not nil, and
  // can loop over it unchecked.
  lua_helper::LuaRef channels = lua_helper::LuaRef::new_table(L);
  for (const std::string& name : r.channel)
    channels.append(name);
  lua_helper::LuaRef t = lua_helper::LuaRef::new_table(L);
  t.set("id", r.id)
      .set("included", r.included)
      .set("offset", r.mark_coord)
      .set("path_km", r.km)
      .set("path_mm", r.mm)
      .set("defect_code", r.defect_code)
      .set("description", r.description)
      .set("action", r.action)
      .set("placement", r.placement)
      .set("exam", r.exam)
      .set("speed_limit", r.speed_limit)
      .set("thread", r.thread)
      .set("ntb_type", r.ntb_type)
      .set("channels", channels);
  return t;
}

}  // namespace

NotebookReport::NotebookReport(uint64_t instruction_budget) : m_budget(instruction_budget) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
NotebookReport::~NotebookReport() = default;

void NotebookReport::Load(const std::filesystem::path& path)
{
  reload_adapter(m_impl, path, m_budget);
}

std::vector<std::string> NotebookReport::GetReports() const
{
  std::vector<std::string> names;
  if (!m_impl)
    return names;
  const lua_helper::LuaResult result = m_impl->get_reports.call();
  if (!result.wasOk())
    throw std::runtime_error("GetReports error: " + result.errorMessage());
  if (result.size() < 1 || !result[0].is_table())
    return names;
  const lua_helper::LuaRef& list = result[0];
  // Reading the list can itself raise a Lua error, outside the call checked above; it is rethrown
  // with the same prefix.
  try {
    // The length is taken anew before each element, as a script may change the list.
    for (long long i = 1; i <= list.length(); ++i)
      names.push_back(list.get(i).tostring());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("GetReports error: ") + e.what());
  }
  return names;
}

std::optional<std::filesystem::path>
NotebookReport::MakeReport(const Data& data, const char* report_name,
                           const quorvex_data_lib::NotebookRecord** records,
                           unsigned long long count, const std::filesystem::path& folder)
{
  if (!m_impl)
    return std::nullopt;
  lua_State* L = m_impl->engine;
  lua_helper::LuaRef info = data_table(L, data.dataInfo());
  // Stays an empty table when there are no records, so the script never receives nil for them.
  lua_helper::LuaRef list = lua_helper::LuaRef::new_table(L);
  if (records) {
    for (unsigned long long i = 0; i < count; ++i)
      list.append(record_table(L, *records[i]));
  }
  // Done before the script runs, so it can open files there at once; the folder remains even if
  // the script then fails.
  std::filesystem::create_directories(folder);
  const std::string save_path = lua_helper::LuaEngine::fix_script_path(folder);
  const lua_helper::LuaResult result = m_impl->make_report.call(
      {lua_helper::make_ref(L, report_name), info, list, lua_helper::make_ref(L, save_path)});
  if (!result.wasOk())
    throw std::runtime_error("MakeReport error: " + result.errorMessage());
  // For example, a path followed by true gives that path, while the path alone (one result) or a
  // path followed by false gives nothing.
  if (result.size() < 2 || !result[0].is_string() || !result[1].truthy())
    return std::nullopt;
  return utils::path_from_utf8(result[0].cast<std::string>());
}

}  // namespace scripts
