/*
 * Lets the user tune the channel shifts, delay range and note delays of one area at a time.
 * Controls write into the edited copies, and onAreaChanged then announces the change; the applied
 * copies are the point a reset returns to. apply() copies edited to applied, while reset_delays()
 * and reset_shifts(false) go the other way and refresh the controls. Choosing an area rebuilds
 * m_rows and their widgets before the resets, which write into them. Values shown from the copies
 * are set with signals blocked, so that showing one does not count as an edit.
 */
#include "shift_tune/shift_tune_dlg.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>

#include <cstdlib>

#include "channels/channel.h"
#include "data/data.h"
#include "settings/settings.h"
#include "shifts/shift_storage.h"
#include "utils/window_shown.h"
#include "ui_shift_tune_dlg.h"
#include "utils/clear_layout.h"
#include "utils/text_conversion.h"

namespace shifts {

namespace {

// A programmatic value change that does not echo back through the widget's signals.
template <typename Widget, typename Value>
void set_silently(Widget* widget, Value value)
{
  // The paired slider or box does not follow either while signals are blocked, so callers set
  // both.
  const QSignalBlocker blocker(widget);
  widget->setValue(value);
}

QIcon two_state_icon(const QString& off, const QString& on)
{
  QIcon icon;
  icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
  icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
  return icon;
}

// The channel of the same number on the other rail of a two-rail recording.
const data::Channel* find_pair(const Data& data, const data::Channel& channel)
{
  // Rail 1 pairs with 2 and the reverse: channel 3 of rail 1 looks up {2, 3}. Another rail number
  // has no pair.
  if (channel.rail != 1 && channel.rail != 2)
    return nullptr;
  const data::Channels* channels = data.channels();
  if (!channels)
    return nullptr;
  return channels->get(data::ChannelKey{channel.rail == 1 ? 2 : 1, channel.num});
}

data::ChannelKey key_of(const data::Channel& channel)
{
  return data::ChannelKey{channel.rail, channel.num};
}

}  // namespace

// The edited copies start equal to the applied ones. m_delays_edited and m_notes_edited are
// initialised from their applied members, which therefore have to be declared before them in the
// class. m_areas_in stays as given for looking up areas, while m_areas_out takes the edits.
ShiftTuneDlg::ShiftTuneDlg(const areas::Calc& layout, Data& data, const Shifts& table,
                           QWidget* parent, int band, ShiftTuneEnv env)
    : QDialog(parent), m_ui(std::make_unique<Ui_ShiftTuneDialog>()), m_data(data),
      m_env(std::move(env)), m_areas_in(layout), m_areas_out(layout), m_applied(table),
      m_edited(table), m_delays_applied(layout.GetDelays()), m_delays_edited(m_delays_applied),
      m_notes_applied(layout.GetNoteDelays()), m_notes_edited(m_notes_applied)
{
  m_ui->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  utils::note_showing(this);

  // The two ranges are offset by 10, the smallest gap onUserChangeDelay() keeps: a minimum of 245
  // pushes the maximum to 255, still in range, and a maximum of 10 pushes the minimum to 0.
  m_ui->sb_delay_min->setRange(0, 245);
  m_ui->sld_delay_min->setRange(0, 245);
  m_ui->sb_delay_max->setRange(10, 255);
  m_ui->sld_delay_max->setRange(10, 255);
  m_ui->sb_group->setRange(-1000, 1000);
  m_ui->sld_group->setRange(-1000, 1000);
  m_ui->sb_shift->setRange(0, 1000);
  m_ui->sld_shift->setRange(0, 1000);

  // Each slider and its box follow each other.
  const auto pair_up = [](QSlider* slider, QSpinBox* box) {
    // The mutual connection ends by itself, as setValue() with the current value emits nothing.
    connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    connect(box, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
  };
  pair_up(m_ui->sld_shift, m_ui->sb_shift);
  pair_up(m_ui->sld_group, m_ui->sb_group);
  pair_up(m_ui->sld_delay_min, m_ui->sb_delay_min);
  pair_up(m_ui->sld_delay_max, m_ui->sb_delay_max);

  // Connected before the combo is filled, so that the first selection already builds the rows.
  connect(m_ui->cb_areas, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &ShiftTuneDlg::onUserChangeAreaNum);
  fill_areas_combo(band);

  connect(m_ui->cb_alt_shift, &QCheckBox::toggled, this, &ShiftTuneDlg::onAltShiftToggled);
  connect(m_ui->sb_shift, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { onUserChangeShiftCommon(eShift); });
  connect(m_ui->sb_group, qOverload<int>(&QSpinBox::valueChanged), this,
          [this] { onUserChangeShiftCommon(eGroup); });
  connect(m_ui->sb_delay_min, qOverload<int>(&QSpinBox::valueChanged), this,
          &ShiftTuneDlg::onUserChangeDelay);
  connect(m_ui->sb_delay_max, qOverload<int>(&QSpinBox::valueChanged), this,
          &ShiftTuneDlg::onUserChangeDelay);
  connect(m_ui->note_delay, &QLineEdit::textChanged, this, &ShiftTuneDlg::onUserChangeNoteDelay);
  connect(m_ui->buttonBox, &QDialogButtonBox::clicked, this, &ShiftTuneDlg::onButtonBox);
  // Also reached by Escape and by closing the window, not just by the Cancel button.
  connect(this, &QDialog::rejected, this, &ShiftTuneDlg::onRejected);

  if (m_env.restore_geometry)
    m_env.restore_geometry(this, m_env.state.shift_tune_geometry);
  else if (!m_env.state.shift_tune_geometry.isEmpty())
    restoreGeometry(m_env.state.shift_tune_geometry);
}

ShiftTuneDlg::~ShiftTuneDlg()
{
  // A dialog that was never on the screen leaves the stored geometry as it was.
  if (utils::was_shown(this))
    m_env.state.shift_tune_geometry = saveGeometry();
}

areas::Calc ShiftTuneDlg::areas()
{
  // Edits go into m_areas_out at this point, so a caller gets the edited state whether applied or
  // not.
  m_areas_out.SetDelays(m_delays_edited, m_notes_edited);
  return m_areas_out;
}

int ShiftTuneDlg::shift_mode() const
{
  // In the bits of SettingsState::shift_mode, 5 is regular plus group (1 + 4) and 6 is alternative
  // plus group (2 + 4).
  return m_ui->cb_alt_shift->isChecked() ? 6 : 5;
}

EMode ShiftTuneDlg::edit_part() const
{
  return m_ui->cb_alt_shift->isChecked() ? eModeAlt : eModeShift;
}

bool ShiftTuneDlg::both_rails() const
{
  return m_ui->cb_both_rail->isChecked();
}

bool ShiftTuneDlg::has_pending_edits() const
{
  // The mode flag is raised by any store(), so while m_mode_applied is false a shift changed from
  // 5 to 6 and back to 5 still counts as pending. Once apply() has copied true, the two flags stay
  // equal and the comparisons of values decide.
  return m_delays_edited != m_delays_applied || m_edited != m_applied ||
         m_notes_edited != m_notes_applied || m_mode_edited != m_mode_applied;
}

void ShiftTuneDlg::store(const Row& row, EMode part, int value)
{
  m_mode_edited = true;
  m_edited.set(part, key_of(*row.channel), value);
  if (row.pair && both_rails())
    m_edited.set(part, key_of(*row.pair), value);
}

bool ShiftTuneDlg::ask_apply()
{
  const QString title = QStringLiteral("Смещения");
  const QString text = QStringLiteral("Имеются не сохраненные значения, применить?");
  return m_env.dialogs.Question(this, title, text);
}

void ShiftTuneDlg::fill_areas_combo(int band)
{
  // Read before the first addItem(): filling an empty combo selects index 0, and that runs
  // onUserChangeAreaNum(), which overwrites the remembered index.
  int candidate = m_env.state.prev_area_shift_tune;
  for (std::size_t i = 0; i < m_areas_in.GetAreaCount(); ++i) {
    const std::vector<const data::Channel*> channels = m_data.channels(m_areas_in.GetKeys(i));
    if (channels.empty())
      continue;
    QString text = QStringLiteral("%1: ").arg(i + 1);
    for (const data::Channel* channel : channels)
      text += QStringLiteral("%1:%2, ").arg(channel->rail).arg(utils::from_utf8(channel->name));
    // Areas without channels get no entry, so combo index and area number can differ. With areas 0
    // to 3 and area 1 empty, band 2 is entry 1. The area number travels as item data.
    if (band >= 0 && static_cast<std::size_t>(band) == i)
      candidate = m_ui->cb_areas->count();
    m_ui->cb_areas->addItem(text, QVariant::fromValue(static_cast<qulonglong>(i)));
  }
  // A hand-edited negative index is as unusable as one past the end.
  const int count = m_ui->cb_areas->count();
  // With no entries the combo stays without a selection and m_area stays unset.
  m_ui->cb_areas->setCurrentIndex(candidate >= 0 && candidate < count ? candidate : 0);
}

void ShiftTuneDlg::onUserChangeAreaNum(int index)
{
  if (index < 0)
    return;
  // Pending edits are settled before m_area changes, while the resets still refer to the area
  // being left.
  if (m_area && has_pending_edits()) {
    if (ask_apply()) {
      apply();
    } else {
      reset_delays();
      reset_shifts(false);
      emit onAreaChanged();
    }
  }
  // A combo index, not an area number, as fill_areas_combo() expects.
  m_env.state.prev_area_shift_tune = index;
  m_area = static_cast<std::size_t>(m_ui->cb_areas->itemData(index).toULongLong());

  m_rows.clear();
  for (const data::Channel* channel : m_data.channels(m_areas_in.GetKeys(*m_area))) {
    Row row;
    row.channel = channel;
    row.pair = find_pair(m_data, *channel);
    m_rows.push_back(row);
  }
  // The first row whose pair lies in some area decides the pair area for the whole set of rows.
  // The delay handlers write there too while both rails are edited.
  m_pair_area.reset();
  for (const Row& row : m_rows) {
    if (!row.pair)
      continue;
    if (auto pair_band = m_areas_in.GetArea(key_of(*row.pair))) {
      m_pair_area = pair_band;
      break;
    }
  }

  // Controls first: reset_shifts() writes into the row widgets that are created here.
  generate_shift_controls();
  reset_delays();
  reset_shifts(false);
}

void ShiftTuneDlg::generate_shift_controls()
{
  auto* grid = qobject_cast<QGridLayout*>(m_ui->frame_channels->layout());
  utils::clear_layout(grid);
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    append_channel(i);
  grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding),
                static_cast<int>(m_rows.size()), 0);
}

