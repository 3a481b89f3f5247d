#include "notebook/notebook_dlg.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include "channels/channels.h"
#include "data/data.h"
#include "data/notebook.h"
#include "data/path_query.h"
#include "notebook/note_rec_dlg.h"
#include "notebook/notebook_model.h"
#include "notebook/notebook_parameters.h"
#include "utils/text_conversion.h"
#include "scripts/scripts_manager.h"
#include "utils/guarded.h"
#include "utils/keep_user_place.h"
#include "utils/window_shown.h"

namespace notebook {

namespace {

const ScriptManager& report_scripts(const NotebookEnv& env)
{
  const ScriptManager* scripts = env.Scripts();
  if (!scripts)
    throw std::runtime_error("No script manager");
  return *scripts;
}

// A report that fails is told in a box of its own, owned by no window: the script's text, or the
// program's when no program could open the written file.
void show_report_failure(const utils::Dialogs& dialogs, const std::exception& failure)
{
  dialogs.Tell(utils::Dialogs::Box::Warning, nullptr, NotebookDlg::tr("Error"),
               utils::from_utf8(failure.what()));
}

// Once the modal editor has closed, the window system gives the keyboard to a window of its own
// choosing: the window the editor is transient for (answer_to) or none at all without a window
// manager, and the keys of the window the user was working in would do nothing until a click. Qt is
// told at once, so that a key already on its way reaches the window, and the window system is asked
// to follow.
void activate_again(QWidget* window)
{
  if (!window || !window->isVisible())
    return;
  QApplication::setActiveWindow(window);
  window->activateWindow();
}

// Makes `dialog` transient for the window of `over`, which the window system tells the window
// manager when the dialog is shown: the window the keyboard goes back to when it closes. The
// dialog's owner (its parent widget, which deletes it) stays as it was.
void answer_to(QWidget* dialog, QWidget* over)
{
  QWidget* const window = over ? over->window() : nullptr;
  if (!window || !window->windowHandle())
    return;
  dialog->winId();  // its native window, made now
  if (QWindow* handle = dialog->windowHandle())
    handle->setTransientParent(window->windowHandle());
}

}  // namespace

NotebookDlg::NotebookDlg(QWidget* parent, NotebookEnv env) : QDialog(parent), m_env(std::move(env))
{
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("NotebookDialog"));
  resize(400, 300);
  m_layout = new QVBoxLayout(this);
  m_layout->setObjectName(QStringLiteral("verticalLayout"));
  m_records_view = new QTableView(this);
  m_records_view->setObjectName(QStringLiteral("records_view"));
  m_records_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_records_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_records_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_records_view->setSortingEnabled(true);
  m_records_view->setWordWrap(false);
  m_records_view->verticalHeader()->setMinimumSectionSize(10);
  m_records_view->verticalHeader()->setDefaultSectionSize(23);
  m_layout->addWidget(m_records_view);
  setWindowTitle(QCoreApplication::translate("NotebookDialog", "Notebook"));
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);

  m_env.RestoreGeometry(this, GeometryKey::Notebook);
  utils::keep_user_place(this);
  utils::note_showing(this);

  m_model = std::make_unique<NotebookModel>();
  m_records_view->setModel(m_model.get());
  // Sorting is switched on before the model arrives; start unsorted, in id order.
  m_records_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  m_records_view->resizeColumnsToContents();

  connect(m_records_view, &QTableView::doubleClicked, this, &NotebookDlg::onTableDoubleClicked);
  connect(m_records_view, &QTableView::clicked, this, &NotebookDlg::onTableClicked);

  m_parameters = std::make_unique<Parameters>();
  m_path = std::make_unique<data::PathQuery>([this](uint64_t request) { on_path_answer(request); });
}

