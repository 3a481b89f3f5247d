/*
 * Turns one recording into what the table shows and how its rows are matched and ordered, column
 * by column. Text picks the field by column number and formats coordinates and times through the
 * two helpers. Accept searches that same formatted text, so a filter matches what the user sees.
 * Cmp instead orders by the stored values through compare(), so times and coordinates sort as
 * numbers. The switches in Text and compare() must therefore keep the same column numbering.
 */
#include "known_data/known_data_show.h"

#include <ctime>

#include <QStringList>
#include <fmt/format.h>

#include "utils/text_conversion.h"

namespace {

// c_str() ends the text at its first NUL byte; the comparisons below still use the whole string.
QString utf8_until_nul(const std::string& text)
{
  return utils::from_utf8(text.c_str());
}

// Negative when a < b, 0 when equal, positive when a > b.
int compare(const quorvex_data_lib::DataInfo& a, const quorvex_data_lib::DataInfo& b, int column)
{
  auto three_way = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // The pair orders by kilometre first, then by millimetre. An empty optional is less than a
  // filled one, which puts absent coordinates before present ones.
  auto coord_key = [](const std::optional<quorvex_data_lib::PathCoord>& c) {
    return c ? std::optional<std::pair<int32_t, int32_t>>({c->km, c->mm}) : std::nullopt;
  };
  switch (column) {
  case 0:
    return a.name.compare(b.name);
  case 1:
    return a.direction_name.compare(b.direction_name);
  case 2:
    return a.direction_code.compare(b.direction_code);
  case 3:
    return a.way_name.compare(b.way_name);
  case 4:
    return a.way_code.compare(b.way_code);
  case 5:
    return three_way(coord_key(a.start_coord), coord_key(b.start_coord));
  case 6:
    return three_way(coord_key(a.end_coord), coord_key(b.end_coord));
  case 7:
    return three_way(a.start_time, b.start_time);
  case 8:
    return three_way(a.end_time, b.end_time);
  case 9:
    return a.local_path.compare(b.local_path);
  default:
    return 0;
  }
}

}  // namespace

QString KnowDataShown::pathCoord2QString(const std::optional<quorvex_data_lib::PathCoord>& coord)
{
  if (!coord)
    return {};
  // Integer division drops the part below a metre, and the padding keeps three digits: km 7 with
  // mm 45678 gives "7.045".
  return utils::from_utf8(fmt::format("{}.{:03d}", coord->km, coord->mm / 1000));
}

QString KnowDataShown::timet2QString(const std::optional<int64_t>& seconds)
{
  if (!seconds)
    return {};
  const std::time_t t = static_cast<std::time_t>(*seconds);
  std::tm local{};
  char buffer[128];
  // A time the conversion rejects (or that does not fit the calendar) shows as its seconds.
  if (static_cast<int64_t>(t) != *seconds || !localtime_r(&t, &local) ||
      std::strftime(buffer, sizeof buffer, "%Y.%m.%d %H:%M", &local) == 0)
    return QString::number(*seconds);
  return utils::from_utf8(buffer);
}

QString KnowDataShown::Text(int column, const quorvex_data_lib::DataInfo& info)
{
  switch (column) {
  case 0:
    return utf8_until_nul(info.name);
  case 1:
    return utf8_until_nul(info.direction_name);
  case 2:
    return utf8_until_nul(info.direction_code);
  case 3:
    return utf8_until_nul(info.way_name);
  case 4:
    return utf8_until_nul(info.way_code);
  case 5:
    return pathCoord2QString(info.start_coord);
  case 6:
    return pathCoord2QString(info.end_coord);
  case 7:
    return timet2QString(info.start_time);
  case 8:
    return timet2QString(info.end_time);
  case 9:
    // The path's bytes as UTF-8; a sequence that is not valid UTF-8 shows as replacement marks.
    return utils::to_qstring(info.local_path);
  default:
    return {};
  }
}

int KnowDataShown::Alignment(int column)
{
  return (column == 5 || column == 6) ? int(Qt::AlignRight) : int(Qt::AlignLeft);
}

// A filter past the last column meets the empty text that Text returns there, so a non-empty one
// rejects the record.
bool KnowDataShown::Accept(const quorvex_data_lib::DataInfo& info, const QStringList& filters)
{
  for (int i = 0; i < filters.size(); ++i) {
    const QString& filter = filters[i];
    if (filter.isEmpty())
      continue;
    if (Text(i, info).indexOf(filter, 0, Qt::CaseInsensitive) == -1)
      return false;
  }
  return true;
}

bool KnowDataShown::Cmp::operator()(const quorvex_data_lib::DataInfo* a,
                                    const quorvex_data_lib::DataInfo* b) const
{
  if (m_column < 0 || m_column >= kColumns)
    return false;
  if (m_order == Qt::DescendingOrder)
    return compare(*a, *b, m_column) < 0;
  // The arguments are swapped rather than the result negated, so equal records are less in neither
  // direction, as a sort requires. With begin times 100 and 200, the record with 200 comes first
  // here.
  return compare(*b, *a, m_column) < 0;
}
