// Tokens, grammar, units and dimensions of part parameter expressions.
//
// This is a language of its own, not the general expression language (ombric_expr) with fewer words, so it
// keeps its own lexer and parser:
// - a bare number is free: it has no dimension until it meets one, so "3 + 1 mm" is a length, while
//   ombric_expr gives every value a fixed dimension;
// - lengths come out in the document's length unit and angles in radians (ombric_expr: millimetres and
//   degrees), and "sin(30)" reads 30 as radians;
// - seven unit words only, no foot or inch marks, "^" only for a whole power of a unit ("mm^2"), no if(),
//   atan2 or yes/no constants;
// - names may be feature references such as "#12.distance", answered by the caller;
// - its error sentences are its own.
// What both languages mean by a unit word is shared: the millimetres of "in" and "ft" and the radians of a degree
// come from ombric_expr's unit table, and characters are stepped with base's UTF-8 decoding.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_part/params.hpp"

namespace ombric_part::params {

namespace {

// Deepest nesting of parentheses, negations and calls in one text.
constexpr int MAX_DEPTH = 256;
// The largest power that fits the std::int8_t in which Dim values are built. The range is used
// symmetrically, so a power can change sign without overflowing.
constexpr int MAX_EXPONENT = 127;

// A new entry needs a branch in apply and, if its result is not of its argument's dimension, one
// in function_dim. Parser::call has room for two arguments, so `args` must not exceed 2.
struct Function {
  std::string_view name;
  std::size_t args;
};
constexpr Function FUNCTIONS[] = {{"sin", 1},  {"cos", 1},  {"tan", 1}, {"asin", 1},  {"acos", 1},
                                  {"atan", 1}, {"sqrt", 1}, {"abs", 1}, {"round", 1}, {"floor", 1},
                                  {"ceil", 1}, {"min", 2},  {"max", 2}};

// `length` decides how the factor is used: a length is also divided by the size of the document's
// unit, an angle is not.
struct UnitWord {
  std::string_view word;
  double factor;
  bool length;
};
// Lengths in millimetres per unit, angles in radians per unit.
constexpr UnitWord UNIT_WORDS[] = {{"mm", 1.0, true},
                                   {"cm", 10.0, true},
                                   {"m", 1000.0, true},
                                   {"in", ombric_expr::quantity::INCH_FACTOR, true},
                                   {"ft", ombric_expr::quantity::FOOT_FACTOR, true},
                                   {"deg", ombric_expr::quantity::RADIANS_PER_DEGREE, false},
                                   {"rad", 1.0, false}};

bool is_ref_char(char c) { return base::is_word_char(c) || c == '#' || c == '.'; }
// "^" is missing on purpose: tokenise accepts it only behind a unit word.
bool is_symbol(char c) { return c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '/'; }

std::string quoted(std::string_view s) { return "\u2018" + std::string(s) + "\u2019"; }

std::string unexpected(std::string_view what) { return "unexpected " + quoted(what); }

// The whole UTF-8 character starting at i; one byte where no well-formed character starts.
std::string_view character_at(std::string_view text, std::size_t i) {
  const auto c = base::utf8_decode(text, i);
  return text.substr(i, c ? c->length : 1);
}

std::optional<double> convert(std::string_view s) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Tested before the error code, because a number read only in part is no number: "1.2.3" stops
  // after "1.2" and is refused.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small: the nearest value as the usual conversion gives it (inf or 0).
    const std::string copy(s);
    // strtod needs a terminated string, hence the copy. "1e999" becomes infinity here, and
    // eval_quantity refuses a result that is still infinite at the end.
    return std::strtod(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// "^" is read only as the power of a unit word ("mm^2").
bool after_unit_word(const std::vector<Token>& tokens) {
  if (tokens.empty() || tokens.back().kind != Token::Kind::Name) return false;
  return std::any_of(std::begin(UNIT_WORDS), std::end(UNIT_WORDS),
                     [&](const UnitWord& u) { return u.word == tokens.back().name; });
}

// Spaces and tabs separate tokens but are not required: "2mm" gives the number 2 and the name
// "mm". The first piece that cannot be read ends the work with an error.
std::expected<std::vector<Token>, std::string> tokenise(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (is_symbol(c) || (c == '^' && after_unit_word(tokens))) {
      tokens.push_back({Token::Kind::Symbol, 0.0, {}, c});
      ++i;
    } else if (base::is_ascii_digit(c) || c == '.') {
      // The branch is entered on a digit or a point, so the span holds at least one character and
      // the loop moves on.
      const auto span = number(text.substr(i));
      const auto v = convert(span);
      if (!v) return std::unexpected("bad number " + quoted(span));
      tokens.push_back({Token::Kind::Number, *v, {}, 0});
      i += span.size();
    } else if (base::is_ascii_letter(c) || c == '_') {
      std::size_t j = i + 1;
      while (j < text.size() && base::is_word_char(text[j])) ++j;
      tokens.push_back({Token::Kind::Name, 0.0, text.substr(i, j - i), 0});
      i = j;
    } else if (c == '#') {
      std::size_t j = i + 1;
      while (j < text.size() && is_ref_char(text[j])) ++j;
      // The run is taken as far as it goes and judged as a whole, so an ill-formed reference is
      // quoted in full. In "#12.distance*2" it ends before the "*".
      const auto run = text.substr(i, j - i);
      if (!feature_ref(run))
        return std::unexpected(quoted(run) +
                               " is not a feature's value; write it as #<feature id>.<field>, e.g. #12.distance");
      tokens.push_back({Token::Kind::Name, 0.0, run, 0});
      i = j;
    } else {
      return std::unexpected(unexpected(character_at(text, i)));
    }
  }
  return tokens;
}

bool fits(int e) { return e >= -MAX_EXPONENT && e <= MAX_EXPONENT; }

}  // namespace

// Finds how far a number reaches without checking that it is valid; "1.2.3" comes back whole and
// convert refuses it.
std::string_view number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (base::is_ascii_digit(text[i]) || text[i] == '.')) ++i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && base::is_ascii_digit(text[j])) {
      while (j < text.size() && base::is_ascii_digit(text[j])) ++j;
      i = j;
    } else {
      // An "e" without digits is still taken in, so "2e" is reported as one bad number and not as
      // 2 followed by a name.
      i += 1;
    }
  }
  return text.substr(0, i);
}

