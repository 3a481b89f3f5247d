/*
 * Isolates the user folders before GoogleTest starts, then runs the tests.
 */
#include <gtest/gtest.h>

#include "support/test_environment.h"

int main(int argc, char** argv)
{
  test_support::IsolateUserFolders();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
