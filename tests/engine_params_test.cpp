// Typed parameter values and parameter table edits on small parts: stored and display forms, form fields,
// refusals with their suggestions, live readings, new parameters, change sentences, writes into the table
// or the active configuration, and what a parameter drives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../src/engine/params/units.hpp"
#include "base/white_space.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params {
namespace {

using ombric_part::feature::FeatureKind;
using ombric_part::feature::LengthUnit;
using ombric_part::part::Part;

// Displayed quantities join number and unit with a no-break space, so an expected text built with
// an ordinary space would not match.
constexpr const char* NBSP = "\u00a0";
// The whole sentence is kept here because refusals are compared in full, down to the middle dot
// and the Unicode operator signs.
const std::string CANT_YET =
    "That formula can't be used here yet \u00b7 type a number with its unit, or a formula of + \u2212 \u00d7 \u00f7, "
    "names and units";

// Sets the unit first, then adds the parameters in list order, so a formula can name the ones
// before it. A refused formula throws, which ends the test with the part's own message instead of
// letting it run on a half-filled table.
Part part_with(LengthUnit unit, std::initializer_list<std::pair<const char*, const char*>> params) {
  Part part = Part::new_();
  part.state.meta.units = unit;
  for (const auto& [name, formula] : params) {
    if (auto done = part.set_param(name, formula); !done) throw std::runtime_error(done.error());
  }
  return part;
}

}  // namespace

// GoogleTest finds this through argument-dependent lookup in the namespace of Reading. That lookup
// does not look inside an unnamed namespace, which is why the unnamed namespace is closed above
// and opened again below.
void PrintTo(const Reading& r, std::ostream* os) { *os << static_cast<int>(r.is) << " " << r.text; }

