/*
 * Turns the built form into a working window: the constructor restores the stored layout, adds the
 * tool widgets, connects actions to the widgets they drive and loads the hot keys last. Recordings
 * are opened and closed through the Application instance, from the recent-file list, a drop or the
 * window's closing. Layout state is copied into the shared settings state and reaches disk only
 * when closeEvent saves it.
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>

#include "app/application.h"
#include "app/main_window_form.h"
#include "utils/safe_restore_geometry.h"
#include "app/status_bar.h"
#include "draw_widget/draw_data_widget.h"
#include "settings/settings.h"
#include "settings/settings_hotkeys.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/data_processing_mode_widget.h"
#include "widgets/scale_widget.h"

// `dialogs` is moved from in the initializer list, so the body has to use m_dialogs.
MainWindow::MainWindow(QWidget* parent, utils::Dialogs dialogs)
    : QMainWindow(parent), ui(std::make_unique<Ui_MainWindow>()), m_dialogs(std::move(dialogs)),
      m_recent_files(Application::settings_state())
{
  // Comes first, since all the form's members are nullptr before it.
  ui->setupUi(this);

  // Kept apart from the shown title so that setTitle always starts from it and names do not pile
  // up.
  m_base_title = windowTitle() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
  setWindowTitle(m_base_title);

  settings::SettingsState& state = Application::settings_state();
  utils::safe_restore_geometry(this, state.main_window_geometry);

  // Extra width goes to the data view when the window grows, while the band panel keeps its own.
  ui->data_area_splitter->setStretchFactor(0, 1);
  ui->data_area_splitter->setStretchFactor(1, 0);
  const bool restored =
      utils::safe_restore_splitter(ui->data_area_splitter, state.main_wnd_splitter_state);
  // A state stored before the band panel joined the splitter has no size for it and would leave
  // it collapsed at the window's edge.
  const QList<int> sizes = ui->data_area_splitter->sizes();
  // The size check guards sizes[1]. Sizes of {700, 0} lead here even after a successful restore.
  // The numbers act as relative weights, so 60 and 60 share the width equally.
  if (!restored || sizes.size() < 2 || sizes[1] <= 0)
    ui->data_area_splitter->setSizes({60, 60});

  scale_widget = new ScaleWidget(this, {m_dialogs, &state});
  ampl_filter_widget = new AmplFilterWidget(this);
  data_processing_mode_widget = new DataProcessingModeWidget(this);
  ui->toolBar->addSeparator();
  ui->toolBar->addWidget(scale_widget);
  ui->toolBar->addSeparator();
  ui->toolBar->addWidget(ampl_filter_widget);
  ui->toolBar->addSeparator();
  ui->toolBar->addWidget(data_processing_mode_widget);

  m_recent_files.prepare(ui->menuRecent);
  connect(&m_recent_files, &settings::RecentFileList::openFile, this,
          [](const QString& path) { Application::instance()->OpenPsp(path); });

  // Quitting goes through close() so that closeEvent saves the settings and closes the recording.
  connect(ui->actionQuit, &QAction::triggered, this, &QWidget::close);
  connect(ui->actionAbout, &QAction::triggered, this, &MainWindow::showAboutDlg);
  connect(ui->actionEditHotKey, &QAction::triggered, this, [this] {
    settings::SettingsHotkeys::Tune(*this, Application::settings_state(), m_dialogs);
  });

  DrawDataWidget* view = ui->widget_data_draw;
  const std::pair<QAction*, DrawDataWidget::EAction> view_steps[] = {
      {ui->actionPageNext, DrawDataWidget::PageNext},
      {ui->actionPagePrev, DrawDataWidget::PagePrev},
      {ui->actionZoomIn, DrawDataWidget::ZoomIn},
      {ui->actionZoomOut, DrawDataWidget::ZoomOut},
  };
  // `step = step` makes a copy for the lambda, because C++17 cannot capture a structured binding
  // directly.
  for (const auto& [action, step] : view_steps)
    connect(action, &QAction::triggered, view, [view, step = step] { view->Action(step); });

  AmplFilterWidget* ampl = ampl_filter_widget;
  // The directions are crossed: Increase sends Prev and Decrease sends Next.
  const std::pair<QAction*, AmplFilterWidget::EAction> ampl_steps[] = {
      {ui->actionAmplFilterIncrease, AmplFilterWidget::Prev},
      {ui->actionAmplFilterDecrease, AmplFilterWidget::Next},
      {ui->actionAmplFilterReset, AmplFilterWidget::Reset},
  };
  for (const auto& [action, step] : ampl_steps)
    connect(action, &QAction::triggered, ampl, [ampl, step = step] { ampl->Action(step); });

  // The two connections form a ring, so it comes to rest only if a setter does not signal again
  // for an unchanged scale.
  connect(view, &DrawDataWidget::scale_changed, scale_widget, &ScaleWidget::SetScale);
  connect(scale_widget, &ScaleWidget::ScaleChanged, view, &DrawDataWidget::SetScale);

  DataProcessingModeWidget* modes = data_processing_mode_widget;
  const std::pair<QAction*, int> mode_actions[] = {
      {ui->actionDataModeRaster, 1},
      {ui->actionDataModeFront, 2},
      {ui->actionDataModeMax, 3},
      {ui->actionDataModeAbsMax, 4},
  };
  for (const auto& [action, mode] : mode_actions)
    connect(action, &QAction::triggered, modes, [modes, mode = mode] { modes->SetMode(mode); });

  setAcceptDrops(true);

  // Action groups are exclusive by default, so checking one rail unchecks the others. The trend
  // group starts with nothing checked by the form.
  auto* rail_group = new QActionGroup(this);
  for (QAction* action : {ui->actionRailAll, ui->actionRailLeft, ui->actionRailRight})
    rail_group->addAction(action);
  auto* trend_group = new QActionGroup(this);
  for (QAction* action : {ui->actionTrendAll, ui->actionTrendForward, ui->actionTrendBackward})
    trend_group->addAction(action);

  settings::SettingsHotkeys::Load(*this);
}

// Runs while `ui` still exists, and needs the settings state to outlive the window. It updates
// memory only and saves no file.
MainWindow::~MainWindow()
{
  store_window_state();
}

void MainWindow::store_window_state()
{
  settings::SettingsState& state = Application::settings_state();
  state.main_wnd_splitter_state = ui->data_area_splitter->saveState();
  state.main_window_geometry = saveGeometry();
}

void MainWindow::setTitle(QString name)
{
  setWindowTitle(name.isEmpty() ? m_base_title : m_base_title + QStringLiteral(": ") + name);
}

void MainWindow::showAboutDlg()
{
  // As QMessageBox::about, with the text held plain like every other box of the program.
  auto box = utils::Dialogs::MakeBox(
      utils::Dialogs::Box::Information, this, QStringLiteral("About"),
      QCoreApplication::applicationName() + QStringLiteral("\n\nVersion: ") +
          QCoreApplication::applicationVersion());
  box->setIconPixmap(windowIcon().pixmap(64, 64));
  m_dialogs.Exec(box.get());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
  // Has to precede save(), or the file would get the layout from an earlier store.
  store_window_state();
  Application::settings_state().save();
  Application::settings_user().save();
  Application::instance()->ClosePsp();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
  // Accepts any URL during the drag; the path is taken only on the drop.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty())
    return;
  // Only the first of several dropped items is used. The path is copied into the queued call, as
  // the event is gone by the time it runs.
  const QString path = urls.front().toLocalFile();
  qInfo() << "dropEvent" << path;
  // Opening blocks on the server and may show a modal box: run it after the drop has returned,
  // so the drag source is not left waiting inside the drop.
  QMetaObject::invokeMethod(
      this, [path] { Application::instance()->OpenPsp(path); }, Qt::QueuedConnection);
}
