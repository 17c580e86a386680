// Lexing and parsing: numbers with units, precedence, spans, definitions and the first-error rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_expr/lex.hpp"
#include "ombric_expr/parse.hpp"
#include "support.hpp"

namespace {

using namespace ombric_expr;
using parse::Expr;
using parse::Node;
using parse::NodeKind;
using quantity::Options;

// Drives Expr::parse and lex::lex with short texts and checks the resulting tree, the byte spans
// and the one error a refused text reports. shape() writes a tree as a fully bracketed string,
// following child ids through e.node(), so grouping can be compared as text; shape_of() parses
// first and folds a failure into the same kind of string. check_errors() compares message and span
// over a table. The final tests cover powers written on units and also evaluate a few entries, to
// show that the dimension survives arithmetic.
const Options kPlainOptions{};
// The first field turns on the decimal comma and the second is the length unit index.
const Options kComma{true, 0};

// The tree written back with explicit structure, for checking shape and precedence.
std::string shape(const Expr& e, parse::NodeId id) {
  const Node& n = e.node(id);
  // The branches are chosen at compile time, so k offers just the fields of its own kind. A new
  // node kind needs a branch here, or the lambda ends without returning a string.
  std::string out = std::visit(
      [&](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, NodeKind::Number>) return base::display(k.value);
        // Dimensions other than ANGLE print as mm, so powers of units are checked through their
        // Dim in a later test and not by shape.
        if constexpr (std::is_same_v<K, NodeKind::Quantity>)
          return "Q(" + base::display(k.value.value) + (k.value.dim == quantity::ANGLE ? "°" : "mm") + ")";
        if constexpr (std::is_same_v<K, NodeKind::Name>) return k.name;
        if constexpr (std::is_same_v<K, NodeKind::Const>) return "C:" + std::string(k.word);
        if constexpr (std::is_same_v<K, NodeKind::Neg>) return "neg(" + shape(e, k.child) + ")";
        // The index works only while the operator enum keeps the order + - * / ^.
        if constexpr (std::is_same_v<K, NodeKind::Binary>)
          return "(" + shape(e, k.left) + " " + "+-*/^"[static_cast<int>(k.op)] + " " + shape(e, k.right) + ")";
        // A comparison prints as its enum number; in the cases below 1 is ≠, 3 is ≤ and 5 is ≥.
        if constexpr (std::is_same_v<K, NodeKind::Compare>)
          return "cmp" + std::to_string(static_cast<int>(k.cmp)) + "(" + shape(e, k.left) + ", " +
                 shape(e, k.right) + ")";
        if constexpr (std::is_same_v<K, NodeKind::Call>) {
          std::string s = std::string(quantity::function_word(k.function)) + "[";
          for (std::size_t i = 0; i < k.args.size(); ++i) s += (i ? ", " : "") + shape(e, k.args[i]);
          return s + "]";
        }
        if constexpr (std::is_same_v<K, NodeKind::Unit>) return "U(" + shape(e, k.child) + " " + k.text + ")";
      },
      n.kind);
  return out;
}

std::string shape_of(std::string_view text, const Options& o = kPlainOptions) {
  auto e = Expr::parse(text, o);
  if (!e) return "error: " + e.error().display();
  return shape(*e, e->root_id);
}

