#pragma once

#include <exception>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "channels/channel_key.h"
#include "notebook/notebook_env.h"
#include "quorvex_data_lib/records.h"

class Data;
namespace data {
class PathQuery;
}
class QTableView;
class QVBoxLayout;

namespace notebook {

class NoteRecDlg;
class NotebookModel;
class Parameters;

// The notebook window: the open recording's records in a sortable table, the record editor for
// adding and changing a record, removal, and the report menu (right-click) over the included
// records. Reads the reference tables when built (a failure leaves the constructor).
//
// No store operation waits for the server. A record is saved while its editor is open: a
// save refused as read-only or failed otherwise shows one "Error" box over the editor, which stays
// open with the user's text to try again (the protocol has no request id, so a retry after a reply
// lost on its way back stores a second record; a save answered with no record's id reads the
// notebook again before the retry, see data::Notebook). A failed removal and a failed
// path-coordinate request show one "Error" box; failures other than the store's own write one line
// "NotebookDlg::<op>: <text>" on standard error. The table is rebuilt from the store after every
// save that succeeded and after every removal, failed or not.
// After a rebuild the table is in id order and the header shows no sort indicator; after a save
// the saved record's row is the current one.
// Signals: jump_coord (a record's mark coordinate, mm) and notebook_updated (the saved or removed
// record's id). Its boxes, the editor's showing (`Open`), the report menu, the stored geometry and
// the script manager come through its NotebookEnv; a place the user gave the window by moving it is
// kept when it is hidden and shown again; its geometry is stored when it goes, unless it was never
// shown in this run. GUI thread only.
class NotebookDlg : public QDialog
{
  Q_OBJECT

public:
  NotebookDlg(QWidget* parent, NotebookEnv env);
  ~NotebookDlg() override;

  // The recording (not owned; null when it closes): rebuilds or empties the table.
  void SetData(Data* data);
  // A new record at `coord` on the channels of `keys` (their first rail); nothing without a
  // recording, without keys, or when the server has no path coordinate there; while an editor
  // is open, that one comes to the front instead. The path coordinate is asked of the server
  // without waiting (data::PathQuery): the editor opens when it comes (shown, not waited for:
  // the answer's handler returns before the user answers the editor), and a failed request
  // shows its box then; meanwhile the cursor is the busy one. A
  // later call takes the place of one whose answer has not come, at once (that request is
  // dropped, not waited for); another recording drops it.
  // `opener` is the window the user asked from: when the editor closes, it is the active window
  // again (in Qt at once, and asked of the window system), so that its keys work without a click.
  // None: the window that was active when the editor opened.
  void AddNoteRec(const data::ChannelKeys& keys, int coord, QWidget* opener = nullptr);
  // Opens the editor on the stored record; an unknown id does nothing, an editor already open
  // comes to the front. `opener` as above.
  void EditNoteRec(int id, QWidget* opener = nullptr);
  // Removes the record without asking: the row goes once the server has removed it; a failure
  // shows its box then.
  void RemoveNoteRec(int id);

  // Whether a new record waits for its path coordinate.
  bool adding() const { return m_adding.has_value(); }
  // The record editor while it is open (until its end is answered), else null.
  NoteRecDlg* editor() const;

  NotebookModel& model() { return *m_model; }
  QTableView* records_view() const { return m_records_view; }
  const Parameters& parameters() const { return *m_parameters; }
  // The folder reports are written into: AppDataLocation / "notebook".
  static std::filesystem::path ReportFolder();

signals:
  void jump_coord(int coord);
  void notebook_updated(int id);

public slots:
  void onTableClicked(const QModelIndex& index);
  void onTableDoubleClicked(const QModelIndex& index);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  // A new record waiting for the path coordinate of its place.
  struct Adding
  {
    int coord = 0;
    int thread = 0;
    QStringList names;
    QPointer<QWidget> opener;
  };

  // Opens the editor for m_adding when its path coordinate is known (none there: nothing opens),
  // else asks for it; a failure shows its box.
  void open_adding();
  void on_path_answer(uint64_t request);
  // The busy cursor while a new record waits for its place, and only then.
  void show_asking();
  // One editor at a time: the one open, if any, keeps what the user typed and comes to the front
  // (true); false when none is open.
  bool raise_editor();
  // Opens the record editor (application-modal, shown through the dialogs' Open, never run in a
  // loop of its own) and returns at once; it is deleted when it closes. While one is open, no
  // other opens: that one comes to the front.
  void open_editor(const quorvex_data_lib::NotebookRecord* stored, int thread, int coord,
                   const quorvex_data_lib::PathCoord& path, const QStringList& names,
                   QWidget* opener);
  // Saves through the store without waiting; `done` hears whether it was saved, after a box over
  // `parent` has named a failure.
  void saveRecord(QWidget* parent, const quorvex_data_lib::NotebookRecord& record,
                  std::function<void(bool saved)> done);
  void make_report(const char* name, const quorvex_data_lib::NotebookRecord** records,
                   size_t count);
  // Starts `xdg-open` on a written report and returns at once: the window answers while the
  // opener runs, however long (a browser it starts stays in front of it). An opener that cannot
  // start or ends with a failure, whenever that is, is told in the "Error" box naming the file.
  void open_report(const std::filesystem::path& file);
  // The table from the store again, in id order, without a sort indicator.
  void rebuild();
  // The row of record `id` becomes the current and selected one (the user's place after a save,
  // which a rebuild loses); nothing when no row shows it.
  void make_current(int id);
  // The box "Error" over `parent` with the failure's text.
  void show_failure(QWidget* parent, const std::exception& failure);

  NotebookEnv m_env;
  QVBoxLayout* m_layout = nullptr;
  QTableView* m_records_view = nullptr;
  Data* m_data = nullptr;
  std::unique_ptr<NotebookModel> m_model;
  std::unique_ptr<Parameters> m_parameters;
  std::optional<Adding> m_adding;
  bool m_busy = false;            // the busy cursor is set (QApplication's override)
  QPointer<NoteRecDlg> m_editor;  // the record editor while it is open
  // The path coordinate of m_adding's place; its request ends with the window.
  std::unique_ptr<data::PathQuery> m_path;
};

}  // namespace notebook
