#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QStringList>

#include "notebook/note_rec_dlg_form.h"
#include "notebook/notebook_env.h"
#include "notebook/notebook_parameters.h"
#include "quorvex_data_lib/records.h"

class QWidget;

namespace data {
class Channels;
}

namespace notebook {

// The editor of one notebook record (the notebook window shows it application-modal). It edits a
// working copy, read back from the widgets after every change, and enables Save for a new record,
// or for a stored one when the copy differs from it. It never talks to the store: Save (or Enter,
// Save being the one default button) hands the copy to the saver, and the editor closes only when
// the saver reports success; after a failure it stays open with everything the user typed. Built
// for one record (SetRec or NewRec once), then destroyed.
//
// Nothing the user did not touch changes: a field is read back from its widget only once the
// widget shows something else than it showed when the record was loaded, so a thread, a type
// text or a channel name the lists do not offer, a speed limit off the list and every text are
// written back exactly as they came. A text its widget cannot hold whole (longer than a line edit
// holds, line ends a text box would change, bytes that are not UTF-8, a code the code list would
// read as another) is shown read-only, kept as stored, and named in the status line. A typed speed
// limit that is not a whole number disables Save, frames the field red and says why in its tool
// tip and the status line. A new record starts without latitude and longitude. GUI thread only.
class NoteRecDlg : public QDialog
{
  Q_OBJECT

public:
  // Saves the record and calls `done` once, later or at once, with whether it was saved; when it
  // was not, the saver has told the user why.
  using Saver = std::function<void(const quorvex_data_lib::NotebookRecord& record,
                                   std::function<void(bool saved)> done)>;

  // `parameters` must outlive the editor. Offers the channels of the rail of the first channel.
  // Its geometry is restored and kept through `env`.
  NoteRecDlg(QWidget* parent, const Parameters& parameters, const data::Channels& channels,
             NotebookEnv env);
  ~NoteRecDlg() override;

  // Edits a copy of `stored`: the working copy is a full copy of it, and Save is enabled once
  // it differs from `stored` as it was given (the store may change or drop it meanwhile).
  void SetRec(const quorvex_data_lib::NotebookRecord& stored);
  // Starts a new record at a mark coordinate with its path coordinate, ticking `names`.
  void NewRec(int thread, int mark_coord, const quorvex_data_lib::PathCoord& path,
              const QStringList& names);
  // What Save calls before the editor closes; without a saver Save closes it at once.
  void SetSaver(Saver saver);

  const quorvex_data_lib::NotebookRecord& record() const { return m_record; }
  Ui_NoteRecDialog& ui() { return *m_ui; }

  // Save: nothing while Save is disabled; otherwise the saver, and the editor closes (Accepted)
  // only when it succeeded. While the save waits for its answer the editor's fields and buttons
  // are disabled, the status line says so, and Cancel and Esc do nothing.
  void accept() override;
  void reject() override;
  bool saving() const { return m_saving; }

public slots:
  void on_changed();
  void on_processreport();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void show_values();
  void read_values();
  // The fields the widgets show, over a copy of the loaded record; false when the typed speed
  // limit is no whole number (the speed then stays as in `base`).
  bool read_widgets(quorvex_data_lib::NotebookRecord& out) const;
  // After loading: what the widgets give back untouched, and read-only fields for the texts they
  // cannot hold whole.
  void take_snapshot();
  void lock_field(QWidget* field);
  void update_status();
  void set_saving(bool saving);
  // Ticks `names`, adding those the list does not offer.
  void tick_channels(const QStringList& names);
  // The entry of an off-list speed limit, kept in value order among the numbered entries.
  int speed_entry(int speed_limit);
  // The entry of a thread the list does not offer (neither left, right nor none).
  int thread_entry(int thread);

  NotebookEnv m_env;
  std::unique_ptr<Ui_NoteRecDialog> m_ui;
  std::optional<quorvex_data_lib::NotebookRecord> m_stored;  // as given to SetRec
  quorvex_data_lib::NotebookRecord m_record;
  // The record as loaded, and what the widgets read back before any edit.
  quorvex_data_lib::NotebookRecord m_loaded;
  quorvex_data_lib::NotebookRecord m_shown;
  // Placement stored with CRLF line ends: the text box shows LF, read back as CRLF.
  bool m_placement_crlf = false;
  bool m_speed_valid = true;
  QStringList m_locked;  // the labels of the read-only fields
  Saver m_saver;
  bool m_saving = false;
};

}  // namespace notebook