// A number and its unit fuse into one quantity before any arithmetic, and neighbouring parts add
// up: 5' 3 1/2″ is 5 × 304.8 + 3.5 × 25.4 = 1612.9 mm. Spacing decides what a slash means: 1/2″ is
// half an inch, 12.7 mm, while 1 / 2 in divides 1 by 50.8 mm. A unit after parentheses or a call
// becomes a separate Unit node around it.
TEST(Parse, Shapes) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Sums and products group to the left, powers to the right, so 2^3^2 is 2^9. The sign binds
  // tighter than the power, which makes -2^2 the square of -2. Constants are matched by exact
  // case: pi is a constant, Pi a name. A leading =, # or ≈ leaves no trace in the tree, and 1e-400
  // underflows to 0 instead of being refused.
  const Case cases[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"1 - 2 - 3", "((1 - 2) - 3)"},
      {"8 / 4 / 2", "((8 / 4) / 2)"},
      {"2^3^2", "(2 ^ (3 ^ 2))"},
      {"-2^2", "(neg(2) ^ 2)"},
      {"2^-1", "(2 ^ neg(1))"},
      {"+5", "5"},
      {"--5", "neg(neg(5))"},
      {"(1 + 2) * 3", "((1 + 2) * 3)"},
      {"2 * -3", "(2 * neg(3))"},
      {"1 − 2 × 3 ÷ 4", "(1 - ((2 * 3) / 4))"},
      {"2 in", "Q(50.8mm)"},
      {"1 m 3 mm", "Q(1003mm)"},
      {"5' 3 1/2″", "Q(1612.9mm)"},
      {"5' 3 1/2\"", "Q(1612.9mm)"},
      {"1/2″", "Q(12.7mm)"},
      {"1/2", "(1 / 2)"},
      {"1/2 x", "error: ‘x’ isn’t a unit. Try mm, cm, m, in or ft."},
      {"1 / 2 in", "(1 / Q(50.8mm))"},
      {"30°", "Q(30°)"},
      {"30 deg", "Q(30°)"},
      {"2 µm", "Q(0.002mm)"},
      {"2μm", "Q(0.002mm)"},
      {"(3 mm) mm", "U(Q(3mm) mm)"},
      {"(a + b) in", "U((a + b) in)"},
      {"sqrt(4) mm", "U(sqrt[4] mm)"},
      {"(2)'", "U(2 ')"},
      {"max(1, 2, 3)", "max[1, 2, 3]"},
      {"if(a >= 2, 1, 0)", "if[cmp5(a, 2), 1, 0]"},
      {"if(a ≠ b, 1, 0)", "if[cmp1(a, b), 1, 0]"},
      {"if(a <= b, 1, 0)", "if[cmp3(a, b), 1, 0]"},
      {"if(a ≤ b, 1, 0)", "if[cmp3(a, b), 1, 0]"},
      {"pi * 2", "(C:pi * 2)"},
      {"Pi", "Pi"},
      {"yes", "C:yes"},
      {"=5", "5"},
      {"#5", "5"},
      {"≈ 5", "5"},
      {"≈12.5 mm", "Q(12.5mm)"},
      {"w = 10", "10"},
      {"1\u202f234\u202f567", "1234567"},
      {"1\u202f234.5", "1234.5"},
      {"5.", "5"},
      {".5", "0.5"},
      {"1e3", "1000"},
      {"1E+3", "1000"},
      {"2.5e-1", "0.25"},
      {"1e-400", "0"},
      {"2 in + 1/4 in", "(Q(50.8mm) + Q(6.35mm))"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape_of(c.text), c.want) << c.text;
}

// With the decimal comma on, arguments are separated by semicolons. The comma in max(1, 2) then
// counts as part of the number, as the point does in "5.", and the 2 is left without an operator.
// With it off, 1,5 stops at the comma itself.
TEST(Parse, DecimalComma) {
  EXPECT_EQ(shape_of("1,5", kComma), "1.5");
  EXPECT_EQ(shape_of("max(1; 2)", kComma), "max[1, 2]");
  EXPECT_EQ(shape_of("max(1, 2)", kComma), "error: Missing an operator before ‘2’.");
  EXPECT_EQ(shape_of("max(1, 2)"), "max[1, 2]");
  EXPECT_EQ(shape_of("1,5"), "error: Missing an operator before ‘,’.");
}

// Minutes and seconds add as 15 / 60 and 36 / 3600, giving 30 + 0.25 + 0.01 = 30.26 degrees. The
// same marks after a number of feet mean feet and inches, so what comes before them decides.
TEST(Parse, AngleAndLengthValues) {
  auto angle = Expr::parse("30° 15′ 36″", kPlainOptions);
  ASSERT_TRUE(angle);
  const auto* q = angle->root().as<NodeKind::Quantity>();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->value.dim, quantity::ANGLE);
  EXPECT_NEAR(q->value.value, 30.26, 1e-12);
  auto len = Expr::parse("5' 3 1/2″", kPlainOptions);
  EXPECT_NEAR(len->root().as<NodeKind::Quantity>()->value.value, 1612.9, 1e-9);
  // Compared exactly, since 1003 and 30.25 both have exact binary forms.
  EXPECT_EQ(Expr::parse("1 m 3 mm", kPlainOptions)->root().as<NodeKind::Quantity>()->value.value, 1003);
  EXPECT_EQ(Expr::parse("30° 15'", kPlainOptions)->root().as<NodeKind::Quantity>()->value.value, 30.25);
}

