/*
 * Shows a number, or dashes for none, on a coloured background that flashes when the number
 * changes. Recolor stores the colours and builds the flash, which repaints by writing the `color`
 * property through setColor. Until the first Recolor there is no flash, so a changed value just
 * appears.
 */
#include "areas/anim_label.h"

#include <QPalette>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace areas {

namespace {

constexpr int kFlashStepMs = 70;
constexpr int kFlashLoops = 3;

}  // namespace

AnimLabel::AnimLabel(QWidget* parent) : QLabel(parent)
{
  setAutoFillBackground(true);
}

void AnimLabel::setColor(const QColor& background)
{
  QPalette p = palette();
  p.setColor(QPalette::WindowText, m_text_color);
  p.setColor(QPalette::Window, background);
  setPalette(p);
}

void AnimLabel::Recolor(const QColor& text, const QColor& rest, const QColor& flash)
{
  m_text_color = text;
  m_color = rest;
  if (m_flash) {
    m_flash->stop();
    delete m_flash;
    m_flash = nullptr;
  }
  m_flash = new QSequentialAnimationGroup(this);
  auto* there = new QPropertyAnimation(this, "color", m_flash);
  there->setDuration(kFlashStepMs);
  there->setStartValue(rest);
  there->setEndValue(flash);
  auto* back = new QPropertyAnimation(this, "color", m_flash);
  back->setDuration(kFlashStepMs);
  back->setStartValue(flash);
  back->setEndValue(rest);
  m_flash->addAnimation(there);
  m_flash->addAnimation(back);
  m_flash->setLoopCount(kFlashLoops);
  show_value();
  // A flash stopped midway leaves an in-between colour in the palette, so the resting colour is
  // written back.
  setColor(m_color);
}

bool AnimLabel::SetValue(std::optional<int> value)
{
  // Two empty values count as equal; going from 12 to none is a change and flashes.
  if (value == m_value)
    return false;
  m_value = value;
  show_value();
  if (m_flash) {
    // A flash still running starts over from the resting colour.
    m_flash->stop();
    m_flash->start();
  }
  return true;
}

void AnimLabel::Clear()
{
  if (m_flash)
    m_flash->stop();
  m_value.reset();
  show_value();
  setColor(m_color);
}

void AnimLabel::show_value()
{
  setText(m_value ? QString::number(*m_value) : QStringLiteral("--"));
}

}  // namespace areas
