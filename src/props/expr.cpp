// The value language of the inspector's fields and the value texts of the front end.
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/readout.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "base/fixed.hpp"
#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/engine/params.hpp"

// GCC 12 at -O3 takes a token's variant, moved into the token list, for uninitialised once inlined into the
// lexer (a false report that comes and goes with what shares its unity batch).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tarnel_fe::props::expr {

namespace {

// One row per unit code. The metric rows carry the decimals that each resolve 0.01 mm (2 for mm, 3
// for cm, 5 for m), so a length shows the same fineness whichever metric unit is in front.
struct LengthUnit {
  double mm;  // millimetres per unit
  std::uint32_t decimals;
  std::string_view suffix;
};
// Indexed directly by unit_code(), so the order of the rows is part of the contract: 0 mm, 1 cm, 2
// m, 3 in. The clamp there holds the index inside these four rows.
constexpr LengthUnit kLengthUnits[4] = {{1, 2, "mm"}, {10, 3, "cm"}, {1000, 5, "m"}, {25.4, 4, "in"}};

// The length unit of the design in front, by its code 0..3.
std::uint8_t unit_code() { return std::min<std::uint8_t>(static_cast<std::uint8_t>(ombric_core::sketch_mode::LENGTH), 3); }
const LengthUnit& length_unit() { return kLengthUnits[unit_code()]; }

// Widens the decimals so that a small non-zero value shows two significant digits, at most 12.
std::uint32_t widened(std::uint32_t decimals, double x) {
  // Zero and non-finite values leave first, because log10 of them has no finite digit position to
  // work from.
  if (x == 0 || !std::isfinite(x)) return decimals;
  // At half a unit of the last decimal or more, the value already rounds to something other than
  // zero. With 2 decimals 0.007 shows as 0.01 and needs no widening.
  if (std::abs(x) * std::pow(10.0, decimals) >= 0.5) return decimals;
  // Takes the place of the first significant digit and adds one more. For x = 0.00123 and 2
  // decimals, log10 is about -2.91, its floor -3, so wanted is 4 and the text becomes 0.0012. Past
  // the test above x is below 0.5, so wanted is at least 2 and the unsigned conversion never meets
  // a negative.
  const double wanted = 1 - std::floor(std::log10(std::abs(x)));
  return std::max(decimals, static_cast<std::uint32_t>(std::min(12.0, wanted)));
}

std::string widened_text(std::uint32_t decimals, double x) { return trimmed(widened(decimals, x), x); }

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The character ending just before byte `at`; none at the start or after a broken sequence.
std::optional<char32_t> char_before(std::string_view text, std::size_t at) {
  // Steps back over at most three continuation bytes, then decodes forward. The decoded character
  // must end exactly at `at`; otherwise the bytes found don't form one whole character and the
  // answer is none.
  if (at == 0) return std::nullopt;
  std::size_t from = at - 1;
  while (from > 0 && at - from < 4 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  const auto c = base::utf8_decode(text, from);
  if (!c || from + c->length != at) return std::nullopt;
  return c->cp;
}

// False at the end of the text and on a broken sequence, so quoted_in takes a quote mark in either
// place as a possible closing one.
bool letter_or_digit_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const auto c = base::utf8_decode(text, at);
  return c && ombric_core::commands::host::letter_or_digit(c->cp);
}

// A character that belongs to a word or a number written before a comma.
bool joins_comma(char32_t c) {
  return c == '_' || c == ')' || c == ',' || c == '.' || ombric_core::commands::host::letter_or_digit(c);
}

// All three parts are views: a fragment cut from a sentence lives only as long as that sentence
// does. The marks are kept beside the body so that as_typed can search for the fragment together
// with its own quotes.
struct Quoted {
  std::string_view open;
  std::string_view body;
  std::string_view close;
};

// The quoted fragments of a sentence: between ASCII apostrophes standing outside words, and between ‘ and ’.
std::vector<Quoted> quoted_in(std::string_view s) {
  std::vector<Quoted> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\'') continue;
    // An apostrophe straight after a letter or digit belongs to a word, as in "isn't", and opens
    // nothing.
    if (const auto before = char_before(s, i); before && ombric_core::commands::host::letter_or_digit(*before)) continue;
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      // The closing mark must not be followed by a letter or digit, so the body itself may hold an
      // apostrophe inside a word.
      if (s[j] != '\'' || letter_or_digit_at(s, j + 1)) continue;
      out.push_back({s.substr(i, 1), s.substr(i + 1, j - i - 1), s.substr(j, 1)});
      // Moves on to the closing mark, which the outer loop then steps past, so it can't open the
      // next fragment. Without a closing mark i stays put and the search goes on with the next
      // character.
      i = j;
      break;
    }
  }
  constexpr std::string_view LEFT = "\u2018", RIGHT = "\u2019";
  for (std::size_t i = s.find(LEFT); i != std::string_view::npos; i = s.find(LEFT, i + LEFT.size())) {
    const std::size_t from = i + LEFT.size();
    const std::size_t j = s.find(RIGHT, from);
    if (j == std::string_view::npos) break;
    out.push_back({LEFT, s.substr(from, j - from), RIGHT});
    i = j;
  }
  return out;
}


