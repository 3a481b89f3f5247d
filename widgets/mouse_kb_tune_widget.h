#pragma once

#include <QCheckBox>
#include <QWidget>

class QMouseEvent;

// Editor of one mouse gesture: a combination of held mouse buttons and held Shift/Ctrl/Alt keys,
// as the mask that the data views match their mouse events against (draw_widget/gesture.h).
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

  explicit MouseKbTuneWidget(QWidget* parent = nullptr);

  // Checks exactly the boxes whose flag is in the mask. Signals are not blocked: every box that
  // changes state emits valueChanged once.
  void setValue(int mask);
  // The bitwise OR of the flags of the checked boxes.
  int value() const;

  // Whether `event` matches the gesture `mask`, by the rule the data views use
  // (draw_widget::MatchesGesture). A null event never matches.
  static bool test(QMouseEvent* event, int mask);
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
