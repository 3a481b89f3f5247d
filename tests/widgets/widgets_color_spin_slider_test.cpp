/*
 * Tests a colour button and a widget that couples a slider with a spin box. For the button, the
 * style sheet shows which colours are painted, and a replaceable dialog function supplies the
 * user's answer. For the slider, the tests drive either half or setValue, then check that the
 * other half follows and that the signal carries the value actually held.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "utils/dialogs.h"
#include "widgets/select_color_button.h"
#include "widgets/spin_slider_widget.h"

namespace {

// The style sheet is compared as text, so spacing and the lower-case #rrggbb form matter.
QString expected_style(const char* background, const char* text)
{
  return QStringLiteral("QPushButton {background-color: %1; color: %2;}")
      .arg(QLatin1String(background), QLatin1String(text));
}

class ColorButton : public ::testing::Test
{};

TEST_F(ColorButton, FreshButtonIsBlackWithWhiteTextAndNoColour)
{
  // The button paints black while color() is still invalid, so the style sheet cannot tell "no
  // colour" from a chosen black.
  SelectColorButton button;
  EXPECT_FALSE(button.color().isValid());
  EXPECT_EQ(button.styleSheet(), expected_style("#000000", "#ffffff"));
}

TEST_F(ColorButton, TextColourFollowsLightnessAndSetColorAlwaysEmits)
{
  SelectColorButton button;
  QSignalSpy spy(&button, &SelectColorButton::colorChanged);
  button.setColor(QColor(255, 255, 255));
  EXPECT_EQ(button.styleSheet(), expected_style("#ffffff", "#000000"));
  button.setColor(QColor(0, 0, 255));
  EXPECT_EQ(button.styleSheet(), expected_style("#0000ff", "#ffffff"));
  button.setColor(QColor(0, 0, 255));
  // The third call repeats the blue of the second and still emits, unlike the dialog, which stays
  // silent when the colour is unchanged.
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy.at(2).at(0).value<QColor>(), QColor(0, 0, 255));
}

TEST_F(ColorButton, DialogEmitsOnlyForANewValidColour)
{
  QWidget parent;
  // The parent owns the button and deletes it, so the test does not.
  auto* button = new SelectColorButton(&parent);
  button->setColor(QColor(10, 20, 30));
  QSignalSpy spy(button, &SelectColorButton::colorChanged);
  QColor answer;
  QColor asked_with;
  QWidget* asked_parent = nullptr;
  utils::Dialogs dialogs;
  // Takes the place of the colour dialog. It captures answer by reference, so the test can change
  // the reply between clicks without installing the function again.
  dialogs.color = [&](const QColor& initial, QWidget* p, const QString&) {
    asked_with = initial;
    asked_parent = p;
    return answer;
  };
  button->SetDialogs(dialogs);
  answer = QColor();  // cancelled
  button->click();
  answer = QColor(10, 20, 30);  // the same colour
  button->click();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(asked_with, QColor(10, 20, 30));
  // The dialog is opened over the button's parent, not over the button.
  EXPECT_EQ(asked_parent, &parent);
  answer = QColor(200, 210, 220);
  button->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(button->color(), QColor(200, 210, 220));
  EXPECT_EQ(button->styleSheet(), expected_style("#c8d2dc", "#000000"));
}

TEST(SpinSlider, OneSidedMapping)
{
  SpinSliderWidget w;
  w.setRange(false, 65536);
  QSignalSpy spy(&w, &SpinSliderWidget::valueChanged);
  struct Case
  {
    int slider, value;
  };
  // The numbers fit value = maximum * (slider / 100)^4: 50 gives 65536 / 16 = 4096, and 1 gives
  // 0.0007, which rounds to 0.
  for (const Case c : {Case{50, 4096}, Case{100, 65536}, Case{1, 0}}) {
    w.slider()->setValue(c.slider);
    EXPECT_EQ(w.value(), c.value) << c.slider;
  }
  // The slider moves above may have emitted; only the signal from setValue is to be counted.
  spy.clear();
  w.setValue(4096, true);
  EXPECT_EQ(w.slider()->value(), 50);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 4096);
}

TEST(SpinSlider, SymmetricMappingAndSilentSet)
{
  SpinSliderWidget w;
  w.setRange(true, 65536);
  EXPECT_EQ(w.slider()->minimum(), -100);
  w.slider()->setValue(-50);
  EXPECT_EQ(w.value(), -4096);
  QSignalSpy spy(&w, &SpinSliderWidget::valueChanged);
  w.setValue(-1000, false);
  // The inverse is a fourth root that keeps the sign: (1000 / 65536)^(1/4) = 0.351, so -35. Going
  // back from -35 would give -983, so the slider's new position must not overwrite the exact -1000
  // checked next.
  EXPECT_EQ(w.slider()->value(), -35);
  EXPECT_EQ(w.value(), -1000);
  EXPECT_EQ(spy.count(), 0);
}

TEST(SpinSlider, TypingMovesTheSliderAndEmitsTheValue)
{
  SpinSliderWidget w;
  w.setRange(false, 65536);
  QSignalSpy spy(&w, &SpinSliderWidget::valueChanged);
  w.spin_box()->setValue(1);
  // A value of 1 gives 100 / 65536^(1/4) = 6.25, which rounds to slider position 6.
  EXPECT_EQ(w.slider()->value(), 6);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
}

TEST(SpinSlider, SetValueEmitsTheValueItHolds)
{
  SpinSliderWidget w;
  w.setRange(false, 65536);
  QSignalSpy spy(&w, &SpinSliderWidget::valueChanged);
  w.setValue(70000, true);
  // A value above the range is cut to the maximum, and the signal must report the cut value rather
  // than the 70000 asked for.
  EXPECT_EQ(w.value(), 65536);
  EXPECT_EQ(w.slider()->value(), 100);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 65536);
}

TEST(SpinSlider, ZeroMaximumMapsToZero)
{
  SpinSliderWidget w;
  w.setRange(false, 0);
  w.setValue(5, true);
  EXPECT_EQ(w.value(), 0);
  EXPECT_EQ(w.slider()->value(), 0);
  w.slider()->setValue(70);
  EXPECT_EQ(w.value(), 0);
  // The conversions are called directly with a maximum of 0, where the ratio of value to maximum
  // is undefined and the result has to be 0.
  EXPECT_EQ(SpinSliderWidget::slider_to_value(50, 0, 100), 0);
  EXPECT_EQ(SpinSliderWidget::value_to_slider(50, 0, 100), 0);
}

}  // namespace
