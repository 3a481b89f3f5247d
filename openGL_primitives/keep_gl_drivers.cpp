#include "openGL_primitives/keep_gl_drivers.h"

#if (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)) && defined(__linux__)
#define QUORVEX_KEEP_GL_DRIVERS 1
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace openGL_primitives {

void keep_gl_drivers_loaded()
{
#if defined(QUORVEX_KEEP_GL_DRIVERS)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const char* name = info->dlpi_name;
        const size_t length = name ? std::strlen(name) : 0;
        constexpr const char suffix[] = "_dri.so";
        constexpr size_t suffix_length = sizeof(suffix) - 1;
        bool keep =
            length > suffix_length && std::strcmp(name + length - suffix_length, suffix) == 0;
#if defined(__SANITIZE_THREAD__)
        // The libraries the driver came with, which tests/tsan.supp names too.
        keep = keep || std::strstr(name, "/libGLX_mesa.so") || std::strstr(name, "/libgallium") ||
               std::strstr(name, "/libLLVM");
#endif
        if (keep)
          static_cast<std::vector<std::string>*>(out)->push_back(name);
        return 0;
      },
      &drivers);
  // Outside the iteration, which holds the loader's lock. RTLD_NOLOAD loads nothing new, it only
  // marks the driver already loaded as never to be unloaded; the handle is kept on purpose.
  for (const std::string& driver : drivers)
    dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace openGL_primitives
