#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QString>

#include "channels/channel.h"
#include "quorvex_data_lib/records.h"
#include "utils/dialogs.h"

// Writes the A-scans shown in the lens window to a file the user names, as plain text (".txt")
// or as a semicolon-separated table (".csv"). One saver per export, over the lens's delay range;
// one item per shown channel, kept in channel-key order.
//
// Text: one line per channel, "<rail:name> <coord> (<min>-<max>): a0,a1,...,an," .
// Table: "#delay;<rail:name> <coord>;..." then one row per delay step, "<delay>;a;b;...;" .
// Here a_i is the largest amplitude in delay step min + i (samples outside the range count in
// the first or last step), coord the first sample's coordinate minus the channel shift. Files
// are UTF-8; a ';' in a channel name becomes ',' and a line break a space, so names never split
// fields or lines.
//
// Failures are thrown as std::runtime_error for the caller to show: a file that cannot be opened
// ("Script write failed: <path>"), a write that fails part-way (the cut file is removed), a
// name with an extension other than .txt or .csv, a delay range wider than a 16-bit delay spans.
// A name without an extension gets the one of the filter chosen in the dialog. Cancelling, no
// items or an empty or inverted range end the export silently. GUI thread only.
class AScanSaver
{
public:
  struct Item
  {
    data::Channel channel;
    std::vector<quorvex_data_lib::Ultrasound::Sample> samples;
    QColor color;
    std::vector<int> ascan;
    int64_t coord = 0;
  };

  static constexpr int64_t kMaxDelaySpan = 65535;

  AScanSaver(int min_delay, int max_delay);

  // Nothing for an empty sample list; otherwise appends an item and keeps the items sorted by key.
  void AddAscan(const data::Channel& channel,
                const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                const QColor& color, int shift);
  // Largest amplitude per delay step, min_delay upward; empty when the range is empty, inverted
  // or wider than kMaxDelaySpan.
  std::vector<int> make_ascan(const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                              int delay_offset) const;

  // Asks for the file name (dialogs.SaveFile, caption "Save ascan") and writes it.
  void Save(const utils::Dialogs& dialogs) const;
  // Writes `path` in the format of its extension (".txt" or ".csv", case-sensitive); a name
  // without an extension takes the one of `selected_filter` (the text format when none).
  void SaveAs(QString path, const QString& selected_filter) const;
  void save_txt(const QString& path) const;
  void save_csv(const QString& path) const;

  const std::vector<Item>& items() const { return m_items; }

private:
  std::vector<Item> m_items;
  int m_min_delay;
  int m_max_delay;
};
