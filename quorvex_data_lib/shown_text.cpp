/*
 * Bounds texts in place. One pass counts the characters and remembers where a cut would fall; the
 * cut comes next and the NUL replacement last. The overload with a field name turns the returned
 * ShownChange into report lines, and the DataInfo overload feeds it the recording's names and
 * codes.
 */
#include "quorvex_data_lib/shown_text.h"

namespace quorvex_data_lib {

namespace {

bool continuation(char c)
{
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

ShownChange make_shown(std::string& text)
{
  ShownChange change;
  // The start value goes unused: a text long enough to be cut has passed its 256th character,
  // which set it.
  size_t keep = text.size();  // bytes of the first kMaxShownText - 1 characters
  for (size_t i = 0; i < text.size(); ++i) {
    if (continuation(text[i]))
      continue;
    // The 256th character starts at byte i, so the bytes before it hold exactly 255 characters and
    // the cut never splits a sequence.
    if (++change.characters == kMaxShownText)
      keep = i;
  }
  change.cut = change.characters > kMaxShownText;
  if (change.cut) {
    text.resize(keep);
    text += kEllipsis;
  }
  // Searched after the cut, so a NUL in the dropped tail is not reported. Each replacement is one
  // character for one, which keeps the limit although the text grows by two bytes.
  change.nul = text.find('\0') != std::string::npos;
  if (change.nul) {
    std::string shown;
    shown.reserve(text.size() + 8);
    for (const char c : text) {
      if (c == '\0')
        shown += kNulSymbol;
      else
        shown += c;
    }
    text = std::move(shown);
  }
  return change;
}

void make_shown(std::string& text, const std::string& field, std::vector<std::string>* changes)
{
  const ShownChange change = make_shown(text);
  if (!changes)
    return;
  if (change.cut)
    changes->push_back(field + " is " + std::to_string(change.characters) +
                       " characters long and is cut to " + std::to_string(kMaxShownText));
  if (change.nul)
    changes->push_back(field + " holds NUL characters, shown as " + std::string(kNulSymbol));
}

void make_shown(DataInfo& info, std::vector<std::string>* changes)
{
  make_shown(info.name, "name", changes);
  for (size_t i = 0; i < info.channels.size(); ++i)
    make_shown(info.channels[i].name, "channels[" + std::to_string(i + 1) + "].name", changes);
  make_shown(info.scheme_name, "scheme_name", changes);
  make_shown(info.direction_name, "direction_name", changes);
  make_shown(info.direction_code, "direction_code", changes);
  make_shown(info.way_name, "way_name", changes);
  make_shown(info.way_code, "way_code", changes);
}

}  // namespace quorvex_data_lib
