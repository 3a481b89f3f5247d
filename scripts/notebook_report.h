#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvex_data_lib/records.h"
#include "scripts/lua_helper.h"

class Data;

namespace scripts {

// The notebook report script "NotebookReport.lua": GetReports() lists the report kinds,
// MakeNotebookReport(report_name, data, records, save_path) writes a report. GUI thread.
class NotebookReport
{
public:
  // Every run of the script may execute at most `instruction_budget` Lua instructions
  // (lua_helper::LuaEngine).
  explicit NotebookReport(
      uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget);
  ~NotebookReport();
  NotebookReport(const NotebookReport&) = delete;
  NotebookReport& operator=(const NotebookReport&) = delete;

  // Loads the script with its folder on the module path (it requires "resty.template";
  // scripts::load_script). Throws the engine's texts; the adapter stays empty on failure.
  void Load(const std::filesystem::path& path);
  bool empty() const { return !m_impl; }

  // The report kinds, each element's tostring text. Empty adapter or non-table result: none.
  // Throws "GetReports error: " + Lua's message (also for a failing length or element read).
  std::vector<std::string> GetReports() const;
  // Creates `folder` with its parents and runs the script with the report name (nil for null),
  // the recording's description, the `count` records (none when `records` is null) and the folder.
  // Returns the file the caller is to open: the script's first result when it is a text followed
  // by a true second one ("written here, open it"); none when the script returned anything else
  // (a script that opens its file itself returns the path alone, or wrote nothing).
  // Throws "MakeReport error: " + Lua's message, and the filesystem error of creating the folder.
  std::optional<std::filesystem::path> MakeReport(const Data& data, const char* report_name,
                                                  const quorvex_data_lib::NotebookRecord** records,
                                                  unsigned long long count,
                                                  const std::filesystem::path& folder);

private:
  struct Impl;
  uint64_t m_budget;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace scripts
