#pragma once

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
#include "widgets/tick_generator.h"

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
// adapters, and makes a fresh adapter for every other request. One per process, owned by the
// application object. GUI thread only. Qt Core only: the editor of the depth script lives in
// qv_scripts_editor (scripts::TuneGetDepthScript), and a load failure reaches the user through the
// error reporter the owner hands in.
class ScriptManager
{
public:
  // Shows a load failure of the depth scripts to the user; the program's is a warning box titled
  // "ScriptManager Error".
  using ErrorReporter = std::function<void(const std::string& text)>;

  // Ensures and loads "GetDepth.lua" and "GetDepthTicks.lua". An empty `report_error` leaves a
  // load failure on the standard error stream alone.
  explicit ScriptManager(ErrorReporter report_error = {});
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
  // "Error: " + its text, a script that does not load as "".
  std::string GetChannelHWSDesc(const data::Channel& channel,
                                const std::map<std::string, int>& hws) const;
  // The gain curve of the same script; never throws: a failure writes
  // "GetChannelHWSCurve Error: " + text on standard output and returns the points made before it.
  std::vector<scripts::HwsCurvePoint>
  GetChannelHWSCurve(const data::Channel& channel, const std::map<std::string, int>& hws) const;

  // Runs "NotebookReport.lua" (after ensuring "resty/template.lua"); every failure is thrown.
  void MakeNotebookReport(const Data& data, const char* report_name,
                          const quorvex_data_lib::NotebookRecord** records,
                          unsigned long long count, const std::filesystem::path& folder) const;
  std::vector<std::string> GetNotebookReportNames() const;

  // A new selection-description adapter with "GetSelectionDescription.lua" loaded (empty when it
  // does not load). Throws the copy error of a missing default that cannot be supplied.
  std::unique_ptr<scripts::GetSelDesc> GetSelDescScript() const;

  // The user's copy of the depth script, the file the depth-script editor edits.
  std::filesystem::path depth_script_path() const;

  // (Re)loads the depth and ticks adapters, depth first; a failure goes to standard error and to
  // the error reporter, leaving the adapter that failed empty.
  void load();

private:
  std::filesystem::path m_depth_script_name;
  std::unique_ptr<scripts::GetDepth> m_depth;
  std::unique_ptr<scripts::GetDepthTicks> m_ticks;
  ErrorReporter m_report_error;
};
