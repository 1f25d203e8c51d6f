// Shared libraries on POSIX systems, through the dynamic linker.
#include "platform/library.h"

#include <dlfcn.h>

namespace velmorak {

void* load_library(const char* soname, std::string& why) {
    void* lib = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) why = ::dlerror();
    return lib;
}

void* library_function(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace velmorak
