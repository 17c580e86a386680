// Recursive-descent parser over the token list; stops at the first error.
#include "ombric_expr/parse.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "base/white_space.hpp"
#include "chars.hpp"
#include "tolerance.hpp"

namespace ombric_expr::parse {
namespace {

using error::ErrorKind;
using error::ExprError;
using error::Syntax;
using lex::Op;
using lex::Token;
using lex::TokenKind;
using quantity::UnitKind;

// Turns the tokens of an entry into a flat list of nodes that refer to each other by NodeId.
// Expr::parse() strips a leading sign or a name with its equals sign, then the Parser methods call
// each other from loosest to tightest binding: expr, term, factor, unary, and from there numbers,
// calls and parentheses, which lead back to expr. They share pos, the next unread token, and
// depth_, the open nesting levels; an error restores neither, so it ends the parser's use. The FN_
// indices must match quantity::function_index() and the Function enum in call.cpp.
constexpr std::uint8_t FN_MIN = 2, FN_MAX = 3, FN_ATAN2 = 13, FN_IF = 14;
constexpr std::string_view COMPARISON_PHRASE = "a comparison";

using Parsed = std::expected<NodeId, ExprError>;

ExprError at(ErrorKind kind, std::size_t start, std::size_t end) { return ExprError{std::move(kind), start, end}; }

// What follows a number: nothing that reads as a unit, a unit, or a word that is no unit.
struct UnitAnswer {
  enum class State : std::uint8_t { None, Unit, Unknown } state = State::None;
  UnitKind kind = UnitKind::Length;
  double factor = 0;
};

class Parser {
 public:
  Parser(std::string_view text, const std::vector<Token>& tokens, std::vector<Node>& nodes)
      : text_(text), tokens_(tokens), nodes_(nodes) {}

  // Expr::parse() sets this past any prefix before it calls expr(); tokens from here on are left
  // over once expr() returns.
  std::size_t pos = 0;

  // The operands are whole terms, so a product binds before the sum around it: 2 + 3 * 4 is 14.
  Parsed expr() { return binary_chain(&Parser::term, Op::Add, Op::Subtract); }

  Parsed term() { return binary_chain(&Parser::factor, Op::Multiply, Op::Divide); }

  // Right-associative power; the exponent counts as one more nesting level.
  Parsed factor() {
    // A sign belongs to the base, since unary() takes it first: -a^2 squares the negated a. The
    // exponent comes from factor() again, so 2^3^2 is 2^9 = 512 and 2^-1 is accepted.
    auto base = unary();
    if (!base || !is_op(pos, Op::Power, Op::Power)) return base;
    const Token& op = tokens_[pos];
    if (op.number != 0) {
      // "a²": the exponent is written in the sign itself.
      ++pos;
      const NodeId exponent = add({node::Number{op.number}}, op.start, op.end);
      return add({node::Binary{Op::Power, *base, exponent}}, nodes_[*base].start, op.end);
    }
    // The level is taken before the recursive call, which bounds the call stack. It is given back
    // only on success, because an error ends the parse.
    if (auto e = enter(op)) return std::unexpected(std::move(*e));
    if (auto e = operand_after(op)) return std::unexpected(std::move(*e));
    ++pos;
    auto exponent = factor();
    if (!exponent) return exponent;
    --depth_;
    return add({node::Binary{Op::Power, *base, *exponent}}, nodes_[*base].start, nodes_[*exponent].end);
  }

