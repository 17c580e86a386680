// Test streams and a fake window for the agent protocol: bytes in memory, and a socket that answers each
// connection with a frame the test chooses.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ombric_agent/proto.hpp"

namespace agent_test {

// Reads from a byte string (at most `chunk` bytes a call) and collects what is written.
class MemoryStream : public ombric_agent::proto::Stream {
 public:
  explicit MemoryStream(std::string in = {}, std::size_t chunk = 1 << 20) : in_(std::move(in)), chunk_(chunk) {}
  std::expected<std::size_t, ombric_agent::proto::Error> read(char* into, std::size_t size) override {
    const std::size_t n = std::min({size, chunk_, in_.size() - at_});
    std::memcpy(into, in_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::expected<std::size_t, ombric_agent::proto::Error> write(const char* from, std::size_t size) override {
    const std::size_t n = std::min(size, chunk_);
    out.append(from, n);
    ++writes;
    return n;
  }
  std::size_t consumed() const { return at_; }
  std::string out;
  int writes = 0;

 private:
  std::string in_;
  std::size_t at_ = 0;
  std::size_t chunk_;
};

inline void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The frame's bytes written out by hand, for checking the library's encoder against.
inline std::string frame_by_hand(const std::vector<std::string>& strings) {
  std::string out;
  put_be32(out, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    put_be32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
  }
  return out;
}

// A window stand-in: listens at the path and answers every connection with `answer` (raw bytes), after
// reading one request frame. Requests it read are kept.
class FakeWindow {
 public:
  FakeWindow(const std::filesystem::path& path, std::string answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    ::unlink(path.c_str());
    bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd_, 8) == 0;
    thread_ = std::thread([this] {
      while (true) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        if (stop_) {
          ::close(c);
          return;
        }
        ombric_agent::proto::FdStream s(c);
        if (auto r = ombric_agent::proto::Request::read(s)) {
          std::lock_guard lock(mutex_);
          requests_.push_back(std::move(*r));
        }
        std::size_t put = 0;
        while (put < answer_.size()) {
          const ssize_t n = ::send(c, answer_.data() + put, answer_.size() - put, MSG_NOSIGNAL);
          if (n <= 0) break;
          put += std::size_t(n);
        }
        ::close(c);
      }
    });
    path_ = path;
  }
  ~FakeWindow() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    ::unlink(path_.c_str());
  }
  std::vector<ombric_agent::proto::Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool bound = false;

 private:
  int fd_ = -1;
  std::string answer_;
  std::filesystem::path path_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<ombric_agent::proto::Request> requests_;
  std::thread thread_;
};

}  // namespace agent_test

namespace agent_test {

// A fresh folder under /tmp (short, so socket paths fit), removed with everything in it.
struct ShortTempDir {
  std::filesystem::path path;
  ShortTempDir() {
    std::string pattern = "/tmp/oat-XXXXXX";
    path = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
  }
  ~ShortTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace agent_test
