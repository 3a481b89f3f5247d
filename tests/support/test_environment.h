#pragma once

#include <string>

namespace test_support {

// Gives the test binary a private HOME, XDG_CONFIG_HOME and XDG_DATA_HOME under a fresh
// temporary folder, so that settings, scripts and shift tables never touch the user's own.
// Called by the support mains before anything else runs. Returns the folder.
std::string IsolateUserFolders();

// The folder made by IsolateUserFolders (empty before it ran).
const std::string& IsolatedRoot();

}  // namespace test_support
