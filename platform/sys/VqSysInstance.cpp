/*
 * Keeps one running copy per user and display by pairing a shared memory block with flock locks on
 * files in the runtime folder. RuntimeFolder and DisplayKey feed InstancePath, which names the two
 * files that InstanceChannel::Open opens. An exclusive lock on the lock file guards short sections
 * through Lock and Unlock, while a shared lock on the block file marks an owner. OwnerAlive and
 * BecomeOwner are separate steps, so Lock has to be held across both to keep two starts from each
 * finding no owner.
 */
#include "platform/sys/VqSysInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysPosix.h"

namespace vq::sys {

namespace {

volatile std::sig_atomic_t gTerminate = 0;

void OnTerminate(int) { gTerminate = 1; }

// Names become file names: a '/' would leave the folder.
std::string FileNameOf(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\\')
            c = '_';
    return out;
}

}  // namespace

std::string RuntimeFolder()
{
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (env && *env) {
        folder = env;
    } else {
        std::string temp;
        TempFolder(temp);
        folder = temp + "veltopdf-" + std::to_string(getuid());
    }
    if (folder.back() != '/')
        folder += '/';
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

std::string DisplayKey()
{
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return wayland ? wayland : "";
    }
    // host:number.screen; the screens of one server are one desktop, and a
    // local server is the same whether named "unix" or not at all.
    const std::string display = x;
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return display;
    std::string host = display.substr(0, colon);
    if (host == "unix")
        host.clear();
    std::string number = display.substr(colon + 1);
    if (const std::size_t dot = number.find('.'); dot != std::string::npos)
        number.erase(dot);
    return host + ":" + number;
}

std::string InstancePath(const std::string& name)
{
    const std::string display = DisplayKey();
    return RuntimeFolder() + FileNameOf(display.empty() ? name : name + "@" + display);
}

bool InstanceChannel::Open(const std::string& name, const std::string& lockName, std::size_t size)
{
    Close();
    // O_CLOEXEC matters for more than tidiness: a flock lives as long as any descriptor of its
    // open file, so a program started from here would otherwise keep the lock or the ownership
    // after this process ends.
    mBlockFd = detail::RetryEintr([&] { return ::open(InstancePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
    mLockFd = detail::RetryEintr([&] { return ::open(InstancePath(lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
    struct stat st {};
    if (mBlockFd < 0 || mLockFd < 0 || ::fstat(mBlockFd, &st) != 0) {
        Close();
        return false;
    }
    // A block left shorter (or longer) by anything else is brought to size.
    if (static_cast<std::size_t>(st.st_size) != size && ::ftruncate(mBlockFd, static_cast<off_t>(size)) != 0) {
        Close();
        return false;
    }
    // The file has its full size by now; touching a mapped page that lies wholly past the file's
    // end would raise SIGBUS.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mBlockFd, 0);
    if (p == MAP_FAILED) {
        Close();
        return false;
    }
    mData = static_cast<unsigned char*>(p);
    mSize = size;
    return true;
}

void InstanceChannel::Close()
{
    if (mData)
        ::munmap(mData, mSize);
    mData = nullptr;
    mSize = 0;
    if (mLockFd >= 0)
        ::close(mLockFd);
    if (mBlockFd >= 0)
        ::close(mBlockFd);
    mLockFd = mBlockFd = -1;
    // No LOCK_UN is needed: closing the descriptors above dropped both locks.
    mLocked = mOwner = false;
}

bool InstanceChannel::Lock(int timeoutMs)
{
    if (mLockFd < 0)
        return false;
    if (mLocked)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::flock(mLockFd, LOCK_EX | LOCK_NB) == 0) {
            mLocked = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // Checked after the attempt, so a timeout of 0 still tries once. With 25 ms the tries come
        // at about 0, 10, 20 and 30 ms, and the last one gives up.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        SleepMs(10);
    }
}

void InstanceChannel::Unlock()
{
    if (mLocked && mLockFd >= 0)
        ::flock(mLockFd, LOCK_UN);
    mLocked = false;
}

bool InstanceChannel::OwnerAlive()
{
    if (mBlockFd < 0)
        return false;
    // An owner must not probe: flock on the same descriptor converts the lock it holds, so the
    // probe below could succeed and its LOCK_UN would then give up this process's own mark.
    if (mOwner)
        return true;
    // Owners hold a shared lock on the block for their whole run: an
    // exclusive one is granted only when none is left.
    if (::flock(mBlockFd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(mBlockFd, LOCK_UN);
        return false;
    }
    return true;
}

bool InstanceChannel::BecomeOwner()
{
    if (mBlockFd < 0)
        return false;
    if (!mOwner)
        mOwner = ::flock(mBlockFd, LOCK_SH) == 0;
    return mOwner;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void InstallTerminationWatch()
{
    // The flags stay 0, without SA_RESTART, so a blocking call interrupted by one of these signals
    // can return with EINTR.
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

bool TerminationRequested() { return gTerminate != 0; }

}  // namespace vq::sys
