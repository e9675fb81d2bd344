#pragma once
// One HTTP request at a time over libcurl, on the calling thread: the
// transfer is bounded in time and in size, so a server that never answers
// or answers without end cannot hold the caller longer than it allows.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vq::net {

// Starts the HTTP layer for the process (once; later calls answer the first
// call's result).
bool InitHttp();

struct HttpRequest {
    std::string method = "POST";
    std::string url;  // http or https only
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int timeoutMs = 10000;  // the whole transfer, connecting included
    std::size_t maxReplyBytes = 1 << 20;
    // Called about every 50 ms while the transfer waits; false ends it.
    std::function<bool()> keepGoing;
};

struct HttpReply {
    long status = 0;  // 0 when no answer came
    std::string body;
    std::string error;  // what went wrong, for logs
    bool cancelled = false;  // keepGoing answered false
};

// Sends the request and reads the answer; true when an answer (of any
// status) came within the limits.
bool HttpSend(const HttpRequest& request, HttpReply& reply);

}  // namespace vq::net
