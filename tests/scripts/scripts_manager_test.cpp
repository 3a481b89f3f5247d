/*
 * Checks how ScriptManager supplies, loads, runs and reloads the Lua scripts in the script folder,
 * and how it tells their failures. Each test starts from an empty folder, writes its own scripts
 * there, and compares the manager's answers with the messages given to its callback, the output
 * streams or an exception. Order matters: the depth scripts load when the manager is made, so they
 * are written before it, while the others are looked up when asked for and may change under a
 * living manager. The report tests add a recording, notebook records and a substitute file opener,
 * and then examine the HTML files written.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "data/data.h"
#include "scripts/get_selection_desc.h"
#include "scripts/lua_helper.h"
#include "scripts/script_folder.h"
#include "scripts/scripts_manager.h"
#include "scripts/tune_get_depth_script.h"
#include "support/channel_builder.h"
#include "support/error_of.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace {

// Paths relative to the script folder and to resources/scripts alike, so one name finds both the
// copy and its source. The last one lies in a subfolder, which the copying has to create.
const char* const kDefaults[] = {
    "GetDepth.lua",          "GetDepthTicks.lua",  "GetSelectionDescription.lua",
    "GetChannelHWSDesc.lua", "NotebookReport.lua", "resty/template.lua"};

using test_support::error_of;
using test_support::read_file;
using test_support::write_file;

// The two angles are all the depth scripts see of a channel.
data::Channel channel(int alpha, int gamma)
{
  return test_support::ChannelBuilder(0, 0).alpha(alpha).gamma(gamma);
}

// Every test starts from an empty script folder.
class ScriptFolder : public testing::Test
{
protected:
  void SetUp() override
  {
    // remove_all deletes everything under the path that get_script_dir gives, so the test run has
    // to set that up as a scratch folder. A folder that does not exist yet is no error.
    dir = scripts::get_script_dir();
    std::filesystem::remove_all(dir);
  }
  // The callback holds `this`, so a manager must not outlive the fixture object. Tests pass a
  // small budget when a script is meant to run endlessly.
  std::unique_ptr<ScriptManager>
  make_manager(uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget)
  {
    return std::make_unique<ScriptManager>(
        [this](const std::string& text) { reported.push_back(text); }, instruction_budget);
  }
  std::filesystem::path dir;
  // Texts the manager passed to its callback, in order. Tests look here for load failures of the
  // depth scripts, and check that selection failures stay out.
  std::vector<std::string> reported;
};

TEST_F(ScriptFolder, FirstStartSuppliesTheDepthScriptsAndTheRestOnFirstUse)
{
  auto manager = make_manager();
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "GetDepth.lua"));
  EXPECT_TRUE(std::filesystem::exists(dir / "GetDepthTicks.lua"));
  // Making the manager must not create these yet; the requests further down bring them in.
  for (const char* name :
       {"GetSelectionDescription.lua", "GetChannelHWSDesc.lua", "NotebookReport.lua", "resty"})
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  // This first answer already comes from the supplied script: with both angles zero, a delay of 10
  // gives 30. Later tests tell a replaced script by a different number.
  EXPECT_EQ(manager->GetDepth(channel(0, 0), 10), 30);
  EXPECT_EQ(manager->GetTicks(channel(0, 0), 0, 100, 300).size(), 30u);

  EXPECT_EQ(manager->GetNotebookReportNames(),
            (std::vector<std::string>{"Телеграмма", "Ведомость"}));
  EXPECT_NE(manager->GetChannelHWSDesc(channel(0, 0), {}).find("<table"), std::string::npos);
  EXPECT_FALSE(manager->GetSelDescScript()->empty());

  // The environment has to name the root of the source tree, where the originals lie that the
  // copies are compared with.
  const char* root = std::getenv("QUORVEX_SOURCE_DIR");
  for (const char* name : kDefaults) {
    SCOPED_TRACE(name);
    const auto copy = dir / name;
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(read_file(copy),
              read_file(std::filesystem::path(root) / "resources" / "scripts" / name));
    // A copy out of the resources is read-only unless made writable.
    const auto perms = QFile::permissions(QString::fromStdString(copy.string()));
    EXPECT_TRUE(perms & QFileDevice::WriteOwner);
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
  }
}

TEST_F(ScriptFolder, ExistingFilesAreNeverOverwrittenAndDeletedOnesComeBack)
{
  // The CRLF and the two bytes that are not valid UTF-8 would change if the file were read and
  // written back as text, so an equal content shows that it was left alone.
  const std::string depth = "function GetDepth(ch, d) return 7 end\r\n-- \xff\xfe kept as is\n";
  write_file(dir / "GetDepth.lua", depth);
  // An empty file still counts as existing: it is used as it is, lacks GetDesc, and is not
  // replaced by the built-in script.
  write_file(dir / "GetChannelHWSDesc.lua", "");
  auto manager = make_manager();
  EXPECT_EQ(manager->GetDepth(channel(0, 0), 1), 7);
  EXPECT_EQ(read_file(dir / "GetDepth.lua"), depth);

  testing::internal::CaptureStdout();
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {{"a", 1}}), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Function not found: GetDesc\n");
  EXPECT_EQ(read_file(dir / "GetChannelHWSDesc.lua"), "");

  // With the file gone, the same manager copies the built-in script again on the next request. The
  // pair {"a", 1} then turns up as a table cell.
  std::filesystem::remove(dir / "GetChannelHWSDesc.lua");
  EXPECT_NE(manager->GetChannelHWSDesc(channel(0, 0), {{"a", 1}}).find("<td>a</td>"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "GetChannelHWSDesc.lua"));
}

TEST_F(ScriptFolder, ABrokenDepthScriptIsReportedOnceAndAnswersNothing)
{
  // Ends in the middle of a parameter list, so it fails in the parser and no function gets
  // defined.
  write_file(dir / "GetDepth.lua", "function GetDepth(");
  testing::internal::CaptureStderr();
  auto manager = make_manager();
  const std::string err = testing::internal::GetCapturedStderr();
  // One message although two depth scripts are wanted: loading stops at the first failure, so the
  // ticks script is not even copied, as the last check shows.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind("Error loading: ", 0), 0u) << reported[0];
  // The same text goes to the callback and, with a line break, to standard error.
  EXPECT_EQ(err, reported[0] + "\n");
  EXPECT_EQ(manager->GetDepth(channel(0, 0), 10), std::nullopt);
  EXPECT_TRUE(manager->GetTicks(channel(0, 0), 0, 100, 300).empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "GetDepthTicks.lua"));  // never reached
}

// The user's own GetDepth.lua that never returns, at load or in its function: a script error as
// any other, never a hang.
TEST_F(ScriptFolder, ADepthScriptThatNeverReturnsIsAScriptError)
{
  const uint64_t short_budget = 100'000;
  const std::string budget = lua_helper::LuaEngine::kBudgetError;

  // The loop stands before the definition, so the run is cut off before GetDepth exists. Later
  // requests therefore find no function and answer nothing.
  write_file(dir / "GetDepth.lua", "while true do end\nfunction GetDepth(ch, d) return 1 end");
  testing::internal::CaptureStderr();
  auto manager = make_manager(short_budget);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind("Error executing: ", 0), 0u) << reported[0];
  EXPECT_NE(reported[0].find(budget), std::string::npos) << reported[0];
  EXPECT_EQ(manager->GetDepth(channel(0, 0), 10), std::nullopt);

  reported.clear();
  // This version loads without trouble and loops only when called, so the failure moves from the
  // callback to an exception at the request.
  write_file(dir / "GetDepth.lua", "function GetDepth(ch, d) while true do end end");
  // A new manager is needed, because the depth scripts were read when the first one was made.
  manager = make_manager(short_budget);
  EXPECT_TRUE(reported.empty());
  const std::string text = error_of([&] { manager->GetDepth(channel(0, 0), 1); });
  EXPECT_EQ(text.rfind("get_depth::Script error: ", 0), 0u) << text;
  EXPECT_NE(text.find(budget), std::string::npos) << text;
}

TEST_F(ScriptFolder, CallTimeErrorsOfTheDepthScriptsStayOutOfTheReadOuts)
{
  // The 0 as second argument of error() keeps Lua from adding file and line, which allows whole
  // messages to be compared here and in later tests.
  write_file(dir / "GetDepth.lua", "function GetDepth(ch, d) error('depth broke', 0) end");
  write_file(dir / "GetDepthTicks.lua", "function GetDepthTicks() error('ticks broke', 0) end");
  auto manager = make_manager();
  EXPECT_EQ(error_of([&] { manager->GetDepth(channel(0, 0), 1); }),
            "get_depth::Script error: depth broke");
  EXPECT_EQ(error_of([&] { manager->GetTicks(channel(0, 0), 0, 1, 10); }),
            "GetDepthTicks Script error: ticks broke");

  testing::internal::CaptureStderr();
  // The call that throws above is contained here: the answer is empty, and the error goes to
  // standard error behind the caller's name given as the last argument.
  EXPECT_TRUE(
      manager->GetTicksOrNothing(channel(0, 0), 0, 1, 10, "LensUltrasoundDlg::update_depth_ticks")
          .empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "LensUltrasoundDlg::update_depth_ticks: GetDepthTicks Script error: ticks broke\n");
}

TEST_F(ScriptFolder, ChannelDescriptionAndCurveFailuresAreContained)
{
  write_file(dir / "GetChannelHWSDesc.lua", "function GetDesc() error('desc broke', 0) end");
  auto manager = make_manager();
  // A failing GetDesc comes back as the description text itself, while the curve that this script
  // lacks is told on standard output.
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "Error: GetDesc error: desc broke");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(manager->GetChannelHWSCurve(channel(0, 0), {}).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetChannelHWSCurve Error: GetCurve is not implemented\n");

  // The second point's delay of 0.5 is not an integer and cannot be converted. The point read
  // before it is kept, so the result holds just the first one, {1, 2.0}.
  write_file(dir / "GetChannelHWSDesc.lua",
             "function GetDesc() return '' end function GetCurve() return {{delay = 1, ampl = 2}, "
             "{delay = 0.5, ampl = 1}} end");
  testing::internal::CaptureStdout();
  const auto points = manager->GetChannelHWSCurve(channel(0, 0), {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetChannelHWSCurve Error: The native integer can't fit inside a lua integer\n");
  EXPECT_EQ(points, (std::vector<scripts::HwsCurvePoint>{{1, 2.0f, false}}));
}

// Asked for at every tool tip and every curve, the channel description is loaded once and again
// only when its file's text changes; its state (globals included) lives between the requests.
TEST_F(ScriptFolder, TheChannelDescriptionStaysLoadedUntilItsFileChanges)
{
  // Builds a script whose counter goes back to 0 whenever the chunk runs again. Each answer thus
  // tells both which text was loaded and how many calls the current state has served.
  const auto script = [](const std::string& version) {
    return "calls = 0\n"
           "function GetDesc() calls = calls + 1 return '" +
           version +
           ":' .. calls end\n"
           "function GetCurve() calls = calls + 1 return {{delay = calls, ampl = 1}} end\n";
  };
  write_file(dir / "GetChannelHWSDesc.lua", script("v1"));
  auto manager = make_manager();
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "v1:1");
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "v1:2");
  // The delay of 3 is the third call counted: the curve runs in the same state as the two
  // descriptions before it.
  EXPECT_EQ(manager->GetChannelHWSCurve(channel(0, 0), {}),
            (std::vector<scripts::HwsCurvePoint>{{3, 1.0f, false}}));

  // An edit takes effect at the next request, in a fresh state.
  write_file(dir / "GetChannelHWSDesc.lua", script("v2"));
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "v2:1");

  // A script that does not load is told once, however often it is asked for, and describes
  // nothing; fixed, it is used at once.
  write_file(dir / "GetChannelHWSDesc.lua", "function GetDesc(");
  testing::internal::CaptureStdout();
  // Three requests against the same broken text must print a single line, so the failure has to be
  // remembered along with the text that caused it.
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "");
  EXPECT_TRUE(manager->GetChannelHWSCurve(channel(0, 0), {}).empty());
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Error loading: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  write_file(dir / "GetChannelHWSDesc.lua", script("v3"));
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}), "v3:1");

  // Deleted, it comes back from the built-in copy at the next request.
  std::filesystem::remove(dir / "GetChannelHWSDesc.lua");
  // A beginning of "<table" marks the built-in description, as the scripts written above answer
  // with their version and count.
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}).rfind("<table", 0), 0u);
}

TEST_F(ScriptFolder, ASelectionScriptThatDoesNotLoadIsToldAndDescribesNothing)
{
  write_file(dir / "GetSelectionDescription.lua", "function GetSelectedRectDescription(");
  auto manager = make_manager();
  testing::internal::CaptureStdout();
  const auto adapter = manager->GetSelDescScript();
  const std::string out = testing::internal::GetCapturedStdout();
  // The caller gets an object even when loading fails, and empty() is how it learns that there is
  // nothing to ask.
  ASSERT_TRUE(adapter);
  EXPECT_TRUE(adapter->empty());
  EXPECT_EQ(out.rfind("get_selection_desc: Error loading: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_TRUE(reported.empty()) << "no box for a selection";
}

// A description that fails when asked for is told where a load failure is, in the same words.
TEST_F(ScriptFolder, ASelectionDescriptionThatFailsIsToldByTheManager)
{
  write_file(dir / "GetSelectionDescription.lua",
             "function GetSelectedRectDescription() error('no selection', 0) end");
  auto manager = make_manager();
  const auto adapter = manager->GetSelDescScript();
  ASSERT_FALSE(adapter->empty());
  testing::internal::CaptureStdout();
  // Whoever shows the description gets just this word; the script's own message goes to standard
  // output, one line with the manager's prefix.
  EXPECT_EQ(adapter->GetDesc().text, "Error");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "get_selection_desc: GetDesc error: no selection\n");
  EXPECT_TRUE(reported.empty()) << "no box for a selection";
}

TEST_F(ScriptFolder, ACopyThatCannotBeMadeIsReported)
{
  // A plain file occupies the name of the folder that the template needs, so the copy cannot be
  // made. The file must come through unchanged.
  write_file(dir / "resty", "a file where the folder should be");
  auto manager = make_manager();
  const std::string error = error_of([&] { manager->GetNotebookReportNames(); });
  EXPECT_EQ(error, "Error: could not copy :/scripts/resty/template.lua to " +
                       (dir / "resty" / "template.lua").string());
  EXPECT_EQ(read_file(dir / "resty"), "a file where the folder should be");
  // Only requests that need the template fail; the channel description is still supplied and used.
  EXPECT_EQ(manager->GetChannelHWSDesc(channel(0, 0), {}).rfind("<table", 0), 0u);
}

// Answers the modal editor: puts `text` into it, saves (answering the question box with Yes) when
// asked, and closes it.
utils::Dialogs edit_in_dialog(const QString& text, bool save)
{
  utils::Dialogs dialogs;
  // Takes the place of the modal loop and is called for the editor and for the question box alike.
  // Clicking save opens the box while the editor's call is still running, so this function is
  // entered a second time. The captures are copies because it outlives edit_in_dialog.
  dialogs.exec = [text, save](QDialog* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      // A question box is expected only on the way to saving; one that appears on a plain close
      // fails the test.
      EXPECT_TRUE(save);
      EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
      return int(QMessageBox::Yes);
    }
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    // The lookups go by object name, so "editor" and "save" have to stay set on the widgets.
    auto* editor = dialog->findChild<QPlainTextEdit*>("editor");
    EXPECT_TRUE(editor);
    if (!editor)
      return int(QDialog::Rejected);
    editor->setPlainText(text);
    // click() runs the connected slots before it returns, so the question is answered and the text
    // saved before the dialog is closed below.
    if (save)
      dialog->findChild<QPushButton*>("save")->click();
    dialog->reject();
    return int(QDialog::Rejected);
  };
  return dialogs;
}

TEST_F(ScriptFolder, TheEditorReloadsTheDepthScriptsOnlyAfterASave)
{
  auto manager = make_manager();
  ASSERT_EQ(manager->GetDepth(channel(0, 0), 10), 30);

  // Closing without saving leaves the running script in place, so the depth is still 30 and not
  // 11.
  scripts::TuneGetDepthScript(*manager, nullptr,
                              edit_in_dialog("function GetDepth(ch, delay) return 11 end", false));
  EXPECT_EQ(manager->GetDepth(channel(0, 0), 10), 30);

  scripts::TuneGetDepthScript(
      *manager, nullptr, edit_in_dialog("function GetDepth(ch, delay) return delay end", true));
  EXPECT_EQ(read_file(dir / "GetDepth.lua"), "function GetDepth(ch, delay) return delay end");
  // The same manager now answers 10 instead of 30, so the save made it load the depth scripts
  // again.
  EXPECT_EQ(manager->GetDepth(channel(0, 0), 10), 10);
  // The ticks script requires the saved depth script too: depths 0..100 give majors at 0, 50, 100.
  const auto ticks = manager->GetTicks(channel(0, 0), 0, 100, 300);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.back().value, 100);
  EXPECT_TRUE(reported.empty());
}

// --- reports, end to end ---

quorvex_data_lib::NotebookRecord record(int id, const std::string& action, int km, int mm,
                                        int thread, const std::string& description = "")
{
  // The defect code and the placement are derived from the id, so a row in the finished HTML can
  // be traced to its record: id 5 is found as DC5.
  quorvex_data_lib::NotebookRecord r;
  r.id = id;
  r.action = action;
  r.km = km;
  r.mm = mm;
  r.thread = thread;
  r.defect_code = "DC" + std::to_string(id);
  r.description = description;
  r.placement = "place" + std::to_string(id);
  return r;
}

// Prepares what a report needs, namely a recording, five records, a manager and an opener on PATH
// that leaves a trace when run. Tests may still replace the opener or the report script, because
// the latter is looked up at the request.
class Report : public ScriptFolder
{
protected:
  void SetUp() override
  {
    // Has to come first: it empties the script folder that the manager made at the end fills.
    ScriptFolder::SetUp();
    // A stand-in for the desktop's opener, which the script must not run: the program opens the
    // file it hands back. It notes any path it is given.
    const auto bin = temp.path() / "bin";
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" +
                                     (temp.path() / "opened.txt").string() + "\"\n");
    // A program is found on PATH only if it is executable, and a freshly written file is not.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    path_env.emplace("PATH");
    // The folder goes in front, so this opener is found before an installed one, while the rest of
    // PATH stays usable.
    path_env->set(bin.string() + ":" + path_env->saved().value_or(""));

    Data::Offline offline;
    // Holds a slash, which a file name cannot contain, and angle brackets, which must not reach
    // the HTML unescaped.
    offline.info.name = "run/1 <x>";
    offline.info.direction_name = "Север & Юг";
    offline.info.way_name = "2";
    offline.info.start_time = 43200;  // noon: the same date in every time zone
    offline.info.start_coord = quorvex_data_lib::PathCoord{5, 0};
    offline.range = {0, 100000, 1000};
    data = std::make_unique<Data>(std::move(offline));
    // Chosen to exercise order and filtering: the two replacements stand in reverse path order,
    // one record has the dashes for an action, and one has an action the script does not know.
    records = {record(1, "плановый", 0, 123456, -1, "<script>"), record(2, "замена", 1, 5, 0),
               record(3, "----------", 1, 6, 0), record(4, "другое", 0, 7, 0),
               record(5, "замена", 0, 900000, 0)};
    // The pointers lead into `records`, so the vector must not grow or shrink after this. Changing
    // a record in place is fine and shows through the pointers.
    for (const auto& r : records)
      pointers.push_back(&r);
    manager = make_manager();
  }
  void TearDown() override { path_env.reset(); }

  // Lists what lies directly in the folder, in no particular order. A missing folder gives an
  // empty list, so a caller can ask before anything was written.
  std::vector<std::filesystem::path> reports(const std::filesystem::path& folder)
  {
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(folder))
      for (const auto& e : std::filesystem::directory_iterator(folder))
        found.push_back(e.path());
    return found;
  }
  // Whether the stand-in opener was run.
  bool opener_ran() const { return std::filesystem::exists(temp.path() / "opened.txt"); }

  test_support::TempFolder temp;
  std::optional<test_support::ScopedEnv> path_env;
  std::unique_ptr<Data> data;
  std::vector<quorvex_data_lib::NotebookRecord> records;
  std::vector<const quorvex_data_lib::NotebookRecord*> pointers;
  // Destroyed before the members of the base class, so the callback's target outlives it.
  std::unique_ptr<ScriptManager> manager;
};

TEST_F(Report, StatementListsTheRecordsInActionAndPathOrder)
{
  const auto folder = temp.path() / "out" / "notebook";
  const auto to_open =
      manager->MakeNotebookReport(*data, "Ведомость", pointers.data(), pointers.size(), folder);
  const auto files = reports(folder);
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // ved_<sanitised name>.<yymmdd>_<hhmmss>.html
  const std::string prefix = "ved_run_1__x_.", suffix = ".html";
  // The 13 is the length of the time stamp: six digits of date, an underscore and six digits of
  // time.
  ASSERT_EQ(name.size(), prefix.size() + 13 + suffix.size()) << name;
  EXPECT_EQ(name.substr(0, prefix.size()), prefix);
  EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
  const std::string stamp = name.substr(prefix.size(), 13);
  for (size_t i = 0; i < stamp.size(); ++i)
    EXPECT_TRUE(i == 6 ? stamp[i] == '_' : std::isdigit(static_cast<unsigned char>(stamp[i])) != 0)
        << stamp;
  // Handed back for the program to open; the script opens nothing itself.
  EXPECT_EQ(to_open, files[0]);
  EXPECT_FALSE(opener_ran());

  const std::string html = read_file(files[0]);
  EXPECT_NE(html.find("Север &amp; Юг"), std::string::npos);
  EXPECT_EQ(html.find("<x>"), std::string::npos);
  EXPECT_EQ(html.find("DC3"), std::string::npos);  // "----------" is left out
  // Rows: replacements by path first, then planned, then unknown actions.
  const size_t r5 = html.find("<td>DC5</td>"), r2 = html.find("<td>DC2</td>"),
               r1 = html.find("<td>DC1</td>"), r4 = html.find("<td>DC4</td>");
  // npos is the largest size_t, so once DC4 is known to be found, the chain of comparisons below
  // also fails if one of the other rows is missing.
  ASSERT_NE(r4, std::string::npos);
  // Record 5 lies at 0 km 900000 mm and record 2 at 1 km 5 mm, so the kilometre decides before the
  // larger millimetre value does.
  EXPECT_LT(r5, r2);
  EXPECT_LT(r2, r1);
  EXPECT_LT(r1, r4);
  // 0 km 123456 mm: picket 2, metre 23, left thread.
  EXPECT_NE(html.find("<td>0</td><td>2</td><td></td><td>Левая</td><td>23</td><td>place1</td>"),
            std::string::npos);
  EXPECT_NE(html.find("путь\n5 км\nпо    км<br>"), std::string::npos);
  EXPECT_NE(html.find("дата проезда 01.01.1970 г."), std::string::npos);
}

TEST_F(Report, TelegramEscapesServerTexts)
{
  const auto folder = temp.path() / "tel";
  manager->MakeNotebookReport(*data, "Телеграмма", pointers.data(), pointers.size(), folder);
  const auto files = reports(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("tel_run_1__x_.", 0), 0u);
  const std::string html = read_file(files[0]);
  // The telegram gives whole metres without pickets: 123456 mm become 123, and thread -1 is
  // written as the left one.
  EXPECT_NE(html.find("0 км, 123 метр, Левая"), std::string::npos);
  EXPECT_NE(html.find("(&lt;script&gt;)"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
}

TEST_F(Report, UnknownOrMissingKindWritesNothing)
{
  const auto folder = temp.path() / "none";
  // Neither a null nor an unknown kind is an error: no path comes back and no file is written,
  // though the target folder is created all the same.
  EXPECT_EQ(manager->MakeNotebookReport(*data, nullptr, pointers.data(), pointers.size(), folder),
            std::nullopt);
  EXPECT_EQ(manager->MakeNotebookReport(*data, "Другое", nullptr, 0, folder), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(folder));
  EXPECT_TRUE(reports(folder).empty());
}

TEST_F(Report, PathsComeBackWhole)
{
  // The quote, the spaces and the $( ) would each be changed or acted on if the path went through
  // a shell command line. Then the returned path would differ, or a file named pwned would appear
  // in one of the places checked below.
  const auto folder = temp.path() / "it's $(touch pwned) ok";
  const auto to_open =
      manager->MakeNotebookReport(*data, "Ведомость", pointers.data(), pointers.size(), folder);
  const auto files = reports(folder);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(to_open, files[0]);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "pwned"));
}

TEST_F(Report, RecordingNamesBecomeSafeFileNames)
{
  // Only the file names matter here: an opener that notes nothing.
  write_file(temp.path() / "bin" / "xdg-open", "#!/bin/sh\nexit 0\n");
  struct Case
  {
    std::string name;
    std::string prefix;
  };
  // Path separators, control characters and other reserved characters become underscores one for
  // one, while dots, dashes, inner spaces turned to underscores, and letters of other alphabets
  // stay readable. A name that is empty or only ".." would give no usable name, so "report" takes
  // its place.
  const std::vector<Case> cases{
      {"..", "ved_report."},
      {"", "ved_report."},
      {"../../etc/x", "ved_.._.._etc_x."},
      {"a\\b:c|d*e?\"f<g>", "ved_a_b_c_d_e__f_g_."},
      {"line\nbreak\ttab", "ved_line_break_tab."},
      {"Путь 1.2-b_c", "ved_Путь_1.2-b_c."},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Data::Offline offline;
    offline.info.name = c.name;
    offline.range = {0, 100000, 1000};
    const Data named(std::move(offline));
    // A folder for each case, so that the single file found belongs to the name being tried.
    const auto folder = temp.path() / ("names" + std::to_string(i));
    manager->MakeNotebookReport(named, "Ведомость", pointers.data(), pointers.size(), folder);
    const auto files = reports(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string file = files[0].filename().string();
    EXPECT_EQ(file.rfind(c.prefix, 0), 0u) << file;
    // <prefix><yymmdd>_<hhmmss>.html: nothing of the name is left after the prefix.
    EXPECT_EQ(file.size(), c.prefix.size() + 13 + 5) << file;
  }
}

// A name longer than a file name may be keeps its beginning, cut between two characters, and a
// checksum of the whole: the report is written, with its time stamp, and two names that begin
// alike make two files.
TEST_F(Report, LongRecordingNamesAreCutInTheFileNameAndStayApart)
{
  write_file(temp.path() / "bin" / "xdg-open", "#!/bin/sh\nexit 0\n");
  std::string cyrillic;
  // The letter takes two bytes in UTF-8, so 300 of them make 600 bytes, well over the usual limit
  // of 255 for a file name.
  for (int i = 0; i < 300; ++i)
    cyrillic += "ж";
  // The first two differ only in their last character, which the cut removes, so the checksum must
  // keep them apart. The "x" shifts the two-byte letters by one byte, so that a limit counted in
  // bytes falls inside a letter for one of the two Cyrillic names.
  const std::vector<std::string> names{std::string(300, 'a'), std::string(299, 'a') + "b", cyrillic,
                                       "x" + cyrillic, std::string(255, 'c') + "…"};
  const auto folder = temp.path() / "long";
  std::set<std::string> files;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 8));
    Data::Offline offline;
    offline.info.name = name;
    offline.range = {0, 100000, 1000};
    const Data named(std::move(offline));
    // The names share one folder, so each round must add exactly one file. Two names shortened to
    // the same text could overwrite each other and leave the count unchanged.
    const size_t before = reports(folder).size();
    manager->MakeNotebookReport(named, "Ведомость", pointers.data(), pointers.size(), folder);
    const auto written = reports(folder);
    ASSERT_EQ(written.size(), before + 1);
    for (const auto& path : written) {
      const std::string file = path.filename().string();
      // The listing also returns files of earlier rounds. Those are already in the set and are
      // skipped, because the checks below compare with the current name.
      if (!files.insert(file).second)
        continue;
      // ved_<at most 100 bytes>.<yymmdd>_<hhmmss>.html
      EXPECT_LE(file.size(), 4u + 100u + 19u) << file;
      EXPECT_EQ(file.rfind("ved_" + name.substr(0, 10), 0), 0u) << file;
      // Decoding replaces an incomplete UTF-8 sequence with a substitute character, so a name cut
      // inside a letter would not come back the same.
      EXPECT_EQ(QString::fromUtf8(file.c_str()).toStdString(), file) << "cut inside a character";
      EXPECT_EQ(file.substr(file.size() - 5), ".html");
    }
  }
  EXPECT_EQ(files.size(), names.size());
}

TEST_F(Report, AFileThatCannotBeWrittenIsAnError)
{
  // No ordinary file can be created in /proc, not even by root, so the script's attempt to open
  // its output fails dependably.
  const std::string error = error_of(
      [&] { manager->MakeNotebookReport(*data, "Ведомость", pointers.data(), 1, "/proc"); });
  EXPECT_EQ(error.rfind("MakeReport error: ", 0), 0u) << error;
  EXPECT_NE(error.find("/proc/ved_"), std::string::npos) << error;
}

// The script leaves the opening to the program, which runs the opener without waiting for it and
// tells its failure, however late: the script neither runs one nor fails for lack of one. A
// script that opens its file itself hands back the path alone, and the program opens nothing.
TEST_F(Report, TheScriptHandsTheFileToTheProgramToOpen)
{
  struct Case
  {
    const char* what;
    // Runs just before its case, and its changes stay for the next one.
    std::function<void()> arrange;
  };
  const std::string bin = (temp.path() / "bin").string();
  const std::vector<Case> cases{
      {"an opener that fails",
       [&] { write_file(temp.path() / "bin" / "xdg-open", "#!/bin/sh\nexit 3\n"); }},
      {"no opener on PATH",
       [&] {
         // Both steps are needed: the substitute goes away, and PATH shrinks to the folder it was
         // in, so that no installed opener is found either.
         std::filesystem::remove(temp.path() / "bin" / "xdg-open");
         path_env->set(bin);
       }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    c.arrange();
    const auto folder = temp.path() / ("handed" + std::to_string(i));
    std::optional<std::filesystem::path> to_open;
    const std::string error = error_of([&] {
      to_open = manager->MakeNotebookReport(*data, "Ведомость", pointers.data(), 1, folder);
    });
    // error_of gives this text when nothing was thrown.
    EXPECT_EQ(error, "<no error>");
    const auto files = reports(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(to_open, files[0]);
    EXPECT_NE(read_file(files[0]).find("<td>DC1</td>"), std::string::npos);
  }
  EXPECT_FALSE(opener_ran());

  // The contract's other results: the path alone, a true without a text, nothing.
  const std::vector<std::pair<std::string, std::optional<std::filesystem::path>>> results{
      {"return '/tmp/r.html', true", std::filesystem::path("/tmp/r.html")},
      {"return '/tmp/r.html'", std::nullopt},
      {"return '/tmp/r.html', false", std::nullopt},
      {"return nil, true", std::nullopt},
      {"return 5, true", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [body, expected] : results) {
    SCOPED_TRACE(body);
    // The manager is not made anew: the changed script is picked up at the next request.
    write_file(dir / "NotebookReport.lua",
               "function GetReports() return {} end\nfunction MakeNotebookReport() " + body +
                   " end\n");
    EXPECT_EQ(manager->MakeNotebookReport(*data, "x", nullptr, 0, temp.path()), expected);
  }
}

TEST_F(Report, BrokenReportScripts)
{
  // Asking for the names alone already requires both functions, so the missing one is told here
  // and not first when a report is made.
  write_file(dir / "NotebookReport.lua", "function GetReports() return 5 end");
  EXPECT_EQ(error_of([&] { manager->GetNotebookReportNames(); }),
            "Function not found: MakeNotebookReport");
  // The error text is built from records[1], the first record in Lua's counting, which shows that
  // the records reach the script before it fails.
  write_file(dir / "NotebookReport.lua",
             "function MakeNotebookReport(name, data, records, path) "
             "error('no report for ' .. records[1].defect_code, 0) end\n"
             "function GetReports() return {1, 'b', setmetatable({}, "
             "{__tostring = function() return 'T' end})} end");
  // Entries are turned to text the way tostring does it: the number becomes "1", and the table
  // speaks through its __tostring.
  EXPECT_EQ(manager->GetNotebookReportNames(), (std::vector<std::string>{"1", "b", "T"}));
  EXPECT_EQ(
      error_of([&] { manager->MakeNotebookReport(*data, "x", pointers.data(), 1, temp.path()); }),
      "MakeReport error: no report for DC1");
  // A single entry that cannot be turned to text makes the whole request fail, with the script's
  // own message behind the prefix.
  write_file(dir / "NotebookReport.lua",
             "function MakeNotebookReport() end\n"
             "function GetReports() return {setmetatable({}, {__tostring = "
             "function() error('bad name', 0) end})} end");
  EXPECT_EQ(error_of([&] { manager->GetNotebookReportNames(); }), "GetReports error: bad name");
  write_file(dir / "NotebookReport.lua",
             "function MakeNotebookReport() end function GetReports() error({}) end");
  EXPECT_EQ(error_of([&] { manager->GetNotebookReportNames(); }),
            "GetReports error: (error object is a table value)");
  write_file(dir / "NotebookReport.lua",
             "function MakeNotebookReport() end function GetReports() return 'x' end");
  // A result that is not a table is taken as no reports, not as an error.
  EXPECT_TRUE(manager->GetNotebookReportNames().empty());
}

TEST_F(Report, ScriptsSeeTheRecordingAndRecordFields)
{
  // The script writes the fields joined by "|", so one comparison covers names, values and order.
  // tostring wraps those that may be nil or boolean, because table.concat accepts only strings and
  // numbers.
  write_file(dir / "NotebookReport.lua", R"(
function GetReports() return {} end
function MakeNotebookReport(name, data, records, path)
  local r = records[1]
  local f = assert(io.open(path .. "/fields.txt", "w"))
  f:write(table.concat({tostring(name), data.name, data.direction_name, data.start_coord.km, tostring(data.end_coord),
    data.start_time, tostring(data.end_time), #records, r.id, tostring(r.included), r.offset, r.path_km, r.path_mm,
    r.thread, r.action, table.concat(r.channels, "+")}, "|"))
  f:close()
end
)");
  // Given as b, a and expected as "a+b": the script receives the channels in sorted order.
  records[0].channel = {"b", "a"};
  records[0].mark_coord = 77;
  records[0].included = true;
  // The null name must arrive as nil, and the count of 2 limits the records, so #records is 2
  // although the fixture holds five pointers.
  manager->MakeNotebookReport(*data, nullptr, pointers.data(), 2, temp.path());
  EXPECT_EQ(read_file(temp.path() / "fields.txt"),
            "nil|run/1 <x>|Север & Юг|5|nil|43200|nil|2|1|true|77|0|123456|-1|плановый|a+b");
}

}  // namespace
