#pragma once
// While it lives, the calling thread is held to file permissions as any
// user is, also when the tests run as root: the capabilities that pass over
// them leave its effective set (they stay permitted, and come back when it
// ends). So a read-only folder refuses a write on the thread that the
// program under test runs on. Other threads keep theirs.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vqtest {

class HeldToFilePermissions {
public:
    HeldToFilePermissions()
    {
        if (!Get(mSaved))
            return;
        __user_cap_data_struct held[2] = {mSaved[0], mSaved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            held[cap / 32].effective &= ~(1u << (cap % 32));
        mChanged = Set(held);
    }
    ~HeldToFilePermissions()
    {
        if (mChanged)
            Set(mSaved);
    }
    HeldToFilePermissions(const HeldToFilePermissions&) = delete;
    HeldToFilePermissions& operator=(const HeldToFilePermissions&) = delete;

private:
    static bool Get(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &header, data) == 0;
    }
    static bool Set(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct mSaved[2]{};
    bool mChanged = false;
};

}  // namespace vqtest
