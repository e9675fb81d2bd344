/*
 * Carries byte messages between processes over Unix stream sockets, with a server side that is
 * polled and a client side that waits within a time limit. LocalSocketServer accepts connections
 * as LocalConnection objects, which own their descriptors, and HandOverServer::Poll gathers each
 * one's bytes until a NUL, the size bound or the end of the connection. It then answers with one
 * byte, closes the connection and passes the message to the caller's handler. SendHandOver is the
 * matching client and waits for that byte, whereas SendToLocalSocket returns once the kernel has
 * taken its bytes.
 */
#include "platform/sys/VqSysLocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPosix.h"

namespace vq::sys {

namespace {

// False when path does not fit a socket address (the kernel's limit is about
// a hundred bytes, far below a file path's).
bool LocalAddressOf(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Equal length is refused too, because one byte must remain for the terminator: with the 108
    // bytes of Linux, 107 fit. An embedded NUL would end the path early and name another file.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return false;
    // The terminating NUL is already there from the memset.
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

LocalConnection& LocalConnection::operator=(LocalConnection&& other) noexcept
{
    // Without this test, assigning a connection to itself would close its own descriptor.
    if (this != &other) {
        Close();
        mFd = other.mFd;
        other.mFd = -1;
    }
    return *this;
}

void LocalConnection::Close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

bool LocalConnection::Answer(char byte)
{
    // MSG_NOSIGNAL turns a write to a departed peer into an error; otherwise SIGPIPE would by
    // default end the process.
    return mFd >= 0 && ::send(mFd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
}

LocalConnection::Read LocalConnection::ReadAvailable(std::string& out, std::size_t maxBytes)
{
    if (mFd < 0)
        return Read::Ended;
    // A recv for zero bytes returns 0, which would be mistaken below for the peer's close.
    if (maxBytes == 0)
        return Read::Nothing;
    char buffer[4096];
    const std::size_t want = maxBytes < sizeof buffer ? maxBytes : sizeof buffer;
    const ssize_t got = detail::RetryEintr([&] { return ::recv(mFd, buffer, want, MSG_DONTWAIT); });
    if (got > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
        return Read::Data;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Read::Nothing;
    return Read::Ended;
}

bool LocalSocketServer::Listen(const std::string& path)
{
    Close();
    sockaddr_un address;
    if (!LocalAddressOf(path, address))
        return Fail(kErrFilenameTooLong);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailErrno(SysOp::Create);
    ::unlink(path.c_str());
    // The socket file is made with the mode the mask leaves: made private
    // before it exists, so no other user can connect in between.
    const mode_t oldMask = ::umask(0077);
    // bind creates the file and fails when the name exists, hence the unlink before it. The mask
    // belongs to the whole process, so it is put back before any result is looked at.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(oldMask);
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        // Saved first, since close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return FailErrno(err, SysOp::Create);
    }
    // Set only after every step succeeded, so Close never unlinks a path this object failed to
    // listen on.
    mFd = fd;
    mPath = path;
    return true;
}

void LocalSocketServer::Close()
{
    if (mFd >= 0) {
        ::close(mFd);
        ::unlink(mPath.c_str());
    }
    mFd = -1;
    mPath.clear();
}

LocalConnection LocalSocketServer::AcceptPending()
{
    if (mFd < 0)
        return LocalConnection();
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is
    // asked for here. With nothing waiting the result is -1, which makes a connection whose IsOpen
    // is false.
    const int fd = detail::RetryEintr([&] { return ::accept4(mFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
    return LocalConnection(fd);
}

bool SendToLocalSocket(const std::string& path, const std::string& bytes, int timeoutMs)
{
    sockaddr_un address;
    if (!LocalAddressOf(path, address))
        return Fail(kErrFilenameTooLong);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailErrno(SysOp::Create);
    // A reader that has stopped taking connections (its queue full) would
    // otherwise keep the connect waiting for ever.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (detail::RetryEintr([&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address); }) != 0) {
        const int err = errno;
        ::close(fd);
        // No listener, or a socket file that nobody listens on any more.
        return err == ECONNREFUSED || err == ENOENT ? Fail(kErrFileNotFound) : FailErrno(err, SysOp::Open);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take only a part: if 4096 of 10000 bytes go, the next round offers the
        // remaining 5904.
        const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{fd, POLLOUT, 0};
            // A poll that times out returns 0 and also goes round again; the send gets one last
            // try before left is found used up.
            if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) >= 0)
                continue;
            ::close(fd);
            return Fail(kErrWriteFault);
        }
        const int err = errno;
        ::close(fd);
        return FailErrno(err, SysOp::Write);
    }
    ::close(fd);
    return true;
}

void HandOverServer::Close()
{
    mConnections.clear();
    mSocket.Close();
}

void HandOverServer::Poll(const std::function<void(const HandOverMessage& message)>& handle)
{
    while (mConnections.size() < kMaxConnections) {
        LocalConnection c = mSocket.AcceptPending();
        if (!c.IsOpen())
            break;
        mConnections.push_back(Pending{std::move(c), {}});
    }
    // Handlers run only after the loop, so every finished writer is answered without waiting for
    // them, and a handler that calls Close cannot invalidate the iterator.
    std::vector<HandOverMessage> done;
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        HandOverMessage& m = it->message;
        bool ended = false;
        // At most 64 reads of 4096 bytes, 262144 in all, for each connection in a turn; a message
        // of 1000000 bytes therefore needs at least four turns.
        for (int reads = 0; reads < kReadsPerTurn && !ended; ++reads) {
            const std::size_t before = m.bytes.size();
            // The subtraction cannot wrap or give 0: a message that reaches the bound leaves the
            // list in the same turn.
            const auto got = it->connection.ReadAvailable(m.bytes, std::min(kReadBytes, kMaxMessageBytes - before));
            // Earlier bytes are known to hold no NUL, so the search starts at the new ones.
            const std::size_t nul = m.bytes.find('\0', before);
            // Tested before the bound, so a NUL in the very last allowed byte still makes a whole
            // message. Bytes after the NUL are dropped: "ab", NUL, "cd" keeps three bytes.
            if (nul != std::string::npos) {
                m.bytes.resize(nul + 1);
                m.terminated = ended = true;
            } else if (m.bytes.size() >= kMaxMessageBytes) {
                m.cut = ended = true;
            } else if (got == LocalConnection::Read::Ended) {
                // Neither flag is set here, so the handler also gets unfinished messages, even
                // empty ones from a peer that connected and left; it has to look at terminated.
                ended = true;
            } else if (got == LocalConnection::Read::Nothing) {
                break;
            }
        }
        if (!ended) {
            ++it;
            continue;
        }
        if (m.terminated || m.cut) {
            const char answer = m.terminated ? kHandOverTaken : kHandOverRefused;
            m.answered = it->connection.Answer(answer);
        }
        // m refers into the vector, so it is moved out before erase, which also closes the
        // connection.
        done.push_back(std::move(m));
        it = mConnections.erase(it);
    }
    for (const HandOverMessage& message : done)
        handle(message);
}

HandOverResult SendHandOver(const std::string& path, const std::string& message, int timeoutMs,
                            const std::function<bool()>& keepWaiting)
{
    sockaddr_un address;
    if (!LocalAddressOf(path, address)) {
        Fail(kErrFilenameTooLong);
        return HandOverResult::NoAnswer;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailErrno(SysOp::Create);
        return HandOverResult::NoAnswer;
    }
    // A reader whose queue is full keeps the connect waiting: at most this long.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Closes the socket on every return, after the error has been recorded from errno.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Started before the connect, so time spent there is taken off what remains for sending and
    // for the answer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Waits a slice for the socket to be ready for events; false once the
    // time is up or the first instance is known to be gone.
    const auto wait = [&](short events) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || (keepWaiting && !keepWaiting())) {
                Fail(kErrWriteFault);
                return false;
            }
            pollfd p{fd, events, 0};
            // Slices of at most 20 ms, so keepWaiting is asked again soon even when the socket
            // stays silent.
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 20)));
            // Also reached on a hang-up or socket error; the caller's next send or recv then finds
            // out which.
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR) {
                FailErrno(SysOp::Read);
                return false;
            }
        }
    };
    if (detail::RetryEintr([&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address); }) !=
        0) {
        if (errno == ECONNREFUSED || errno == ENOENT)
            Fail(kErrFileNotFound);
        else
            FailErrno(SysOp::Open);
        return HandOverResult::NoAnswer;
    }
    std::size_t sent = 0;
    // The message must contain its NUL: this side does not close its sending end, so without one
    // the server would keep waiting for more and no answer would come.
    while (sent < message.size()) {
        const ssize_t put = ::send(fd, message.data() + sent, message.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (!wait(POLLOUT))
                return HandOverResult::NoAnswer;
        } else {
            // The reader went, or refused the rest (its answer may wait).
            break;
        }
    }
    for (;;) {
        char answer = 0;
        const ssize_t got = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        if (got == 1)
            return answer == kHandOverTaken ? HandOverResult::Taken : HandOverResult::Refused;
        // An end of the stream before any answer byte leaves it unknown whether the message was
        // used, so it is reported apart from a refusal.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Fail(kErrHandleEof);
            return HandOverResult::NoAnswer;
        }
        if (!wait(POLLIN))
            return HandOverResult::NoAnswer;
    }
}

}  // namespace vq::sys
