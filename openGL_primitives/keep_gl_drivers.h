#pragma once

namespace openGL_primitives {

// Sanitizer builds only (AddressSanitizer, ThreadSanitizer); elsewhere it does nothing.
// Mesa's OpenGL drivers keep a process-wide heap for the code they generate and never free it.
// Closing the X connection at the end of the program unloads the driver before the leak check
// at exit, which then finds that heap unreachable and reports it from an unknown module, where no
// suppression can name it. Under ThreadSanitizer, unloading a library that a "called_from_lib:"
// line of tests/tsan.supp names ends the process with an error (exit code 66), the driver and
// the libraries it came with (libGLX_mesa, libgallium, libLLVM) among them.
// Called while the drivers are loaded (any time after the first OpenGL context was made and
// before the application object is destroyed), this keeps every loaded Mesa driver
// ("*_dri.so"; under ThreadSanitizer those two libraries too) mapped to the end of the process,
// so its heap stays reachable from the driver's own data. Leaks of our code are still reported.
// Safe to call more than once.
void keep_gl_drivers_loaded();

}  // namespace openGL_primitives
