/*
 * Lets the user edit a Lua depth script and see its result for a test channel at once. Edits,
 * input changes and the buttons that replace the text all end in run_script, which compiles the
 * editor text, calls it and sets the result line and the button states. m_file_text holds the
 * script file's text as last read or written, and comparing the editor with it decides whether
 * there is something to reset or save. Code that sets the editor text blocks its signals first and
 * then runs the script itself, so that one action gives one run.
 */
#include "scripts/get_depth_widget.h"

#include <stdexcept>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextStream>
#include <QVBoxLayout>

#include "channels/channel.h"
#include "scripts/CodeEditor.h"
#include "scripts/get_depth_script.h"
#include "utils/guarded.h"
#include "utils/text_conversion.h"

namespace {

const char* const kFileFilter = "Script (*.lua);; All files (*.*)";

// Text mode turns CRLF into a single line feed, the form in which the editor returns its text;
// otherwise an unedited script could differ from m_file_text. A missing file and one that can't be
// opened get different messages.
QString read_file(const QString& path)
{
  QFile file(path);
  if (!file.exists())
    throw std::runtime_error("Script not found: " + utils::to_utf8(path));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw std::runtime_error("Script read failed: " + utils::to_utf8(path));
  QTextStream in(&file);
  in.setCodec("UTF-8");
  return in.readAll();
}

// Replaces the file through a temporary file, so that a failed write leaves the old content.
void write_file(const QString& path, const QString& text)
{
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    throw std::runtime_error("Script write failed: " + utils::to_utf8(path));
  {
    // The stream lives in its own block so that it is gone before the commit. The explicit flush
    // pushes its buffer out while the status can still be checked. A cancelled write makes
    // commit() return false, so both kinds of failure reach the throw below.
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out.setGenerateByteOrderMark(false);
    out << text;
    out.flush();
    if (out.status() != QTextStream::Ok)
      file.cancelWriting();
  }
  if (!file.commit())
    throw std::runtime_error("Script write failed: " + utils::to_utf8(path));
}

}  // namespace

GetDepthWidget::GetDepthWidget(QWidget* parent, utils::Dialogs dialogs)
    : QWidget(parent), m_script(std::make_unique<scripts::GetDepth>()),
      m_dialogs(std::move(dialogs))
{
  setup_ui();
}

// Defined here, where scripts::GetDepth is a complete type, as the unique_ptr needs it to delete
// the object.
GetDepthWidget::~GetDepthWidget() = default;

void GetDepthWidget::setup_ui()
{
  QFont font;
  font.setFamily(QStringLiteral("Courier New"));

  m_editor = new simple_code_editor::CodeEditor(this);
  m_editor->setObjectName(QStringLiteral("editor"));
  m_editor->setFont(font);
  m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_editor->setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));

  auto make_spin = [this](const char* name, int min, int max) {
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(min, max);
    spin->setValue(0);
    return spin;
  };
  m_delay = make_spin("delay", 0, 300);
  m_alpha = make_spin("alpha", -90, 90);
  m_gamma = make_spin("gamma", -90, 90);

  auto* inputs = new QHBoxLayout;
  inputs->addWidget(new QLabel(QString::fromUtf8("Задержка"), this));
  inputs->addWidget(m_delay);
  inputs->addWidget(new QLabel(QStringLiteral("Alpha"), this));
  inputs->addWidget(m_alpha);
  inputs->addWidget(new QLabel(QStringLiteral("Gamma"), this));
  inputs->addWidget(m_gamma);
  inputs->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  m_result = new QPlainTextEdit(this);
  m_result->setObjectName(QStringLiteral("result"));
  m_result->setFont(font);
  m_result->setReadOnly(true);
  m_result->setMinimumHeight(50);
  m_result->setMaximumHeight(50);

  m_reset = new QPushButton(QString::fromUtf8("Сбросить"), this);
  m_reset->setObjectName(QStringLiteral("reset"));
  m_save = new QPushButton(QString::fromUtf8("Сохранить"), this);
  m_save->setObjectName(QStringLiteral("save"));
  auto* save_as = new QPushButton(QString::fromUtf8("Сохранить как"), this);
  save_as->setObjectName(QStringLiteral("save_as"));
  auto* load = new QPushButton(QString::fromUtf8("Загрузить"), this);
  load->setObjectName(QStringLiteral("load"));

  auto* buttons = new QHBoxLayout;
  buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttons->addWidget(m_reset);
  buttons->addWidget(m_save);
  buttons->addWidget(save_as);
  buttons->addWidget(load);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_editor);
  layout->addLayout(inputs);
  layout->addWidget(m_result);
  layout->addLayout(buttons);

  // Connected after the inputs have their ranges and start values, so building the widget runs no
  // script: m_path is still empty then. The first run comes from SetScript.
  for (QSpinBox* spin : {m_delay, m_alpha, m_gamma})
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { run_script(); });
  connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { run_script(); });
  connect(m_reset, &QPushButton::clicked, this, [this] { reset(); });
  connect(m_save, &QPushButton::clicked, this, [this] { save_script(); });
  connect(save_as, &QPushButton::clicked, this, [this] { save_script_as(); });
  connect(load, &QPushButton::clicked, this, [this] { load_script(); });
}

