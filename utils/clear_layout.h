#pragma once

class QLayout;

namespace utils {

// Takes every item out of `layout` (null: nothing): widgets are hidden and deleted later, since
// the control whose signal started a rebuild may still be on the call stack; the items
// themselves, spacers included, are deleted at once. GUI thread only.
void clear_layout(QLayout* layout);

}  // namespace utils
