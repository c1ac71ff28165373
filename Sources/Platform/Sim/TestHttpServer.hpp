#pragma once
// TestHttpServer: an HTTP server on the loopback for scenarios that talk to a service. It runs on
// real threads outside every simulation (its delays are real time), answers each request from a
// script, and records every request it sees, in order of arrival.
//
// A reply is chosen as follows: a route set for the request's path answers every request to it;
// otherwise the next scripted reply is used up; otherwise the default reply answers. A silent
// reply never answers: the connection stays open until the client gives up or the server ends.
// While the server is held, every request is recorded at once and its reply waits for `release`,
// so a scenario can look at the client while its transfer is in flight.

#include "Platform/Time.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Sim {

struct ScriptedReply {
    ScriptedReply(int status = 200, std::string body = "{}", Duration delay = Duration::zero())
        : status(status), body(std::move(body)), delay(delay) {}
    static ScriptedReply silence() {
        ScriptedReply reply;
        reply.silent = true;
        return reply;
    }
    int status = 200;
    std::string body = "{}";
    Duration delay = Duration::zero();
    bool silent = false;
    std::string contentType = "application/json";
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
};

class TestHttpServer {
  public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // "http://127.0.0.1:<port><path>".
    std::string url(std::string_view path = "/") const;
    void script(std::vector<ScriptedReply> replies);
    void setDefault(ScriptedReply reply);
    void route(std::string path, ScriptedReply reply);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    void hold();
    void release();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

} // namespace Platform::Sim
