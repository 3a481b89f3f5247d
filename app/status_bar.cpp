#include "app/status_bar.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <fmt/format.h>

#include "app/notice_label.h"
#include "app/read_out_label.h"
#include "areas/calc.h"
#include "data/data.h"
#include "widgets/data_position_widget.h"
#include "utils/guarded.h"
#include "utils/text_conversion.h"

namespace {

// Runs one read-out; a failure is reported as one line naming the read-out and gives false, so
// the other read-outs and the cursor move itself carry on.
template <typename Fn>
bool read_out(const char* what, Fn&& fn)
{
  bool done = false;
  utils::guarded_with(
      [what](const std::exception& e) {
        std::cerr << "StatusBar::Show: " << what << ": " << e.what() << std::endl;
      },
      [&] {
        fn();
        done = true;
      });
  return done;
}

// The lowest and highest delay the cursor can stand at: its band's range, which covers the ranges
// of the band's channels (and may have been widened by the user). Every band counts, one without
// height or hidden as well: the bands get their heights when the view is laid out, after the
// opening, and a hidden band may be shown. Nothing without channels.
std::optional<std::pair<int, int>> delay_range(const Data& data, const areas::Calc& areas)
{
  int first = INT_MAX;
  int last = INT_MIN;
  for (const data::Channel& channel : data.channels()->items()) {
    first = std::min({first, channel.delay_min, channel.delay_max});
    last = std::max({last, channel.delay_min, channel.delay_max});
  }
  for (const areas::Calc::Area& band : areas.bands) {
    first = std::min({first, band.delay_min, band.delay_max});
    last = std::max({last, band.delay_min, band.delay_max});
  }
  if (first > last)
    return std::nullopt;
  return std::pair{first, last};
}

// The lowest and highest depth the depth script gives any channel at the delays of `delays`. The
// script may fold a beam back at the rail's foot, so every delay is asked (evenly spread beyond
// `most` answers in all), once per beam: the script answers for a beam's angles. Nothing when it
// gives none. A beam the script fails for is left at its first failure, its answers before it
// counted, and the other beams are still asked: a script that forgets one probe kind still
// reserves the depths of the others. The failure is left to the read-out to report when the
// cursor asks.
std::optional<std::pair<int, int>> depth_range(const Data& data, std::pair<int, int> delays,
                                               int64_t most, const StatusBar::DepthSource& depth_of)
{
  if (!depth_of)
    return std::nullopt;
  std::set<std::pair<int32_t, int32_t>> beams;
  std::vector<const data::Channel*> asked;
  for (const data::Channel& channel : data.channels()->items())
    if (beams.insert({channel.alpha, channel.gamma}).second)
      asked.push_back(&channel);
  const int64_t span = int64_t(delays.second) - delays.first + 1;
  const int64_t step = std::max<int64_t>(1, span * int64_t(asked.size()) / most);
  std::optional<std::pair<int, int>> depths;
  for (const data::Channel* channel : asked)
    utils::guarded_with([](const std::exception&) {},
                        [&] {
                          for (int64_t delay = delays.first; delay <= delays.second; delay += step)
                            if (const std::optional<int> depth = depth_of(*channel, int(delay)))
                              depths =
                                  std::pair{std::min(depths ? depths->first : *depth, *depth),
                                            std::max(depths ? depths->second : *depth, *depth)};
                        });
  return depths;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent)
    : QStatusBar(parent), m_paths([this](uint64_t request) { on_path_answer(request); })
{
  QFont plain = font();
  plain.setStyleHint(QFont::TypeWriter);
  QFont bold = plain;
  bold.setWeight(75);

  create_notices(bold);
  create_path_slider();

  struct Row
  {
    ReadOutLabel** label;
    const char* name;
    const QFont* font;
  };
  const Row rows[] = {
      {&m_path, "path", &bold},   {&m_side, "side", &bold},   {&m_speed, "speed", &plain},
      {&m_delay, "delay", &bold}, {&m_depth, "depth", &bold}, {&m_coord, "coord", &plain},
      {&m_bits, "bits", &plain},
  };
  for (const Row& row : rows) {
    auto* label = new ReadOutLabel(this);
    label->setObjectName(QString::fromLatin1(row.name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(*row.font);
    addPermanentWidget(label, 0);
    *row.label = label;
  }
}

void StatusBar::create_notices(const QFont& font)
{
  // A line of their own, hidden until a notice shows; a child of the bar until it is placed over
  // the view, and never in the bar's layout.
  m_notices = new QWidget(this);
  m_notices->setObjectName(QStringLiteral("notices"));
  // Not transparent for the mouse, so that the notices show their tool tips: the moves they pass
  // on reach the view through a line that tracks the mouse too.
  m_notices->setMouseTracking(true);
  m_notices->setAutoFillBackground(true);
  m_notices->hide();
  m_notices_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_notices);
  m_notices_layout->setContentsMargins(4, 1, 4, 1);
  const auto notice = [&](const char* name) {
    auto* label = new NoticeLabel(m_notices);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    m_notices_layout->addWidget(label, 0);
    return label;
  };
  m_opening = notice("opening");
  m_opening->hide();
  m_server = notice("server");
  m_server->SetNotice(tr("The server does not answer"));
  m_notice_line = new QFrame(m_notices);
  m_notice_line->setObjectName(QStringLiteral("notice_line"));
  m_notice_line->setFrameShape(QFrame::VLine);
  m_notice_line->setFrameShadow(QFrame::Sunken);
  m_notice_line->hide();
  m_notices_layout->addWidget(m_notice_line, 0);
  m_unreadable = notice("unreadable");
  m_unreadable->SetExplanation(
      tr("The server sent blocks that cannot be read, in whole or in part: "
         "they are drawn grey or without the channels that cannot be read, "
         "and each is named once on the standard error stream."));
}

void StatusBar::PlaceNoticesOver(QWidget* view)
{
  if (!view || !m_notices)
    return;
  m_notices->setParent(view);
  view->installEventFilter(this);
  place_notices();
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
  if (m_notices && watched == m_notices->parent() && event->type() == QEvent::Resize)
    place_notices();
  return QStatusBar::eventFilter(watched, event);
}

void StatusBar::SetUnreadableBlocks(size_t count)
{
  if (!m_notices)
    return;
  if (count > 0)
    m_unreadable->SetNotice(tr("Some blocks cannot be read: %1").arg(count));
  m_unreadable->setVisible(count > 0);
  place_notices();
}

void StatusBar::place_notices()
{
  const bool opening = !m_opening->isHidden();
  const bool server = !m_server->isHidden();
  const bool unreadable = !m_unreadable->isHidden();
  if (!opening && !server && !unreadable) {
    m_notices->hide();
    return;
  }
  auto* view = m_notices->parentWidget();
  const int room = view == this ? width() : view->width();
  // Side by side where the view holds both whole, else one over the other.
  m_notices_layout->setDirection(QBoxLayout::LeftToRight);
  m_notice_line->setVisible(server && unreadable);
  if (m_notices_layout->sizeHint().width() > room) {
    m_notices_layout->setDirection(QBoxLayout::TopToBottom);
    m_notice_line->hide();
  }
  m_notices_layout->activate();
  const QSize hint = m_notices_layout->sizeHint();
  const int width = std::min(hint.width(), room);
  // A notice of several sentences takes more lines where it is narrower than its text.
  const int height = m_notices_layout->hasHeightForWidth()
                         ? std::max(hint.height(), m_notices_layout->totalHeightForWidth(width))
                         : hint.height();
  m_notices->setGeometry(0, 0, width, height);
  if (view != this) {
    m_notices->raise();
    m_notices->show();
  }
}

void StatusBar::SetOpening(const QString& path)
{
  if (!m_notices)
    return;
  if (!path.isEmpty()) {
    // The folder is cut first where the room is short: the file's name and the words about Close
    // stay whole.
    const int name_at =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    m_opening->SetNotice({tr("Opening %1.").arg(path), tr("Close stops the opening.")},
                         path.left(name_at));
  }
  m_opening->setVisible(!path.isEmpty());
  place_notices();
}

void StatusBar::SetServerAnswering(bool answering)
{
  if (!m_notices)
    return;
  const bool again = answering && !server_answering();
  m_server->setVisible(!answering);
  place_notices();
  // Called while the client takes an answer, maybe the path request's own: asked from the loop.
  if (again)
    QMetaObject::invokeMethod(
        this, [this] { retry_path(); }, Qt::QueuedConnection);
}

QString StatusBar::NotRead()
{
  return tr("not read");
}

bool StatusBar::server_answering() const
{
  return !m_notices || m_server->isHidden();
}

void StatusBar::create_path_slider()
{
  auto* container = new QWidget(this);
  auto* layout = new QHBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  position_slider = new DataPositionWidget(container);
  layout->addWidget(position_slider);
  addPermanentWidget(container, 1);
}

QString StatusBar::FormatCoord(int mm)
{
  // Widened first: the magnitude of INT_MIN does not fit an int.
  const int64_t value = std::llabs(static_cast<int64_t>(mm));
  const std::string text = fmt::format("{}{:03d}.{:03d}.{:03d}", mm < 0 ? '-' : ' ',
                                       value / 1000000, (value / 1000) % 1000, value % 1000);
  return utils::from_utf8(text);
}

QString StatusBar::FormatPathCoord(const std::optional<quorvex_data_lib::PathCoord>& coord)
{
  if (!coord)
    return {};
  return QStringLiteral("%1 %2 %3 %4")
      .arg(coord->km)
      .arg(tr("km"))
      .arg(utils::from_utf8(fmt::format("{:.1f}", coord->mm / 1000.0)))
      .arg(tr("m"));
}

QString StatusBar::delay_text(int delay)
{
  return QStringLiteral("%1 %2").arg(delay).arg(tr("mks"));
}

QString StatusBar::depth_text(int depth)
{
  return QStringLiteral("%1 %2").arg(depth).arg(tr("mm"));
}

QString StatusBar::side_text(int side)
{
  return (side & 2 ? tr("Left") : tr("Right")) + QStringLiteral(" - ") +
         (side & 1 ? tr("Above") : tr("Below"));
}

void StatusBar::Prepare(const Data& data, const areas::Calc& areas, DepthSource depth)
{
  m_depth_source = std::move(depth);
  // The slider shares the bar with the read-outs, which never narrow: one that widened under the
  // cursor would move and narrow the slider while the user aims with it. So every read-out
  // takes now the width of the widest text this recording can give it.
  Reach reach;
  const auto [start, end] = data.opening_range();
  const int64_t far =
      std::max(std::llabs(int64_t(start)), std::llabs(int64_t(end) + data.get_block_len()));
  reach.far = int(std::min<int64_t>(far, INT_MAX));
  for (const auto& post : {data.dataInfo().start_coord, data.dataInfo().end_coord})
    if (post)
      reach.km.push_back(post->km);
  reach.delays = delay_range(data, areas);
  if (reach.delays)
    reach.depths = depth_range(data, *reach.delays, kDepthsAsked, m_depth_source);
  m_reach = std::move(reach);
  reserve();
}

void StatusBar::reserve()
{
  if (!m_reach)
    return;
  m_coord->Reserve({FormatCoord(m_reach->far), FormatCoord(-m_reach->far)});

  // A kilometre may be longer than a thousand metres (the metres then take a fourth digit), never
  // ten thousand.
  constexpr int32_t kLongestMetres = 9'999'900;
  // The path, side and depth are empty where there is none.
  QStringList paths{QString(), QString::fromLatin1(kWaiting), NotRead()};
  for (int32_t km : m_reach->km)
    paths << FormatPathCoord(quorvex_data_lib::PathCoord{km, kLongestMetres});
  m_path->Reserve(paths);

  m_side->Reserve({QString(), side_text(0), side_text(1), side_text(2), side_text(3)});
  m_depth->Reserve({QString()});
  if (const auto& delays = m_reach->delays)
    m_delay->Reserve({delay_text(delays->first), delay_text(delays->second)});
  if (const auto& depths = m_reach->depths)
    m_depth->Reserve({depth_text(depths->first), depth_text(depths->second)});
}

void StatusBar::Show(Data& data, int mm, int delay, unsigned long long area_num,
                     const areas::Calc& areas)
{
  if (m_shown.data != &data) {
    Forget();
    m_shown.data = &data;
  }

  if (m_shown.coord != mm) {
    m_coord->Show(FormatCoord(mm));
    m_shown.coord = mm;
  }

  // The path coordinate of a place does not change while the recording stays open: asked again
  // only where the cursor's coordinate moved, or where the last request failed.
  if (m_shown.path_mm != mm) {
    m_shown.path_mm.reset();
    show_path(data, mm);
  }

  if (m_shown.delay != delay) {
    m_delay->Show(delay_text(delay));
    m_shown.delay = delay;
  }

  const data::ChannelKeys keys = areas.GetKeys(area_num);
  std::optional<int> depth;
  if (read_out("depth", [&] {
        if (keys.empty())
          return;
        if (!m_depth_source)
          return;
        if (const data::Channel* channel = data.channels()->get(*keys.begin()))
          depth = m_depth_source(*channel, delay);
      })) {
    if (!m_shown.depth || *m_shown.depth != depth) {
      m_depth->Show(depth ? depth_text(*depth) : QString());
      m_shown.depth = depth;
    }
  } else {
    m_depth->Show(QString());
    m_shown.depth.reset();
  }

  std::optional<int> side;
  if (read_out("side", [&] {
        side = keys.empty() ? -1
                            : int(keys.begin()->rail == data.left_rail_num()) * 2 +
                                  int(areas.IsAbove(area_num));
      })) {
    if (!m_shown.side || *m_shown.side != *side) {
      m_side->Show(*side >= 0 ? side_text(*side) : QString());
      m_shown.side = side;
    }
  } else {
    m_side->Show(QString());
    m_shown.side.reset();
  }
}

void StatusBar::show_path(Data& data, int mm)
{
  std::optional<data::PathQuery::Answers> answers;
  std::string failure;
  if (!read_out("path coordinate", [&] {
        try {
          answers = m_paths.Get(data, std::vector<int32_t>{mm});
        } catch (const std::exception& e) {
          failure = e.what();
          throw;
        }
      })) {
    show_path_failure(failure);
    return;
  }
  if (!answers) {
    // Filled in when the answer comes, if the cursor is still there.
    if (m_shown.path_failed != mm) {
      m_path->setToolTip(QString());
      m_path->Show(QString::fromLatin1(kWaiting));
    }
    return;
  }
  m_path->setToolTip(QString());
  m_path->Show(answers->size() == 1 ? FormatPathCoord(answers->front()) : QString());
  m_shown.path_mm = mm;
  m_shown.path_failed.reset();
}

void StatusBar::show_path_failure(const std::string& failure)
{
  const std::string& reason = m_paths.failure().empty() ? failure : m_paths.failure();
  m_path->Show(NotRead());
  m_path->setToolTip(tr("The path coordinate was not read: %1").arg(utils::from_utf8(reason)));
  m_shown.path_failed = m_shown.coord;
}

void StatusBar::retry_path()
{
  if (!m_shown.data || !m_shown.coord || m_shown.path_mm)
    return;
  Data& data = *m_shown.data;
  std::string failure;
  if (!read_out("path coordinate", [&] {
        try {
          m_paths.Retry(data);
        } catch (const std::exception& e) {
          failure = e.what();
          throw;
        }
      })) {
    show_path_failure(failure);
    return;
  }
  // Asked again, the read-out keeps saying that it was not read, and why, until the answer
  // comes: it does not flip to "--" and back while a server that answers other calls leaves this
  // one unanswered.
}

void StatusBar::on_path_answer(uint64_t request)
{
  if (!m_shown.data)
    return;
  Data& data = *m_shown.data;
  bool known = false;
  if (!read_out("path coordinate", [&] { known = m_paths.Take(data, request); })) {
    // Asked again at the next move or when the server answers again, unless the cursor's place
    // is asked for already.
    if (!m_paths.asking())
      show_path_failure(std::string());
    return;
  }
  if (known && m_shown.coord && !m_shown.path_mm)
    show_path(data, *m_shown.coord);
}

void StatusBar::Forget()
{
  m_shown = Shown{};
  m_paths.Reset();
}

void StatusBar::Clear()
{
  for (ReadOutLabel* label : {m_path, m_side, m_speed, m_delay, m_depth, m_coord, m_bits})
    label->Show(QString());
  m_path->setToolTip(QString());
  Forget();
}

void StatusBar::Reset()
{
  Clear();
  for (ReadOutLabel* label : {m_path, m_side, m_speed, m_delay, m_depth, m_coord, m_bits})
    label->Release();
  m_reach.reset();
  m_depth_source = nullptr;
}

void StatusBar::changeEvent(QEvent* event)
{
  // The words of the read-outs are translated when they are made: a new language makes them
  // again on the next move, and may need more room for them.
  if (event->type() == QEvent::LanguageChange) {
    Forget();
    reserve();
  }
  QStatusBar::changeEvent(event);
}