struct ParseErrorCase {
  const char* text;
  const char* message;
  // Byte offsets into the text with end exclusive, so the three-byte ≈ in "5 ≈" spans 2 to 5.
  std::size_t start, end;
};

void check_errors(const std::vector<ParseErrorCase>& cases, const Options& o) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Expr::parse(c.text, o);
    // ASSERT returns from this helper alone: the remaining cases of the table are skipped, but the
    // calling test goes on.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.message);
    EXPECT_EQ(r.error().start, c.start);
    EXPECT_EQ(r.error().end, c.end);
  }
}

// The table also fixes which error wins when several could apply, so reordering checks in the
// parser can show up here. A missing operand points at the operator when the text ends there and
// at the next token otherwise: "5 *" gives 2 to 3, "5 * / 2" gives 4 to 5.
TEST(Parse, Errors) {
  // An unclosed parenthesis spans from its start to the end of the text, trailing blanks included,
  // though the message quotes it trimmed: "(1+2 " gives 0 to 5. A wrong number of arguments spans
  // the whole call. 1e999 is refused because it overflows a double, and the invalid byte \xff is
  // shown as the replacement character while its span stays one byte.
  check_errors(
      {
          {"", "Type a number, a formula or a parameter name.", 0, 0},
          {"   ", "Type a number, a formula or a parameter name.", 3, 3},
          {"=", "Type a number, a formula or a parameter name.", 0, 1},
          {" # ", "Type a number, a formula or a parameter name.", 1, 2},
          {"2x", "‘x’ isn’t a unit. Try mm, cm, m, in or ft.", 1, 2},
          {"2 MM", "‘MM’ isn’t a unit. Try mm, cm, m, in or ft.", 2, 4},
          {"2 sin(30)", "‘sin’ isn’t a unit. Try mm, cm, m, in or ft.", 2, 5},
          {"2 3", "Missing an operator before ‘3’.", 2, 3},
          {"1 000", "Missing an operator before ‘000’.", 2, 5},
          {"1\u202f2345", "Missing an operator before ‘2345’.", 4, 8},
          {"5 +", "Missing a number or a name after ‘+’.", 2, 3},
          {"5 *", "Missing a number or a name after ‘*’.", 2, 3},
          {"5 ^", "Missing a number or a name after ‘^’.", 2, 3},
          {"-", "Missing a number or a name after ‘-’.", 0, 1},
          {"*5", "Missing a number or a name.", 0, 1},
          {"5 * / 2", "Missing a number or a name after ‘*’.", 4, 5},
          {"(", "Missing a number or a name after ‘(’.", 0, 1},
          {"(1+2", "Missing ‘)’ after ‘(1+2’.", 0, 4},
          {"(1+2 ", "Missing ‘)’ after ‘(1+2’.", 0, 5},
          {"(1 2)", "Missing ‘)’ after ‘(1’.", 0, 5},
          {"1)", "There’s a ‘)’ without its ‘(’.", 1, 2},
          {")", "There’s a ‘)’ without its ‘(’.", 0, 1},
          {"==5", "Comparisons only go inside if(…).", 0, 2},
          {"1 < 2", "Comparisons only go inside if(…).", 2, 3},
          {"w =", "Missing a number or a name after ‘w =’.", 0, 3},
          {"w=", "Missing a number or a name after ‘w =’.", 0, 2},
          {"1 = 2", "‘=’ can only start a formula or follow a new name.", 2, 3},
          {"w = = 2", "‘=’ can only start a formula or follow a new name.", 4, 5},
          {"3 mm mm", "Missing an operator before ‘mm’.", 5, 7},
          {"mm", "‘mm’ needs a number before it.", 0, 2},
          {"° 5", "‘°’ needs a number before it.", 0, 2},
          {"µm", "‘µm’ needs a number before it.", 0, 3},
          {"1 m 3", "Missing a unit after ‘3’, as in 1 m 3 mm.", 4, 5},
          {"1 m 3 1/2", "Missing a unit after ‘3’, as in 1 m 3 mm.", 4, 5},  // no unit: not a fraction
          {"1 m 30°", "Can’t add a length and an angle (1 m 30°).", 0, 8},
          {"30° 2 mm", "Can’t add an angle and a length (30° 2 mm).", 0, 9},
          {"1 m 3 x", "‘x’ isn’t a unit. Try mm, cm, m, in or ft.", 6, 7},
          {"SIN(30)", "‘SIN’ isn’t a function.", 0, 3},
          {"sin(", "Missing a number or a name after ‘(’.", 3, 4},
          {"sin(30", "Missing ‘)’ after ‘sin(30’.", 0, 6},
          {"sin(30 ", "Missing ‘)’ after ‘sin(30’.", 0, 7},
          {"max(1,", "Missing a number or a name after ‘,’.", 5, 6},
          {"max(1 2)", "Missing an operator before ‘2’.", 6, 7},
          {"max(1 < 2, 3)", "Comparisons only go inside if(…).", 6, 7},
          {"if(1 <", "Missing a number or a name after ‘<’.", 5, 6},
          {"if(1, 2 < 3, 4)", "Comparisons only go inside if(…).", 8, 9},
          {"sin()", "sin(…) takes 1 value, not 0.", 0, 5},
          {"min(1)", "min(…) takes 2 values, not 1.", 0, 6},
          {"atan2(1, 2, 3)", "atan2(…) takes 2 values, not 3.", 0, 14},
          {"if(1 > 2, 3)", "if(…) takes 3 values, not 2.", 0, 12},
          {"if(1, 2, 3)", "Expected a comparison at ‘1’.", 3, 4},
          {"5 ≈", "‘≈’ can’t go in a formula.", 2, 5},
          {"2 ! 3", "‘!’ can’t go in a formula.", 2, 3},
          {"1e999", "‘1e999’ can’t go in a formula.", 0, 5},
          {".", "‘.’ can’t go in a formula.", 0, 1},
          {"2 µ", "‘µ’ can’t go in a formula.", 2, 4},
          {"a $ b", "‘$’ can’t go in a formula.", 2, 3},
          {"a é", "‘é’ can’t go in a formula.", 2, 4},
          {"1 \xff", "‘\uFFFD’ can’t go in a formula.", 2, 3},
          {"(1) x", "‘x’ isn’t a unit. Try mm, cm, m, in or ft.", 4, 5},
      },
      kPlainOptions);
}