// ---- exponents that never wrap ----

// An exponent past this many stays at OUT: a sum, difference or multiple of OUT is OUT again, so it
// never comes back to a named dimension; a multiple by 0 is 0.
constexpr std::int64_t EXPONENT_MOST = 1 << 24;
// The largest 32-bit value lies far beyond EXPONENT_MOST, so no exponent that was really computed
// can equal it. It is odd too, which makes the even-exponent test of sqrt() refuse it.
constexpr std::int32_t OUT = std::numeric_limits<std::int32_t>::max();

// Takes 64 bits so that callers can add or multiply two 32-bit exponents first and have the range
// checked afterwards, with no overflow on the way.
std::int32_t bounded(std::int64_t e) { return e > EXPONENT_MOST || e < -EXPONENT_MOST ? OUT : static_cast<std::int32_t>(e); }
std::int32_t exp_add(std::int32_t a, std::int32_t b) {
  if (a == OUT || b == OUT) return OUT;
  return bounded(std::int64_t{a} + b);
}
// OUT has to stay as it is: -OUT would be an ordinary number that exp_add no longer recognises.
// Other exponents lie within EXPONENT_MOST, so their negation can't overflow.
std::int32_t exp_neg(std::int32_t a) { return a == OUT ? OUT : -a; }
std::int32_t exp_times(std::int32_t a, std::int32_t k) {
  if (k == 0) return 0;
  if (a == OUT) return OUT;
  return bounded(std::int64_t{a} * k);
}

// A power's exponent as a whole multiple: toward zero, clamped to -128..127 before it is converted.
std::int32_t whole_power(double e) {
  // NaN passes through a clamp and has no integer value, so it must be caught before the
  // conversion.
  if (std::isnan(e)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(e), -128.0, 127.0));
}

// ---- units and names ----

struct UnitMark {
  // Chooses which exponent unit_of sets and what the factor means: degrees for an angle,
  // millimetres for a length.
  bool angle;
  double factor;  // millimetres or degrees per unit
};

// Words match exactly, with case, and the marks \", ' and ° stand for inches, feet and degrees.
// Parser::quantity also calls this on the token after a number, to decide whether a compound goes
// on.
std::optional<UnitMark> unit_mark(const Tok& tok) {
  if (const std::string* w = tok.word()) {
    static constexpr std::pair<std::string_view, UnitMark> WORDS[] = {
        {"mm", {false, 1}},     {"cm", {false, 10}},   {"m", {false, 1000}}, {"in", {false, 25.4}},
        {"ft", {false, 304.8}}, {"deg", {true, 1}},    {"rad", {true, 57.29577951308232}},
    };
    for (const auto& [word, mark] : WORDS) {
      if (*w == word) return mark;
    }
    return std::nullopt;
  }
  if (tok.is_op('"')) return UnitMark{false, 25.4};
  if (tok.is_op('\'')) return UnitMark{false, 304.8};
  if (tok.is_op(U'\u00b0')) return UnitMark{true, 1};
  return std::nullopt;
}

// Used only to word an error in unit_of, while Parser::call does its own comparisons. A function
// added there belongs in this list as well, or "2 name" will be answered with "isn't a unit"
// instead of asking for an operator.
constexpr std::string_view FUNCTIONS[] = {"abs", "round", "floor", "ceil", "sqrt", "min",  "max",
                                          "sin", "cos",   "tan",   "asin", "acos", "atan", "atan2"};

bool is_function(std::string_view name) { return std::ranges::find(FUNCTIONS, name) != std::end(FUNCTIONS); }

