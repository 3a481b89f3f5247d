#include <QApplication>
#include <gtest/gtest.h>

#include "openGL_primitives/keep_gl_drivers.h"
#include "support/test_environment.h"

// A QApplication lives for the whole test binary; the platform (offscreen, or xcb for the
// OpenGL tests) comes from QT_QPA_PLATFORM set by ctest.
int main(int argc, char** argv)
{
  test_support::IsolateUserFolders();
  QApplication::setOrganizationName("Kestrin");
  QApplication::setApplicationName("Quorvex");
  QApplication::setApplicationVersion("0.3.0.1");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Views of the tests may have loaded Mesa's driver; it has to stay mapped for the leak check
  // at exit (see openGL_primitives::keep_gl_drivers_loaded).
  openGL_primitives::keep_gl_drivers_loaded();
  return result;
}
