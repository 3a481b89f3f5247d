/*
 * Checks the two settings objects against their real storage: SettingsUser with its INI file, and
 * SettingsState with the native QSettings store. A typical test changes an object, lets its
 * destructor or save() write it, then reads the result through plain QSettings or a second object.
 * Others start from text written by hand, to fix what happens to values that do not convert, to
 * absent keys and to unknown ones. Since the storage outlives each object, the fixture empties
 * both places before every test.
 */
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "settings/app_data_path.h"
#include "settings/settings.h"
#include "support/draw_fields.h"

namespace {

QString user_file()
{
  return settings::app_data_file(QStringLiteral("trelix.ini"));
}

// Every test starts with no user file and an empty native store.
class SettingsTest : public testing::Test
{
protected:
  void SetUp() override
  {
    QFile::remove(user_file());
    // The temporary object writes the cleared store out when it is destroyed at the end of this
    // statement, before the test opens it.
    QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName()).clear();
  }

  void write_user_file(const QByteArray& text)
  {
    // The file is closed when this function returns, so the text is on disk before the caller
    // constructs a settings object.
    QFile f(user_file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
};

TEST_F(SettingsTest, FirstStartHasDefaultsAndFirstSaveWritesEveryKey)
{
  {
    settings::SettingsUser user;
    const DrawParameters& d = user.drawParameters();
    EXPECT_EQ(d.background, QColor(0xe1, 0xfa, 0xfa));
    EXPECT_EQ(d.mm_ampl, 4096);
    EXPECT_EQ(user.generalProperties().proxyPort, 50060);
    EXPECT_EQ(user.generalProperties().initial_scale, 15);
    EXPECT_EQ(user.generalProperties().select_modifiers, 0x02000001);
    EXPECT_EQ(user.lensParameters().clr_grid, QColor(0xa0, 0xa0, 0xa0));
    EXPECT_EQ(user.lensParameters().save_scale, 1);
  }  // the destructor saves

  QSettings file(user_file(), QSettings::IniFormat);
  EXPECT_EQ(file.childGroups(), (QStringList{"common", "draw", "lens"}));
  file.beginGroup("draw");
  // A drawing field added to the record adds a key here, so this count has to change with it.
  EXPECT_EQ(file.childKeys().size(), 24);
  EXPECT_EQ(file.value("background").toString(), QStringLiteral("#e1fafa"));
  EXPECT_EQ(file.value("color_mm_cscan_1").toString(), QStringLiteral("#00ffff"));
  EXPECT_EQ(file.value("color_factor").toDouble(), 1.0);
  file.endGroup();
  file.beginGroup("common");
  EXPECT_EQ(file.childKeys(), (QStringList{"drag_modifiers", "initial_scale", "proxyHost",
                                           "proxyPort", "scale_modifiers", "select_modifiers"}));
  EXPECT_EQ(file.value("select_modifiers").toInt(), 0x02000001);
  file.endGroup();
  file.beginGroup("lens");
  // save_scale has a value in memory but no key here: it is not stored.
  EXPECT_EQ(file.childKeys(), (QStringList{"ascan_ampl_lg", "ascan_bars", "clr_grid", "hws_curve",
                                           "show_ascan_pos", "show_grid"}));
  EXPECT_EQ(file.value("clr_grid").toString(), QStringLiteral("#a0a0a0"));
}

TEST_F(SettingsTest, HandEditedFileLoadsWhatConvertsAndLosesUnboundKeys)
{
  // Each section mixes values that convert with values that do not. A key that is present but does
  // not convert gives zero or an invalid colour, and only an absent key keeps its default:
  // ptsize_max=x loads as 0, while the missing mm_disp stays 1000.
  write_user_file(
      "[extra]\nmine=1\n"
      "[draw]\nbackground=#102030\nmm_ampl=100\nptsize_max=x\ncolor_factor=\nlines=#nothex\n"
      "[common]\nproxyPort=word\nproxyHost=server.local\ninitial_scale=3000000\n"
      "[lens]\nshow_grid=0\nsave_scale=0\n");
  {
    settings::SettingsUser user;
    const DrawParameters& d = user.drawParameters();
    EXPECT_EQ(d.background, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(d.mm_ampl, 100);
    EXPECT_EQ(d.mm_zero, 0);         // absent: default
    EXPECT_EQ(d.mm_disp, 1000);      // absent: default
    EXPECT_EQ(d.ptsize_max, 0);      // not a number
    EXPECT_EQ(d.color_factor, 0.0);  // empty
    EXPECT_FALSE(d.lines.isValid());
    const GeneralProperties& g = user.generalProperties();
    EXPECT_EQ(g.proxyPort, 0);
    EXPECT_EQ(g.proxyHost, QStringLiteral("server.local"));
    // The number is kept as written; the limit comes in only when initial_scale_mm() turns it into
    // millimetres.
    EXPECT_EQ(g.initial_scale, 3000000);
    EXPECT_EQ(g.initial_scale_mm(), GeneralProperties::kMaxScaleMm);
    EXPECT_EQ(user.lensParameters().show_grid, 0);
    EXPECT_EQ(user.lensParameters().save_scale, 1);  // never read from the file
  }
  // The destructor above has rewritten the file by now. The unbound group is gone, and the invalid
  // colour was written as black, the name Qt gives an invalid QColor.
  QSettings file(user_file(), QSettings::IniFormat);
  EXPECT_EQ(file.childGroups(), (QStringList{"common", "draw", "lens"}));
  EXPECT_FALSE(file.contains("lens/save_scale"));
  EXPECT_EQ(file.value("common/proxyHost").toString(), QStringLiteral("server.local"));
  EXPECT_EQ(file.value("draw/lines").toString(), QStringLiteral("#000000"));
}

TEST_F(SettingsTest, EditsInPlaceReachTheFileOnSave)
{
  {
    settings::SettingsUser user;
    user.drawParameters().signal_cross = QColor(1, 2, 3);
    user.generalProperties().drag_modifiers = 0x04000002;
    user.lensParameters().ascan_bars = 0;
    // Set away from its default of 1, so that the 1 read back below shows the change was not
    // stored.
    user.lensParameters().save_scale = 0;
    user.save();
  }
  settings::SettingsUser again;
  EXPECT_EQ(again.drawParameters().signal_cross, QColor(1, 2, 3));
  EXPECT_EQ(again.generalProperties().drag_modifiers, 0x04000002);
  EXPECT_EQ(again.lensParameters().ascan_bars, 0);
  EXPECT_EQ(again.lensParameters().save_scale, 1);
}

// Walks the one list of drawing fields, so a field added to the record is covered as well.
TEST_F(SettingsTest, EveryDrawingFieldRoundTripsThroughTheFileUnderItsKey)
{
  // A field that is not stored can be noticed only if its value here differs from the default,
  // which is why the record is changed throughout before saving.
  const DrawParameters changed = test_support::all_other(DrawParameters{});
  {
    settings::SettingsUser user;
    user.drawParameters() = changed;
    user.save();
  }
  settings::SettingsUser again;
  QSettings file(user_file(), QSettings::IniFormat);
  file.beginGroup("draw");
  QStringList keys;
  // The fields have different types, so the pointer to member is taken as auto and the lambda is
  // instantiated for each type.
  for_each_draw_field([&](const char* key, auto member) {
    keys << QString::fromLatin1(key);
    EXPECT_TRUE(file.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(again.drawParameters().*member, changed.*member) << key;
  });
  EXPECT_TRUE(again.drawParameters() == changed);
  // The keys were gathered in the order of the field list, but childKeys() gives them
  // alphabetically, so they are sorted before the comparison.
  keys.sort();
  EXPECT_EQ(file.childKeys(), keys);
}

TEST(InitialScale, ClampedToTheScaleRangeWithoutOverflow)
{
  // Zero and negative metres give the lower limit of 10 mm, and 1000 m lands exactly on the upper
  // one. The last two cases are the ends of the int range, where multiplying by 1000 in int would
  // overflow. The smallest int is formed by subtraction, because 2147483648 itself does not fit an
  // int.
  const std::pair<int, int> cases[] = {
      {15, 15000},
      {0, 10},
      {-5, 10},
      {1, 1000},
      {1000, 1000000},
      {1001, 1000000},
      {2147483647, 1000000},
      {-2147483647 - 1, 10},
  };
  for (auto [metres, mm] : cases) {
    GeneralProperties g;
    g.initial_scale = metres;
    EXPECT_EQ(g.initial_scale_mm(), mm) << metres;
  }
}

TEST_F(SettingsTest, StateRoundTripsThroughTheNativeStore)
{
  {
    // Nothing calls a save here: the values reach the store when this object goes out of scope.
    settings::SettingsState state;
    EXPECT_TRUE(state.recent_files.isEmpty());
    EXPECT_EQ(state.draw_mode, 0);
    state.recent_files = QStringList{"/d/4.xml", "/d/3.xml", "/d/2.xml", "/d/1.xml"};
    // The length is given because the bytes include a zero, where a plain C string would end.
    state.main_window_geometry = QByteArray("\x01\x02\x00\x03", 4);
    state.language = "ru";
    state.draw_mode = 3;
    state.video_dlg_channels = QStringList{"0", "2"};
  }
  QSettings native(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  EXPECT_EQ(native.childGroups(), QStringList{"state"});
  EXPECT_EQ(native.value("state/recent_files/size").toInt(), 4);

  settings::SettingsState state;
  EXPECT_EQ(state.recent_files, (QStringList{"/d/4.xml", "/d/3.xml", "/d/2.xml", "/d/1.xml"}));
  EXPECT_EQ(state.main_window_geometry, QByteArray("\x01\x02\x00\x03", 4));
  EXPECT_EQ(state.language, QStringLiteral("ru"));
  EXPECT_EQ(state.draw_mode, 3);
  EXPECT_EQ(state.video_dlg_channels, (QStringList{"0", "2"}));
  EXPECT_TRUE(state.know_data_filters.isEmpty());
}

TEST_F(SettingsTest, HandEditedStateLoadsWhatConverts)
{
  // QSettings is asked for the path, since the place of the native store depends on the platform
  // and the user.
  const QString path =
      QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName())
          .fileName();
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The list claims 99999999 items but holds one, and loading has to return just that one. A
    // backslash in the raw text stands for the slash that separates groups in a QSettings key.
    f.write("[state]\ndraw_mode=word\nshift_mode=\nrecent_files\\size=99999999\n"
            "recent_files\\1\\item=/only.xml\nlanguage=ru\nmain_window_geometry=garbage\n");
  }
  settings::SettingsState state;
  EXPECT_EQ(state.draw_mode, 0);
  EXPECT_EQ(state.shift_mode, 0);
  EXPECT_EQ(state.recent_files, QStringList{"/only.xml"});
  EXPECT_EQ(state.language, QStringLiteral("ru"));
  // A byte array has no form to check, so any text is taken over as its bytes.
  EXPECT_EQ(state.main_window_geometry, QByteArray("garbage"));
  EXPECT_TRUE(state.settings_geometry.isEmpty());
}

}  // namespace
