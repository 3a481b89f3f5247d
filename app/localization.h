#pragma once

#include <memory>

#include <QLocale>
#include <QString>
#include <QTranslator>

#include "utils/dialogs.h"

class QApplication;
class QWidget;

// The interface language, chosen once at start. The translator installs the built-in translation
// of the stored choice, or of the system locale when nothing is stored, before any window is
// built. A stored choice is one of the built-in names exactly; anything else (another name, a
// path, a hand-edited value of any length) counts as nothing stored. A system locale without a
// built-in translation installs nothing and the English source texts show. The language dialog only
// picks the language of the next start: nothing is retranslated while the program runs. The
// translator removes itself from the application when destroyed. GUI thread only.
//
// Beside the program's catalogue, Qt's own catalogue of the language (qtbase_<language>.qm in
// QLibraryInfo::TranslationsPath, from the system's Qt translations) is installed, so that the
// words Qt puts on standard buttons (Yes, No, Cancel) are in the language too; without it they
// stay English and nothing else changes.
class Localization : public QTranslator
{
  Q_OBJECT

public:
  // `language` is the stored choice ("" follows `system`, the system locale by default).
  Localization(QApplication& app, QString language, const QLocale& system = QLocale::system());

  // The languages built in: the entries of ":/translations", sorted by name ignoring case.
  static QStringList available();
  // Whether `language` is one of them, as a stored choice must be.
  static bool IsBuiltIn(const QString& language);

  // The name a language is offered under: its own name for itself ("English", "Русский"), the
  // built-in name when the locale has none.
  static QString DisplayName(const QString& language);

  // Lets the user pick one of the built-in languages (dialog run through `dialogs.Exec`), each
  // offered by its DisplayName, the one the interface shows now selected (English when no
  // translation is installed). Returns the newly chosen language, or "" when nothing is to change
  // (cancelled, or the language shown now chosen again); a new choice is confirmed by a notice
  // that it takes effect after a restart.
  QString ShowDialog(QWidget* parent, const utils::Dialogs& dialogs);

  // The translation installed, "" when none.
  QString language;

  // Whether Qt's own catalogue of the language was found and installed.
  bool qt_catalogue_installed() const { return m_qt != nullptr; }

private:
  std::unique_ptr<QTranslator> m_qt;
};