// The first parameter of that name wins. The pointer refers into the caller's span and is valid
// only as long as that storage.
const model::Param* param_named(std::span<const model::Param> params, std::string_view name) {
  for (const model::Param& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The value goes in unconverted, next to lengths that unit_of has already divided into the
// design's unit. The result is never bare: a count parameter is a plain number that can't be added
// to a length, whereas a typed 5 can.
Q param_value(const model::Param& p) {
  Q q{p.value, 0, 0, false};
  if (p.measure == model::ParamMeasure::Length) q.len = 1;
  if (p.measure == model::ParamMeasure::Angle) q.ang = 1;
  return q;
}

// Angles are held in degrees throughout the evaluator; these two factors are applied only around
// the trigonometric calls.
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// ---- lexing ----

bool name_start(char32_t c) {
  // ASCII is tested apart because the base helpers take a char, and the cast keeps its meaning
  // only below 0x80. Other characters go to ICU.
  if (c < 0x80) return base::is_ascii_letter(static_cast<char>(c)) || c == '_';
  return u_isalpha(static_cast<UChar32>(c)) != 0;
}

bool name_part(char32_t c) {
  if (c < 0x80) return base::is_word_char(static_cast<char>(c));
  if (u_isalpha(static_cast<UChar32>(c))) return true;
  // Beyond decimal digits this lets in numerals such as ², so "m²" is lexed as one word and does
  // not match the unit "m".
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The operator a character reads as ("−", "×" and "÷" as their ASCII forms); 0 for none.
char32_t operator_of(char32_t c) {
  switch (c) {
    case U'\u2212':
      return '-';
    case U'\u00d7':
      return '*';
    case U'\u00f7':
      return '/';
    case '+': case '-': case '*': case '/': case '^': case '(': case ')': case ',': case '=': case '"': case '\'':
    case U'\u00b0':
      return c;
    default:
      return 0;
  }
}

std::expected<double, std::string> number_run(std::string_view run) {
  double v = 0;
  // The whole run has to be consumed. For "1.2.3" from_chars stops at the second point, so end
  // falls short and the run is refused. An out-of-range number is still consumed to its end, but v
  // is left untouched, which is why strtod reads it again below.
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), v);
  if (end != run.data() + run.size() || (ec != std::errc{} && ec != std::errc::result_out_of_range))
    return Failed("'" + std::string(run) + "' isn't a number");
  // Past the double range: the overflow's infinity or the underflow's zero.
  if (ec == std::errc::result_out_of_range) v = std::strtod(std::string(run).c_str(), nullptr);
  return v;
}

// Each round consumes at least one character or returns an error, so the loop ends. Numbers are
// tried before names and names before operators. Signs are always separate operator tokens, and
// the parser decides whether one is a sign or a subtraction.
std::expected<std::vector<Tok>, std::string> lex_points(std::string_view text) {
  std::vector<Tok> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = base::utf8_decode(text, i);
    if (!decoded) return Failed("'\uFFFD' can't go in a value. Use + \u2212 \u00d7 \u00f7 ( ) and names");
    const char32_t c = decoded->cp;
    if (base::is_white_space(c)) {
      i += decoded->length;
      continue;
    }
    const bool digit = c < 0x80 && base::is_ascii_digit(static_cast<char>(c));
    // A point starts a number only when a digit follows. Exponent notation isn't read: "1e5" gives
    // the number 1 and then the word "e5".
    if (digit || (c == '.' && i + 1 < text.size() && base::is_ascii_digit(text[i + 1]))) {
      std::size_t j = i;
      while (j < text.size() && (base::is_ascii_digit(text[j]) || text[j] == '.')) ++j;
      auto v = number_run(text.substr(i, j - i));
      if (!v) return Failed(std::move(v.error()));
      out.push_back({Tok::Num{*v}});
      i = j;
      continue;
    }
    if (name_start(c)) {
      std::size_t j = i + decoded->length;
      while (j < text.size()) {
        const auto next = base::utf8_decode(text, j);
        // A broken sequence merely ends the name; the next round of the outer loop meets it again
        // and reports it.
        if (!next || !name_part(next->cp)) break;
        j += next->length;
      }
      out.push_back({Tok::Word{std::string(text.substr(i, j - i))}});
      i = j;
      continue;
    }
    if (const char32_t op = operator_of(c)) {
      out.push_back({Tok::Op{op}});
      i += decoded->length;
      continue;
    }
    return Failed("'" + std::string(text.substr(i, decoded->length)) +
                  "' can't go in a value. Use + \u2212 \u00d7 \u00f7 ( ) and names");
  }
  return out;
}

// The text without white space around it and without its leading "=" and "#".
std::string_view stripped(std::string_view text) {
  // Lets "=w*2" and "#5" stand for "w*2" and "5". The second trim is needed for a blank after the
  // prefix, as in "= 5".
  std::string_view t = base::trim(text);
  while (!t.empty() && (t.front() == '=' || t.front() == '#')) t.remove_prefix(1);
  return base::trim(t);
}

}  // namespace

// ---- tokens and quantities ----

std::string Tok::text() const {
  // Six decimals at most, with trailing zeros dropped. Error messages and pretty() both show a
  // number through this.
  if (const auto* n = std::get_if<Num>(&v)) return trimmed(6, n->value);
  if (const auto* w = std::get_if<Word>(&v)) return w->name;
  std::string out;
  base::utf8_append(out, std::get<Op>(v).op);
  return out;
}

bool Tok::is_op(char32_t c) const {
  const auto* o = std::get_if<Op>(&v);
  return o != nullptr && o->op == c;
}

const std::string* Tok::word() const {
  const auto* w = std::get_if<Word>(&v);
  return w != nullptr ? &w->name : nullptr;
}

// These phrases go straight into error sentences, hence the articles. Whatever isn't named falls
// to the last line: inverse lengths, products of length and angle, and exponents that have reached
// OUT.
std::string_view Q::dimension() const {
  if (len == 0 && ang == 0) return "a plain number";
  if (len == 0 && ang == 1) return "an angle";
  if (ang == 0 && len == 1) return "a length";
  if (ang == 0 && len == 2) return "an area";
  if (ang == 0 && len == 3) return "a volume";
  return "a mixed quantity";
}

