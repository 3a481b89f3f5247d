/*
 * Checks how shift tables are stored, one INI file per scheme, and where values come from when a
 * file has none to offer. Load reads the scheme's file and falls back to the passport's channels
 * if that yields no item, while load_scheme_file reads the file alone and load_psp the passport
 * alone. The tests write files through Save or directly with QSettings, then compare tables, keys
 * and file names. Out of range values and failed writes are checked by the lines they leave on
 * stderr. All files lie in one folder, which the fixture deletes before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "channels/channels.h"
#include "quorvex_data_lib/records.h"
#include "shifts/shift_storage.h"
#include "support/channel_builder.h"

namespace {

using shifts::Shifts;
using shifts::Storage;

// The passport's channels with their default shifts: echoes, multimagnetic and magnetic.
data::Channels Passport()
{
  using test_support::ChannelBuilder;
  // The tests rely on these numbers. Of the three types, the first gives an item that is not
  // continuous and the other two give continuous ones.
  quorvex_data_lib::DataInfo info;
  info.channels = {ChannelBuilder(1, 1).name("c").type(data::Channel::AMPL_DELAY).shifts(20, 5),
                   ChannelBuilder(1, 30).name("c").type(data::Channel::MULTIMAGNETIC).shifts(-7, 0),
                   ChannelBuilder(2, 3).name("c").type(data::Channel::MAGNETIC).shifts(11, 2)};
  return data::Channels(info);
}

struct ShiftStorageTest : testing::Test
{
  // The folder itself goes too, so a test that prepares a file by hand creates the folder again
  // first.
  void SetUp() override { QDir(Storage::folder()).removeRecursively(); }

  static QString Path(const std::string& scheme) { return Storage::file_path(scheme); }
};

TEST_F(ShiftStorageTest, FolderIsUnderTheApplicationDataLocation)
{
  EXPECT_EQ(Storage::folder(),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/shifts");
  EXPECT_TRUE(Storage::folder().contains("Kestrin/Quorvex")) << Storage::folder().toStdString();
  EXPECT_EQ(Path("scheme A"), Storage::folder() + "/scheme A.ini");
  EXPECT_EQ(Path(""), Storage::folder() + "/.ini");
}

TEST_F(ShiftStorageTest, FirstOpenFallsBackToPassportAndCloseWritesIt)
{
  Shifts table;
  // Set before loading, to show that Load neither changes the orientation nor applies its sign to
  // the passport's numbers.
  table.SetOrientation(data::eBoiler);
  Storage::Load("s1", Passport(), table);
  EXPECT_TRUE(QDir(Storage::folder()).exists());
  // Loading creates the folder but no file; the file appears only with Save.
  EXPECT_FALSE(QFileInfo::exists(Path("s1")));
  ASSERT_EQ(table.items().size(), 3u);
  EXPECT_EQ(table.items().at({1, 1}).shift, 20);  // stored as passport numbers, no sign rule
  EXPECT_EQ(table.items().at({1, 1}).group, 5);
  EXPECT_FALSE(table.items().at({1, 1}).continues);
  EXPECT_TRUE(table.items().at({1, 30}).continues);
  EXPECT_TRUE(table.items().at({2, 3}).continues);
  EXPECT_FALSE(table.items().at({2, 3}).alt);
  EXPECT_EQ(table.orientation(), data::eBoiler);

  Storage::Save("s1", table);
  QSettings file(Path("s1"), QSettings::IniFormat);
  EXPECT_EQ(file.childGroups(), (QStringList{"1_1", "1_30", "2_3"}));
  EXPECT_EQ(file.value("1_1/shift").toInt(), 20);
  EXPECT_EQ(file.value("1_1/group").toInt(), 5);
  // An item without an alternative gets no key at all, so that loading can tell a missing
  // alternative from one of 0.
  EXPECT_FALSE(file.contains("1_1/alt"));
  EXPECT_EQ(file.value("1_30/continues").toString(), "true");
  EXPECT_EQ(file.value("1_1/continues").toString(), "false");
}

TEST_F(ShiftStorageTest, RoundTripWithAlternativeShifts)
{
  Shifts table;
  table.items()[{1, 1}].shift = 20;
  table.items()[{1, 1}].alt = 30;
  table.items()[{1, 2}].shift = 20;
  table.items()[{1, 2}].alt = 20;  // equal to the regular shift: not written
  // A negative rail has to survive as well, although its minus becomes part of the group name.
  table.items()[{-1, 4}].group = -9;
  table.items()[{-1, 4}].continues = true;
  Storage::Save("round", table);
  QSettings file(Path("round"), QSettings::IniFormat);
  EXPECT_EQ(file.value("1_1/alt").toInt(), 30);
  EXPECT_FALSE(file.contains("1_2/alt"));

  Shifts loaded;
  Storage::Load("round", Passport(), loaded);
  // The one difference allowed after the round trip is the alternative that equalled its regular
  // shift: 20 beside 20 is not written, so it loads as absent.
  Shifts expected = table;
  expected.items()[{1, 2}].alt.reset();
  EXPECT_TRUE(loaded == expected);
  // Channels of the passport missing from the file get no item.
  EXPECT_EQ(loaded.items().count({2, 3}), 0u);
}

TEST_F(ShiftStorageTest, GroupNameParsing)
{
  QDir().mkpath(Storage::folder());
  {
    // The scope destroys this object, which writes the file out before it is loaded below.
    QSettings file(Path("groups"), QSettings::IniFormat);
    // A usable group name has exactly two parts around one underscore, so "1_5_2" and "15" are
    // skipped. A part that is not a number counts as 0: "_5" becomes {0, 5} and "a_b" becomes {0,
    // 0}. Values follow the same rule, so an alternative of "x" is present with the value 0 and is
    // not treated as absent.
    file.setValue("1_5_2/shift", 1);
    file.setValue("15/shift", 2);
    file.setValue("_5/shift", 3);
    file.setValue("a_b/shift", 4);
    file.setValue("a_b/alt", "x");
    file.setValue("3_4/shift", "nope");
    file.setValue("3_4/group", 6);
  }
  Shifts table;
  ASSERT_TRUE(Storage::load_scheme_file("groups", table));
  ASSERT_EQ(table.items().size(), 3u);
  EXPECT_EQ(table.items().at({0, 5}).shift, 3);
  EXPECT_EQ(table.items().at({0, 0}).shift, 4);
  EXPECT_EQ(table.items().at({0, 0}).alt, 0);
  EXPECT_EQ(table.items().at({3, 4}).shift, 0);
  EXPECT_EQ(table.items().at({3, 4}).group, 6);
  EXPECT_FALSE(table.items().at({3, 4}).continues);
}

TEST_F(ShiftStorageTest, FilesWithoutUsableGroupsFallBackToPassport)
{
  QDir().mkpath(Storage::folder());
  {
    QSettings file(Path("bad"), QSettings::IniFormat);
    file.setValue("1_2_3/shift", 1);
    file.setValue("nothing/shift", 2);
  }
  Shifts table;
  table.items()[{9, 9}].shift = 1;  // cleared by Load
  Storage::Load("bad", Passport(), table);
  // Neither group name has two parts, so the file yields no item and the three passport channels
  // are taken. The item set beforehand is gone too.
  EXPECT_EQ(table.items().size(), 3u);
  EXPECT_EQ(table.items().at({1, 1}).shift, 20);

  // An empty table saves a file without groups, and the next load takes the passport again.
  Storage::Save("empty", Shifts());
  EXPECT_TRUE(QFileInfo::exists(Path("empty")));
  Shifts again;
  Storage::Load("empty", Passport(), again);
  EXPECT_EQ(again.items().size(), 3u);
}

TEST_F(ShiftStorageTest, PassportForChosenKeysKeepsAlternative)
{
  Shifts table;
  table.items()[{1, 1}].shift = 99;
  table.items()[{1, 1}].alt = 77;
  const data::ChannelKeys keys{{1, 1}};
  // With a key set only those channels are taken, so the table does not grow to the passport's
  // three. The shift goes from 99 to 20, and the alternative stays at 77 because the passport has
  // none to offer.
  Storage::load_psp(Passport(), table, &keys);
  EXPECT_EQ(table.items().size(), 1u);
  EXPECT_EQ(table.items().at({1, 1}).shift, 20);
  EXPECT_EQ(table.items().at({1, 1}).alt, 77);
}

// A hand-edited or lying file and a lying passport cannot apply a shift the tuning dialog could
// not show: a value past +-kMaxShift is taken at the bound and named on stderr.
TEST_F(ShiftStorageTest, StoredAndPassportShiftsAreBoundedWhereRead)
{
  QDir().mkpath(Storage::folder());
  struct Case
  {
    const char* text;  // as written in the file
    int32_t read;
  };
  // The bound itself is allowed and 1001 is the first value past it. -3000000000 does not even fit
  // 32 bits: cut down before the check it would wrap to 1294967296 and end at the wrong bound, so
  // it has to be limited while still wide.
  const Case cases[] = {
      {"1000000000", shifts::kMaxShift},
      {"-3000000000", -shifts::kMaxShift},
      {"1001", shifts::kMaxShift},
      {"-1000", -1000},
      {"1000", 1000},
      {"-17", -17},
  };
  {
    QSettings file(Path("wide"), QSettings::IniFormat);
    for (size_t i = 0; i < std::size(cases); ++i) {
      // The position in the list serves as the channel number on rail 1, which is how the loop
      // below finds each case again.
      const QString group = QString("1_%1/").arg(i);
      file.setValue(group + "shift", cases[i].text);
      file.setValue(group + "group", cases[i].text);
      file.setValue(group + "alt", cases[i].text);
    }
  }
  Shifts table;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Storage::load_scheme_file("wide", table));
  const std::string err = testing::internal::GetCapturedStderr();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    const Shifts::Item& item = table.items().at({1, static_cast<int>(i)});
    EXPECT_EQ(item.shift, cases[i].read);
    EXPECT_EQ(item.group, cases[i].read);
    EXPECT_EQ(item.alt, cases[i].read);
  }
  EXPECT_NE(err.find("1_0/shift 1000000000 lies outside -1000..1000 mm; 1000 is used"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 9) << err;  // three bad values, three keys

  quorvex_data_lib::DataInfo info;
  // INT32_MIN has no positive counterpart in 32 bits, so limiting it must not depend on negating
  // it.
  info.channels = {test_support::ChannelBuilder(1, 1).name("c").shifts(1'000'000'000, INT32_MIN),
                   test_support::ChannelBuilder(1, 2).name("c").shifts(-999, 1000)};
  Shifts passport;
  testing::internal::CaptureStderr();
  Storage::load_psp(data::Channels(info), passport, nullptr);
  const std::string psp_err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(passport.items().at({1, 1}).shift, shifts::kMaxShift);
  EXPECT_EQ(passport.items().at({1, 1}).group, -shifts::kMaxShift);
  EXPECT_EQ(passport.items().at({1, 2}).shift, -999);
  EXPECT_EQ(passport.items().at({1, 2}).group, 1000);
  EXPECT_NE(psp_err.find("passport channel 1:c shift 1000000000"), std::string::npos) << psp_err;
  // One line for each of the two values out of range; -999 and 1000 are accepted silently.
  EXPECT_EQ(std::count(psp_err.begin(), psp_err.end(), '\n'), 2) << psp_err;
}

TEST_F(ShiftStorageTest, SchemeNamesStayInsideTheFolder)
{
  struct Case
  {
    std::string scheme;
    QString file;
  };
  // Slashes, backslashes, colons and leading dots are written as percent codes, so a name can
  // neither form a path nor become a hidden file. Dots further on stay as they are: ".hidden.v2"
  // loses only its first one.
  for (const auto& c : std::vector<Case>{{"../x", "%2E%2E%2Fx.ini"},
                                         {"a/b", "a%2Fb.ini"},
                                         {"a\\b", "a%5Cb.ini"},
                                         {"c:evil", "c%3Aevil.ini"},
                                         {".hidden.v2", "%2Ehidden.v2.ini"},
                                         {"plain name-1.2", "plain name-1.2.ini"}}) {
    EXPECT_EQ(Path(c.scheme), Storage::folder() + "/" + c.file) << c.scheme;
    Shifts table;
    table.items()[{1, 1}].shift = 5;
    Storage::Save(c.scheme, table);
    EXPECT_TRUE(QFileInfo::exists(Storage::folder() + "/" + c.file)) << c.scheme;
    Shifts loaded;
    EXPECT_TRUE(Storage::load_scheme_file(c.scheme, loaded));
    EXPECT_TRUE(loaded == table);
  }
  // This is where "../x" would have landed if the name had been used unchanged.
  EXPECT_FALSE(QFileInfo::exists(Storage::folder() + "/../x.ini"));
}

TEST_F(ShiftStorageTest, WriteFailureIsReportedAndNotFatal)
{
  // A folder where the file should be makes every write fail.
  QDir().mkpath(Path("blocked"));
  Shifts table;
  table.items()[{1, 1}].shift = 5;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Storage::save_scheme_file("blocked", table));
  EXPECT_FALSE(Storage::Save("blocked", table));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("shifts::Storage::Save: can not write"), std::string::npos) << err;
  // One line for each of the two failed saves, so Save does not report again what save_scheme_file
  // has already reported.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
}

}  // namespace
