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

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <fmt/format.h>

#include "app/application.h"
#include "app/read_out_label.h"
#include "areas/calc.h"
#include "data/data.h"
#include "scripts/scripts_manager.h"
#include "widgets/data_position_widget.h"
#include "utils/guarded.h"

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
// of the band's channels (and may have been widened by the user). Nothing without channels.
std::optional<std::pair<int, int>> delay_range(const Data& data, const areas::Calc& areas)
{
  int first = INT_MAX;
  int last = INT_MIN;
  for (const data::Channel& channel : data.channels()->items()) {
    first = std::min({first, channel.delay_min, channel.delay_max});
    last = std::max({last, channel.delay_min, channel.delay_max});
  }
  for (size_t band = 0; band < areas.GetAreaCount(); ++band) {
    areas::Calc::Bar delays;
    if (areas.GetBar(band, &delays)) {
      first = std::min({first, delays.a, delays.b});
      last = std::max({last, delays.a, delays.b});
    }
  }
  if (first > last)
    return std::nullopt;
  return std::pair{first, last};
}

// The lowest and highest depth the depth script gives any channel at the delays of `delays`. The
// script may fold a beam back at the rail's foot, so every delay is asked (evenly spread beyond
// `most` answers in all), once per beam: the script answers for a beam's angles. Nothing when it
// gives none; a script that fails is left to the read-out to report when the cursor asks.
std::optional<std::pair<int, int>> depth_range(const Data& data, std::pair<int, int> delays,
                                               int64_t most)
{
  std::set<std::pair<int32_t, int32_t>> beams;
  std::vector<const data::Channel*> asked;
  for (const data::Channel& channel : data.channels()->items())
    if (beams.insert({channel.alpha, channel.gamma}).second)
      asked.push_back(&channel);
  const int64_t span = int64_t(delays.second) - delays.first + 1;
  const int64_t step = std::max<int64_t>(1, span * int64_t(asked.size()) / most);
  std::optional<std::pair<int, int>> depths;
  utils::guarded_with(
      [](const std::exception&) {},
      [&] {
        const ScriptManager& scripts = Application::GetScriptManager();
        for (const data::Channel* channel : asked)
          for (int64_t delay = delays.first; delay <= delays.second; delay += step)
            if (const std::optional<int> depth = scripts.GetDepth(*channel, int(delay)))
              depths = std::pair{std::min(depths ? depths->first : *depth, *depth),
                                 std::max(depths ? depths->second : *depth, *depth)};
      });
  return depths;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent)
{
  create_path_slider();

  QFont plain = font();
  plain.setStyleHint(QFont::TypeWriter);
  QFont bold = plain;
  bold.setWeight(75);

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

  m_server = add_notice(tr("The server does not answer"), "server", bold);
  m_unreadable = add_notice(QString(), "unreadable", bold);
  m_unreadable->setToolTip(tr("The server sent blocks that cannot be read, in whole or in part: "
                              "they are drawn grey or without the channels that cannot be read, "
                              "and each is named once on the standard error stream."));
}

void StatusBar::SetUnreadableBlocks(size_t count)
{
  if (count > 0)
    m_unreadable->setText(tr("Some blocks cannot be read: %1").arg(count));
  m_unreadable->setVisible(count > 0);
}

QLabel* StatusBar::add_notice(const QString& text, const char* name, const QFont& font)
{
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: #c00000"));
  // As wide as its text wherever the window leaves room for the read-outs and the slider's own
  // width: beside the bar's expanding spacer and the expanding slider, a label whose size hint is
  // ignored gets no width at all. Its minimum stays near nothing, so that in a narrow window it
  // is cut rather than widening the window.
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  label->setMinimumWidth(1);
  label->hide();
  addWidget(label, 0);
  return label;
}

void StatusBar::SetServerAnswering(bool answering)
{
  m_server->setVisible(!answering);
}

