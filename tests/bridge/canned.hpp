// A plain HTTP server on 127.0.0.1 that answers each request with the next of its canned answers and keeps the
// request bodies; for the answers the tests' relay never gives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnel_fe::bridge::rig {

// Serves on a loopback socket from a background thread, taking one connection at a time. The
// constructor binds and starts the thread, which reads a request, stores it whole, head included,
// sends an answer and closes the connection. Answers go out in order and the last one repeats, so
// the list must hold at least one. The mutex guards the stored requests, which the test's thread
// reads as a copy.
class Canned {
 public:
  explicit Canned(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(fd_, 8);
    // The port was left at zero, so the system picks a free one and getsockname reads it back.
    // This comes before the thread starts.
    socklen_t len = sizeof at;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Canned() {
    // The flag is set before shutdown wakes the blocked accept, so serve leaves its loop and join
    // returns.
    done_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() const {
    std::lock_guard g(lock_);
    return requests_;
  }
  // "HTTP/1.1 <status>" with a body.
  static std::string answer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void serve() {
    for (std::size_t i = 0; !done_; ++i) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char buf[4096];
      // Reads the head and a body as long as Content-Length says.
      while (true) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        const auto head = got.find("\r\n\r\n");
        if (head == std::string::npos) continue;
        std::size_t length = 0;
        // A match past the head belongs to the body and is ignored. The 16 skips "Content-Length:
        // " itself.
        if (const auto cl = got.find("Content-Length: "); cl != std::string::npos && cl < head)
          length = std::stoul(got.substr(cl + 16));
        // With head at 100 and a length of 20, reading ends at 124 bytes.
        if (got.size() >= head + 4 + length) break;
      }
      {
        // Stored before the answer is sent, so a client holding its answer can already find its
        // request here.
        std::lock_guard g(lock_);
        requests_.push_back(got);
      }
      const std::string& a = answers_[std::min(i, answers_.size() - 1)];
      ::send(c, a.data(), a.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_RDWR);
      ::close(c);
    }
  }

  std::vector<std::string> answers_;
  int fd_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
};

}  // namespace tarnel_fe::bridge::rig
