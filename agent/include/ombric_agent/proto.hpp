// The agent socket's wire protocol: one request frame from the client, one reply frame from the window, the
// time budget of a call, and the helpers that word replies. Shared by the window and the `ombric` client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombric_agent::proto {

// The most bytes one frame may take: the reader counts 4 plus the length of every string, the writer the
// whole buffer, count included.
inline constexpr std::size_t FRAME_CAP = 16'777'216;
inline constexpr std::string_view MAGIC = "ombric";
inline constexpr std::string_view VERSION = "2";

// What went wrong, by kind; the message is what a refusal quotes.
enum class ErrorKind : std::uint8_t {
  InvalidData = 0,
  UnexpectedEof = 1,
  WouldBlock = 2,
  TimedOut = 3,
  NotFound = 4,
  ConnectionRefused = 5,
  PermissionDenied = 6,
  InvalidInput = 7,
  Other = 8,
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

// The error of an operating-system call from its errno, with the system's own message.
Error os_error(int errnum);

// A blocking byte stream. `read` returns 0 at the end of the stream; a write that takes no byte is an error.
// Interrupted calls are the stream's to repeat.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual std::expected<std::size_t, Error> read(char* into, std::size_t size) = 0;
  virtual std::expected<std::size_t, Error> write(const char* from, std::size_t size) = 0;
};

// A stream over a file descriptor it does not own; calls interrupted by a signal are repeated.
class FdStream : public Stream {
 public:
  explicit FdStream(int fd) : fd_(fd) {}
  std::expected<std::size_t, Error> read(char* into, std::size_t size) override;
  std::expected<std::size_t, Error> write(const char* from, std::size_t size) override;

 private:
  int fd_;
};

// One big-endian 32-bit count or length; "failed to fill whole buffer" when the stream ends first.
std::expected<std::uint32_t, Error> read_u32(Stream& in);
// The strings of one frame. The running total is checked before a string's bytes are read or stored.
std::expected<std::vector<std::string>, Error> read_frame(Stream& in);
// The frame's bytes, built in one buffer; "frame too large" past the cap.
std::expected<std::string, Error> frame_bytes(std::span<const std::string> strings);
// Writes the whole frame with one buffer; nothing is written when it cannot be framed.
std::expected<void, Error> write_frame(Stream& out, std::span<const std::string> strings);

struct Request {
  std::string version;
  std::string token;
  std::string session;
  std::string window;
  std::string agent;
  std::string cwd;
  std::vector<std::string> args;
  bool json = false;

  // A frame read and parsed; a partial request (old version, too few strings) keeps its version and token.
  static std::expected<Request, Error> read(Stream& in);
  static std::expected<Request, Error> parse(std::vector<std::string> strings);
  // The request frame's strings, magic word first.
  std::vector<std::string> strings() const;

  friend bool operator==(const Request&, const Request&) = default;
};

std::expected<void, Error> write_request(Stream& out, const Request& request);

struct Reply {
  std::string text;
  std::int32_t code = 0;

  // Code 0 and the text made plain.
  static Reply ok(std::string_view text);
  static Reply ok(std::string&& text);
  static Reply ok(const char* text) { return ok(std::string_view(text)); }

  friend bool operator==(const Reply&, const Reply&) = default;
};

// Reply frames: [code in decimal, text].
std::expected<void, Error> write_reply(Stream& out, const Reply& reply);
std::expected<Reply, Error> parse_reply(const std::vector<std::string>& strings);
std::expected<Reply, Error> read_reply(Stream& in);

// "refused: " and the message, then a line "next: " and the step when there is one; made plain.
std::string said(std::string_view message, std::string_view next);
// No-break spaces, arrows, the single angle quote and the minus sign as plain terminal characters.
std::string plain(std::string_view text);
// The text as a JSON string literal, quotes included.
std::string json_str(std::string_view text);
// The call's name for messages: "help" for no words, "help <topic>", else the first word.
std::string call_name(std::span<const std::string> words);
// Seconds within which the call should be answered.
std::uint64_t answer_limit_s(std::span<const std::string> words);

}  // namespace ombric_agent::proto