void ShiftTuneDlg::append_channel(std::size_t index)
{
  auto* grid = qobject_cast<QGridLayout*>(m_ui->frame_channels->layout());
  QWidget* frame = m_ui->frame_channels;
  Row& row = m_rows[index];
  const int line = static_cast<int>(index);

  row.visible = new QPushButton(frame);
  row.visible->setObjectName("pb_visible");
  // Checked means that the common shift and group boxes skip this row.
  row.visible->setCheckable(true);
  row.visible->setFlat(false);
  row.visible->setIcon(two_state_icon(":/images/visibility.png", ":/images/invisible.png"));
  grid->addWidget(row.visible, line, 0);

  row.direction = new QPushButton(frame);
  row.direction->setObjectName("pb_direction");
  // Checked stands for a negative shift. The handler is tied to clicked(), which setChecked() does
  // not emit.
  row.direction->setCheckable(true);
  row.direction->setFlat(false);
  row.direction->setIcon(two_state_icon(":/images/arraw1_left.png", ":/images/arraw1_Right.png"));
  grid->addWidget(row.direction, line, 1);

  auto* name = new QLabel(utils::from_utf8(row.channel->display_name), frame);
  // The name comes from the data server: shown as it is, never read as markup.
  name->setTextFormat(Qt::PlainText);
  name->setObjectName("label_name");
  name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  const int trend = m_data.get_trend(key_of(*row.channel));
  const QColor& text_colour = trend == 1    ? m_env.params.signal_forward
                              : trend == -1 ? m_env.params.signal_backward
                                            : m_env.params.lines;
  name->setStyleSheet(QStringLiteral("QLabel {color: %1; background-color: %2;}")
                          .arg(text_colour.name(), m_env.params.background.name()));
  grid->addWidget(name, line, 2);

  auto* shift_label = new QLabel(QStringLiteral("Смщ. "), frame);
  shift_label->setObjectName("label_name");
  grid->addWidget(shift_label, line, 3);

  row.shift = new QSpinBox(frame);
  row.shift->setRange(-1000, 1000);
  row.shift->setMinimumWidth(50);
  grid->addWidget(row.shift, line, 4);

  auto* group_label = new QLabel(QStringLiteral("Грп. "), frame);
  group_label->setObjectName("label_name");
  grid->addWidget(group_label, line, 5);

  row.group = new QSpinBox(frame);
  row.group->setRange(-1000, 1000);
  row.group->setMinimumWidth(50);
  grid->addWidget(row.group, line, 6);

  // Rows are addressed by index: the connections outlive any reallocation of m_rows.
  connect(row.direction, &QPushButton::clicked, this,
          [this, index] { onUserChangeShift(index, eSign); });
  connect(row.shift, qOverload<int>(&QSpinBox::valueChanged), this,
          [this, index] { onUserChangeShift(index, eShift); });
  connect(row.group, qOverload<int>(&QSpinBox::valueChanged), this,
          [this, index] { onUserChangeShift(index, eGroup); });
}

