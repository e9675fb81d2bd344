#pragma once
// A local stream socket between processes of one user: a listening socket at
// a path (mode 0600, so only the user reaches it), connections read without
// ever waiting, and a client that connects, writes a whole message and goes.
// Used where a program hands work to its running first instance: the
// hand-over server below takes such messages, each ended by a NUL.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vq::sys {

// One accepted connection; closed when it goes.
class LocalConnection {
public:
    LocalConnection() = default;
    explicit LocalConnection(int fd) : mFd(fd) {}
    ~LocalConnection() { Close(); }
    LocalConnection(LocalConnection&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    LocalConnection& operator=(LocalConnection&& other) noexcept;
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;

    bool IsOpen() const { return mFd >= 0; }
    void Close();

    enum class Read { Data, Nothing, Ended };
    // Appends what has arrived, at most maxBytes, without waiting: Data when
    // bytes were appended, Nothing when none are there yet, Ended when the
    // peer has closed (or the connection failed).
    Read ReadAvailable(std::string& out, std::size_t maxBytes);
    // Writes one byte back without waiting; false when it could not be
    // written (the peer has gone).
    bool Answer(char byte);

private:
    int mFd = -1;
};

class LocalSocketServer {
public:
    LocalSocketServer() = default;
    ~LocalSocketServer() { Close(); }
    LocalSocketServer(const LocalSocketServer&) = delete;
    LocalSocketServer& operator=(const LocalSocketServer&) = delete;

    // Listens at path, replacing a socket file left there (the caller makes
    // sure no live process listens on it). False with the last error set.
    bool Listen(const std::string& path);
    // Stops listening and removes the socket file.
    void Close();
    bool IsListening() const { return mFd >= 0; }

    // A connection that waits to be taken, or a closed one when none waits.
    LocalConnection AcceptPending();

private:
    int mFd = -1;
    std::string mPath;
};

// Connects to the socket at path and writes bytes whole, waiting at most
// timeoutMs for the reader to take them. False with the last error set:
// kErrFileNotFound when nothing listens there.
bool SendToLocalSocket(const std::string& path, const std::string& bytes, int timeoutMs);

// A message a later start handed over, as the server took it.
struct HandOverMessage {
    std::string bytes;       // up to and with its NUL, when it came
    bool terminated = false;  // its NUL came: the message is whole
    bool cut = false;         // it reached kMaxMessageBytes first; bytes hold that much
    bool answered = false;    // its writer was still there to be answered
};

// The first instance's end of a hand-over: connections taken and read
// without waiting, a few reads a connection a turn, so a slow or hostile
// writer never holds the program up. A message ends at its NUL, at its
// connection's end, or at kMaxMessageBytes; its writer is then answered
// (kHandOverTaken for a whole message, kHandOverRefused for one cut at the
// bound) and its connection closed. At most kMaxConnections wait at once;
// further ones wait in the socket's queue.
class HandOverServer {
public:
    static constexpr std::size_t kReadBytes = 4096;
    static constexpr int kReadsPerTurn = 64;
    static constexpr std::size_t kMaxMessageBytes = 1 << 20;
    static constexpr std::size_t kMaxConnections = 16;

    bool Listen(const std::string& path) { return mSocket.Listen(path); }
    bool IsListening() const { return mSocket.IsListening(); }
    void Close();

    // Takes what has arrived; calls handle with each message that ended.
    void Poll(const std::function<void(const HandOverMessage& message)>& handle);

private:
    struct Pending {
        LocalConnection connection;
        HandOverMessage message;
    };
    LocalSocketServer mSocket;
    std::vector<Pending> mConnections;
};

inline constexpr char kHandOverTaken = '\x06';
inline constexpr char kHandOverRefused = '\x15';

enum class HandOverResult {
    Taken,     // the first instance has the whole message
    Refused,   // it refused the message (longer than it takes)
    NoAnswer,  // it did not answer in time, or went (the last error says why)
};
// Hands message (its NUL included) to the server at path and waits for its
// answer, at most timeoutMs in all; keepWaiting, asked every few
// milliseconds, ends the wait early when it answers false (the first
// instance is known to have ended).
HandOverResult SendHandOver(const std::string& path, const std::string& message, int timeoutMs,
                            const std::function<bool()>& keepWaiting = {});

}  // namespace vq::sys
