/*
 * Turns the notebook records of a recording into marks on a data view, paints them and describes
 * them in tool tips. UpdateCoords fills m_marks from the visible range, and both Draw and the hit
 * test walk that list and resolve ids through find, so nothing shows until SetData and then
 * UpdateCoords have run. A hover goes from mouseMoveEvent through pt2crecord to Describe.
 */
#include "draw_widget/draw_notebook.h"

#include <cmath>

#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QToolTip>

#include <fmt/format.h>

#include "data/data.h"
#include "data/notebook.h"
#include "utils/text_conversion.h"

// The icons live in the widgets library's resources; a static library needs them registered.
static void init_images_resource()
{
  // The macro declares an external function, so it has to be expanded outside any namespace; hence
  // this helper at file scope.
  Q_INIT_RESOURCE(images);
}

namespace draw_widget {

namespace {

const QColor kDraftColor(180, 180, 180);

QString make_row(const QString& label, const QString& value)
{
  // The value goes in as markup, unescaped: record texts must pass through escaped() first, or a
  // '<' in a description would open a tag.
  return "<tr><td><b>" + label + "</b></td><td>" + value + "</td></tr>";
}

QString escaped(const std::string& text)
{
  return utils::from_utf8(text).toHtmlEscaped();
}

}  // namespace

DrawNotebook::DrawNotebook()
{
  // Registered before addFile, which looks the icon up under the ":/" resource path.
  init_images_resource();
  m_icon.addFile(":/images/notebook.png", QSize(), QIcon::Normal, QIcon::Off);
}

DrawNotebook::~DrawNotebook() = default;

void DrawNotebook::SetData(Data* data)
{
  m_data = data;
  // Ids are looked up in the current recording, so a mark kept from the previous one could match
  // an unrelated record.
  m_marks.clear();
}

std::optional<int> DrawNotebook::MarkColumn(int width, double mark, double left, double right)
{
  // A view that was never resized has width 0 and left == right: nothing can be placed.
  if (width <= 0 || !(right > left))
    return std::nullopt;
  if (mark < left || mark > right)
    return std::nullopt;
  // For width 800 and a range of 1000 to 3000, a mark at 1500 gives 800 * 500 / 2000 = column 200.
  // Both ends of the range count as inside, so results run from 0 to width.
  return static_cast<int>(std::round(width * (mark - left) / (right - left)));
}

void DrawNotebook::UpdateCoords(QSize size, std::pair<double, double> coords,
                                std::optional<areas::Calc::Bar> line)
{
  m_marks.clear();
  if (!m_data)
    return;
  const auto [left, right] = coords;
  if (size.width() <= 0 || !(right > left))
    return;

  // Top edge of the icon: a line from 100 to 140 has its middle at 120, so the row is 112.
  const int row = line ? (line->a + line->b) / 2 - kIconSize / 2 : 0;
  // Rounded outwards because the query takes whole numbers: 10.4 to 20.6 asks for 10 to 21.
  // MarkColumn then tests against the exact range and drops a mark at 10.
  const int from = static_cast<int>(std::floor(left));
  const int to = static_cast<int>(std::ceil(right));
  m_data->GetNotebook()->GetRecords(from, to, [&](const quorvex_data_lib::NotebookRecord& rec) {
    const auto x = MarkColumn(size.width(), rec.mark_coord, left, right);
    if (!x)
      return;
    m_marks.push_back({*x, QRect(*x - kIconSize / 2, row, kIconSize, kIconSize), rec.id});
  });
}

const quorvex_data_lib::NotebookRecord* DrawNotebook::find(int id) const
{
  if (!m_data)
    return nullptr;
  const auto& records = m_data->GetNotebook()->records();
  const auto it = records.find(id);
  return it == records.end() ? nullptr : &it->second;
}

void DrawNotebook::Draw(QSize size, QPainter& painter) const
{
  painter.save();
  const QPixmap pixmap = m_icon.pixmap(QSize(kIconSize, kIconSize), QIcon::Normal, QIcon::Off);
  for (const auto& mark : m_marks) {
    const auto* rec = find(mark.id);
    if (!rec)
      continue;
    const QColor color = rec->included ? QColor(Qt::red) : kDraftColor;
    painter.setPen(QPen(QBrush(color), 1, Qt::DotLine));
    // Through the middle of the mark's column: a line on the column's edge lands in the column
    // on its left under the OpenGL paint engine and on its right under the raster one.
    const double x = mark.x + 0.5;
    painter.drawLine(QLineF(x, 0, x, size.height()));
    // Without an icon the dotted line is still drawn.
    if (!pixmap.isNull())
      painter.drawPixmap(mark.rect.topLeft(), pixmap);
  }
  painter.restore();
}

const quorvex_data_lib::NotebookRecord* DrawNotebook::pt2crecord(const QPoint& pt) const
{
  // Where icons overlap, the earlier mark wins; one whose record is gone is passed over, so a mark
  // beneath it can still be hit.
  for (const auto& mark : m_marks) {
    if (!mark.rect.contains(pt))
      continue;
    if (const auto* rec = find(mark.id))
      return rec;
  }
  return nullptr;
}

void DrawNotebook::mouseMoveEvent(QWidget* view, const QPoint& pos) const
{
  if (const auto* rec = pt2crecord(pos))
    QToolTip::showText(QCursor::pos(), Describe(*rec), view);
}

QString DrawNotebook::Describe(const quorvex_data_lib::NotebookRecord& record)
{
  QString thread;
  if (record.thread < 0)
    thread = tr("Left");
  else if (record.thread > 0)
    thread = tr("Right");

  // Zero leaves the cell blank, as it does for the thread above.
  QString speed;
  if (record.speed_limit < 0)
    speed = tr("Close");
  else if (record.speed_limit > 0)
    speed = QString::number(record.speed_limit);

  std::string channels;
  for (const auto& name : record.channel) {
    if (!channels.empty())
      channels += ",";
    channels += name;
  }

  QString text = "<table border='0' cellspacing='2' cellpadding='0'>";
  text += "<tr><th colspan='2'>" + (record.included ? tr("Report") : tr("Draft")) + "</th></tr>";
  text += make_row(tr("Type"), escaped(record.ntb_type));
  // Kilometres, then whole metres padded to three digits: km 12 with mm 45678 gives "12.045".
  text += make_row(tr("Coordinate"),
                   utils::from_utf8(fmt::format("{}.{:03d}", record.km, record.mm / 1000)));
  text += make_row(tr("Thread"), thread);
  text += make_row(tr("Defect Code"), escaped(record.defect_code));
  text += make_row(tr("Description"), escaped(record.description));
  text += make_row(tr("Action"), escaped(record.action));
  text += make_row(tr("Placement"), escaped(record.placement));
  text += make_row(tr("Exam"), escaped(record.exam));
  text += make_row(tr("Speed Limit"), speed);
  text += make_row(tr("Channels"), escaped(channels));
  text += "</table>";
  return text;
}

}  // namespace draw_widget
