#pragma once

// Texts between the forms they take: the records, the scripts and the files hold UTF-8 bytes
// (std::string), Qt QString, and the file paths std::filesystem::path, whose native bytes are not
// UTF-8 everywhere (see utils/utf8_path.h). Bytes that are not UTF-8 become U+FFFD in a QString.

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

#include "utils/utf8_path.h"

namespace utils {

QString from_utf8(std::string_view utf8);
std::string to_utf8(const QString& text);
std::filesystem::path to_path(const QString& text);
QString to_qstring(const std::filesystem::path& path);

}  // namespace utils
