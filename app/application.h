#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include "app/opening_job.h"
#include "channels/channel_key.h"
#include "data/block_cache.h"
#include "data/closing_calls.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "quorvex_data_lib/retry_policy.h"
#include "utils/dialogs.h"

class QAction;
class QApplication;
class QMenu;
class QPoint;
class QTimer;
class Data;
class KnownDataListDlg;
struct DrawParameters;
class Localization;
class MainWindow;
class ScriptManager;
namespace areas {
class Calc;
struct PanelEnv;
}  // namespace areas
namespace data {
struct Channel;
}
namespace draw_widget {
struct ViewEnv;
}
namespace notebook {
class NotebookDlg;
struct NotebookEnv;
}  // namespace notebook
namespace channel_filter {
class ChannelFilter;
}
namespace lens {
class LensUltrasoundDlg;
struct LensEnv;
}  // namespace lens
namespace settings {
class SettingsState;
class SettingsUser;
}  // namespace settings
namespace scripts {
struct HwsCurvePoint;
}
namespace shifts {
class Shifts;
}
namespace show_video {
class ShowVideoDlg;
}

// What the controller's surroundings are made of, handed to it at construction: the dialogs it
// copies into every window it builds, the notebook's report menu runner and how blocks load.
// `{}` is the program's own (Qt's dialogs and menus); tests hand in their own to answer the
// windows without a modal loop.
struct ApplicationEnv
{
  utils::Dialogs dialogs;
  // See notebook::NotebookEnv::run_menu.
  std::function<QAction*(QMenu*, const QPoint&)> run_menu;
  // How every recording it opens loads the blocks asked for together (Data::set_load_mode);
  // benchmarks compare the modes.
  data::BlockCache::LoadMode block_load_mode = data::BlockCache::LoadMode::batch;
  int blocks_in_flight = data::BlockCache::kDefaultInFlight;
  // The clock every recording it opens measures its pauses on (Data::set_clock): the retry pause
  // after a silent server and the block cache's pauses before a block that came back unreadable
  // or refused is asked for again. Empty: steady_clock::now. Tests hold theirs still.
  data::BlockCache::Clock clock;
  // How every recording it opens and every view it builds ask again (quorvex_data_lib::RetryPolicy,
  // its figures in one place): the pauses of the recording's block cache and client
  // (Data::set_retry_policy), the data views' repaints (draw_widget::ViewEnv::retry) and how long
  // one action (a frame) waits for blocks before it is drawn without those still on their way
  // (frame_wait, Data::set_block_wait; none: until they come); the rest is drawn as it comes.
  quorvex_data_lib::RetryPolicy retry;
  // The deadlines of the calls of every recording it opens, its opening's included (the program's
  // own figures unless given). Tests of a slower build give them room.
  quorvex_data_lib::Deadlines deadlines;
};

// The one controller of the process and its service locator. It creates and owns the settings
// stores, the script manager, the channel filter, the main window and the shift table, and while
// a recording is open the recording itself (`Data`); it wires the actions of the main window and
// the signals of the views and tool widgets to its slots.
//
// The windows it builds take what they need of it through their env structs (dialogs, stores,
// the script manager, channel descriptions), which it fills; the shell's own code may also
// reach it through the four static accessors, which throw std::runtime_error
// "Application not initialized" while no controller is registered. The controller registers
// itself first thing in its constructor and stays registered through its own destruction (the
// windows it destroys still use the stores); a constructor that fails unregisters it again.
//
// Failures: opening a recording reports its own failures (a warning box titled "Error"); every
// slot catches std::exception and writes one line "Application::<slot>: <text>" on the standard
// error stream, so a failing server request or script during a cursor move never ends the
// program. GUI thread only. An opening runs off it (OpeningJob) and is handed to it once, when
// its calls are done; meanwhile the window answers and its status bar says what is opening and
// that Close stops it. The blocks of a frame are waited for at most ApplicationEnv::retry's
// frame_wait.
class Application : public QObject
{
  Q_OBJECT

public:
  // Builds everything, shows the main window and wires it. Throws what a part throws while it is
  // built (after tearing down what was built already).
  explicit Application(QApplication& app, ApplicationEnv env = {});
  // Hands null to every view, then destroys an open recording (without saving its shift table:
  // the main window's close does that), then the windows, and last the two stores, which write
  // themselves out.
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Builds the controller for the program's start-up. A failure is written on the standard error
  // stream as "Application: <text>" and shown in one warning box titled "Error"; the result is
  // then null and the program ends with a failure code instead of an abort.
  static std::unique_ptr<Application> Create(QApplication& app, const ApplicationEnv& env = {});

