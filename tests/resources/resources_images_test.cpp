// The icons: every image path the code names is registered in resources/images.qrc, every
// registered image loads as a visible picture, and every one is what its source draws.
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include "support/patience.h"

// The images live in the widgets library's resources; a static library needs them registered.
static void init_images_resource()
{
  Q_INIT_RESOURCE(images);
}

namespace {

const QString kRoot = QStringLiteral(QUORVEX_SOURCE_ROOT);

// File names (without the folder) listed in resources/images.qrc.
std::set<QString> registered()
{
  QFile qrc(kRoot + QStringLiteral("/resources/images.qrc"));
  EXPECT_TRUE(qrc.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(qrc.readAll());
  std::set<QString> names;
  static const QRegularExpression file(QStringLiteral("<file>images/([^<]+)</file>"));
  for (auto it = file.globalMatch(text); it.hasNext();)
    names.insert(it.next().captured(1));
  return names;
}

// Every ":/images/..." path in the sources of the tree (C++ and forms), with a file that names
// it. Build folders are skipped: they are the ones holding a CMakeCache.txt.
std::map<QString, QString> named_in_code()
{
  std::map<QString, QString> names;
  static const QRegularExpression path(QStringLiteral(":/images/([A-Za-z0-9_.@-]+\\.png)"));
  QDirIterator top(kRoot, QDir::Dirs | QDir::NoDotAndDotDot);
  QStringList roots;
  while (top.hasNext()) {
    const QString dir = top.next();
    if (!top.fileName().startsWith(QLatin1Char('.')) &&
        !QFile::exists(dir + QStringLiteral("/CMakeCache.txt")))
      roots << dir;
  }
  for (const QString& root : roots) {
    QDirIterator it(root, {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile source(it.next());
      if (!source.open(QIODevice::ReadOnly))
        continue;
      const QString text = QString::fromUtf8(source.readAll());
      for (auto m = path.globalMatch(text); m.hasNext();)
        names.emplace(m.next().captured(1), QDir(kRoot).relativeFilePath(it.filePath()));
    }
  }
  return names;
}

class Images : public ::testing::Test
{
protected:
  void SetUp() override { init_images_resource(); }
};

TEST_F(Images, EveryIconTheCodeNamesIsRegistered)
{
  const auto named = named_in_code();
  // The scan found the icons of the main window and of the data view.
  ASSERT_TRUE(named.count(QStringLiteral("open.png")));
  ASSERT_TRUE(named.count(QStringLiteral("notebook.png")));
  const auto known = registered();
  for (const auto& [name, file] : named)
    EXPECT_TRUE(known.count(name)) << name.toStdString() << " (named in " << file.toStdString()
                                   << ") is not in resources/images.qrc";
}

TEST_F(Images, EveryRegisteredIconLoadsAndShowsSomething)
{
  const auto names = registered();
  ASSERT_GE(names.size(), 33u);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = QStringLiteral(":/images/") + name;
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    // Square and large enough to stay crisp at a device-pixel ratio of 2.
    EXPECT_EQ(image.width(), image.height());
    EXPECT_GE(image.width(), 32);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    std::set<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y)
      for (int x = 0; x < argb.width(); ++x) {
        const QRgb px = argb.pixel(x, y);
        colours.insert(px);
        opaque += qAlpha(px) > 128 ? 1 : 0;
      }
    EXPECT_GT(opaque, argb.width() * argb.height() / 10) << "nearly blank";
    EXPECT_GE(colours.size(), 2u) << "one flat colour";
    // As the tool bars and the notebook marks ask for it.
    EXPECT_FALSE(QIcon(path).pixmap(16, 16).isNull());
  }
}

TEST_F(Images, EveryRegisteredIconIsWhatItsSourceDraws)
{
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  QProcess list;
  list.start(QStringLiteral(QUORVEX_DRAW_ICONS), {QStringLiteral("--list")});
  ASSERT_TRUE(list.waitForFinished(test_support::kPatienceMs));
  std::set<QString> drawn;
  for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n'))
    if (!line.trimmed().isEmpty())
      drawn.insert(line.trimmed());
  EXPECT_EQ(drawn, registered());

  QProcess draw;
  draw.start(QStringLiteral(QUORVEX_DRAW_ICONS), {out.path()});
  ASSERT_TRUE(draw.waitForFinished(test_support::kPatienceMs));
  ASSERT_EQ(draw.exitCode(), 0) << draw.readAllStandardError().toStdString();
  for (const QString& name : drawn) {
    SCOPED_TRACE(name.toStdString());
    const QImage fresh = QImage(out.filePath(name)).convertToFormat(QImage::Format_ARGB32);
    const QImage stored =
        QImage(QStringLiteral(":/images/") + name).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(fresh.isNull());
    ASSERT_EQ(fresh.size(), stored.size()) << "draw the icons again and commit them";
    // Anti-aliasing may differ by a level or two between builds of the rasteriser; a changed
    // drawing differs by far more.
    double difference = 0;
    for (int y = 0; y < fresh.height(); ++y)
      for (int x = 0; x < fresh.width(); ++x) {
        const QRgb a = fresh.pixel(x, y), b = stored.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                      std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
      }
    EXPECT_LT(difference / (fresh.width() * fresh.height() * 4.0), 1.0)
        << "the stored icon is not what its source draws: draw the icons again";
  }
}

}  // namespace
