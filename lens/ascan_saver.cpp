/*
 * Collects one amplitude profile per channel and exports them all as text lines or as a table.
 * AddAscan reduces the samples to the largest amplitude per delay step through make_ascan, and
 * Save or SaveAs later writes those stored profiles. The delay range is fixed at construction, so
 * the profiles of one saver have the same length and can share the table's delay column. Both
 * formats go through write_file, which turns a failed open or write into an exception.
 */
#include "lens/ascan_saver.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "utils/text_conversion.h"

namespace {

// SaveAs reads the extension back out of the chosen entry, so each entry needs its "*.ext"
// pattern.
const char* kFilter = "txt (*.txt);;csv (*.csv)";

// A channel's label as one field of one line.
QString field_text(const std::string& utf8)
{
  QString text = utils::from_utf8(utf8);
  text.replace(QLatin1Char(';'), QLatin1Char(','));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// The extension a filter such as "csv (*.csv)" adds, with its dot; empty when it names none.
QString filter_extension(const QString& filter)
{
  // In "csv (*.csv)" the star is at 5 and the scan stops at 10, on the bracket, so the four
  // characters from 6 are taken: ".csv".
  const int star = filter.indexOf(QLatin1String("*."));
  if (star < 0)
    return QString();
  int end = star + 2;
  while (end < filter.size() && filter[end].isLetterOrNumber())
    ++end;
  return filter.mid(star + 1, end - star - 1);
}

// Opens `path`, lets `write` fill the stream, and checks that every byte reached the file.
void write_file(const QString& path, const std::function<void(QTextStream&)>& write)
{
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
    throw std::runtime_error("Script write failed: " + utils::to_utf8(path));
  QTextStream stream(&file);
  stream.setCodec("UTF-8");
  write(stream);
  stream.flush();
  // Both buffers, the stream's and then the file's, are flushed before the verdict, because a full
  // disk may show only then. The result is taken before close(), and the error is read once more
  // afterwards for a failure in closing itself.
  const bool ok =
      stream.status() == QTextStream::Ok && file.flush() && file.error() == QFileDevice::NoError;
  file.close();
  if (!ok || file.error() != QFileDevice::NoError) {
    // A cut export must not pass for a good one; a device or pipe is left alone.
    std::error_code ec;
    // The error_code overloads keep a failed removal from throwing its own exception in place of
    // the one below.
    const std::filesystem::path fs_path = utils::to_path(path);
    if (std::filesystem::is_regular_file(fs_path, ec))
      std::filesystem::remove(fs_path, ec);
    throw std::runtime_error("Failed to write " + utils::to_utf8(path));
  }
}

}  // namespace

AScanSaver::AScanSaver(int min_delay, int max_delay)
    : m_min_delay(min_delay), m_max_delay(max_delay)
{}

void AScanSaver::AddAscan(const data::Channel& channel,
                          const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                          const QColor& color, int shift)
{
  if (samples.empty())
    return;
  Item item;
  item.channel = channel;
  item.samples = samples;
  item.color = color;
  // Widening to 64 bits first keeps the subtraction from overflowing.
  item.coord = int64_t{samples.front().coord} - shift;
  item.ascan = make_ascan(samples, channel.pep_delay + channel.const_delay);
  m_items.push_back(std::move(item));
  // A stable sort leaves items with equal channels in the order they were added.
  std::stable_sort(m_items.begin(), m_items.end(),
                   [](const Item& a, const Item& b) { return a.channel < b.channel; });
}

std::vector<int>
AScanSaver::make_ascan(const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                       int delay_offset) const
{
  // Both limits are included, so there are span + 1 steps, and equal limits still give one. The
  // check comes before the allocation and bounds its size. With range 0 to 3 and offset 10, a
  // sample at delay 12 lands in step 2, and one at delay 20 is clamped into step 3. Steps without
  // samples stay 0.
  const int64_t span = int64_t{m_max_delay} - m_min_delay;
  if (span < 0 || span > kMaxDelaySpan)
    return {};
  std::vector<int> ascan(static_cast<size_t>(span) + 1, 0);
  for (const auto& sample : samples) {
    const int64_t d =
        std::clamp<int64_t>(int64_t{sample.delay} - delay_offset, m_min_delay, m_max_delay);
    int& entry = ascan[static_cast<size_t>(d - m_min_delay)];
    entry = std::max(entry, static_cast<int>(sample.ampl));
  }
  return ascan;
}

void AScanSaver::Save(const utils::Dialogs& dialogs) const
{
  // Checked before the dialog opens, so the user is not asked for a name when there is nothing to
  // write.
  if (!(m_min_delay < m_max_delay) || m_items.empty())
    return;
  QString selected;
  const QString path = dialogs.SaveFile(nullptr, QStringLiteral("Save ascan"), QString(),
                                        QString::fromLatin1(kFilter), &selected);
  if (path.isEmpty())
    return;
  SaveAs(path, selected);
}

void AScanSaver::SaveAs(QString path, const QString& selected_filter) const
{
  if (int64_t{m_max_delay} - m_min_delay > kMaxDelaySpan)
    throw std::runtime_error("The delay range is too wide to save");
  // The save dialog does not add the filter's extension everywhere.
  if (QFileInfo(path).suffix().isEmpty()) {
    // With the csv filter, "scan" and "scan." both become "scan.csv"; the dot already typed is not
    // doubled. A name such as "scan.v2" counts as having an extension and is refused below.
    QString ext = filter_extension(selected_filter);
    if (ext.isEmpty())
      ext = QStringLiteral(".txt");
    if (!path.endsWith(QLatin1Char('.')))
      path += ext;
    else
      path += ext.mid(1);
  }
  if (path.endsWith(QLatin1String(".txt")))
    save_txt(path);
  else if (path.endsWith(QLatin1String(".csv")))
    save_csv(path);
  else
    throw std::runtime_error("Unknown file type, choose .txt or .csv: " + utils::to_utf8(path));
}

void AScanSaver::save_txt(const QString& path) const
{
  write_file(path, [&](QTextStream& out) {
    for (const Item& item : m_items) {
      out << field_text(item.channel.display_name) << ' ' << item.coord << " (" << m_min_delay
          << '-' << m_max_delay << "): ";
      for (int a : item.ascan)
        out << a << ',';
      out << Qt::endl;
    }
  });
}

void AScanSaver::save_csv(const QString& path) const
{
  // Header and rows end each field with ';', so their columns line up. The first item's profile
  // sets the number of rows, and with none only the header line is written. With min_delay 5, the
  // row for i = 2 starts with "7;".
  write_file(path, [&](QTextStream& out) {
    out << "#delay;";
    for (const Item& item : m_items)
      out << field_text(item.channel.display_name) << ' ' << item.coord << ';';
    out << Qt::endl;
    if (m_items.empty() || m_items.front().ascan.empty())
      return;
    for (size_t i = 0; i < m_items.front().ascan.size(); ++i) {
      out << (int64_t{m_min_delay} + static_cast<int64_t>(i)) << ';';
      for (const Item& item : m_items)
        out << (i < item.ascan.size() ? item.ascan[i] : 0) << ';';
      out << Qt::endl;
    }
  });
}
