#pragma once

// Texts of the server's replies bounded to what a window can show: a name of a megabyte would
// otherwise be laid out by every label, title and tool tip that shows it, and a NUL would end it
// early wherever it passes through a C string.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_data_lib/records.h"

namespace quorvex_data_lib {

// The most characters (code points) of one server text that the program keeps.
inline constexpr size_t kMaxShownText = 256;
// "…" (U+2026), which ends a text that was cut.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// "␀" (U+2400), which stands for a NUL character.
inline constexpr std::string_view kNulSymbol = "\xE2\x90\x80";

// What make_shown changed.
struct ShownChange
{
  bool cut = false;       // longer than kMaxShownText characters: cut, ending in kEllipsis
  bool nul = false;       // held NUL characters, now kNulSymbol
  size_t characters = 0;  // the text's length before, in characters
};

// Makes `text` (valid UTF-8) one that a window can show: each NUL becomes kNulSymbol, and a text
// of more than kMaxShownText characters keeps its first kMaxShownText - 1 followed by kEllipsis.
// A text of at most kMaxShownText characters without NUL is left as it is.
ShownChange make_shown(std::string& text);

// make_shown on `text`, with a line for each change in `changes` when given, naming the text by
// `field` ("channels[2].name is 1048576 characters long and is cut to 256",
// "name holds NUL characters, shown as ␀").
void make_shown(std::string& text, const std::string& field, std::vector<std::string>* changes);

// make_shown on every text of a recording's description but its local path (a path, not shown
// as a name): its name, its channels' names, scheme, direction and way; `changes` names the
// fields as the reply does ("channels[2].name", channels counted from 1).
void make_shown(DataInfo& info, std::vector<std::string>* changes);

}  // namespace quorvex_data_lib