// A bare number takes on the dimension of the other side, in the design's unit: in a centimetre
// design 5 + 3 mm is 5 + 0.3, a length of 5.3 cm. Two bare numbers stay bare. Otherwise the
// dimensions must agree, so a ratio of two lengths can't be added to a length.
std::expected<Q, std::string> Q::add(const Q& a, const Q& b, int sign) {
  const double value = a.value + sign * b.value;
  if (a.bare && b.bare) return Q{value, 0, 0, true};
  if (a.bare) return Q{value, b.len, b.ang, false};
  if (b.bare || a.same_dimension(b)) return Q{value, a.len, a.ang, false};
  return Failed("Can't add " + std::string(a.dimension()) + " and " + std::string(b.dimension()));
}

// ---- the evaluating parser ----

std::expected<Q, std::string> Parser::sum() {
  auto left = product();
  if (!left) return left;
  while (const Tok* t = peek()) {
    if (!t->is_op('+') && !t->is_op('-')) break;
    const int sign = t->is_op('+') ? 1 : -1;
    ++at;
    auto right = product();
    if (!right) return right;
    left = Q::add(*left, *right, sign);
    if (!left) return left;
  }
  return left;
}

std::expected<Q, std::string> Parser::product() {
  auto left = unary();
  if (!left) return left;
  while (const Tok* t = peek()) {
    if (!t->is_op('*') && !t->is_op('/')) break;
    const bool times = t->is_op('*');
    ++at;
    auto right = unary();
    if (!right) return right;
    Q& q = *left;
    // A zero divisor isn't stopped at this point: it gives infinity or NaN, and eval() refuses a
    // final value that isn't finite.
    q.value = times ? q.value * right->value : q.value / right->value;
    // Multiplying adds exponents and dividing subtracts them: 6 mm / 2 mm ends with len 0. It
    // isn't bare, though, as both sides have to be, so it counts as a ratio and a length field
    // refuses it.
    q.len = exp_add(q.len, times ? right->len : exp_neg(right->len));
    q.ang = exp_add(q.ang, times ? right->ang : exp_neg(right->ang));
    q.bare = q.bare && right->bare;
  }
  return left;
}

// Handles signs and powers. After a minus it calls itself, so the power binds tighter and -2^2 is
// -4. The exponent is read by unary() as well, which allows 2^-1 and groups from the right: 2^3^2
// is 2^9 = 512.
std::expected<Q, std::string> Parser::unary() {
  // Brackets, call arguments, minus signs and exponents all recurse through this method, so this
  // one limit bounds the stack depth for the whole parser.
  if (depth >= MOST_NESTING) return Failed("That formula nests too deeply");
  ++depth;
  // Gives the level back on every way out, including the early error returns, so that siblings
  // don't add up as nesting.
  struct Leave {
    std::size_t& depth;
    ~Leave() { --depth; }
  } leave{depth};
  while (peek() && peek()->is_op('+')) ++at;
  if (peek() && peek()->is_op('-')) {
    ++at;
    auto q = unary();
    if (q) q->value = -q->value;
    return q;
  }
  auto base = quantity();
  if (!base || !peek() || !peek()->is_op('^')) return base;
  ++at;
  const auto power = unary();
  if (!power) return power;
  if (!power->bare && !power->plain()) return Failed("A power must be a plain number");
  Q& q = *base;
  // A fractional power of a length would need a fractional exponent, which the integer len and ang
  // can't hold. A plain base is free of this: 4^0.5 is 2.
  if (!q.plain() && power->value != std::trunc(power->value)) return Failed("Raise a length only to a whole power");
  q.value = std::pow(q.value, power->value);
  // len and ang scale with the power just as the value does: (2 cm)^3 has the value 8 and len 3, a
  // volume.
  const std::int32_t k = whole_power(power->value);
  q.len = exp_times(q.len, k);
  q.ang = exp_times(q.ang, k);
  return base;
}

