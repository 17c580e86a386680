// Sentences of the expression language's errors.
#include "ombric_expr/error.hpp"

#include <ostream>

#include "ombric_expr/format.hpp"
#include "overloaded.hpp"

namespace ombric_expr::error {
namespace {

using quantity::Dim;

// Turns an error value into one English sentence, without keeping any state. ErrorKind::message
// visits the alternative held and builds its sentence, handing syntax errors on to
// Syntax::display; ErrorKind::display is the same call with this word as the subject. Small
// helpers quote the user's text, write numbers in the shared message style and name dimensions.
// The visitors have no catch-all handler, so a new kind of error won't compile until it has a
// sentence here.
constexpr std::string_view THIS = "This";

// Quoted with typographic single quotes: ‘text’.
std::string quoted(std::string_view text) {
  std::string out = "\u2018";
  out += text;
  out += "\u2019";
  return out;
}

std::string plain_number(double v) { return format::fmt(format::Kind::Plain, format::MESSAGE_STYLE, 0, v); }

// A quantity written by its dimension: lengths and angles with their unit, anything else as a plain number.
std::string quantity_text(const quantity::Quantity& q) {
  // Only these two dimensions print a unit. An area of 6 mm² comes out as the bare number 6.
  const format::Kind k = q.dim == quantity::LENGTH  ? format::Kind::Length
                         : q.dim == quantity::ANGLE ? format::Kind::Angle
                                                     : format::Kind::Plain;
  return format::fmt(k, format::MESSAGE_STYLE, 0, q.value);
}

std::string describe(Dim d) { return Dim::describe(d.length, d.angle); }

// Puts commas between all names but the last, then adds the last after " and ": a, b, c becomes
// "a, b and c". One name stands alone, and an empty list gives an empty string.
std::string join_names(const std::vector<std::string>& names) {
  std::string out;
  // The test adds 1 to i instead of taking 1 from size(), which is unsigned and would wrap to a
  // huge number for an empty list.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() >= 2) out += " and ";
  if (!names.empty()) out += names.back();
  return out;
}

}  // namespace

std::string Syntax::display() const {
  // The handlers spell out std::string because std::visit needs one common return type, and those
  // that return a bare literal would otherwise yield a const char*.
  return std::visit(
      Overloaded{
          [](const Empty&) -> std::string { return "Type a number, a formula or a parameter name."; },
          [](const UnclosedParen& e) -> std::string { return "Missing \u2018)\u2019 after " + quoted(e.text) + "."; },
          [](const StrayParen&) -> std::string { return "There\u2019s a \u2018)\u2019 without its \u2018(\u2019."; },
          [](const BadChar& e) -> std::string { return quoted(e.text) + " can\u2019t go in a formula."; },
          [](const MissingOperator& e) -> std::string { return "Missing an operator before " + quoted(e.text) + "."; },
          [](const MissingOperand& e) -> std::string {
            // With no preceding text to quote, the sentence drops its "after" part instead of
            // showing empty quotes.
            if (e.text.empty()) return "Missing a number or a name.";
            return "Missing a number or a name after " + quoted(e.text) + ".";
          },
          [](const MissingUnit& e) -> std::string {
            return "Missing a unit after " + quoted(e.text) + ", as in 1 m 3 mm.";
          },
          [](const UnitWithoutNumber& e) -> std::string { return quoted(e.text) + " needs a number before it."; },
          [](const ComparisonOutsideIf&) -> std::string { return "Comparisons only go inside if(\u2026)."; },
          [](const MisplacedEquals&) -> std::string {
            return "\u2018=\u2019 can only start a formula or follow a new name.";
          },
          [](const Expected& e) -> std::string { return "Expected " + e.expected + " at " + quoted(e.found) + "."; },
      },
      value);
}

std::string ErrorKind::display() const { return message(THIS); }

// The field becomes the subject in just two sentences, the one about a wrong kind and the one
// about a bound; the others ignore it. For the field "Width", a wrong kind ends in "Width needs a
// length."
std::string ErrorKind::message(std::string_view field) const {
  const std::string subject(field);
  return std::visit(
      Overloaded{
          [](const UnknownUnit& e) -> std::string {
            return quoted(e.word) + " isn\u2019t a unit. Try mm, cm, m, in or ft.";
          },
          [](const UnknownName& e) -> std::string {
            // The suggestion is optional: evaluation fills it from name::nearest, which returns
            // none when no known name is close enough.
            std::string out = "No parameter named " + quoted(e.name) + ".";
            if (e.suggestion) out += " Did you mean " + *e.suggestion + "?";
            return out;
          },
          [](const UnknownFunction& e) -> std::string { return quoted(e.name) + " isn\u2019t a function."; },
          [](const Mismatch& e) -> std::string {
            // The add flag is false for a subtraction, so that case reads "Can't combine" where an
            // addition reads "Can't add".
            return std::string("Can\u2019t ") + (e.add ? "add " : "combine ") + describe(e.left) + " and " +
                   describe(e.right) + " (" + e.text + ").";
          },
          [&](const WrongKind& e) -> std::string {
            return "That\u2019s " + describe(e.dim) + ". " + subject + " needs " +
                   std::string(quantity::label(e.expect)) + ".";
          },
          [](const NotWhole& e) -> std::string {
            return "A count must be a whole number (" + plain_number(e.value) + "). Use round(\u2026)?";
          },
          [](const NotYesNo& e) -> std::string { return "This needs yes or no, not " + plain_number(e.value) + "."; },
          [](const Cycle& e) -> std::string {
            // A parameter that leads back to itself alone needs the singular verb; longer cycles
            // are listed through join_names.
            if (e.names.size() == 1) return e.names[0] + " depends on itself.";
            return join_names(e.names) + " depend on each other.";
          },
          [&](const OutOfRange& e) -> std::string {
            // Two flags select the wording: upper tells a maximum from a minimum, and inclusive
            // tells whether the bound itself is allowed. An upper bound that is not inclusive
            // gives "less than".
            const char* relation = e.upper ? (e.inclusive ? "at most" : "less than")
                                           : (e.inclusive ? "at least" : "more than");
            return subject + " must be " + relation + " " + quantity_text(e.bound) + ".";
          },
          [](const Syntax& e) -> std::string { return e.display(); },
          [](const Exists& e) -> std::string {
            // The existing value is shown in parentheses only when the error carries one.
            if (e.value)
              return quoted(e.name) + " already exists (" + quantity_text(*e.value) +
                     "). Use it, or pick another name.";
            return quoted(e.name) + " already exists. Use it, or pick another name.";
          },
          [](const Reserved& e) -> std::string {
            return quoted(e.name) + " is " + e.phrase + ", so it can\u2019t be a parameter name.";
          },
          [](const BadName& e) -> std::string {
            return quoted(e.name) + " can\u2019t be a name. Start with a letter, then use letters, digits and _.";
          },
          [](const DivisionByZero& e) -> std::string { return "Division by zero (" + e.text + " is 0)."; },
          [](const CantTake& e) -> std::string {
            // Evaluation reports an exponent that has a dimension under the function name "^". It
            // gets its own sentence because a power isn't written as a call with parentheses.
            if (e.function == "^") return "A power must be a plain number, not " + describe(e.dim) + ".";
            return e.function + "(\u2026) can\u2019t take " + describe(e.dim) + ".";
          },
          [](const Arity& e) -> std::string {
            // Only an expected count of 1 takes the singular: "takes 1 value, not 2", but "takes 2
            // values, not 1".
            return e.function + "(\u2026) takes " + std::to_string(e.expected) + " value" +
                   (e.expected == 1 ? "" : "s") + ", not " + std::to_string(e.given) + ".";
          },
          [](const CantRaise& e) -> std::string {
            return "Can\u2019t raise " + describe(e.dim) + " to the power " + plain_number(e.power) + ".";
          },
          [](const NoValue& e) -> std::string { return e.text + " has no value."; },
          [](const TooLong& e) -> std::string {
            return "This is too long: " + std::to_string(e.limit) + " characters at most.";
          },
          [](const TooDeep& e) -> std::string {
            return "This nests too deeply: " + std::to_string(e.limit) + " levels at most.";
          },
      },
      value);
}

// The brackets show a half-open byte range: an error covering bytes 3 to 6 ends in "[3, 7)".
std::ostream& operator<<(std::ostream& os, const ExprError& e) {
  return os << e.display() << " [" << e.start << ", " << e.end << ")";
}

}  // namespace ombric_expr::error
