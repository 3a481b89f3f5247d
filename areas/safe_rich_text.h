#pragma once

#include <QString>

namespace areas {

// A text for a widget that takes rich text (a tool tip, a label in Qt's automatic mode) made of
// markup that came from elsewhere: a script's description holding channel and setting names from
// the data server. Rich text that would make Qt load a resource (an image, a background image, a
// style sheet: Qt reads a local file for each, /dev/zero or a pipe included) comes back as its
// own source, escaped, so that it shows literally; any other text comes back unchanged. The check
// parses the markup once with a document that loads nothing. GUI thread only.
QString safe_rich_text(const QString& text);

}  // namespace areas
