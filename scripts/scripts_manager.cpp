/*
 * Loads the Lua scripts from the user's folder and routes calls to their adapters. The depth and
 * ticks adapters are loaded at construction and again by load(); the channel description is loaded
 * on request and kept until its file's text changes; report and selection adapters are made anew
 * for each request. Errors either pass to the caller or are caught by guarded_with, whose first
 * callable turns them into a message or a fallback value.
 */
#include "scripts/scripts_manager.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "channels/channel.h"
#include "scripts/get_depth_script.h"
#include "scripts/get_depth_ruler_script.h"
#include "scripts/get_selection_desc.h"
#include "scripts/notebook_report.h"
#include "scripts/script_folder.h"
#include "utils/guarded.h"

namespace {

std::unique_ptr<scripts::NotebookReport> load_notebook_report_script(uint64_t instruction_budget)
{
  // Only has to be in place before the report script loads, because that script requires it; the
  // returned path is not needed.
  scripts::check_default_file("resty/template.lua");
  auto report = std::make_unique<scripts::NotebookReport>(instruction_budget);
  report->Load(scripts::check_default_file("NotebookReport.lua"));
  return report;
}

// The file's bytes; empty when it cannot be read (its load then fails and says why).
std::string file_text(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ScriptManager::ScriptManager(ErrorReporter report_error, uint64_t instruction_budget)
    : m_depth_script_name("GetDepth.lua"), m_budget(instruction_budget),
      m_depth(std::make_unique<scripts::GetDepth>(instruction_budget)),
      m_ticks(std::make_unique<scripts::GetDepthTicks>(instruction_budget)),
      m_report_error(std::move(report_error)), m_hws(instruction_budget)
{
  // Runs in the body, when the adapters and the error reporter it uses are already constructed.
  load();
}

ScriptManager::~ScriptManager()
{
  m_ticks.reset();
  m_depth.reset();
}

void ScriptManager::tell_failure(Failure failure, std::string_view text, std::string_view who) const
{
  switch (failure) {
  case Failure::depth_load:
    // Loaded at start and after an editor save, where the user waits for them: a box.
    std::cerr << text << std::endl;
    // Calling an empty std::function would throw, so the reporter is optional.
    if (m_report_error)
      m_report_error(std::string(text));
    return;
  case Failure::description_load:
    std::cout << text << std::endl;
    return;
  case Failure::curve:
    std::cout << "GetChannelHWSCurve Error: " << text << std::endl;
    return;
  case Failure::selection:
    std::cout << "get_selection_desc: " << text << std::endl;
    return;
  case Failure::ruler:
    std::cerr << who << ": " << text << std::endl;
    return;
  }
}

void ScriptManager::load()
{
  // The depth script first: the ticks script requires it, and is not loaded after it failed.
  utils::guarded_with(
      [this](const std::exception& e) { tell_failure(Failure::depth_load, e.what()); },
      [this] {
        // An exception here skips the ticks load below and goes to the handler.
        m_depth->Load(scripts::check_default_file(m_depth_script_name));
        m_ticks->Load(scripts::check_default_file("GetDepthTicks.lua"));
      });
}

const scripts::GetChannelHWSDesc& ScriptManager::channel_description() const
{
  // Checked at every request, which is how a deleted script gets restored while the program runs.
  const std::filesystem::path file = scripts::check_default_file("GetChannelHWSDesc.lua");
  std::string text = file_text(file);
  // An optional without a value differs from every string, so the first request loads the script
  // even if its file is empty.
  if (m_hws_text != text) {
    // Stored before the load, so a script that fails is not loaded again, nor its error told
    // again, until its text changes.
    m_hws_text = std::move(text);
    utils::guarded_with(
        [this](const std::exception& e) { tell_failure(Failure::description_load, e.what()); },
        [&] { m_hws.Load(file); });
  }
  // After a failed load this is still returned, as an adapter with no script in it.
  return m_hws;
}

std::optional<int> ScriptManager::GetDepth(const data::Channel& channel, int delay) const
{
  return m_depth->Call(channel, delay);
}

std::vector<TickGenerator::Tick> ScriptManager::GetTicks(const data::Channel& channel,
                                                         int first_delay, int second_delay,
                                                         int length) const
{
  return m_ticks->GetTicks(channel, first_delay, second_delay, length);
}

std::vector<TickGenerator::Tick>
ScriptManager::GetTicksOrNothing(const data::Channel& channel, int first_delay, int second_delay,
                                 int length, std::string_view who) const noexcept
{
  std::vector<TickGenerator::Tick> ticks;
  // The ticks are assigned only when GetTicks returns, so an error leaves the list empty rather
  // than partly filled.
  utils::guarded_with([&](const std::exception& e) { tell_failure(Failure::ruler, e.what(), who); },
                      [&] { ticks = GetTicks(channel, first_delay, second_delay, length); });
  return ticks;
}

std::string ScriptManager::GetChannelHWSDesc(const data::Channel& channel,
                                             const std::map<std::string, int>& hws) const
{
  std::string desc;
  // Also catches a default script that could not be copied, so that error too comes back as the
  // description's text.
  utils::guarded_with([&](const std::exception& e) { desc = std::string("Error: ") + e.what(); },
                      [&] { desc = channel_description().GetDesc(channel, hws); });
  return desc;
}

std::vector<scripts::HwsCurvePoint>
ScriptManager::GetChannelHWSCurve(const data::Channel& channel,
                                  const std::map<std::string, int>& hws) const
{
  std::vector<scripts::HwsCurvePoint> points;
  // GetCurve appends to a list owned here, so the points made before an error are kept.
  utils::guarded_with([this](const std::exception& e) { tell_failure(Failure::curve, e.what()); },
                      [&] { channel_description().GetCurve(channel, hws, points); });
  return points;
}

std::optional<std::filesystem::path> ScriptManager::MakeNotebookReport(
    const Data& data, const char* report_name, const quorvex_data_lib::NotebookRecord** records,
    unsigned long long count, const std::filesystem::path& folder) const
{
  // The temporary adapter lives until the end of this statement; the path is returned by value and
  // does not depend on its engine. A new engine for each report means edits take effect at once
  // and no globals carry over.
  return load_notebook_report_script(m_budget)->MakeReport(data, report_name, records, count,
                                                           folder);
}

std::vector<std::string> ScriptManager::GetNotebookReportNames() const
{
  return load_notebook_report_script(m_budget)->GetReports();
}

std::unique_ptr<scripts::GetSelDesc> ScriptManager::GetSelDescScript() const
{
  // Captures this manager, and the adapter gets it for reporting errors later on, hence the limit
  // on the adapter's lifetime.
  const auto tell = [this](const std::string& text) { tell_failure(Failure::selection, text); };
  auto script = std::make_unique<scripts::GetSelDesc>(tell, m_budget);
  // Outside the guard, so a failed copy is thrown to the caller, while a failed load below is only
  // told.
  const std::filesystem::path file = scripts::check_default_file("GetSelectionDescription.lua");
  utils::guarded_with([&](const std::exception& e) { tell(e.what()); },
                      [&] { script->Load(file); });
  return script;
}

std::filesystem::path ScriptManager::depth_script_path() const
{
  // Only builds the path: unlike check_default_file, it does not supply a missing file.
  return scripts::get_script_dir() / m_depth_script_name;
}
