#pragma once
// A shared library opened the way the service opens its plug-ins: every symbol bound at
// once, kept local to the handle, and never unmapped (RTLD_NODELETE). Records, readers and
// static texts that a library hands out may outlive any handle to it, so closing the handle
// only drops the loader's reference; a symbol taken from it stays callable for the life of
// the process.
#include <string>
#include <utility>

namespace ov::platform {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    // Opens path. On failure the handle is empty and *error, when given, holds the
    // loader's text ("<path>: cannot be loaded" when the loader has none).
    static SharedLibrary open(const std::string& path, std::string* error = nullptr);

    SharedLibrary(SharedLibrary&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr)) {}
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    explicit operator bool() const { return m_handle != nullptr; }
    // The symbol, null when the library lacks it or the handle is empty.
    void* symbol(const char* name) const;
    template <class Ptr>
    Ptr get(const char* name) const {
        return reinterpret_cast<Ptr>(symbol(name));
    }

  private:
    explicit SharedLibrary(void* handle) : m_handle(handle) {}
    void close();

    void* m_handle = nullptr;
};

}  // namespace ov::platform
