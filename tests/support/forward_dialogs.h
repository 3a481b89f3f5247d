#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include "utils/dialogs.h"

// A Dialogs whose every member asks `target` when it is called: the windows copy the forwarding
// value once, and a test still changes its answers whenever it likes. `target` must outlive
// every copy.
inline utils::Dialogs forward_to(const utils::Dialogs& target)
{
  utils::Dialogs d;
  d.warning = [&target](QWidget* p, const QString& t, const QString& x) {
    target.Warning(p, t, x);
  };
  d.critical = [&target](QWidget* p, const QString& t, const QString& x) {
    target.Critical(p, t, x);
  };
  d.information = [&target](QWidget* p, const QString& t, const QString& x) {
    target.Information(p, t, x);
  };
  d.question = [&target](QWidget* p, const QString& t, const QString& x) {
    return target.Question(p, t, x);
  };
  d.exec = [&target](QDialog* dialog) { return target.Exec(dialog); };
  d.open = [&target](QDialog* dialog) { target.Open(dialog); };
  d.tell = [&target](utils::Dialogs::Box kind, QWidget* p, const QString& t, const QString& x) {
    target.Tell(kind, p, t, x);
  };
  d.open_file = [&target](QWidget* p, const QString& c, const QString& s, const QString& f) {
    return target.OpenFile(p, c, s, f);
  };
  d.save_file = [&target](QWidget* p, const QString& c, const QString& s, const QString& f,
                          QString* chosen) { return target.SaveFile(p, c, s, f, chosen); };
  d.color = [&target](const QColor& initial, QWidget* p, const QString& t) {
    return target.Color(initial, p, t);
  };
  return d;
}
