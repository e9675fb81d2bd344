#pragma once
// The single-instance channel: a 2052-byte shared block named after the
// product (2048 bytes of a later instance's command line, NUL-terminated,
// then a 32-bit flag: 1 while a command line waits) and a lock. The first
// instance holds the lock from Open until its start-up is done, so a later
// instance waits for it; the later instance holds it from writing until the
// first has acknowledged. Every wait is bounded: a later instance that finds
// no running first instance, or waits in vain, starts as the first instance.

#include <cstdint>
#include <string>

#include "platform/sys/VqSysInstance.h"

class SingleInstanceChannel {
public:
    static constexpr std::size_t kTextSize = 2048;
    static constexpr std::size_t kBlockSize = 2052;
    static constexpr const char* kName = "Velto PDF Professional";
    static constexpr const char* kLockName = "Velto PDF Professional single instance mutex";

    struct Timeouts {
        int lockMs = 30000;  // the first instance's start-up, or another forwarder
        int ackMs = 10000;   // the first instance's poll timer
    };

    enum class Outcome {
        First,         // run as the first instance (the lock is held until ReleaseLock)
        Forwarded,     // the command line reached the first instance: end
        TooLong,       // the command line does not fit the block: end, after saying so
        Failed,        // the channel cannot be made: run, without serialisation
    };

    // commandLine is this process's whole command line, program included.
    Outcome Open(const std::string& commandLine);
    Outcome Open(const std::string& commandLine, const Timeouts& timeouts);
    void Close() { mChannel.Close(); }

    bool IsFirstInstance() const { return mFirst; }
    // True when Open ran as the first instance only because a wait ran out
    // (a first instance held the lock or did not answer), not because it
    // found none running.
    bool GaveUpWaiting() const { return mGaveUp; }
    // Lets later instances through (end of the first instance's start-up).
    void ReleaseLock() { mChannel.Unlock(); }

    bool HasForwardedCommandLine() const;
    std::string ForwardedCommandLine() const;
    void AcknowledgeForwarded();

private:
    std::uint32_t Flag() const;
    void SetFlag(std::uint32_t value);
    Outcome StartAsFirst(bool gaveUp);

    vq::sys::InstanceChannel mChannel;
    bool mFirst = false;
    bool mGaveUp = false;
};
