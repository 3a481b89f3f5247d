#include "app/application.h"

// Application: opening a recording (OpenPsp, the end of its OpeningJob, the steps once it is
// there), closing it (ClosePsp) and the jump that may wait for it.

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QTimer>

#include "app/application_guarded.h"
#include "app/mainwindow.h"
#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "areas/area_loader.h"
#include "areas/areas_widget.h"
#include "areas/calc.h"
#include "data/channel_filter.h"
#include "data/data.h"
#include "data/notebook.h"
#include "draw_widget/draw_data_widget.h"
#include "lens/lens_ultrasound.h"
#include "notebook/notebook_dlg.h"
#include "settings/recent_file_list.h"
#include "settings/settings.h"
#include "shifts/shift_storage.h"
#include "shifts/shifts.h"
#include "show_video/show_video_dlg.h"
#include "utils/guarded.h"
#include "utils/text_conversion.h"
#include "widgets/ampl_filter_widget.h"
#include "widgets/data_position_widget.h"

using application_boundary::guarded;

namespace {

QString translated(const char* text, int count = -1)
{
  return QCoreApplication::translate("Application", text, nullptr, count);
}

// A heading and its lines, one a line; nothing without lines.
QString told(const QString& heading, const std::vector<std::string>& lines)
{
  if (lines.empty())
    return {};
  QString text = heading;
  for (const std::string& line : lines)
    text += QStringLiteral("\n") + utils::from_utf8(line);
  return text;
}

// What the opening changed in the texts of the recording's description to show them, for the
// "Description" box; empty when nothing.
QString description_changes(const Data& data)
{
  const auto& replaced = data.description_replaced();
  const int bad = static_cast<int>(replaced.size());
  const QString not_utf8 = told(
      bad == 1 ? translated("1 text of the recording's description is not valid UTF-8 and is "
                            "shown with replacement characters:")
               : translated("%n texts of the recording's description are not valid UTF-8 and are "
                            "shown with replacement characters:",
                            bad),
      replaced);
  const auto& shortened = data.description_shortened();
  const int changed = static_cast<int>(shortened.size());
  const QString cut = told(
      changed == 1 ? translated("1 text of the recording's description is too long to show or "
                                "holds NUL characters, and is shown changed:")
                   : translated("%n texts of the recording's description are too long to show or "
                                "hold NUL characters, and are shown changed:",
                                changed),
      shortened);
  if (not_utf8.isEmpty() || cut.isEmpty())
    return not_utf8 + cut;
  return not_utf8 + QStringLiteral("\n\n") + cut;
}

}  // namespace

void Application::OpenPsp(QString path)
{
  // A drop runs this as a queued call: the close tells what went wrong without an event loop of
  // its own (the open-file dialog's action closed the recording before, waiting).
  close_psp(ShiftWarning::told);
  if (path.isEmpty())
    return;
  qDebug().noquote().nospace() << "open_psp: " << path;
  utils::guarded(
      "Application", "OpenPsp",
      [&] {
        const GeneralProperties& general = m_settings_user->generalProperties();
        const uint64_t id = ++m_openings;
        m_opening = std::make_unique<OpeningJob>(
            id, utils::to_path(path), general.proxyPort, utils::to_utf8(general.proxyHost),
            m_env.deadlines, *this, [this, path](uint64_t ended, OpeningJob::Outcome outcome) {
              opened(ended, path, std::move(outcome));
            });
        m_main_window->ui->statusbar->SetOpening(QDir::toNativeSeparators(path));
      },
      [this](const std::exception& e) {
        close_psp(ShiftWarning::told);
        m_env.dialogs.Tell(utils::Dialogs::Box::Warning, m_main_window.get(),
                           QStringLiteral("Error"), utils::from_utf8(e.what()));
      });
}

