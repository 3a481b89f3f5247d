#pragma once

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

  // Lets the user pick one of the built-in languages (dialog run through `dialogs.Exec`).
  // Returns the newly chosen language, or "" when nothing is to change (cancelled, or the
  // language installed now chosen again); a new choice is confirmed by a notice that it takes
  // effect after a restart.
  QString ShowDialog(QWidget* parent, const utils::Dialogs& dialogs);

  // The translation installed, "" when none.
  QString language;
};