  Parsed unary() {
    if (pos >= tokens_.size()) return missing_operand_here(text_.size(), text_.size());
    const Token& t = tokens_[pos];
    switch (t.kind) {
      case TokenKind::Op: {
        if (t.op != Op::Subtract && t.op != Op::Add) return missing_operand_here(t.start, t.end);
        if (auto e = enter(t)) return std::unexpected(std::move(*e));
        if (auto e = operand_after(t)) return std::unexpected(std::move(*e));
        ++pos;
        auto operand = unary();
        if (!operand) return operand;
        --depth_;
        // A plus sign leaves no node, and the operand keeps its own span.
        if (t.op == Op::Add) return operand;
        return add({node::Neg{*operand}}, t.start, nodes_[*operand].end);
      }
      case TokenKind::Comma:
      case TokenKind::Hash: return missing_operand_here(t.start, t.end);
      case TokenKind::Number: return number();
      case TokenKind::Name: {
        // The parenthesis is checked before the word is looked up, so a word used as a call is not
        // taken for a constant, a unit or a parameter.
        if (kind_at(pos + 1) == TokenKind::LParen) return call();
        const std::string_view word = text_of(t);
        ++pos;
        // Constants win over units, and a unit word that gets this far has no number in front of
        // it. Any other word becomes a parameter name, without a check that such a parameter
        // exists.
        if (const auto c = quantity::constant(word)) return add({node::Const{c->word, c->value}}, t.start, t.end);
        if (quantity::unit(word))
          return std::unexpected(at(Syntax{Syntax::UnitWithoutNumber{std::string(word)}}, t.start, t.end));
        return add({node::Name{std::string(word)}}, t.start, t.end);
      }
      case TokenKind::Unit:
        return std::unexpected(at(Syntax{Syntax::UnitWithoutNumber{std::string(text_of(t))}}, t.start, t.end));
      case TokenKind::LParen: {
        if (auto e = enter(t)) return std::unexpected(std::move(*e));
        if (auto e = operand_after(t)) return std::unexpected(std::move(*e));
        ++pos;
        auto inner = expr();
        if (!inner) return inner;
        if (kind_at(pos) != TokenKind::RParen) {
          const std::string_view written = base::trim(text_.substr(t.start, nodes_[*inner].end - t.start));
          return std::unexpected(
              at(Syntax{Syntax::UnclosedParen{std::string(written)}}, t.start, text_.size()));
        }
        --depth_;
        // Parentheses add no node: the inner one is widened to cover them and flagged. The
        // reference must not be used after unit_suffix(), which can grow nodes_ and move its
        // elements.
        Node& n = nodes_[*inner];
        n.start = t.start;
        n.end = tokens_[pos].end;
        n.parenthesized = true;
        ++pos;
        return unit_suffix(*inner);
      }
      case TokenKind::RParen: return std::unexpected(at(Syntax{Syntax::StrayParen{}}, t.start, t.end));
      case TokenKind::Cmp: return std::unexpected(at(Syntax{Syntax::ComparisonOutsideIf{}}, t.start, t.end));
      case TokenKind::Equals: return std::unexpected(at(Syntax{Syntax::MisplacedEquals{}}, t.start, t.end));
    }
    base::unreachable("token kind out of range");
  }

  // The error for tokens left over after a complete expression.
  ExprError leftover() const {
    const Token& t = tokens_[pos];
    switch (t.kind) {
      case TokenKind::RParen: return at(Syntax{Syntax::StrayParen{}}, t.start, t.end);
      case TokenKind::Equals: return at(Syntax{Syntax::MisplacedEquals{}}, t.start, t.end);
      case TokenKind::Cmp: return at(Syntax{Syntax::ComparisonOutsideIf{}}, t.start, t.end);
      default: return at(Syntax{Syntax::MissingOperator{std::string(text_of(t))}}, t.start, t.end);
    }
  }

 private:
  std::string_view text_;
  const std::vector<Token>& tokens_;
  std::vector<Node>& nodes_;
  // Raised by signs, powers, parentheses and argument lists, and lowered again once they are
  // complete.
  std::size_t depth_ = 0;

  std::string_view text_of(const Token& t) const { return text_.substr(t.start, t.end - t.start); }
  // The entry between two byte offsets, trimmed.
  std::string slice(std::size_t start, std::size_t end) const {
    return std::string(base::trim(text_.substr(start, end - start)));
  }