  static Application* instance();
  static settings::SettingsState& settings_state();
  static settings::SettingsUser& settings_user();
  static ScriptManager& GetScriptManager();

  // Closes the open recording (and gives up an opening on its way), then starts opening `path`
  // on the data server (an empty path only closes) and returns: the recording's calls run on a
  // thread of the opening's, and the window takes the recording when they are done. A shift file
  // that cannot be written at the close is told in a box shown without waiting. Failures
  // close again, go to the standard error stream and show a warning box titled "Error". The data
  // view ends centred on the recording's first coordinate.
  void OpenPsp(QString path);
  // Whether an opening is on its way.
  bool opening() const { return m_opening != nullptr; }
  // Whether the opening on its way has made its outcome, its end queued for the window.
  bool opening_ended() const { return m_opening && m_opening->ended(); }
  // How many openings given up have a thread that has not ended yet.
  size_t openings_given_up() const { return m_given_up.size(); }
  // Gives up an opening on its way (without waiting for its calls), saves the shift table of the
  // open recording's scheme (a file that cannot be written is told in an "Error" box), clears the
  // shifts, resets the title, hands null to every view and destroys the recording. Safe with
  // nothing open.
  void ClosePsp();
  // Centres the data view on a coordinate in millimetres, with or without a recording; with one,
  // a coordinate off its range is taken to the nearer end. During an opening the jump waits for
  // the recording.
  void Jump(int coord);

  // The HWS description of a channel at `coord` (the view's last cursor coordinate, rounded half
  // away from zero, when none), from the channel-description script; empty with no recording or
  // for a key that names no channel.
  std::string GetChannelHWSDesc(const data::ChannelKey& key, std::optional<int> coord);
  // The channel's gain curve, under the same rules; empty when there is none.
  std::vector<scripts::HwsCurvePoint> GetChannelHWSCurve(const data::ChannelKey& key,
                                                         std::optional<int> coord);
  // The data view drawn off screen at `size`, centred on `coord` mm, `scale` mm across.
  QImage GetDataImage(const QSize& size, int coord, int scale) const;