// The limit is inclusive. 128 ones make a number near 1.1e127, well within a double, so length is
// the sole reason for refusing one digit more.
TEST(Parse, LengthLimitCountsCharacters) {
  const std::string ok(128, '1');
  EXPECT_EQ(expr_test::parse_message(ok), "ok");
  const std::string long_ascii(129, '1');
  auto r = Expr::parse(long_ascii, kPlainOptions);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "This is too long: 128 characters at most.");
  // The span covers the whole text, not just the part past the limit.
  EXPECT_EQ(r.error().start, 0u);
  EXPECT_EQ(r.error().end, 129u);
  // 128 two-byte characters fit; the length is counted in characters, not bytes.
  std::string micro;
  // Blanks count towards the limit. 64 + 1 + 63 makes 128 characters in 255 bytes, since a
  // no-break space takes two.
  for (int i = 0; i < 64; ++i) micro += "\u00a0";
  micro += "1";
  for (int i = 0; i < 63; ++i) micro += "\u00a0";
  EXPECT_EQ(expr_test::parse_message(micro), "ok");
  EXPECT_EQ(expr_test::parse_message(micro + "\u00a0"), "This is too long: 128 characters at most.");
}

// Parentheses, signs, right operands of ^ and function calls draw on one budget of 16 levels.
TEST(Parse, NestingLimit) {
  const auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(expr_test::parse_message(nested(16)), "ok");
  auto r = Expr::parse(nested(17), kPlainOptions);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "This nests too deeply: 16 levels at most.");
  EXPECT_EQ(r.error().start, 16u);  // the "(" that opens the 17th level
  EXPECT_EQ(r.error().end, 17u);

  EXPECT_EQ(expr_test::parse_message(std::string(16, '-') + "1"), "ok");
  EXPECT_EQ(expr_test::parse_message(std::string(17, '-') + "1"), "This nests too deeply: 16 levels at most.");
  // Powers group to the right, so each further ^2 sits one level deeper: sixteen pass and the
  // seventeenth is refused.
  std::string powers = "2";
  for (int i = 0; i < 16; ++i) powers += "^2";
  EXPECT_EQ(expr_test::parse_message(powers), "ok");
  EXPECT_EQ(expr_test::parse_message(powers + "^2"), "This nests too deeply: 16 levels at most.");
  std::string calls;
  for (int i = 0; i < 17; ++i) calls += "abs(";
  EXPECT_EQ(expr_test::parse_message(calls + "1" + std::string(17, ')')), "This nests too deeply: 16 levels at most.");
  // Dropping the first four characters removes one "abs(" and leaves sixteen calls.
  EXPECT_EQ(expr_test::parse_message(calls.substr(4) + "1" + std::string(16, ')')), "ok");
  // Levels add up across kinds of nesting.
  EXPECT_EQ(expr_test::parse_message("-(" + nested(15) + ")"), "This nests too deeply: 16 levels at most.");
}

