#pragma once
// A local stream socket between processes of one user: a listening socket at
// a path (mode 0600, so only the user reaches it), connections read without
// ever waiting, and a client that connects, writes a whole message and goes.
// Used where a program hands work to its running first instance.

#include <cstddef>
#include <string>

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

}  // namespace vq::sys
