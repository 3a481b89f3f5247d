#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QWidget>
#include <QtGlobal>

#include "areas/drag_control.h"
#include "channels/channel_key.h"

class Data;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
struct DrawParameters;

class AreasWidget;

namespace areas {
class AnimLabel;
class BtnLbl;
struct PanelEnv;
}  // namespace areas

// One pane of the band panel: the channel labels of one shown band (or the central line's lock
// icon) and a button column on the right with a drag handle for moving the band and, on a channel
// pane, the shift-tuning button of the band.
//
// Presses (left button only): the tuning button asks the panel for the band's shift-tuning
// dialog; the drag handle starts a band drag; a channel label starts a channel drag, or with Shift
// hides or shows the channel. Drops of bands and channels arrive here and go to the panel as one
// layout edit each; the line pane accepts none. A pane never changes its band: the panel rebuilds
// all panes after every layout edit and deletes the old ones from the event loop, so a pane may
// run a drag whose drop rebuilds the panel.
//
// What a pane shows is its Content (band, line or not, and its labels); the pane keeps none of the
// recording. Owned by its Qt parent (the panel's splitter, or the panel's shelf between a close
// and the next opening); the panel is not owned and outlives it. GUI thread only.
class AreaItemWidget : public QWidget
{
  Q_OBJECT

public:
  // One channel's label: its name in the band's colours and its sensitivity read-out.
  class ChannelItem : public QFrame
  {
  public:
    // `env` (the panel's) gives the tool tip's description; it must outlive the label.
    ChannelItem(QWidget* parent, const areas::PanelEnv& env, const data::ChannelKey& key, int trend,
                bool shown, const std::string& name);

    // Restyles the name label from the colours and `shown`.
    void apply_colors();

    data::ChannelKey key;
    int trend = 0;  // 1 forward, -1 backward, anything else neither
    bool shown = true;
    QColor bg_shown;
    QColor text_color;
    QColor bg_hidden;
    std::string name;
    QLabel* name_label = nullptr;
    areas::AnimLabel* sens_label = nullptr;

  protected:
    bool event(QEvent* event) override;

  private:
    const areas::PanelEnv& m_env;
  };

  // One channel label as built: its key, direction, whether it is shown and its name.
  struct Label
  {
    data::ChannelKey key;
    int trend = 0;
    bool shown = true;
    std::string name;

    bool operator==(const Label&) const = default;
  };

  // Everything a pane is built from: two panes of equal content look and behave alike.
  struct Content
  {
    std::size_t band = 0;
    bool is_line = false;
    // A channel band that holds keys has the shift-tuning button, even when no key names a
    // channel of the recording.
    bool tunable = false;
    std::vector<Label> labels;

    bool operator==(const Content&) const = default;
  };

  // The content of band `band`'s pane. keys: the band's visible keys; hidden: the channels the
  // user hid in the panel. Keys that name no channel of the recording get no label.
  static Content Describe(std::size_t band, bool is_line, const Data& data,
                          const data::ChannelKeys& keys, const data::ChannelKeys& hidden);

  static const QString& MimeDataKeyMoveArea();
  static const QString& MimeDataKeyMoveChannel();

  AreaItemWidget(AreasWidget* panel, const Content& content);

  // What the pane shows now (a Shift+click changes a label's `shown`).
  Content content() const;
  // Every read-out back to none, with no flash running: the pane as built, for another opening.
  void ClearSens();

  // Fixes the button column's width.
  void SetLeftWidth(int width);
  void updateColors(const DrawParameters& params);
  // Per label: the channel's value, or none when the map has no entry; a change flashes.
  void SetSens(const std::map<data::ChannelKey, int>& sens);
  void show_shift_tune_dlg();

  std::size_t band_index() const { return m_band_index; }
  bool is_coord_line() const { return m_is_coord_line; }
  const std::vector<ChannelItem*>& items() const { return m_items; }
  areas::BtnLbl* drag_label() const { return m_drag_label; }
  areas::BtnLbl* tune_label() const { return m_tune_label; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void add_channels(QHBoxLayout* row, QVBoxLayout* buttons, const Content& content);
  void add_coordbar(QHBoxLayout* row);
  areas::BtnLbl* make_button(const QString& tip, const QString& icon);
  void prepare_area_move(QMouseEvent* event);
  void prepare_channel_move(QMouseEvent* event, ChannelItem* item);
  void run_drag(const QString& mime, const QByteArray& payload, const QPixmap& pixmap,
                const QPoint& hot_spot);
  bool onDrawAreaDone(std::size_t from);
  bool onDragChannelDone(std::size_t from, int rail, int num);

  std::vector<ChannelItem*> m_items;
  std::size_t m_band_index;
  areas::BtnLbl* m_drag_label = nullptr;
  areas::BtnLbl* m_tune_label = nullptr;
  areas::DragControl<quint64> m_area_drag;
  areas::DragControl<quint64, qint32, qint32> m_channel_drag;
  AreasWidget* m_panel;
  bool m_is_coord_line;
  // Result of the handler a drop just called.
  bool m_drop_taken = false;
};
