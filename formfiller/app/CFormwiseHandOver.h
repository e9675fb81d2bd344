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

// The first instance's end: connections taken and read without waiting, each
// message handed on whole once its NUL (or the end of its connection) is
// there.
class CFormwiseHandOverServer {
public:
    // Bytes taken from one read, and the most kept of one message: a longer
    // one is used up to here (its cut record forms no token).
    static constexpr std::size_t kReadBytes = 4096;
    static constexpr std::size_t kMaxMessageBytes = 1 << 20;
    static constexpr std::size_t kMaxConnections = 16;

    bool Listen(const std::string& path) { return mSocket.Listen(path); }
    bool IsListening() const { return mSocket.IsListening(); }
    void Close();

    // Takes what has arrived; calls handle with each message made whole.
    void Poll(const std::function<void(const std::string& message)>& handle);

private:
    struct Pending {
        vq::sys::LocalConnection connection;
        std::string bytes;
    };
    vq::sys::LocalSocketServer mSocket;
    std::vector<Pending> mConnections;
};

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
    CFormwiseHandOverServer& Server() { return mServer; }

    void Close();

    static std::string SocketPath();

private:
    vq::sys::InstanceChannel mChannel;
    CFormwiseHandOverServer mServer;
};
