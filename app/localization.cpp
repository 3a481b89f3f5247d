#include "app/localization.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRadioButton>
#include <QVBoxLayout>

// Outside any namespace: the macro declares the resource initialiser with external linkage.
static void init_resources()
{
  Q_INIT_RESOURCE(translations);
}

Localization::Localization(QApplication& app, QString language_, const QLocale& system)
    : QTranslator(nullptr)
{
  init_resources();
  // Only a built-in name is a choice: the translator's file lookup cuts a name back at every "_"
  // and "." in turn, so a long hand-edited value would take time quadratic in its length.
  if (!IsBuiltIn(language_))
    language_ = system.name();
  qDebug() << "Language:" << language_;
  if (load(QStringLiteral(":/translations/") + language_)) {
    app.installTranslator(this);
    language = language_;
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + language_,
                 QLibraryInfo::location(QLibraryInfo::TranslationsPath)) &&
        app.installTranslator(qt.get()))
      m_qt = std::move(qt);
  }
}

QStringList Localization::available()
{
  init_resources();
  QStringList names;
  for (const QFileInfo& entry : QDir(QStringLiteral(":/translations")).entryInfoList())
    names << entry.fileName();
  return names;
}

bool Localization::IsBuiltIn(const QString& language)
{
  return !language.isEmpty() && available().contains(language);
}

QString Localization::DisplayName(const QString& language)
{
  const QLocale locale(language);
  if (locale.language() == QLocale::C)
    return language;
  // Qt names English by its American variant, and Russian in lower case.
  if (locale.language() == QLocale::English)
    return QStringLiteral("English");
  const QString name = locale.nativeLanguageName();
  if (name.isEmpty())
    return language;
  return name.left(1).toUpper() + name.mid(1);
}

QString Localization::ShowDialog(QWidget* parent, const utils::Dialogs& dialogs)
{
  const QStringList names = available();
  qDebug() << "Translations:" << names;

  QDialog dialog(parent);
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(&dialog);
  auto* group = new QButtonGroup(&dialog);
  // No translation installed shows the English source texts.
  const QString shown = language.isEmpty() ? QStringLiteral("en_EN") : language;
  QString chosen = shown;
  for (const QString& name : names) {
    const QString base = name.section(QLatin1Char('.'), 0, 0);
    auto* button = new QRadioButton(DisplayName(base), &dialog);
    button->setObjectName(base);
    button->setChecked(base == shown);
    group->addButton(button);
    QObject::connect(button, &QRadioButton::clicked, &dialog, [&chosen, base] { chosen = base; });
    layout->addWidget(button);
  }
  layout->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  if (dialogs.Exec(&dialog) != QDialog::Accepted || chosen == shown)
    return {};
  dialogs.Information(
      parent, QCoreApplication::applicationName(),
      QCoreApplication::translate("QWidget",
                                  "The language will change after you restart the application."));
  return chosen;
}
