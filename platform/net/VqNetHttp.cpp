/*
 * Sends one HTTP request with libcurl functions loaded at run time and gathers the answer in
 * memory. HttpSend checks the address, has InitHttp load and start curl, and then sets up one easy
 * handle. It drives that handle through a multi handle on the caller's own thread, which gives it
 * a turn between steps to ask keepGoing and check the clock. Collect receives the body through a
 * Sink on HttpSend's stack and stops the transfer when the size limit is passed. The function
 * table and the start result are static locals that the whole process shares.
 */
#include "platform/net/VqNetHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "platform/sys/VqSysModule.h"

namespace vq::net {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Carries HttpSend's state through curl's untyped user pointer. It owns nothing, so the string
// behind body must outlive the transfer.
struct Sink {
    std::string* body;
    std::size_t limit;
    bool overflowed = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // The limit is inclusive: with 1048576, a body of exactly that size passes and one more byte
    // ends the transfer. A block that would cross the limit is not stored even in part.
    if (sink->body->size() + n > sink->limit) {
        // curl reports the stop below only as a write error; this flag lets HttpSend name the real
        // cause.
        sink->overflowed = true;
        return 0;  // ends the transfer
    }
    sink->body->append(data, n);
    return n;
}

// libcurl, opened at the first request.
struct CurlApi {
    // The types come from curl's header through decltype, which does not use the functions
    // themselves, so the table adds no link-time need for libcurl.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
};

const CurlApi* Curl()
{
    // Declared before ok, whose initialiser fills it. Initialisation runs once even with several
    // threads, and a failed load is remembered rather than tried again.
    static CurlApi api;
    static const bool ok = vq::sys::OpenSystemLibrary("libcurl.so.4", {
        vq::sys::Symbol("curl_global_init", api.global_init),
        vq::sys::Symbol("curl_easy_init", api.easy_init),
        vq::sys::Symbol("curl_easy_cleanup", api.easy_cleanup),
        vq::sys::Symbol("curl_easy_setopt", api.easy_setopt),
        vq::sys::Symbol("curl_easy_getinfo", api.easy_getinfo),
        vq::sys::Symbol("curl_easy_strerror", api.easy_strerror),
        vq::sys::Symbol("curl_slist_append", api.slist_append),
        vq::sys::Symbol("curl_slist_free_all", api.slist_free_all),
        vq::sys::Symbol("curl_multi_init", api.multi_init),
        vq::sys::Symbol("curl_multi_cleanup", api.multi_cleanup),
        vq::sys::Symbol("curl_multi_add_handle", api.multi_add_handle),
        vq::sys::Symbol("curl_multi_remove_handle", api.multi_remove_handle),
        vq::sys::Symbol("curl_multi_perform", api.multi_perform),
        vq::sys::Symbol("curl_multi_info_read", api.multi_info_read),
        vq::sys::Symbol("curl_multi_poll", api.multi_poll),
    });
    return ok ? &api : nullptr;
}

// unique_ptr skips its deleter for null, and a handle exists only after Curl() succeeded, so the
// table is not null here. The same holds for the two deleters below.
struct EasyDeleter {
    void operator()(CURL* c) const { Curl()->easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { Curl()->multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { Curl()->slist_free_all(l); }
};

}  // namespace

bool InitHttp()
{
    static const bool ok = Curl() && Curl()->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

bool HttpSend(const HttpRequest& request, HttpReply& reply)
{
    // A reply used before must not carry its old status, error or body into this call.
    reply = HttpReply{};
    if (!StartsWithNoCase(request.url, "http://") && !StartsWithNoCase(request.url, "https://")) {
        reply.error = "only http and https addresses are requested";
        return false;
    }
    if (!InitHttp()) {
        reply.error = "the HTTP layer cannot start";
        return false;
    }
    // Locals are destroyed in reverse order: header list, multi handle, easy handle. By then the
    // easy handle is no longer attached to the multi handle.
    std::unique_ptr<CURL, EasyDeleter> easy(Curl()->easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(Curl()->multi_init());
    if (!easy || !multi) {
        reply.error = "out of memory";
        return false;
    }
    CURL* c = easy.get();
    Sink sink{&reply.body, request.maxReplyBytes};
    // curl takes a total timeout of 0 as no limit, so zero and negative values become 1 ms.
    const long timeoutMs = std::max(request.timeoutMs, 1);

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&](const std::string& line) {
        // Appending keeps the head of a list that has one.
        curl_slist* grown = Curl()->slist_append(headers.get(), line.c_str());
        if (!grown)
            return false;
        // The grown list has the same head, so a plain reset would free the list just stored. When
        // appending fails, the old list is untouched and still owned by headers.
        static_cast<void>(headers.release());
        headers.reset(grown);
        return true;
    };
    // Stays false after any failed append, so a request with a missing header is not sent.
    bool built = true;
    for (const auto& [name, value] : request.headers)
        built = addHeader(name + ": " + value) && built;
    // No "100 continue" round trip before the body.
    built = addHeader("Expect:") && built;
    if (!built) {
        reply.error = "out of memory";
        return false;
    }

    Curl()->easy_setopt(c, CURLOPT_URL, request.url.c_str());
    Curl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 3xx answer goes back to the caller with its status instead of being followed.
    Curl()->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for timeouts, which would disturb a process with several
    // threads.
    Curl()->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    Curl()->easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    Curl()->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    Curl()->easy_setopt(c, CURLOPT_USERAGENT, "VeltoPDF");
    Curl()->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    Curl()->easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    Curl()->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (request.method == "POST") {
        // The size must be set before the copy: curl then copies that many bytes, while without it
        // the body would end at its first zero byte.
        Curl()->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        Curl()->easy_setopt(c, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else if (request.method != "GET") {
        Curl()->easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (Curl()->multi_add_handle(multi.get(), c) != CURLM_OK) {
        reply.error = "the transfer cannot start";
        return false;
    }
    // curl's own limit ends the transfer; this one is a guard against a
    // clock that curl does not watch (name look-ups, for one).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs + 500);
    CURLcode result = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        if (Curl()->multi_perform(multi.get(), &running) != CURLM_OK) {
            reply.error = "the transfer failed";
            break;
        }
        int queued = 0;
        // Messages are read before the cancel and deadline checks, so a transfer that completed in
        // this step counts as done even if the time has just run out.
        while (CURLMsg* message = Curl()->multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == c) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0)
            break;
        if (request.keepGoing && !request.keepGoing()) {
            reply.cancelled = true;
            reply.error = "cancelled";
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            reply.error = "no answer in time";
            break;
        }
        // Wakes early when a socket is ready; otherwise 50 ms is the longest wait before keepGoing
        // and the deadline are looked at again.
        Curl()->multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    // Must come before the handles are destroyed, and is needed after a break in mid-transfer as
    // well as after a normal end.
    Curl()->multi_remove_handle(multi.get(), c);
    if (!finished) {
        // Part of a body may have arrived already; a failed call hands none of it out.
        reply.body.clear();
        if (reply.error.empty())
            reply.error = "the transfer ended without an answer";
        return false;
    }
    if (result != CURLE_OK) {
        reply.error = sink.overflowed ? "the answer is too long" : Curl()->easy_strerror(result);
        reply.body.clear();
        return false;
    }
    long status = 0;
    Curl()->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.status = status;
    return true;
}

}  // namespace vq::net
