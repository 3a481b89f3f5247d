/*
 * Builds one pane of the band panel, with its channel labels and buttons, and turns mouse presses
 * and drops on it into calls on the panel. Describe works out from the recording what a pane
 * should hold, the constructor builds it, and content() reads the same description back from the
 * widgets. A press packs the source band, and for a channel its key, into a drag; the pane that
 * receives the drop unpacks it and asks the panel for the move. The handlers report the panel's
 * answer to dropEvent through m_drop_taken.
 */
#include "areas/area_item_widget.h"

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

#include "areas/anim_label.h"
#include "areas/areas_widget.h"
#include "areas/btn_lbl.h"
#include "areas/icon_cache.h"
#include "areas/panel_env.h"
#include "areas/safe_rich_text.h"
#include "data/data.h"
#include "settings/draw_parameters.h"
#include "utils/text_conversion.h"

namespace {

constexpr int kFirstPixmap = 12;
constexpr int kSensMaxWidth = 20;

}  // namespace

AreaItemWidget::ChannelItem::ChannelItem(QWidget* parent, const areas::PanelEnv& env,
                                         const data::ChannelKey& key_, int trend_, bool shown_,
                                         const std::string& name_)
    : QFrame(parent), key(key_), trend(trend_), shown(shown_), name(name_), m_env(env)
{
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The name comes from the data server: shown as it is, never read as markup.
  name_label = new QLabel(utils::from_utf8(name), this);
  name_label->setTextFormat(Qt::PlainText);
  name_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // An explicit minimum overrides the label's own size hint, so a long name is cut short instead
  // of widening the pane. The item's minimum of 1 by 1 below does the same for its height, which
  // lets many channels share a low band.
  name_label->setMinimumWidth(1);
  // Coloured through its palette, as the sensitivity read-out is: a style sheet per label is
  // parsed and polished again on every recolouring.
  name_label->setAutoFillBackground(true);
  sens_label = new areas::AnimLabel(this);
  sens_label->setMaximumWidth(kSensMaxWidth);
  sens_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  // A new AnimLabel has no text, and SetValue with no value returns early because nothing changed.
  // Without this line the label would stay blank until Recolor or a first number.
  sens_label->setText(QStringLiteral("--"));
  layout->addWidget(name_label);
  layout->addWidget(sens_label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(1, 1);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
}

// Needs the colours that updateColors stored in the item. Both backgrounds are kept there, so a
// change of `shown` needs no drawing parameters, just another call of this.
void AreaItemWidget::ChannelItem::apply_colors()
{
  QPalette palette = name_label->palette();
  palette.setColor(QPalette::WindowText, text_color);
  palette.setColor(QPalette::Window, shown ? bg_shown : bg_hidden);
  name_label->setPalette(palette);
}

bool AreaItemWidget::ChannelItem::event(QEvent* event)
{
  if (event->type() != QEvent::ToolTip)
    return QFrame::event(event);
  // The description is fetched when the tool tip is asked for, not stored with the label. QToolTip
  // would render text that looks like markup, hence the pass through safe_rich_text.
  const std::string desc = m_env.ChannelDesc(key);
  QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                     areas::safe_rich_text(utils::from_utf8(desc.c_str())), this);
  return true;
}

// The constructor gives this type to the receiving side and prepare_area_move to the sending side,
// so both agree on it. It stands for a payload holding a band number alone; the channel type below
// adds rail and num.
const QString& AreaItemWidget::MimeDataKeyMoveArea()
{
  static const QString mime = QStringLiteral("application/x-trelix_move_area");
  return mime;
}

const QString& AreaItemWidget::MimeDataKeyMoveChannel()
{
  static const QString mime = QStringLiteral("application/x-trelix_move_channel");
  return mime;
}

AreaItemWidget::Content AreaItemWidget::Describe(std::size_t band, bool is_line, const Data& data,
                                                 const data::ChannelKeys& keys,
                                                 const data::ChannelKeys& hidden)
{
  // Whether the band can be tuned depends on the keys of the layout, not on the labels that
  // result: a band whose channels are all absent from the recording gets no labels but keeps its
  // tune button.
  Content content{band, is_line, !is_line && !keys.empty(), {}};
  if (is_line)
    return content;
  for (const data::ChannelKey& key : keys) {
    // A layout may name channels this recording lacks (a layout kept over a new recording, a
    // foreign drop): such keys get no label rather than a label of nothing.
    const data::Channel* channel = data.channels()->get(key);
    if (!channel)
      continue;
    content.labels.push_back(
        {key, data.get_trend(key), !hidden.contains(key), channel->display_name});
  }
  return content;
}

