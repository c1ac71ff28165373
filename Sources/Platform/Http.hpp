#pragma once
// Http: the system's shared HTTP client, as far as the program needs it: one request, one reply.
//
// `send` returns at once; the transfer runs on a thread of its own and its outcome is delivered on
// the given queue. Under a simulation the transfer is outside work (Executor.hpp): virtual time
// stands still while it is in flight. Only plain "http" addresses are served; the time-out bounds
// the whole exchange in real time.

#include "Platform/Dispatch.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform::Http {

struct Request {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    Duration timeout = seconds(60);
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
};

void send(Request request, std::shared_ptr<Queue> queue, std::function<void(Outcome)> completion);

} // namespace Platform::Http
