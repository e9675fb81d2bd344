#pragma once
// Handing files from a later start to the running first instance: one local
// socket in the runtime folder, a lock that the first instance holds for its
// whole run, and the message that travels.
//
// The message: for each file a record of the path in double quotes, LF, '/',
// the password in double quotes (nothing for none), LF; then one NUL. Inside
// a record '\\' takes the byte after it as it is, so quotes, backslashes and
// line ends in paths and passwords arrive whole; a '/' that begins a token
// outside quotes marks a password, so absolute paths are never taken for one.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formfiller/app/CMyCommandLineInfo.h"
#include "platform/sys/VqSysInstance.h"
#include "platform/sys/VqSysLocalSocket.h"

std::string EncodeHandOver(const std::vector<PendingOpen>& pending);

struct HandOverToken {
    bool password = false;  // '/' before it, outside quotes
    std::string text;

    bool operator==(const HandOverToken&) const = default;
};
// The tokens of a message; bytes after the last terminator form none.
std::vector<HandOverToken> DecodeHandOver(std::string_view bytes);

// Which start this is, and the later start's hand-over.
class CFormwiseInstance {
public:
    static constexpr const char* kLockName = "VeltoFormwiseMutex";
    static constexpr const char* kSocketName = "V5FF_Pipe";

    enum class Role { First, Later, Unserialised };
    // Opens the channel: First holds the lock until Close or the process
    // ends; Later when another live process holds it (a first instance,
    // running or still starting); Unserialised when the channel cannot be
    // made at all.
    Role Decide();

    enum class Sent { Delivered, BecameFirst, Failed };
    // Sends message to the first instance. A first instance that is still
    // starting is waited for, at most waitMs; when it ends meanwhile, this
    // process takes the lock and becomes the first (BecameFirst). Failed
    // sets error to the system's number.
    Sent HandOver(const std::string& message, int waitMs, unsigned* error);

    // First instance: listens for later starts.
    bool Listen() { return mServer.Listen(SocketPath()); }
    vq::sys::HandOverServer& Server() { return mServer; }

    void Close();

    static std::string SocketPath();

private:
    vq::sys::InstanceChannel mChannel;
    vq::sys::HandOverServer mServer;
};