AreaItemWidget::Content AreaItemWidget::content() const
{
  // The tune button's existence stands for `tunable`, since add_channels makes it for tunable
  // content and nothing else does.
  Content content{m_band_index, m_is_coord_line, m_tune_label != nullptr, {}};
  for (const ChannelItem* item : m_items)
    content.labels.push_back({item->key, item->trend, item->shown, item->name});
  return content;
}

void AreaItemWidget::ClearSens()
{
  for (ChannelItem* item : m_items)
    item->sens_label->Clear();
}

// The two drag handlers call back with the numbers unpacked from a payload, and the callbacks
// store the panel's answer in m_drop_taken. The drag button is made for bands and coordinate lines
// alike, and add_channels puts the tune button under it in the same column.
AreaItemWidget::AreaItemWidget(AreasWidget* panel, const Content& content)
    : m_band_index(content.band),
      m_area_drag(
          this, MimeDataKeyMoveArea(),
          [this](quint64 from) { m_drop_taken = onDrawAreaDone(static_cast<std::size_t>(from)); }),
      m_channel_drag(this, MimeDataKeyMoveChannel(),
                     [this](quint64 from, qint32 rail, qint32 num) {
                       m_drop_taken = onDragChannelDone(static_cast<std::size_t>(from), rail, num);
                     }),
      m_panel(panel), m_is_coord_line(content.is_line)
{
  m_drag_label = make_button(tr("Drag Area"), QStringLiteral(":/images/hand-17-256.png"));
  auto* buttons = new QVBoxLayout();
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  buttons->addWidget(m_drag_label);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (m_is_coord_line)
    add_coordbar(row);
  else
    add_channels(row, buttons, content);
  row->addLayout(buttons);

  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAcceptDrops(true);
}

areas::BtnLbl* AreaItemWidget::make_button(const QString& tip, const QString& icon)
{
  auto* button = new areas::BtnLbl(areas::IconCache::Get(icon), this);
  button->setToolTip(tip);
  button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
  button->setScaledContents(false);
  button->setAlignment(Qt::AlignCenter);
  button->setPixmap(button->icon().pixmap(QSize(kFirstPixmap, kFirstPixmap)));
  return button;
}

void AreaItemWidget::add_channels(QHBoxLayout* row, QVBoxLayout* buttons, const Content& content)
{
  if (!content.tunable)
    return;
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const Label& label : content.labels) {
    auto* item =
        new ChannelItem(this, m_panel->env(), label.key, label.trend, label.shown, label.name);
    // Shown with the pane: showing it now would lay it out once more before the pane is shown.
    column->addWidget(item);
    // m_items keeps the labels in their order from top to bottom, which is also the order
    // content() reports.
    m_items.push_back(item);
  }
  row->addLayout(column);
  m_tune_label = make_button(tr("ShiftTune"), QStringLiteral(":/images/tune_shirts.png"));
  buttons->addWidget(m_tune_label);
}

void AreaItemWidget::add_coordbar(QHBoxLayout* row)
{
  row->addStretch();
  areas::BtnLbl* lock =
      make_button(tr("Rail Symmetric"), QStringLiteral(":/images/lock-172-256.png"));
  // The lock is not kept in a member, so SetLeftWidth does not reach it and it has a minimum width
  // of its own.
  lock->setMinimumWidth(16);
  row->addWidget(lock);
}

void AreaItemWidget::SetLeftWidth(int width)
{
  // The tune button is null on a coordinate line and on a band without channels. Equal minimum and
  // maximum fix the width of the buttons that exist.
  for (areas::BtnLbl* button : {m_drag_label, m_tune_label}) {
    if (!button)
      continue;
    button->setMinimumWidth(width);
    button->setMaximumWidth(width);
  }
}

// Must run once after construction before sensitivities can flash, because Recolor is what builds
// each label's animation. Trend 1 takes the forward colour, -1 the backward one, and any other
// value the line colour.
void AreaItemWidget::updateColors(const DrawParameters& params)
{
  for (ChannelItem* item : m_items) {
    item->bg_shown = params.background;
    item->bg_hidden = params.lines;
    item->text_color = item->trend == 1    ? params.signal_forward
                       : item->trend == -1 ? params.signal_backward
                                           : params.lines;
    item->sens_label->Recolor(params.signal_cross, params.background, params.signal_cross);
    item->apply_colors();
  }
}

void AreaItemWidget::SetSens(const std::map<data::ChannelKey, int>& sens)
{
  for (ChannelItem* item : m_items) {
    const auto found = sens.find(item->key);
    // A channel missing from the map loses its old number: a label showing 12 goes to dashes, and
    // flashes, as its value changed. ClearSens does the same without a flash.
    item->sens_label->SetValue(found != sens.end() ? std::optional<int>(found->second)
                                                   : std::nullopt);
  }
}

