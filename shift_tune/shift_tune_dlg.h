#pragma once

#include <QDialog>
#include <QMetaType>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "utils/dialogs.h"
#include "areas/calc.h"
#include "settings/draw_parameters.h"
#include "shifts/shifts.h"

class Data;
class QAbstractButton;
class QPushButton;
class QSpinBox;
class QString;
class Ui_ShiftTuneDialog;

namespace data {
struct Channel;
}

namespace settings {
class SettingsState;
}

namespace shifts {

// What the shift tuning dialog needs of its surroundings, handed in by its owner so that the dialog
// stands below the controller: the state store (its "prev_area_shift_tune" and
// "shift_tune_geometry" members are read and written), the drawing colours of the channel names,
// the dialogs (the question asked on a band switch with pending edits), and the geometry restore.
struct ShiftTuneEnv
{
  settings::SettingsState& state;
  DrawParameters params;
  // Asks "apply the pending edits?" through `dialogs.Question` (No by default).
  utils::Dialogs dialogs;
  // Restores a stored geometry; null uses QWidget::restoreGeometry.
  std::function<void(QWidget* widget, const QByteArray& geometry)> restore_geometry;
};

// The modal dialog in which the user tunes, band by band, the shifts of the band's channels and the
// band's delay window and additional line delays. Every edit is handed over at once: after each
// change the dialog emits onAreaChanged, and its owner takes over `shifts()`, `areas()` and, while
// `shift_mode_in_force()`, `shift_mode()`; otherwise the owner keeps the shift mode it had when the
// dialog opened. The dialog keeps a checkpoint (the applied state, the shift mode's being in force
// included): Apply moves it; Cancel, Reset and closing the window return to it and hand it over
// again. The edited table starts as a copy of the applied one, so the owner never receives an
// empty table while no band is shown.
//
// Its geometry is stored when it goes, if it was shown; one never shown leaves what is stored.
// Lives for one exec; the recording, the layout copy and the rows stay valid for that long.
// GUI thread only.
class ShiftTuneDlg : public QDialog
{
  Q_OBJECT

public:
  // Which control changed a row.
  enum ChangeSource
  {
    eShift = 0,  // a shift value
    eGroup = 1,  // a group value
    eSign = 2,   // reverse the sign of the shift
  };
  Q_ENUM(ChangeSource)

  // One channel line of the current band; the widgets belong to the channel frame.
  struct Row
  {
    const data::Channel* channel = nullptr;
    const data::Channel* pair =
        nullptr;  // same number on the other rail, when the recording has it
    QPushButton* visible = nullptr;
    QPushButton* direction = nullptr;
    QSpinBox* shift = nullptr;
    QSpinBox* group = nullptr;
  };

  // `band` is the band to show first; -1 lets the dialog take the one saved in the state store.
  ShiftTuneDlg(const areas::Calc& layout, Data& data, const Shifts& table, QWidget* parent,
               int band, ShiftTuneEnv env);
  ~ShiftTuneDlg() override;

  // The edited table.
  const Shifts& shifts() const { return m_edited; }
  // The layout with the edited delay windows and line delays.
  areas::Calc areas();
  // 6 while alternative shifts are edited, else 5 (the edited part plus group).
  int shift_mode() const;
  // Whether the owner is to show `shift_mode()`: true once the user changed a shift, a group shift
  // or the alternative switch (Restore Defaults included) since the checkpoint, or when the
  // checkpoint holds such a change. Opening the dialog, a delay or line-delay edit, Apply without
  // such a change, Reset and Cancel leave the owner's own mode alone, so that shifts the user
  // switched off stay off.
  bool shift_mode_in_force() const { return m_mode_edited; }

  // Rows of the current band, in channel order (for tests and the owner).
  const std::vector<Row>& rows() const { return m_rows; }
  // The current band, none until a band was chosen.
  std::optional<std::size_t> current_area() const { return m_area; }
  Ui_ShiftTuneDialog& form() { return *m_ui; }

signals:
  void onAreaChanged();

public slots:
  void onUserChangeShiftCommon(shifts::ShiftTuneDlg::ChangeSource change_src);
  // Row `row` (an index into rows()) changed by `change_src`.
  void onUserChangeShift(std::size_t row, shifts::ShiftTuneDlg::ChangeSource change_src);
  void onUserChangeDelay(int value);
  void onUserChangeNoteDelay(const QString& text);
  void onButtonBox(QAbstractButton* button);
  void onAltShiftToggled();
  void onUserChangeAreaNum(int index);
  // Makes the edits the new checkpoint (as the Apply button).
  void apply();

private:
  void fill_areas_combo(int band);
  void generate_shift_controls();
  void append_channel(std::size_t index);
  void show_shifts();
  void set_dir_btn(Row& row, int value);
  void update_row_shifts(Row& row, ChangeSource change_src);
  void reset_delays();
  void reset_shifts(bool from_passport);
  void onRejected();

  EMode edit_part() const;
  bool both_rails() const;
  bool has_pending_edits() const;
  void store(const Row& row, EMode part, int value);
  bool ask_apply();

  std::unique_ptr<Ui_ShiftTuneDialog> m_ui;
  Data& m_data;
  ShiftTuneEnv m_env;
  areas::Calc m_areas_in;
  areas::Calc m_areas_out;
  std::optional<std::size_t> m_area;
  std::vector<Row> m_rows;
  Shifts m_applied;
  Shifts m_edited;
  std::vector<areas::Calc::Bar> m_delays_applied;
  std::vector<areas::Calc::Bar> m_delays_edited;
  std::vector<std::set<int>> m_notes_applied;
  std::vector<std::set<int>> m_notes_edited;
  std::optional<std::size_t> m_pair_area;
  // shift_mode_in_force() at the checkpoint and now.
  bool m_mode_applied = false;
  bool m_mode_edited = false;
};

}  // namespace shifts
