#pragma once
// The C library's locale set for one scope and put back after it, and the two locales the
// desktop programs' messages are tested under: a Russian one, whose system texts (strerror,
// gai_strerror) are translated, and the C one. Where the system has not got them they are
// generated into a folder of the test's own (LOCPATH); only the C library's locale sources and
// translations must be installed. The program links the transport's test support.
#include <locale.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/rpc/rpc_test_support.h"

namespace ov::test {

inline constexpr const char* kRussianLocale = "ru_RU.UTF-8";
inline constexpr const char* kCLocale = "C.UTF-8";

inline bool localeLoadable(const char* name) {
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, nullptr);
    if (locale == nullptr)
        return false;
    ::freelocale(locale);
    return true;
}

// Makes both locales loadable; "" when they are, else what is missing.
inline std::string prepareTestLocales() {
    if (localeLoadable(kRussianLocale) && localeLoadable(kCLocale))
        return {};
    static rpc::test::TempDir folder;
    for (const auto& [source, name] :
         {std::pair{"ru_RU", kRussianLocale}, std::pair{"C", kCLocale}}) {
        const std::string command = "localedef -c -i " + std::string(source) + " -f UTF-8 '" +
                                    folder.file(name) + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return "localedef cannot be run";
    }
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    if (!localeLoadable(kRussianLocale) || !localeLoadable(kCLocale))
        return "the locales ru_RU.UTF-8 and C.UTF-8 cannot be made (packages locales, "
               "libc-l10n)";
    return {};
}

class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name) : m_old(::setlocale(LC_ALL, nullptr)) {
        m_ok = ::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { ::setlocale(LC_ALL, m_old.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return m_ok; }

  private:
    std::string m_old;
    bool m_ok = false;
};

}  // namespace ov::test
