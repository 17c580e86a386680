#include "ombric_bridge/auth.hpp"

#include <openssl/evp.h>

#include "base/panic.hpp"
#include "base/utf8.hpp"
#include "hex.hpp"
#include "ombric_bridge/json.hpp"

namespace ombric_bridge::auth {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> out{};
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr) != 1 || n != out.size())
    base::panic("SHA-256 digest failed");
  return out;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  return sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string base64url(std::span<const std::uint8_t> b) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((b.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8) | b[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  const std::size_t rest = b.size() - i;
  if (rest > 0) {
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (rest == 2 ? std::uint32_t{b[i + 1]} << 8 : 0);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
  }
  return out;
}

std::string base64url(std::string_view bytes) {
  return base64url(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string enc(std::string_view text) {
  static constexpr char hexd[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(c);
    } else {
      const auto u = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hexd[u >> 4]);
      out.push_back(hexd[u & 15]);
    }
  }
  return out;
}

std::string dec(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && detail::hex_digit(text[i + 1]) >= 0 && detail::hex_digit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(detail::hex_digit(text[i + 1]) * 16 + detail::hex_digit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c == '+' ? ' ' : c);
    }
  }
  return base::utf8_lossy(bytes);
}

std::string form(std::span<const std::pair<std::string, std::string>> pairs) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) out.push_back('&');
    out += enc(pairs[i].first);
    out.push_back('=');
    out += enc(pairs[i].second);
  }
  return out;
}

std::optional<std::string> field(std::string_view form_text, std::string_view name) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t amp = form_text.find('&', start);
    const std::string_view piece =
        form_text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const std::size_t eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    if (dec(key) == name) return eq == std::string_view::npos ? std::string() : dec(piece.substr(eq + 1));
    if (amp == std::string_view::npos) return std::nullopt;
    start = amp + 1;
  }
}

std::expected<Tokens, std::string> Tokens::from_json(std::string_view text) {
  auto v = json::Json::parse(text);
  if (!v) return std::unexpected(std::move(v.error()));
  Tokens t;
  const std::pair<const char*, std::string*> required[] = {
      {"access_token", &t.access_token}, {"refresh_token", &t.refresh_token}, {"device_id", &t.device_id}};
  for (const auto& [key, into] : required) {
    const json::Json* m = v->get(key);
    const std::string* s = m ? m->as_str() : nullptr;
    if (!s) return std::unexpected(std::string("the relay's token answer has no ") + key);
    *into = *s;
  }
  t.username = v->text("username");
  t.expires_in = v->num("expires_in");
  return t;
}

}  // namespace ombric_bridge::auth