namespace {

// Wraps a sentence as a failed Entry, so one EXPECT_EQ checks both that the entry was refused and
// the exact wording.
Entry refused(std::string sentence) { return std::unexpected(std::move(sentence)); }

// The unit added to a bare number comes from the kind of the parameter being edited: "10" becomes
// "10 in" for the length w, while "30" becomes "30 deg" for the angle turn in the same inch part.
TEST(TypedValues, BareNumbersTakeTheDocumentUnitOrDegreesAndSignsAreStoredAscii) {
  const Part inch = part_with(LengthUnit::Inch, {{"w", "1 in"}, {"turn", "10 deg"}});
  const Part mm = part_with(LengthUnit::Millimeter, {{"w", "1 mm"}, {"a", "4 mm"}, {"b", "2 mm"}});
  EXPECT_EQ(entry(inch, "w", "10"), Entry("10 in"));
  EXPECT_EQ(entry(mm, "w", "10"), Entry("10 mm"));
  EXPECT_EQ(entry(inch, "turn", "30"), Entry("30 deg"));
  EXPECT_EQ(shown_formula("30 deg"), "30\u00b0");
  // Typed Unicode operators are stored as - * /, and shown_formula turns them back for display. A
  // formula made of names gets no unit added, since a and b bring their own.
  EXPECT_EQ(entry(mm, "w", "a \u2212 b \u00d7 3 \u00f7 2"), Entry("a - b * 3 / 2"));
  EXPECT_EQ(shown_formula("a - b * 3 / 2"), "a \u2212 b \u00d7 3 \u00f7 2");
  // A decimal comma is a point.
  EXPECT_EQ(entry(mm, "w", "1,5"), Entry("1.5 mm"));
  // A comma followed by exactly three digits can be a decimal or a thousands separator, and the
  // two readings differ by a factor of 1000, so the entry asks. "1,5" has only one sensible
  // reading and is accepted.
  EXPECT_EQ(entry(mm, "w", "1,500"),
            refused("\u20181,500\u2019 could be 1.500 or 1500 \u00b7 type the one you mean"));
  EXPECT_EQ(kind(inch, "w"), Kind::Length);
  EXPECT_EQ(kind(inch, "turn"), Kind::Angle);
  // An unknown name is not an error here; it reports Any, the same answer as for a parameter that
  // is neither a length nor an angle.
  EXPECT_EQ(kind(inch, "nobody"), Kind::Any);
}

// A form field gets a number plus an optional formula. The formula is kept only when the text
// names a parameter, because only then is there something to follow later.
TEST(TypedValues, FieldsGiveValuesInDocumentUnitsOrDegreesAndAFormulaOnlyWithNames) {
  const Part inch = part_with(LengthUnit::Inch, {{"a", "10 in"}});
  EXPECT_EQ(field_entry(inch, "25.4", Kind::Length), FieldEntry(FieldValue{25.4, std::nullopt}));
  // a is 10 in, so the value is 10 / 2 = 5 in document units, and the typed text stays beside it
  // as the formula.
  EXPECT_EQ(field_entry(inch, "a/2", Kind::Length), FieldEntry(FieldValue{5, "a/2"}));
  // 254 mm / 25.4 = 10 in. The text names no parameter, so the converted number is all that
  // remains of it.
  EXPECT_EQ(field_entry(inch, "254 mm", Kind::Length), FieldEntry(FieldValue{10, std::nullopt}));
  EXPECT_EQ(field_entry(inch, "45", Kind::Angle), FieldEntry(FieldValue{45, std::nullopt}));
  EXPECT_EQ(field_entry(inch, "3", Kind::Any), FieldEntry(FieldValue{3, std::nullopt}));
  // A length offered to an angle field must fail. The wording is left open here, and only an empty
  // message would be wrong.
  const auto wrong = field_entry(inch, "a", Kind::Angle);
  ASSERT_FALSE(wrong);
  EXPECT_FALSE(wrong.error().empty());
}

// The suggestion is the nearest existing name by edit distance, and a name too far from all of
// them gets general advice instead. "Widht" is two edits from Width and "width" is one, while
// "zzzz" shares no letter with any name in the table.
TEST(TypedValues, RefusalsNameTheTrouble) {
  const Part part = part_with(LengthUnit::Millimeter, {{"Width", "10 mm"}, {"ab1", "1 mm"}, {"ab2", "2 mm"}, {"x", "1 mm"}});
  EXPECT_EQ(entry(part, "x", "Widht"), refused("No parameter named 'Widht'. Did you mean Width?"));
  EXPECT_EQ(entry(part, "x", "width * 2"), refused("No parameter named 'width'. Did you mean Width?"));
  EXPECT_EQ(entry(part, "x", "zzzz + 1 mm"), refused("No parameter named 'zzzz'. Type a number, or a parameter's name"));
  // Equal distances: the first name in order.
  EXPECT_EQ(entry(part, "x", "ab"), refused("No parameter named 'ab'. Did you mean ab1?"));
  EXPECT_EQ(entry(part, "x", "x * 2"), refused("x can't follow itself \u00b7 type a number, or a formula of other names"));
  // The best suggestion for this typo is Width, the very parameter being edited. Taking it would
  // lead straight to the self-reference refusal, so the sentence adds that warning at once.
  EXPECT_EQ(entry(part, "Width", "Widht + 1 mm"),
            refused("No parameter named 'Widht'. Did you mean Width? \u00b7 Width can't follow itself"));
  // A foot mark evaluates in the expression language but can't be stored.
  EXPECT_EQ(entry(part, "x", "3\u2032"), refused(CANT_YET));
  // The expression language's own sentence for anything else.
  const auto bad = entry(part, "x", "2 +");
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
}

// The chain is a, then b = a * 2, then c = b + 1 mm. Giving a formula to a must therefore refuse b
// directly and c through b, while d stands outside the chain and may follow c.
TEST(TypedValues, AFormulaNamingAParameterThatFollowsThisOneIsACycle) {
  const Part part = part_with(LengthUnit::Millimeter, {{"a", "10 mm"}, {"b", "a * 2"}, {"c", "b + 1 mm"}, {"d", "3 mm"}});
  EXPECT_EQ(entry(part, "a", "b * 2"),
            refused("a can't follow b: b already follows a \u00b7 type a number, or a formula of other names"));
  // The refusal names c, the operand that closes the loop, and not d, which comes first in the
  // text but is harmless.
  EXPECT_EQ(entry(part, "a", "d + c"),
            refused("a can't follow c: c already follows a \u00b7 type a number, or a formula of other names"));
  EXPECT_EQ(entry(part, "d", "c * 2"), Entry("c * 2"));
}

// Division by zero is tried with bare numbers, with parameters and with units, because z is a
// valid 0 mm and the trouble appears only when the formula is evaluated. 0/0 gives NaN and w/z
// gives infinity; both must be refused.
TEST(TypedValues, NothingThatIsNotANumberIsEverStored) {
  const Part part = part_with(LengthUnit::Millimeter, {{"z", "0 mm"}, {"w", "1 mm"}});
  for (const char* text : {"0/0", "z/z", "w/z", "0 mm/0"}) {
    EXPECT_FALSE(entry(part, "w", text)) << text;
    EXPECT_FALSE(field_entry(part, text, Kind::Length)) << text;
    EXPECT_FALSE(field_entry(part, text, Kind::Any)) << text;
  }
  // The agreement test itself never passes a NaN or an infinity.
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // The finite rows fix the tolerance. 1e9 against 1e9 + 1 agrees, so it grows with the size of
  // the numbers; 0 against 1e-9 agrees but against 1e-7 does not, so a small absolute allowance
  // applies near zero. Two equal infinities still disagree.
  struct {
    double ours, theirs;
    bool agree;
  } const cases[] = {{1, 1, true},           {1e9, 1e9 + 1, true}, {0, 1e-9, true},   {0, 1e-7, false},
                     {nan, nan, false},      {nan, 1, false},      {1, nan, false},   {inf, inf, false},
                     {inf, 1, false},        {1, inf, false},      {-inf, -inf, false}};
  for (const auto& c : cases) EXPECT_EQ(units::agree(c.ours, c.theirs), c.agree) << c.ours << " " << c.theirs;
}

// Blank text and a bare number give the default Reading, since there is no result to add to what
// was typed. A unit is enough to bring the reading out, so "12.5" shows nothing but "12.5 mm"
// shows "= 12.5 mm".
TEST(TypedValues, ReadingsShowTheValueOfAFormulaOnly) {
  const Part part = part_with(LengthUnit::Millimeter, {{"a", "10 mm"}, {"b", "1 mm"}});
  EXPECT_EQ(reading(part, "b", ""), Reading{});
  EXPECT_EQ(reading(part, "b", "  "), Reading{});
  EXPECT_EQ(reading(part, "b", "12.5"), Reading{});
  EXPECT_EQ(reading(part, "b", " 12.5 "), Reading{});
  EXPECT_EQ(reading(part, "b", "a*2"), (Reading{Reading::Is::Shows, std::string("= 20") + NBSP + "mm"}));
  EXPECT_EQ(reading(part, "b", "12.5 mm"), (Reading{Reading::Is::Shows, std::string("= 12.5") + NBSP + "mm"}));
  EXPECT_EQ(reading(part, "b", "q"), (Reading{Reading::Is::Refused, "No parameter named 'q'. Did you mean a?"}));
  EXPECT_EQ(reading(part, "b", "qqqq"),
            (Reading{Reading::Is::Refused, "No parameter named 'qqqq'. Type a number, or a parameter's name"}));
}

// The number passed in is already in the document unit, or in degrees for an angle, so it is
// written without conversion. 0.1 must come out as "0.1" and not with the long tail of its binary
// value, and the unitless n stays without a unit.
TEST(TypedValues, ScrubbedValuesAreWrittenShortestWithTheUnit) {
  const Part cm = part_with(LengthUnit::Centimeter, {{"w", "1 cm"}, {"t", "5 deg"}, {"n", "3"}});
  EXPECT_EQ(scrub_entry(cm, "w", 12.5), Entry("12.5 cm"));
  EXPECT_EQ(scrub_entry(cm, "w", 0.1), Entry("0.1 cm"));
  EXPECT_EQ(scrub_entry(cm, "t", 30), Entry("30 deg"));
  EXPECT_EQ(scrub_entry(cm, "n", 4), Entry("4"));
}

TEST(TypedValues, CurrentValuesAndTheirDisplay) {
  Part part = part_with(LengthUnit::Inch, {{"a", "10 in"}, {"t", "30 deg"}, {"n", "2.5"}, {"area", "a * a"}});
  // Writes straight into the table, past set_param, to put a formula in place that has no value
  // because q does not exist. The checks on "bad" below rely on it.
  part.state.params.edit()["bad"] = "q + 1";
  // Lengths come back in millimetres whatever the document unit: 10 in * 25.4 = 254. value_text
  // converts back to the document unit for display.
  EXPECT_EQ(grammar_value(part, "a"), (std::pair{Kind::Length, 254.0}));
  EXPECT_EQ(value_text(part, "a"), std::string("10") + NBSP + "in");
  ASSERT_TRUE(grammar_value(part, "t"));
  EXPECT_NEAR(grammar_value(part, "t")->second, 30, 1e-12);
  EXPECT_EQ(value_text(part, "t"), "30\u00b0");
  EXPECT_EQ(value_text(part, "n"), "2.5");
  // The area has a value but is neither length nor angle, so its kind is Any. The broken formula
  // below reports Any too, so the kind alone does not tell whether a value exists.
  EXPECT_EQ(kind(part, "area"), Kind::Any);
  EXPECT_EQ(grammar_value(part, "bad"), std::nullopt);
  EXPECT_EQ(value_text(part, "bad"), std::nullopt);
  EXPECT_EQ(kind(part, "bad"), Kind::Any);

  using U = ombric_part::feature::LengthUnit;
  // Length values here are in millimetres and are converted for display: 125 becomes 12.5 cm. A
  // rounded result is marked, as with 12.345 becoming ≈12.35, while an exact one is not. 12345678
  // mm is 12345.678 m, with a narrow no-break space grouping the thousands.
  struct {
    U unit;
    Kind kind;
    double value;
    const char* display;
  } const cases[] = {
      {U::Millimeter, Kind::Length, 20, "20\u00a0mm"},
      {U::Millimeter, Kind::Length, 12.345, "\u224812.35\u00a0mm"},
      {U::Inch, Kind::Length, 25.4, "1\u00a0in"},
      {U::Centimeter, Kind::Length, 125, "12.5\u00a0cm"},
      {U::Millimeter, Kind::Length, -3, "\u22123\u00a0mm"},
      {U::Meter, Kind::Length, 12345678, "12\u202f345.678\u00a0m"},
      {U::Millimeter, Kind::Angle, 30, "30\u00b0"},
      {U::Millimeter, Kind::Any, 2.5, "2.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.unit, c.kind, c.value).display(), c.display) << c.value;
}

// An area is shown with its unit, and what is shown can be typed back without losing the dimension.
TEST(TypedValues, AnAreaIsShownWithItsUnitAndTypedBack) {
  struct Case {
    LengthUnit unit;
    const char* side;
    const char* shown;
    const char* typed;
    const char* stored;
    double value;  // in document units²
  } const cases[] = {
      {LengthUnit::Millimeter, "10 mm", "100\u00a0mm\u00b2", "120 mm\u00b2", "120 mm^2", 120},
      {LengthUnit::Inch, "10 in", "100\u00a0in\u00b2", "120 in^2", "120 in^2", 120},
      {LengthUnit::Centimeter, "2 cm", "4\u00a0cm\u00b2", "3 cm * 4 cm", "3 cm * 4 cm", 12},
      {LengthUnit::Inch, "1 in", "1\u00a0in\u00b2", "645.16 mm^2", "645.16 mm^2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // side is the probe for the dimension. The square root of a squared length is a length, so if
    // area were ever stored as a plain number, the kind of side would change.
    Part part = part_with(c.unit, {{"a", c.side}, {"area", "a * a"}, {"side", "sqrt(area)"}});
    const auto shown_text = value_text(part, "area");
    ASSERT_TRUE(shown_text);
    EXPECT_EQ(*shown_text, c.shown);
    // The shown text itself reads back to the same formula value.
    const auto again = entry(part, "area", *shown_text);
    ASSERT_TRUE(again) << again.error();
    // Storing the shown text cuts area loose from a: it now holds a literal such as 100 mm², and
    // the display must still be the same.
    ASSERT_TRUE(part.set_param("area", *again));
    EXPECT_EQ(value_text(part, "area"), std::optional<std::string>(c.shown));
    const auto typed = entry(part, "area", c.typed);
    ASSERT_EQ(typed, Entry(c.stored));
    ASSERT_TRUE(part.set_param("area", *typed));
    EXPECT_EQ(kind(part, "side"), Kind::Length);  // the area kept its dimension
    EXPECT_EQ(kind(part, "area"), Kind::Any);
    const auto value = part.param_quantities().at("area");
    ASSERT_TRUE(value && value->dim);
    EXPECT_EQ(value->dim->length, 2);
    // Checked in document units squared, with a tolerance relative to the value. In the last row
    // 645.16 mm² is 25.4 * 25.4, which is 1 in².
    EXPECT_NEAR(value->value, c.value, 1e-9 * c.value);
  }
  // An area can't be typed for a length, nor a length into an area field of a form.
  const Part mm = part_with(LengthUnit::Millimeter, {{"w", "1 mm"}});
  EXPECT_FALSE(entry(mm, "w", "100 mm\u00b2"));
  // Any in a field means a plain number, as the bare 3 in the fields test shows, so a squared
  // length is refused there as well.
  EXPECT_FALSE(field_entry(mm, "100 mm\u00b2", Kind::Any));
}

// Defining a configuration changes nothing yet; its override takes effect once it is activated. A
// name the part does not have gives nullopt.
TEST(TypedValues, ConfigurationOverridesAreTheFormulasInForce) {
  Part part = part_with(LengthUnit::Millimeter, {{"w", "10 mm"}});
  EXPECT_EQ(expr_now(part.state, "w"), "10 mm");
  ASSERT_TRUE(part.set_config("Big", std::vector<std::pair<std::string, std::string>>{{"w", "20 mm"}}));
  EXPECT_EQ(expr_now(part.state, "w"), "10 mm");
  ASSERT_TRUE(part.activate_config("Big"));
  EXPECT_EQ(expr_now(part.state, "w"), "20 mm");
  EXPECT_EQ(expr_now(part.state, "none"), std::nullopt);
}

// Every string within two single-character edits of `from` over the alphabet, by breadth-first search.
std::set<std::string> within(const std::string& from, int steps, const std::string& alphabet) {
  // seen collects everything reached so far, and ring holds the strings made in the latest step.
  // With one step from "a" over "ab" the result is "", "a", "b", "aa", "ab" and "ba".
  std::set<std::string> seen{from}, ring{from};
  for (int s = 0; s < steps; ++s) {
    std::set<std::string> next;
    for (const auto& t : ring) {
      // i runs one past the last character so that insertion at the end is covered; deletion and
      // replacement need a character at i and are skipped there.
      for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i < t.size()) next.insert(t.substr(0, i) + t.substr(i + 1));
        for (char c : alphabet) {
          next.insert(t.substr(0, i) + c + t.substr(i));
          if (i < t.size()) next.insert(t.substr(0, i) + c + t.substr(i + 1));
        }
      }
    }
    // next has to be copied into seen before it is moved into ring. Strings met before are not
    // filtered out, which costs some repeated work but does not change the set.
    for (const auto& t : next) seen.insert(t);
    ring = std::move(next);
  }
  return seen;
}

// Checks the distance against an independent search. The fixed seed makes a failure repeatable,
// and words of 0 to 4 letters over two letters keep the two-step sets small while still covering
// the empty word.
TEST(TypedValues, EditDistanceAgreesWithASearchOverSingleEdits) {
  std::mt19937 rng(151);
  const std::string alphabet = "ab";
  for (int round = 0; round < 40; ++round) {
    std::string a;
    for (std::size_t n = rng() % 5; n > 0; --n) a += alphabet[rng() % 2];
    const auto one = within(a, 1, alphabet), two = within(a, 2, alphabet);
    for (const auto& b : two) {
      // two also contains a itself and all of one, so the smallest distance has to be tested
      // first.
      const std::size_t expected = b == a ? 0 : one.contains(b) ? 1 : 2;
      ASSERT_EQ(edits(a, b), expected) << a << " / " << b;
      ASSERT_EQ(edits(b, a), expected);
    }
    // Anything the search did not reach is further away.
    std::string far = a + "bbb";
    // The lengths differ by three, so at least three insertions are needed, and appending "bbb"
    // shows that three are enough.
    EXPECT_EQ(edits(a, far), 3U);
  }
  // Counted in characters, not bytes; a swap of neighbours is two edits.
  EXPECT_EQ(edits("\u00e4b", "ab"), 1U);
  EXPECT_EQ(edits("ab", "ba"), 2U);
}

TEST(TableEdits, NewNamesAndValues) {
  const Part part = part_with(LengthUnit::Millimeter, {{"Width", "10 mm"}});
  struct {
    const char* name;
    std::optional<std::string> refusal;
  } const names[] = {
      {"", "Name the parameter first"},
      {"Width", "Width \u00b7 that name is taken \u00b7 pick another"},
      {"width", std::nullopt},
      {"2x", "\u201c2x\u201d \u00b7 a name starts with a letter or _ and has only letters, digits and _"},
      {"a b", "\u201ca b\u201d \u00b7 a name starts with a letter or _ and has only letters, digits and _"},
      {"sin", "sin \u00b7 that is a function or unit name \u00b7 pick another"},
      {"mm", "mm \u00b7 that is a function or unit name \u00b7 pick another"},
      {"_k2", std::nullopt},
  };
  for (const auto& c : names) {
    const auto checked = new_name(part, c.name);
    // Turns the check into an optional error, so accepted and refused names go through the same
    // comparison.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error()), c.refusal) << c.name;
  }

  EXPECT_EQ(added(part, "k", " "), std::unexpected(std::string("Type its value: a number with its unit, or a formula")));
  EXPECT_EQ(added(part, "k", "5"), (Added{"5 mm", std::string("k = 5") + NBSP + "mm"}));
  EXPECT_EQ(added(part, "k", "30 deg"), (Added{"30 deg", "k = 30\u00b0"}));
  // The parentheses make the unit apply to the whole result. Without them, "3 * 4 mm" would tie it
  // to the 4 alone.
  EXPECT_EQ(added(part, "k", "3 * 4"), (Added{"(3 * 4) mm", std::string("k = 12") + NBSP + "mm"}));
  // A formula that names a parameter is announced in its display form, without a computed value.
  EXPECT_EQ(added(part, "k", "Width / 2"), (Added{"Width / 2", "k = Width \u00f7 2"}));
  // All three kinds refuse: the length attempt's sentence.
  EXPECT_EQ(added(part, "k", "Widht"), std::unexpected(std::string("No parameter named 'Widht'. Did you mean Width?")));
}

// A literal is compared by value, so 10.0 mm and 1 cm both equal the stored 10 mm. A formula is
// not: "a" is also worth 10 mm, but w would then follow a, and replacing a*2 with 20 mm would end
// such a link.
TEST(TableEdits, UnchangedAndTheChangeSentence) {
  Part part = part_with(LengthUnit::Millimeter, {{"w", "10 mm"}, {"a", "10 mm"}, {"twice", "a*2"}, {"b", "12 mm"}});
  struct {
    const char* name;
    const char* formula;
    bool same;
  } const cases[] = {
      {"w", "10 mm", true},     {"w", "  10 mm ", true}, {"w", "10.0 mm", true}, {"w", "1 cm", true},
      {"w", "12 mm", false},    {"w", "10 deg", false},  {"w", "a", false},       {"twice", "a*2", true},
      {"twice", "20 mm", false}, {"nobody", "1 mm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(unchanged(part, c.name, c.formula), c.same) << c.name << " " << c.formula;

  // The unit is written once, after the new value. When the new formula names parameters, the
  // formula is shown and its value follows in parentheses, as in a − b giving 10 − 12 = −2.
  EXPECT_EQ(step(part, "w", "12 mm"), std::string("w 10 \u2192 12") + NBSP + "mm");
  EXPECT_EQ(step(part, "w", "b"), std::string("w 10 \u2192 b (12") + NBSP + "mm)");
  EXPECT_EQ(step(part, "w", "a - b"), std::string("w 10 \u2192 a \u2212 b (\u22122") + NBSP + "mm)");
  EXPECT_EQ(step(part, "nobody", "1 mm"), std::nullopt);
  EXPECT_EQ(step(part, "w", "q"), std::nullopt);
  // change is handed both numbers, so it needs no formula to evaluate, and it marks the rounded
  // 12.3456 as ≈12.35.
  EXPECT_EQ(change(part, "w", std::nullopt, Kind::Length, 10, 12.3456), std::string("w 10 \u2192 \u224812.35") + NBSP + "mm");
  EXPECT_EQ(stays(part, "w"), std::string("w stays 10") + NBSP + "mm");
  EXPECT_EQ(set_to(part, "twice"), std::string("twice = 20") + NBSP + "mm");
  EXPECT_EQ(stays(part, "nobody"), std::nullopt);
}

TEST(TableEdits, WritesGoToTheActiveConfigurationWhenThereIsOne) {
  Part part = part_with(LengthUnit::Millimeter, {{"w", "10 mm"}, {"h", "5 mm"}});
  ASSERT_TRUE(write(part, "w", "11 mm"));
  EXPECT_EQ(part.state.params->at("w"), "11 mm");
  // Taken after the first write, so that the count below covers only the three edits that follow.
  const auto undo = part.undo.size();

  ASSERT_TRUE(part.set_config("Big", std::vector<std::pair<std::string, std::string>>{{"w", "20 mm"}}));
  ASSERT_TRUE(part.activate_config("Big"));
  ASSERT_TRUE(write(part, "h", "7 mm"));
  // Defining the configuration, activating it and writing h make one undo step each. A write into
  // a configuration therefore counts as a single step.
  EXPECT_EQ(part.undo.size(), undo + 3);
  EXPECT_EQ(part.state.params->at("h"), "5 mm");
  // h had no override in Big, so the write adds one and leaves w alone; the base table keeps h at
  // 5 mm.
  EXPECT_EQ(part.state.configs->at("Big"), (ombric_part::params::Params{{"h", "7 mm"}, {"w", "20 mm"}}));
  ASSERT_TRUE(write(part, "w", "21 mm"));
  EXPECT_EQ(part.state.configs->at("Big").at("w"), "21 mm");
  EXPECT_EQ(part.state.params->at("w"), "11 mm");

  // A refused write leaves the part alone.
  const auto before = part.state;
  EXPECT_FALSE(write(part, "w", "nope * 2"));
  EXPECT_TRUE(part.state == before);
}

// A sketch with one dimension bound to `s`, extruded by `e`; b follows a, s follows b; the extrusion's
// distance follows e. Built.
struct DrivenPart {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t loose = 0;
  std::uint64_t extrude = 0;

  // Failures throw because GoogleTest's ASSERT macros return from the function and cannot be used
  // in a constructor.
  DrivenPart() {
    for (const auto& [n, f] : {std::pair{"a", "10 mm"}, {"b", "a * 2"}, {"s", "b"}, {"e", "5 mm"}, {"lone", "1 mm"},
                               {"u", "b + a"}}) {
      if (!part.set_param(n, f)) throw std::runtime_error(n);
    }
    using Relation = ombric_sketch::model::Constraint;
    ombric_sketch::model::Sketch s;
    const auto line = [&](double x0, double y0, double x1, double y1) { return s.add_line(x0, y0, x1, y1); };
    // Four lines with shared corners close a 20 by 10 rectangle, which gives the extrusion its
    // region. The right side is kept by id because the dimension goes on it.
    line(0, 0, 20, 0);
    const auto side = line(20, 0, 20, 10);
    line(20, 10, 0, 10);
    line(0, 10, 0, 0);
    const auto& l = std::get<ombric_sketch::model::Entity::Line>(s.entities.get(side)->kind);
    const auto height = *s.add_constraint(Relation{Relation::Distance{l.start, l.end, 10}});
    sketch = part.add_sketch("", s, {});
    // A dimension is bound under "d" followed by its constraint id. s resolves through b to a * 2
    // = 20 mm, although the side was drawn 10 long.
    if (!part.bind(sketch, "d" + std::to_string(height), "s")) throw std::runtime_error("bind");
    ombric_sketch::model::Sketch other;
    // A single open line encloses no region, so this sketch is a feature that lone drives without
    // any body resulting from it.
    const auto only = other.add_line(0, 0, 5, 0);
    const auto& o = std::get<ombric_sketch::model::Entity::Line>(other.entities.get(only)->kind);
    const auto length = *other.add_constraint(Relation{Relation::Distance{o.start, o.end, 5}});
    loose = part.add_sketch("", other, {});
    if (!part.bind(loose, "d" + std::to_string(length), "lone")) throw std::runtime_error("bind loose");
    // The region key used below is read from the results, so the sketches must be rebuilt before
    // the extrusion can be described.
    part.rebuild();
    FeatureKind::Extrude e;
    e.sketch = sketch;
    e.regions = {part.results.at(0).regions.at(0).key};
    e.distance = 5;
    extrude = part.add("", e);
    // Binding to e + a, worth 5 + 10 = 15 mm, is what lets a reach the extrusion without going
    // through the sketch.
    if (!part.bind(extrude, "distance", "e + a")) throw std::runtime_error("bind extrude");
    part.rebuild();
  }
};

TEST(TableEdits, WhatAParameterDrives) {
  DrivenPart f;
  // Results follow the order in which features were added: sketch, loose sketch, extrusion. If the
  // extrusion had failed, the body checks below would mean nothing.
  ASSERT_FALSE(f.part.results.at(2).error) << f.part.results[2].error->message;
  const ombric_part::feature::BodyKey body{f.extrude, 0};
  // a reaches the extrusion directly and the sketch through b and s; each once, in order of discovery.
  EXPECT_EQ(driven(f.part, "a"), (std::vector<std::uint64_t>{f.extrude, f.sketch}));
  EXPECT_EQ(driven(f.part, "s"), std::vector<std::uint64_t>{f.sketch});
  EXPECT_EQ(driven(f.part, "u"), std::vector<std::uint64_t>{});
  // The sketch makes no body, but the extrusion built on it does.
  EXPECT_EQ(driven_parts(f.part, "s"), std::vector<ombric_part::feature::BodyKey>{body});
  EXPECT_EQ(driven_parts(f.part, "a"), std::vector<ombric_part::feature::BodyKey>{body});
  EXPECT_EQ(driven_parts(f.part, "lone"), std::vector<ombric_part::feature::BodyKey>{});

  EXPECT_EQ(drives(f.part, "a"), "drives 2 features in 1 part");
  // lone drives the loose sketch, which yields no body, so the sentence counts a feature but no
  // part.
  EXPECT_EQ(drives(f.part, "lone"), "drives 1 feature in 0 parts");
  // u follows other parameters but nothing uses it yet, so there is no sentence. Once v uses it,
  // the single follower is named; with v2 as well, followers are only counted.
  EXPECT_EQ(drives(f.part, "u"), std::nullopt);
  ASSERT_TRUE(f.part.set_param("v", "u * 2"));
  EXPECT_EQ(drives(f.part, "u"), "v follows it");
  ASSERT_TRUE(f.part.set_param("v2", "u * 3"));
  EXPECT_EQ(drives(f.part, "u"), "2 parameters follow it");
}

}  // namespace
}  // namespace tarnel_fe::engine::params

namespace tarnel_fe::engine::params {
namespace {

// Found by fuzzing: 1e308 in an inch design is no value on Enter, so its reading refuses it too; sixteen
// signs before a number nest one level too deep once stored with their unit, so the entry refuses them.
TEST(TypedValues, ReadingsRefuseWhatEntriesRefuseAndStoredFormsReadAgain) {
  const Part inch = part_with(LengthUnit::Inch, {{"a", "1 in"}, {"b", "1 in"}});
  // One inch is 25.4 mm, so 1e308 in would be 2.54e309 mm, beyond the largest double of about
  // 1.8e308.
  const auto big = entry(inch, "b", "1e308");
  ASSERT_FALSE(big);
  EXPECT_EQ(reading(inch, "b", "1e308"), (Reading{Reading::Is::Refused, big.error()}));
  EXPECT_FALSE(field_entry(inch, "1e308", Kind::Length));
  const Part mm = part_with(LengthUnit::Millimeter, {{"a", "10 mm"}, {"b", "1 mm"}});
  const std::string signs = std::string(16, '-') + "0";
  const auto nested = entry(mm, "b", signs);
  // The streamed value is evaluated only when the assertion fails, which is exactly when nested
  // holds one to read.
  ASSERT_FALSE(nested) << *nested;
  EXPECT_EQ(nested.error(), "This nests too deeply: 16 levels at most.");
  EXPECT_EQ(reading(mm, "b", signs).is, Reading::Is::Refused);
  EXPECT_FALSE(field_entry(mm, signs, Kind::Length));

  // Random typed texts: the reading refuses exactly when the entry does, and what is stored, typed again,
  // is stored the same.
  std::mt19937_64 rng(152);
  // The pieces mix valid tokens with an unknown name, stray punctuation and extreme exponents, so
  // the random texts reach overflow, bad syntax and self-reference through b as well as valid
  // formulas.
  const std::string_view pieces[] = {"1", "0", "2.5", "1e308", "1e-308", "9", "e", "-", "+", "*", "/", "(", ")", " ",
                                     "mm", "in", "deg", "a", "b", "q", ",", ".", "\u2212", "\u00d7", "1e30"};
  for (const Part* part : {&inch, &mm}) {
    for (int k = 0; k < 3000; ++k) {
      std::string text;
      for (int n = 1 + static_cast<int>(rng() % 20); n > 0; --n) text += pieces[rng() % std::size(pieces)];
      SCOPED_TRACE(text);
      const auto typed = entry(*part, "b", text);
      const auto shown = reading(*part, "b", text);
      // Blank text has an empty reading and not a refusal, so the rule that both sides refuse
      // together does not apply to it.
      if (base::trim(text).empty()) continue;
      EXPECT_EQ(shown.is == Reading::Is::Refused, !typed.has_value());
      if (!typed) continue;
      // The stored form must be a fixed point: entering it again may not add a second unit or
      // another pair of parentheses.
      const auto again = entry(*part, "b", *typed);
      ASSERT_TRUE(again) << *typed << ": " << again.error();
      EXPECT_EQ(*again, *typed);
      const auto field = field_entry(*part, text, Kind::Length);
      // A formula is present only when the text named a parameter; that kept text must itself be
      // accepted by the same field.
      if (field && field->formula) {
        const auto field_again = field_entry(*part, *field->formula, Kind::Length);
        EXPECT_TRUE(field_again) << *field->formula;
      }
    }
  }
}

}  // namespace
}  // namespace tarnel_fe::engine::params