std::optional<std::size_t> arity(std::string_view name) {
  for (const auto& f : FUNCTIONS)
    if (f.name == name) return f.args;
  return std::nullopt;
}

// `a` must hold as many values as arity gives for the name; this is not checked here. Angles are
// in radians. A value outside a function's domain gives NaN, as in sqrt(-1), not an error.
double apply(std::string_view name, std::span<const double> a) {
  if (name == "sin") return std::sin(a[0]);
  if (name == "cos") return std::cos(a[0]);
  if (name == "tan") return std::tan(a[0]);
  if (name == "asin") return std::asin(a[0]);
  if (name == "acos") return std::acos(a[0]);
  if (name == "atan") return std::atan(a[0]);
  if (name == "sqrt") return std::sqrt(a[0]);
  if (name == "abs") return std::fabs(a[0]);
  if (name == "round") return std::round(a[0]);
  if (name == "floor") return std::floor(a[0]);
  if (name == "ceil") return std::ceil(a[0]);
  if (name == "min") return std::fmin(a[0], a[1]);
  if (name == "max") return std::fmax(a[0], a[1]);
  return std::nan("");
}

// A free number and one whose units cancelled out read the same here, although `same` treats them
// differently.
std::string dim_name(std::optional<Dim> dim) {
  if (!dim) return "a plain number";
  const int l = dim->length;
  const int a = dim->angle;
  if (l == 0 && a == 0) return "a plain number";
  if (l == 0 && a == 1) return "an angle";
  if (a == 0 && l == 1) return "a length";
  if (a == 0 && l == 2) return "an area";
  if (a == 0 && l == 3) return "a volume";
  return "length^" + std::to_string(l) + "\u00b7angle^" + std::to_string(a);
}

