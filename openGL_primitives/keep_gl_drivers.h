#pragma once

namespace openGL_primitives {

// Leak-checking builds only (AddressSanitizer); elsewhere it does nothing.
// Mesa's OpenGL drivers keep a process-wide heap for the code they generate and never free it.
// Closing the X connection at the end of the program unloads the driver before the leak check
// at exit, which then finds that heap unreachable and reports it from an unknown module, where no
// suppression can name it. Called while the drivers are loaded (any time after the first OpenGL
// context was made and before the application object is destroyed), this keeps every loaded
// Mesa driver ("*_dri.so") mapped to the end of the process, so its heap stays reachable from the
// driver's own data. Leaks of our code are still reported. Safe to call more than once.
void keep_gl_drivers_loaded();

}  // namespace openGL_primitives
