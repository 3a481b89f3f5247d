/*
 * Converts between UTF-8 bytes, QString and file paths by way of UTF-8, passing lengths
 * explicitly.
 */
#include "notebook/text_conversion.h"

#include <QByteArray>

namespace notebook {

QString utf8(const std::string& text)
{
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::filesystem::path to_path(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  // The char8_t string makes the path read these bytes as UTF-8, not in the platform's narrow
  // encoding.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(bytes.constData()), bytes.size()));
}

QString to_qstring(const std::filesystem::path& path)
{
  const std::u8string bytes = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<int>(bytes.size()));
}

}  // namespace notebook