// A free number takes the dimension of the other side; two free ones stay free. A number whose
// units cancelled is not free: "1 mm / 1 mm + 1 mm" fails because {0, 0} meets a length.
std::expected<std::optional<Dim>, std::string> same(std::optional<Dim> a, std::optional<Dim> b, std::string_view verb) {
  if (!a) return b;
  if (!b || *a == *b) return a;
  return std::unexpected("cannot " + std::string(verb) + " " + dim_name(a) + " and " + dim_name(b) +
                         "; give both the same unit");
}

// `dims` needs at least one entry, and two for min and max. Parser::call checks the argument count
// before it comes here.
std::expected<std::optional<Dim>, std::string> function_dim(std::string_view name,
                                                            std::span<const std::optional<Dim>> dims) {
  const auto d = dims[0];
  if (name == "sin" || name == "cos" || name == "tan") {
    // Sine, cosine and tangent give a free number, so "sin(30 deg) + 1 mm" is a length.
    if (!d || *d == Dim{0, 0} || *d == Dim{0, 1}) return std::optional<Dim>{};
    return std::unexpected(std::string(name) + " takes an angle, not " + dim_name(d));
  }
  if (name == "asin" || name == "acos" || name == "atan") {
    if (!d || *d == Dim{0, 0}) return Dim{0, 1};
    return std::unexpected(std::string(name) + " takes a plain number, not " + dim_name(d));
  }
  if (name == "sqrt") {
    if (!d) return d;
    // Halving must leave whole powers: an area {2, 0} becomes a length {1, 0}, while a length or a
    // volume is refused. The remainder of a negative odd power is -1, so those are caught as well.
    if (d->length % 2 != 0 || d->angle % 2 != 0) return std::unexpected("sqrt of " + dim_name(d) + " has no unit");
    return Dim{static_cast<std::int8_t>(d->length / 2), static_cast<std::int8_t>(d->angle / 2)};
  }
  if (name == "min" || name == "max") return same(dims[0], dims[1], "compare");
  // abs, round, floor and ceil keep the dimension. They work on the value in the document's unit:
  // round(12.6 mm) is 13 in millimetres, but in centimetres the value is 1.26 and becomes 1.
  return d;
}

// Sums are worked out from left to right, so "10 - 4 - 3" is 3. Products bind tighter because each
// operand is a whole term.
QuantityResult Parser::expr() {
  auto left = term();
  if (!left) return left;
  while (next < tokens.size() && tokens[next].kind == Token::Kind::Symbol &&
         (tokens[next].symbol == '+' || tokens[next].symbol == '-')) {
    const bool add = tokens[next++].symbol == '+';
    auto right = term();
    if (!right) return right;
    auto dim = same(left->dim, right->dim, add ? "add" : "subtract");
    if (!dim) return std::unexpected(std::move(dim.error()));
    left->value = add ? left->value + right->value : left->value - right->value;
    left->dim = *dim;
  }
  return left;
}

