#include "show_video/show_video_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "data/data.h"
#include "data/posted_calls.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "show_video/channel_select_widget.h"
#include "show_video/frame_cache.h"
#include "show_video/frame_fetcher.h"
#include "show_video/show_channels_widget.h"
#include "utils/guarded.h"
#include "utils/keep_user_place.h"
#include "utils/text_conversion.h"

namespace show_video {

// The window's form: check boxes above, tiles below.
struct ShowVideoDlg::Form
{
  QVBoxLayout* verticalLayout = nullptr;
  QScrollArea* switches_area = nullptr;
  ChannelSelectVideo* frame_switches = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  ShowChannelsVideo* frame_video = nullptr;
  QGridLayout* gridLayout = nullptr;

  void setupUi(QDialog* dialog)
  {
    if (dialog->objectName().isEmpty())
      dialog->setObjectName(QStringLiteral("ShowVideoDialog"));
    dialog->resize(400, 300);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // The row of boxes scrolls: a recording of many cameras would make it wider than any screen
    // or squeeze the boxes past their names.
    switches_area = new QScrollArea(dialog);
    switches_area->setObjectName(QStringLiteral("switches_area"));
    switches_area->setFrameShape(QFrame::NoFrame);
    switches_area->setWidgetResizable(true);
    switches_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    switches_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frame_switches = new ChannelSelectVideo(switches_area);
    frame_switches->setObjectName(QStringLiteral("frame_switches"));
    frame_switches->setFrameShape(QFrame::NoFrame);
    frame_switches->setFrameShadow(QFrame::Raised);
    horizontalLayout = new QHBoxLayout(frame_switches);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    switches_area->setWidget(frame_switches);
    verticalLayout->addWidget(switches_area);
    frame_video = new ShowChannelsVideo(dialog);
    frame_video->setObjectName(QStringLiteral("frame_video"));
    frame_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame_video->setFrameShape(QFrame::Box);
    frame_video->setFrameShadow(QFrame::Raised);
    gridLayout = new QGridLayout(frame_video);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(2);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(frame_video);
    dialog->setWindowTitle(QCoreApplication::translate("ShowVideoDialog", "Dialog"));
    fit_switches();
  }

  // The row's area as high as the boxes and the scroll bar under them; none without boxes. The
  // boxes' own heights, as a window that is shown shows its new boxes only by a posted event,
  // and its layout counts none of them until then.
  void fit_switches()
  {
    int row = 0;
    for (const QCheckBox* box :
         frame_switches->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly))
      row = std::max(row, box->sizeHint().height());
    const QMargins margins = frame_switches->layout()->contentsMargins();
    switches_area->setFixedHeight(
        row == 0 ? 0
                 : row + margins.top() + margins.bottom() +
                       switches_area->horizontalScrollBar()->sizeHint().height());
  }
};

ShowVideoDlg::ShowVideoDlg(QWidget* parent, utils::Dialogs dialogs)
    : QDialog(parent), m_dialogs(std::move(dialogs)), m_form(std::make_unique<Form>()),
      m_posted(std::make_unique<data::PostedCalls>())
{
  m_form->setupUi(this);
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
  utils::keep_user_place(this);
  connect(m_form->frame_switches, &ChannelSelectVideo::onChannelsChanged, this,
          &ShowVideoDlg::onChannelChanged);
}

ShowVideoDlg::~ShowVideoDlg() = default;

bool ShowVideoDlg::fetching() const
{
  return m_fetcher && m_fetcher->Outstanding() > 0;
}

ChannelSelectVideo* ShowVideoDlg::channelSelect() const
{
  return m_form->frame_switches;
}

ShowChannelsVideo* ShowVideoDlg::channelsVideo() const
{
  return m_form->frame_video;
}

void ShowVideoDlg::SetData(Data* data)
{
  m_data = data;
  // The channel list asked of the recording that goes: cancelled, its answer never comes.
  m_channels_call.reset();
  m_form->frame_switches->clearChannels();
  m_form->fit_switches();
  m_fetcher.reset();
  m_cache.reset();
  m_channel_count.reset();
  m_coord.reset();
  m_form->frame_video->Clear();
  m_form->frame_video->redrawChannels({});
  // A window the user is looking at follows the new recording now, not on its next showing.
  if (m_data && isVisible())
    open_video();
}