NotebookDlg::~NotebookDlg()
{
  // An editor still open goes first, while what it was built over stands; its save on its way,
  // if any, is the store's to cancel.
  delete m_editor.data();
  m_adding.reset();
  show_asking();
  // An opener still running (a viewer it started in front of it) is let go, not killed with the
  // window; it deletes itself when it ends.
  for (QProcess* opener : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
    disconnect(opener, nullptr, this, nullptr);
    opener->setParent(nullptr);
  }
  // A window never shown in this run leaves its stored geometry as it was.
  if (utils::was_shown(this))
    m_env.SaveGeometry(this, GeometryKey::Notebook);
  // The view must let go of the model before the model goes.
  m_records_view->setModel(nullptr);
}

std::filesystem::path NotebookDlg::ReportFolder()
{
  return utils::to_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) /
         "notebook";
}

void NotebookDlg::SetData(Data* data)
{
  // An editor of the recording that goes goes with it, a save on its way included (its store
  // cancels it).
  if (m_editor)
    m_editor->done(QDialog::Rejected);
  m_path->Reset();
  m_adding.reset();
  show_asking();
  m_data = data;
  rebuild();
}

void NotebookDlg::rebuild()
{
  m_model->SetNotebook(m_data ? m_data->GetNotebook() : nullptr);
  // The rows are in id order again: an indicator would claim an order they lost.
  m_records_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void NotebookDlg::make_current(int id)
{
  const int column = std::max(m_records_view->currentIndex().column(), 0);
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const quorvex_data_lib::NotebookRecord* record = m_model->GetData(row);
    if (record && record->id == id) {
      m_records_view->setCurrentIndex(m_model->index(row, column));
      return;
    }
  }
}

void NotebookDlg::show_failure(QWidget* parent, const std::exception& failure)
{
  m_env.dialogs.Tell(utils::Dialogs::Box::Warning, parent, tr("Error"),
                     utils::from_utf8(failure.what()));
}

void NotebookDlg::AddNoteRec(const data::ChannelKeys& keys, int coord, QWidget* opener)
{
  if (!m_data || keys.empty() || raise_editor())
    return;
  const int rail = keys.begin()->rail;
  QStringList names;
  for (const data::ChannelKey& key : keys) {
    if (key.rail != rail)
      continue;
    if (const data::Channel* channel = m_data->channels()->get(key))
      names.push_back(utils::from_utf8(channel->name));
  }
  const int thread = rail == m_data->left_rail_num() ? -1 : 1;
  // The new place takes the place of one still asked for: its request is dropped, not waited for.
  if (m_adding)
    m_path->Reset();
  m_adding = Adding{coord, thread, names, opener};
  open_adding();
  show_asking();
}