QuantityResult Parser::term() {
  auto left = factor();
  if (!left) return left;
  while (next < tokens.size() && tokens[next].kind == Token::Kind::Symbol &&
         (tokens[next].symbol == '*' || tokens[next].symbol == '/')) {
    const bool times = tokens[next++].symbol == '*';
    auto right = factor();
    if (!right) return right;
    const auto a = left->dim;
    const auto b = right->dim;
    std::optional<Dim> dim;
    if (a && b) {
      const int l = times ? a->length + b->length : a->length - b->length;
      const int g = times ? a->angle + b->angle : a->angle - b->angle;
      // The powers are added as int and tested before the cast, which would otherwise wrap a large
      // one into a wrong but valid-looking dimension.
      if (!fits(l) || !fits(g)) return std::unexpected(quoted(text) + " raises a unit to a power beyond 127");
      dim = Dim{static_cast<std::int8_t>(l), static_cast<std::int8_t>(g)};
    } else if (a) {
      dim = a;
    } else if (b) {
      // Dividing a free number by a quantity turns its powers round: "1 / 2 mm" is 1 / (2 mm),
      // that is 0.5 with length power -1.
      dim = times ? b : Dim{static_cast<std::int8_t>(-b->length), static_cast<std::int8_t>(-b->angle)};
    }
    // Division by zero is not caught here; it gives infinity or NaN, which eval_quantity refuses
    // if it reaches the result.
    left->value = times ? left->value * right->value : left->value / right->value;
    left->dim = dim;
  }
  return left;
}

// Applies one unit word if it comes next. Any other name is left unread, so "2 x" ends as trailing
// input in eval_quantity.
QuantityResult Parser::unit(Quantity q) {
  if (next >= tokens.size() || tokens[next].kind != Token::Kind::Name) return q;
  for (const auto& u : UNIT_WORDS) {
    if (u.word != tokens[next].name) continue;
    ++next;
    // "mm^2", "mm^-1": a whole power of the unit alone.
    int power = 1;
    const auto symbol_at = [&](std::size_t i, char c) {
      return i < tokens.size() && tokens[i].kind == Token::Kind::Symbol && tokens[i].symbol == c;
    };
    if (symbol_at(next, '^')) {
      std::size_t j = next + 1;
      const bool negative = symbol_at(j, '-');
      if (negative) ++j;
      // The sign is a token of its own, so the number is tested for size alone. This refuses
      // "mm^0" and "mm^2.5".
      if (j >= tokens.size() || tokens[j].kind != Token::Kind::Number || tokens[j].number != std::floor(tokens[j].number) ||
          tokens[j].number < 1 || tokens[j].number > MAX_EXPONENT)
        return std::unexpected(quoted(text) + ": a unit's power must be a whole number, as in mm^2");
      power = static_cast<int>(tokens[j].number) * (negative ? -1 : 1);
      next = j + 1;
    }
    Dim d = q.dim.value_or(Dim{});
    if (u.length) {
      // The factor is raised along with the unit: in a centimetre document, where unit_size is 10,
      // "200 mm^2" is 200 * (1 / 10)^2 = 2.
      q.value *= std::pow(u.factor / unit_size, power);
      if (q.dim && !fits(d.length + power))
        return std::unexpected(quoted(text) + " raises a unit to a power beyond 127");
      // A quantity that already has a dimension gains the power, so "(2 mm) mm" is an area. A free
      // one starts from zero and cannot leave the range.
      d.length = static_cast<std::int8_t>(q.dim ? d.length + power : power);
    } else {
      q.value *= std::pow(u.factor, power);
      if (q.dim && !fits(d.angle + power)) return std::unexpected(quoted(text) + " raises a unit to a power beyond 127");
      d.angle = static_cast<std::int8_t>(q.dim ? d.angle + power : power);
    }
    q.dim = d;
    return q;
  }
  return q;
}

// No value means success, with the parenthesis consumed; a value is the error text.
std::optional<std::string> Parser::close() {
  if (next < tokens.size() && tokens[next].kind == Token::Kind::Symbol && tokens[next].symbol == ')') {
    ++next;
    return std::nullopt;
  }
  return "missing " + quoted(")");
}

namespace {

// Error texts are built out of line so that the recursive frames stay small.
[[gnu::noinline]] std::unexpected<std::string> fail_nested(std::string_view text) {
  return std::unexpected(quoted(text) + " is nested too deeply");
}
[[gnu::noinline]] std::unexpected<std::string> fail_symbol(char symbol) {
  return std::unexpected(unexpected(std::string_view(&symbol, 1)));
}
[[gnu::noinline]] std::unexpected<std::string> fail_text(const char* text) {
  return std::unexpected(std::string(text));
}

}  // namespace

