// Formulas over Design.Parameter references: finding them, rewriting them with temporary names, evaluating,
// and the checks of an assembly's own parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/params.hpp"

namespace ombric_assembly::params {
namespace {

// The two exponents are length and angle, so {1, 0} is a length and its square is {2, 0}.
Quantity mm(double v) { return {v, Dim{1, 0}}; }

// Returns the texts of the references in order of appearance, duplicates kept. On the way it
// checks that each half-open range [start, end) cuts exactly that text out of the formula.
std::vector<std::string> ref_texts(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& r : qualified_refs(text)) {
    EXPECT_EQ(text.substr(r.start, r.end - r.start), r.text);
    out.push_back(r.text);
  }
  return out;
}

TEST(QualifiedRefs, FindsDesignParameters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ref_texts("Plate.Thickness*2 + Gap"), V{"Plate.Thickness"});
  EXPECT_EQ(ref_texts("Frame.Width+Frame.Width"), (V{"Frame.Width", "Frame.Width"}));
  EXPECT_EQ(ref_texts("1.5"), V{});
  EXPECT_EQ(ref_texts("x.5"), V{});
  EXPECT_EQ(ref_texts("#4.depth"), V{});
  EXPECT_EQ(ref_texts("#4.depth + A._b"), V{"A._b"});
  EXPECT_EQ(ref_texts("A.b.c"), V{"A.b"});
  EXPECT_EQ(ref_texts("2A.b"), V{});
  EXPECT_EQ(ref_texts("_a1.b2*(c.d)"), (V{"_a1.b2", "c.d"}));
  EXPECT_EQ(ref_texts("Plate."), V{});
  EXPECT_EQ(ref_texts(""), V{});
  const auto refs = qualified_refs("2 * Plate.Thickness");
  ASSERT_EQ(refs.size(), 1u);
  // "2 * " takes four characters and Plate.Thickness fifteen, so the range is 4 to 19 with the end
  // exclusive.
  EXPECT_EQ(refs[0].start, 4u);
  EXPECT_EQ(refs[0].end, 19u);
}

TEST(WithDesigns, OneTemporaryNamePerReference) {
  const Quantities designs{{"Frame.Width", mm(40)}, {"Plate.Thickness", mm(3)}};
  auto r = with_designs("Frame.Width+Frame.Width", {}, designs);
  ASSERT_TRUE(r);
  // Both occurrences share one temporary name, so `pairs` holds a single entry and the value
  // enters the scope once.
  EXPECT_EQ(r->text, "q_0+q_0");
  EXPECT_EQ(r->pairs, (RefNames{{"Frame.Width", "q_0"}}));
  EXPECT_EQ(r->scope.at("q_0"), QuantityResult(mm(40)));
  // Beside a parameter q_0 the temporary name moves on.
  const Quantities scope{{"q_0", mm(1)}, {"Gap", mm(2)}};
  r = with_designs("Plate.Thickness * 2 + Plate.Thickness / Gap", scope, designs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "q_1 * 2 + q_1 / Gap");
  // The returned scope is the caller's q_0 and Gap plus one new entry, q_1, although the reference
  // occurs twice.
  EXPECT_EQ(r->scope.size(), 3u);
  r = with_designs("Frame.Width+Frame.Width", scope, designs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "q_1+q_1");
  // The second reference takes the next free number after the pairs made.
  r = with_designs("Plate.Thickness - Frame.Width", {}, designs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "q_0 - q_1");
}

TEST(WithDesigns, NothingToRewriteOrMissingDesigns) {
  const Quantities scope{{"Gap", mm(2)}};
  auto r = with_designs("Gap * 2", scope, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "Gap * 2");
  EXPECT_EQ(r->scope, scope);
  EXPECT_TRUE(r->pairs.empty());
  // The error is the bare reference, not a sentence, so a caller can tell which design value is
  // missing.
  EXPECT_EQ(with_designs("Gap + Plate.Depth", scope, {}).error(), "Plate.Depth");
  const Quantities designs{{"Plate.Thickness", mm(3)}};
  // One missing reference refuses the whole rewrite, even though Plate.Thickness before it was
  // found.
  EXPECT_EQ(with_designs("Plate.Thickness + Plate.Depth", scope, designs).error(), "Plate.Depth");
}

