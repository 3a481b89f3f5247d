#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRadioButton>
#include <QXmlStreamReader>

#include <map>
#include <memory>
#include <vector>

#include "app/dialog_hooks.h"
#include "app/localization.h"
#include "known_data/known_data_filter_header.h"
#include "settings/hotkey_tune_dlg.h"
#include "settings/settings.h"

namespace {

QString tr_in(const char* context, const char* source)
{
  return QCoreApplication::translate(context, source);
}

struct Message
{
  QString context;
  QString source;
  QString translation;  // empty: shows the English source
};

// The checked-in Russian catalogue, as written.
std::vector<Message> read_catalogue()
{
  QFile file(qEnvironmentVariable("QUORVEX_SOURCE_DIR") + "/resources/translations/ru_RU.ts");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::vector<Message> out;
  QString context;
  Message current;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.name() == QLatin1String("name"))
      context = xml.readElementText();
    else if (xml.name() == QLatin1String("source"))
      current.source = xml.readElementText();
    else if (xml.name() == QLatin1String("translation")) {
      current.context = context;
      current.translation = xml.readElementText();
      out.push_back(current);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                               << xml.lineNumber();
  return out;
}

class LocalizationTest : public testing::Test
{
protected:
  void TearDown() override
  {
    DialogHooks::SetExec({});
    DialogHooks::SetInformation({});
  }
};

TEST_F(LocalizationTest, StoredChoiceOrSystemLocalePicksTheTranslation)
{
  struct Case
  {
    const char* stored;
    const char* system;
    const char* language;
    const char* tune_shifts;
  };
  const Case cases[] = {
      {"", "ru_RU", "ru_RU", "Настройка Сведения"},
      {"", "en_US", "", "TuneShifts"},
      {"", "de_DE", "", "TuneShifts"},
      {"ru", "ru_RU", "", "TuneShifts"},
      {"ru_UA", "ru_RU", "", "TuneShifts"},
      {"ru_RU", "en_US", "ru_RU", "Настройка Сведения"},
      {"en_EN", "ru_RU", "en_EN", "TuneShifts"},
      {"xx_YY", "ru_RU", "", "TuneShifts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.stored << "' on " << c.system);
    {
      Localization translator(*qApp, QString::fromUtf8(c.stored), QLocale(c.system));
      EXPECT_EQ(translator.language, QString::fromUtf8(c.language));
      EXPECT_EQ(tr_in("MainWindow", "TuneShifts"), QString::fromUtf8(c.tune_shifts));
    }
    // Gone with its destruction.
    EXPECT_EQ(tr_in("MainWindow", "TuneShifts"), "TuneShifts");
  }
}

TEST_F(LocalizationTest, RussianCatalogueIsCompiledWhole)
{
  const std::vector<Message> catalogue = read_catalogue();
  std::map<QString, int> per_context;
  int untranslated = 0;
  for (const Message& m : catalogue) {
    ++per_context[m.context];
    untranslated += m.translation.isEmpty();
  }
  EXPECT_EQ(catalogue.size(), 243u);
  EXPECT_EQ(per_context.size(), 27u);
  EXPECT_EQ(per_context["MainWindow"], 50);
  EXPECT_EQ(per_context["HotKeyTuneDlg"], 30);
  EXPECT_EQ(untranslated, 10);

  Localization translator(*qApp, "ru_RU", QLocale("en_US"));
  for (const Message& m : catalogue) {
    const QString shown = tr_in(m.context.toUtf8().constData(), m.source.toUtf8().constData());
    EXPECT_EQ(shown, m.translation.isEmpty() ? m.source : m.translation)
        << m.context.toStdString() << " / " << m.source.toStdString();
  }
  const std::pair<const char*, const char*> telling[][2] = {
      {{"Application", "Boiler"}, {"Котлом", nullptr}},
      {{"Application", "Generator"}, {"Дизелем", nullptr}},
      {{"MainWindow", "Shift"}, {"Сведение", nullptr}},
      {{"MainWindow", "Trend Forward"}, {"Наезжающие", nullptr}},
      {{"NotebookDialog", "Notebook"}, {"Записная Книжка", nullptr}},
      {{"notebook::NotebookModel", "CDR"}, {"ОДР", nullptr}},
      {{"KnownDataModel", "Finish"}, {"Кон. Коорд.", nullptr}},
      {{"LensUltrasoundDialog", "HWS Curve"}, {"Кривая ВРЧ", nullptr}},
      {{"QWidget", "The language will change after you restart the application."},
       {"Язык будет применен после перезапуска приложения.", nullptr}},
  };
  for (const auto& row : telling)
    EXPECT_EQ(tr_in(row[0].first, row[0].second), QString::fromUtf8(row[1].first)) << row[0].second;
  for (const auto& [context, source] :
       std::vector<std::pair<const char*, const char*>>{{"HotKeyTuneDlg", "Quit"},
                                                        {"MainWindow", "toolBar"},
                                                        {"MouseKbTuneWidget", "CTRL"},
                                                        {"SettingsDrawWidget", "Form"}})
    EXPECT_EQ(tr_in(context, source), QString::fromUtf8(source));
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

TEST_F(LocalizationTest, DialogOffersTheBuiltInLanguagesAndReportsOnlyANewChoice)
{
  EXPECT_EQ(Localization::available(), (QStringList{"en_EN", "ru_RU"}));
  struct Case
  {
    const char* installed;  // stored language of the translator
    const char* click;      // "" clicks nothing
    bool accept;
    const char* result;
    bool notice;
  };
  const Case cases[] = {
      {"ru_RU", "", true, "", false},
      {"ru_RU", "ru_RU", true, "", false},
      {"ru_RU", "en_EN", false, "", false},
      {"ru_RU", "en_EN", true, "en_EN", true},
      {"", "", true, "", false},
      {"", "ru_RU", true, "ru_RU", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.installed << " click " << c.click << " " << c.accept);
    Localization translator(*qApp, QString::fromUtf8(c.installed), QLocale("en_US"));
    QStringList checked;
    DialogHooks::SetExec([&](QDialog* dialog) {
      const auto buttons = dialog->findChildren<QRadioButton*>();
      for (QRadioButton* button : buttons)
        if (button->isChecked())
          checked << button->text();
      for (QRadioButton* button : buttons)
        if (button->text() == QString::fromUtf8(c.click))
          button->click();
      return c.accept ? QDialog::Accepted : QDialog::Rejected;
    });
    std::vector<QString> notices;
    DialogHooks::SetInformation(
        [&](QWidget*, const QString&, const QString& text) { notices.push_back(text); });
    EXPECT_EQ(translator.ShowDialog(nullptr), QString::fromUtf8(c.result));
    EXPECT_EQ(checked, *c.installed ? QStringList{c.installed} : QStringList{});
    ASSERT_EQ(notices.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      EXPECT_EQ(notices[0],
                tr_in("QWidget", "The language will change after you restart the application."));
    }
  }
}

}  // namespace
