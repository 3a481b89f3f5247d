#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_data_lib/records.h"
#include "scripts/get_channel_hws_desc.h"
#include "scripts/lua_helper.h"
#include "utils/tick_generator.h"

class Data;

namespace data {
struct Channel;
}

namespace scripts {
class GetDepth;
class GetDepthTicks;
class GetSelDesc;
}  // namespace scripts

// The scripts' service: keeps the per-user script folder supplied with the built-in scripts
// (a file that is there is never overwritten), owns the long-lived depth and depth-ruler
// adapters and the channel-description adapter, and makes a fresh adapter for every selection
// and report. One per process, owned by the application object. GUI thread only. Qt Core only:
// the editor of the depth script lives in qv_scripts_editor (scripts::TuneGetDepthScript), and a
// load failure of the depth scripts reaches the user through the error reporter the owner hands
// in.
//
// Every script is loaded the same way (scripts::load_script); what a script's failure becomes
// (one that does not load, and one that fails when called where its caller is not told: the
// gain curve, the selection description, the depth ruler) is decided here, in one place, by
// what failed (see tell_failure).
class ScriptManager
{
public:
  // Shows a load failure of the depth scripts to the user; the program's is a warning box titled
  // "ScriptManager Error".
  using ErrorReporter = std::function<void(const std::string& text)>;

  // Ensures and loads "GetDepth.lua" and "GetDepthTicks.lua". An empty `report_error` leaves a
  // load failure on the standard error stream alone. Every run of every script it loads may
  // execute at most `instruction_budget` Lua instructions (lua_helper::LuaEngine).
  explicit ScriptManager(
      ErrorReporter report_error = {},
      uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget);
  ~ScriptManager();
  ScriptManager(const ScriptManager&) = delete;
  ScriptManager& operator=(const ScriptManager&) = delete;

  // Depth in mm of a delay; nothing when the depth script is not loaded or gives no depth.
  // Throws the script's call-time error ("get_depth::Script error: ...").
  std::optional<int> GetDepth(const data::Channel& channel, int delay) const;
  // Depth-ruler ticks; see scripts::GetDepthTicks::GetTicks. Throws the script's call-time errors.
  std::vector<TickGenerator::Tick> GetTicks(const data::Channel& channel, int first_delay,
                                            int second_delay, int length) const;
  // For the lens ruler, drawn from Qt slots: as GetTicks, but a script error gives no ticks and
  // one line "<who>: <text>" on standard error.
  std::vector<TickGenerator::Tick> GetTicksOrNothing(const data::Channel& channel, int first_delay,
                                                     int second_delay, int length,
                                                     std::string_view who) const noexcept;

  // The channel description made by "GetChannelHWSDesc.lua"; never throws: a failure comes back as
  // "Error: " + its text, a script that does not load as "" (its text once on standard output).
  // The script stays loaded between requests, with its globals, and is loaded again when the text
  // of its file changes, so that an edit takes effect at the next request; a deleted file comes
  // back from the built-in copy.
  std::string GetChannelHWSDesc(const data::Channel& channel,
                                const std::map<std::string, int>& hws) const;
  // The gain curve of the same script; never throws: a failure writes
  // "GetChannelHWSCurve Error: " + text on standard output and returns the points made before it.
  std::vector<scripts::HwsCurvePoint>
  GetChannelHWSCurve(const data::Channel& channel, const std::map<std::string, int>& hws) const;

  // Runs "NotebookReport.lua" (after ensuring "resty/template.lua"); every failure is thrown.
  // Returns the written file the caller is to open (scripts::NotebookReport::MakeReport).
  std::optional<std::filesystem::path>
  MakeNotebookReport(const Data& data, const char* report_name,
                     const quorvex_data_lib::NotebookRecord** records, unsigned long long count,
                     const std::filesystem::path& folder) const;
  std::vector<std::string> GetNotebookReportNames() const;

  // A new selection-description adapter with "GetSelectionDescription.lua" loaded (empty when it
  // does not load, its text on standard output after "get_selection_desc: "); a failure of its
  // description is told the same way. It must not outlive the manager. Throws the copy error of
  // a missing default that cannot be supplied.
  std::unique_ptr<scripts::GetSelDesc> GetSelDescScript() const;

  // The user's copy of the depth script, the file the depth-script editor edits.
  std::filesystem::path depth_script_path() const;

  // (Re)loads the depth and ticks adapters, depth first; a failure goes to standard error and to
  // the error reporter, leaving the adapter that failed empty.
  void load();

private:
  // The failures that are told differently. The report script is not among them: its every
  // failure is thrown to the notebook window, which shows it; nor are the depth script's calls
  // and the channel description's text, whose callers show what failed.
  enum class Failure
  {
    depth_load,        // GetDepth.lua, GetDepthTicks.lua (or their copies) did not load
    description_load,  // GetChannelHWSDesc.lua did not load
    curve,             // its GetCurve failed
    selection,         // GetSelectionDescription.lua did not load, or its description failed
    ruler,             // GetDepthTicks failed for a ruler drawn from a Qt slot
  };
  // Tells `text`, what failed, to the user; `who` names the caller of a ruler.
  void tell_failure(Failure failure, std::string_view text, std::string_view who = {}) const;
  // The channel-description adapter, loaded again first when its file's text changed.
  // Throws the copy error of a missing default that cannot be supplied.
  const scripts::GetChannelHWSDesc& channel_description() const;

  std::filesystem::path m_depth_script_name;
  uint64_t m_budget;
  std::unique_ptr<scripts::GetDepth> m_depth;
  std::unique_ptr<scripts::GetDepthTicks> m_ticks;
  ErrorReporter m_report_error;
  mutable scripts::GetChannelHWSDesc m_hws;
  // The text m_hws was loaded from; none before the first request.
  mutable std::optional<std::string> m_hws_text;
};
