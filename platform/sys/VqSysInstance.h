#pragma once
// What a program needs to run as one instance per user and display: a named
// shared block of fixed size, a named lock with bounded waits, and a mark
// that tells whether the process that owns the block is still running. All
// three live as files in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// private folder under the temporary folder), named for the display the
// process shows its windows on, so a start on another display (a second
// seat, a remote session) runs on its own; a test that points
// XDG_RUNTIME_DIR elsewhere gets channels of its own. A process's lock and
// ownership end with the process, however it ends.

#include <cstddef>
#include <string>

namespace vq::sys {

// The runtime folder, made when missing (mode 0700); ends with '/'.
std::string RuntimeFolder();

// The display this process shows its windows on, as one name for every
// spelling of it: $DISPLAY without its screen number (":1.0" and "unix:1"
// are ":1"), else $WAYLAND_DISPLAY; empty when neither is set.
std::string DisplayKey();
// Where the instance object name (a block, a lock, a socket) of this user
// and display lies: in the runtime folder, the name followed by the display.
std::string InstancePath(const std::string& name);

class InstanceChannel {
public:
    InstanceChannel() = default;
    ~InstanceChannel() { Close(); }
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Maps the block name (size bytes, zeroed when new) and opens the lock
    // lockName; false when either cannot be made.
    bool Open(const std::string& name, const std::string& lockName, std::size_t size);
    void Close();

    unsigned char* Data() const { return mData; }
    std::size_t Size() const { return mSize; }

    // Takes the lock, waiting at most timeoutMs; false on timeout.
    bool Lock(int timeoutMs);
    void Unlock();
    bool IsLocked() const { return mLocked; }

    // True when some running process owns the block.
    bool OwnerAlive();
    // Marks this process as an owner of the block for as long as it runs.
    bool BecomeOwner();

private:
    int mBlockFd = -1;
    int mLockFd = -1;
    unsigned char* mData = nullptr;
    std::size_t mSize = 0;
    bool mLocked = false;
    bool mOwner = false;
};

// Sleeps for ms milliseconds.
void SleepMs(int ms);

// After InstallTerminationWatch, SIGTERM, SIGINT and SIGHUP only set a flag
// that the program polls, so it can shut down in order.
void InstallTerminationWatch();
bool TerminationRequested();

}  // namespace vq::sys