std::expected<Q, std::string> Parser::quantity() {
  const Tok* t = peek();
  if (t == nullptr) return Failed("The formula stops early. Finish it, or remove the last operator");
  if (const auto* n = std::get_if<Tok::Num>(&t->v)) {
    ++at;
    auto q = unit_of(n->value);
    // Only a number that carries a unit can begin a compound. A bare one returns at once, and a
    // second number behind it stays unread.
    if (!q || q->bare) return q;
    // A compound such as 1 m 20 cm, or 5' 3".
    while (peek() && peek(1) && std::holds_alternative<Tok::Num>(peek()->v) && unit_mark(*peek(1))) {
      const double x = std::get<Tok::Num>(peek()->v).value;
      ++at;
      const auto next = unit_of(x);
      if (!next) return next;
      q = Q::add(*q, *next, 1);
      if (!q) return q;
    }
    return q;
  }
  // Units attach to number tokens alone, so after (2 + 3) a following "mm" isn't read as a unit.
  if (t->is_op('(')) {
    ++at;
    auto inner = sum();
    if (!inner) return inner;
    if (!peek() || !peek()->is_op(')')) return Failed("Close the bracket: a ')' is missing");
    ++at;
    return inner;
  }
  const std::string* name = t->word();
  if (name == nullptr) return Failed("Unexpected '" + t->text() + "'. Type a number or a name");
  ++at;
  // An opening bracket makes the name a function even if a parameter is called the same; without
  // the bracket the parameter is found. "pi" comes before the parameters, so it always means the
  // constant.
  if (peek() && peek()->is_op('(')) {
    ++at;
    std::vector<Q> args;
    if (peek() && peek()->is_op(')')) {
      ++at;
    } else {
      for (;;) {
        // Arguments are full sums. After a comma another one must follow, so "max(1,)" fails
        // inside sum() on the ')'.
        auto arg = sum();
        if (!arg) return arg;
        args.push_back(*arg);
        const Tok* next = peek();
        if (next && next->is_op(',')) {
          ++at;
          continue;
        }
        if (next && next->is_op(')')) {
          ++at;
          break;
        }
        return Failed("Separate the values with ',' and close the bracket");
      }
    }
    return call(*name, args);
  }
  if (*name == "pi") return Q{3.141592653589793, 0, 0, true};
  if (const model::Param* p = param_named(params, *name)) return param_value(*p);
  std::vector<std::string> names;
  names.reserve(params.size());
  for (const model::Param& p : params) names.push_back(p.name);
  return Failed(engine::params::unknown(*name, names));
}

std::expected<Q, std::string> Parser::unit_of(double x) {
  if (const Tok* t = peek()) {
    // Units are tested before parameters, so right after a number "m" means metres even when a
    // parameter m exists.
    if (const auto mark = unit_mark(*t)) {
      ++at;
      if (mark->angle) return Q{x * mark->factor, 0, 1, false};
      // Through millimetres into the design's unit: 1 in gives 25.4 in a millimetre design and
      // 2.54 in a centimetre one.
      return Q{x * mark->factor / length_unit().mm, 1, 0, false};
    }
    if (const std::string* name = t->word()) {
      if (param_named(params, *name) || is_function(*name))
        return Failed("Put an operator between " + trimmed(6, x) + " and " + *name);
      return Failed("'" + *name + "' isn't a unit. Try mm, cm, m, in or ft");
    }
  }
  return Q{x, 0, 0, true};
}

// Dispatches by name once the arguments are evaluated. The helper `one` checks for a single
// argument, and `kept` applies a function to the value while the dimension stays as it was.
std::expected<Q, std::string> Parser::call(std::string_view name, std::span<const Q> args) {
  const std::string fn(name);
  const auto one = [&]() -> std::expected<Q, std::string> {
    if (args.size() != 1) return Failed(fn + "() takes one value");
    return args[0];
  };
  // f sees the number in the design's unit, so rounding depends on that unit: round(12.4 mm) is 12
  // mm in a millimetre design, but 1.24 becomes 1 cm in a centimetre one.
  const auto kept = [&](double (*f)(double)) -> std::expected<Q, std::string> {
    auto q = one();
    if (q) q->value = f(q->value);
    return q;
  };
  if (name == "abs") return kept([](double v) { return std::abs(v); });
  if (name == "round") return kept([](double v) { return std::round(v); });
  if (name == "floor") return kept([](double v) { return std::floor(v); });
  if (name == "ceil") return kept([](double v) { return std::ceil(v); });
  if (name == "sqrt") {
    auto q = one();
    if (!q) return q;
    // Halving must leave a whole exponent: an area (len 2) gives a length, while a length or a
    // volume is refused. Plain and bare numbers have len 0 and pass.
    if (q->ang != 0 || q->len % 2 != 0) return Failed("sqrt() of that has no unit. Take it of an area");
    q->value = std::sqrt(q->value);
    q->len /= 2;
    return q;
  }
  if (name == "min" || name == "max") {
    if (args.empty()) return Failed(fn + "() needs values");
    Q running = args[0];
    for (const Q& a : args.subspan(1)) {
      if (!a.bare && !running.bare && !a.same_dimension(running)) return Failed(fn + "() needs values of one kind");
      const bool smaller = a.value < running.value;
      // The winner is copied whole, with its dimension and bareness. On a tie min keeps the
      // earlier argument and max takes the later one.
      if (name == "min" ? smaller : !smaller) running = a;
    }
    return running;
  }
  if (name == "sin" || name == "cos" || name == "tan") {
    auto q = one();
    if (!q) return q;
    // Bare numbers are read as degrees, so sin(30) is 0.5. A ratio of two lengths is neither bare
    // nor an angle and is refused.
    if (!q->bare && !(q->len == 0 && q->ang == 1)) return Failed(fn + "() takes an angle");
    const double r = q->value * RADIANS_PER_DEGREE;
    // The result is bare, so it scales a length without changing its kind and can also be added to
    // one.
    return Q{name == "sin" ? std::sin(r) : name == "cos" ? std::cos(r) : std::tan(r), 0, 0, true};
  }
  if (name == "asin" || name == "acos" || name == "atan") {
    auto q = one();
    if (!q) return q;
    if (!q->bare && !q->plain()) return Failed(fn + "() takes a plain number");
    const double v = q->value;
    // The inverse functions return an angle in degrees, not a bare number, so a length field
    // refuses asin(0.5).
    return Q{(name == "asin" ? std::asin(v) : name == "acos" ? std::acos(v) : std::atan(v)) * DEGREES_PER_RADIAN, 0, 1,
             false};
  }
  if (name == "atan2") {
    if (args.size() != 2 || !(args[0].bare || args[1].bare || args[0].same_dimension(args[1])))
      return Failed("atan2() takes two values of one kind");
    // The first argument is the vertical part and the second the horizontal, as in the standard
    // library: atan2(1, 1) is 45 degrees. With both in one unit the scale cancels out.
    return Q{std::atan2(args[0].value, args[1].value) * DEGREES_PER_RADIAN, 0, 1, false};
  }
  return Failed("No function named '" + fn + "'. Try sqrt, min, max, round, sin or cos");
}

