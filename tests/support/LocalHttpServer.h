/*
 * One thread accepts, reads and answers, one connection at a time, so requests are recorded in the
 * order their connections are taken. The socket is already listening when the constructor returns
 * successfully, so a test can check Ok, pass Url to its client straight away and look at Requests
 * afterwards. The test and the thread share the reply and the recorded requests under one mutex,
 * while an atomic flag ends the thread's loops.
 */
#pragma once
// A small HTTP server for tests, on the loopback address at a port the
// system picks, served by a thread of the test: it records each request
// and answers every one with the reply it is given, or, when told to stay
// silent, takes the request and never answers. Nothing leaves the machine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vqtest {

struct LocalHttpReply {
    int status = 200;
    std::string body;
    bool silent = false;  // read the request, never answer
};

struct LocalHttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LocalHttpServer {
public:
    using Reply = LocalHttpReply;
    using Request = LocalHttpRequest;

    // When a step of the setup fails, this returns with the port still 0 and no thread started,
    // which is what Ok reports.
    explicit LocalHttpServer(Reply reply = {}) : mReply(std::move(reply))
    {
        mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname below writes the chosen one back
        // into addr.
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(mListen, 8) != 0 || ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        mPort = ntohs(addr.sin_port);
        mThread = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer()
    {
        // The flag comes first, then the join, and only then the closing, because the thread uses
        // mListen and mHeld until it ends.
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        for (int fd : mHeld)
            ::close(fd);
        if (mListen >= 0)
            ::close(mListen);
    }
    // The thread holds this object's address, so the object must not be copied.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Ok() const { return mPort != 0; }
    std::string Url(const std::string& path = "/professional/support/UpdateService/updateservice.asmx") const
    {
        return "http://127.0.0.1:" + std::to_string(mPort) + path;
    }
    void SetReply(Reply reply)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReply = std::move(reply);
    }
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }

private:
    void Serve()
    {
        while (!mStop) {
            pollfd p{mListen, POLLIN, 0};
            // The 20 ms timeout brings the loop back to mStop even when no client connects.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                Handle(fd);
        }
    }

    // Reads until the headers and the body that Content-Length announces
    // have come, or the client stops sending.
    void Handle(int fd)
    {
        std::string data;
        std::size_t headerEnd = std::string::npos;
        std::size_t want = 0;
        char buf[4096];
        while (!mStop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got <= 0)
                break;
            data.append(buf, static_cast<std::size_t>(got));
            // The search runs over everything received so far, so a blank line split between two
            // reads is still found.
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::string lower = Lower(data.substr(0, headerEnd));
                const std::size_t at = lower.find("content-length:");
                // 15 is the length of "content-length:", and stoul skips the space after it.
                want = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
            }
            // The 4 bytes are the blank line's "\r\n\r\n": with headerEnd 100 and want 42, reading
            // ends at 146 bytes.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + want)
                break;
        }
        Request request;
        // A client that stops before its headers are complete is still recorded, as an empty
        // request.
        if (headerEnd != std::string::npos) {
            std::size_t lineEnd = data.find("\r\n");
            const std::string first = data.substr(0, lineEnd);
            request.method = first.substr(0, first.find(' '));
            const std::size_t pathStart = first.find(' ') + 1;
            // For "POST /a HTTP/1.1" pathStart is 5 and the next space is at 7, which gives "/a".
            request.path = first.substr(pathStart, first.find(' ', pathStart) - pathStart);
            while (lineEnd < headerEnd) {
                const std::size_t next = data.find("\r\n", lineEnd + 2);
                const std::string line = data.substr(lineEnd + 2, next - lineEnd - 2);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos)
                    request.headers[Lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
                lineEnd = next;
            }
            request.body = data.substr(headerEnd + 4);
        }
        Reply reply;
        {
            // Recording comes before answering, so a client that has its reply finds its request
            // in Requests.
            std::lock_guard<std::mutex> lock(mMutex);
            mRequests.push_back(request);
            reply = mReply;
        }
        if (reply.silent) {
            // The socket stays open so that the client keeps waiting instead of seeing the
            // connection end.
            mHeld.push_back(fd);
            return;
        }
        const std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n" +
                                 "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string all = head + reply.body;
        std::size_t sent = 0;
        // A write may take only part of the bytes, so the rest is sent from where it stopped.
        while (sent < all.size()) {
            const ssize_t n = ::write(fd, all.data() + sent, all.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    static std::string Lower(std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    mutable std::mutex mMutex;
    Reply mReply;
    std::vector<Request> mRequests;
    std::vector<int> mHeld;  // connections of silent replies, closed at the end
};

}  // namespace vqtest
