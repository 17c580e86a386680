// Sign-in encodings: SHA-256 and unpadded URL-safe Base64 for the proof key, form fields, and the relay's
// token answer.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombric_bridge::auth {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// RFC 4648 section 5 alphabet, no padding.
std::string base64url(std::span<const std::uint8_t> bytes);
std::string base64url(std::string_view bytes);

// Percent-encoding of one form field: letters, digits and "-._~" kept, every other byte as %XX.
std::string enc(std::string_view text);
// %XX and "+" decoded; invalid UTF-8 in the result becomes U+FFFD.
std::string dec(std::string_view text);
// enc(name)=enc(value) joined by "&".
std::string form(std::span<const std::pair<std::string, std::string>> pairs);
// The decoded value of the first field whose decoded name is the name.
std::optional<std::string> field(std::string_view form_text, std::string_view name);

// What the relay grants. Holds secrets: never print or log the tokens.
struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::string device_id;
  std::string username;
  std::uint64_t expires_in = 0;

  static std::expected<Tokens, std::string> from_json(std::string_view text);
  friend bool operator==(const Tokens&, const Tokens&) = default;
};

}  // namespace ombric_bridge::auth