void ShiftTuneDlg::set_dir_btn(Row& row, int value)
{
  // Zero has no sign, so the button keeps its direction: a checked row set to 0 and then given a
  // common shift of 7 becomes -7.
  if (value == 0)
    return;
  const QSignalBlocker blocker(row.direction);
  row.direction->setChecked(value < 0);
}

void ShiftTuneDlg::update_row_shifts(Row& row, ChangeSource change_src)
{
  int shift = row.shift->value();
  const int group = row.group->value();
  switch (change_src) {
  case eGroup:
    store(row, eModeGroup, group);
    break;
  case eShift:
    set_dir_btn(row, shift);
    store(row, edit_part(), shift);
    break;
  case eSign:
    // The click has already flipped the button, so the value follows it: 12 becomes -12.
    shift = -shift;
    set_silently(row.shift, shift);
    store(row, edit_part(), shift);
    break;
  }
}

void ShiftTuneDlg::onUserChangeShift(std::size_t row, ChangeSource change_src)
{
  if (row >= m_rows.size())
    return;
  update_row_shifts(m_rows[row], change_src);
  emit onAreaChanged();
}

void ShiftTuneDlg::onUserChangeShiftCommon(ChangeSource change_src)
{
  const int group = m_ui->sb_group->value();
  const int shift = m_ui->sb_shift->value();
  for (Row& row : m_rows) {
    if (row.visible->isChecked())
      continue;
    if (change_src == eGroup) {
      set_silently(row.group, group);
      update_row_shifts(row, eGroup);
    } else {
      // A common shift of 30 becomes 30 in a row with the button up and -30 in one with it down.
      // The box is set silently, so the row's own handler does not run and the signal below goes
      // out once for the whole change.
      set_silently(row.shift, row.direction->isChecked() ? -shift : shift);
      update_row_shifts(row, change_src);
    }
  }
  emit onAreaChanged();
}

