// Frames, requests and replies of the agent socket, and the wording helpers of its answers.
#include "ombric_agent/proto.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "base/utf8.hpp"

namespace ombric_agent::proto {

namespace {

Error invalid(std::string_view message) { return Error{ErrorKind::InvalidData, std::string(message)}; }

// Reads exactly `size` bytes into `into`.
std::expected<void, Error> read_exact(Stream& in, char* into, std::size_t size) {
  // A read may return fewer bytes than asked for, so the loop continues from what has arrived. A
  // size of 0 succeeds without touching the stream.
  std::size_t got = 0;
  while (got < size) {
    auto n = in.read(into + got, size - got);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(Error{ErrorKind::UnexpectedEof, "failed to fill whole buffer"});
    got += *n;
  }
  return {};
}

// Highest byte first, the order read_u32 puts back together: 258 is appended as 00 00 01 02.
void put_u32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 24) & 0xff));
  out.push_back(static_cast<char>((v >> 16) & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>(v & 0xff));
}

// The decimal number of `--timeout`: optional sign, digits with optional fraction and exponent, or the words
// inf, infinity and nan in any case; nothing around it.
std::optional<double> timeout_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A second sign is refused here because from_chars would take a minus itself: "--5" would
  // otherwise be read as -5 and then negated to 5.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::string lower(text);
  // Only ASCII letters change, whatever the locale; an exponent mark "E" becomes "e" for the
  // checks below.
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  if (lower == "inf" || lower == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  // Only digits, one point, and an exponent mark with its own optional sign.
  if (!std::ranges::all_of(lower, [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '+' || c == '-'; }))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(lower.data(), lower.data() + lower.size(), value, std::chars_format::general);
  // The number must use up the whole text. "1.2.3" stops at the second point and "1e" before the
  // "e", so both are refused.
  if (end != lower.data() + lower.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the sign of the exponent tells which.
    const std::size_t e = lower.find('e');
    // from_chars leaves value untouched when the result is out of range, so it is set here:
    // "1e-999" gives 0 and "1e999" gives infinity.
    value = e != std::string::npos && e + 1 < lower.size() && lower[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

// The kinds steer the client: run moves on after NotFound or ConnectionRefused and words
// PermissionDenied, WouldBlock and TimedOut differently. An errno not listed stays Other and still
// keeps its message.
Error os_error(int errnum) {
  ErrorKind kind = ErrorKind::Other;
  switch (errnum) {
    case ENOENT: kind = ErrorKind::NotFound; break;
    case ECONNREFUSED: kind = ErrorKind::ConnectionRefused; break;
    case EACCES:
    case EPERM: kind = ErrorKind::PermissionDenied; break;
    // Also what a read on a socket reports once its receive time-out has passed.
    case EAGAIN: kind = ErrorKind::WouldBlock; break;
    case ETIMEDOUT: kind = ErrorKind::TimedOut; break;
    case EINVAL: kind = ErrorKind::InvalidInput; break;
    default: break;
  }
  return Error{kind, std::system_category().message(errnum)};
}

std::expected<std::size_t, Error> FdStream::read(char* into, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(fd_, into, size);
    // 0 is passed on as the end of the stream; read_exact turns it into UnexpectedEof.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
}

std::expected<std::size_t, Error> FdStream::write(const char* from, std::size_t size) {
  while (true) {
    // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and by default
    // end the process; with it the call returns EPIPE as an ordinary error.
    const ssize_t n = ::send(fd_, from, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    // Not a socket: a plain write (pipes in tests, files).
    if (errno == ENOTSOCK) {
      const ssize_t w = ::write(fd_, from, size);
      if (w >= 0) return static_cast<std::size_t>(w);
    }
    // After a failed plain write, errno is that of the write, not ENOTSOCK. An interrupted one
    // goes round again through send, which fails the same way and leads back to the write.
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
}

std::expected<std::uint32_t, Error> read_u32(Stream& in) {
  // Unsigned, so that a byte of 0x80 or more is not sign-extended when it is widened.
  unsigned char b[4];
  if (auto r = read_exact(in, reinterpret_cast<char*>(b), 4); !r) return std::unexpected(r.error());
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

// The layout is a count, then a length and its bytes for each string. An error part-way leaves the
// stream in the middle of a frame, so it cannot be used to read another.
std::expected<std::vector<std::string>, Error> read_frame(Stream& in) {
  auto count = read_u32(in);
  if (!count) return std::unexpected(count.error());
  // Nothing is reserved from the announced count or lengths: strings grow as their bytes arrive.
  constexpr std::size_t CHUNK = 64 * 1024;
  std::vector<std::string> strings;
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto length = read_u32(in);
    if (!length) return std::unexpected(length.error());
    // The 4 bytes of each length count too, so empty strings also use up the cap: a frame holds at
    // most 16,777,216 / 4 = 4,194,304 strings, whatever count it announces.
    total += 4 + std::size_t(*length);
    if (total > FRAME_CAP) return std::unexpected(invalid("frame too large"));
    std::string s;
    while (s.size() < *length) {
      const std::size_t at = s.size();
      // A string of 150,000 bytes arrives in steps of 65,536, 65,536 and 18,928. A length that is
      // announced but never sent therefore costs at most one chunk beyond what came in.
      const std::size_t step = std::min<std::size_t>(CHUNK, *length - at);
      s.resize(at + step);
      if (auto r = read_exact(in, s.data() + at, step); !r) return std::unexpected(r.error());
    }
    // Checked on the complete string, because a character may be split between two chunks.
    if (base::utf8_error(s)) return std::unexpected(invalid("not UTF-8"));
    strings.push_back(std::move(s));
  }
  return strings;
}

// Sizes are added up before anything is built, so the buffer is reserved once at its exact size.
std::expected<std::string, Error> frame_bytes(std::span<const std::string> strings) {
  // The count's own 4 bytes are included here but not in read_frame's total, so a frame that
  // passes this check also passes the reader's. The strings "ab" and "c" make 4 + 6 + 5 = 15
  // bytes.
  std::size_t total = 4;
  for (const std::string& s : strings) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid("frame too large"));
    total += 4 + s.size();
    if (total > FRAME_CAP) return std::unexpected(invalid("frame too large"));
  }
  if (strings.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid("frame too large"));
  std::string out;
  out.reserve(total);
  put_u32(out, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
  }
  return out;
}

std::expected<void, Error> write_frame(Stream& out, std::span<const std::string> strings) {
  auto bytes = frame_bytes(strings);
  if (!bytes) return std::unexpected(bytes.error());
  std::size_t put = 0;
  // The stream may take only part of the buffer, so writing resumes at the first byte not yet
  // taken. An error after that leaves a partial frame with the other side.
  while (put < bytes->size()) {
    auto n = out.write(bytes->data() + put, bytes->size() - put);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(Error{ErrorKind::Other, "failed to write whole buffer"});
    put += *n;
  }
  return {};
}

// Only a missing or wrong magic word is an error. Callers must look at version themselves, since a
// request of another version also comes back as a value.
std::expected<Request, Error> Request::parse(std::vector<std::string> strings) {
  if (strings.empty() || strings[0] != MAGIC) return std::unexpected(invalid("not an ombric request"));
  Request r;
  // Eight strings are fixed and the words follow from index 8, so a frame of exactly eight is a
  // call without words.
  if (strings.size() >= 8 && strings[1] == VERSION) {
    r.version = std::move(strings[1]);
    r.token = std::move(strings[2]);
    r.session = std::move(strings[3]);
    r.window = std::move(strings[4]);
    r.agent = std::move(strings[5]);
    r.cwd = std::move(strings[6]);
    // Any string other than "1" means false.
    r.json = strings[7] == "1";
    r.args.assign(std::make_move_iterator(strings.begin() + 8), std::make_move_iterator(strings.end()));
    return r;
  }
  // Session, window, agent, cwd and args stay empty here: "ombric", "1", "t" gives version "1" and
  // token "t" and nothing more.
  if (strings.size() > 1) r.version = std::move(strings[1]);
  if (strings.size() > 2) r.token = std::move(strings[2]);
  return r;
}

std::expected<Request, Error> Request::read(Stream& in) {
  auto strings = read_frame(in);
  if (!strings) return std::unexpected(strings.error());
  return parse(std::move(*strings));
}

std::vector<std::string> Request::strings() const {
  // The order must match the indices in Request::parse; a change to either side needs the other
  // changed too, and a new VERSION to tell the layouts apart.
  std::vector<std::string> out{std::string(MAGIC), version, token, session, window, agent, cwd, json ? "1" : "0"};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

std::expected<void, Error> write_request(Stream& out, const Request& request) {
  return write_frame(out, request.strings());
}

Reply Reply::ok(std::string_view text) { return Reply{plain(text), 0}; }
// The argument's buffer is not reused: plain builds a new string in both overloads.
Reply Reply::ok(std::string&& text) { return Reply{plain(text), 0}; }

// The text is sent as it stands; making it plain is done earlier, by Reply::ok or said.
std::expected<void, Error> write_reply(Stream& out, const Reply& reply) {
  const std::string strings[2] = {std::to_string(reply.code), reply.text};
  return write_frame(out, strings);
}

std::expected<Reply, Error> parse_reply(const std::vector<std::string>& strings) {
  // Exactly two strings are required, so a longer or shorter frame is refused rather than read in
  // part.
  if (strings.size() != 2) return std::unexpected(invalid("not an ombric reply"));
  std::string_view code = strings[0];
  bool negative = false;
  if (!code.empty() && (code.front() == '+' || code.front() == '-')) {
    negative = code.front() == '-';
    code.remove_prefix(1);
  }
  if (code.empty() || !std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected(invalid("bad exit code"));
  // Magnitude first, so that the lowest value, whose magnitude passes the largest, still reads.
  std::int64_t magnitude = 0;
  for (const char c : code) {
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps a long run of digits from overflowing the 64-bit value. The
    // bound is 2147483648, one more than the largest code.
    if (magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
      return std::unexpected(invalid("bad exit code"));
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Only the positive 2147483648 is caught here; "-2147483648" passes as the lowest value.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::unexpected(invalid("bad exit code"));
  return Reply{strings[1], static_cast<std::int32_t>(value)};
}

std::expected<Reply, Error> read_reply(Stream& in) {
  auto strings = read_frame(in);
  if (!strings) return std::unexpected(strings.error());
  return parse_reply(*strings);
}

std::string said(std::string_view message, std::string_view next) {
  std::string out = "refused: ";
  out += message;
  if (!next.empty()) {
    out += "\nnext: ";
    out += next;
  }
  // Applied to the joined text, so characters that came in with the message or the step are
  // replaced as well.
  return plain(out);
}

std::string plain(std::string_view text) {
  std::string out;
  // Enough for the whole result, since no replacement is longer than what it replaces: the arrow
  // shrinks from 3 bytes to 2.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const auto ch = base::utf8_decode(text, i);
    if (!ch) {
      // A byte that does not decode is copied unchanged and the scan moves on by one, so malformed
      // text neither stops the loop nor loses bytes.
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    switch (ch->cp) {
      case 0x00A0:
      case 0x202F: out.push_back(' '); break;
      case 0x2192: out += "->"; break;
      case 0x203A: out.push_back('>'); break;
      case 0x2212: out.push_back('-'); break;
      default: out.append(text.substr(i, ch->length)); break;
    }
    // Moves past the whole character, so its continuation bytes are not looked at one by one.
    i += ch->length;
  }
  return out;
}

std::string json_str(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // Without the unsigned conversion, bytes of 0x80 and above could be negative, fall below 0x20
    // and be escaped. As it is, UTF-8 sequences pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(HEX[c >> 4]);
          out.push_back(HEX[c & 0xf]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

// A topic is added only for "help": "help wait" stays whole, while "wait --timeout 5" is named
// just "wait".
std::string call_name(std::span<const std::string> words) {
  if (words.empty()) return "help";
  if (words.size() >= 2 && words[0] == "help") return "help " + words[1];
  return words[0];
}

std::uint64_t answer_limit_s(std::span<const std::string> words) {
  constexpr std::uint64_t PLAIN = 30, CHANGING = 90, SLACK = 30;
  constexpr double MOST_WAIT = 86400;
  if (words.empty()) return PLAIN;
  const std::string& first = words[0];
  if (first == "do" || first == "set" || first == "undo" || first == "save") return CHANGING;
  if (first != "wait") return PLAIN;
  // The option must be a word of its own and the first one counts; "--timeout=5" is not matched
  // and leaves the limit at 90.
  const auto at = std::ranges::find(words, std::string_view("--timeout"));
  if (at == words.end() || at + 1 == words.end()) return CHANGING;
  const auto value = timeout_number(*(at + 1));
  if (!value) return CHANGING;
  // NaN is handled first because clamp would return it unchanged and converting it to an integer
  // is undefined. Clamping also keeps infinity convertible: it becomes 86400 and a limit of 86430,
  // while negative values become 0 and a limit of 30.
  double seconds = std::isnan(*value) ? 0.0 : std::clamp(*value, 0.0, MOST_WAIT);
  // Rounded up so a fraction is not cut off: 2.5 gives 3 + 30 = 33.
  return static_cast<std::uint64_t>(std::ceil(seconds)) + SLACK;
}

}  // namespace ombric_agent::proto
