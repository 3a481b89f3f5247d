/*
 * Checks how echo samples are gathered per channel over a delay range and written as text lines or
 * as a semicolon-separated table. The fixture swaps the save dialog for a function that returns a
 * path in a temporary folder and counts how often it is asked. A test sets the answer, calls Save
 * and reads the file back, so the choice of format by extension or dialog filter is covered as
 * well. Failures are expected as exceptions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "utils/dialogs.h"
#include "lens/ascan_saver.h"
#include "support/channel_builder.h"
#include "support/files.h"

namespace {

using Sample = quorvex_data_lib::Ultrasound::Sample;

// A channel as the export names it, with its fixed delays.
data::Channel channel(int rail, int num, const std::string& name, int pep = 0, int constant = 0)
{
  return test_support::ChannelBuilder(rail, num).name(name).offsets(pep, constant);
}

std::string read(const QString& path)
{
  return test_support::read_file(path.toStdString());
}

// Channel 2:58 (offset 5, shift 10) is added before 1:58 and must still come second.
AScanSaver two_channels()
{
  // Four delay steps, 10 to 13. For 2:58 delay 17 - 5 = 12 gets 9, 18 - 5 = 13 gets 2, and the
  // coordinate is 12350 - 10 = 12340. For 1:58 delay 12 occurs twice, with 17 and 4, and 17 is
  // written. Delays 3 - 5 = -2 and 40 lie outside the range and do not alter the expected values.
  AScanSaver saver(10, 13);
  saver.AddAscan(channel(2, 1, "58", 2, 3), {{12350, 17, 9}, {12350, 18, 2}, {12350, 3, 0}},
                 Qt::blue, 10);
  saver.AddAscan(channel(1, 3, "58"),
                 {{12345, 11, 5}, {12345, 12, 17}, {12345, 12, 4}, {12345, 13, 3}, {12345, 40, 1}},
                 Qt::red, 0);
  // A channel without samples adds no item, so callers find two items, not three.
  saver.AddAscan(channel(1, 1, "empty"), {}, Qt::black, 0);
  return saver;
}

class AScanSaverTest : public ::testing::Test
{
protected:
  // Answers the save dialog with `name` inside the temporary folder and `filter`.
  void answer(const QString& name, const QString& filter = QString())
  {
    // The name and filter are captured by value because the function runs later, when the caller's
    // temporaries are gone.
    dialogs.save_file = [this, name, filter](QWidget* parent, const QString& caption,
                                             const QString& start, const QString& filters,
                                             QString* selected) {
      EXPECT_EQ(parent, nullptr);
      EXPECT_EQ(caption, QStringLiteral("Save ascan"));
      EXPECT_TRUE(start.isEmpty());
      EXPECT_EQ(filters, QStringLiteral("txt (*.txt);;csv (*.csv)"));
      ++asked;
      if (selected)
        *selected = filter;
      // An empty path is what a cancelled dialog returns.
      return name.isEmpty() ? QString() : dir.filePath(name);
    };
  }

  utils::Dialogs dialogs;
  QTemporaryDir dir;
  int asked = 0;
};

TEST_F(AScanSaverTest, BothFormatsInKeyOrder)
{
  const AScanSaver saver = two_channels();
  ASSERT_EQ(saver.items().size(), 2u);
  answer(QStringLiteral("a.txt"));
  saver.Save(dialogs);
  EXPECT_EQ(read(dir.filePath("a.txt")),
            "1:58 12345 (10-13): 0,5,17,3,\n2:58 12340 (10-13): 0,0,9,2,\n");
  answer(QStringLiteral("a.csv"));
  saver.Save(dialogs);
  // One row per delay and one column per channel: delay 12 gives 17 for 1:58 and 9 for 2:58.
  EXPECT_EQ(read(dir.filePath("a.csv")),
            "#delay;1:58 12345;2:58 12340;\n10;0;0;\n11;5;0;\n12;17;9;\n13;3;2;\n");
}

TEST_F(AScanSaverTest, NegativeCoordinateAndNamesThatWouldSplitFields)
{
  AScanSaver saver(0, 1);
  saver.AddAscan(channel(1, 1, "a;b\nc"), {{-5, 1, 7}}, Qt::red, 3);
  answer(QStringLiteral("n.csv"));
  saver.Save(dialogs);
  // The semicolon in the name becomes a comma and the line break a space, so the header keeps its
  // two fields. The coordinate is -5 - 3 = -8.
  EXPECT_EQ(read(dir.filePath("n.csv")), "#delay;1:a,b c -8;\n0;0;\n1;7;\n");
}

TEST_F(AScanSaverTest, CyrillicNamesAreWrittenAsUtf8)
{
  AScanSaver saver(0, 1);
  saver.AddAscan(channel(1, 1, "Кан"), {{1, 0, 2}}, Qt::red, 0);
  answer(QStringLiteral("отчёт.txt"));
  saver.Save(dialogs);
  EXPECT_EQ(read(dir.filePath(QStringLiteral("отчёт.txt"))), "1:Кан 1 (0-1): 2,0,\n");
}

TEST_F(AScanSaverTest, ExtensionTable)
{
  struct Case
  {
    const char* typed;
    const char* filter;
    const char* written;  // null: nothing written and an error
  };
  // A missing extension is taken from the filter, or is txt without one. A typed extension wins
  // over the filter, as x4.txt shows, and must be lower case.
  const Case cases[] = {
      {"x1", "csv (*.csv)", "x1.csv"},
      {"x2", "txt (*.txt)", "x2.txt"},
      {"x3", "", "x3.txt"},
      {"x4.txt", "csv (*.csv)", "x4.txt"},
      {"x5.TXT", "txt (*.txt)", nullptr},
      {"x6.dat", "txt (*.txt)", nullptr},
      {"x7.Csv", "csv (*.csv)", nullptr},
  };
  const AScanSaver saver = two_channels();
  for (const Case& c : cases) {
    answer(QString::fromUtf8(c.typed), QString::fromUtf8(c.filter));
    if (c.written) {
      saver.Save(dialogs);
      EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8(c.written)))) << c.typed;
    } else {
      EXPECT_THROW(saver.Save(dialogs), std::runtime_error) << c.typed;
    }
  }
  // Four accepted names, four files: the refused ones leave nothing behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

TEST_F(AScanSaverTest, NothingToSaveAsksNothing)
{
  answer(QStringLiteral("never.txt"));
  AScanSaver(10, 10).Save(dialogs);
  AScanSaver(13, 10).Save(dialogs);
  AScanSaver(0, 10).Save(dialogs);  // no items
  // This saver has an item, so only its inverted range can stop it before the dialog.
  AScanSaver inverted(13, 10);
  inverted.AddAscan(channel(1, 1, "a"), {{1, 1, 1}}, Qt::red, 0);
  inverted.Save(dialogs);
  EXPECT_EQ(asked, 0);
  answer(QString());  // cancelled
  two_channels().Save(dialogs);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(AScanSaverTest, OpenAndWriteFailuresAreThrown)
{
  const AScanSaver saver = two_channels();
  const QString missing = dir.filePath(QStringLiteral("no/such/folder/a.txt"));
  // Caught by hand rather than with EXPECT_THROW because the message must name the path.
  try {
    saver.save_txt(missing);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Script write failed: " + missing.toStdString());
  }
  // On Linux this device opens normally and fails on writing, which covers errors that come after
  // a successful open.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_THROW(saver.save_txt(QStringLiteral("/dev/full")), std::runtime_error);
    EXPECT_THROW(saver.save_csv(QStringLiteral("/dev/full")), std::runtime_error);
    // A failed save must not remove its target.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
}

TEST_F(AScanSaverTest, RangeBeyondSixteenBitDelaysIsRefusedWithoutAllocating)
{
  // The range spans 4294967296 steps, more than a 32-bit count can hold.
  AScanSaver saver(INT32_MIN, INT32_MAX);
  saver.AddAscan(channel(1, 1, "a"), {{1, 1, 1}}, Qt::red, 0);
  ASSERT_EQ(saver.items().size(), 1u);
  // The item is kept with no bins; the refusal comes only when saving, as an exception and without
  // a file.
  EXPECT_TRUE(saver.items().front().ascan.empty());
  answer(QStringLiteral("wide.txt"));
  EXPECT_THROW(saver.Save(dialogs), std::runtime_error);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("wide.txt"))));
}

}  // namespace
