#pragma once

#include <optional>

#include <QColor>
#include <QLabel>

class QSequentialAnimationGroup;

namespace areas {

// The sensitivity read-out of one channel label: the value in decimal, or "--" without one, in a
// text colour on a background colour. The property `color` is the background the flash animates:
// writing it recolours the label but does not store it, so a flash always ends on the resting
// colour. The colours go through the label's palette rather than a style sheet: a style sheet is
// parsed and the label polished again on every write, about ten times the cost of a cursor move's
// whole read-out update, and a flash writes it some twenty times per label.
//
// The flash, built by Recolor, runs the background from the resting colour to the flash colour
// and back, 70 ms each way, three times (420 ms). SetValue starts it when the value changes.
// Owned by its Qt parent; the flash is a child of the label. GUI thread only.
class AnimLabel : public QLabel
{
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor)

public:
  explicit AnimLabel(QWidget* parent);

  QColor color() const { return m_color; }
  void setColor(const QColor& background);

  // New text colour, resting background and flash colour; stops and replaces the flash and
  // shows the value again.
  void Recolor(const QColor& text, const QColor& rest, const QColor& flash);
  // Shows the value ("--" for none) and flashes when it differs from the one shown. Returns
  // whether it differed.
  bool SetValue(std::optional<int> value);
  // Shows no value ("--") at the resting colour, without a flash; a running flash stops.
  void Clear();

  std::optional<int> value() const { return m_value; }
  // The flash animation; null before the first Recolor.
  QSequentialAnimationGroup* flash() const { return m_flash; }

private:
  void show_value();

  QColor m_text_color{Qt::black};
  QColor m_color{Qt::white};
  std::optional<int> m_value;
  QSequentialAnimationGroup* m_flash = nullptr;
};

}  // namespace areas
