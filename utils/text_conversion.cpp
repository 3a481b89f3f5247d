#include "utils/text_conversion.h"

#include <QByteArray>

namespace utils {

QString from_utf8(std::string_view utf8)
{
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

}  // namespace utils
