// Every sentence of the expression language's errors, byte for byte.
#include <gtest/gtest.h>

#include "ombric_expr/error.hpp"

namespace {

using namespace ombric_expr::error;
using ombric_expr::quantity::Dim;
using ombric_expr::quantity::Expect;
using ombric_expr::quantity::Quantity;

// Each row pins one finished sentence, including its curly quotes, no-break spaces and true minus
// sign.
TEST(ErrorText, EveryKind) {
  struct Case {
    ErrorKind kind;
    const char* want;
  };
  // In OutOfRange the first flag picks an upper limit over a lower one and the second makes the
  // limit inclusive, so false, true reads "at least" and true, false reads "less than". In
  // Mismatch the flag picks "add" over "combine". Numbers that lose digits when shown get a "≈":
  // 2.345 appears as ≈2.35, while 2.5 is shown as it is.
  const Case cases[] = {
      {ErrorKind::UnknownUnit{"x"}, "‘x’ isn’t a unit. Try mm, cm, m, in or ft."},
      {ErrorKind::UnknownName{std::nullopt, "w"}, "No parameter named ‘w’."},
      {ErrorKind::UnknownName{"width", "widht"}, "No parameter named ‘widht’. Did you mean width?"},
      {ErrorKind::UnknownFunction{"SIN"}, "‘SIN’ isn’t a function."},
      {ErrorKind::Mismatch{true, {1, 0}, {0, 1}, "1 mm + 30°"}, "Can’t add a length and an angle (1 mm + 30°)."},
      {ErrorKind::Mismatch{false, {2, 0}, {0, 0}, "a - 1"}, "Can’t combine an area (mm²) and a plain number (a - 1)."},
      {ErrorKind::WrongKind{{2, 0}, Expect::Length}, "That’s an area (mm²). This needs a length."},
      {ErrorKind::WrongKind{{1, 0}, Expect::YesNo}, "That’s a length. This needs yes or no."},
      {ErrorKind::NotWhole{2.5}, "A count must be a whole number (2.5). Use round(…)?"},
      {ErrorKind::NotWhole{2.345}, "A count must be a whole number (≈2.35). Use round(…)?"},
      {ErrorKind::NotWhole{12345.5}, "A count must be a whole number (12,345.5). Use round(…)?"},
      {ErrorKind::NotYesNo{0.5}, "This needs yes or no, not 0.5."},
      {ErrorKind::NotYesNo{-3}, "This needs yes or no, not −3."},
      {ErrorKind::Cycle{{"a"}}, "a depends on itself."},
      {ErrorKind::Cycle{{"a", "b"}}, "a and b depend on each other."},
      {ErrorKind::Cycle{{"a", "b", "c"}}, "a, b and c depend on each other."},
      {ErrorKind::OutOfRange{false, true, {0.5, {1, 0}}}, "This must be at least 0.5\u00a0mm."},
      {ErrorKind::OutOfRange{false, false, {0, {1, 0}}}, "This must be more than 0\u00a0mm."},
      {ErrorKind::OutOfRange{true, false, {180, {0, 1}}}, "This must be less than 180°."},
      {ErrorKind::OutOfRange{true, true, {1000, {0, 0}}}, "This must be at most 1,000."},
      {ErrorKind::OutOfRange{true, true, {5, {2, 0}}}, "This must be at most 5."},
      {ErrorKind::Exists{"w", Quantity{12.3456, {1, 0}}}, "‘w’ already exists (≈12.35\u00a0mm). Use it, or pick another name."},
      {ErrorKind::Exists{"w", std::nullopt}, "‘w’ already exists. Use it, or pick another name."},
      {ErrorKind::Reserved{"a constant", "PI"}, "‘PI’ is a constant, so it can’t be a parameter name."},
      {ErrorKind::BadName{"2x"}, "‘2x’ can’t be a name. Start with a letter, then use letters, digits and _."},
      {ErrorKind::DivisionByZero{"a-b"}, "Division by zero (a-b is 0)."},
      {ErrorKind::CantTake{"sin", {1, 0}}, "sin(…) can’t take a length."},
      {ErrorKind::CantTake{"^", {1, 0}}, "A power must be a plain number, not a length."},
      {ErrorKind::Arity{1, 0, "sin"}, "sin(…) takes 1 value, not 0."},
      {ErrorKind::Arity{2, 1, "min"}, "min(…) takes 2 values, not 1."},
      {ErrorKind::CantRaise{{1, 0}, 0.5}, "Can’t raise a length to the power 0.5."},
      {ErrorKind::NoValue{"sqrt(-1)"}, "sqrt(-1) has no value."},
      {ErrorKind::TooLong{128}, "This is too long: 128 characters at most."},
      {ErrorKind::TooDeep{16}, "This nests too deeply: 16 levels at most."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind.display(), c.want);
    // Wrapping the kind with a position must not alter its sentence, so the position here is an
    // arbitrary 0, 0.
    EXPECT_EQ((ExprError{c.kind, 0, 0}).display(), c.want);
  }
}

TEST(ErrorText, SyntaxSentences) {
  struct Case {
    Syntax syntax;
    const char* want;
  };
  // Row order is part of the test, because the loop compares each row's number with the
  // alternative's index. A new syntax error needs its row at the same place as its declaration.
  const Case cases[] = {
      {Syntax::Empty{}, "Type a number, a formula or a parameter name."},
      {Syntax::UnclosedParen{"(1+2"}, "Missing ‘)’ after ‘(1+2’."},
      {Syntax::StrayParen{}, "There’s a ‘)’ without its ‘(’."},
      {Syntax::BadChar{"!"}, "‘!’ can’t go in a formula."},
      {Syntax::MissingOperator{"3"}, "Missing an operator before ‘3’."},
      {Syntax::MissingOperand{"+"}, "Missing a number or a name after ‘+’."},
      {Syntax::MissingUnit{"3"}, "Missing a unit after ‘3’, as in 1 m 3 mm."},
      {Syntax::UnitWithoutNumber{"mm"}, "‘mm’ needs a number before it."},
      {Syntax::ComparisonOutsideIf{}, "Comparisons only go inside if(…)."},
      {Syntax::MisplacedEquals{}, "‘=’ can only start a formula or follow a new name."},
      {Syntax::Expected{"1", "a comparison"}, "Expected a comparison at ‘1’."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].syntax.index(), i);  // declared order
    EXPECT_EQ(cases[i].syntax.display(), cases[i].want);
    // A syntax error also travels inside an ErrorKind, and the conversion has to keep the sentence
    // unchanged.
    EXPECT_EQ(ErrorKind(cases[i].syntax).display(), cases[i].want);
  }
  // With no preceding text to quote, as when an operand is missing at the very start, the "after"
  // part is dropped instead of quoting nothing.
  EXPECT_EQ(Syntax(Syntax::MissingOperand{""}).display(), "Missing a number or a name.");
}

