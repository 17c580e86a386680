// Lexer of typed entries: works on bytes, decodes UTF-8 only where a character outside ASCII can matter.
#include "ombric_expr/lex.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/try.hpp"
#include "base/white_space.hpp"
#include "chars.hpp"

namespace ombric_expr::lex {
namespace {

using error::ExprError;
using error::Syntax;

constexpr std::string_view NARROW_NBSP = "\u202f";
constexpr std::string_view APPROX = "\u2248";
constexpr std::size_t GROUP_DIGITS = 3;

bool is_name_start(char c) { return base::is_ascii_letter(c) || c == '_'; }

ExprError bad_char(std::string text, std::size_t start, std::size_t end) {
  return ExprError{Syntax{Syntax::BadChar{std::move(text)}}, start, end};
}

// Whether a U+202F at `at` is followed by exactly three digits, which continue the integer part.
bool digit_group_at(std::string_view text, std::size_t at) {
  if (text.substr(at, NARROW_NBSP.size()) != NARROW_NBSP) return false;
  const std::size_t d = at + NARROW_NBSP.size();
  if (d + GROUP_DIGITS > text.size()) return false;
  for (std::size_t k = 0; k < GROUP_DIGITS; ++k)
    if (!base::is_ascii_digit(text[d + k])) return false;
  // A fourth digit means this is no group: a separator followed by 234 continues the number, one
  // followed by 2345 does not.
  return d + GROUP_DIGITS == text.size() || !base::is_ascii_digit(text[d + GROUP_DIGITS]);
}

// Decimal exponent of the leading digit of a literal that from_chars found out of range: above 0 is an
// overflow, otherwise the literal underflows to 0.
long long leading_exponent(std::string_view literal) {
  // For 123.4e5 the result is 2 + 5 = 7, for 0.001 it is -3. The caller only asks whether it is
  // above 0, which is enough because a literal out of range for a double is either huge or tiny.
  std::size_t e = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, e);
  long long exp = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    bool negative = false;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) negative = literal[i++] == '-';
    // The cap keeps a long run of exponent digits from overflowing exp.
    for (; i < literal.size(); ++i)
      if (exp < 1'000'000'000) exp = exp * 10 + (literal[i] - '0');
    if (negative) exp = -exp;
  }
  std::size_t point = mantissa.find('.');
  if (point == std::string_view::npos) point = mantissa.size();
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const long long pos = first < point ? static_cast<long long>(point - first - 1)
                                      : static_cast<long long>(point) - static_cast<long long>(first);
  return pos + exp;
}

struct Lexer {
  std::string_view text;
  const quantity::Options& options;
  std::vector<Token> tokens;
  std::string literal;  // scratch for number conversion

  void push(TokenKind kind, std::size_t start, std::size_t end) {
    Token t{kind};
    t.start = start;
    t.end = end;
    tokens.push_back(t);
  }
  void push_op(Op op, std::size_t start, std::size_t len) {
    push(TokenKind::Op, start, start + len);
    tokens.back().op = op;
  }
  void push_cmp(Cmp cmp, std::size_t start, std::size_t len) {
    push(TokenKind::Cmp, start, start + len);
    tokens.back().cmp = cmp;
  }
  // The unit is used without a check, so a word passed here must be known to quantity::unit().
  void push_unit(std::string_view word, std::size_t start) {
    const auto u = quantity::unit(word);
    push(TokenKind::Unit, start, start + word.size());
    tokens.back().unit = u->kind;
    tokens.back().factor = u->factor;
  }

