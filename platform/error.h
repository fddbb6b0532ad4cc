#pragma once
#include <stdexcept>
#include <string>

namespace ov {

// An expected failure of the environment (a file, a device, the network, a database),
// carrying the system's message: the object and the cause.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<what>: <strerror(err)>" for an errno value.
std::string errno_text(int err);

}  // namespace ov
