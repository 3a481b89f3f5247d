#pragma once

// Texts between the forms they take: the records, the scripts and the files hold UTF-8 bytes
// (std::string), Qt QString, and the file paths std::filesystem::path, whose native bytes are not
// UTF-8 everywhere (see utils/utf8_path.h). Bytes that are not UTF-8 become U+FFFD in a QString.
// Every change of form between them goes through here (or utils/utf8_path.h, without Qt), a path
// handed to a program QProcess starts too. What the system reads in its own form is not such a
// change and keeps that form: the environment, a command line, and the local 8-bit text of a
// tool's own output.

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
// The path with '/' between its parts whatever the system's separator (a resource's name).
QString to_generic_qstring(const std::filesystem::path& path);
// The path as an argument of a program QProcess starts: its native bytes in the form QProcess
// encodes back into them (QFile::decodeName), so the program gets the file's own name.
QString to_argument(const std::filesystem::path& path);

}  // namespace utils
