/*
 * Drives the HTTP client, mostly against a small scripted server, and checks what counts as an
 * answer and what as a failure. The first tests block in Http::perform, then look at the outcome
 * and at what the server saw. The simulated ones send on a queue, so the completion runs apart
 * from the main thread, which keeps the simulation going until an outcome arrives or the scenario
 * ends. A server is declared before the Simulation, so it is still there while the simulation is
 * torn down.
 */
#include "Platform/Http.hpp"
#include "Platform/Lock.hpp"
#include "Platform/Sim/Simulation.hpp"
#include "Platform/Sim/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

using namespace Platform;
using Platform::Sim::ScriptedReply;
using Platform::Sim::TestHttpServer;

namespace {

// Written by the completion on a queue and polled by the test, hence the lock.
struct Outcome {
    Lock lock;
    std::optional<Http::Outcome> result;
    Clock::time_point at;
};

// The callback shares ownership of the record, so a late completion still has somewhere to write.
// Result and time are set under one hold of the lock: once arrived() has seen the result, the time
// is there too.
std::shared_ptr<Outcome> sendRecorded(Http::Request request) {
    auto outcome = std::make_shared<Outcome>();
    Http::send(std::move(request), Queue::global(), [outcome](Http::Outcome result) {
        std::unique_lock held(outcome->lock);
        outcome->result = std::move(result);
        outcome->at = Clock::now();
    });
    return outcome;
}

Http::Request post(std::string url, std::string body) {
    Http::Request request("POST", std::move(url));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    return request;
}

// The limit is inclusive: a body of 5000 bytes is refused at 4000 and accepted at exactly 5000.
Http::Request limited(std::string url, size_t bytes) {
    Http::Request request("GET", std::move(url));
    request.maximumBodyBytes = bytes;
    return request;
}

// 200 ms is well under the two seconds the slow route takes to answer.
Http::Request impatient(std::string url) {
    Http::Request request("GET", std::move(url));
    request.timeout = milliseconds(200);
    return request;
}

bool arrived(const std::shared_ptr<Outcome>& outcome) {
    std::unique_lock held(outcome->lock);
    return outcome->result.has_value();
}

} // namespace

TEST(Http, RequestsCarryTheirMethodHeadersAndBodyAndAnswersComeBackWhole) {
    TestHttpServer server;
    // Replies are handed out in request order: the POST gets the 201, the GET the 500.
    server.script({{201, "made"}, {500, "broken"}});
    auto made = Http::perform(post(server.url("/batch/"), "{\"a\":1}"));
    ASSERT_TRUE(made.response);
    EXPECT_EQ(made.response->statusCode, 201);
    EXPECT_EQ(made.response->body, "made");
    EXPECT_TRUE(made.succeeded());
    auto broken = Http::perform({"GET", server.url("/feed")});
    ASSERT_TRUE(broken.response); // a server error is an answer, not a transport failure
    EXPECT_EQ(broken.response->statusCode, 500);
    EXPECT_FALSE(broken.succeeded());

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/batch/");
    EXPECT_EQ(seen[0].body, "{\"a\":1}");
    EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/json");
    // The client adds no cookies of its own.
    EXPECT_EQ(seen[0].headers.count("Cookie"), 0u);
    EXPECT_EQ(seen[1].method, "GET");
}

TEST(Http, TransportFailuresAreErrorsNotAnswers) {
    std::string closedPort;
    {
        // The server lives just long enough to give a well-formed loopback address; after the
        // block its port has no listener.
        TestHttpServer gone;
        closedPort = gone.url("/");
    }
    TestHttpServer server;
    server.route("/big", {200, std::string(5000, 'x')});
    server.route("/slow", {200, "late", seconds(2)});
    struct Row {
        Http::Request request;
        const char* why;
    } rows[] = {
        {{"GET", closedPort}, "nobody listens"},
        {limited(server.url("/big"), 4000), "longer than allowed"},
        {impatient(server.url("/slow")), "time-out"},
    };
    for (auto& row : rows) {
        auto result = Http::perform(row.request);
        // Failure means no response and an error set, unlike the 500 above, which has a response.
        EXPECT_FALSE(result.response) << row.why;
        EXPECT_TRUE(result.error.has_value()) << row.why;
    }
    auto exact = Http::perform(limited(server.url("/big"), 5000));
    ASSERT_TRUE(exact.response);
    EXPECT_EQ(exact.response->body.size(), 5000u);
}

TEST(HttpSimulated, VirtualTimeFollowsRealTimeWhileATransferIsInFlight) {
    TestHttpServer server;
    server.setDefault({200, "ok", milliseconds(300)});
    Sim::Simulation sim;
    auto start = Clock::now();
    auto realStart = std::chrono::steady_clock::now();
    auto outcome = sendRecorded({"GET", server.url("/")});
    // The main thread waits with a far deadline: without the transfer, time would jump to it.
    ASSERT_TRUE(sim.runUntil([&] { return arrived(outcome); }, seconds(30), seconds(10)));
    auto real = std::chrono::steady_clock::now() - realStart;
    auto virtualAtCompletion = outcome->at - start;
    // The reply is held back 300 ms, so 250 leaves some slack. The upper bound ties virtual time
    // to the real time measured; a jump towards the far deadline would break it.
    EXPECT_GE(virtualAtCompletion, milliseconds(250));
    EXPECT_LE(virtualAtCompletion, std::chrono::duration_cast<Duration>(real) + milliseconds(50));
    EXPECT_EQ(outcome->result->response->body, "ok");

    // Once nothing is in flight, waiting costs no real time again.
    auto before = std::chrono::steady_clock::now();
    sim.runFor(seconds(60));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST(HttpSimulated, TheSimulatedMachineReachesOnlyTheLoopback) {
    Sim::Simulation sim;
    auto outcome = sendRecorded({"POST", "https://statistics.example.com/batch/"});
    // The refused request still completes, so the wait ends and the result can be read.
    ASSERT_TRUE(sim.runUntil([&] { return arrived(outcome); }));
    EXPECT_FALSE(outcome->result->response);
}

TEST(HttpSimulated, EndingTheSimulationAbortsItsTransfers) {
    TestHttpServer server;
    server.setDefault(ScriptedReply::silence());
    // Shared and atomic, because the callback may run on another thread and may be kept beyond
    // this scope.
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto realStart = std::chrono::steady_clock::now();
    {
        Sim::Simulation sim;
        Http::send({"GET", server.url("/")}, Queue::global(), [called](Http::Outcome) { *called = true; });
        // Gives the request time to reach the server, so that the transfer is truly open when the
        // block ends.
        sim.runFor(milliseconds(100));
        EXPECT_EQ(server.requests().size(), 1u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
    // An aborted transfer is dropped without calling its completion.
    EXPECT_FALSE(*called);
}
