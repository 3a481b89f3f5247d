#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "widgets/scale_widget.h"

class QKeySequenceEdit;
class QSpinBox;
namespace Ui {
class ScaleTuneDialog;
}

// Modal editor of the scale presets ("Tune Scales"): one row per preset with up/down buttons,
// the scale in whole metres (1..1000), its shortcut, a clear button and a delete button, and an
// add button below. It works on a copy of the list; after exec() returned Accepted the caller
// takes items(). GUI thread only.
class ScaleTuneDialog : public QDialog
{
  Q_OBJECT

public:
  ScaleTuneDialog(QWidget* parent, const std::vector<ScaleWidget::Scale>& scales);
  ~ScaleTuneDialog() override;

  // The edited list; complete after accept().
  const std::vector<ScaleWidget::Scale>& items() const { return m_items; }

public slots:
  void accept() override;

private:
  // Rebuilds every row from the list.
  void showScales();
  // Copies the rows into the list (before every change, so no edit is lost).
  void read_back();
  void add_item();
  void remove_item(int row);
  void move_item(int row, int to);

  std::unique_ptr<Ui::ScaleTuneDialog> m_ui;
  std::vector<QSpinBox*> m_spins;
  std::vector<QKeySequenceEdit*> m_keys;
  std::vector<ScaleWidget::Scale> m_items;
};
