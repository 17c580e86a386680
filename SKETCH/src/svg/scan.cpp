// The SVG tag scanner, number lists, root lengths and transform lists.
#include <cmath>

#include "base/utf8.hpp"
#include "storage/fields.hpp"
#include "svg/reader.hpp"
#include "turn.hpp"

namespace ombric_sketch::svg {

namespace {


// XML and CSS white space is ASCII only.
std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The part after the last ":".
std::string_view local(std::string_view name) {
  // "xlink:href" becomes "href", so prefixed and plain names are looked up alike.
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// The view returned points into the text given to the Scanner, which must outlive it.
std::optional<std::string_view> Tag::attribute(std::string_view key) const {
  const auto it = attributes.find(key);
  if (it == attributes.end()) return std::nullopt;
  return it->second;
}

// Each call resumes at at_ and loops until it finds a real tag. Names and values are views into
// the scanned text, not copies.
std::expected<std::optional<Tag>, std::string> Scanner::next() {
  for (;;) {
    const std::size_t open = text_.find('<', at_);
    if (open == std::string_view::npos) {
      at_ = text_.size();
      return std::nullopt;
    }
    const std::string_view rest = text_.substr(open + 1);
    std::string_view terminator;
    // The longer openings are tested first because comments and CDATA also begin with "!". With
    // ">" as its terminator, a comment such as "<!-- a > b -->" would end too early.
    if (rest.starts_with("!--")) terminator = "-->";
    else if (rest.starts_with("![CDATA[")) terminator = "]]>";
    else if (rest.starts_with("!") || rest.starts_with("?")) terminator = ">";
    if (!terminator.empty()) {
      const std::size_t end = text_.find(terminator, open + 1);
      if (end == std::string_view::npos) return std::unexpected("SVG: unterminated " + std::string(terminator));
      at_ = end + terminator.size();
      continue;
    }
    const std::size_t close = text_.find('>', open + 1);
    if (close == std::string_view::npos) return std::unexpected(std::string("SVG: unterminated tag"));
    // Moved on before the attributes are read, so a call after an attribute error goes on behind
    // this tag.
    at_ = close + 1;
    std::string_view body = trim(text_.substr(open + 1, close - open - 1));
    Tag tag;
    // Both slashes come off before the name is cut, so that "<g/>" is named "g".
    if (body.starts_with('/')) {
      tag.closing = true;
      body.remove_prefix(1);
    }
    if (body.ends_with('/')) {
      tag.self_closing = true;
      body.remove_suffix(1);
    }
    std::size_t n = 0;
    while (n < body.size() && !space(body[n])) ++n;
    tag.name = local(body.substr(0, n));
    std::string_view attrs = body.substr(n);
    for (;;) {
      // Works from one "=" to the next: what stands before it is the key, and the quoted text
      // after it is the value. Anything left without a "=" is ignored.
      const std::size_t eq = attrs.find('=');
      if (eq == std::string_view::npos) break;
      const std::string_view key = local(trim(attrs.substr(0, eq)));
      std::size_t v = eq + 1;
      while (v < attrs.size() && space(attrs[v])) ++v;
      if (v == attrs.size()) return std::unexpected(std::string("SVG: bad attribute"));
      const char quote = attrs[v];
      if (quote != '"' && quote != '\'') return std::unexpected(std::string("SVG: unquoted attribute"));
      // Only the same kind of quote ends the value, so the other kind may stand inside it.
      const std::size_t end = attrs.find(quote, v + 1);
      if (end == std::string_view::npos) return std::unexpected(std::string("SVG: unterminated attribute"));
      tag.attributes.insert_or_assign(key, attrs.substr(v + 1, end - v - 1));
      attrs.remove_prefix(end + 1);
    }
    return tag;
  }
}

// Tries to read a number at each position in turn and moves on by one character when that fails. A
// sign is taken only in front and a point only once, so "10-5" gives 10 and -5, and ".5.5" gives
// .5 twice.
std::optional<double> next_number(std::string_view text, std::size_t& at) {
  std::size_t i = at;
  while (i < text.size()) {
    std::size_t j = i;
    if (text[j] == '+' || text[j] == '-') ++j;
    bool point = false;
    while (j < text.size() && (base::is_ascii_digit(text[j]) || (text[j] == '.' && !point))) {
      point = point || text[j] == '.';
      ++j;
    }
    // An exponent counts only after some of the number and with digits of its own.
    if (j > i && j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
      // Looks ahead with its own index so that j stays put when no digits follow: "2em" reads as
      // 2, "2e-3" as 0.002.
      std::size_t k = j + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      if (k < text.size() && base::is_ascii_digit(text[k])) {
        while (k < text.size() && base::is_ascii_digit(text[k])) ++k;
        j = k;
      }
    }
    if (const auto v = j > i ? storage::read_number(text.substr(i, j - i)) : std::nullopt) {
      at = j;
      return v;
    }
    ++i;
  }
  at = text.size();
  return std::nullopt;
}

// Ends because a successful read takes at least one character, moving at forward.
std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t at = 0;
  while (const auto v = next_number(text, at)) out.push_back(*v);
  return out;
}

double first_number(std::string_view text) {
  const std::vector<double> v = numbers(text);
  return v.empty() ? 0.0 : v.front();
}

// Splits at the first letter or "%", so "2.54cm" gives 25.4. Units must match exactly, in lower
// case; "50%" gives nothing.
std::optional<double> root(std::string_view text) {
  text = trim(text);
  std::size_t cut = 0;
  while (cut < text.size() && text[cut] != '%' && !base::is_ascii_letter(text[cut])) ++cut;
  const auto v = storage::read_number(trim(text.substr(0, cut)));
  if (!v) return std::nullopt;
  const std::string_view unit = text.substr(cut);
  double mm = 0.0;
  if (unit.empty() || unit == "px") mm = MM_PER_PX;
  else if (unit == "mm") mm = 1.0;
  else if (unit == "cm") mm = 10.0;
  else if (unit == "in") mm = 25.4;
  else if (unit == "pt") mm = 25.4 / 72.0;
  else if (unit == "pc") mm = 25.4 / 6.0;
  else return std::nullopt;
  return *v * mm;
}

// The right-hand operand acts first, so the order matters: scaling by 2 times a move by 3 moves by
// 6, while the reverse moves by 3.
Transform Transform::operator*(const Transform& t) const {
  return {a * t.a + c * t.b, b * t.a + d * t.b, a * t.c + c * t.d, b * t.c + d * t.d, a * t.e + c * t.f + e,
          b * t.e + d * t.f + f};
}

// Each function is multiplied on the right, so the last one written acts on a point first:
// "translate(10,0) scale(2)" takes (1, 0) to (12, 0).
std::expected<Transform, std::string> parse_transform(std::string_view text) {
  Transform out;
  for (;;) {
    while (!text.empty() && (space(text.front()) || text.front() == ',')) text.remove_prefix(1);
    if (text.empty()) return out;
    const std::size_t open = text.find('(');
    const std::string_view name = trim(text.substr(0, open));
    std::vector<double> args;
    // Without a parenthesis the whole rest is the name, and the text is emptied so that the loop
    // ends.
    if (open == std::string_view::npos) {
      text = {};
    } else {
      const std::size_t close = text.find(')', open);
      // A missing ")" lets the arguments run to the end of the text.
      args = numbers(text.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
      text = close == std::string_view::npos ? std::string_view{} : text.substr(close + 1);
    }
    // Stands in for optional arguments: scale(2) uses 2 for both axes, translate(5) leaves y alone
    // and rotate(90) turns about the origin.
    const auto arg = [&](std::size_t i, double fallback) { return i < args.size() ? args[i] : fallback; };
    const auto unsupported = [&] { return std::unexpected("SVG: unsupported transform " + base::utf8_lossy(name)); };
    Transform f;
    if (name == "matrix") {
      // No entry of a matrix has a default, so exactly six numbers are required.
      if (args.size() != 6) return unsupported();
      f = {args[0], args[1], args[2], args[3], args[4], args[5]};
    } else if (name == "translate") {
      if (!args.empty()) f = {1.0, 0.0, 0.0, 1.0, args[0], arg(1, 0.0)};
    } else if (name == "scale") {
      if (!args.empty()) f = {args[0], 0.0, 0.0, arg(1, args[0]), 0.0, 0.0};
    } else if (name == "rotate") {
      if (!args.empty()) {
        const double r = args[0] * RADIANS_PER_DEGREE, cx = arg(1, 0.0), cy = arg(2, 0.0);
        const double cs = std::cos(r), sn = std::sin(r);
        // Read from right to left: bring the centre to the origin, turn, then move it back.
        // rotate(90, 10, 0) keeps (10, 0) in place and takes (11, 0) to (10, 1).
        f = Transform{1.0, 0.0, 0.0, 1.0, cx, cy} * Transform{cs, sn, -sn, cs, 0.0, 0.0} *
            Transform{1.0, 0.0, 0.0, 1.0, -cx, -cy};
      }
    } else if (name == "skewX") {
      // The tangent goes into c, so x gains y times it: at 45° the point (0, 1) moves to (1, 1).
      f = {1.0, 0.0, std::tan(arg(0, 0.0) * RADIANS_PER_DEGREE), 1.0, 0.0, 0.0};
    } else if (name == "skewY") {
      f = {1.0, std::tan(arg(0, 0.0) * RADIANS_PER_DEGREE), 0.0, 1.0, 0.0, 0.0};
    } else {
      return unsupported();
    }
    out = out * f;
  }
}

}  // namespace ombric_sketch::svg
