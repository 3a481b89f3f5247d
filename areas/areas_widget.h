#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <QSplitter>

#include "areas/calc.h"
#include "areas/panel_env.h"
#include "channels/channel_key.h"
#include "settings/draw_parameters.h"

class Data;
class QPropertyAnimation;
class AreaItemWidget;

// The band panel beside the data view: a vertical splitter that mirrors the band layout with a
// closed placeholder on top and then one pane (AreaItemWidget) per shown band, the central line
// included. It owns the master copy of the layout, laid out over its own height, and edits it one
// operation per gesture: dragging a splitter handle sets the weights from the pane heights, a
// band or channel drop moves a band or a channel, Shift+click on a channel label hides or shows
// the channel. Every edit emits areasChanged; the holder then copies GetAreas and GetVisibleKeys
// into its views.
//
// areasChanged comes from SetAreas, SetVisibleChannels, a successful moveArea or moveChannel,
// channelToggle and an accepted handle drag; SetData, colours, sensitivities and resizing emit
// nothing. Every layout edit rebuilds all panes and gives them the heights of their bands; the
// removed panes are deleted from the event loop, since a rebuild can run inside a drop handler or
// a drag of one of them. The handles beside the line pane are disabled.
//
// Closing (SetData(nullptr)) keeps the removed panes on a shelf, hidden: the next rebuild with a
// recording takes a shelved pane for every band whose pane would show the same (band, labels,
// names, directions, hidden channels), with its read-outs cleared, instead of building one, and
// deletes the others. Reopening a recording, or one of the same channels, builds no pane.
//
// Setters that change nothing (the same filter, the same colours) neither rebuild nor emit. A
// Batch holds rebuilds, recolouring and areasChanged back while it lives, so that the edits of
// one step (opening a recording sets the layout, then the filter, then the colours) build the
// panes once from the final layout and announce it once.
//
// The panel keeps the layout in step with its panes: opening the placeholder changes nothing, and
// a channel move that names a key its source band does not hold, or one the recording lacks, is
// refused. The recording is not owned and must be handed back (SetData(nullptr)) before it is
// destroyed.
//
// What it needs of its surroundings (channel descriptions, the drag runner) comes through SetEnv:
// the main window's form builds the panel with its parent alone, so the owner hands the PanelEnv
// in right after building it. Until then the panel uses the PanelEnv defaults. GUI thread only.
class AreasWidget : public QSplitter
{
  Q_OBJECT
  Q_PROPERTY(int left_width READ leftWidth WRITE setLeftWidth)

public:
  // Above this width (px) the panes show their button column, kButtonColumn px wide.
  static constexpr int kWideThreshold = 120;
  static constexpr int kButtonColumn = 40;

  // While a batch lives, the layout changes at once (GetAreas, GetVisibleKeys) but the panes and
  // areasChanged wait: when the outermost batch ends the panes are rebuilt (or recoloured) once
  // if anything asked for it, and areasChanged is emitted once if any edit emitted it. Batches
  // nest. The panel must outlive the batch.
  class Batch
  {
  public:
    explicit Batch(AreasWidget& panel);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

  private:
    AreasWidget& m_panel;
  };

  explicit AreasWidget(QWidget* parent = nullptr);
  ~AreasWidget() override;

  // Takes the panel's surroundings; the panes read them whenever they need them.
  void SetEnv(areas::PanelEnv env) { m_env = std::move(env); }
  const areas::PanelEnv& env() const { return m_env; }

  // Forgets the hidden channels and takes the recording; null also removes every band. Rebuilds.
  void SetData(const Data* data);
  // Takes a copy of the layout over the panel's height, rebuilds, emits areasChanged.
  void SetAreas(const areas::Calc& calc);
  const areas::Calc& GetAreas() const { return m_calc; }
  // The layout's filter keys minus the channels hidden in the panel.
  data::ChannelKeys GetVisibleKeys() const;
  // Sets the layout's filter, rebuilds, emits areasChanged; nothing when the filter is that set.
  void SetVisibleChannels(const data::ChannelKeys& keys);
  // Keeps the settings; recolours the panes only when a colour they show changed.
  void UpdateColors(const DrawParameters& params);
  void updateColors();
  // Hands the channels' sensitivities to every pane.
  void SetSens(const std::map<data::ChannelKey, int>& sens);

  // Hides (shown false) or shows a channel; emits areasChanged; keeps the panes.
  void channelToggle(data::ChannelKey key, bool shown);
  // One layout edit each; on success rebuilds and emits areasChanged. Returns whether it was done.
  bool moveArea(std::size_t from, std::size_t to, bool after);
  bool moveChannel(data::ChannelKey key, std::size_t from, std::size_t to);

  int leftWidth() const { return m_left_width; }
  void setLeftWidth(int width);

  const data::ChannelKeys& hidden() const { return m_hidden; }
  const Data* data() const { return m_data; }
  // The panes, top to bottom (the placeholder left out).
  std::vector<AreaItemWidget*> panes() const;
  QPropertyAnimation* animation() const { return m_animation; }

signals:
  void areasChanged();
  void showShiftTuneDlg(size_t area_num);

public slots:
  void onSplitterMoved();

protected:
  void resizeEvent(QResizeEvent* event) override;
  QSplitterHandle* createHandle() override;

private:
  // makeAreas, or a note to run it when the batch ends.
  void rebuild();
  // emit areasChanged, or a note to emit it when the batch ends.
  void announce();
  void end_batch();
  void makeAreas();
  // Puts the placeholder at 0 and every pane at its band's height.
  void apply_heights();
  void checkLeftWidth(bool animated);

  areas::PanelEnv m_env;
  const Data* m_data = nullptr;
  areas::Calc m_calc;
  DrawParameters m_parameters;
  data::ChannelKeys m_hidden;
  int m_left_width = 0;
  bool m_wide = false;
  QPropertyAnimation* m_animation = nullptr;
  bool m_rebuilding = false;
  int m_batches = 0;  // batches alive
  bool m_rebuild_due = false;
  bool m_recolor_due = false;
  bool m_change_due = false;
  // The colours the panes in the splitter were last coloured with.
  DrawParameters m_colored_with;
  // The panes of the last closed recording (hidden children of a widget that is never shown) and
  // the colours they carry.
  std::unique_ptr<QWidget> m_shelf;
  DrawParameters m_shelf_colors;
};