TEST(WithDesigns, TemporaryNamesAvoidWordsOfTheFormula) {
  // Without a parameter q_0 the formula's own q_0 is unknown; it must not read the thickness.
  const Quantities designs{{"Plate.Thickness", mm(3)}};
  const auto r = with_designs("Plate.Thickness + q_0", {}, designs);
  ASSERT_TRUE(r);
  // The name q_0 is skipped because the formula uses it, though the scope has no such parameter.
  // Were it taken, the formula would become q_0 + q_0 and quietly give 6 instead of an error.
  EXPECT_EQ(r->text, "q_1 + q_0");
  const auto w = worked_out("Plate.Thickness + q_0", {}, designs, 0);
  EXPECT_EQ(w, (Worked{Worked::Failed{"unknown parameter q_0"}}));
  // With one, it reads that parameter.
  EXPECT_EQ(worked_out("Plate.Thickness + q_0", {{"q_0", mm(10)}}, designs, 0), (Worked{Worked::Value{13.0}}));
}

// The last argument selects the dimension the result must have: 0 takes a length and 1 an angle.
// The rows keep four outcomes apart: a value, a wrong dimension, a reference to a design value
// that isn't there, and a formula that fails to evaluate.
TEST(WorkedOut, Outcomes) {
  const Quantities scope{{"Gap", mm(2)}, {"Turn", Quantity{0.5, Dim{0, 1}}}, {"N", Quantity{4, std::nullopt}}};
  const Quantities designs{{"Plate.Thickness", mm(3)},
                           {"Plate.Bad", std::unexpected("unknown parameter T")},
                           {"Plate.Count", Quantity{2, Dim{0, 0}}}};
  EXPECT_EQ(worked_out("Plate.Thickness * 2 + Gap", scope, designs, 0), (Worked{Worked::Value{8.0}}));
  EXPECT_EQ(worked_out("Turn * 2", scope, designs, 1), (Worked{Worked::Value{1.0}}));
  EXPECT_EQ(worked_out("N / Plate.Count", scope, designs, 2), (Worked{Worked::Value{2.0}}));
  EXPECT_EQ(worked_out("N", scope, designs, 9), (Worked{Worked::Value{4.0}}));
  EXPECT_EQ(worked_out("Gap", scope, designs, 1), (Worked{Worked::WrongDimension{Dim{1, 0}}}));
  // The count is stored with exponents {0, 0} but reported as nullopt, so a plain number has one
  // form in the outcome.
  EXPECT_EQ(worked_out("Plate.Count", scope, designs, 0), (Worked{Worked::WrongDimension{std::nullopt}}));
  EXPECT_EQ(worked_out("Gap * Gap", scope, designs, 0), (Worked{Worked::WrongDimension{Dim{2, 0}}}));
  // A design reference that can't be found is Unresolved, while an unknown name without a dot, as
  // in the next row, is Failed with the evaluator's message.
  EXPECT_EQ(worked_out("Plate.Depth", scope, designs, 0), (Worked{Worked::Unresolved{}}));
  EXPECT_EQ(worked_out("Plate.Thickness + Nope", scope, designs, 0),
            (Worked{Worked::Failed{"unknown parameter Nope"}}));
  // Plate.Bad is present but holds an error, so the outcome is Failed with that error passed on,
  // not Unresolved.
  EXPECT_EQ(worked_out("Plate.Bad * 2", scope, designs, 0), (Worked{Worked::Failed{"unknown parameter T"}}));
  // The evaluator's sentence gets the references back.
  EXPECT_EQ(worked_out("Plate.Thickness + Turn", scope, designs, 0),
            (Worked{Worked::Failed{"cannot add a length and an angle; give both the same unit"}}));
}