void Application::opened(uint64_t id, const QString& path, OpeningJob::Outcome outcome)
{
  if (!m_opening || m_opening->id() != id) {
    // Given up: its thread has ended, or ends now. One given up after its recording was made
    // (too late for the cancel) closes as the window's own do, without waiting.
    if (outcome.data)
      outcome.data->CloseThrough(m_closings.get());
    std::erase_if(m_given_up, [id](const auto& job) { return job->id() == id; });
    return;
  }
  const std::unique_ptr<OpeningJob> job = std::move(m_opening);
  m_main_window->ui->statusbar->SetOpening(QString());
  const std::optional<int> jump = std::exchange(m_jump_after_opening, std::nullopt);
  const auto failed = [this](const std::exception& e) {
    close_psp(ShiftWarning::told);
    m_env.dialogs.Tell(utils::Dialogs::Box::Warning, m_main_window.get(), QStringLiteral("Error"),
                       utils::from_utf8(e.what()));
  };
  if (outcome.error) {
    const std::runtime_error failure(*outcome.error);
    utils::report_failure_line("Application", "OpenPsp", failure.what());
    failed(failure);
    return;
  }
  if (!outcome.data)
    return;
  m_data = std::move(outcome.data);
  m_data->CloseThrough(m_closings.get());
  if (utils::guarded(
          "Application", "OpenPsp", [&] { open_psp(path); }, failed) &&
      jump)
    Jump(*jump);
}

void Application::open_psp(const QString& path)
{
  const GeneralProperties& general = m_settings_user->generalProperties();
  m_data->set_load_mode(m_env.block_load_mode, m_env.blocks_in_flight);
  m_data->set_clock(m_env.clock);
  m_data->set_retry_policy(m_env.retry);
  m_data->set_block_wait(m_env.retry.frame_wait);
  m_data->SetAnswerListener([this](bool answering) { on_server_answering(answering); });
  // Queued: the count changes while a block is taken in, in the middle of a lookup of the block
  // cache, and a status bar that changes its layout at once may repaint the data view, which
  // reads blocks.
  m_data->SetUnreadableListener([this](size_t) {
    QMetaObject::invokeMethod(
        m_main_window.get(),
        [this] {
          if (m_data)
            m_main_window->ui->statusbar->SetUnreadableBlocks(m_data->unreadable_blocks());
        },
        Qt::QueuedConnection);
  });

  shifts::Storage::Load(m_data->scheme(), *m_data->channels(), *m_shifts);
  m_channel_filter->SetChannels(m_data->channels(), m_data->left_rail_num());

  Ui_MainWindow& ui = *m_main_window->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  view->SetData(m_data.get());
  view->SetScale(general.initial_scale_mm());
  view->SetParams(nullptr, &m_settings_user->drawParameters(), nullptr, nullptr);
  {
    // The panel takes the layout here, and the filter and colours in reset_controls: it builds
    // its panes once, from the final layout, and announces it once when the batch ends.
    const AreasWidget::Batch batch(*ui.widget_areas);
    // After the view's SetData, which empties its bands: the panel's layout reaches the view
    // through areasChanged.
    prepare_areas();
    // The lens, notebook and video windows take the recording here.
    m_notebook_dlg->SetData(m_data.get());
    m_lens->SetData(m_data.get());
    m_video->SetData(m_data.get());

    reset_controls();
  }

  // Before the slider takes its place: the read-outs beside it keep their widths from now on.
  prepare_status_bar();
  DataPositionWidget* slider = ui.statusbar->position_slider;
  slider->Open(m_data.get());
  // The slider reports its new value, the recording's first coordinate, through UserMove; when
  // that value did not change (the previous recording started there too) nothing is reported,
  // so the view is centred on it here as well.
  view->SetCoord(m_data->coords().first);

  settings::RecentFileList::prependToRecentFiles(*m_settings_state, path);

  if (const QString told = description_changes(*m_data); !told.isEmpty())
    m_env.dialogs.Tell(utils::Dialogs::Box::Warning, m_main_window.get(), tr("Description"), told);
  const data::Notebook& notebook = *m_data->GetNotebook();
  if (const std::string& error = notebook.load_error(); !error.empty())
    m_env.dialogs.Tell(utils::Dialogs::Box::Warning, m_main_window.get(), tr("Notebook"),
                       tr("The notebook of this recording could not be read; the recording is "
                          "open without it.") +
                           QStringLiteral("\n\n") + utils::from_utf8(error.c_str()));
  if (!notebook.skipped().empty()) {
    QString names;
    for (const std::string& line : notebook.skipped())
      names += QStringLiteral("\n") + utils::from_utf8(line.c_str());
    m_env.dialogs.Tell(utils::Dialogs::Box::Warning, m_main_window.get(), tr("Notebook"),
                       tr("%1 records of the notebook could not be read and are not shown:")
                               .arg(notebook.skipped().size()) +
                           names);
  }
}

