#include "scripts/scripts_manager.h"

#include <iostream>
#include <stdexcept>

#include "data/channel.h"
#include "scripts/get_depth_script.h"
#include "scripts/get_depth_ruler_script.h"
#include "scripts/get_selection_desc.h"
#include "scripts/notebook_report.h"
#include "scripts/script_folder.h"

namespace {

std::unique_ptr<scripts::NotebookReport> load_notebook_report_script()
{
  scripts::check_default_file("resty/template.lua");
  auto report = std::make_unique<scripts::NotebookReport>();
  report->Load(scripts::check_default_file("NotebookReport.lua"));
  return report;
}

}  // namespace

ScriptManager::ScriptManager(ErrorReporter report_error)
    : m_depth_script_name("GetDepth.lua"), m_depth(std::make_unique<scripts::GetDepth>()),
      m_ticks(std::make_unique<scripts::GetDepthTicks>()), m_report_error(std::move(report_error))
{
  load();
}

ScriptManager::~ScriptManager()
{
  m_ticks.reset();
  m_depth.reset();
}

void ScriptManager::load()
{
  try {
    m_depth->Load(scripts::check_default_file(m_depth_script_name));
    m_ticks->Load(scripts::check_default_file("GetDepthTicks.lua"));
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    if (m_report_error)
      m_report_error(e.what());
  }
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
  try {
    return GetTicks(channel, first_delay, second_delay, length);
  } catch (const std::exception& e) {
    std::cerr << who << ": " << e.what() << std::endl;
  }
  return {};
}

std::string ScriptManager::GetChannelHWSDesc(const data::Channel& channel,
                                             const std::map<std::string, int>& hws) const
{
  try {
    scripts::GetChannelHWSDesc script;
    script.Load(scripts::check_default_file("GetChannelHWSDesc.lua"));
    return script.GetDesc(channel, hws);
  } catch (const std::exception& e) {
    return std::string("Error: ") + e.what();
  }
}

std::vector<scripts::HwsCurvePoint>
ScriptManager::GetChannelHWSCurve(const data::Channel& channel,
                                  const std::map<std::string, int>& hws) const
{
  std::vector<scripts::HwsCurvePoint> points;
  try {
    scripts::GetChannelHWSDesc script;
    script.Load(scripts::check_default_file("GetChannelHWSDesc.lua"));
    script.GetCurve(channel, hws, points);
  } catch (const std::exception& e) {
    std::cout << "GetChannelHWSCurve Error: " << e.what() << std::endl;
  }
  return points;
}

void ScriptManager::MakeNotebookReport(const Data& data, const char* report_name,
                                       const quorvex_data_lib::NotebookRecord** records,
                                       unsigned long long count,
                                       const std::filesystem::path& folder) const
{
  load_notebook_report_script()->MakeReport(data, report_name, records, count, folder);
}

std::vector<std::string> ScriptManager::GetNotebookReportNames() const
{
  return load_notebook_report_script()->GetReports();
}

std::unique_ptr<scripts::GetSelDesc> ScriptManager::GetSelDescScript() const
{
  auto script = std::make_unique<scripts::GetSelDesc>();
  script->Load(scripts::check_default_file("GetSelectionDescription.lua"));
  return script;
}

std::filesystem::path ScriptManager::depth_script_path() const
{
  return scripts::get_script_dir() / m_depth_script_name;
}
