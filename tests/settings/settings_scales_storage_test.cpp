/*
 * Checks how scale presets are kept in an INI file and read back, also when the file was written
 * by hand. The fixture deletes the one file the tests share before each of them, so no test sees
 * another's presets. Some tests save through ScalesStorage and look at the single keys with
 * QSettings, while others write raw text and judge what load() returns. Values are millimetres in
 * memory and whole metres in the file.
 */
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include "settings/app_data_path.h"
#include "settings/scales_storage.h"

namespace {

using settings::ScalePreset;
using settings::ScalesStorage;

QString scales_file()
{
  return settings::app_data_file(QStringLiteral("scales.ini"));
}

class ScalesStorageTest : public testing::Test
{
protected:
  void SetUp() override { QFile::remove(scales_file()); }
};

TEST_F(ScalesStorageTest, MissingFileGivesAnEmptyList)
{
  EXPECT_TRUE(ScalesStorage::load().empty());
}

TEST_F(ScalesStorageTest, WholeMetresSurviveAndShortcutsRoundTrip)
{
  // The file holds whole metres, so 1500 is written as 1 and loads as 1000, while 999 is written
  // as 0 and loads as 0.
  ScalesStorage::save({{1500, QKeySequence(QStringLiteral("Ctrl+1"))},
                       {15000, QKeySequence()},
                       {999, QKeySequence(QStringLiteral("Alt+Shift+F2"))}});
  {
    QSettings file(scales_file(), QSettings::IniFormat);
    EXPECT_EQ(file.value("scales/size").toInt(), 3);
    EXPECT_EQ(file.value("scales/1/m").toInt(), 1);
    EXPECT_EQ(file.value("scales/1/key").toString(), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(file.value("scales/2/m").toInt(), 15);
    EXPECT_EQ(file.value("scales/2/key").toString(), QString());
    EXPECT_EQ(file.value("scales/3/m").toInt(), 0);
  }
  const std::vector<ScalePreset> expected{{1000, QKeySequence(QStringLiteral("Ctrl+1"))},
                                          {15000, QKeySequence()},
                                          {0, QKeySequence(QStringLiteral("Alt+Shift+F2"))}};
  EXPECT_EQ(ScalesStorage::load(), expected);
}

TEST_F(ScalesStorageTest, SavingAnEmptyListLeavesAnEmptyArray)
{
  ScalesStorage::save({{5000, QKeySequence()}});
  ScalesStorage::save({});
  QSettings file(scales_file(), QSettings::IniFormat);
  // Compared as text, because toInt() would give 0 for a missing key too.
  EXPECT_EQ(file.value("scales/size").toString(), QStringLiteral("0"));
  EXPECT_FALSE(file.contains("scales/1/m"));
  EXPECT_TRUE(ScalesStorage::load().empty());
}

TEST_F(ScalesStorageTest, AtMostOneHundredPresetsAreReadAndWritten)
{
  {
    QFile f(scales_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size claims fifty million entries. The scope closes the file, so the text is on disk
    // before load() opens it.
    f.write("[scales]\nsize=50000000\n1\\m=2\n50000000\\m=3\n");
  }
  std::vector<ScalePreset> presets = ScalesStorage::load();
  ASSERT_EQ(presets.size(), size_t(ScalesStorage::kMaxPresets));
  EXPECT_EQ(presets.front().value, 2000);
  presets.resize(500, presets.front());
  ScalesStorage::save(presets);
  EXPECT_EQ(ScalesStorage::load().size(), size_t(ScalesStorage::kMaxPresets));
}

TEST_F(ScalesStorageTest, HandEditedValuesLoadWithoutOverflow)
{
  {
    QFile f(scales_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text and negative metres become 0, and 3000000 m stops at 1000000 mm. 2147483647 times 1000
    // does not fit an int, so the limit has to hold without that product being formed in int.
    f.write("[scales]\nsize=5\n1\\m=word\n1\\key=Ctrl+2\n2\\m=3000000\n3\\m=-7\n"
            "4\\m=2147483647\n5\\m=20\n5\\key=\n");
  }
  const std::vector<ScalePreset> expected{{0, QKeySequence(QStringLiteral("Ctrl+2"))},
                                          {1000000, QKeySequence()},
                                          {0, QKeySequence()},
                                          {1000000, QKeySequence()},
                                          {20000, QKeySequence()}};
  EXPECT_EQ(ScalesStorage::load(), expected);
}

}  // namespace
