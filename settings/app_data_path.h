#pragma once

#include <QString>

namespace settings {

// The path of `file_name` in the per-user application data folder (QStandardPaths'
// AppDataLocation, from the organisation and application names). The folder is created with all
// missing parents on every call, so a first write creates it.
QString app_data_file(const QString& file_name);

}  // namespace settings
