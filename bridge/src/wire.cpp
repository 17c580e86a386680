/*
 * Turns envelopes into binary frames and back. Numbers are big-endian at fixed offsets, followed
 * by the channel name and then the payload, which runs to the end of the frame and so needs no
 * length. Envelope::encode checks nothing, while Envelope::decode tests a frame step by step and
 * returns a WireError at the first mismatch, which to_string puts into words.
 */
#include "ombric_bridge/wire.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace ombric_bridge::wire {

namespace {

void wire_put_be(Bytes& out, std::uint64_t v, int size) {
  for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Does no bounds check; decode calls it only after the whole head is known to be present.
std::uint64_t wire_get_be(std::span<const std::uint8_t> b, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

constexpr std::uint8_t F_CONTROL = 1, F_PRIORITY = 2, F_MORE = 4;

}  // namespace

std::string to_string(const WireError& e) {
  struct V {
    std::string operator()(const WireError::Short&) const { return "the frame ends inside its head"; }
    std::string operator()(const WireError::Version& x) const {
      return fmt::format("envelope version {}, this client reads 1", x.version);
    }
    std::string operator()(const WireError::Flags& x) const {
      return fmt::format("unknown flag bits 0x{:02x}", x.bits);
    }
    std::string operator()(const WireError::Channel&) const { return "the channel's name isn't one (§3)"; }
    std::string operator()(const WireError::TooLarge& x) const {
      return fmt::format("a {}-byte frame is over the 1 MiB limit", x.length);
    }
  };
  return std::visit(V{}, e.v);
}

// Accepts ctl or a lower-case word, a slash and a name. Only the first slash divides, so
// "pane/a.1" passes and "pane/a/b" fails on its second slash.
bool valid_channel(std::string_view name) {
  if (name == "ctl") return true;
  if (name.size() > MAX_CHANNEL) return false;
  const auto slash = name.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) return false;
  for (std::size_t i = 0; i < slash; ++i)
    if (name[i] < 'a' || name[i] > 'z') return false;
  for (std::size_t i = slash + 1; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The caller must pass a channel that valid_channel accepts and set control for ctl alone.
Bytes Envelope::encode(const Envelope& e) {
  Bytes out;
  out.reserve(HEAD + e.channel.size() + e.payload.size());
  out.push_back(1);
  out.push_back(
      static_cast<std::uint8_t>((e.control ? F_CONTROL : 0) | (e.priority ? F_PRIORITY : 0) | (e.more ? F_MORE : 0)));
  wire_put_be(out, e.stamp, 8);
  wire_put_be(out, e.from, 4);
  wire_put_be(out, e.seq, 8);
  out.push_back(static_cast<std::uint8_t>(e.channel.size()));
  out.insert(out.end(), e.channel.begin(), e.channel.end());
  out.insert(out.end(), e.payload.begin(), e.payload.end());
  return out;
}

std::expected<Envelope, WireError> Envelope::decode(std::span<const std::uint8_t> b) {
  if (b.size() > MAX_FRAME) return std::unexpected(WireError{WireError::TooLarge{b.size()}});
  if (b.empty()) return std::unexpected(WireError{WireError::Short{}});
  // Tested before the head's length, so a short frame of another version is reported as that
  // version: a lone byte 2 gives Version, a lone 1 gives Short.
  if (b[0] != 1) return std::unexpected(WireError{WireError::Version{b[0]}});
  if (b.size() == 1) return std::unexpected(WireError{WireError::Short{}});
  // 0xF8 covers the bits outside the three flags; a flag byte of 0x09 is refused with 0x08
  // reported.
  if ((b[1] & 0xF8) != 0) return std::unexpected(WireError{WireError::Flags{static_cast<std::uint8_t>(b[1] & 0xF8)}});
  if (b.size() < HEAD) return std::unexpected(WireError{WireError::Short{}});
  // The name's length follows version 1, flags 1, stamp 8, sender 4 and sequence 8, which puts it
  // at offset 22.
  const std::size_t n = b[22];
  if (b.size() < HEAD + n) return std::unexpected(WireError{WireError::Short{}});
  const std::string_view name(reinterpret_cast<const char*>(b.data() + HEAD), n);
  if (base::utf8_error(name) || !valid_channel(name)) return std::unexpected(WireError{WireError::Channel{}});
  const bool control = (b[1] & F_CONTROL) != 0;
  // The control flag and the name ctl must come together; either without the other is refused.
  if (control != (name == "ctl")) return std::unexpected(WireError{WireError::Channel{}});
  Envelope e;
  e.channel = std::string(name);
  e.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(HEAD + n), b.end());
  e.stamp = wire_get_be(b, 2, 8);
  e.from = static_cast<std::uint32_t>(wire_get_be(b, 10, 4));
  e.seq = wire_get_be(b, 14, 8);
  e.control = control;
  e.priority = (b[1] & F_PRIORITY) != 0;
  e.more = (b[1] & F_MORE) != 0;
  return e;
}

}  // namespace ombric_bridge::wire
