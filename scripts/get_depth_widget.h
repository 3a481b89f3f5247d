#pragma once

#include <exception>
#include <filesystem>
#include <memory>

#include <QString>
#include <QWidget>

#include "utils/dialogs.h"

class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace scripts {
class GetDepth;
}
namespace simple_code_editor {
class CodeEditor;
}

// The editor of the user's depth script: a code editor with the script text, a test channel
// (alpha, gamma) and delay, a read-only result line, and buttons to reset, save, save as and
// load. Every change of the text or of an input compiles and runs the edited text at once and
// shows the depth ("N мм"), "(no result)", or the error in red. Its questions (overwrite the
// script?, the files to save to and load from, failed file operations) go through its
// utils::Dialogs. GUI thread.
//
// Child object names, for tests and style sheets: "editor", "delay", "alpha", "gamma", "result",
// "reset", "save", "save_as", "load".
class GetDepthWidget : public QWidget
{
public:
  GetDepthWidget(QWidget* parent, utils::Dialogs dialogs);
  ~GetDepthWidget() override;

  // Stores the script file path and runs it (which reads the file into the empty editor).
  void SetScript(const std::filesystem::path& path);
  // True once the widget has written the script file.
  bool is_changes() const { return m_changes; }

  void run_script();
  // Puts the file text back into the editor and runs it.
  void reset();
  // After a Yes, writes the editor text over the script file (atomically); only a successful write
  // changes the file text and the changes flag. A failure is reported in a warning box.
  void save_script();
  // Writes the editor text to a chosen file; the script file and the state stay as they were.
  void save_script_as();
  // Replaces the editor text by a chosen file's text and runs it.
  void load_script();

private:
  void setup_ui();
  // Shows a failed file operation in the box "Error" with the failure's text.
  std::function<void(const std::exception&)> warn_box();

  std::unique_ptr<scripts::GetDepth> m_script;
  QString m_path;
  QSpinBox* m_delay = nullptr;
  QSpinBox* m_alpha = nullptr;
  QSpinBox* m_gamma = nullptr;
  simple_code_editor::CodeEditor* m_editor = nullptr;
  QPlainTextEdit* m_result = nullptr;
  QPushButton* m_reset = nullptr;
  QPushButton* m_save = nullptr;
  QString m_file_text;
  bool m_changes = false;
  utils::Dialogs m_dialogs;
};