  // The shift mode as flags: 1 regular, 2 alternative (only without regular), 4 group.
  void setShiftMode(int mode);
  int getShiftMode() const;

public slots:
  void showOpenDlg();
  void onPositionChanged(int pos);
  void onChangedAreaPosition();
  void onChangedDrawParameters(const DrawParameters& params);
  void onShiftModeChanged();
  void onOrientationChanged();
  void onCursorPos(size_t area_num, int mm, int delay);
  void onUpdateDrawMode(int mode);
  void onUpdateAmplFilter(int threshold);
  void onFilterChanged();
  // Opens the modal shift tuning dialog for band `area_num` (-1: the dialog picks the band) while
  // a recording is open; a band without channel keys opens nothing. Every edit the dialog reports
  // is taken over at once: layout, shift table, the view's shift values and the shift mode (the
  // dialog's once a shift was edited, else the one the dialog opened with). A changed table is
  // written to the scheme file when the dialog ends.
  void showShiftTuneDlg(int area_num);
  // Lets the user pick the language of the next start and stores the choice.
  void showLanguageDialog();
  // The modal Preferences dialog; its drawing preview goes to onChangedDrawParameters.
  void showSettingsDlg();
  void onShowNotebook();
  void onAddNoteRec(size_t area, int mm);
  void onEditNoteRec(int id);
  void onRemoveNoteRec(int id);
  void onShowLensUS();
  // Raises the known-data window when it is open, else builds it (fetching the server's list).
  void showKnownDataListDlg();
  void onShowVideoDlg();

private:
  // The surroundings of each window, filled from this controller's members.
  draw_widget::ViewEnv view_env() const;
  areas::PanelEnv panel_env();
  lens::LensEnv lens_env();
  notebook::NotebookEnv notebook_env();
  // Writes the geometry, filters and ticked channels of the open windows into the state store.
  void store_window_state();
  // The channel of `key` and its HWS values at `coord` (the cursor's coordinate when absent);
  // null without a recording or for an unknown channel.
  const data::Channel* hws_channel(const data::ChannelKey& key, std::optional<int> coord,
                                   std::map<std::string, int32_t>& hws);
  void reset_controls();
  void prepare_areas();
  // Hands the status bar the recording's reach and the depth script, as it is now.
  void prepare_status_bar();
  // The end of opening `id`: the window takes the recording (the rest of the opening runs here),
  // or shows the failure; the end of an opening given up only joins its thread.
  void opened(uint64_t id, const QString& path, OpeningJob::Outcome outcome);
  // The opening's steps once the recording is there.
  void open_psp(const QString& path);
  // Gives up the opening on its way, if any, without waiting for it.
  void cancel_opening();
  // How a shift file that cannot be written is told: in a box the caller waits for (a user's
  // action, and the main window's close, after which an untold box would go unread), or in one
  // shown without waiting (the end of an opening, or an opening a drop queued, whose handlers run
  // no event loop of their own).
  enum class ShiftWarning
  {
    waited,
    told,
  };
  // ClosePsp, telling a shift file that cannot be written as `warning` says.
  void close_psp(ShiftWarning warning);
  // Writes the shift table of the open recording's scheme; a failure is told in an "Error" box.
  void save_shifts(ShiftWarning warning = ShiftWarning::waited);
  // Writes it and returns what went wrong, if anything: the text of the "Error" box.
  std::optional<QString> write_shifts() const;
  void tell_shifts_unsaved(const QString& text, ShiftWarning warning);
  void detach_views();
  void set_shift_checks(int mode);
  // Shows whether the server answers (told by the recording's server watch, with nothing asked
  // and no timer).
  void on_server_answering(bool answering);
  void shift_mode_changed(QObject* sender);
  void teardown();

  static Application* m_instance;

  ApplicationEnv m_env;

  // Declaration order is the order of destruction in reverse: the stores go last.
  std::unique_ptr<settings::SettingsUser> m_settings_user;
  std::unique_ptr<settings::SettingsState> m_settings_state;
  // Destroyed after the main window, so that every window is built and torn down translated.
  std::unique_ptr<Localization> m_translator;
  std::unique_ptr<MainWindow> m_main_window;
  // The closings of recordings on the server, sent without waiting; before the recording, so that
  // it goes after it, waiting (a moment at most) for the closings still on their way.
  std::unique_ptr<data::ClosingCalls> m_closings = std::make_unique<data::ClosingCalls>();
  std::unique_ptr<Data> m_data;
  std::unique_ptr<shifts::Shifts> m_shifts;
  std::unique_ptr<ScriptManager> m_script_manager;
  std::unique_ptr<channel_filter::ChannelFilter> m_channel_filter;
  // Owned by the main window (its Qt parent).
  notebook::NotebookDlg* m_notebook_dlg = nullptr;
  // The lens window; owned by the main window (its Qt parent), null before it and after teardown.
  lens::LensUltrasoundDlg* m_lens = nullptr;
  // Qt children of the main window; the known-data window deletes itself when closed.
  show_video::ShowVideoDlg* m_video = nullptr;
  QPointer<KnownDataListDlg> m_known_data;
  // The opening on its way, and those given up whose threads have not ended yet (each is joined
  // when its end comes, or when the controller goes).
  std::unique_ptr<OpeningJob> m_opening;
  std::vector<std::unique_ptr<OpeningJob>> m_given_up;
  uint64_t m_openings = 0;
  // A Jump asked for during an opening, made once the recording is there.
  std::optional<int> m_jump_after_opening;
};
