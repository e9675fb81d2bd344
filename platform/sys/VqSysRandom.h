#pragma once
// Random bytes from the operating system's secure generator.

#include <cstddef>

namespace vq::sys {

// Fills buf with n secure random bytes; false (and the last error) only if
// the generator fails.
bool SecureRandomBytes(void* buf, std::size_t n);

}  // namespace vq::sys
