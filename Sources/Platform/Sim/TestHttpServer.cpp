/*
 * Answers HTTP requests on worker threads while the scenario's thread changes the script and reads
 * the record. One mutex guards the replies, the record and the flags, and one condition variable
 * wakes handlers that are held, silent or delayed. Construction returns once the server is
 * running, and destruction wakes the waiting handlers before it stops the server and joins its
 * thread.
 */
#include "Platform/Sim/TestHttpServer.hpp"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Platform::Sim {

struct TestHttpServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable ending;
    bool stopping = false;
    bool holding = false;
    std::deque<ScriptedReply> scripted;
    ScriptedReply fallback;
    std::map<std::string, ScriptedReply> routes;
    std::vector<RecordedRequest> recorded;

    void answer(const httplib::Request& request, httplib::Response& response) {
        ScriptedReply reply;
        {
            std::unique_lock held(mutex);
            // Recorded before any wait, so requests() shows a request whose reply is still held
            // back.
            recorded.push_back({request.method, request.path, {request.headers.begin(), request.headers.end()},
                                request.body});
            // A routed request leaves the scripted queue untouched. The reply is copied here,
            // before the waits, so changing the script during a hold doesn't alter requests
            // already waiting.
            if (auto route = routes.find(request.path); route != routes.end())
                reply = route->second;
            else if (!scripted.empty()) {
                reply = scripted.front();
                scripted.pop_front();
            } else
                reply = fallback;
            // Waiting gives up the mutex, so other requests can be recorded and the scenario can
            // call release. Stopping ends the hold as well.
            ending.wait(held, [&] { return stopping || !holding; });
            // Real time: the server lives outside every simulation.
            if (reply.silent) {
                // Only the server's end wakes a silent reply; the 503 merely lets the handler
                // return then.
                ending.wait(held, [&] { return stopping; });
                response.status = 503;
                return;
            }
            // The delay starts after the hold has ended and is cut short when the server stops.
            if (reply.delay > Duration::zero()) ending.wait_for(held, reply.delay, [&] { return stopping; });
        }
        response.status = reply.status;
        response.set_content(reply.body, reply.contentType.c_str());
    }
};

TestHttpServer::TestHttpServer() : state_(std::make_shared<State>()) {
    // The handlers capture a plain pointer because the state owns the server that stores them; a
    // shared pointer would form a cycle and keep the state alive.
    auto* state = state_.get();
    auto handler = [state](const httplib::Request& request, httplib::Response& response) {
        state->answer(request, response);
    };
    state->server.Get(".*", handler);
    state->server.Post(".*", handler);
    state->server.Put(".*", handler);
    // The system picks a free port. Binding comes before the thread starts, so url() has its port
    // as soon as the constructor returns.
    state->port = state->server.bind_to_any_port("127.0.0.1");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the loop would never end.
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
    {
        std::unique_lock held(state_->mutex);
        // Set before stop(), because a handler still waiting would keep its worker busy and the
        // join below could not finish.
        state_->stopping = true;
        state_->ending.notify_all();
    }
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
}

std::string TestHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

void TestHttpServer::script(std::vector<ScriptedReply> replies) {
    std::unique_lock held(state_->mutex);
    // Replaces what is left of an earlier script instead of adding to it.
    state_->scripted.assign(replies.begin(), replies.end());
}

void TestHttpServer::setDefault(ScriptedReply reply) {
    std::unique_lock held(state_->mutex);
    state_->fallback = std::move(reply);
}

void TestHttpServer::route(std::string path, ScriptedReply reply) {
    std::unique_lock held(state_->mutex);
    state_->routes[std::move(path)] = std::move(reply);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::unique_lock held(state_->mutex);
    return state_->recorded;
}

void TestHttpServer::clearRequests() {
    std::unique_lock held(state_->mutex);
    state_->recorded.clear();
}

void TestHttpServer::hold() {
    std::unique_lock held(state_->mutex);
    state_->holding = true;
}

void TestHttpServer::release() {
    std::unique_lock held(state_->mutex);
    state_->holding = false;
    // Wakes every held handler at once; those with a delay begin it now.
    state_->ending.notify_all();
}

} // namespace Platform::Sim
