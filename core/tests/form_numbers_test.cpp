// A form's numbers: feature numbers read into texts, values and expressions written back, typed texts
// evaluated in the part's unit, and the twist of an extrude.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace fm = ombric_core::form;
using FK = fk::FeatureKind;
using fm::Form;
using fm::FormKind;

pp::Part numbers_part(fk::LengthUnit unit = fk::LengthUnit::Millimeter) {
  pp::Part part = pp::Part::new_();
  part.state.meta.units = unit;
  EXPECT_TRUE(part.set_param("width", "20").has_value());
  EXPECT_TRUE(part.set_param("a", "6").has_value());
  return part;
}

TEST(FormNumbers, AngleSuffixIsThePlainTextOfADegree) {
  EXPECT_EQ(fm::ANGLE_SUFFIX, ") * " + base::display(std::numbers::pi / 180.0));
  EXPECT_EQ(fm::RADIANS_PER_DEGREE, std::numbers::pi / 180.0);
}

TEST(FormNumbers, NumbersOfReadsValuesAndBindings) {
  const FK draft = FK::Draft{{}, fk::Placement{}, 1.5708};
  auto numbers = Form::numbers_of(draft, nullptr);
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(numbers[0], (fm::Number{"angle", fk::Unit::Radians, "90.00021045914971"}));

  struct BoundCase {
    std::string expression;
    std::string shown;
  };
  const std::vector<BoundCase> angle_cases = {
      {"(a/2) * 0.017453292519943295", "a/2"},
      {"a/2", "a/2"},                                                // not wrapped: whole
      {"(a/2) * 0.0174532925199432", "(a/2) * 0.0174532925199432"},  // another suffix
      {"x) * 0.017453292519943295", "x) * 0.017453292519943295"},    // no opening parenthesis
      {"() * 0.017453292519943295", ""},
      {") * 0.017453292519943295", ") * 0.017453292519943295"},  // too short to be wrapped
      {"", ""},
  };
  for (const auto& c : angle_cases) {
    const fm::Bindings bound{{"angle", c.expression}};
    EXPECT_EQ(Form::numbers_of(draft, &bound)[0].text, c.shown) << c.expression;
  }
  // A length is shown as bound, wrapping and all; names match byte for byte.
  const FK shell = FK::Shell{{}, 2.5};
  const fm::Bindings bound{{"thickness", "(t) * 0.017453292519943295"}, {"Thickness", "9"}};
  EXPECT_EQ(Form::numbers_of(shell, &bound)[0].text, "(t) * 0.017453292519943295");
  const fm::Bindings other{{"Thickness", "9"}};
  EXPECT_EQ(Form::numbers_of(shell, &other)[0], (fm::Number{"thickness", fk::Unit::Length, "2.5"}));
  // Counts as whole numbers, small values without exponent.
  const FK linear = FK::Pattern{{}, fk::Pattern::Linear{{1, 0, 0}, 0.0000001, 3}, {}};
  numbers = Form::numbers_of(linear, nullptr);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].text, "0.0000001");
  EXPECT_EQ(numbers[1].text, "3");
}

TEST(FormNumbers, SetNumberAndExpression) {
  Form form = Form::blank(FormKind::Fillet);
  form.numbers = {{"size", fk::Unit::Length, "1"}, {"size", fk::Unit::Length, "2"}};
  EXPECT_TRUE(form.set_number("size", 10));
  EXPECT_EQ(form.numbers[0].text, "10");
  EXPECT_EQ(form.numbers[1].text, "2");  // only the first of the name
  EXPECT_TRUE(form.set_number("size", 0.1 + 0.2));
  EXPECT_EQ(form.numbers[0].text, "0.30000000000000004");
  EXPECT_TRUE(form.set_number("size", -0.0));
  EXPECT_EQ(form.numbers[0].text, "-0");
  EXPECT_TRUE(form.set_expr("size", "  width / 2 "));
  EXPECT_EQ(form.numbers[0].text, "  width / 2 ");
  const Form before = form;
  EXPECT_FALSE(form.set_number("radius", 3));
  EXPECT_FALSE(form.set_expr("Size", "3"));
  EXPECT_EQ(form, before);
}

