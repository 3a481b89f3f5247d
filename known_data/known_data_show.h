#pragma once

#include <QString>
#include <Qt>

#include "quorvex_data_lib/records.h"

// How one recording of the known-data list shows in the table: the cell text, the alignment and
// the order of each of the ten columns (0 name, 1 direction name, 2 direction code, 3 way name,
// 4 way code, 5 start coordinate, 6 finish coordinate, 7 begin time, 8 end time, 9 path).
// Stateless; GUI thread or any other.
class KnowDataShown
{
public:
  static constexpr int kColumns = 10;

  // The cell text; empty for an absent value and for a column outside 0..kColumns-1. Coordinates
  // show as "km.metres" ("123.045": the millimetres below a metre are not shown); times as the
  // machine's local time "YYYY.MM.DD HH:MM", or as the plain count of seconds when the local-time
  // conversion rejects the value; the path as its bytes read as UTF-8.
  static QString Text(int column, const quorvex_data_lib::DataInfo& info);
  // Qt::AlignRight for the two coordinate columns, Qt::AlignLeft for the others.
  static int Alignment(int column);
  // True when every non-empty filter (filter i for column i) occurs in that column's cell text,
  // ignoring case.
  static bool Accept(const quorvex_data_lib::DataInfo& info, const QStringList& filters);

  static QString pathCoord2QString(const std::optional<quorvex_data_lib::PathCoord>& coord);
  static QString timet2QString(const std::optional<int64_t>& seconds);

  // Less-than over two records by one column. The orders are reversed on purpose:
  // Qt::DescendingOrder arranges from the least value to the greatest, every other order from
  // the greatest to the least. Strings compare by their bytes (case-sensitive), absent
  // coordinates and times come before present ones, paths by the file-system path comparison.
  // A column outside 0..kColumns-1 compares nothing (always false).
  // Why reversed: the list is read newest first, and a first header click gives AscendingOrder.
  class Cmp
  {
  public:
    Cmp(int column, Qt::SortOrder order) : m_column(column), m_order(order) {}
    bool operator()(const quorvex_data_lib::DataInfo* a, const quorvex_data_lib::DataInfo* b) const;

  private:
    int m_column;
    Qt::SortOrder m_order;
  };
};
