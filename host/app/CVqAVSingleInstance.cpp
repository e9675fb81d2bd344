#include "host/app/CVqAVSingleInstance.h"

std::string SingleInstanceChannel::SocketPath() { return vq::sys::InstancePath(kSocketName); }

SingleInstanceChannel::Outcome SingleInstanceChannel::StartAsFirst(bool gaveUp)
{
    mFirst = true;
    mGaveUp = gaveUp;
    mChannel.BecomeOwner();
    // Later starts find the socket once the lock lets them through; without
    // it they run as programs of their own. A first instance that is alive
    // but did not answer keeps its socket: this process runs beside it.
    if (!gaveUp)
        mServer.Listen(SocketPath());
    return Outcome::First;
}

SingleInstanceChannel::Outcome SingleInstanceChannel::Open(const std::string& commandLine)
{
    return Open(commandLine, Timeouts{});
}

SingleInstanceChannel::Outcome SingleInstanceChannel::Open(const std::string& commandLine, const Timeouts& timeouts)
{
    mFirst = mGaveUp = false;
    // The block carries nothing: its owner mark is what other starts ask about.
    if (!mChannel.Open(kName, kLockName, 4)) {
        mFirst = true;
        return Outcome::Failed;
    }
    // A first instance that does not let go in time is taken for hung: this
    // process runs as a first instance rather than wait for ever.
    if (!mChannel.Lock(timeouts.lockMs))
        return StartAsFirst(true);
    if (!mChannel.OwnerAlive())
        return StartAsFirst(false);

    // A longer line would be refused by the first instance anyway; a cut one
    // could name other files.
    if (commandLine.size() >= kMaxMessageBytes || commandLine.find('\0') != std::string::npos) {
        mChannel.Unlock();
        return Outcome::TooLong;
    }
    // A first instance that ends while we wait (its owner mark goes) or does
    // not answer in time will never run the line: keep the lock and start as
    // the first.
    const vq::sys::HandOverResult result = vq::sys::SendHandOver(
        SocketPath(), commandLine + '\0', timeouts.ackMs, [this] { return mChannel.OwnerAlive(); });
    switch (result) {
    case vq::sys::HandOverResult::Taken:
        mChannel.Unlock();
        return Outcome::Forwarded;
    case vq::sys::HandOverResult::Refused:
        mChannel.Unlock();
        return Outcome::TooLong;
    case vq::sys::HandOverResult::NoAnswer:
        break;
    }
    // A first instance that is ending closes its socket before it lets go of
    // its mark: give it a moment, so that an ending instance is not taken for
    // a hung one (this start would then run without a socket of its own).
    for (int waited = 0; waited < kEndingMs && mChannel.OwnerAlive(); waited += 10)
        vq::sys::SleepMs(10);
    return StartAsFirst(mChannel.OwnerAlive());
}

void SingleInstanceChannel::Close()
{
    mServer.Close();
    mChannel.Close();
}

void SingleInstanceChannel::TakeForwarded(const std::function<void(const std::string& commandLine)>& run)
{
    if (!mFirst)
        return;
    mServer.Poll([&](const vq::sys::HandOverMessage& message) {
        // Only a whole line runs: one cut at the bound was refused, one whose
        // writer went on the way may end inside a path. A writer gone before
        // its answer gave up waiting and runs as a program of its own: its
        // line runs there, not here as well.
        if (message.terminated && message.answered)
            run(message.bytes.substr(0, message.bytes.size() - 1));
    });
}