void NotebookDlg::show_asking()
{
  // The cursor that says the program works and still takes input, while the place is asked for.
  if (m_adding && !m_busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else if (!m_adding && m_busy)
    QApplication::restoreOverrideCursor();
  m_busy = m_adding.has_value();
}

void NotebookDlg::open_adding()
{
  std::optional<data::PathQuery::Answers> answers;
  const bool asked = utils::guarded(
      "NotebookDlg", "AddNoteRec", [&] { answers = m_path->Get(*m_data, {m_adding->coord}); },
      [this](const std::exception& e) {
        m_adding.reset();
        show_asking();
        show_failure(this, e);
        rebuild();
      });
  if (!asked || !answers)
    return;  // failed, or opened when the answer comes
  const Adding adding = std::move(*m_adding);
  m_adding.reset();
  show_asking();
  if (answers->size() == 1 && answers->front())
    open_editor(nullptr, adding.thread, adding.coord, *answers->front(), adding.names,
                adding.opener);
}

void NotebookDlg::on_path_answer(uint64_t request)
{
  if (!m_data)
    return;
  bool known = false;
  const bool taken = utils::guarded(
      "NotebookDlg", "AddNoteRec", [&] { known = m_path->Take(*m_data, request); },
      [this](const std::exception& e) {
        // Only the place still wanted: an answer for one given up is no box's business.
        if (!m_adding || m_path->asking())
          return;
        m_adding.reset();
        show_asking();
        show_failure(this, e);
        rebuild();
      });
  if (taken && known && m_adding)
    open_adding();
}

void NotebookDlg::EditNoteRec(int id, QWidget* opener)
{
  if (!m_data || !m_data->GetNotebook())
    return;
  const auto& records = m_data->GetNotebook()->records();
  const auto found = records.find(id);
  if (found == records.end())
    return;
  open_editor(&found->second, 0, 0, {}, {}, opener);
}

NoteRecDlg* NotebookDlg::editor() const
{
  return m_editor;
}

bool NotebookDlg::raise_editor()
{
  if (!m_editor)
    return false;
  m_editor->raise();
  m_editor->activateWindow();
  return true;
}

void NotebookDlg::open_editor(const quorvex_data_lib::NotebookRecord* stored, int thread, int coord,
                              const quorvex_data_lib::PathCoord& path, const QStringList& names,
                              QWidget* opener)
{
  if (raise_editor())
    return;
  const QPointer<QWidget> back_to = opener ? opener : QApplication::activeWindow();
  auto* editor = new NoteRecDlg(this, *m_parameters, *m_data->channels(), m_env);
  // Without a stored place, over the window the user works in, not over this one (which may
  // never have been shown).
  utils::keep_user_place(editor, back_to);
  // A dialog of the window the user works in, for the window manager too: it hands the keyboard
  // back to the window a dialog is transient for when the dialog closes, which would otherwise
  // be this one (the editor's owner) even when the editor was opened from the data view. The
  // native window is made now so that the window system learns it when the editor shows.
  answer_to(editor, back_to);
  if (stored)
    editor->SetRec(*stored);
  else
    editor->NewRec(thread, coord, path, names);
  // Saved while the editor is open: a failed save leaves it open with what the user typed.
  editor->SetSaver([this, editor](const quorvex_data_lib::NotebookRecord& edited,
                                  std::function<void(bool)> done) {
    saveRecord(editor, edited, std::move(done));
  });
  // Answered through its end, never waited for here: the caller may be the handler of a late
  // answer, whose work ends before the user's does. Modal to the whole program, as the user
  // has always seen it.
  editor->setWindowModality(Qt::ApplicationModal);
  connect(editor, &QDialog::finished, this, [this, editor, back_to] {
    if (m_editor == editor)
      m_editor = nullptr;
    editor->deleteLater();
    activate_again(back_to);
  });
  m_editor = editor;
  m_env.dialogs.Open(editor);
}

void NotebookDlg::saveRecord(QWidget* parent, const quorvex_data_lib::NotebookRecord& record,
                             std::function<void(bool saved)> done)
{
  data::Notebook* store = m_data ? m_data->GetNotebook() : nullptr;
  if (!store) {
    done(false);
    return;
  }
  // The window may go before the answer comes (its editor with it): the answer then touches
  // neither.
  store->StartSave(record, [this, self = QPointer<NotebookDlg>(this), store,
                            parent = QPointer<QWidget>(parent),
                            done = std::move(done)](const data::Notebook::SaveOutcome& outcome) {
    if (!self) {
      done(false);
      return;
    }
    // The store goes with its recording, and its answers with it: this one is the store's.
    QWidget* over = parent ? parent.data() : static_cast<QWidget*>(this);
    if (outcome.read_only) {
      m_env.dialogs.Tell(utils::Dialogs::Box::Warning, over, tr("Error"),
                         tr("Can not add record\nNotebook is read-only"));
      done(false);
      return;
    }
    // The store keeps ids from 0 up; only a negative id is its failure (already printed).
    if (outcome.id < 0) {
      QString text = tr("Can not save record") + QStringLiteral("\n\n") +
                     utils::from_utf8(store->save_error().c_str());
      if (store->save_maybe_kept())
        text += QStringLiteral("\n\n") +
                tr("The server may have kept the record: the notebook is read again from "
                   "the server before the record is saved again, so that it is not stored "
                   "twice.");
      if (outcome.read_again)
        rebuild();
      m_env.dialogs.Tell(utils::Dialogs::Box::Warning, over, tr("Error"), text);
      done(false);
      return;
    }
    rebuild();
    make_current(outcome.id);
    emit notebook_updated(outcome.id);
    done(true);
  });
}

void NotebookDlg::RemoveNoteRec(int id)
{
  if (!m_data || !m_data->GetNotebook())
    return;
  m_data->GetNotebook()->StartRemove(
      id, [this, self = QPointer<NotebookDlg>(this), id](std::optional<std::string> failure) {
        if (failure)
          utils::report_failure_line("NotebookDlg", "RemoveNoteRec", *failure);
        if (!self)
          return;
        if (failure) {
          show_failure(this, std::runtime_error(*failure));
        }
        rebuild();
        emit notebook_updated(id);
      });
}

void NotebookDlg::onTableClicked(const QModelIndex& index)
{
  if (index.row() < 0 || index.column() < 0 || !index.model())
    return;
  if (const auto* record = m_model->GetData(index.row()))
    emit jump_coord(record->mark_coord);
}

void NotebookDlg::onTableDoubleClicked(const QModelIndex& index)
{
  if (index.row() < 0 || index.column() < 0 || !index.model())
    return;
  if (const auto* record = m_model->GetData(index.row()))
    EditNoteRec(record->id, this);
}

void NotebookDlg::contextMenuEvent(QContextMenuEvent* event)
{
  std::vector<const quorvex_data_lib::NotebookRecord*> included;
  m_model->GetIncluded(included);

  std::vector<std::string> names;
  if (!utils::guarded(
          "NotebookDlg", "make_report",
          [&] { names = report_scripts(m_env).GetNotebookReportNames(); },
          [this](const std::exception& e) { show_report_failure(m_env.dialogs, e); }))
    return;

  QMenu menu(this);
  std::vector<std::pair<QAction*, std::string>> entries;
  if (included.empty()) {
    menu.addAction(tr("No INCLUDED records"))->setEnabled(false);
  } else {
    for (const std::string& name : names)
      entries.emplace_back(menu.addAction(utils::from_utf8(name)), name);
  }
  QAction* chosen = m_env.RunMenu(&menu, event->globalPos());
  for (const auto& [action, name] : entries)
    if (action == chosen)
      make_report(name.c_str(), included.data(), included.size());
}

void NotebookDlg::make_report(const char* name, const quorvex_data_lib::NotebookRecord** records,
                              size_t count)
{
  if (!m_data)
    return;
  utils::guarded(
      "NotebookDlg", "make_report",
      [&] {
        const std::filesystem::path folder = ReportFolder();
        std::filesystem::create_directories(folder);
        if (const auto file =
                report_scripts(m_env).MakeNotebookReport(*m_data, name, records, count, folder))
          open_report(*file);
      },
      [this](const std::exception& e) { show_report_failure(m_env.dialogs, e); });
}

void NotebookDlg::open_report(const std::filesystem::path& file)
{
  const QString shown = utils::to_qstring(file);
  const auto not_opened = [this, shown](const QString& reason) {
    const QString text =
        tr("MakeReport error: The report was written to %1, but no program could open it (%2)")
            .arg(shown, reason);
    utils::guarded(
        "NotebookDlg", "make_report", [&] { throw std::runtime_error(utils::to_utf8(text)); },
        [this](const std::exception& e) { show_report_failure(m_env.dialogs, e); });
  };
  auto* opener = new QProcess(this);
  opener->setObjectName(QStringLiteral("report_opener"));
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({utils::to_argument(file)});
  // A viewer the opener starts must not hold pipes that nobody reads.
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  // Whatever becomes of this window, the opener goes once it has ended.
  connect(opener, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), opener,
          &QObject::deleteLater);
  connect(opener, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
          [not_opened](int code, QProcess::ExitStatus status) {
            if (status == QProcess::CrashExit)
              not_opened(tr("xdg-open was stopped by a signal"));
            else if (code != 0)
              not_opened(tr("xdg-open exited with %1").arg(code));
          });
  connect(opener, &QProcess::errorOccurred, this,
          [opener, not_opened](QProcess::ProcessError error) {
            // The other errors end in finished, or concern pipes the opener does not have.
            if (error != QProcess::FailedToStart)
              return;
            not_opened(tr("xdg-open was not found"));
            opener->deleteLater();
          });
  opener->start();
}

}  // namespace notebook
