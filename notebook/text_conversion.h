#pragma once

// The notebook's texts between the forms they take: the records and the parameter file hold
// UTF-8 bytes (std::string), Qt's widgets QString, and the file paths std::filesystem::path,
// whose native bytes are not UTF-8 everywhere.

#include <filesystem>
#include <string>

#include <QString>

namespace notebook {

QString utf8(const std::string& text);
std::filesystem::path to_path(const QString& text);
QString to_qstring(const std::filesystem::path& path);

}  // namespace notebook
