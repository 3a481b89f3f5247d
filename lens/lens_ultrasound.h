#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QDialog>

#include "channels/channel_key.h"
#include "lens/lens_env.h"
#include "quorvex_data_lib/records.h"
#include "settings/lens_parameters.h"
#include "utils/tick_generator.h"

class Data;
class DrawDataWidget;
class QPoint;
namespace data {
struct Channel;
}
namespace Ui {
struct LensUltrasoundDialog;
}

namespace lens {

// The non-modal "Lens" window. It follows the main data view's cursor and shows, for the band
// under it, a magnified view (DrawDataLensWidget) with delay, coordinate and depth rulers, the
// A-scans at the lens cursor (AScanWidget) with amplitude and delay rulers, a row of channel
// boxes that hide channels from both, an amplitude level for the A-scans, the options bound to
// LensParameters, and the A-scan export (AScanSaver).
//
// The window is created hidden once and kept; while hidden it ignores the main cursor. The
// recording is not owned: SetData(nullptr) must come before it is destroyed (and before the
// main view's). Its geometry and splitter state are restored from the window-state store when
// it is built (an absent or damaged value gives the defaults) and stored whenever it hides; a
// place the user gave it by moving it is kept when it is hidden and shown again.
// Channels the user hides are remembered by key across band changes until the recording
// changes. What the window needs of its surroundings comes through its LensEnv; export failures
// are shown in a "Save error" box (utils::Dialogs::Critical), everything else fails quietly.
// Channel names are shown as plain text. GUI thread only.
class LensUltrasoundDlg : public QDialog
{
  Q_OBJECT

public:
  LensUltrasoundDlg(QWidget* parent, DrawDataWidget* main_view, LensEnv env);
  ~LensUltrasoundDlg() override;

  // Forgets the hidden channels and the channel row, attaches the recording to the lens view and
  // makes it take a fresh scale at its next update. Does not redraw.
  void SetData(Data* data);
  void SetDataProcessingMode(int mode);
  // The linear amplitude threshold of the main chooser.
  void SetAmplFilter(int value);
  void SetVisibleChannels(const data::ChannelKeys& keys);

  Ui::LensUltrasoundDialog& form() { return *ui; }
  // Writes the window geometry and the splitter state into the window-state store (when it has
  // one). Done on every hide; the controller calls it at shut-down for a window left open.
  // A lens not shown in this run writes nothing: what is stored stays as it was.
  void StoreState() const;

  // The coordinate ruler's processor: every major tick's value becomes its distance from the
  // first major tick, so the ruler counts millimetres from its first label; minor ticks keep
  // theirs (they carry no label).
  static void coord_tick_processor(std::vector<TickGenerator::Tick>& ticks);
  const data::ChannelKeys& hidden_keys() const { return m_hidden_keys; }
  const data::ChannelKeys& curve_keys() const { return m_curve_keys; }

public slots:
  // Follows the main cursor (on every move of it).
  void Update();
  // Saves the bound options and applies them.
  void ParamUpdated();

protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private slots:
  void draw_ascan(size_t ignored, int coord);
  void onLensTickChanged();
  void onAscanTickChanged();
  void onChannelFilterChanged();
  void onNeedChannelTooltip(data::ChannelKey key, QPoint global_pos);
  void onAscanAmplFilterChanged(int linear, int db);
  void onSaveAScan();

private:
  using AscanFn = std::function<void(
      const data::Channel&, const std::vector<quorvex_data_lib::Ultrasound::Sample>&, int)>;

  data::ChannelKeys get_visible_keys() const;
  void extract_ascans(double coord, const data::ChannelKeys& keys, const AscanFn& fn) const;
  QColor get_color(const data::ChannelKey& key) const;
  void show_hws_curve(double coord);
  void update_depth_ticks();
  void redraw_at_cursor();
  double lens_cursor() const;
  // The options in force: the env's store, or the window's own.
  LensParameters& lens_params() { return m_env.params ? *m_env.params : m_own_params; }

  LensEnv m_env;
  LensParameters m_own_params;
  std::unique_ptr<Ui::LensUltrasoundDialog> ui;
  Data* m_data = nullptr;
  DrawDataWidget* m_main_view = nullptr;
  data::ChannelKeys m_hidden_keys;
  data::ChannelKeys m_curve_keys;
};

}  // namespace lens
