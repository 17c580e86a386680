// The STEP lexer: white space and comments, keywords, instance numbers, and parameter lists with their
// strings (quote doubling and the \X\, \X2\, \X4\, \S\ and \\ escapes) and numbers.
#include <charconv>
#include <iterator>
#include <limits>
#include <system_error>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "cadkernel/io/step_read.hpp"

namespace cadkernel::io::step_read {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}
// Signs and exponent letters count at any position, so this only bounds a token; real_token and
// int_token decide whether its shape is valid.
bool is_number(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// n hex digits at s[i], or none.
std::optional<std::uint32_t> hex_at(std::string_view s, std::size_t i, std::size_t n) {
  // With n at most 8 the value fits 32 bits exactly, so the accumulation below cannot overflow.
  if (i + n > s.size()) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const int h = hex_value(s[i + k]);
    if (h < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(h);
  }
  return v;
}

// The code points of a \X2\ (width 4, UTF-16 units) or \X4\ (width 8) run starting at s[i], ending with
// \X0\; the offset after it, or none when the run is malformed.
std::optional<std::size_t> decode_run(std::string_view s, std::size_t i, std::size_t width, std::string& out) {
  // Text gathers here first, so a run that turns out malformed leaves out untouched and the caller
  // can keep its bytes literally.
  std::string run;
  std::uint32_t high = 0;  // a UTF-16 high surrogate waiting for its pair, or 0
  while (s.substr(i, 4) != "\\X0\\") {
    const auto v = hex_at(s, i, width);
    if (!v) return std::nullopt;
    i += width;
    if (width == 4 && *v >= 0xDC00 && *v <= 0xDFFF && high != 0) {
      // Each half of a pair carries ten bits. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200
      // = 0x1F600.
      base::utf8_append(run, 0x10000 + ((high - 0xD800) << 10) + (*v - 0xDC00));
      high = 0;
      continue;
    }
    // The waiting high surrogate did not get its low half, so it becomes U+FFFD; the current unit
    // is still decoded on its own below.
    if (high != 0) base::utf8_append(run, 0xFFFD);
    high = 0;
    if (width == 4 && *v >= 0xD800 && *v <= 0xDBFF) {
      high = *v;
    } else {
      base::utf8_append(run, *v);
    }
  }
  if (high != 0) base::utf8_append(run, 0xFFFD);
  out += run;
  return i + 4;
}

// The text of a string's bytes (quotes already undoubled) with its escapes decoded; bytes outside
// escapes are taken as UTF-8.
std::string decode_string(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return base::utf8_lossy(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    const std::string_view rest = s.substr(i);
    // Both backslashes are consumed together, so the second cannot start another escape: \\X\41
    // yields the literal text \X\41.
    if (rest.starts_with("\\\\")) {
      out += '\\';
      i += 2;
      continue;
    }
    if (rest.starts_with("\\X\\")) {
      // \X\E9 is five characters and gives U+00E9. Without two hex digits, control falls through
      // and the backslash is kept.
      if (const auto v = hex_at(s, i + 3, 2)) {
        base::utf8_append(out, *v);
        i += 5;
        continue;
      }
    }
    if (rest.starts_with("\\X2\\") || rest.starts_with("\\X4\\")) {
      if (const auto end = decode_run(s, i + 4, rest[2] == '2' ? 4 : 8, out)) {
        i = *end;
        continue;
      }
    }
    if (rest.starts_with("\\S\\") && rest.size() > 3) {
      // The cast to unsigned char keeps a byte above 127 from going negative where char is signed.
      // For \S\i the sum is 0x69 + 0x80 = 0xE9.
      base::utf8_append(out, static_cast<unsigned char>(rest[3]) + 128u);
      i += 4;
      continue;
    }
    // Code page directives; every page reads as Latin-1 here.
    if (rest.size() >= 4 && rest[1] == 'P' && rest[2] >= 'A' && rest[2] <= 'Z' && rest[3] == '\\') {
      i += 4;
      continue;
    }
    // An unknown or malformed escape loses nothing: the backslash is copied and scanning resumes
    // at the very next character.
    out += c;
    ++i;
  }
  return base::utf8_lossy(out);
}

// Decimal order of magnitude of the first significant digit of a real token (saturating), for telling
// overflow from underflow; none for a zero mantissa.
std::optional<std::int64_t> magnitude(std::string_view tok) {
  const std::size_t e = tok.find_first_of("Ee");
  const std::string_view mant = tok.substr(0, e);
  std::int64_t exp = 0;
  if (e != std::string_view::npos) {
    std::string_view es = tok.substr(e + 1);
    bool neg = false;
    if (!es.empty() && (es[0] == '+' || es[0] == '-')) {
      neg = es[0] == '-';
      es.remove_prefix(1);
    }
    // The cap of 2^40 is applied after every digit, so exp * 10 stays far inside 64 bits however
    // long the exponent is. The caller has already had the whole token accepted by from_chars, so
    // only digits remain here.
    for (char c : es) exp = std::min<std::int64_t>(exp * 10 + (c - '0'), std::int64_t{1} << 40);
    if (neg) exp = -exp;
  }
  // Digits d0 d1 ... with the point after `point` of them: the first non-zero digit dk has order point - k - 1.
  std::int64_t count = 0, point = -1, first = -1;
  for (char c : mant) {
    if (c == '.') {
      point = count;
    } else if (is_digit(c)) {
      if (c != '0' && first < 0) first = count;
      ++count;
    }
  }
  if (first < 0) return std::nullopt;
  if (point < 0) point = count;
  // For 0.0012e-400 the point follows 1 digit and the first non-zero digit has index 3, so the
  // order is 1 - 3 - 1 - 400 = -403.
  return point - first - 1 + exp;
}

Result<Arg> real_token(std::string_view tok) {
  std::string_view body = tok;
  // from_chars refuses a leading plus, so one is dropped here. A second sign is left in place so
  // that +-1 still fails.
  if (body.size() > 1 && body[0] == '+' && body[1] != '-' && body[1] != '+') body.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (r.ptr != body.data() + body.size()) return std::unexpected(err("bad real `{}`", tok));
  // from_chars reports overflow and underflow with the same code and leaves v unset, so the
  // decimal order tells them apart: 1e400 is an error, while 1e-400 becomes a zero with the
  // token's sign.
  if (r.ec == std::errc::result_out_of_range) {
    const auto m = magnitude(body);
    if (!m || *m >= 0) return std::unexpected(err("bad real `{}`", tok));
    v = body[0] == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return std::unexpected(err("bad real `{}`", tok));
  }
  return Arg{Arg::Real{v}};
}

Result<Arg> int_token(std::string_view tok) {
  std::string_view body = tok;
  if (body.size() > 1 && body[0] == '+' && body[1] != '-') body.remove_prefix(1);
  const std::string_view digits = !body.empty() && body[0] == '-' ? body.substr(1) : body;
  // The token scan also lets signs through in the middle, so 1-2 arrives here whole and is
  // refused.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::unexpected(err("bad integer `{}`", tok));
  std::int64_t v = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  // A value outside the signed 64-bit range is an error, never clamped or turned into a real.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::unexpected(err("bad integer `{}`", tok));
  return Arg{Arg::Int{v}};
}

}  // namespace

