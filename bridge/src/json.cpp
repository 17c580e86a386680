#include "ombric_bridge/json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "hex.hpp"

namespace ombric_bridge::json {

namespace {

__extension__ typedef unsigned __int128 json_u128;

void json_write_int(Int v, std::string& out) {
  char buf[48];
  std::size_t n = 0;
  json_u128 m = v < 0 ? json_u128(0) - static_cast<json_u128>(v) : static_cast<json_u128>(v);
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  if (v < 0) out.push_back('-');
  while (n > 0) out.push_back(buf[--n]);
}

constexpr bool json_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional fraction, an optional exponent with an optional sign.
bool json_float_shape(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && json_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && json_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && json_digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

}  // namespace

bool fits_u64(const Json& v, std::uint64_t& out) {
  const Int* i = v.as_int();
  if (!i || *i < 0 || *i > Int(std::numeric_limits<std::uint64_t>::max())) return false;
  out = static_cast<std::uint64_t>(*i);
  return true;
}

bool fits_u32(const Json& v, std::uint32_t& out) {
  const Int* i = v.as_int();
  if (!i || *i < 0 || *i > Int(std::numeric_limits<std::uint32_t>::max())) return false;
  out = static_cast<std::uint32_t>(*i);
  return true;
}

void quote(std::string_view text, std::string& out) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char hexd[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(hexd[(c >> 4) & 0xF]);
          out.push_back(hexd[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void Json::write_into(std::string& out) const {
  struct W {
    std::string& out;
    void operator()(const Null&) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(Int i) const { json_write_int(i, out); }
    void operator()(double d) const {
      if (std::isfinite(d))
        base::append_display(out, d);
      else
        out += "null";
    }
    void operator()(const std::string& s) const { quote(s, out); }
    void operator()(const Array& a) const {
      out.push_back('[');
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out.push_back(',');
        a[i].write_into(out);
      }
      out.push_back(']');
    }
    void operator()(const Object& o) const {
      out.push_back('{');
      for (std::size_t i = 0; i < o.size(); ++i) {
        if (i) out.push_back(',');
        quote(o[i].key, out);
        out.push_back(':');
        o[i].value.write_into(out);
      }
      out.push_back('}');
    }
  };
  std::visit(W{out}, v);
}

std::string Json::write() const {
  std::string out;
  write_into(out);
  return out;
}

const Json* Json::get(std::string_view key) const {
  if (const Object* o = as_object())
    for (const Member& m : *o)
      if (m.key == key) return &m.value;
  return nullptr;
}

std::uint64_t Json::num(std::string_view key) const {
  std::uint64_t out = 0;
  const Json* m = get(key);
  return m && fits_u64(*m, out) ? out : 0;
}

std::string Json::text(std::string_view key) const {
  const Json* m = get(key);
  const std::string* s = m ? m->as_str() : nullptr;
  return s ? *s : std::string();
}

std::expected<Json, std::string> Json::parse(std::string_view text) {
  if (text.size() > MAX_TEXT) return std::unexpected(std::string("the JSON is over 1 MiB"));
  Reader r{text, 0};
  auto v = r.value(0);
  if (!v) return v;
  r.pos = text.find_first_not_of(" \t\n\r", r.pos);
  if (r.pos != std::string_view::npos) return std::unexpected(fmt::format("text after the JSON at byte {}", r.pos));
  return v;
}

void Reader::skip_ws() {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
}

std::string Reader::fail(std::string_view message) const { return fmt::format("{} at byte {}", message, pos); }

std::expected<Json, std::string> Reader::value(int level) {
  if (level > MAX_LEVEL) return std::unexpected(fail("JSON nested too deep"));
  skip_ws();
  if (pos >= text.size()) return std::unexpected(fail("a JSON value expected"));
  const std::string_view rest = text.substr(pos);
  switch (text[pos]) {
    case '"': {
      auto s = string();
      if (!s) return std::unexpected(std::move(s.error()));
      return Json{std::move(*s)};
    }
    case '[':
      return array(level);
    case '{':
      return object(level);
    default:
      break;
  }
  if (rest.starts_with("null")) return pos += 4, Json{Json::Null{}};
  if (rest.starts_with("true")) return pos += 4, Json{true};
  if (rest.starts_with("false")) return pos += 5, Json{false};
  if (text[pos] == '-' || json_digit(text[pos])) return number();
  return std::unexpected(fail("a JSON value expected"));
}

std::expected<Json, std::string> Reader::number() {
  const std::size_t start = pos;
  while (pos < text.size()) {
    const char c = text[pos];
    if (!(json_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) break;
    ++pos;
  }
  const std::string_view run = text.substr(start, pos - start);
  // A decimal integer that fits 128 bits.
  {
    std::size_t i = 0;
    const bool neg = run[0] == '-';
    if (run[0] == '-' || run[0] == '+') i = 1;
    if (i < run.size()) {
      const json_u128 limit = (json_u128(1) << 127) - (neg ? 0 : 1);
      json_u128 m = 0;
      bool ok = true;
      for (; i < run.size() && ok; ++i) {
        if (!json_digit(run[i])) {
          ok = false;
          break;
        }
        const unsigned d = static_cast<unsigned>(run[i] - '0');
        if (m > (limit - d) / 10) {
          ok = false;  // out of range: read as a float below
          break;
        }
        m = m * 10 + d;
      }
      if (ok) return Json{neg ? static_cast<Int>(json_u128(0) - m) : static_cast<Int>(m)};
    }
  }
  if (json_float_shape(run)) {
    const std::string_view body = run[0] == '+' ? run.substr(1) : run;
    double d = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Past the double range: an infinity, or a zero for a vanishing exponent.
      const auto e = body.find_first_of("eE");
      const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
      const double mag = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      return Json{body[0] == '-' ? -mag : mag};
    }
    if (ec == std::errc() && end == body.data() + body.size()) return Json{d};
  }
  return std::unexpected(fail("a number expected"));
}

std::expected<Json, std::string> Reader::array(int level) {
  ++pos;
  Json::Array items;
  skip_ws();
  if (pos < text.size() && text[pos] == ']') return ++pos, Json{std::move(items)};
  for (;;) {
    auto v = value(level + 1);
    if (!v) return v;
    items.push_back(std::move(*v));
    skip_ws();
    if (pos >= text.size()) return std::unexpected(fail("a ',' or ']' expected"));
    const char c = text[pos];
    if (c == ',') {
      ++pos;
      continue;
    }
    if (c == ']') return ++pos, Json{std::move(items)};
    return std::unexpected(fail("a ',' or ']' expected"));
  }
}

std::expected<Json, std::string> Reader::object(int level) {
  ++pos;
  Json::Object members;
  skip_ws();
  if (pos < text.size() && text[pos] == '}') return ++pos, Json{std::move(members)};
  for (;;) {
    skip_ws();
    auto key = string();
    if (!key) return std::unexpected(std::move(key.error()));
    skip_ws();
    if (pos >= text.size() || text[pos] != ':') return std::unexpected(fail("a ':' expected"));
    ++pos;
    auto v = value(level + 1);
    if (!v) return v;
    members.push_back(Member{std::move(*key), std::move(*v)});
    skip_ws();
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < text.size() && text[pos] == '}') return ++pos, Json{std::move(members)};
    return std::unexpected(fail("a ',' or '}' expected"));
  }
}

std::expected<char32_t, std::string> Reader::hex4() {
  char32_t cp = 0;
  bool ok = pos + 4 <= text.size();
  for (std::size_t i = 0; ok && i < 4; ++i) {
    const int h = detail::hex_digit(text[pos + i]);
    if (h < 0) ok = false;
    cp = cp * 16 + static_cast<char32_t>(h);
  }
  pos += 4;
  if (!ok) return std::unexpected(fail("a \\u escape expected"));
  return cp;
}

std::expected<std::string, std::string> Reader::string() {
  if (pos >= text.size() || text[pos] != '"') return std::unexpected(fail("a string expected"));
  ++pos;
  std::string out;
  bool raw_high = false;  // escapes always add valid UTF-8; only raw bytes past ASCII need the check
  for (;;) {
    // Plain bytes in one piece.
    std::size_t stop = pos;
    unsigned char high = 0;
    while (stop < text.size() && text[stop] != '"' && text[stop] != '\\')
      high |= static_cast<unsigned char>(text[stop++]);
    raw_high |= (high & 0x80) != 0;
    if (stop == text.size()) {
      pos = text.size();
      return std::unexpected(fail("the string ends unclosed"));
    }
    out.append(text.substr(pos, stop - pos));
    pos = stop + 1;
    if (text[stop] == '"') break;
    if (pos >= text.size()) return std::unexpected(fail("the string ends unclosed"));
    const char e = text[pos++];
    switch (e) {
      case '"':
        out.push_back('"');
        continue;
      case '/':
        out.push_back('/');
        continue;
      case '\\':
        out.push_back('\\');
        continue;
      case 'b':
        out.push_back('\b');
        continue;
      case 'f':
        out.push_back('\f');
        continue;
      case 'n':
        out.push_back('\n');
        continue;
      case 'r':
        out.push_back('\r');
        continue;
      case 't':
        out.push_back('\t');
        continue;
      case 'u':
        break;
      default:
        return std::unexpected(fail("an unknown escape"));
    }
    auto cp = hex4();
    if (!cp) return std::unexpected(std::move(cp.error()));
    char32_t c = *cp;
    // A high surrogate pairs only with a low one escaped right after it; a lone surrogate is U+FFFD.
    while (c >= 0xD800 && c <= 0xDBFF && text.substr(pos).starts_with("\\u")) {
      pos += 2;
      auto low = hex4();
      if (!low) return std::unexpected(std::move(low.error()));
      if (*low >= 0xDC00 && *low <= 0xDFFF) {
        c = 0x10000 + (c - 0xD800) * 0x400 + (*low - 0xDC00);
        break;
      }
      base::utf8_append(out, 0xFFFD);
      c = *low;
    }
    base::utf8_append(out, c);
  }
  if (raw_high && base::utf8_error(out)) return std::unexpected(fail("a string that isn't UTF-8"));
  return out;
}

}  // namespace ombric_bridge::json
