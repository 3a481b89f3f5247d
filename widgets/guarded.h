#pragma once

#include <exception>
#include <iostream>
#include <string_view>

namespace utils {

// The exception boundary of a Qt slot, for every window: an exception that leaves a slot would
// end the program, so the slot's body runs inside guarded(). A std::exception is written as one
// line "<owner>::<operation>: <text>" on the standard error stream and the program carries on;
// anything else is a bug and passes. Use it around the whole body, not around single calls, and
// show a message box inside the body where the user must learn of the failure.
template <typename Fn>
void guarded(std::string_view owner, std::string_view operation, Fn&& fn)
{
  try {
    fn();
  } catch (const std::exception& e) {
    std::cerr << owner << "::" << operation << ": " << e.what() << std::endl;
  }
}

}  // namespace utils
