#pragma once

#include <QIcon>
#include <QLabel>

namespace areas {

// A label used as an icon button in the band panel's button column. Its pixmap follows its size:
// on every resize it becomes the icon at s x s pixels (normal mode, off state) with
// s = min(width, height) * 8 / 10, so a column squeezed to nothing shows nothing. It reacts to no
// input itself; the pane it stands on hit-tests presses. Owned by its Qt parent.
class BtnLbl : public QLabel
{
  Q_OBJECT

public:
  BtnLbl(const QIcon& icon, QWidget* parent);

  QSize minimumSizeHint() const override { return {1, 1}; }

  const QIcon& icon() const { return m_icon; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QIcon m_icon;
};

}  // namespace areas