// ---- the language's entries ----

std::expected<std::vector<Tok>, std::string> lex(std::string_view text) {
  auto converted = decimal_points(text);
  if (!converted) return Failed(std::move(converted.error()));
  auto toks = lex_points(*converted);
  if (!toks) return Failed(as_typed(toks.error(), text, *converted));
  return toks;
}

std::expected<Evaluated, std::string> eval(std::string_view text, Kind kind, std::span<const model::Param> params,
                                           std::optional<std::string_view> own) {
  const std::string_view t = stripped(text);
  if (t.empty()) return Failed("Type a number or a formula");
  const auto toks = lex(t);
  if (!toks) return Failed(toks.error());
  Parser parser{*toks, params};
  // The form "name = value" is accepted only when the name is the field's own parameter; the
  // parser then starts behind the "=". A leading "=" without a name is already gone through
  // stripped().
  if (toks->size() >= 3 && (*toks)[0].word() && (*toks)[1].is_op('=')) {
    const bool mine = own && !own->empty() && *own == *(*toks)[0].word();
    if (!mine) {
      return Failed("A field can't make a new parameter \u00b7 type a value for " +
                    (own && !own->empty() ? std::string(*own) : std::string("this field")));
    }
    parser.at = 2;
  }
  auto q = parser.sum();
  if (!q) return Failed(std::move(q.error()));
  // sum() stops at the first token it can't use, so success alone doesn't mean the text was read
  // to its end: "2 3" yields 2 and leaves the 3.
  if (const Tok* left = parser.peek()) return Failed("Unexpected '" + left->text() + "'. Finish the formula, or remove it");
  double value = q->value;
  const std::string dim(q->dimension());
  // A bare number needs no check of kind: it takes the field's own meaning, such as the design's
  // length unit or degrees.
  if (q->bare) {
    if (kind == Kind::Count) value = std::round(value);
  } else {
    switch (kind) {
      case Kind::Length:
        if (q->plain()) return Failed("That's a ratio, not a length. Multiply it by a length");
        if (q->len != 1 || q->ang != 0) return Failed("That's " + dim + ", not a length");
        break;
      case Kind::Angle:
        if (q->len != 0 || q->ang != 1) return Failed("That's " + dim + ", not an angle. Add \u00b0 to a number");
        break;
      case Kind::Count:
        if (!q->plain()) return Failed("That's " + dim + ". Type a whole number");
        // A ratio is fine as a count and is rounded with halves away from zero: 10 mm / 4 mm is
        // 2.5 and becomes 3.
        value = std::round(value);
        break;
      case Kind::Number:
        if (!q->plain()) return Failed("That's " + dim + ". Type a number");
        break;
    }
  }
  if (!std::isfinite(value)) return Failed("That divides by zero");
  // The second part tells a formula from a simple value: "10 + 2" sets it, a lone "12" doesn't.
  return Evaluated{value, !plain(t, kind)};
}

// Names come in the order of the text and repeat as often as they occur. Text that doesn't lex
// gives an empty list, not an error.
std::vector<std::string> refs(std::string_view text, std::span<const model::Param> params) {
  std::vector<std::string> out;
  const auto toks = lex(stripped(text));
  if (!toks) return out;
  for (const Tok& t : *toks) {
    if (const std::string* w = t.word(); w && param_named(params, *w)) out.push_back(*w);
  }
  return out;
}

bool plain(std::string_view text, Kind kind) {
  // Count and Number have no suffix, so their text is only trimmed.
  const std::string_view suffix = kind == Kind::Length  ? length_unit().suffix
                                  : kind == Kind::Angle ? std::string_view("\u00b0")
                                                        : std::string_view();
  std::string_view t = base::trim(text);
  if (!suffix.empty()) {
    while (t.ends_with(suffix)) t.remove_suffix(suffix.size());
  }
  t = base::trim(t);
  std::string ascii;
  ascii.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.substr(i).starts_with("\u2212")) {
      ascii += '-';
      // U+2212 takes three bytes in UTF-8: two are skipped here and the loop's own step covers the
      // third.
      i += 2;
    } else {
      ascii += t[i];
    }
  }
  return base::is_plain_decimal(ascii);
}

