#include "areas/safe_rich_text.h"

#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>
#include <QVariant>
#include <QVector>

namespace areas {

namespace {

// Parses markup without ever reading what it refers to, and remembers whether it asked.
class InertDocument : public QTextDocument
{
public:
  bool asked = false;

protected:
  QVariant loadResource(int, const QUrl&) override
  {
    asked = true;
    return {};
  }
};

}  // namespace

QString safe_rich_text(const QString& text)
{
  // Qt's automatic mode takes such text as plain text and loads nothing.
  if (!Qt::mightBeRichText(text))
    return text;
  InertDocument document;
  document.setHtml(text);
  // Style sheets and background images are asked for while parsing; images only when the text
  // is laid out, so their formats are looked for.
  bool loads = document.asked;
  for (const QTextFormat& format : document.allFormats())
    loads = loads || format.isImageFormat() || format.hasProperty(QTextFormat::BackgroundImageUrl);
  return loads ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace areas
