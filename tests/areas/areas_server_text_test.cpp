#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFormat>
#include <QToolTip>

#include "areas/panel_fixture.h"
#include "areas/safe_rich_text.h"

using namespace panel_test;

namespace {

// Whether markup, parsed as a tool tip would parse it, holds anything Qt loads from elsewhere.
// Parsing the checked results reads nothing: they are either escaped or free of such markup.
bool refers_to_a_resource(const QString& text)
{
  QTextDocument document;
  document.setHtml(text);
  for (const QTextFormat& format : document.allFormats())
    if (format.isImageFormat() || format.hasProperty(QTextFormat::BackgroundImageUrl))
      return true;
  return false;
}

QString plain_of(const QString& rich)
{
  QTextDocument document;
  document.setHtml(rich);
  return document.toPlainText();
}

// Markup that would make Qt read a file comes back escaped, showing its source; other text,
// descriptions in tables and bold included, comes back as it was.
TEST(SafeRichText, MarkupThatLoadsAFileShowsLiterally)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString probe = dir.filePath("probe.png");
  QFile file(probe);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an image");
  file.close();

  const QString kept[] = {
      "",
      "sensitivity 42",
      "a < b & c > d",
      "<b>sensitivity</b> 42 \xc2\xb5s",
      "<table border=\"0\" cellspacing=\"3\"><tr><th colspan=\"2\">1:42+</th></tr>"
      "<tr><td>sensitivity</td><td>42</td></tr></table>",
      "<p style=\"color: red; background-color: #102030\">x</p>",
      "<b>1:&lt;img src=&quot;/dev/zero&quot;&gt;</b>",
  };
  for (const QString& text : kept)
    EXPECT_EQ(areas::safe_rich_text(text), text) << text.toStdString();

  const QString escaped[] = {
      "<img src=\"/dev/zero\">",
      "<b>1:<img src=\"/dev/zero\"></b>",
      "<table><tr><th>1:<img src=\"" + probe + "\"></th></tr></table>",
      "<table background=\"" + probe + "\"><tr><td>x</td></tr></table>",
      "<table><tr><td background=\"" + probe + "\">x</td></tr></table>",
      "<body background=\"" + probe + "\">x</body>",
      "<p style=\"background-image: url(" + probe + ")\">x</p>",
      "<p style=\"background: url(" + probe + ")\">x</p>",
      "<html><head><style>@import url(\"" + probe + "\");</style></head><body>x</body></html>",
  };
  for (const QString& text : escaped) {
    const QString shown = areas::safe_rich_text(text);
    EXPECT_FALSE(refers_to_a_resource(shown)) << text.toStdString();
    EXPECT_EQ(plain_of(shown).simplified(), text.simplified()) << text.toStdString();
  }
}

using ServerTextTest = PanelTest;

// Channel names come from the data server and descriptions from a script fed with them: a label
// shows its name as text, and a description that would load a file is shown as its source.
TEST_F(ServerTextTest, ChannelNamesAndDescriptionsAreShownAsText)
{
  // A file stands in for /dev/zero, so that a fault shows as a failure rather than a hang.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string image = dir.filePath("zero.png").toStdString();
  QFile(QString::fromStdString(image)).open(QIODevice::WriteOnly);
  const std::vector<std::string> names = {
      "<img src=\"" + image + "\">", "<b>bold</b>", "a &amp; b",
      "<a href=\"x\">link</a>",      "<i>",         "<table><tr><td>t</td></tr></table>",
  };
  const std::unique_ptr<Data> hostile = recording("hostile", names);
  panel->SetData(hostile.get());
  panel->SetAreas(layout(true));
  panel->UpdateColors(params);
  settle();

  const data::ChannelKey keys[] = {k11, k12, k13, k21, k22, k23};
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    AreaItemWidget::ChannelItem* channel = item(keys[i]);
    ASSERT_NE(channel, nullptr);
    QLabel* label = channel->name_label;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QString expected =
        QString("%1:%2").arg(keys[i].rail).arg(QString::fromStdString(names[i]));
    EXPECT_EQ(label->text(), expected);
    // Laid out as text: as wide as the characters of the markup.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(expected));
  }

  // The description script puts a name into its table as it is.
  const std::string description = "<table><tr><th>1:<img src=\"" + image +
                                  "\"></th></tr><tr><td>sensitivity</td><td>42</td></tr></table>";
  channel_desc = [&](const data::ChannelKey&) { return description; };
  AreaItemWidget::ChannelItem* label = item(k11);
  const QPoint at(3, 3);
  QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
  EXPECT_TRUE(static_cast<QObject*>(label)->event(&help));
  channel_desc = {};
  const QString shown = QToolTip::text();
  QToolTip::hideText();
  EXPECT_FALSE(refers_to_a_resource(shown));
  EXPECT_EQ(plain_of(shown), QString::fromStdString(description));

  panel->SetData(nullptr);
}

}  // namespace
