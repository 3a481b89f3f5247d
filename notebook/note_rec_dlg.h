#pragma once

#include <memory>

#include <QDialog>
#include <QStringList>

#include "notebook/note_rec_dlg_form.h"
#include "notebook/notebook_parameters.h"
#include "quorvex_data_lib/records.h"

namespace data {
class Channels;
}

namespace notebook {

// The modal editor of one notebook record. It edits a working copy, read back from the widgets
// after every change, and enables Save for a new record, or for a stored one when the copy
// differs from it; the caller takes `record()` after exec() returned Accepted. It never talks to
// the store. Built for one record (SetRec or NewRec once), then destroyed.
//
// Beyond the plain widget reading: a speed limit not on the list gets its own entry, a typed whole
// number is the limit and any other typed text disables Save; channel names the list does not
// offer (another rail) are added as ticked items, so no edit drops them; a new record starts
// without latitude and longitude. GUI thread only.
class NoteRecDlg : public QDialog
{
  Q_OBJECT

public:
  // `parameters` must outlive the editor. Offers the channels of the rail of the first channel.
  NoteRecDlg(QWidget* parent, const Parameters& parameters, const data::Channels& channels);
  ~NoteRecDlg() override;

  // Edits `stored` (which must outlive the editor): the working copy is a full copy of it.
  void SetRec(const quorvex_data_lib::NotebookRecord& stored);
  // Starts a new record at a mark coordinate with its path coordinate, ticking `names`.
  void NewRec(int thread, int mark_coord, const quorvex_data_lib::PathCoord& path,
              const QStringList& names);

  const quorvex_data_lib::NotebookRecord& record() const { return m_record; }
  Ui_NoteRecDialog& ui() { return *m_ui; }

public slots:
  void on_changed();
  void on_processreport();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void show_values();
  void read_values();
  // Ticks `names`, adding those the list does not offer.
  void tick_channels(const QStringList& names);
  // The entry of an off-list speed limit, kept in value order among the numbered entries.
  int speed_entry(int speed_limit);

  std::unique_ptr<Ui_NoteRecDialog> m_ui;
  const quorvex_data_lib::NotebookRecord* stored_record = nullptr;
  quorvex_data_lib::NotebookRecord m_record;
  bool m_speed_valid = true;
};

}  // namespace notebook