// Works on tokens alone and never parses, so an unfinished or wrong formula is still laid out.
// Text that doesn't lex comes back stripped but otherwise as typed.
std::string pretty(std::string_view text) {
  const std::string_view t = stripped(text);
  const auto toks = lex(t);
  if (!toks) return std::string(t);
  std::string out;
  const Tok* prev = nullptr;
  bool prev_sign = false;
  for (const Tok& tok : *toks) {
    // Tells a sign from an operator: + or - is a sign unless a number, a word, a closing bracket
    // or a unit mark stands before it.
    const bool after_value = prev != nullptr && (!std::holds_alternative<Tok::Op>(prev->v) || prev->is_op(')') ||
                                                 prev->is_op('"') || prev->is_op('\'') || prev->is_op(U'\u00b0'));
    const bool sign = (tok.is_op('+') || tok.is_op('-')) && !after_value;
    const bool mark = tok.is_op('"') || tok.is_op('\'') || tok.is_op(U'\u00b0');
    // Lists the cases without a space. "2*-3" becomes "2 * −3", as the minus follows an operator
    // and draws the 3 to it; "max(1,2)" becomes "max(1, 2)"; in 5' 3\" the marks stay on their
    // numbers.
    const bool tight = prev == nullptr || prev_sign || prev->is_op('(') || tok.is_op(')') || tok.is_op(',') ||
                       (prev->word() && tok.is_op('(')) ||
                       (std::holds_alternative<Tok::Num>(prev->v) && mark);
    if (!tight) out += ' ';
    out += tok.is_op('-') ? std::string("\u2212") : tok.text();
    prev = &tok;
    prev_sign = sign;
  }
  return out;
}

// ---- kinds, steps and number texts ----

Kind of_name(std::string_view name) {
  if (name.starts_with("Count")) return Kind::Count;
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("angle") != std::string::npos) return Kind::Angle;
  return Kind::Length;
}

double step(Kind kind, bool shift, bool alt) {
  double normal = 0.1, large = 1, fine = 0.01;
  switch (kind) {
    case Kind::Length: {
      const auto steps = ombric_core::sketch_mode::length_steps();
      normal = steps.normal, large = steps.large, fine = steps.fine;
      break;
    }
    case Kind::Angle:
      normal = 1, large = 15, fine = 0.1;
      break;
    case Kind::Count:
      normal = 1, large = 10, fine = 1;
      break;
    case Kind::Number:
      break;
  }
  // Shift wins when both keys are held.
  return shift ? large : alt ? fine : normal;
}

// The ⇧ and ⌥ parts show the steps that step() gives for shift and alt. Only the first number
// carries the unit; an angle reads "±1° · ⇧ ±15 · ⌥ ±0.1".
std::string step_line(Kind kind) {
  const double normal = step(kind, false, false), large = step(kind, true, false), fine = step(kind, false, true);
  std::string first, second, third;
  switch (kind) {
    case Kind::Count:
      // Written out, so it has to agree with the Count case in step(). The fine step is left out
      // because it equals the normal one.
      return "\u00b11 \u00b7 \u21e7 \u00b110";
    case Kind::Length: {
      const std::uint32_t d = length_unit().decimals;
      first = with_unit(Kind::Length, normal), second = widened_text(d, large), third = widened_text(d, fine);
      break;
    }
    case Kind::Angle:
      first = trimmed(1, normal) + "\u00b0", second = trimmed(1, large), third = trimmed(1, fine);
      break;
    case Kind::Number:
      first = trimmed(4, normal), second = trimmed(4, large), third = trimmed(4, fine);
      break;
  }
  return "\u00b1" + first + " \u00b7 \u21e7 \u00b1" + second + " \u00b7 \u2325 \u00b1" + third;
}

std::string_view length_suffix() { return length_unit().suffix; }

std::string readout(std::uint32_t decimals, double value) { return widened_text(decimals, value); }

std::string length_digits(double value) { return widened_text(length_unit().decimals, value); }

// Zeros are dropped only behind a decimal point, so 100 keeps its own while 12.50 becomes 12.5. A
// small negative that rounds away, such as -0.001 at 2 decimals, passes through "-0.00" and "-0"
// to "0". Other negatives get the sign U+2212, which operator_of reads back as a minus.
std::string trimmed(std::uint32_t decimals, double value) {
  std::string text = base::fixed(value, std::min<std::uint32_t>(decimals, 65535));
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  if (text == "-0") return "0";
  if (!text.starts_with('-')) return text;
  return "\u2212" + text.substr(1);
}

