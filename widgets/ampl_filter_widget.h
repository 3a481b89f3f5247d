#pragma once

#include <QComboBox>
#include <QWidget>

// Chooser of the echo amplitude threshold as a level in dB: 21 dB down to -15 dB in steps of 3,
// -15 dB at first. Every change of level is reported both as the level and as the linear
// amplitude on the 0..255 sample scale (0 dB is amplitude 22). GUI thread only.
class AmplFilterWidget : public QWidget
{
  Q_OBJECT

public:
  class CB : public QComboBox
  {
  public:
    using QComboBox::QComboBox;
  };

  enum EAction
  {
    // One step up the list: the next higher level.
    Prev = 0,
    // One step down the list: the next lower level.
    Next = 1,
    // The 0 dB entry.
    Reset = 2,
  };

  explicit AmplFilterWidget(QWidget* parent = nullptr);

  // Steps or resets the level; a step beyond either end, or an unknown action, does nothing.
  // A change emits OnFilterChanged as a user's choice would.
  void Action(EAction action);
  // true hides the label and drops the margins (the lens window's compact form).
  void Compact(bool compact);

  // Linear amplitude of a level in dB: 0 below -39 dB, else 22 * 10^(level/20) rounded.
  static int linear_from_db(int level_db);

signals:
  void OnFilterChanged(int ampl_lin, int ampl_log);

private slots:
  void onCurrentIndexChanged(int index);

private:
  CB* m_combo;
};