TEST(Parse, SpansAndDefinitions) {
  // The leading = and the definition are kept out of the tree: w has its own span, 3 to 4, and the
  // root covers just (a + 2) * b. Offsets still count from the start of the full text, including
  // the leading blank.
  auto e = Expr::parse(" = w = (a + 2) * b ", kPlainOptions);
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->name);
  EXPECT_EQ(*e->name, "w");
  EXPECT_EQ(e->name_span, (parse::Span{3, 4}));
  EXPECT_EQ(e->root().span(), (parse::Span{7, 18}));
  const auto* mul = e->root().as<NodeKind::Binary>();
  ASSERT_TRUE(mul);
  // Parentheses add no node of their own. The sum itself is flagged and its span widened to take
  // them in, 7 to 14 instead of 8 to 13.
  const Node& paren = e->node(mul->left);
  EXPECT_TRUE(paren.parenthesized);
  EXPECT_EQ(paren.span(), (parse::Span{7, 14}));
  EXPECT_FALSE(e->root().parenthesized);

  auto neg = Expr::parse("- 3 mm", kPlainOptions);
  EXPECT_EQ(neg->root().span(), (parse::Span{0, 6}));
  auto call = Expr::parse("max(1, 2) mm", kPlainOptions);
  EXPECT_EQ(call->root().span(), (parse::Span{0, 12}));
  // The Unit node spans the call and its unit, 0 to 12, while the call inside it keeps 0 to 9.
  EXPECT_EQ(call->node(call->root().as<NodeKind::Unit>()->child).span(), (parse::Span{0, 9}));
  auto mixed = Expr::parse("3 1/2 in", kPlainOptions);
  EXPECT_EQ(mixed->root().span(), (parse::Span{0, 8}));
}

// names() lists occurrences in text order rather than distinct names, so w appears twice. The
// function words max and if are left out.
TEST(Parse, NamesAndVisitOrder) {
  auto e = Expr::parse("w + max(h, w) * if(d > 0, e, f)", kPlainOptions);
  ASSERT_TRUE(e);
  std::vector<std::string> got;
  for (const auto& [name, span] : e->names()) got.push_back(name + "@" + std::to_string(span.start));
  EXPECT_EQ(got, (std::vector<std::string>{"w@0", "h@8", "w@11", "d@19", "e@26", "f@29"}));
  std::size_t count = 0;
  e->visit([&](const Node&) { ++count; });
  EXPECT_EQ(count, e->nodes.size());  // every node once
  auto copy = *e;  // a parsed entry is a plain value
  EXPECT_EQ(copy.names().size(), 6u);
}

TEST(Lex, TokensAndSpans) {
  // Seven tokens: a, <=, b, ≥, 2.5e1, ′ and x. Blanks produce none and no end marker is added.
  auto t = lex::lex("a<=b ≥ 2.5e1 ′x", kPlainOptions);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 7u);
  EXPECT_EQ((*t)[1].kind, lex::TokenKind::Cmp);
  EXPECT_EQ((*t)[1].cmp, lex::Cmp::LessEqual);
  EXPECT_EQ((*t)[1].start, 1u);
  EXPECT_EQ((*t)[1].end, 3u);
  EXPECT_EQ((*t)[3].cmp, lex::Cmp::GreaterEqual);
  // One character but three bytes in UTF-8, which is what spans count.
  EXPECT_EQ((*t)[3].end - (*t)[3].start, 3u);
  EXPECT_EQ((*t)[4].number, 25);
  EXPECT_EQ((*t)[5].kind, lex::TokenKind::Unit);
  // The token records the mark as written; whether it means feet or arc minutes depends on what
  // precedes it, as 30° 15′ shows.
  EXPECT_EQ((*t)[5].unit, quantity::UnitKind::FootMark);
  EXPECT_EQ((*t)[6].kind, lex::TokenKind::Name);
  // "e" without digits is not an exponent.
  auto e = lex::lex("5e", kPlainOptions);
  ASSERT_EQ(e->size(), 2u);
  EXPECT_EQ((*e)[1].kind, lex::TokenKind::Name);
}

}  // namespace