void ShowVideoDlg::SetCoord(int coord)
{
  m_coord = coord;
  // A hidden window only keeps the coordinate: it draws there when it is shown again.
  if (isVisible())
    redraw_video();
}

void ShowVideoDlg::restoreCheckedChannels(const QStringList& channels)
{
  m_checked.clear();
  for (const QString& text : channels) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok && value >= 0 &&
        std::find(m_checked.begin(), m_checked.end(), uint64_t(value)) == m_checked.end())
      m_checked.push_back(uint64_t(value));
  }
}

QStringList ShowVideoDlg::saveCheckedChannels() const
{
  QStringList out;
  for (const uint64_t position : m_checked)
    out.append(QString::number(position));
  return out;
}

std::vector<uint64_t> ShowVideoDlg::shown_positions() const
{
  std::vector<uint64_t> shown;
  if (!m_channel_count)
    return shown;
  // Positions stored for a recording with more cameras would only make failing requests.
  for (const uint64_t position : m_checked)
    if (position < *m_channel_count)
      shown.push_back(position);
  return shown;
}

void ShowVideoDlg::redrawChannels()
{
  m_form->frame_video->redrawChannels(shown_positions());
  redraw_video();
}

void ShowVideoDlg::onChannelChanged()
{
  m_checked = m_form->frame_switches->getCheckChannels();
  redrawChannels();
}

void ShowVideoDlg::redraw_video()
{
  if (!m_cache || !m_coord)
    return;
  utils::guarded("ShowVideoDlg", "SetCoord",
                 [&] { m_form->frame_video->Draw(*m_coord, m_cache, m_fetcher.get()); });
}

void ShowVideoDlg::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  redrawChannels();
}

void ShowVideoDlg::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (m_data && !m_cache)
    open_video();
  else
    redraw_video();
}

void ShowVideoDlg::open_video()
{
  if (m_channels_call)
    return;  // asked already; the answer opens the video
  m_form->frame_switches->clearChannels();
  std::unique_ptr<quorvex_data_lib::PendingCall> call;
  const bool asked = utils::guarded(
      "ShowVideoDlg", "open_video",
      [&] {
        call = m_data->StartVideoChannels(
            [posted = m_posted.get(), this] { posted->post([this] { take_channels(); }); });
      },
      [this](const std::exception& e) { tell_and_hide(e); });
  if (!asked)
    return;
  if (!call) {
    show_channels({});  // a recording without a server has no video
    return;
  }
  m_channels_call = std::move(call);
}

void ShowVideoDlg::take_channels()
{
  if (!m_channels_call || !m_data)
    return;
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_channels_call);
  std::vector<quorvex_data_lib::VideoChannelDescription> channels;
  if (utils::guarded(
          "ShowVideoDlg", "open_video", [&] { channels = m_data->FinishVideoChannels(*call); },
          [this](const std::exception& e) { tell_and_hide(e); }))
    show_channels(channels);
}

void ShowVideoDlg::tell_and_hide(const std::exception& e)
{
  // Shown without waiting, over the window this one hides to (a box over a hidden window would
  // hide with it).
  QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  m_dialogs.Tell(utils::Dialogs::Box::Critical, over, QStringLiteral("Error"),
                 utils::from_utf8(e.what()));
  // Hiding from inside the show event would leave the native window mapped: hide once the
  // showing is over.
  QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void ShowVideoDlg::show_channels(
    const std::vector<quorvex_data_lib::VideoChannelDescription>& channels)
{
  utils::guarded(
      "ShowVideoDlg", "open_video",
      [&] {
        auto cache = std::make_shared<FrameCache>(FrameCache::kDefaultLimit);
        cache->SetData(m_data);
        m_form->frame_switches->setChannels(channels, m_checked);
        m_form->fit_switches();
        Data* data = m_data;
        m_fetcher = std::make_unique<FrameFetcher>(
            [data](uint64_t channel, int coord) {
              return data->VideoCall(channel, coord, std::nullopt, 1);
            },
            cache);
        // A hidden window draws when it is shown again.
        connect(m_fetcher.get(), &FrameFetcher::arrived, this, [this] {
          if (isVisible())
            redraw_video();
        });
        m_cache = std::move(cache);
        m_channel_count = channels.size();
        redrawChannels();
      },
      [this](const std::exception& e) { tell_and_hide(e); });
}

}  // namespace show_video