  std::optional<TokenKind> kind_at(std::size_t i) const {
    if (i >= tokens_.size()) return std::nullopt;
    return tokens_[i].kind;
  }
  bool is_op(std::size_t i, Op a, Op b) const {
    return i < tokens_.size() && tokens_[i].kind == TokenKind::Op && (tokens_[i].op == a || tokens_[i].op == b);
  }

  // Nodes are added after their operands, so an operand's id is smaller than its parent's. Ids
  // stay valid as the list grows, references into nodes_ may not.
  NodeId add(NodeKind::Variant kind, std::size_t start, std::size_t end) {
    if (nodes_.size() >= std::numeric_limits<NodeId>::max()) base::panic("expression tree too large");
    nodes_.emplace_back(std::move(kind), start, end, false);
    return static_cast<NodeId>(nodes_.size() - 1);
  }

  // One more nesting level, refused past the limit at the token that opens it.
  std::optional<ExprError> enter(const Token& t) {
    if (depth_ + 1 > MAX_DEPTH) return at(ErrorKind::TooDeep{MAX_DEPTH}, t.start, t.end);
    ++depth_;
    return std::nullopt;
  }

  // An operator (or opening token) that ends the entry misses its operand.
  std::optional<ExprError> operand_after(const Token& t) const {
    // The address is compared, so t must be a reference into tokens_; a copy would not match.
    if (&t != &tokens_.back()) return std::nullopt;
    return at(Syntax{Syntax::MissingOperand{std::string(text_of(t))}}, t.start, t.end);
  }

  // Missing operand at the current position, named after the previous token (nothing at the start).
  std::unexpected<ExprError> missing_operand_here(std::size_t start, std::size_t end) const {
    std::string prev = pos > 0 ? std::string(text_of(tokens_[pos - 1])) : std::string();
    return std::unexpected(at(Syntax{Syntax::MissingOperand{std::move(prev)}}, start, end));
  }

  Parsed binary_chain(Parsed (Parser::*operand)(), Op a, Op b) {
    auto left = (this->*operand)();
    // Each result becomes the left operand of the next round, so 8 - 3 - 2 is (8 - 3) - 2 = 3.
    while (left && is_op(pos, a, b)) {
      const Token& op = tokens_[pos];
      if (auto e = operand_after(op)) return std::unexpected(std::move(*e));
      ++pos;
      auto right = (this->*operand)();
      if (!right) return right;
      left = add({node::Binary{op.op, *left, *right}}, nodes_[*left].start, nodes_[*right].end);
    }
    return left;
  }

  UnitAnswer unit_at(std::size_t i) const {
    if (i >= tokens_.size()) return {};
    const Token& t = tokens_[i];
    if (t.kind == TokenKind::Unit) return {UnitAnswer::State::Unit, t.unit, t.factor};
    if (t.kind != TokenKind::Name) return {};
    // A call cannot follow a number directly: in 2 sin(30) the word sin is reported as an unknown
    // unit.
    if (kind_at(i + 1) == TokenKind::LParen) return {UnitAnswer::State::Unknown};
    if (const auto u = quantity::unit(text_of(t))) return {UnitAnswer::State::Unit, u->kind, u->factor};
    return {UnitAnswer::State::Unknown};
  }

  ExprError unknown_unit(std::size_t i) const {
    const Token& t = tokens_[i];
    return at(ErrorKind::UnknownUnit{std::string(text_of(t))}, t.start, t.end);
  }