namespace {

using quantity::Dim;

// A power written after a unit raises the unit alone: "100 mm²" is an area of 100 mm², not (100 mm)².
TEST(Parse, PowersOfUnitsBelongToTheUnit) {
  struct Case {
    const char* text;
    // In millimetres and degrees raised to the powers in dim.
    double value;
    Dim dim;
  };
  // The unit's scale is raised along with it: 2 cm² is 2 × 10² = 200, 1 in³ is 25.4³ = 16387.064,
  // and 2 cm^-1 is 2 / 10 = 0.2. Parts with the same dimension still add up, so 1 m² 5 cm² is
  // 1000000 + 500.
  const Case cases[] = {
      {"100 mm\u00b2", 100, {2, 0}},      {"100 mm^2", 100, {2, 0}},     {"100mm^2", 100, {2, 0}},
      {"2 cm\u00b2", 200, {2, 0}},        {"1 m^2", 1e6, {2, 0}},        {"1 in\u00b3", 16387.064, {3, 0}},
      {"3 m\u00b3", 3e9, {3, 0}},         {"1 mm^-1", 1, {-1, 0}},       {"2 cm^-1", 0.2, {-1, 0}},
      {"1 m\u00b2 5 cm\u00b2", 1000500, {2, 0}},                         {"4 \u00b0\u00b2", 4, {0, 2}},
      {"100\u00a0mm\u00b2", 100, {2, 0}},  // as a value is shown, with a no-break space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Expr::parse(c.text, kPlainOptions);
    ASSERT_TRUE(parsed) << parsed.error().display();
    const auto* q = parsed->root().as<NodeKind::Quantity>();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->value.dim, c.dim);
    // The tolerance scales with values above 1 and stays at 1e-9 below, so 3e9 may differ by 3 and
    // 0.2 by 1e-9.
    EXPECT_NEAR(q->value.value, c.value, 1e-9 * std::max(1.0, std::abs(c.value)));
    // The node must reach the last byte, which shows that the exponent was taken into the
    // quantity.
    EXPECT_EQ(parsed->root().end, std::string_view(c.text).size());
  }
  // Anything that is not a whole power after a unit, or a power after parentheses, stays arithmetic.
  EXPECT_TRUE(Expr::parse("(3 mm)^2", kPlainOptions)->root().as<NodeKind::Binary>());
  EXPECT_TRUE(Expr::parse("3 mm^0.5", kPlainOptions)->root().as<NodeKind::Binary>());
  EXPECT_TRUE(Expr::parse("3 mm^a", kPlainOptions)->root().as<NodeKind::Binary>());
  // After a name the superscript acts as the power operator, so the result is a Binary node and
  // not a quantity.
  EXPECT_TRUE(Expr::parse("a\u00b2", kPlainOptions)->root().as<NodeKind::Binary>());
  // The mismatch is reported by the parser itself, before anything is evaluated.
  EXPECT_EQ(expr_test::parse_message("1 m\u00b2 3 mm"), "Can\u2019t add an area (mm\u00b2) and a length (1 m\u00b2 3 mm).");
  EXPECT_EQ(expr_test::parse_message("\u00b2"), "Missing a number or a name.");
  // Evaluated, an area keeps its dimension through the arithmetic.
  const auto side = ombric_expr::eval::evaluate("sqrt(1 cm\u00b2)", ombric_expr::eval::MapScope{},
                                                quantity::Expect::Length, kPlainOptions);
  // 1 cm² is held as 100 mm², and the square root halves the exponent as well, giving a length of
  // 10 mm.
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->value.value, 10, 1e-12);
  EXPECT_EQ(expr_test::eval_message("100 mm^2", quantity::Expect::Length),
            "That\u2019s an area (mm\u00b2). This needs a length.");
  // The product of two lengths is an area, so the sum 6 mm² + 4 mm² is valid and the entry fails
  // only against the expected length.
  EXPECT_EQ(expr_test::eval_message("2 mm * 3 mm + 4 mm\u00b2", quantity::Expect::Length),
            "That\u2019s an area (mm\u00b2). This needs a length.");
}

}  // namespace
