/*
 * Drives the depth script widget with clicks, keys and set values, then checks its result line,
 * its buttons and the files on disk. The fixture writes a script into a temporary folder, loads it
 * and replaces the dialogs by callbacks that answer from `answer_yes` and `chosen` and record
 * questions and warnings. A test sets those answers before the click, since the callbacks run
 * during it. A change of the text or of an input shows in the result line at once, so tests read
 * it straight after. The last test covers the code editor alone, with its gutter and line
 * highlight.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scripts/CodeEditor.h"
#include "scripts/get_depth_widget.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::write_file;

// Halving makes the result differ from the input, so 50 for a delay of 100 can only come from the
// script.
const char* const kHalf = "function GetDepth(ch, delay) return delay / 2 end";

QString qpath(const std::filesystem::path& path)
{
  return QString::fromStdString(path.string());
}

// The widget with scripted answers in place of the dialogs.
class DepthEditor : public testing::Test
{
protected:
  void SetUp() override
  {
    script = folder.path() / "GetDepth.lua";
    write_file(script, kHalf);
    // The callbacks capture the fixture and must be filled in before the widget is constructed
    // with them. The fixture owns the widget, so it outlives it.
    utils::Dialogs dialogs;
    dialogs.question = [this](QWidget*, const QString& title, const QString& text) {
      questions.push_back(text);
      EXPECT_EQ(title, QApplication::applicationName());
      return answer_yes;
    };
    // Both file dialogs answer with `chosen`; left empty, it stands for a cancelled dialog.
    dialogs.save_file = [this](QWidget*, const QString& caption, const QString&,
                               const QString& filter, QString*) {
      EXPECT_EQ(caption, "Save file");
      EXPECT_EQ(filter, "Script (*.lua);; All files (*.*)");
      return chosen;
    };
    dialogs.open_file = [this](QWidget*, const QString& caption, const QString&, const QString&) {
      EXPECT_EQ(caption, "Select file");
      return chosen;
    };
    dialogs.warning = [this](QWidget*, const QString&, const QString& text) {
      warnings.push_back(text);
    };
    widget = std::make_unique<GetDepthWidget>(nullptr, dialogs);
    // Children are found by object name, and a renamed one comes back as null.
    editor = widget->findChild<simple_code_editor::CodeEditor*>("editor");
    result = widget->findChild<QPlainTextEdit*>("result");
    delay = widget->findChild<QSpinBox*>("delay");
    alpha = widget->findChild<QSpinBox*>("alpha");
    gamma = widget->findChild<QSpinBox*>("gamma");
    reset = widget->findChild<QPushButton*>("reset");
    save = widget->findChild<QPushButton*>("save");
    // A fatal failure in SetUp keeps the test body from running, so no test uses a null child.
    ASSERT_TRUE(editor && result && delay && alpha && gamma && reset && save);
    // Comes last, because it fills the editor from the file written above.
    widget->SetScript(script);
  }

  QString shown() const { return result->toPlainText(); }
  bool red() const { return result->styleSheet() == "color: #ff0000;"; }
  void click(const char* name)
  {
    QTest::mouseClick(widget->findChild<QPushButton*>(name), Qt::LeftButton);
  }

  // Declared before the widget, so it is destroyed after it and the folder outlasts the widget
  // that uses its files.
  test_support::TempFolder folder;
  std::filesystem::path script;
  bool answer_yes = true;
  QString chosen;
  std::vector<QString> questions;
  std::vector<QString> warnings;
  std::unique_ptr<GetDepthWidget> widget;
  // The pointers from here on belong to the widget and are valid only as long as it lives.
  simple_code_editor::CodeEditor* editor = nullptr;
  QPlainTextEdit* result = nullptr;
  QSpinBox *delay = nullptr, *alpha = nullptr, *gamma = nullptr;
  QPushButton *reset = nullptr, *save = nullptr;
};

TEST_F(DepthEditor, RunsTheScriptFileForTheInputs)
{
  EXPECT_EQ(editor->toPlainText(), kHalf);
  // Lua's "/" gives floats, 0.0 here and 50.0 below, which are shown without a decimal part.
  EXPECT_EQ(shown(), "0 мм");
  EXPECT_EQ(result->styleSheet(), "color: #000000;");
  delay->setValue(100);
  EXPECT_EQ(shown(), "50 мм");
  // Changing an input is no edit of the script, so there is nothing to reset or save.
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_FALSE(save->isEnabled());
  editor->setPlainText("function GetDepth(ch, delay) return ch.alpha + ch.gamma end");
  alpha->setValue(-90);
  // The spin box clamps 95 to 90, so the sum with alpha is -90 + 90 = 0 and not 5.
  gamma->setValue(95);
  EXPECT_EQ(gamma->value(), 90);
  EXPECT_EQ(shown(), "0 мм");
  delay->setValue(301);
  EXPECT_EQ(delay->value(), 300);
  // A function that returns nothing is not an error: the text stays black and saving is allowed.
  editor->setPlainText("function GetDepth() end");
  EXPECT_EQ(shown(), "(no result)");
  EXPECT_FALSE(red());
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(DepthEditor, ErrorsShowInRedAndBlockSaving)
{
  // The closing "end" is missing, so the text does not compile. Only the start of the message is
  // compared, as the rest is Lua's wording.
  editor->setPlainText("function GetDepth(ch, delay) return delay / 2");
  EXPECT_TRUE(shown().startsWith("Error compile: ")) << shown().toStdString();
  EXPECT_TRUE(red());
  EXPECT_FALSE(save->isEnabled());
  EXPECT_TRUE(reset->isEnabled());
  // Level 0 keeps Lua from putting the position in front of the message, so the whole text can be
  // compared.
  editor->setPlainText("function GetDepth(ch, delay) error('too deep', 0) end");
  EXPECT_EQ(shown(), "get_depth::Script error: too deep");
  // The previous text did define GetDepth, so this also shows that no function is left over from
  // an earlier run.
  editor->setPlainText("function Other() end");
  EXPECT_EQ(shown(), "Function not found: GetDepth");
  editor->setPlainText("function GetDepth(ch, delay) return delay end");
  EXPECT_EQ(shown(), "0 мм");
  EXPECT_FALSE(red());
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(DepthEditor, AnEmptiedEditorRefillsFromTheFileAndResetRestoresIt)
{
  // Emptying the editor brings the file's text back, and that counts as unedited, so both buttons
  // are disabled.
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  EXPECT_EQ(editor->toPlainText(), kHalf);
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_FALSE(save->isEnabled());

  editor->setPlainText("function GetDepth() return 1 end");
  EXPECT_TRUE(reset->isEnabled());
  click("reset");
  EXPECT_EQ(editor->toPlainText(), kHalf);
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_FALSE(save->isEnabled());
}

TEST_F(DepthEditor, SavingAsksAndWritesOnlyOnYes)
{
  // The Cyrillic comment checks that the file is written as UTF-8, which is what toStdString gives
  // below.
  const QString edited = "function GetDepth(ch, delay) return 3 end\n-- Глубина";
  editor->setPlainText(edited);
  answer_yes = false;
  click("save");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Перезаписать файл?\n" + qpath(script));
  EXPECT_EQ(read_file(script), kHalf);
  // Stays false with an unsaved edit and turns true after the confirmed save below, so it tells
  // that the script file was written, not that an edit is pending.
  EXPECT_FALSE(widget->is_changes());
  EXPECT_TRUE(save->isEnabled());

  answer_yes = true;
  click("save");
  EXPECT_EQ(read_file(script), edited.toStdString());
  EXPECT_TRUE(widget->is_changes());
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_EQ(shown(), "3 мм");
}

TEST_F(DepthEditor, AFailedSaveKeepsTheScriptAndTheState)
{
  editor->setPlainText("function GetDepth() return 9 end");
  // The script's folder goes away: the write cannot happen.
  const auto moved = folder.path() / "moved";
  std::filesystem::create_directories(moved);
  const auto sub = folder.path() / "sub";
  std::filesystem::create_directories(sub);
  write_file(sub / "GetDepth.lua", kHalf);
  // The save button has to be enabled after this call, since a disabled one would ignore the click
  // below.
  widget->SetScript(sub / "GetDepth.lua");
  // The file moves along with its folder, so the path held by the widget now lies in a folder that
  // does not exist. The question is still answered with yes; it is the write that fails.
  std::filesystem::rename(sub, moved / "sub");
  click("save");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Script write failed: " + qpath(sub / "GetDepth.lua"));
  EXPECT_FALSE(widget->is_changes());
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(read_file(moved / "sub" / "GetDepth.lua"), kHalf);
  // A failed save must not create the folder again.
  EXPECT_FALSE(std::filesystem::exists(sub));
}

TEST_F(DepthEditor, SaveAsAndLoadLeaveTheScriptFileAlone)
{
  editor->setPlainText("function GetDepth() return 4 end");
  const auto other = folder.path() / "other.lua";
  chosen = qpath(other);
  click("save_as");
  EXPECT_EQ(read_file(other), "function GetDepth() return 4 end");
  EXPECT_EQ(read_file(script), kHalf);
  // The edit went to another file, so the script itself still differs from the editor and can be
  // saved.
  EXPECT_FALSE(widget->is_changes());
  EXPECT_TRUE(save->isEnabled());

  // New content in the same file: 8 in place of 4 proves that loading reads the disk.
  write_file(other, "function GetDepth() return 8 end");
  click("load");
  EXPECT_EQ(editor->toPlainText(), "function GetDepth() return 8 end");
  EXPECT_EQ(shown(), "8 мм");
  EXPECT_TRUE(reset->isEnabled());
  EXPECT_TRUE(save->isEnabled());

  chosen.clear();  // cancelled dialogs change nothing
  click("load");
  click("save_as");
  EXPECT_EQ(editor->toPlainText(), "function GetDepth() return 8 end");
  EXPECT_TRUE(warnings.empty());

  chosen = qpath(folder.path() / "missing.lua");
  click("load");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Script not found: " + chosen);
  EXPECT_EQ(editor->toPlainText(), "function GetDepth() return 8 end");
  // The folder "no" does not exist, so the file cannot be created. Warnings add up, which makes
  // this one the second.
  chosen = qpath(folder.path() / "no" / "dir.lua");
  click("save_as");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "Script write failed: " + chosen);
}

TEST_F(DepthEditor, AMissingScriptFileShowsAsAnError)
{
  // No dialog callbacks are needed, because the error appears in the result line.
  GetDepthWidget other(nullptr, {});
  other.SetScript(folder.path() / "absent.lua");
  auto* line = other.findChild<QPlainTextEdit*>("result");
  EXPECT_EQ(line->toPlainText(), "Script not found: " + qpath(folder.path() / "absent.lua"));
  EXPECT_EQ(line->styleSheet(), "color: #ff0000;");
}

TEST(CodeEditor, GutterAndCurrentLine)
{
  simple_code_editor::CodeEditor editor;
  // An empty document has a single line, yet the gutter is already four digits wide, plus 3
  // pixels.
  EXPECT_EQ(editor.lineNumberAreaWidth(), 4 * editor.fontMetrics().horizontalAdvance('9') + 3);
  editor.setPlainText("a\nb\nc");
  // Blocks count from 0, so the cursor in the third line, "c", gives block 2.
  editor.moveCursor(QTextCursor::End);
  const auto selections = editor.extraSelections();
  ASSERT_EQ(selections.size(), 1);
  EXPECT_EQ(selections[0].format.background().color(), QColor(Qt::yellow).lighter(160));
  EXPECT_TRUE(selections[0].format.property(QTextFormat::FullWidthSelection).toBool());
  EXPECT_EQ(selections[0].cursor.blockNumber(), 2);

  // A read-only editor marks no current line, even after the cursor moves.
  editor.setReadOnly(true);
  editor.moveCursor(QTextCursor::Start);
  EXPECT_TRUE(editor.extraSelections().isEmpty());

  editor.resize(300, 200);
  editor.show();
  const QImage image = editor.grab().toImage();
  const QWidget* gutter = editor.findChild<QWidget*>("line_number_area");
  ASSERT_TRUE(gutter);
  EXPECT_EQ(gutter->width(), editor.lineNumberAreaWidth());
  EXPECT_EQ(gutter->sizeHint().width(), editor.lineNumberAreaWidth());
  // The image uses the editor's coordinates, so the gutter's position is added. The pixel lies
  // near its lower left corner, below the three numbers, where only the background is drawn.
  EXPECT_EQ(image.pixelColor(gutter->x() + 1, gutter->y() + gutter->height() - 2),
            QColor(Qt::lightGray));
}

}  // namespace