  // Reads a number starting at a digit or a point; returns its end or an error.
  std::expected<std::size_t, ExprError> number(std::size_t start) {
    std::size_t i = start;
    const auto digits = [&] {
      while (i < text.size() && base::is_ascii_digit(text[i])) ++i;
    };
    if (text[i] == '.') {
      ++i;
      // A lone point is refused, while .5 and 5. are both accepted.
      if (i >= text.size() || !base::is_ascii_digit(text[i])) return std::unexpected(bad_char(".", start, i));
    } else {
      digits();
      while (digit_group_at(text, i)) i += NARROW_NBSP.size() + GROUP_DIGITS;
      // With decimal_comma a comma right after the integer digits belongs to the number, so 1,5 is
      // one token and arguments need a semicolon, as in max(1,5; 2).
      if (i < text.size() && (text[i] == '.' || (options.decimal_comma && text[i] == ','))) ++i;
    }
    digits();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      // The e is taken only when digits follow; otherwise i stays before it and the letters become
      // a name, as the ex in 2ex.
      std::size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      if (j < text.size() && base::is_ascii_digit(text[j])) {
        i = j;
        digits();
      }
    }
    literal.clear();
    // from_chars knows neither the group separator nor the decimal comma, so the literal is a copy
    // without the first and with a point for the second.
    for (std::size_t k = start; k < i;) {
      if (text.substr(k, NARROW_NBSP.size()) == NARROW_NBSP) {
        k += NARROW_NBSP.size();
        continue;
      }
      literal += text[k] == ',' ? '.' : text[k];
      ++k;
    }
    double value = 0;
    const auto res = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    const bool consumed = res.ptr == literal.data() + literal.size();
    // 1e-400 is accepted as 0, but 1e400 is refused with the whole literal in the error.
    if (res.ec == std::errc::result_out_of_range && consumed && leading_exponent(literal) <= 0) {
      value = 0;  // too small to hold: it reads as zero
    } else if (res.ec != std::errc() || !consumed || !std::isfinite(value)) {
      return std::unexpected(bad_char(std::string(text.substr(start, i - start)), start, i));
    }
    push(TokenKind::Number, start, i);
    tokens.back().number = value;
    return i;
  }

  std::expected<std::vector<Token>, ExprError> run() {
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (base::is_ascii_digit(c) || c == '.') {
        auto end = number(i);
        BASE_TRY(end);
        i = *end;
        continue;
      }
      if (is_name_start(c)) {
        std::size_t j = i + 1;
        while (j < text.size() && base::is_word_char(text[j])) ++j;
        push(TokenKind::Name, i, j);
        i = j;
        continue;
      }
      const bool next_eq = i + 1 < text.size() && text[i + 1] == '=';
      switch (c) {
        case '+': push_op(Op::Add, i, 1), ++i; continue;
        case '-': push_op(Op::Subtract, i, 1), ++i; continue;
        case '*': push_op(Op::Multiply, i, 1), ++i; continue;
        case '/': push_op(Op::Divide, i, 1), ++i; continue;
        case '^': push_op(Op::Power, i, 1), ++i; continue;
        case '(': push(TokenKind::LParen, i, i + 1), ++i; continue;
        case ')': push(TokenKind::RParen, i, i + 1), ++i; continue;
        case ',':
        case ';': push(TokenKind::Comma, i, i + 1), ++i; continue;
        case '#': push(TokenKind::Hash, i, i + 1), ++i; continue;
        case '=':
          if (next_eq) {
            push_cmp(Cmp::Equal, i, 2), i += 2;
          } else {
            push(TokenKind::Equals, i, i + 1), ++i;
          }
          continue;
        case '!':
          if (!next_eq) return std::unexpected(bad_char("!", i, i + 1));
          push_cmp(Cmp::NotEqual, i, 2), i += 2;
          continue;
        case '<':
          next_eq ? push_cmp(Cmp::LessEqual, i, 2) : push_cmp(Cmp::Less, i, 1);
          i += next_eq ? 2 : 1;
          continue;
        case '>':
          next_eq ? push_cmp(Cmp::GreaterEqual, i, 2) : push_cmp(Cmp::Greater, i, 1);
          i += next_eq ? 2 : 1;
          continue;
        case '\'': push_unit("'", i), ++i; continue;
        case '"': push_unit("\"", i), ++i; continue;
        default: break;
      }
      // Spaces and ASCII characters without a case above get here as well as multi-byte ones.
      const chars::Char ch = chars::decode(text, i);
      // A byte that is not valid UTF-8 cannot be quoted as text, so U+FFFD stands for it in the
      // message and the span covers that one byte.
      if (!ch.valid) return std::unexpected(bad_char("\ufffd", i, i + 1));
      // ≈ is skipped only ahead of the first token, the place where Parts::display() writes it.
      if (base::is_white_space(ch.cp) || (ch.cp == 0x2248 && tokens.empty())) {
        i += ch.len;
        continue;
      }
      switch (ch.cp) {
        case 0x2212: push_op(Op::Subtract, i, ch.len); break;
        case 0x00D7: push_op(Op::Multiply, i, ch.len); break;
        case 0x00F7: push_op(Op::Divide, i, ch.len); break;
        case 0x2260: push_cmp(Cmp::NotEqual, i, ch.len); break;
        case 0x2264: push_cmp(Cmp::LessEqual, i, ch.len); break;
        case 0x2265: push_cmp(Cmp::GreaterEqual, i, ch.len); break;
        case 0x00B2:
        case 0x00B3:
          // A written square or cube: a power that carries its exponent.
          push_op(Op::Power, i, ch.len);
          // The parser tells this form from a typed ^ by a number other than 0, so the ^ token
          // must leave that field at 0.
          tokens.back().number = ch.cp == 0x00B2 ? 2 : 3;
          break;
        case 0x00B0:
        case 0x2032:
        case 0x2033: push_unit(text.substr(i, ch.len), i); break;
        case 0x00B5:
        case 0x03BC:
          // µ or μ counts only as the start of µm; alone it falls through to the error.
          if (i + ch.len < text.size() && text[i + ch.len] == 'm') {
            push_unit(text.substr(i, ch.len + 1), i);
            i += 1;  // the "m"
            break;
          }
          [[fallthrough]];
        default: return std::unexpected(bad_char(std::string(text.substr(i, ch.len)), i, i + ch.len));
      }
      i += ch.len;
    }
    // tokens is a member, so without the move it would be copied; the lexer is spent afterwards.
    return std::move(tokens);
  }
};

}  // namespace

std::expected<std::vector<Token>, error::ExprError> lex(std::string_view text, const quantity::Options& options) {
  Lexer lexer{text, options, {}, {}};
  lexer.tokens.reserve(text.size() / 4 + 4);
  return lexer.run();
}

}  // namespace ombric_expr::lex
