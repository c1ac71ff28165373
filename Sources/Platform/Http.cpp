#include "Platform/Http.hpp"

#include "Platform/Executor.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


namespace Platform::Http {

namespace {

struct Address {
    std::string host;
    std::string port = "80";
    std::string target = "/";
};

std::optional<Address> parse(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return std::nullopt;
    auto rest = url.substr(scheme.size());
    auto slash = rest.find('/');
    Address address;
    auto authority = rest.substr(0, slash);
    if (slash != std::string::npos) address.target = rest.substr(slash);
    if (auto colon = authority.rfind(':'); colon != std::string::npos) {
        address.port = authority.substr(colon + 1);
        authority.resize(colon);
    }
    if (authority.empty() || address.port.empty()) return std::nullopt;
    address.host = authority;
    return address;
}

using SteadyClock = std::chrono::steady_clock;

class Connection {
  public:
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::optional<std::string> open(const Address& address, SteadyClock::time_point deadline) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0 || !found)
            return "A server with the specified hostname could not be found.";
        std::optional<std::string> error = "Could not connect to the server.";
        for (auto* candidate = found; candidate; candidate = candidate->ai_next) {
            fd_ = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           candidate->ai_protocol);
            if (fd_ < 0) continue;
            if (::connect(fd_, candidate->ai_addr, candidate->ai_addrlen) == 0 ||
                (errno == EINPROGRESS && await(POLLOUT, deadline) && connected())) {
                error.reset();
                break;
            }
            if (SteadyClock::now() >= deadline) error = "The request timed out.";
            ::close(fd_);
            fd_ = -1;
        }
        ::freeaddrinfo(found);
        return error;
    }
    std::optional<std::string> write(const std::string& bytes, SteadyClock::time_point deadline) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            auto count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<size_t>(count);
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR) return "The network connection was lost.";
            if (!await(POLLOUT, deadline)) return "The request timed out.";
        }
        return std::nullopt;
    }
    // Everything the peer sends until it closes the connection.
    std::optional<std::string> readAll(std::string& into, SteadyClock::time_point deadline) {
        char buffer[16384];
        for (;;) {
            auto count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count > 0) {
                into.append(buffer, static_cast<size_t>(count));
                continue;
            }
            if (count == 0) return std::nullopt;
            if (errno != EAGAIN && errno != EINTR) return "The network connection was lost.";
            if (!await(POLLIN, deadline)) return "The request timed out.";
        }
    }

  private:
    bool await(short events, SteadyClock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd_, events, 0};
        return ::poll(&entry, 1, static_cast<int>(left)) > 0;
    }
    bool connected() {
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    int fd_ = -1;
};

std::string lowercase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Response parseReply(const std::string& bytes) {
    Response response;
    if (!bytes.starts_with("HTTP/")) {
        response.isHttp = false;
        response.body = bytes;
        return response;
    }
    auto headerEnd = bytes.find("\r\n\r\n");
    auto head = bytes.substr(0, headerEnd);
    response.body = headerEnd == std::string::npos ? std::string() : bytes.substr(headerEnd + 4);
    auto lineEnd = head.find("\r\n");
    auto statusLine = head.substr(0, lineEnd);
    if (auto space = statusLine.find(' '); space != std::string::npos)
        response.statusCode = std::atoi(statusLine.c_str() + space + 1);
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size()) {
        auto next = head.find("\r\n", position);
        if (next == std::string::npos) next = head.size();
        auto line = head.substr(position, next - position);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            response.headers.emplace_back(line.substr(0, colon), value);
        }
        position = next + 2;
    }
    for (auto& [name, value] : response.headers)
        if (lowercase(name) == "content-length") {
            auto length = static_cast<size_t>(std::strtoull(value.c_str(), nullptr, 10));
            if (response.body.size() > length) response.body.resize(length);
        }
    return response;
}

Outcome perform(const Request& request) {
    auto address = parse(request.url);
    if (!address) return {std::nullopt, "unsupported URL"};
    auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(request.timeout);
    Connection connection;
    if (auto error = connection.open(*address, deadline)) return {std::nullopt, error};
    std::string bytes = request.method + " " + address->target + " HTTP/1.1\r\nHost: " + address->host + ":" +
                        address->port + "\r\nConnection: close\r\n";
    for (auto& [name, value] : request.headers) bytes += name + ": " + value + "\r\n";
    if (request.body) bytes += "Content-Length: " + std::to_string(request.body->size()) + "\r\n";
    bytes += "\r\n" + request.body.value_or("");
    if (auto error = connection.write(bytes, deadline)) return {std::nullopt, error};
    std::string reply;
    if (auto error = connection.readAll(reply, deadline)) return {std::nullopt, error};
    if (reply.empty()) return {std::nullopt, "The network connection was lost."};
    return {parseReply(reply), std::nullopt};
}

} // namespace

void send(Request request, std::shared_ptr<Queue> queue, std::function<void(Outcome)> completion) {
    Queue::global()->async([request = std::move(request), queue = std::move(queue),
                            completion = std::move(completion)]() mutable {
        Outcome outcome;
        detail::blockOutside([&] { outcome = perform(request); });
        queue->async([outcome = std::move(outcome), completion = std::move(completion)]() mutable {
            if (completion) completion(std::move(outcome));
        });
    });
}

} // namespace Platform::Http
