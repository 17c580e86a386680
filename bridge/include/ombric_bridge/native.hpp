// The relay's transport: one blocking HTTP/1.1 exchange per call, and the WebSocket socket, a thread of its own
// that the user-interface thread drives through two channels. TLS always checks the chain and the host name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_bridge/drive.hpp"
#include "ombric_bridge/wire.hpp"
#include "ombric_core/worker.hpp"

namespace ombric_bridge::native {

using Header = std::pair<std::string, std::string>;

// The content type and the text of a request body.
struct Body {
  std::string content_type;
  std::string text;
};

struct Answer {
  std::uint16_t status = 0;
  std::string body;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// The most of an answer that is read; the rest is left unread.
inline constexpr std::size_t ANSWER_LIMIT = 2u * 1024u * 1024u;
// The most one WebSocket message from the relay may hold: the envelope's limit.
inline constexpr std::size_t MESSAGE_LIMIT = wire::MAX_FRAME;

// What the program leaves as it is and tests change.
struct Options {
  // A PEM file of the authorities to trust in place of the system's; empty: the system trust store.
  std::string authority;
  // Seconds each read of an HTTP answer may wait.
  double read_timeout = 20;
  // Seconds the socket waits for the relay's answer to its close frame.
  double close_wait = 2;
  // Starts the socket thread.
  ombric_core::worker::Starter start = ombric_core::worker::start_thread;
};

// One request on a connection of its own ("http" or "https"), read until the server closes it.
std::expected<Answer, std::string> http(std::string_view method, std::string_view address,
                                        const std::vector<Header>& headers, const std::optional<Body>& body,
                                        const Options& options = {});
// The status and the body of an HTTP/1.1 answer, chunked or not.
std::expected<Answer, std::string> parse_answer(std::span<const std::uint8_t> bytes);

struct Cmd {
  struct Send {
    wire::Bytes bytes;
  };
  struct Close {};
  std::variant<Send, Close> v;
};

class Socket final : public drive::Transport {
 public:
  using Wake = std::function<void()>;
  struct Ends;

  // Starts the thread that connects to a "ws" or "wss" address; none when no thread could be started.
  static std::optional<Socket> open(std::string address, std::vector<Header> headers, Wake wake,
                                    const Options& options = {});

  Socket(Socket&&) noexcept;
  Socket& operator=(Socket&&) noexcept;
  // Asks the thread to close the connection.
  ~Socket() override;

  void close() override;
  std::vector<drive::SockEvent> poll() override;
  // Queues a command for the thread; dropped once the thread has ended.
  void command(Cmd cmd);

 private:
  explicit Socket(std::unique_ptr<Ends> ends);
  std::unique_ptr<Ends> ends_;
};

}  // namespace ombric_bridge::native