  // A written fraction "n/d" of touching tokens, directly followed by a unit.
  std::optional<double> fraction_at(std::size_t i) const {
    if (i + 2 >= tokens_.size()) return std::nullopt;
    const Token& n = tokens_[i];
    const Token& slash = tokens_[i + 1];
    const Token& d = tokens_[i + 2];
    if (n.kind != TokenKind::Number || slash.kind != TokenKind::Op || slash.op != Op::Divide ||
        d.kind != TokenKind::Number)
      return std::nullopt;
    // Touching tokens with a unit behind them set 1/2 in, half an inch, apart from 1 / 2 in, which
    // stays a division by two inches. A zero denominator is left to the ordinary division as well.
    if (n.end != slash.start || slash.end != d.start || d.number == 0) return std::nullopt;
    if (unit_at(i + 3).state != UnitAnswer::State::Unit) return std::nullopt;
    return n.number / d.number;
  }

  // A number, a fraction, or a whole number followed by a fraction ("3 1/2").
  double value_here() {
    if (const auto f = fraction_at(pos)) {
      pos += 3;
      return *f;
    }
    // 3 1/2 in gives 3 + 0.5 = 3.5 and moves pos by four tokens, up to the unit.
    double v = tokens_[pos].number;
    ++pos;
    if (const auto f = fraction_at(pos)) {
      v += *f;
      pos += 3;
    }
    return v;
  }

  // The power written after a unit word or "°" at i ("mm²", "mm^2", "in^-1") and the tokens it takes; a
  // power that is not a whole number is left to the arithmetic.
  std::pair<int, std::size_t> unit_power_at(std::size_t i) const {
    if (!is_op(i, Op::Power, Op::Power)) return {1, 0};
    if (tokens_[i].number != 0) return {static_cast<int>(tokens_[i].number), 1};
    std::size_t j = i + 1;
    const bool negative = is_op(j, Op::Subtract, Op::Subtract);
    if (negative) ++j;
    if (kind_at(j) != TokenKind::Number) return {1, 0};
    const double p = tokens_[j].number;
    // number() stores the power in a signed 8-bit value, hence 127. For mm^0.5 the answer is power
    // 1 and no tokens, so factor() meets the ^ and raises the whole quantity.
    if (p != std::floor(p) || p < 1 || p > 127) return {1, 0};
    return {negative ? -static_cast<int>(p) : static_cast<int>(p), j + 1 - i};
  }

  // A number with its units: "2 in", "1 m 3 mm", "5' 3 1/2″", "30° 15′ 36″", "12 mm²", "2 m^3".
  Parsed number() {
    const Token& first = tokens_[pos];
    double v = value_here();
    UnitAnswer u = unit_at(pos);
    if (u.state == UnitAnswer::State::None) return add({node::Number{v}}, first.start, tokens_[pos - 1].end);
    if (u.state == UnitAnswer::State::Unknown) return std::unexpected(unknown_unit(pos));
    // The first unit decides what ′ and ″ mean for the whole number: minutes and seconds after an
    // angle, feet and inches otherwise. So 30° 15′ 36″ adds up to 30 + 15/60 + 36/3600 = 30.26.
    const bool angle = u.kind == UnitKind::Angle;
    std::optional<quantity::Dim> dim;
    double total = 0;
    while (true) {
      double factor = u.factor;
      bool is_angle = angle;
      int power = 1;
      std::size_t power_tokens = 0;
      switch (u.kind) {
        case UnitKind::Length:
        case UnitKind::Angle:
          is_angle = u.kind == UnitKind::Angle;
          std::tie(power, power_tokens) = unit_power_at(pos + 1);
          break;
        case UnitKind::FootMark: factor = angle ? quantity::ARC_MINUTE_FACTOR : quantity::FOOT_FACTOR; break;
        case UnitKind::InchMark: factor = angle ? quantity::ARC_SECOND_FACTOR : quantity::INCH_FACTOR; break;
      }
      const auto exponent = static_cast<std::int8_t>(power);
      const quantity::Dim here = is_angle ? quantity::Dim{0, exponent} : quantity::Dim{exponent, 0};
      const Token& unit_token = tokens_[pos + power_tokens];
      // The pieces must share one dimension: 1 m 3 mm adds up, 1 m 3 mm² does not.
      if (dim && here != *dim) {
        return std::unexpected(at(ErrorKind::Mismatch{true, *dim, here, slice(first.start, unit_token.end)},
                                  first.start, unit_token.end));
      }
      dim = here;
      // The power applies to the unit alone: 2 cm^2 is 2 times the squared factor, not 2 cm
      // squared.
      total += v * std::pow(factor, power);
      pos += 1 + power_tokens;
      // A number directly after a unit continues the same quantity and needs a unit of its own, so
      // 1 m 3 is an error.
      if (kind_at(pos) != TokenKind::Number)
        return add({node::Quantity{{total, *dim}}}, first.start, unit_token.end);
      const Token& next = tokens_[pos];
      v = value_here();
      u = unit_at(pos);
      if (u.state == UnitAnswer::State::None)
        return std::unexpected(
            at(Syntax{Syntax::MissingUnit{slice(next.start, tokens_[pos - 1].end)}}, next.start, next.end));
      if (u.state == UnitAnswer::State::Unknown) return std::unexpected(unknown_unit(pos));
    }
  }

