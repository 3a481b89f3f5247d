#pragma once

#include <utility>

#include <QColor>
#include <QPushButton>

#include "utils/dialogs.h"

// A push button painted in the colour it holds; a click opens the colour dialog (through
// utils::Dialogs::Color). Text is white on dark colours (lightness below 129), black otherwise.
// Forms build it with its parent alone: the window that owns the form hands its dialogs in
// through SetDialogs right after building it (until then Qt's colour dialog opens).
//
// Contract for the settings forms that bind it: show a stored colour with setColor, save
// color(); colorChanged marks the form as changed. setColor always emits colorChanged, also for
// the colour it already holds; the dialog emits only for a new, valid colour.
// A fresh button holds an invalid colour (shown as #000000 with white text). GUI thread only.
class SelectColorButton : public QPushButton
{
  Q_OBJECT

public:
  explicit SelectColorButton(QWidget* parent = nullptr);

  void SetDialogs(utils::Dialogs dialogs) { m_dialogs = std::move(dialogs); }

  QColor color() const { return m_color; }
  void setColor(const QColor& color);

signals:
  void colorChanged(QColor color);

public slots:
  // The colour dialog over the button's parent, starting at the current colour. Cancel or the
  // same colour changes nothing and emits nothing.
  void show_dlg();

private:
  void restyle();

  QColor m_color;
  utils::Dialogs m_dialogs;
};