void Application::cancel_opening()
{
  m_jump_after_opening.reset();
  if (!m_opening)
    return;
  m_opening->cancel();
  // Joined when its end comes: its thread ends once the cancelled call has returned.
  m_given_up.push_back(std::move(m_opening));
  if (m_main_window)
    m_main_window->ui->statusbar->SetOpening(QString());
}

void Application::ClosePsp()
{
  close_psp(ShiftWarning::waited);
}

void Application::close_psp(ShiftWarning warning)
{
  cancel_opening();
  std::optional<QString> unsaved;
  if (m_data) {
    m_data->SetAnswerListener(nullptr);
    m_data->SetUnreadableListener(nullptr);
    unsaved = write_shifts();
  }
  m_shifts->Clear();
  m_main_window->setTitle(QString());
  m_main_window->ui->statusbar->Reset();
  detach_views();
  m_data.reset();
  // Told once the close is done: a box waited for runs an event loop, and a call queued meanwhile
  // (a drop's opening, a late answer) finds the recording closed, not half closed.
  if (unsaved)
    tell_shifts_unsaved(*unsaved, warning);
}

void Application::save_shifts(ShiftWarning warning)
{
  if (const std::optional<QString> unsaved = write_shifts())
    tell_shifts_unsaved(*unsaved, warning);
}

std::optional<QString> Application::write_shifts() const
{
  if (shifts::Storage::Save(m_data->scheme(), *m_shifts))
    return std::nullopt;
  const QString path = shifts::Storage::file_path(m_data->scheme());
  return tr("Can not write the shift file %1: the shift changes are not saved.")
      .arg(QDir::toNativeSeparators(path));
}

void Application::tell_shifts_unsaved(const QString& text, ShiftWarning warning)
{
  if (warning == ShiftWarning::told)
    m_env.dialogs.Tell(utils::Dialogs::Box::Warning, m_main_window.get(), QStringLiteral("Error"),
                       text);
  else
    m_env.dialogs.Warning(m_main_window.get(), QStringLiteral("Error"), text);
}

void Application::on_server_answering(bool answering)
{
  m_main_window->ui->statusbar->SetServerAnswering(answering);
  if (answering)
    m_main_window->ui->widget_data_draw->ServerAnswersAgain();
}

void Application::detach_views()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  // The lens and notebook windows are handed null here, before the data view.
  ui.widget_areas->SetData(nullptr);
  if (m_notebook_dlg)
    m_notebook_dlg->SetData(nullptr);
  if (m_lens)
    m_lens->SetData(nullptr);
  ui.widget_data_draw->SetData(nullptr);
  ui.statusbar->position_slider->Open(nullptr);
  ui.statusbar->SetServerAnswering(true);
  ui.statusbar->SetUnreadableBlocks(0);
  // The read-outs keep their texts until the next move, but what they were made from belongs to
  // the recording that goes, and the next one may come to the same address.
  ui.statusbar->Forget();
  m_channel_filter->SetChannels(nullptr, 0);
  // The video window is handed null here.
  if (m_video)
    m_video->SetData(nullptr);
}

void Application::prepare_areas()
{
  areas::Calc calc;
  areas::AreaLoader::load(m_data->scheme(), *m_data->channels(), calc);
  AreasWidget* panel = m_main_window->ui->widget_areas;
  panel->SetData(m_data.get());
  panel->SetAreas(calc);
  panel->UpdateColors(m_settings_user->drawParameters());
}

void Application::reset_controls()
{
  Ui_MainWindow& ui = *m_main_window->ui;
  m_main_window->setTitle(utils::from_utf8(m_data->dataName().c_str()));
  m_main_window->ampl_filter_widget->Action(AmplFilterWidget::Reset);
  ui.actionOrientation->setChecked(m_data->orientation() == data::eBoiler);
  set_shift_checks(m_settings_state->shift_mode);
  shift_mode_changed(nullptr);
  ui.actionRailAll->setChecked(true);
  ui.actionTrendAll->setChecked(true);
  onOrientationChanged();
  onFilterChanged();
}

void Application::Jump(int coord)
{
  if (m_opening) {
    m_jump_after_opening = coord;
    return;
  }
  // A coordinate off the recording (a command line's --coord) is taken to its nearer end.
  if (m_data)
    guarded("Jump", [&] {
      const auto [first, last] = m_data->coords();
      coord = std::clamp(coord, first, std::max(first, last));
    });
  m_main_window->ui->widget_data_draw->SetCoord(coord);
}
