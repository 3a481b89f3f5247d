#pragma once

#include <QColor>
#include <QPushButton>

// A push button painted in the colour it holds; a click opens the colour dialog (through
// DialogHooks::Color). Text is white on dark colours (lightness below 129), black otherwise.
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
};
