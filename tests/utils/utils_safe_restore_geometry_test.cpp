/*
 * Tests restoring a window's geometry and a splitter's sizes from saved blobs that may be damaged.
 * Two helpers write records field by field, so that one field can be spoiled while the rest stays
 * well formed. The geometry tests go from the pure checks on rectangles and screen lists to
 * safe_restore_geometry on real widgets. The splitter test compares the sizes before and after
 * safe_restore_splitter, whose result must agree with what happened to them. The widgets start
 * from a state that differs from the saved one, so a restore and a refusal cannot look alike.
 */
#include <QDataStream>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QWidget>
#include <gtest/gtest.h>

#include <climits>

#include "utils/safe_restore_geometry.h"

namespace {

// A geometry record as QWidget::saveGeometry writes it (version 3), with the same rectangle as
// frame, normal and client geometry.
QByteArray geometry_record(const QRect& rect, quint16 major = 3, quint32 magic = 0x1D9D0CB)
{
  // The fields add up to 66 bytes: magic 4, two version numbers 4, two rectangles 32, screen
  // number 4, two flags 2, screen width 4 and a last rectangle 16. A version 1 record ends after
  // the flags, at byte 46, which is where callers cut it.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The stream version is fixed so that the encoding does not depend on the Qt in use. A QRect is
  // written as four 32-bit corner coordinates.
  out.setVersion(QDataStream::Qt_4_0);
  out << magic << major << quint16(0) << rect << rect << qint32(0) << quint8(0) << quint8(0)
      << qint32(800) << rect;
  return bytes;
}

// A splitter state as QSplitter::saveState writes it (version 1), field by field.
QByteArray splitter_record(const QList<int>& sizes, qint32 handle_width = -1,
                           Qt::Orientation orientation = Qt::Horizontal, qint32 version = 1)
{
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // With this stream version a list is a 32-bit count followed by its elements, so {100, 300}
  // takes 12 bytes.
  out.setVersion(QDataStream::Qt_5_0);
  out << qint32(0xff) << version << sizes << true << handle_width << true << qint32(orientation);
  // The last flag belongs to version 1 and later; a version 1 state without it is one byte short.
  if (version >= 1)
    out << false;
  return bytes;
}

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
  // With no screens at all, no centre can lie on one.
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

  // A refused blob must leave the geometry of the restore above, not the initial 100x80.
  const QRect before = target.geometry();
  utils::safe_restore_geometry(&target, QByteArray());
  EXPECT_EQ(target.geometry(), before);
  utils::safe_restore_geometry(&target, QByteArray("not a geometry"));
  EXPECT_EQ(target.geometry(), before);
  // A null window leaves nothing to compare: the call just has to return.
  utils::safe_restore_geometry(nullptr, saved);
}

