#pragma once

#include <string>

#include "channels/channel_key.h"
#include "channels/channels.h"
#include "shifts/shifts.h"

class QString;

namespace shifts {

// Shift tables stored per scheme: one ini file per scheme name in the folder "shifts" of the
// per-user application data folder (QStandardPaths::AppDataLocation), one group "rail_num" per
// item with the keys "shift", "group", optionally "alt" and "continues". The stored numbers do not
// depend on the orientation. GUI thread only.
//
// The scheme name comes from the data server. Path separators ('/', '\\'), ':' and leading dots
// are written as %XX so that the file always stays inside "shifts"; other names map to
// "<scheme>.ini" unchanged.
struct Storage
{
  // Clears the table (its orientation stays) and reads the scheme file; when that yields no item,
  // fills the table from the passport for every channel.
  static void Load(const std::string& scheme, const data::Channels& channels, Shifts& shifts);
  // Writes the table as the scheme file. False (after one line on stderr) when it could not be
  // written; the caller tells the user, and closing a recording still completes.
  static bool Save(const std::string& scheme, const Shifts& shifts);

  // Creates or rewrites the scheme file from the table; false (after one line on stderr) when the
  // file could not be written.
  static bool save_scheme_file(const std::string& scheme, const Shifts& shifts);
  // Merges the well-formed groups of the scheme file into the table; true when the table then holds
  // at least one item. No file: false, table untouched. A value beyond +-kMaxShift is taken at
  // the bound, with one line on stderr naming the file, the group and the key.
  static bool load_scheme_file(const std::string& scheme, Shifts& shifts);
  // Sets regular shift, group shift and the continuous flag of every channel (or of those in
  // `keys` when given) from its passport description, as orientation-0 numbers; alt is kept.
  // Shifts beyond +-kMaxShift are taken at the bound, with one line on stderr each.
  static void load_psp(const data::Channels& channels, Shifts& shifts,
                       const data::ChannelKeys* keys);

  // The folder of the scheme files.
  static QString folder();
  // The file of a scheme (name escaped as above).
  static QString file_path(const std::string& scheme);
};

}  // namespace shifts
