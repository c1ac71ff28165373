#pragma once
// Http: one request, one reply, over libcurl — method, URL, headers, body and time-out in; the
// status, headers and body, or a transport error, out. Each request has a handle of its own: no
// cookies, no cache, no connection shared with another request, TLS peers and hosts verified.
// Only "http" and "https" addresses are served.
//
// `perform` blocks the calling thread; `send` returns at once, the transfer runs on a thread of
// its own and its outcome is delivered on the given queue. Under a simulation a transfer is an
// external wait (Executor.hpp): the other simulated threads run meanwhile, virtual time follows
// real time while nothing simulated can run (it never jumps past the transfer), the simulated
// machine reaches the loopback host only, and ending the simulation aborts its transfers.

#include "Platform/Dispatch.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform::Http {

struct Request {
    Request() = default;
    Request(std::string method, std::string url) : url(std::move(url)), method(std::move(method)) {}
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    Duration timeout = seconds(60);
    // A reply body longer than this fails the transfer as soon as it shows.
    std::optional<size_t> maximumBodyBytes;
    // Hears the body's length so far as it grows, on the transfer's thread.
    std::function<void(size_t received)> received;
};

struct Response {
    int statusCode = 0;
    bool isHttp = true; // false: the peer answered, but not in HTTP
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Exactly one of the two is present.
struct Outcome {
    std::optional<Response> response;
    std::optional<std::string> error; // the failure as the user may read it

    bool succeeded() const {
        return response && response->isHttp && response->statusCode >= 200 && response->statusCode <= 299;
    }
};

Outcome perform(const Request& request);
void send(Request request, std::shared_ptr<Queue> queue, std::function<void(Outcome)> completion);

} // namespace Platform::Http
