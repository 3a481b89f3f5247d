// The translator's choice of language and the language dialog; what the windows show in Russian
// is app_russian_test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRadioButton>

#include <vector>

#include "utils/dialogs.h"
#include "app/localization.h"
#include "known_data/known_data_filter_header.h"
#include "settings/hotkey_tune_dlg.h"
#include "settings/settings.h"

namespace {

QString tr_in(const char* context, const char* source)
{
  return QCoreApplication::translate(context, source);
}

class LocalizationTest : public testing::Test
{
protected:
  utils::Dialogs answers;
};

// A stored choice is a built-in name exactly; any other value, of any length, counts as nothing
// stored and the system locale decides.
TEST_F(LocalizationTest, StoredChoiceOrSystemLocalePicksTheTranslation)
{
  struct Case
  {
    QString stored;
    const char* system;
    const char* language;
    const char* tune_shifts;
  };
  const char* ru = "Настройка Сведения";
  const char* en = "TuneShifts";
  const Case cases[] = {
      {"", "ru_RU", "ru_RU", ru},
      {"", "en_US", "", en},
      {"", "de_DE", "", en},
      {"ru_RU", "en_US", "ru_RU", ru},
      {"en_EN", "ru_RU", "en_EN", en},
      {"ru", "ru_RU", "ru_RU", ru},
      {"ru", "en_US", "", en},
      {"ru_UA", "ru_RU", "ru_RU", ru},
      {"ru_UA", "de_DE", "", en},
      {"xx_YY", "ru_RU", "ru_RU", ru},
      {"RU_RU", "en_US", "", en},
      {" ru_RU", "en_US", "", en},
      {"ru_RU.qm", "en_US", "", en},
      {"ru_RU_x", "en_US", "", en},
      {":/translations/ru_RU", "en_US", "", en},
      {"../translations/ru_RU", "en_US", "", en},
      {QString(200000, QLatin1Char('a')), "en_US", "", en},
      {"ru_RU" + QString("_x").repeated(100000), "en_US", "", en},
      {"ru_RU" + QString(".x").repeated(100000), "ru_RU", "ru_RU", ru},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.stored.left(24).toStdString() << "' ("
                                    << c.stored.size() << ") on " << c.system);
    EXPECT_EQ(Localization::IsBuiltIn(c.stored), c.stored == "ru_RU" || c.stored == "en_EN");
    {
      Localization translator(*qApp, c.stored, QLocale(c.system));
      EXPECT_EQ(translator.language, QString::fromUtf8(c.language));
      EXPECT_EQ(tr_in("MainWindow", "TuneShifts"), QString::fromUtf8(c.tune_shifts));
    }
    // Gone with its destruction.
    EXPECT_EQ(tr_in("MainWindow", "TuneShifts"), "TuneShifts");
  }
}

TEST_F(LocalizationTest, WindowsShowTheirTextsInRussian)
{
  Localization translator(*qApp, "ru_RU", QLocale("en_US"));
  settings::SettingsState state;
  settings::HotKeyTuneDlg dialog(nullptr, state, {});
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Горячие клавиши"));
  // A class of its own since its signals left the header's nested class: the catalogue follows.
  KnownDataFilterLineEdit filter(nullptr, 0);
  EXPECT_EQ(filter.placeholderText(), QString::fromUtf8("Фильтр"));
}

// The languages are offered by their own names, the one the interface shows selected: English
// when no translation is installed, as on an English or German system.
TEST_F(LocalizationTest, DialogOffersTheBuiltInLanguagesAndReportsOnlyANewChoice)
{
  EXPECT_EQ(Localization::available(), (QStringList{"en_EN", "ru_RU"}));
  EXPECT_EQ(Localization::DisplayName("en_EN"), "English");
  EXPECT_EQ(Localization::DisplayName("ru_RU"), QString::fromUtf8("Русский"));
  struct Case
  {
    const char* installed;  // stored language of the translator
    const char* click;      // "" clicks nothing
    bool accept;
    const char* result;
    bool notice;
    const char* checked;  // the name shown selected
  };
  const Case cases[] = {
      {"ru_RU", "", true, "", false, "Русский"},
      {"ru_RU", "ru_RU", true, "", false, "Русский"},
      {"ru_RU", "en_EN", false, "", false, "Русский"},
      {"ru_RU", "en_EN", true, "en_EN", true, "Русский"},
      {"en_EN", "ru_RU", true, "ru_RU", true, "English"},
      {"", "", true, "", false, "English"},
      {"", "en_EN", true, "", false, "English"},
      {"", "ru_RU", true, "ru_RU", true, "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.installed << " click " << c.click << " " << c.accept);
    Localization translator(*qApp, QString::fromUtf8(c.installed), QLocale("en_US"));
    QStringList checked, offered;
    answers.exec = [&](QDialog* dialog) {
      const auto buttons = dialog->findChildren<QRadioButton*>();
      for (QRadioButton* button : buttons) {
        offered << button->text();
        if (button->isChecked())
          checked << button->text();
      }
      for (QRadioButton* button : buttons)
        if (button->objectName() == QString::fromUtf8(c.click))
          button->click();
      return c.accept ? QDialog::Accepted : QDialog::Rejected;
    };
    std::vector<QString> notices;
    answers.information = [&](QWidget*, const QString&, const QString& text) {
      notices.push_back(text);
    };
    EXPECT_EQ(translator.ShowDialog(nullptr, answers), QString::fromUtf8(c.result));
    EXPECT_EQ(offered, (QStringList{"English", QString::fromUtf8("Русский")}));
    EXPECT_EQ(checked, QStringList{QString::fromUtf8(c.checked)});
    ASSERT_EQ(notices.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      EXPECT_EQ(notices[0],
                tr_in("QWidget", "The language will change after you restart the application."));
    }
  }
}

}  // namespace
