#pragma once

// Private to the sources of Application (app/application*.cpp): what they share.

#include <utility>

#include "utils/guarded.h"

namespace application_boundary {

// The controller's slots run inside the common exception boundary, under the slot's name.
template <typename Fn>
void guarded(const char* slot, Fn&& fn)
{
  utils::guarded("Application", slot, std::forward<Fn>(fn));
}

}  // namespace application_boundary
