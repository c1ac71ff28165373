/*
 * Performs one HTTP or HTTPS request at a time through libcurl and answers with either a response
 * or a failure text. perform blocks its caller: a thread without an executor runs the transfer
 * itself, while a simulated one parks and leaves it to a worker thread. During the transfer, curl
 * calls back into collect, collectHeader and progress, which share one Transfer. send puts perform
 * on the global queue and hands the outcome to the queue the caller named.
 */
#include "Platform/Http.hpp"

#include "Platform/Executor.hpp"
#include "Platform/Lock.hpp"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Platform::Http {

namespace {

// Holds the request by reference, so the request must outlive the transfer. `abort` is atomic
// because another thread may set it while curl runs; the other fields are filled by the callbacks
// on the transferring thread.
struct Transfer {
    const Request& request;
    Response response;
    std::atomic<bool> abort{false};
    bool overflowed = false;
};

size_t collect(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    size_t bytes = size * count;
    auto& limit = transfer.request.maximumBodyBytes;
    // A reply of exactly the limit passes. With a limit of 100 and 80 bytes held, a piece of 30
    // would make 110 and is refused whole.
    if (limit && transfer.response.body.size() + bytes > *limit) {
        transfer.overflowed = true;
        return 0; // curl ends the transfer with a write error
    }
    transfer.response.body.append(data, bytes);
    // Reports the total so far, not the size of this piece, on the thread that runs the transfer.
    if (transfer.request.received) transfer.request.received(transfer.response.body.size());
    return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* context) {
    auto& response = static_cast<Transfer*>(context)->response;
    std::string line(data, size * count);
    if (line.starts_with("HTTP/")) response.headers.clear(); // a new reply after an interim one
    auto colon = line.find(':');
    // The status line and the blank line that ends the headers usually have no colon. They still
    // report their full size, since any other count makes curl stop the transfer.
    if (colon == std::string::npos) return size * count;
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value.pop_back();
    // The split is at the first colon, so a value such as an address keeps its own colons.
    response.headers.emplace_back(line.substr(0, colon), value);
    return size * count;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero answer makes curl give up the transfer, which is how `abort` takes effect.
    return static_cast<Transfer*>(context)->abort.load() ? 1 : 0;
}

void initialiseOnce() {
    static std::once_flag once;
    // Several threads may start their first transfer together; call_once lets one initialise curl
    // while the others wait.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The failure in the words the system's own client uses.
std::string describe(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "A server with the specified hostname could not be found.";
    case CURLE_COULDNT_CONNECT: return "Could not connect to the server.";
    case CURLE_OPERATION_TIMEDOUT: return "The request timed out.";
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "The network connection was lost.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR: return "A secure connection to the server cannot be made.";
    default: return curl_easy_strerror(code);
    }
}

bool isWebAddress(const std::string& url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

Outcome transfer(Transfer& state) {
    initialiseOnce();
    const auto& request = state.request;
    if (!isWebAddress(request.url)) return {std::nullopt, "unsupported URL"};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return {std::nullopt, "No transfer can be started."};
    CURL* curl = handle.get();
    curl_slist* headers = nullptr;
    for (auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // curl keeps only a pointer to the list, so it must live until the transfer has ended.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout).count();

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        // curl does not copy the body, which stays in the request. The explicit size lets it
        // contain zero bytes, where curl would otherwise stop counting.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl takes 0 as no limit at all, so a timeout below one millisecond, which the cast cuts to
    // 0, becomes 1.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(milliseconds, 1)));
    // Keeps curl from using signals, which do not suit transfers on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect is not followed but comes back as an ordinary response with its 3xx status.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    // curl calls the progress function only when this is off; without it `abort` would go
    // unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

    CURLcode code = curl_easy_perform(curl);
    // Comes before the code is looked at, because curl reports this case as a mere write error.
    if (state.overflowed) return {std::nullopt, "The reply is longer than allowed."};
    // A peer that answers in anything but HTTP still answered.
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY) {
        Response other;
        other.isHttp = false;
        return {other, std::nullopt};
    }
    if (code != CURLE_OK) return {std::nullopt, describe(code)};
    // A status such as 404 is still a response, not a failure; the caller judges it.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    state.response.statusCode = static_cast<int>(status);
    return {std::move(state.response), std::nullopt};
}

bool isLoopback(const std::string& url) {
    for (auto* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "https://127.0.0.1:", "https://127.0.0.1/"})
        if (url.starts_with(prefix)) return true;
    return false;
}

// A simulated thread waits parked while a real worker moves the bytes; the worker's notification
// is a wake-up from outside the simulation.
Outcome performSimulated(const Request& request) {
    // Other hosts fail as if their name were unknown, without any network use.
    if (!isLoopback(request.url)) return {std::nullopt, "A server with the specified hostname could not be found."};
    struct Shared {
        Lock lock;
        Condition finished;
        bool done = false;
        Outcome outcome;
    };
    auto shared = std::make_shared<Shared>();
    // Lives in this frame while the worker uses it by reference, so the frame must not end before
    // the worker does.
    Transfer state{request, {}, {}, false};
    detail::ExternalWait wait;
    std::thread worker([&state, shared] {
        auto outcome = transfer(state);
        std::unique_lock held(shared->lock);
        shared->outcome = std::move(outcome);
        shared->done = true;
        shared->finished.notifyAll();
    });
    // The world ends while the transfer runs: abort it, and let the worker go before the frame does.
    struct Join {
        std::thread& worker;
        Transfer& state;
        ~Join() {
            state.abort = true;
            worker.join();
        }
    } join{worker, state};
    // Declared after `join`, so it is destroyed first and releases the lock. Otherwise the join
    // could wait for a worker that is itself waiting for this lock.
    std::unique_lock held(shared->lock);
    // The condition on `done` covers a worker that finished before the wait began.
    shared->finished.wait(held, [&] { return shared->done; });
    return std::move(shared->outcome);
}

} // namespace

Outcome perform(const Request& request) {
    // The calling thread decides: having an executor means it belongs to a simulation.
    if (detail::currentExecutor()) return performSimulated(request);
    Transfer state{request, {}, {}, false};
    return transfer(state);
}

void send(Request request, std::shared_ptr<Queue> queue, std::function<void(Outcome)> completion) {
    // The closure owns the request, so the reference given to perform stays valid for the whole
    // transfer.
    Queue::global()->async([request = std::move(request), queue = std::move(queue),
                            completion = std::move(completion)]() mutable {
        auto outcome = perform(request);
        queue->async([outcome = std::move(outcome), completion = std::move(completion)]() mutable {
            // An empty completion is allowed, and the outcome is then dropped; `queue` must not be
            // null.
            if (completion) completion(std::move(outcome));
        });
    });
}

} // namespace Platform::Http