// For reading only: decimal_points refuses "1,234" as ambiguous if it is typed back into a field.
// The sign is taken off first so that it doesn't count as a digit when grouping.
std::string grouped(std::uint32_t decimals, double value) {
  const std::string text = trimmed(decimals, std::fabs(value));
  const std::size_t point = std::min(text.find('.'), text.size());
  std::string out;
  out.reserve(text.size() + point / 3 + 3);
  for (std::size_t i = 0; i < point; ++i) {
    // Places a comma wherever a multiple of three whole digits remains. For 1234567.5 point is 7,
    // so commas fall before digits 1 and 4, giving 1,234,567.5.
    if (i > 0 && (point - i) % 3 == 0) out += ',';
    out += text[i];
  }
  out.append(text, point);
  // Looks at the rounded text rather than the value, so that -0.001 at 2 decimals shows as 0
  // without a minus.
  const bool zero = out.find_first_not_of("0,.") == std::string::npos;
  return value < 0 && !zero ? "\u2212" + out : out;
}

// A length has a space before its unit, while the degree sign follows its number directly. Small
// non-zero values widen their decimals instead of showing as 0.
std::string with_unit(Kind kind, double value) {
  switch (kind) {
    case Kind::Length: {
      const LengthUnit& u = length_unit();
      return widened_text(u.decimals, value) + " " + std::string(u.suffix);
    }
    case Kind::Angle:
      return widened_text(1, value) + "\u00b0";
    case Kind::Count:
      return widened_text(0, value);
    case Kind::Number:
      break;
  }
  return widened_text(4, value);
}

std::string too_long(std::string_view text) {
  const LengthUnit& u = length_unit();
  // The limit of 1,000,000 mm is converted to the design's unit for the sentence, for example 1000
  // in a metre design.
  return std::string(base::trim(text)) + " is longer than OMBRIC can model at its " + trimmed(6, 0.000001) +
         " mm accuracy; the largest is " + ombric_core::form::said_length(unit_code(), 1'000'000 / u.mm).text + " " +
         std::string(u.suffix);
}

// Replaces decimal commas by points and leaves the length of the text unchanged, which as_typed
// depends on. Inside brackets every comma separates arguments and is kept; a ')' without its '('
// doesn't take the depth below zero.
std::expected<std::string, std::string> decimal_points(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) {
      --depth;
      out += c;
      continue;
    }
    if (depth > 0 || c != ',' || i + 1 >= text.size() || !ascii_digit(text[i + 1])) {
      out += c;
      continue;
    }
    const auto before = char_before(text, i);
    // A comma right after a name, bracket or point isn't a decimal comma and stays. With a digit,
    // a blank, an operator or nothing before it, it is one: ",5" becomes ".5".
    if (before && joins_comma(*before) && !(*before >= '0' && *before <= '9')) {
      out += c;
      continue;
    }
    std::size_t lead = i;
    while (lead > 0 && ascii_digit(text[lead - 1])) --lead;
    std::size_t tail = i + 1;
    while (tail < text.size() && ascii_digit(text[tail])) ++tail;
    const std::string_view whole = text.substr(lead, i - lead);
    const std::string_view part = text.substr(i + 1, tail - i - 1);
    // One to three digits, a comma and exactly three digits could also be grouped thousands, so
    // "1,234" is refused with both readings offered. "0,125" and "1234,567" can't be grouping and
    // become 0.125 and 1234.567.
    if (!whole.empty() && whole.size() <= 3 && part.size() == 3 && whole.front() != '0') {
      return std::unexpected(fmt::format("\u2018{},{}\u2019 could be {}.{} or {}{} \u00b7 type the one you mean", whole,
                                         part, whole, part, whole, part));
    }
    out += '.';
  }
  return out;
}

// Finds each quoted fragment in the converted text and takes the bytes at the same position from
// the typed text. This works only because both have equal length and offsets. Fragments that don't
// occur in the converted text are left alone.
std::string as_typed(std::string_view sentence, std::string_view typed, std::string_view converted) {
  std::string out(sentence);
  if (typed == converted) return out;
  for (const Quoted& q : quoted_in(sentence)) {
    const std::size_t at = converted.find(q.body);
    if (q.body.empty() || at == std::string_view::npos || at + q.body.size() > typed.size()) continue;
    const std::string from = std::string(q.open) + std::string(q.body) + std::string(q.close);
    const std::string to = std::string(q.open) + std::string(typed.substr(at, q.body.size())) + std::string(q.close);
    if (from == to) continue;
    // Goes on behind the inserted text, so a replacement is never searched again.
    for (std::size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size())) out.replace(p, from.size(), to);
  }
  return out;
}

// Kind::Number never comes from a measure; what is neither an angle nor a count is treated as a
// length.
Kind of_measure(model::ParamMeasure measure) {
  switch (measure) {
    case model::ParamMeasure::Angle:
      return Kind::Angle;
    case model::ParamMeasure::Count:
      return Kind::Count;
    case model::ParamMeasure::Length:
      break;
  }
  return Kind::Length;
}

}  // namespace tarnel_fe::props::expr

#pragma GCC diagnostic pop
