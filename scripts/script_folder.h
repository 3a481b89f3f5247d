#pragma once

#include <filesystem>
#include <string>

// The per-user script folder and its supply of built-in default scripts.
// GUI thread (Qt's standard paths and resources).
namespace scripts {

// Qt's writable application data location, created with its parents when missing.
std::filesystem::path get_script_dir();

// The path of the script `name` (relative, forward slashes: "resty/template.lua") in the script
// folder. A file that is there is returned untouched, whatever it holds; a missing one is first
// copied from the built-in resource ":/scripts/<name>" and made writable by its owner.
// Throws "Error: could not copy :/scripts/<name> to <destination>" when the copy fails.
std::filesystem::path check_default_file(const std::filesystem::path& name);

}  // namespace scripts
