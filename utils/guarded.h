#pragma once

#include <exception>
#include <iostream>
#include <string_view>
#include <utility>

namespace utils {

// The exception boundary of the program, for every slot of every window: an exception that
// leaves a slot would end the program, so the slot's body runs inside guarded() and no window
// writes a try block of its own. Use it around the whole body, not around single calls.
//
// guarded_with is the one place where a std::exception is caught: it runs `body`, hands an
// exception that leaves it to `on_failure(const std::exception&)` and returns false; true when
// the body ran to its end. on_failure runs inside the handler: std::current_exception() is the
// failure there. Anything that is not a std::exception is a bug and passes.
template <typename OnFailure, typename Body>
bool guarded_with(OnFailure&& on_failure, Body&& body)
{
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& e) {
    std::forward<OnFailure>(on_failure)(e);
    return false;
  }
}

// Writes "<owner>::<operation>: <text>" as one line on the standard error stream.
inline void report_failure_line(std::string_view owner, std::string_view operation,
                                std::string_view text)
{
  std::cerr << owner << "::" << operation << ": " << text << std::endl;
}

// The usual boundary: a failure is one line "<owner>::<operation>: <text>" on standard error and
// the program carries on.
template <typename Body>
bool guarded(std::string_view owner, std::string_view operation, Body&& body)
{
  return guarded_with(
      [&](const std::exception& e) { report_failure_line(owner, operation, e.what()); },
      std::forward<Body>(body));
}

// The same line, then `then(const std::exception&)` for what the user must see of the failure
// (a message box with its text, a dialog kept open) or what must be put right after it.
template <typename Body, typename Then>
bool guarded(std::string_view owner, std::string_view operation, Body&& body, Then&& then)
{
  return guarded_with(
      [&](const std::exception& e) {
        report_failure_line(owner, operation, e.what());
        then(e);
      },
      std::forward<Body>(body));
}

}  // namespace utils