bool StatusBar::server_answering() const
{
  return m_server->isHidden();
}

void StatusBar::create_path_slider()
{
  auto* container = new QWidget(this);
  auto* layout = new QHBoxLayout(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  position_slider = new DataPositionWidget(container);
  layout->addWidget(position_slider);
  addPermanentWidget(container, 0);
}

QString StatusBar::FormatCoord(int mm)
{
  // Widened first: the magnitude of INT_MIN does not fit an int.
  const int64_t value = std::llabs(static_cast<int64_t>(mm));
  const std::string text = fmt::format("{}{:03d}.{:03d}.{:03d}", mm < 0 ? '-' : ' ',
                                       value / 1000000, (value / 1000) % 1000, value % 1000);
  return QString::fromStdString(text);
}

QString StatusBar::FormatPathCoord(const std::optional<quorvex_data_lib::PathCoord>& coord)
{
  if (!coord)
    return {};
  return QStringLiteral("%1 %2 %3 %4")
      .arg(coord->km)
      .arg(tr("km"))
      .arg(QString::fromStdString(fmt::format("{:.1f}", coord->mm / 1000.0)))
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

void StatusBar::Prepare(const Data& data, const areas::Calc& areas)
{
  // The slider shares the bar with the read-outs, which never narrow: one that widened under the
  // cursor would move and narrow the slider while the user aims with it. So every read-out
  // takes now the width of the widest text this recording can give it.
  const auto [start, end] = data.opening_range();
  const int64_t reach =
      std::max(std::llabs(int64_t(start)), std::llabs(int64_t(end) + data.get_block_len()));
  const int far = int(std::min<int64_t>(reach, INT_MAX));
  m_coord->Reserve({FormatCoord(far), FormatCoord(-far)});

  // A kilometre may be longer than a thousand metres (the metres then take a fourth digit), never
  // ten thousand.
  constexpr int32_t kLongestMetres = 9'999'900;
  // The path, side and depth are empty where there is none.
  QStringList paths{QString()};
  for (const auto& post : {data.dataInfo().start_coord, data.dataInfo().end_coord})
    if (post)
      paths << FormatPathCoord(quorvex_data_lib::PathCoord{post->km, kLongestMetres});
  m_path->Reserve(paths);

  m_side->Reserve({QString(), side_text(0), side_text(1), side_text(2), side_text(3)});
  m_depth->Reserve({QString()});

  const std::optional<std::pair<int, int>> delays = delay_range(data, areas);
  if (!delays)
    return;
  m_delay->Reserve({delay_text(delays->first), delay_text(delays->second)});
  if (const auto depths = depth_range(data, *delays, kDepthsAsked))
    m_depth->Reserve({depth_text(depths->first), depth_text(depths->second)});
}

void StatusBar::Show(Data& data, int mm, int delay, unsigned long long area_num,
                     const areas::Calc& areas)
{
  if (m_shown.data != &data) {
    m_shown = Shown{};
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
    QString text;
    if (read_out("path coordinate", [&] {
          const auto coords = data.GetPathCoords(std::vector<int32_t>{mm});
          text = coords.size() == 1 ? FormatPathCoord(coords.front()) : QString();
        }))
      m_shown.path_mm = mm;
    m_path->Show(text);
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
        if (const data::Channel* channel = data.channels()->get(*keys.begin()))
          depth = Application::GetScriptManager().GetDepth(*channel, delay);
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

void StatusBar::Clear()
{
  for (ReadOutLabel* label : {m_path, m_side, m_speed, m_delay, m_depth, m_coord, m_bits})
    label->Show(QString());
  m_shown = Shown{};
}

void StatusBar::changeEvent(QEvent* event)
{
  // The words of the read-outs are translated when they are made: a new language makes them
  // again on the next move.
  if (event->type() == QEvent::LanguageChange)
    m_shown = Shown{};
  QStatusBar::changeEvent(event);
}
