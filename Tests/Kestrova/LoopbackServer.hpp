#pragma once
// An HTTP server on the loopback interface for scenarios that send requests: it answers each
// connection with the reply it was given and keeps what it received. It runs on a real thread of
// the test, outside any simulation.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kestrova::Testing {

class LoopbackServer {
  public:
    struct Received {
        std::string head, body;
        // Matches a whole header line, byte for byte and case included. The leading line break
        // means the request line itself can never match.
        bool has(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
    };

    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The port was left at 0, so the kernel picked a free one at bind; it is read back here
        // for url().
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 8);
        // Started last, once the socket listens and every member is built, because serve() uses
        // members declared after thread_.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string url(const std::string& path = "/feedback") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The raw bytes sent back to every request from now on.
    void reply(int status, const std::string& body) {
        std::lock_guard held(lock_);
        // The length counts the bytes of the body: reply(404, "gone") announces 4.
        reply_ = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body;
    }
    void replyRaw(std::string bytes) {
        std::lock_guard held(lock_);
        reply_ = std::move(bytes);
    }
    std::vector<Received> received() {
        std::lock_guard held(lock_);
        return received_;
    }

  private:
    void serve() {
        while (!stopping_) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::string bytes;
            char buffer[4096];
            size_t headEnd = std::string::npos, wanted = 0;
            while (true) {
                auto count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0) break;
                bytes.append(buffer, static_cast<size_t>(count));
                if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
                    // The 16 skips the header's name, colon and space. A match past the head, or
                    // none at all (npos, the largest value), fails the comparison and means no
                    // body is awaited.
                    auto at = bytes.find("Content-Length: ");
                    wanted = at < headEnd ? std::stoul(bytes.substr(at + 16)) : 0;
                }
                if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + wanted) break;
            }
            std::string answer;
            {
                std::lock_guard held(lock_);
                // The head keeps its last line break so that has() can match the final header. The
                // request is stored before the answer goes out, so a client that has its answer
                // will find its request in received().
                received_.push_back({bytes.substr(0, headEnd + 2), bytes.substr(std::min(bytes.size(), headEnd + 4))});
                answer = reply_;
            }
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    std::mutex lock_;
    std::string reply_ = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
    std::vector<Received> received_;
};

} // namespace Kestrova::Testing