void ShiftTuneDlg::show_shifts()
{
  for (Row& row : m_rows) {
    const data::ChannelKey key = key_of(*row.channel);
    // A value outside the box's range is shown clamped, 1500 as 1000, but the table keeps 1500
    // because nothing is stored here.
    const int shift = m_edited.get(EnumFlag<EMode>(edit_part()), key);
    const int group = m_edited.get(EnumFlag<EMode>(eModeGroup), key);
    set_silently(row.shift, shift);
    set_silently(row.group, group);
    set_dir_btn(row, shift);
  }
  int first_shift = 0;
  int first_group = 0;
  if (!m_rows.empty()) {
    const data::ChannelKey key = key_of(*m_rows.front().channel);
    first_shift = m_edited.get(EnumFlag<EMode>(edit_part()), key);
    first_group = m_edited.get(EnumFlag<EMode>(eModeGroup), key);
  }
  // std::abs() of INT32_MIN would overflow, hence the special case.
  const int magnitude = first_shift == INT32_MIN ? INT32_MAX : std::abs(first_shift);
  set_silently(m_ui->sb_shift, magnitude);
  set_silently(m_ui->sld_shift, magnitude);
  set_silently(m_ui->sb_group, first_group);
  set_silently(m_ui->sld_group, first_group);
}

void ShiftTuneDlg::onAltShiftToggled()
{
  // Both shift parts live in m_edited; the box picks which one is shown and edited, and
  // shift_mode() changes with it.
  m_mode_edited = true;
  show_shifts();
  emit onAreaChanged();
}

void ShiftTuneDlg::onUserChangeDelay(int value)
{
  // Keeps the maximum at least 10 above the minimum by moving the other box. With the minimum at
  // 95 and the maximum set to 100, 95 + 9 >= 100 holds and the minimum becomes 90. That setValue()
  // enters this handler again for the other box, where the gap already fits, so onAreaChanged goes
  // out twice with the same range.
  if (sender() == m_ui->sb_delay_max) {
    if (m_ui->sb_delay_min->value() + 9 >= value)
      m_ui->sb_delay_min->setValue(value - 10);
  } else if (sender() == m_ui->sb_delay_min) {
    if (value + 9 >= m_ui->sb_delay_max->value())
      m_ui->sb_delay_max->setValue(value + 10);
  }
  if (!m_area || *m_area >= m_delays_edited.size())
    return;
  const areas::Calc::Bar bar(m_ui->sb_delay_min->value(), m_ui->sb_delay_max->value());
  m_delays_edited[*m_area] = bar;
  if (m_pair_area && both_rails() && *m_pair_area < m_delays_edited.size())
    m_delays_edited[*m_pair_area] = bar;
  emit onAreaChanged();
}