// message() puts the field's name where display() says "This", but only for the kinds whose
// sentence is about the field's limits or needs.
TEST(ErrorText, MessageNamesTheField) {
  const ErrorKind range = ErrorKind::OutOfRange{false, true, {0.5, {1, 0}}};
  EXPECT_EQ(range.message("Depth"), "Depth must be at least 0.5\u00a0mm.");
  const ErrorKind kind = ErrorKind::WrongKind{{0, 1}, Expect::Length};
  // Only the second sentence takes the name. "That’s an angle" speaks of the entered value and
  // stays.
  EXPECT_EQ(kind.message("Distance"), "That’s an angle. Distance needs a length.");
  EXPECT_EQ(kind.display(), "That’s an angle. This needs a length.");
  // Other kinds keep their sentence, "This" included.
  const ErrorKind yes_no = ErrorKind::NotYesNo{2};
  EXPECT_EQ(yes_no.message("Flip"), "This needs yes or no, not 2.");
  // An ExprError passes the field name through to its kind, and its span 3 to 4 leaves no trace in
  // the text.
  EXPECT_EQ(ExprError(range, 3, 4).message("Depth"), "Depth must be at least 0.5\u00a0mm.");
}

// Three fixed points pin the numbering: the first kind, the nested Syntax at 9 and TooDeep at 19.
// Inserting or moving a kind ahead of one of them shifts its index and fails here, even when every
// sentence is still right.
TEST(ErrorText, KindsKeepTheirDeclaredOrder) {
  EXPECT_EQ(ErrorKind(ErrorKind::UnknownUnit{}).index(), 0u);
  EXPECT_EQ(ErrorKind(Syntax::Empty{}).index(), 9u);
  EXPECT_EQ(ErrorKind(ErrorKind::TooDeep{16}).index(), 19u);
}

}  // namespace