TEST(Named, PutsReferencesBack) {
  const RefNames pairs{{"Plate.Thickness", "q_0"}, {"Frame.Width", "q_3"}};
  // Only whole words are replaced: q_00, xq_0 and q_0x contain q_0 but stay as they are.
  EXPECT_EQ(named("q_0 + q_3 / q_00 + xq_0 + q_0x", pairs), "Plate.Thickness + Frame.Width / q_00 + xq_0 + q_0x");
  EXPECT_EQ(named("‘q_0’ is not finite", pairs), "‘Plate.Thickness’ is not finite");
  EXPECT_EQ(named("", pairs), "");
}

TEST(WithDesigns, AgreesWithValuesWrittenIn) {
  // Random sums and products of references and numbers: the rewritten formula gives the same bits as the
  // formula with every reference replaced by its value written as a number in millimetres.
  const std::vector<std::pair<std::string, double>> refs{
      {"Plate.Thickness", 3.25}, {"Frame.Width", 40.0}, {"q_0.q_1", 0.5}, {"B.q_2", 7.0}};
  Quantities designs;
  for (const auto& [r, v] : refs) designs.emplace(r, mm(v));
  const Quantities scope{{"q_1", Quantity{2.0, std::nullopt}}, {"q_3", Quantity{3.0, std::nullopt}}};
  // A fixed seed keeps the rounds the same on every run. The generator drops its low 33 bits
  // because the low bits of such a sequence repeat after short periods.
  std::uint64_t seed = 12345;
  const auto next = [&seed](std::uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  for (int round = 0; round < 300; ++round) {
    // Starting from a zero length lets each term begin with its operator and makes the sum a
    // length from the start.
    std::string formula = "0 mm";
    std::string literal = "0 mm";
    for (int terms = 1 + static_cast<int>(next(5)); terms > 0; --terms) {
      const auto& [r, v] = refs[next(refs.size())];
      const char* ops[] = {" + ", " - "};
      const char* op = ops[next(2)];
      // q_1 and q_3 are plain numbers, so a factor scales the term and leaves it a length.
      const std::string factor = next(2) ? " * q_1" : (next(2) ? " / q_3" : "");
      formula += op + r + factor;
      // The parentheses keep number and unit together as one operand, as the reference is: " +
      // Plate.Thickness / q_3" is matched by " + (3.250000 mm) / q_3".
      literal += op + ("(" + std::to_string(v) + " mm)") + factor;
    }
    const auto w = worked_out(formula, scope, designs, 0);
    const auto direct = ombric_part::params::eval_quantity_with(literal, scope);
    ASSERT_TRUE(direct) << literal;
    ASSERT_EQ(w, (Worked{Worked::Value{direct->value}})) << formula << " vs " << literal;
  }
}

TEST(Checks, CheckExpr) {
  EXPECT_EQ(check_expr("  Gap * 2 \t"), "Gap * 2");
  EXPECT_EQ(check_expr("").error(), "type a number or a formula on one line");
  // A no-break space counts as blank too, so this trims to nothing and is refused like the empty
  // text.
  EXPECT_EQ(check_expr(" \u00a0 ").error(), "type a number or a formula on one line");
  EXPECT_EQ(check_expr("1\n+2").error(), "type a number or a formula on one line");
  // Trimming comes before the one-line test: a trailing carriage return is dropped, while one
  // inside the text, as below, is an error.
  EXPECT_EQ(check_expr("1\r").value(), "1");
  EXPECT_EQ(check_expr("1\r2").error(), "type a number or a formula on one line");
}

TEST(Checks, StructureRulesInOrder) {
  struct Row {
    const char* what;
    void (*edit)(assembly::State&);
    const char* error;  // null: passes
  };
  // Each row edits a fresh valid state, and the expected text is the first rule broken. Rows with
  // two faults pin the order of the rules.
  const Row rows[] = {
      {"good", [](assembly::State&) {}, nullptr},
      {"bad name", [](assembly::State& s) { s.params["2x"] = "1"; },
       "2x can't name a parameter: start with a letter, then letters, digits or _"},
      {"reserved", [](assembly::State& s) { s.params["deg"] = "1"; },
       "deg is a function or unit name; pick another name"},
      {"empty formula", [](assembly::State& s) { s.params["Gap"] = " "; }, "type a number or a formula on one line"},
      {"config name", [](assembly::State& s) { s.config_params["Light"]["sin"] = "1"; },
       "sin is a function or unit name; pick another name"},
      {"params before configurations",
       [](assembly::State& s) {
         // The configuration's bad name is set first, yet the error is about 9: the assembly's own
         // parameters are checked before those of configurations.
         s.config_params["Light"]["sin"] = "1";
         s.params["9"] = "1";
       },
       "9 can't name a parameter: start with a letter, then letters, digits or _"},
      {"mate formula", [](assembly::State& s) { s.mate_exprs[4] = "Gap\n+ 1"; },
       "type a number or a formula on one line"},
      {"undefined configuration", [](assembly::State& s) { s.config_params["Light"]["Gap"] = "1 mm"; },
       "configuration `Light` has parameter values but is not defined"},
      {"earlier rule first",
       [](assembly::State& s) {
         // Light is undefined and the mate formula is empty. The formula is reported, so formula
         // texts are checked before configurations are looked up.
         s.config_params["Light"]["Gap"] = "1 mm";
         s.mate_exprs[4] = "";
       },
       "type a number or a formula on one line"},
      {"defined configuration",
       [](assembly::State& s) {
         s.config_params["Light"]["Gap"] = "1 mm";
         s.configurations["Light"] = {};
       },
       nullptr},
      {"parameter fails", [](assembly::State& s) { s.params["Width"] = "Gap + Missing"; },
       "parameter Width: unknown parameter Missing"},
      {"cycle",
       [](assembly::State& s) {
         // Height also depends on Gap and so can't be evaluated either, but the error names Width
         // and spells out the loop.
         s.params["Gap"] = "Width";
         s.params["Width"] = "Gap";
       },
       "parameter Width: cycle: Gap -> Width -> Gap"},
  };
  for (const auto& row : rows) {
    assembly::State s;
    s.params = {{"Gap", "4 mm"}, {"Height", "Gap * 2"}};
    row.edit(s);
    const auto result = check_structure(s);
    if (row.error == nullptr) {
      // Calling error() on a result that holds a value is undefined, hence the conditional in the
      // message.
      EXPECT_TRUE(result) << row.what << ": " << (result ? "" : result.error());
    } else {
      ASSERT_FALSE(result) << row.what;
      EXPECT_EQ(result.error(), row.error) << row.what;
    }
  }
}

TEST(Checks, ParamQuantitiesWithConfiguration) {
  assembly::State s;
  s.params = {{"Gap", "4 mm"}, {"Height", "Gap * 2"}};
  s.config_params["Tall"] = {{"Gap", "10 mm"}, {"Extra", "1"}};
  // Without a configuration Gap stays 4 mm, so Height is 8 mm.
  EXPECT_EQ(s.param_quantities(std::nullopt).at("Height"), QuantityResult(mm(8)));
  const auto tall = s.param_quantities("Tall");
  // Overrides are put in before evaluation: Gap becomes 10 mm and Height, whose formula is
  // untouched, follows to 20 mm. Extra exists only in the configuration and makes the third entry.
  EXPECT_EQ(tall.at("Height"), QuantityResult(mm(20)));
  EXPECT_EQ(tall.size(), 3u);
  // A configuration without parameter values falls back to the assembly's own two parameters and
  // is no error.
  EXPECT_EQ(s.param_quantities("Other").size(), 2u);
  // Tall has values but is not among the defined configurations. This check passes all the same;
  // check_structure is the one that refuses such a state.
  EXPECT_TRUE(check_params(s));
}

}  // namespace
}  // namespace ombric_assembly::params