  // A unit written after parentheses or a call: "(a + b) mm".
  Parsed unit_suffix(NodeId inner) {
    const UnitAnswer u = unit_at(pos);
    if (u.state == UnitAnswer::State::None) return inner;
    if (u.state == UnitAnswer::State::Unknown) return std::unexpected(unknown_unit(pos));
    const Token& t = tokens_[pos];
    ++pos;
    return add({node::Unit{u.kind, u.factor, std::string(text_of(t)), inner}}, nodes_[inner].start, t.end);
  }

  // unary() calls this with pos on a name and an opening parenthesis behind it, so pos + 1 is in
  // range.
  Parsed call() {
    const Token& name = tokens_[pos];
    const std::string_view word = text_of(name);
    const auto index = quantity::function_index(word);
    if (!index) return std::unexpected(at(ErrorKind::UnknownFunction{std::string(word)}, name.start, name.end));
    const Token& open = tokens_[pos + 1];
    pos += 2;
    std::vector<NodeId> args;
    if (pos >= tokens_.size())
      return std::unexpected(at(Syntax{Syntax::MissingOperand{"("}}, open.start, open.end));
    // An empty list as in sin() skips the loop and fails the count below.
    if (tokens_[pos].kind != TokenKind::RParen) {
      if (auto e = enter(open)) return std::unexpected(std::move(*e));
      while (true) {
        auto arg = expr();
        if (!arg) return arg;
        // A comparison is accepted in one place, as the first argument of if(), and its two sides
        // are full expressions.
        if (*index == FN_IF && args.empty() && kind_at(pos) == TokenKind::Cmp) {
          const Token& cmp = tokens_[pos];
          if (auto e = operand_after(cmp)) return std::unexpected(std::move(*e));
          ++pos;
          auto right = expr();
          if (!right) return right;
          arg = add({node::Compare{cmp.cmp, *arg, *right}}, nodes_[*arg].start, nodes_[*right].end);
        }
        args.push_back(*arg);
        if (pos >= tokens_.size())
          return std::unexpected(
              at(Syntax{Syntax::UnclosedParen{slice(name.start, text_.size())}}, name.start, text_.size()));
        const Token& t = tokens_[pos];
        if (t.kind == TokenKind::RParen) break;
        if (t.kind == TokenKind::Comma) {
          if (auto e = operand_after(t)) return std::unexpected(std::move(*e));
          ++pos;
          continue;
        }
        if (t.kind == TokenKind::Cmp)
          return std::unexpected(at(Syntax{Syntax::ComparisonOutsideIf{}}, t.start, t.end));
        return std::unexpected(at(Syntax{Syntax::MissingOperator{std::string(text_of(t))}}, t.start, t.end));
      }
      --depth_;
    }
    const Token& close = tokens_[pos];
    ++pos;
    const bool at_least = *index == FN_MIN || *index == FN_MAX;
    // min and max take two or more, atan2 two, if three and the rest one. Eval::call() indexes its
    // arguments without checking and relies on this.
    const std::size_t expected = at_least || *index == FN_ATAN2 ? 2 : *index == FN_IF ? 3 : 1;
    if (at_least ? args.size() < expected : args.size() != expected)
      return std::unexpected(
          at(ErrorKind::Arity{expected, args.size(), std::string(word)}, name.start, close.end));
    // Eval::call() treats anything but a comparison here as unreachable, so it has to be refused
    // now.
    if (*index == FN_IF && !nodes_[args[0]].as<node::Compare>()) {
      const Node& first = nodes_[args[0]];
      return std::unexpected(at(Syntax{Syntax::Expected{slice(first.start, first.end), std::string(COMPARISON_PHRASE)}},
                                first.start, first.end));
    }
    const NodeId id = add({node::Call{*index, std::move(args)}}, name.start, close.end);
    return unit_suffix(id);
  }
};

}  // namespace

std::expected<Expr, error::ExprError> Expr::parse(std::string_view text, const quantity::Options& options) {
  // A text has at least as many bytes as characters, so the characters are counted only when the
  // byte size is over the limit.
  if (text.size() > MAX_ENTRY_CHARS && chars::count(text) > MAX_ENTRY_CHARS)
    return std::unexpected(at(ErrorKind::TooLong{MAX_ENTRY_CHARS}, 0, text.size()));
  auto tokens = lex::lex(text, options);
  BASE_TRY(tokens);
  const std::vector<Token>& toks = *tokens;

  Expr out;
  // A first guess: a²+b² has 5 tokens but makes 7 nodes, so the list can still grow.
  out.nodes.reserve(toks.size() + 1);
  // The parser keeps a reference to out.nodes, so out has to stay in place until parsing is done.
  Parser p(text, toks, out.nodes);
  const Token* skipped = nullptr;
  if (!toks.empty() && (toks[0].kind == TokenKind::Equals || toks[0].kind == TokenKind::Hash)) {
    skipped = &toks[0];
    p.pos = 1;
  }
  // A name directly followed by = becomes the entry's own name, also after a skipped sign; the
  // word itself is not checked here.
  if (p.pos + 1 < toks.size() && toks[p.pos].kind == TokenKind::Name && toks[p.pos + 1].kind == TokenKind::Equals) {
    const Token& name = toks[p.pos];
    out.name = std::string(text.substr(name.start, name.end - name.start));
    out.name_span = {name.start, name.end};
    skipped = &toks[p.pos + 1];
    p.pos += 2;
  }
  // Three cases: w = misses its operand, a lone = or # is empty at that sign, and an entry without
  // tokens is empty at its end.
  if (p.pos >= toks.size()) {
    if (out.name)
      return std::unexpected(
          at(Syntax{Syntax::MissingOperand{*out.name + " ="}}, out.name_span.start, skipped->end));
    if (skipped) return std::unexpected(at(Syntax{Syntax::Empty{}}, skipped->start, skipped->end));
    return std::unexpected(at(Syntax{Syntax::Empty{}}, text.size(), text.size()));
  }
  auto root = p.expr();
  BASE_TRY(root);
  // expr() stops without an error at a token it cannot continue with, such as the b in a b, so the
  // rest has to be checked.
  if (p.pos < toks.size()) return std::unexpected(p.leftover());
  out.root_id = *root;
  return out;
}

// A name used twice is listed twice, in the order of visit(). Constants and functions are other
// node types and do not appear.
std::vector<std::pair<std::string, Span>> Expr::names() const {
  std::vector<std::pair<std::string, Span>> out;
  visit([&](const Node& n) {
    if (const auto* named = n.as<node::Name>()) out.emplace_back(named->name, n.span());
  });
  return out;
}

}  // namespace ombric_expr::parse
