/*
 * Converts between UTF-8 bytes, QString and filesystem paths; the path conversions go by way of
 * UTF-8, except to_argument, which starts from the path's native bytes.
 */
#include "utils/text_conversion.h"

#include <QByteArray>
#include <QFile>

namespace utils {

QString from_utf8(std::string_view utf8)
{
  // The length is passed along, so the view needs no terminating zero and zeros inside it are
  // kept.
  return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

std::string to_utf8(const QString& text)
{
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::filesystem::path to_path(const QString& text)
{
  return path_from_utf8(to_utf8(text));
}

QString to_qstring(const std::filesystem::path& path)
{
  return from_utf8(to_utf8(path));
}

QString to_generic_qstring(const std::filesystem::path& path)
{
  const std::u8string text = path.generic_u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                           static_cast<int>(text.size()));
}

QString to_argument(const std::filesystem::path& path)
{
  const auto& native = path.native();
  return QFile::decodeName(QByteArray(native.data(), static_cast<int>(native.size())));
}

}  // namespace utils
