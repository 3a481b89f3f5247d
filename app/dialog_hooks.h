#pragma once

#include <functional>

#include <QColor>
#include <QString>

class QWidget;

// The few modal windows the controller, start-up and the tool windows open (warning and error
// boxes, the open- and save-file dialogs, the colour dialog) go through these replaceable
// functions, so that tests can answer them without a modal loop. By default they run the
// ordinary Qt dialogs. Part of qv_app_core, so windows below the controller can use them.
// GUI thread only.
class DialogHooks
{
public:
  // (parent, title, text): a modal warning box with a single OK button.
  using WarningFn = std::function<void(QWidget*, const QString&, const QString&)>;
  // (parent, caption, start path, filter) -> the chosen existing file, empty when cancelled.
  using OpenFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

  // (parent, caption, start path, filter, selected filter out) -> the chosen file name, empty
  // when cancelled; the filter the user picked goes to the last argument when it is not null.
  using SaveFileFn =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&, QString*)>;
  // (initial colour, parent, title) -> the chosen colour, invalid when cancelled.
  using ColorFn = std::function<QColor(const QColor&, QWidget*, const QString&)>;
  // (parent, title, text): a modal critical-error box with a single OK button.
  using CriticalFn = WarningFn;

  static void Warning(QWidget* parent, const QString& title, const QString& text);
  static QString OpenFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter);
  static QString SaveFile(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter, QString* selected_filter);
  static QColor Color(const QColor& initial, QWidget* parent, const QString& title);
  static void Critical(QWidget* parent, const QString& title, const QString& text);

  // Replace a hook; an empty function puts the Qt dialog back.
  static void SetWarning(WarningFn fn);
  static void SetOpenFile(OpenFileFn fn);
  static void SetSaveFile(SaveFileFn fn);
  static void SetColor(ColorFn fn);
  static void SetCritical(CriticalFn fn);
};
