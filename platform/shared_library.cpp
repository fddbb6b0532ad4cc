/*
 * Wraps a dlopen handle that can be moved but not copied. close, called by the destructor and by
 * move assignment, empties the handle before dlclose, so each handle is closed at most once.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace ov::platform {

SharedLibrary SharedLibrary::open(const std::string& path, std::string* error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The loader's text is read only when the caller asked for it; a null text falls back to the
    // path message.
    if (!handle && error) {
        const char* why = ::dlerror();
        *error = why ? why : path + ": cannot be loaded";
    }
    return SharedLibrary(handle);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // The self check keeps a self-move from closing the handle it would then keep.
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    close();
}

void* SharedLibrary::symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::close() {
    if (m_handle)
        ::dlclose(std::exchange(m_handle, nullptr));
}

}  // namespace ov::platform