void ShiftTuneDlg::onUserChangeNoteDelay(const QString& text)
{
  if (!m_area || *m_area >= m_notes_edited.size())
    return;
  std::set<int> delays;
  static const QRegularExpression number(QStringLiteral("-?\\d+"));
  // Anything between numbers separates them, and a hyphen right before digits is a minus sign: "5,
  // -3 5 x12" gives -3, 5 and 12. The set sorts them and drops repeats; empty text clears the
  // delays.
  for (auto it = number.globalMatch(text); it.hasNext();) {
    bool ok = false;
    const int value = it.next().captured(0).toInt(&ok);
    // A number beyond int is not a delay the user can have meant: it is left out.
    if (ok)
      delays.insert(value);
  }
  m_notes_edited[*m_area] = delays;
  if (m_pair_area && both_rails() && *m_pair_area < m_notes_edited.size())
    m_notes_edited[*m_pair_area] = delays;
  emit onAreaChanged();
}

void ShiftTuneDlg::reset_delays()
{
  // Goes back for the whole layout, not just the current area, even when no area is chosen.
  m_delays_edited = m_delays_applied;
  m_notes_edited = m_notes_applied;
  if (!m_area || *m_area >= m_delays_edited.size())
    return;
  const areas::Calc::Bar& bar = m_delays_edited[*m_area];
  set_silently(m_ui->sb_delay_min, bar.a);
  set_silently(m_ui->sld_delay_min, bar.a);
  set_silently(m_ui->sb_delay_max, bar.b);
  set_silently(m_ui->sld_delay_max, bar.b);
  QString text;
  if (*m_area < m_notes_edited.size())
    for (int delay : m_notes_edited[*m_area])
      text += QString::number(delay) + ' ';
  const QSignalBlocker blocker(m_ui->note_delay);
  m_ui->note_delay->setText(text);
}

void ShiftTuneDlg::reset_shifts(bool from_passport)
{
  if (!from_passport) {
    m_edited = m_applied;
    m_mode_edited = m_mode_applied;
  } else {
    m_mode_edited = true;
    // If the box was ticked, this runs onAltShiftToggled() at once, before the passport values are
    // loaded; show_shifts() at the end shows the final ones.
    m_ui->cb_alt_shift->setChecked(false);
    data::ChannelKeys keys;
    for (const Row& row : m_rows) {
      keys += key_of(*row.channel);
      if (row.pair && both_rails())
        keys += key_of(*row.pair);
    }
    if (const data::Channels* channels = m_data.channels())
      Storage::load_psp(*channels, m_edited, &keys);
  }
  show_shifts();
}

void ShiftTuneDlg::apply()
{
  // No signal is needed, as the edits were announced when they were made. Afterwards a reset or
  // Cancel returns here, not to the values the dialog opened with.
  m_delays_applied = m_delays_edited;
  m_applied = m_edited;
  m_notes_applied = m_notes_edited;
  m_mode_applied = m_mode_edited;
}

void ShiftTuneDlg::onButtonBox(QAbstractButton* button)
{
  switch (m_ui->buttonBox->standardButton(button)) {
  case QDialogButtonBox::Ok:
    // The edited copies stay as they are; areas() reads those, not the applied ones.
    accept();
    break;
  case QDialogButtonBox::Cancel:
    reject();
    break;
  case QDialogButtonBox::Apply:
    apply();
    break;
  case QDialogButtonBox::Reset:
    reset_delays();
    reset_shifts(false);
    emit onAreaChanged();
    break;
  case QDialogButtonBox::RestoreDefaults:
    // Delays and notes go back to the applied values; the passport supplies the shifts alone.
    reset_delays();
    reset_shifts(true);
    emit onAreaChanged();
    break;
  default:
    break;
  }
}

void ShiftTuneDlg::onRejected()
{
  // Unapplied edits have already been announced, so taking them back needs a signal of its own.
  reset_delays();
  reset_shifts(false);
  emit onAreaChanged();
}

}  // namespace shifts