QuantityResult Parser::factor() {
  if (next >= tokens.size()) return fail_text("unexpected end of expression");
  const Token& t = tokens[next++];
  if (t.kind == Token::Kind::Number) return unit(Quantity{t.number, std::nullopt});
  if (t.kind == Token::Kind::Symbol) {
    if (t.symbol != '-' && t.symbol != '(') return fail_symbol(t.symbol);
    // Limits the recursion, so that a long row of "(" or "-" ends in an error and not in a stack
    // overflow. Failing paths leave the count raised, which does no harm as an error ends the
    // whole parse.
    if (++depth > MAX_DEPTH) return fail_nested(text);
    // A minus takes a single factor together with its unit: "-3 mm" is -(3 mm). That is why the
    // negated value is returned without looking for a unit again.
    auto q = t.symbol == '-' ? factor() : expr();
    --depth;
    if (!q) return q;
    if (t.symbol == '-') {
      q->value = -q->value;
      return q;
    }
    if (auto e = close()) return std::unexpected(std::move(*e));
    // A unit may follow the bracket: "(2 + 3) mm" is 5 mm.
    return unit(*q);
  }
  // A name before "(" is taken as a function whatever it is, so "pi(" is an unknown function.
  // Constants and looked-up names take no unit word behind them.
  if (next < tokens.size() && tokens[next].kind == Token::Kind::Symbol && tokens[next].symbol == '(')
    return call(t.name);
  if (t.name == "pi") return Quantity{std::numbers::pi, std::nullopt};
  return (*lookup)(t.name);
}

QuantityResult Parser::call(std::string_view name) {
  const auto n = arity(name);
  if (!n) return std::unexpected("unknown function " + quoted(name));
  // Steps over the "(" that factor has seen but not consumed.
  ++next;
  if (++depth > MAX_DEPTH) return fail_nested(text);
  double values[2] = {0.0, 0.0};
  std::optional<Dim> dims[2];
  std::size_t given = 0;
  while (true) {
    // At least one argument is always read, so "sin()" fails here on the ")".
    auto q = expr();
    if (!q) return q;
    // Arguments beyond the second are parsed and counted but not stored, so the message below can
    // give the true number, as in "sin takes 1 argument, not 3".
    if (given < 2) {
      values[given] = q->value;
      dims[given] = q->dim;
    }
    ++given;
    if (next < tokens.size() && tokens[next].kind == Token::Kind::Symbol && tokens[next].symbol == ',') {
      ++next;
      continue;
    }
    break;
  }
  --depth;
  // Comes before the count test, so a missing ")" is reported first.
  if (auto e = close()) return std::unexpected(std::move(*e));
  if (given != *n)
    return std::unexpected(std::string(name) + " takes " + std::to_string(*n) + " argument" + (*n == 1 ? "" : "s") +
                           ", not " + std::to_string(given));
  auto dim = function_dim(name, std::span(dims, *n));
  if (!dim) return std::unexpected(std::move(dim.error()));
  return unit(Quantity{apply(name, std::span<const double>(values, *n)), *dim});
}

// The value comes out in the document's units, with `unit` as millimetres per length unit. A bare
// number counts in that unit: "3 + 1 mm" is 4 in a millimetre document, and 3 + 0.1 = 3.1 where
// `unit` is 10.
QuantityResult eval_quantity(std::string_view text, const Lookup& lookup, double unit) {
  auto tokens = tokenise(text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  Parser p{std::move(*tokens), 0, &lookup, unit, text, 0};
  auto q = p.expr();
  if (!q) return q;
  // The grammar stops at the first token it cannot use, so "2 3" would pass as 2 without this
  // test.
  if (p.next < p.tokens.size()) return std::unexpected("unexpected trailing input in " + quoted(text));
  if (!std::isfinite(q->value)) return std::unexpected(quoted(text) + " is not finite");
  return q;
}

}  // namespace ombric_part::params
