#pragma once
// The single-instance channel: a lock and an owner mark named after the
// product, and a local socket in the runtime folder over which a later
// instance hands its command line (NUL-terminated, of any length up to
// kMaxMessageBytes: paths as long as the system allows, as many as given)
// to the first. The first instance holds the lock from Open until its
// start-up is done, so a later instance waits for it; the later instance
// holds it from writing until the first has answered. The first takes what
// arrives without ever waiting, and refuses a longer message whole rather
// than run part of it. Every wait is bounded: a later instance that finds no
// running first instance, or waits in vain, starts as the first instance.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sys/VqSysInstance.h"
#include "platform/sys/VqSysLocalSocket.h"

class SingleInstanceChannel {
public:
    // The longest command line handed over, its NUL included.
    static constexpr std::size_t kMaxMessageBytes = vq::sys::HandOverServer::kMaxMessageBytes;
    // How long a first instance that stopped answering may take to end.
    static constexpr int kEndingMs = 500;
    static constexpr const char* kName = "Velto PDF Professional owner";
    static constexpr const char* kLockName = "Velto PDF Professional single instance mutex";
    static constexpr const char* kSocketName = "Velto PDF Professional hand-over";

    struct Timeouts {
        int lockMs = 30000;  // the first instance's start-up, or another forwarder
        int ackMs = 10000;   // the first instance's poll timer
    };

    enum class Outcome {
        First,         // run as the first instance (the lock is held until ReleaseLock)
        Forwarded,     // the command line reached the first instance: end
        TooLong,       // the command line is longer than the first takes: end, after saying so
        Failed,        // the channel cannot be made: run, without serialisation
    };

    // commandLine is this process's whole command line, program included.
    Outcome Open(const std::string& commandLine);
    Outcome Open(const std::string& commandLine, const Timeouts& timeouts);
    void Close();

    bool IsFirstInstance() const { return mFirst; }
    // True when Open ran as the first instance only because a wait ran out
    // (a first instance held the lock or did not answer), not because it
    // found none running.
    bool GaveUpWaiting() const { return mGaveUp; }
    // Lets later instances through (end of the first instance's start-up).
    void ReleaseLock() { mChannel.Unlock(); }

    // First instance: takes what later instances sent, without waiting, and
    // calls run with each whole command line, in the order they ended.
    void TakeForwarded(const std::function<void(const std::string& commandLine)>& run);

    static std::string SocketPath();

private:
    Outcome StartAsFirst(bool gaveUp);

    vq::sys::InstanceChannel mChannel;
    vq::sys::HandOverServer mServer;
    bool mFirst = false;
    bool mGaveUp = false;
};
