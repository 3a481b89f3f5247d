#pragma once

#include <QCheckBox>
#include <QWidget>

class QMouseEvent;

// Editor of one mouse gesture: a combination of held mouse buttons and held Shift/Ctrl/Alt keys.
//
// A gesture mask is an int made of Qt's own flag values: buttons in bits 0..2 (1 left, 2 right,
// 4 middle) and keyboard modifiers in bits 25..27 (0x02000000 Shift, 0x04000000 Control,
// 0x08000000 Alt). Other bits are ignored. A mask without a button bit is no gesture.
// GUI thread only.
class MouseKbTuneWidget : public QWidget
{
  Q_OBJECT

public:
  // One check box carrying the flag it stands for.
  class CB : public QCheckBox
  {
  public:
    CB(const QString& text, int flag, QWidget* parent) : QCheckBox(text, parent), flag(flag) {}
    int flag;
  };

  static constexpr int kButtonMask = 0x7;
  static constexpr int kModifierMask = 0x0E000000;

  explicit MouseKbTuneWidget(QWidget* parent = nullptr);

  // Checks exactly the boxes whose flag is in the mask. Signals are not blocked: every box that
  // changes state emits valueChanged once.
  void setValue(int mask);
  // The bitwise OR of the flags of the checked boxes.
  int value() const;

  // Whether `event` matches the gesture `mask`: the mask has a button bit, the buttons held in the
  // event (not the one that caused it) equal the mask's buttons, and the keyboard modifiers held by
  // the application at this moment (not those recorded in the event) equal the mask's modifiers.
  // A null event never matches.
  static bool test(QMouseEvent* event, int mask);
  // The same rule over explicit buttons and modifiers.
  static bool matches(int mask, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

signals:
  // A box was toggled, by the user or by setValue.
  void valueChanged();

private:
  CB* m_shift;
  CB* m_alt;
  CB* m_ctrl;
  CB* m_lmb;
  CB* m_rmb;
  CB* m_mmb;
};
