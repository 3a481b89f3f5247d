#include "app/status_bar.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <fmt/format.h>

#include "app/application.h"
#include "areas/calc.h"
#include "data/data.h"
#include "scripts/scripts_manager.h"
#include "widgets/data_position_widget.h"
#include "utils/guarded.h"

namespace {

// Runs one read-out; a failure leaves it empty and is reported as one line naming the read-out,
// so the other read-outs and the cursor move itself carry on.
template <typename Fn>
QString read_out(const char* what, Fn&& fn)
{
  QString text;
  utils::guarded_with(
      [what](const std::exception& e) {
        std::cerr << "StatusBar::Show: " << what << ": " << e.what() << std::endl;
      },
      [&] { text = fn(); });
  return text;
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
    QLabel** label;
    const char* name;
    const QFont* font;
  };
  const Row rows[] = {
      {&m_path, "path", &bold},   {&m_side, "side", &bold},   {&m_speed, "speed", &plain},
      {&m_delay, "delay", &bold}, {&m_depth, "depth", &bold}, {&m_coord, "coord", &plain},
      {&m_bits, "bits", &plain},
  };
  for (const Row& row : rows) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(row.name));
    // Read-outs carry script and server results: never taken for HTML.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(*row.font);
    addPermanentWidget(label, 0);
    *row.label = label;
  }

  m_server = new QLabel(tr("The server does not answer"), this);
  m_server->setObjectName(QStringLiteral("server"));
  m_server->setTextFormat(Qt::PlainText);
  m_server->setFont(bold);
  m_server->setStyleSheet(QStringLiteral("color: #c00000"));
  // It takes the room left of the read-outs and never widens the window.
  m_server->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_server->hide();
  addWidget(m_server, 0);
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

void StatusBar::set_text(QLabel* label, const QString& text)
{
  label->setText(text);
  const int width = label->sizeHint().width();
  if (width > label->minimumWidth())
    label->setMinimumWidth(width);
}

void StatusBar::Show(Data& data, int mm, int delay, unsigned long long area_num,
                     const areas::Calc& areas)
{
  set_text(m_coord, FormatCoord(mm));

  set_text(m_path, read_out("path coordinate", [&] {
             const auto coords = data.GetPathCoords(std::vector<int32_t>{mm});
             return coords.size() == 1 ? FormatPathCoord(coords.front()) : QString();
           }));

  set_text(m_delay, QStringLiteral("%1 %2").arg(delay).arg(tr("mks")));

  const data::ChannelKeys keys = areas.GetKeys(area_num);
  set_text(m_depth, read_out("depth", [&] {
             if (keys.empty())
               return QString();
             const data::Channel* channel = data.channels()->get(*keys.begin());
             if (!channel)
               return QString();
             const std::optional<int> depth =
                 Application::GetScriptManager().GetDepth(*channel, delay);
             return depth ? QStringLiteral("%1 %2").arg(*depth).arg(tr("mm")) : QString();
           }));

  set_text(m_side, read_out("side", [&] {
             if (keys.empty())
               return QString();
             const QString rail =
                 keys.begin()->rail == data.left_rail_num() ? tr("Left") : tr("Right");
             const QString half = areas.IsAbove(area_num) ? tr("Above") : tr("Below");
             return rail + QStringLiteral(" - ") + half;
           }));
}

void StatusBar::Clear()
{
  for (QLabel* label : {m_path, m_side, m_speed, m_delay, m_depth, m_coord, m_bits})
    label->setText(QString());
}
