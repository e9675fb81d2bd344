#include "host/app/CVqAVSingleInstance.h"

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

std::atomic_ref<std::uint32_t> FlagWord(unsigned char* data)
{
    return std::atomic_ref<std::uint32_t>(
        *reinterpret_cast<std::uint32_t*>(data + SingleInstanceChannel::kTextSize));
}

}  // namespace

std::uint32_t SingleInstanceChannel::Flag() const
{
    return mChannel.Data() ? FlagWord(mChannel.Data()).load() : 0;
}

void SingleInstanceChannel::SetFlag(std::uint32_t value)
{
    if (mChannel.Data())
        FlagWord(mChannel.Data()).store(value);
}

SingleInstanceChannel::Outcome SingleInstanceChannel::StartAsFirst(bool gaveUp)
{
    mFirst = true;
    mGaveUp = gaveUp;
    mChannel.BecomeOwner();
    SetFlag(0);
    std::memset(mChannel.Data(), 0, kTextSize);
    return Outcome::First;
}

SingleInstanceChannel::Outcome SingleInstanceChannel::Open(const std::string& commandLine)
{
    return Open(commandLine, Timeouts{});
}

SingleInstanceChannel::Outcome SingleInstanceChannel::Open(const std::string& commandLine, const Timeouts& timeouts)
{
    mFirst = mGaveUp = false;
    if (!mChannel.Open(kName, kLockName, kBlockSize)) {
        mFirst = true;
        return Outcome::Failed;
    }
    // A first instance that does not let go in time is taken for hung: this
    // process runs as a first instance rather than wait for ever.
    if (!mChannel.Lock(timeouts.lockMs))
        return StartAsFirst(true);

    // A longer line would be cut, and a cut file name may name another file.
    if (commandLine.size() >= kTextSize) {
        mChannel.Unlock();
        return Outcome::TooLong;
    }
    std::memset(mChannel.Data(), 0, kTextSize);
    std::memcpy(mChannel.Data(), commandLine.data(), commandLine.size());
    SetFlag(1);

    // A first instance that has ended (its lock is free, or it ends while we
    // wait) or does not answer in time will never take the line.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts.ackMs);
    while (Flag() == 1) {
        // Keep the lock and start as the first.
        if (!mChannel.OwnerAlive())
            return StartAsFirst(false);
        if (std::chrono::steady_clock::now() >= end)
            return StartAsFirst(true);
        vq::sys::SleepMs(20);
    }
    mChannel.Unlock();
    return Outcome::Forwarded;
}

bool SingleInstanceChannel::HasForwardedCommandLine() const { return mFirst && Flag() == 1; }

std::string SingleInstanceChannel::ForwardedCommandLine() const
{
    if (!mChannel.Data())
        return {};
    const char* text = reinterpret_cast<const char*>(mChannel.Data());
    return std::string(text, strnlen(text, kTextSize));
}

void SingleInstanceChannel::AcknowledgeForwarded() { SetFlag(0); }