void Lexer::skip() {
  while (pos < text.size()) {
    if (is_space(text[pos])) {
      ++pos;
    } else if (text.substr(pos, 2) == "/*") {
      const std::size_t end = text.find("*/", pos + 2);
      pos = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
}

Result<void> Lexer::eat(char c) {
  skip();
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return {};
  }
  return std::unexpected(err("expected `{}` at byte {}", c, pos));
}

// Reads digits from pos without skipping white space first, so the number must follow the #
// directly.
Result<std::uint64_t> Lexer::uint() {
  const std::size_t start = pos;
  std::uint64_t v = 0;
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  while (pos < text.size() && is_digit(text[pos])) {
    const auto d = static_cast<std::uint64_t>(text[pos] - '0');
    // Tests v * 10 + d against the limit without computing it. With v = 1844674407370955161, a
    // next digit of 5 just fits and a 6 is refused.
    if (v > (MOST - d) / 10) return std::unexpected(err("bad instance id at byte {}", start));
    v = v * 10 + d;
    ++pos;
  }
  if (pos == start) return std::unexpected(err("bad instance id at byte {}", start));
  return v;
}

Result<std::string> Lexer::ident() {
  skip();
  const std::size_t start = pos;
  while (pos < text.size() && is_name(text[pos])) ++pos;
  if (pos == start) return std::unexpected(err("expected a name at byte {}", start));
  // With keep off the name is still checked and pos still advances; only the copy is saved.
  if (!keep) return std::string();
  std::string out(text.substr(start, pos - start));
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Parses one parenthesised list from its opening to its closing parenthesis, calling itself for
// nested lists and typed values. With keep off it applies the same syntax checks and moves pos the
// same way, but returns an empty vector.
Result<std::vector<Arg>> Lexer::args() {
  BASE_TRY(eat('('));
  // Bounds the recursion and also keeps depth a valid index into scratch; pos - 1 is the
  // parenthesis just eaten.
  if (depth >= MAX_NESTING) return std::unexpected(err("lists nested too deeply at byte {}", pos - 1));
  ++depth;
  skip();
  // The empty list is handled apart because the loop below demands an item after each comma or
  // opening, which is also why (1,) is refused.
  if (pos < text.size() && text[pos] == ')') {
    ++pos;
    --depth;
    return std::vector<Arg>{};
  }
  // Sized once for every level: a nested call must not move the buffers of the levels above it.
  if (keep && scratch.size() <= static_cast<std::size_t>(MAX_NESTING)) scratch.resize(MAX_NESTING + 1);
  std::vector<Arg> unused;
  std::vector<Arg>& out = keep ? scratch[static_cast<std::size_t>(depth)] : unused;
  // A parse that ended in an error leaves its items in the slot, so it is emptied before use.
  out.clear();
  const auto push = [&](Arg&& a) {
    if (keep) out.push_back(std::move(a));
  };
  for (;;) {
    skip();
    if (pos >= text.size()) return std::unexpected(err("unexpected end"));
    const char c = text[pos];
    if (c == '#') {
      ++pos;
      BASE_ASSIGN_OR_RETURN(const std::uint64_t id, uint());
      push(Arg{Arg::Ref{id}});
    } else if (c == '$') {
      ++pos;
      push(Arg{Arg::Null{}});
    } else if (c == '*') {
      ++pos;
      push(Arg{Arg::Star{}});
    } else if (c == '\'') {
      ++pos;
      std::string raw;
      bool doubled = false;
      const std::size_t start = pos;
      for (;;) {
        const std::size_t q = text.find('\'', pos);
        if (q == std::string_view::npos) return std::unexpected(err("unterminated string"));
        if (keep) raw.append(text.substr(pos, q - pos));
        // Two quotes in a row stand for one and the string goes on: 'it''s' collects it, then a
        // quote, then s.
        if (q + 1 < text.size() && text[q + 1] == '\'') {
          if (keep) raw += '\'';
          doubled = true;
          pos = q + 2;
          continue;
        }
        pos = q + 1;
        break;
      }
      if (keep) {
        // Without doubled quotes the bytes are viewed straight in the text; pos is already past
        // the closing quote, so the length takes one off.
        const std::string_view bytes = doubled ? std::string_view(raw) : text.substr(start, pos - 1 - start);
        out.push_back(Arg{Arg::Str{decode_string(bytes)}});
      }
    } else if (c == '(') {
      BASE_ASSIGN_OR_RETURN(auto items, args());
      push(Arg{Arg::List{std::move(items)}});
    } else if (c == '+' || c == '-' || is_digit(c)) {
      const std::size_t start = pos;
      bool real = false;
      while (pos < text.size() && is_number(text[pos])) {
        // A point or exponent letter anywhere makes the token real, so 1. is a real and 10 an
        // integer.
        real = real || text[pos] == '.' || text[pos] == 'E' || text[pos] == 'e';
        ++pos;
      }
      const std::string_view tok = text.substr(start, pos - start);
      BASE_ASSIGN_OR_RETURN(Arg a, real ? real_token(tok) : int_token(tok));
      push(std::move(a));
    } else if (c == '.') {
      ++pos;
      BASE_ASSIGN_OR_RETURN(std::string name, ident());
      BASE_TRY(eat('.'));
      push(Arg{Arg::Enum{std::move(name)}});
    } else {
      BASE_ASSIGN_OR_RETURN(std::string keyword, ident());
      BASE_ASSIGN_OR_RETURN(auto inner, args());
      // The arguments are parsed even with keep off, because pos has to pass them.
      if (keep) out.push_back(Arg{Arg::Typed{std::move(keyword), std::move(inner)}});
    }
    skip();
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      continue;
    }
    if (pos < text.size() && text[pos] == ')') {
      ++pos;
      --depth;
      if (!keep) return std::vector<Arg>{};
      // The items move into a vector of their own size, and clearing the slot keeps its capacity
      // for the next list at this depth.
      std::vector<Arg> list(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
      out.clear();
      return list;
    }
    return std::unexpected(err("expected `,` or `)` at byte {}", pos));
  }
}

}  // namespace cadkernel::io::step_read