void AreaItemWidget::show_shift_tune_dlg()
{
  emit m_panel->showShiftTuneDlg(m_band_index);
}

void AreaItemWidget::mousePressEvent(QMouseEvent* event)
{
  // Another mouse button, or a press on a bare spot, leaves `child` null and does nothing.
  QWidget* child = event->button() == Qt::LeftButton ? childAt(event->pos()) : nullptr;
  if (!child)
    return;
  if (m_tune_label && child == m_tune_label) {
    show_shift_tune_dlg();
    return;
  }
  if (child == m_drag_label) {
    prepare_area_move(event);
    return;
  }
  for (ChannelItem* item : m_items) {
    // childAt gives the innermost widget, here the name or the sensitivity label, so the item is
    // found by its rectangle instead. Items are direct children of the pane, which puts their
    // geometry and the event's position in the same coordinates.
    if (!item->geometry().contains(event->pos()))
      continue;
    if (event->modifiers() & Qt::ShiftModifier) {
      item->shown = !item->shown;
      // The item is recoloured before the panel hears of the change, and is not touched after that
      // call.
      item->apply_colors();
      m_panel->channelToggle(item->key, item->shown);
    } else {
      prepare_channel_move(event, item);
    }
    return;
  }
}

void AreaItemWidget::prepare_area_move(QMouseEvent* event)
{
  run_drag(MimeDataKeyMoveArea(), decltype(m_area_drag)::Encode(m_band_index), grab(),
           event->pos());
}

void AreaItemWidget::prepare_channel_move(QMouseEvent* event, ChannelItem* item)
{
  // The picture shows the item alone, so the hot spot is measured from the item's corner: a press
  // at (40, 25) on an item at (0, 18) gives (40, 7). A band move grabs the whole pane and needs no
  // such shift.
  run_drag(MimeDataKeyMoveChannel(),
           decltype(m_channel_drag)::Encode(m_band_index, item->key.rail, item->key.num),
           item->grab(), event->pos() - item->pos());
}

void AreaItemWidget::run_drag(const QString& mime, const QByteArray& payload, const QPixmap& pixmap,
                              const QPoint& hot_spot)
{
  // The drop may rebuild the panel, this pane included: the pane and its drag survive until the
  // event loop deletes them, after the drag has returned.
  QPointer<QDrag> drag = new QDrag(this);
  drag->setPixmap(pixmap);
  drag->setHotSpot(hot_spot);
  auto* mime_data = new QMimeData();
  mime_data->setData(mime, payload);
  // The drag takes ownership of the mime data, which is therefore not deleted here.
  drag->setMimeData(mime_data);
  m_panel->env().RunDrag(*drag);
  // The QPointer is null if the drag was already deleted while it ran.
  if (drag)
    drag->deleteLater();
}

void AreaItemWidget::dragEnterEvent(QDragEnterEvent* event)
{
  const QMimeData* mime = event->mimeData();
  if (!m_is_coord_line && (m_area_drag.offered(mime) || m_channel_drag.offered(mime))) {
    event->setDropAction(event->proposedAction());
    event->accept();
  } else {
    event->ignore();
  }
}

void AreaItemWidget::dropEvent(QDropEvent* event)
{
  const QMimeData* mime = event->mimeData();
  // Reset first, because a handler that refuses its payload leaves the flag alone, and a true from
  // an earlier drop would then accept this one.
  m_drop_taken = false;
  if (!m_is_coord_line) {
    // A data object offering both types is a band move; a malformed band payload is refused
    // rather than read as something else.
    if (m_area_drag.offered(mime))
      m_area_drag.call(mime);
    else if (m_channel_drag.offered(mime))
      m_channel_drag.call(mime);
  }
  if (m_drop_taken) {
    event->setDropAction(event->proposedAction());
    event->accept();
  } else {
    event->ignore();
  }
}

bool AreaItemWidget::onDrawAreaDone(std::size_t from)
{
  // The callback receives the payload but no drop position, so the cursor is asked for it. In a
  // pane 100 high, y = 50 puts the band before this one and y = 51 after it.
  const int y = mapFromGlobal(QCursor::pos()).y();
  const bool after = y > height() / 2;
  return m_panel->moveArea(from, m_band_index, after);
}

bool AreaItemWidget::onDragChannelDone(std::size_t from, int rail, int num)
{
  // `from` is the band the channel was dragged out of and m_band_index the one it was dropped on;
  // where in the band it fell is not passed on.
  return m_panel->moveChannel(data::ChannelKey{rail, num}, from, m_band_index);
}
