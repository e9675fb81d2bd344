#include "formfiller/app/CFormwiseHandOver.h"

#include <chrono>

#include "platform/sys/VqSysError.h"

namespace {

void AppendHandOverQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '\n')
            out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string EncodeHandOver(const std::vector<PendingOpen>& pending)
{
    std::string out;
    for (const PendingOpen& entry : pending) {
        AppendHandOverQuoted(out, entry.path);
        out += "\n/";
        if (!entry.password.empty())
            AppendHandOverQuoted(out, entry.password);
        out += '\n';
    }
    out += '\0';
    return out;
}

std::vector<HandOverToken> DecodeHandOver(std::string_view bytes)
{
    std::vector<HandOverToken> tokens;
    HandOverToken token;
    bool quoted = false;
    bool started = false;  // the token has a byte or a quote
    auto end = [&] {
        if (!token.text.empty() || token.password)
            tokens.push_back(token);
        token = HandOverToken{};
        started = false;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\\' && i + 1 < bytes.size()) {
            token.text += bytes[++i];
            started = true;
        } else if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if ((c == ' ' && !quoted) || c == '\n' || c == '\0') {
            quoted = false;
            end();
        } else if (c == '/' && !quoted && !started) {
            token.password = true;
            started = true;
        } else {
            token.text += c;
            started = true;
        }
    }
    return tokens;
}

void CFormwiseHandOverServer::Close()
{
    mConnections.clear();
    mSocket.Close();
}

void CFormwiseHandOverServer::Poll(const std::function<void(const std::string& message)>& handle)
{
    while (mConnections.size() < kMaxConnections) {
        vq::sys::LocalConnection c = mSocket.AcceptPending();
        if (!c.IsOpen())
            break;
        mConnections.push_back(Pending{std::move(c), {}});
    }
    std::vector<std::string> done;
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        bool complete = false;
        // A few reads a turn, so one busy writer cannot hold the window.
        for (int reads = 0; reads < 16 && !complete; ++reads) {
            const std::size_t before = it->bytes.size();
            const auto got = it->connection.ReadAvailable(it->bytes, std::min(kReadBytes, kMaxMessageBytes - before));
            const std::size_t nul = it->bytes.find('\0', before);
            if (nul != std::string::npos) {
                it->bytes.resize(nul + 1);
                complete = true;
            } else if (got == vq::sys::LocalConnection::Read::Ended || it->bytes.size() >= kMaxMessageBytes) {
                complete = true;
            } else if (got == vq::sys::LocalConnection::Read::Nothing) {
                break;
            }
        }
        if (complete) {
            done.push_back(std::move(it->bytes));
            it = mConnections.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& message : done)
        handle(message);
}

std::string CFormwiseInstance::SocketPath() { return vq::sys::RuntimeFolder() + kSocketName; }

CFormwiseInstance::Role CFormwiseInstance::Decide()
{
    // The block itself carries nothing; its owner mark is what other
    // starts may ask about.
    if (!mChannel.Open("Formwise", kLockName, 4))
        return Role::Unserialised;
    if (!mChannel.Lock(0))
        return Role::Later;
    mChannel.BecomeOwner();
    return Role::First;
}

CFormwiseInstance::Sent CFormwiseInstance::HandOver(const std::string& message, int waitMs, unsigned* error)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (vq::sys::SendToLocalSocket(SocketPath(), message, waitMs))
            return Sent::Delivered;
        const unsigned code = vq::sys::GetLastError();
        // Nothing listens yet: the first instance is starting, or has ended
        // (its lock went with it).
        if (code != vq::sys::kErrFileNotFound || std::chrono::steady_clock::now() >= end) {
            if (error)
                *error = code;
            return Sent::Failed;
        }
        if (mChannel.Lock(0)) {
            mChannel.BecomeOwner();
            return Sent::BecameFirst;
        }
        vq::sys::SleepMs(20);
    }
}

void CFormwiseInstance::Close()
{
    mServer.Close();
    mChannel.Close();
}
