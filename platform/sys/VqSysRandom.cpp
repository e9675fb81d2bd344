#include "platform/sys/VqSysRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

#include "platform/sys/VqSysError.h"

namespace vq::sys {

bool SecureRandomBytes(void* buf, std::size_t n)
{
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        // Blocks only until the kernel's pool is first seeded, never after.
        const ssize_t got = ::getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno(SysOp::Other);
        }
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace vq::sys