TEST(FormValue, PlainNumbersExpressionsAndRefusals) {
  pp::Part part = numbers_part();
  struct ValueCase {
    std::string text;
    std::optional<fm::Evaluated> want;
    std::string error;
  };
  const std::vector<ValueCase> cases = {
      {"  12.5 ", fm::Evaluated{12.5, std::nullopt}, ""},   {"-4", fm::Evaluated{-4, std::nullopt}, ""},
      {"+.5e1", fm::Evaluated{5, std::nullopt}, ""},        {"width", fm::Evaluated{20, "width"}, ""},
      {" width*2+3\t", fm::Evaluated{43, "width*2+3"}, ""}, {"max(a, 2) * 2", fm::Evaluated{12, "max(a, 2) * 2"}, ""},
      {"foo", std::nullopt, "unknown parameter foo"},       {"width + foo", std::nullopt, "unknown parameter foo"},
  };
  for (const auto& c : cases) {
    const auto got = fm::value(c.text, part);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
  // "inf" and an overflowing number are not finite: the evaluator reads them.
  for (const std::string text : {"inf", "1e999"}) {
    const auto got = fm::value(text, part);
    EXPECT_FALSE(got.has_value() && !got->expression) << text;
  }
  EXPECT_EQ(fm::value("inf", part).error(), "unknown parameter inf");
}

TEST(FormValue, AParameterThatFailsGivesItsOwnSentence) {
  pp::Part part = numbers_part();
  // A parameter reading a missing one fails; its sentence is passed on whole.
  ASSERT_TRUE(part.set_param("gap", "width + 1").has_value());
  auto next = part.state;
  next.params.edit().insert_or_assign("gap", "width + nothing");
  part.commit(next);
  const auto own = part.param_values().at("gap");
  ASSERT_FALSE(own.has_value());
  const auto got = fm::value("gap * 2", part);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), own.error());
}

TEST(FormValue, ExpressionsEvaluateInThePartsUnit) {
  // Fields hold lengths in the part's unit: "10 mm" in an inch part is 10/25.4 inches, "1 in" is 1; plain
  // numbers stay as typed. The value agrees with the part's own evaluation of a bound text.
  struct UnitCase {
    fk::LengthUnit unit;
    std::string text;
    double want;
  };
  const std::vector<UnitCase> cases = {
      {fk::LengthUnit::Inch, "10 mm", 10.0 / 25.4}, {fk::LengthUnit::Inch, "1 in", 1.0},
      {fk::LengthUnit::Inch, "10", 10.0},           {fk::LengthUnit::Inch, "width / 2", 10.0},
      {fk::LengthUnit::Centimeter, "10 mm", 1.0},   {fk::LengthUnit::Millimeter, "1 in", 25.4},
      {fk::LengthUnit::Meter, "250 mm", 0.25},
  };
  for (const auto& c : cases) {
    const pp::Part part = numbers_part(c.unit);
    const auto got = fm::value(c.text, part);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
    EXPECT_NEAR(got->value, c.want, 1e-12) << c.text;
    const auto again = part.eval_quantity(c.text);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(got->value, again->value) << c.text;
  }
}

TEST(FormTwisted, TwistTurnedOnSetAndBound) {
  const pp::Part part = numbers_part();
  Form form = Form::blank(FormKind::Extrude);
  const FK extrude = FK::ExtrudeEnds{};
  fm::Bindings bound{{"distance", "width"}};

  auto got = form.twisted(extrude, part, bound);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, extrude);  // no twist: unchanged

  form.twist = "30";
  got = form.twisted(extrude, part, bound);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->toggle("twisted"), true);
  const auto* ends = got->as<FK::ExtrudeEnds>();
  ASSERT_TRUE(ends && ends->twist);
  EXPECT_EQ(*ends->twist, 30 * fm::RADIANS_PER_DEGREE);
  EXPECT_EQ(bound, (fm::Bindings{{"distance", "width"}}));  // a plain number binds nothing

  form.twist = " a*5 ";
  bound["twist"] = "old";
  got = form.twisted(extrude, part, bound);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got->as<FK::ExtrudeEnds>()->twist, 30 * fm::RADIANS_PER_DEGREE);
  EXPECT_EQ(bound.at("twist"), "(a*5) * 0.017453292519943295");
  // Read back into a form, the binding shows the typed text.
  EXPECT_EQ(Form::numbers_of(*got, &bound).back(), (fm::Number{"twist", fk::Unit::Radians, "a*5"}));

  form.twist = "spin";
  EXPECT_EQ(form.twisted(extrude, part, bound).error(), "unknown parameter spin");
  // A kind without a twist refuses the toggle.
  form.twist = "30";
  const auto refused = form.twisted(FK::Shell{}, part, bound);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

}  // namespace
