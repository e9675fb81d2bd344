/*
 * Turns pending files into one byte message and back, and settles which process is the first
 * instance. A start calls Decide; the first then listens, while a later one passes the encoded
 * message to HandOver, which may end with this process holding the lock. Encoder and decoder share
 * one set of quoting rules, so they must change together.
 */
#include "formfiller/app/CFormwiseHandOver.h"

#include <chrono>

#include "platform/sys/VqSysError.h"

namespace {

void AppendHandOverQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        // The decoder ends a token at a bare LF even inside quotes, so LF needs the backslash as
        // much as the quote and the backslash do.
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
        // With no password the slash stands alone and still decodes to a password token with empty
        // text.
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
        // Empty text counts only after a password slash, so blank separators and an empty path
        // leave no token.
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

std::string CFormwiseInstance::SocketPath() { return vq::sys::InstancePath(kSocketName); }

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
        // Read before anything else can replace the error of the failed send.
        const unsigned code = vq::sys::GetLastError();
        // Nothing listens yet: the first instance is starting, or has ended
        // (its lock went with it).
        if (code != vq::sys::kErrFileNotFound || std::chrono::steady_clock::now() >= end) {
            if (error)
                *error = code;
            return Sent::Failed;
        }
        // Getting the lock means its holder is gone. The caller still has to call Listen, as a
        // first instance does.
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