TEST(SafeRestoreGeometry, SizeMustBeShownOnTheScreens)
{
  const std::vector<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  struct Case
  {
    QRect window;
    bool fits;
  };
  // Sizes are held against the screens taken together: 1920 + 1280 = 3200 wide and 1080 high, the
  // taller of the two. The inverted rectangle has a width of 100 - 500 + 1 = -399. The last one is
  // centred at (0, 0), on the first screen, so a check of the centre alone would let it through.
  const Case cases[] = {
      {QRect(100, 100, 800, 600), true},
      {QRect(0, 0, 3200, 1080), true},  // both screens together
      {QRect(0, 0, 3201, 600), false},
      {QRect(0, 0, 800, 1081), false},
      {QRect(100, 100, 0, 600), false},
      {QRect(100, 100, 800, 0), false},
      {QRect(QPoint(500, 500), QPoint(100, 100)), false},  // inverted
      {QRect(-8'000'000, -8'000'000, 16'000'000, 16'000'000), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utils::size_fits_screens(c.window, screens), c.fits)
        << c.window.x() << "," << c.window.y() << " " << c.window.width() << "x"
        << c.window.height();
  EXPECT_FALSE(utils::size_fits_screens(QRect(0, 0, 10, 10), {}));
}

// Damaged records leave the window where and as large as it was: QWidget::restoreGeometry
// applies a cut record as a window of one pixel and a giant one as a window of 16777215 pixels
// a side.
TEST(SafeRestoreGeometry, DamagedRecordsLeaveTheWindowAsItWas)
{
  QWidget source;
  source.setGeometry(40, 50, 300, 200);
  const QByteArray good = source.saveGeometry();
  // The cuts below count from this size: 65 is one byte short and 46 is the length of a version 1
  // record. If Qt wrote another layout, those cases would no longer test what they name.
  ASSERT_EQ(good.size(), 66);
  struct Case
  {
    const char* name;
    QByteArray record;
    // Reading whole and being restored are separate questions: a record can have every byte and
    // still hold a rectangle that must be refused, as the last four cases do.
    bool whole;  // reads as a whole record
    bool restored;
  };
  const QRect saved(40, 50, 300, 200);
  // A version 2 record carries four bytes more than version 1, so 46 bytes are enough for one and
  // too few for the other. In the last case the width would be 4294967276, which does not fit an
  // int, so a size check that computes in int would see a wrapped value.
  const Case cases[] = {
      {"good", good, true, true},
      {"crafted good", geometry_record(saved), true, true},
      {"a version 1 record", geometry_record(saved, 1).left(46), true, true},
      {"cut to 20 bytes", good.left(20), false, false},
      {"one byte short", good.left(65), false, false},
      {"a version 2 record cut to version 1", geometry_record(saved, 2).left(46), false, false},
      {"unknown version", geometry_record(saved, 4), false, false},
      {"wrong magic", geometry_record(saved, 3, 0x1D9D0CC), false, false},
      {"garbage", QByteArray(66, '\xff'), false, false},
      {"text", QByteArray("@ByteArray(garbage)"), false, false},
      {"no size", geometry_record(QRect(40, 50, 0, 0)), true, false},
      {"inverted", geometry_record(QRect(QPoint(500, 500), QPoint(100, 100))), true, false},
      {"giant, centred on the screen",
       geometry_record(QRect(-8'000'000, -8'000'000, 16'000'000, 16'000'000)), true, false},
      {"the whole int range",
       geometry_record(
           QRect(QPoint(INT_MIN + 10, INT_MIN + 10), QPoint(INT_MAX - 10, INT_MAX - 10))),
       true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utils::geometry_blob_whole(c.record), c.whole) << c.name;
    // Each record gets a new target, because one restored earlier would already have the saved
    // rectangle and hide a failure.
    QWidget target;
    target.setGeometry(10, 20, 100, 80);
    utils::safe_restore_geometry(&target, c.record);
    EXPECT_EQ(target.geometry(), c.restored ? saved : QRect(10, 20, 100, 80)) << c.name;
  }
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

  // Writes big-endian 32-bit words, enough for the leading marker, version and count. blob({0xff,
  // 1, 3, 10, 20}) claims three sizes but holds two.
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
  // The cases damage the framing first (marker, count, length), then single values in a state that
  // is otherwise well formed. 1 << 24 is 16777216, one more than the largest widget side,
  // 16777215.
  const Case cases[] = {
      {"good", good, true},
      {"empty", QByteArray(), false},
      {"12 bytes with a huge count", blob({0xff, 1, 0x7fffffff}), false},
      {"count past the end", blob({0xff, 1, 3, 10, 20}), false},
      {"wrong marker", blob({0xfe, 1, 0}), false},
      {"cut short", good.left(6), false},
      {"cut before the flags", good.left(good.size() - 2), false},
      {"text", QByteArray("@ByteArray(garbage)"), false},
      {"the lens value that stopped every start",
       QByteArray("\0\0\0\xff\0\0\0\x1\x7f\xff\xff\xff", 12), false},
      {"crafted good", splitter_record({100, 300}), true},
      {"a negative size", splitter_record({-5, 300}), false},
      {"a size past a widget's limit", splitter_record({1 << 24, 300}), false},
      {"a handle 10000 pixels wide", splitter_record({100, 300}, 10000), false},
      {"a vertical splitter's state", splitter_record({100, 300}, -1, Qt::Vertical), false},
      {"an unknown orientation", splitter_record({100, 300}, -1, Qt::Orientation(7)), false},
      {"an unknown version", splitter_record({100, 300}, -1, Qt::Horizontal, 2), false},
  };
  auto make_splitter = [](QSplitter& splitter) {
    splitter.addWidget(new QLabel(&splitter));
    splitter.addWidget(new QLabel(&splitter));
    splitter.resize(400, 100);
    splitter.setSizes({200, 200});
  };
  // The shares a splitter takes from a good state of 100 and 300.
  QSplitter reference;
  // The expected sizes are measured on a real splitter rather than written as 100 and 300, since
  // the handle takes its share of the 400 pixels.
  make_splitter(reference);
  ASSERT_TRUE(reference.restoreState(good));
  const QList<int> restored = reference.sizes();
  for (const Case& c : cases) {
    QSplitter splitter;
    make_splitter(splitter);
    const QList<int> before = splitter.sizes();
    // If the starting sizes equalled the restored ones, the size check below could not tell a
    // refusal from a restore.
    ASSERT_NE(before, restored);
    EXPECT_EQ(utils::safe_restore_splitter(&splitter, c.state), c.restored) << c.name;
    EXPECT_EQ(splitter.sizes(), c.restored ? restored : before) << c.name;
    // Saving again must give the same bytes, so the flags, handle width and orientation survive
    // along with the sizes.
    if (c.state == good) {
      EXPECT_EQ(splitter.saveState(), good);
    }
  }
  EXPECT_FALSE(utils::safe_restore_splitter(nullptr, good));
}

}  // namespace
