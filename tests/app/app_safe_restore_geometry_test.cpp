#include <QGuiApplication>
#include <QDataStream>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/safe_restore_geometry.h"

namespace {

TEST(SafeRestoreGeometry, CentreMustLieOnAScreen)
{
  // Two screens side by side with a gap: [0..1919] and [2000..3279].
  const std::vector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(2000, 0, 1280, 1024)};
  struct Case
  {
    QRect window;
    bool on;
  };
  const Case cases[] = {
      {QRect(100, 100, 800, 600), true},
      {QRect(-300, -200, 800, 600), true},  // half outside, centre (99, 99) inside
      {QRect(1519, 679, 801, 801), true},   // centre on the last column and row (1919, 1079)
      {QRect(1520, 100, 801, 600), false},  // centre column 1920: in the gap
      {QRect(1700, 100, 500, 300), false},  // centre x 1949: in the gap
      {QRect(2500, 300, 400, 300), true},   // second screen
      {QRect(4000, 100, 800, 600), false},  // a monitor that is gone
      {QRect(100, 1200, 800, 600), false},  // below every screen
  };
  for (const Case& c : cases)
    EXPECT_EQ(utils::centre_on_screens(c.window, screens), c.on)
        << c.window.x() << "," << c.window.y() << " " << c.window.width() << "x"
        << c.window.height();
  EXPECT_FALSE(utils::centre_on_screens(QRect(0, 0, 10, 10), {}));
}

TEST(SafeRestoreGeometry, RestoresOnScreenAndIgnoresGarbage)
{
  QWidget source;
  source.setGeometry(40, 50, 300, 200);
  const QByteArray saved = source.saveGeometry();

  QWidget target;
  target.setGeometry(10, 20, 100, 80);
  utils::safe_restore_geometry(&target, saved);
  EXPECT_EQ(target.geometry(), QRect(40, 50, 300, 200));

  const QRect before = target.geometry();
  utils::safe_restore_geometry(&target, QByteArray());
  EXPECT_EQ(target.geometry(), before);
  utils::safe_restore_geometry(&target, QByteArray("not a geometry"));
  EXPECT_EQ(target.geometry(), before);
  utils::safe_restore_geometry(nullptr, saved);
}

// A damaged splitter state is ignored rather than handed to QSplitter, which would reserve room
// for as many sizes as the blob claims (std::bad_alloc for a count of billions).
TEST(SafeRestoreSplitter, RestoresAGoodStateAndIgnoresDamagedOnes)
{
  QSplitter source;
  source.addWidget(new QLabel(&source));
  source.addWidget(new QLabel(&source));
  source.resize(400, 100);
  source.setSizes({100, 300});
  const QByteArray good = source.saveState();

  auto blob = [](std::initializer_list<quint32> words) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const quint32 word : words)
      out << word;
    return bytes;
  };
  struct Case
  {
    const char* name;
    QByteArray state;
    bool restored;
  };
  const Case cases[] = {
      {"good", good, true},
      {"empty", QByteArray(), false},
      {"12 bytes with a huge count", blob({0xff, 1, 0x7fffffff}), false},
      {"count past the end", blob({0xff, 1, 3, 10, 20}), false},
      {"wrong marker", blob({0xfe, 1, 0}), false},
      {"cut short", good.left(6), false},
      {"text", QByteArray("@ByteArray(garbage)"), false},
  };
  for (const Case& c : cases) {
    QSplitter splitter;
    splitter.addWidget(new QLabel(&splitter));
    splitter.addWidget(new QLabel(&splitter));
    splitter.resize(400, 100);
    splitter.setSizes({200, 200});
    const QList<int> before = splitter.sizes();
    EXPECT_EQ(utils::safe_restore_splitter(&splitter, c.state), c.restored) << c.name;
    if (c.restored)
      EXPECT_EQ(splitter.saveState(), good) << c.name;
    else
      EXPECT_EQ(splitter.sizes(), before) << c.name;
  }
  EXPECT_FALSE(utils::safe_restore_splitter(nullptr, good));
}

}  // namespace
