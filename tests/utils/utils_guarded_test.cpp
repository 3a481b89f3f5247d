// The one exception boundary of slots and windows.
#include "utils/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A type of its own, so that a handler can tell whether it was given the thrown object or a copy
// cut down to its base.
struct Refused : std::runtime_error
{
  Refused() : std::runtime_error("refused by the server") {}
};

TEST(Guarded, AFailureIsOneLineAndTheCallerCarriesOn)
{
  // Counts the bodies entered: one in the call that succeeds and one before the throw, so 2 at the
  // end.
  int ran = 0;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(utils::guarded("Window", "onOk", [&] { ++ran; }));
  EXPECT_FALSE(utils::guarded("Window", "onSave", [&] {
    ++ran;
    throw std::runtime_error("disk full");
    ++ran;  // never reached
  }));
  // The capture spans both calls, so this exact match also shows that the successful one wrote
  // nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Window::onSave: disk full\n");
  EXPECT_EQ(ran, 2);
}

TEST(Guarded, ThenFollowsTheLineWithTheExceptionItself)
{
  std::vector<std::string> seen;
  testing::internal::CaptureStderr();
  // The handler ends the capture itself: the text it gets is what was written before it ran, which
  // proves the order of line and handler.
  const bool done = utils::guarded(
      "NotebookDlg", "saveRecord", [] { throw Refused(); },
      [&](const std::exception& e) {
        // The line is out before the box would open.
        seen.push_back(testing::internal::GetCapturedStderr());
        seen.push_back(dynamic_cast<const Refused*>(&e) ? "Refused" : "other");
        seen.push_back(e.what());
      });
  EXPECT_FALSE(done);
  // Three entries and no more, so the handler ran once.
  EXPECT_EQ(seen, (std::vector<std::string>{"NotebookDlg::saveRecord: refused by the server\n",
                                            "Refused", "refused by the server"}));

  bool told = false;
  // Without an exception the handler is not called.
  EXPECT_TRUE(utils::guarded(
      "W", "op", [] {}, [&](const std::exception&) { told = true; }));
  EXPECT_FALSE(told);
}

TEST(Guarded, WithAHandlerOfItsOwnNothingIsWrittenButByTheHandler)
{
  std::string shown;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // Here the handler comes first and the work second, the other way round from guarded.
  EXPECT_FALSE(utils::guarded_with([&](const std::exception& e) { shown = e.what(); },
                                   [] { throw std::logic_error("bad script"); }));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(shown, "bad script");
}

TEST(Guarded, WhatIsNotAStdExceptionIsABugAndPasses)
{
  // An int is thrown because it does not derive from std::exception: it must reach the caller with
  // its type, past the handler.
  bool handled = false;
  EXPECT_THROW(utils::guarded_with([&](const std::exception&) { handled = true; }, [] { throw 7; }),
               int);
  EXPECT_FALSE(handled);
  testing::internal::CaptureStderr();
  // The same holds for guarded, which writes no line for it either.
  EXPECT_THROW(utils::guarded("W", "op", [] { throw 7; }), int);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
