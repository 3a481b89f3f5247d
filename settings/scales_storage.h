#pragma once

#include <vector>

#include "settings/scale_preset.h"

namespace settings {

// The user's scale presets in "scales.ini" of the per-user application data folder: one array
// "scales" whose elements hold "m" (the scale in whole metres) and "key" (the shortcut's text).
// Only whole metres survive a save. GUI thread only.
class ScalesStorage
{
public:
  static constexpr const char* kFileName = "scales.ini";
  // Presets read, and written, at most: each one becomes a menu entry with its shortcut.
  static constexpr int kMaxPresets = 100;

  // The first kMaxPresets presets in file order; empty when the file or the array is missing. A
  // missing or non-numeric "m" gives 0; a value beyond the largest view scale (1000000 mm) is cut
  // to it, and a negative one to 0. A "key" that is no key sequence gives an empty shortcut.
  static std::vector<ScalePreset> load();
  // Replaces the file's contents by the first kMaxPresets presets (creating the folder).
  static void save(const std::vector<ScalePreset>& scales);
};

}  // namespace settings