void GetDepthWidget::SetScript(const std::filesystem::path& path)
{
  m_path = utils::to_qstring(path);
  run_script();
}

void GetDepthWidget::run_script()
{
  QColor color(Qt::black);
  // The text runs at every keystroke: its failure is shown in red in the result line, where the
  // user looks, and nowhere else.
  const auto show_in_result = [&](const std::exception& e) {
    m_result->setPlainText(utils::from_utf8(e.what()));
    m_save->setEnabled(false);
    color = QColor(Qt::red);
  };
  // An exception skips the rest of the block and goes to the handler above, so Save is enabled
  // only after a run without an error.
  utils::guarded_with(show_in_result, [&] {
    QString text = m_editor->toPlainText();
    // An empty editor means "take the script file": this is how SetScript gets the first text, and
    // deleting all the text brings the file's text back. If the read fails the editor stays empty,
    // so the next run tries the file again.
    if (text.isEmpty()) {
      const QSignalBlocker blocker(m_editor);
      m_editor->clear();
      m_file_text = read_file(m_path);
      m_editor->setPlainText(m_file_text);
      text = m_file_text;
    }
    // Set before the script is compiled, so that a text with an error in it can still be reset.
    m_reset->setEnabled(text != m_file_text);
    // Loaded anew even when only an input has changed, so no answers or globals of an earlier run
    // affect the result.
    m_script->LoadStr(utils::to_utf8(text));
    data::Channel channel;
    channel.alpha = m_alpha->value();
    channel.gamma = m_gamma->value();
    const std::optional<int> depth = m_script->Call(channel, m_delay->value());
    m_result->setPlainText(depth ? QString::number(*depth) + QString::fromUtf8(" мм")
                                 : QStringLiteral("(no result)"));
    m_save->setEnabled(text != m_file_text);
  });
  // Stands after the guarded block to cover both outcomes: black, "#000000", also clears the red
  // of an earlier error.
  m_result->setStyleSheet(QStringLiteral("color: ") + color.name() + QStringLiteral(";"));
}

void GetDepthWidget::reset()
{
  {
    const QSignalBlocker blocker(m_editor);
    m_editor->setPlainText(m_file_text);
  }
  run_script();
}

void GetDepthWidget::save_script()
{
  if (!m_dialogs.Question(this, QApplication::applicationName(),
                          QString::fromUtf8("Перезаписать файл?\n") + m_path))
    return;
  // Taken once, so that the text written and the text remembered as the file's are the same. After
  // the assignment to m_file_text below, run_script finds no difference and disables Reset and
  // Save.
  const QString text = m_editor->toPlainText();
  if (!utils::guarded(
          "GetDepthWidget", "save_script", [&] { write_file(m_path, text); }, warn_box()))
    return;
  m_file_text = text;
  m_changes = true;
  run_script();
}

void GetDepthWidget::save_script_as()
{
  const QString name = m_dialogs.SaveFile(this, QStringLiteral("Save file"), QString(),
                                          QString::fromLatin1(kFileFilter), nullptr);
  if (name.isEmpty())
    return;
  utils::guarded(
      "GetDepthWidget", "save_script_as", [&] { write_file(name, m_editor->toPlainText()); },
      warn_box());
}

// The chosen file only supplies text: m_path and m_file_text stay, so the text counts as an edit
// of the script file. Save would write it there, and Reset would bring back the old text. An empty
// file leaves the editor empty, and run_script then fills it from m_path.
void GetDepthWidget::load_script()
{
  const QString name = m_dialogs.OpenFile(this, QStringLiteral("Select file"), QString(),
                                          QString::fromLatin1(kFileFilter));
  if (name.isEmpty())
    return;
  QString text;
  if (!utils::guarded(
          "GetDepthWidget", "load_script", [&] { text = read_file(name); }, warn_box()))
    return;
  {
    const QSignalBlocker blocker(m_editor);
    m_editor->setPlainText(text);
  }
  run_script();
}

std::function<void(const std::exception&)> GetDepthWidget::warn_box()
{
  // A script's error text: the box shows it as plain text.
  return [this](const std::exception& e) {
    m_dialogs.Warning(this, QStringLiteral("Error"), utils::from_utf8(e.what()));
  };
}
