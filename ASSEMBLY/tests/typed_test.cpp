// Values typed for mates: what read_typed stores or the sentence it refuses with, the explanations of
// references that name no design parameter, and read_mate_value's checks of the chosen mates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly::assembly {
namespace {

using params::DesignParam;
using params::Dim;
using params::Quantity;
using params::ValueEntry;

// The file is what ties a record to a placed instance: it has to match the path of an instance's
// source, or design_params_in leaves the record out. The value is a QuantityResult, so a record
// can also hold an error in place of a quantity.
DesignParam taken_param(std::string file, std::string param, params::QuantityResult value) {
  return DesignParam{"", "", std::move(param), std::move(file), std::move(value), false};
}

// The two numbers of Dim are the powers of length and angle, so {1, 0} is a plain length. A number
// without a unit has no Dim at all, as Plate.Holes below.
Quantity mm(double v) { return {v, Dim{1, 0}}; }

model::Mate mate(std::uint64_t id, model::MateKind kind) {
  model::Mate m;
  m.id = id;
  m.kind = kind;
  return m;
}

// Bracket (Hole, Width) and Plate (Depth, Holes, Thickness, Width) placed; Gap is 5 mm; mate 1 is bound
// to Gap.
class Typed : public testing::Test {
 protected:
  // Many expected sentences quote this setup. Gap has a unit and Count has none, which decides
  // whether a formula gets one added. Both designs have a Width, but Depth, Holes and Thickness
  // belong to Plate alone.
  Typed() {
    for (const auto& [id, path] : {std::pair{1, "parts/Bracket.part"}, std::pair{2, "parts/Plate.part"}}) {
      model::Instance i;
      i.id = static_cast<std::uint64_t>(id);
      i.source = model::Source::part("d" + std::to_string(id), path);
      asm_.state.instances.push_back(i);
    }
    asm_.state.params = {{"Gap", "5 mm"}, {"Count", "3"}};
    // The kinds cover what a mate can take: mates 1 and 5 a length, mate 2 an angle, mate 4 a
    // plain number, and mate 3 no value.
    asm_.state.mates = {mate(1, model::MateKind::Distance), mate(2, model::MateKind::Angle),
                        mate(3, model::MateKind::Concentric), mate(4, model::MateKind::Gear),
                        mate(5, model::MateKind::Revolute)};
    // Two different formulas over Gap, so the tests of `replaces` can tell a binding that stays
    // the same from one that is lost.
    asm_.state.mate_exprs = {{1, "Gap"}, {5, "Gap * 2"}};
    asm_.taken = params::Taken{
        {taken_param("parts/Bracket.part", "Hole", mm(8)), taken_param("parts/Bracket.part", "Width", mm(30)),
         taken_param("parts/Plate.part", "Depth", mm(100)),
         taken_param("parts/Plate.part", "Holes", Quantity{4, std::nullopt}),
         taken_param("parts/Plate.part", "Thickness", mm(3)), taken_param("parts/Plate.part", "Width", mm(60))},
        {"parts/Bracket.part", "parts/Plate.part"},
        {}};
  }

  // Kind 0 reads a length, 1 an angle and 2 a plain number. With no mates given there is nothing
  // to replace. Note that read_typed takes the mates before the text.
  std::expected<ValueEntry, std::string> read(std::uint8_t kind, std::string_view text,
                                              std::vector<std::uint64_t> mates = {}) const {
    return asm_.read_typed(kind, mates, text);
  }

  Assembly asm_;
};

TEST_F(Typed, DesignParamsAndValues) {
  const auto ds = asm_.design_params_in(asm_.state);
  ASSERT_EQ(ds.size(), 6u);
  EXPECT_EQ(ds[0].qualified, "Bracket.Hole");
  EXPECT_EQ(ds[0].design, "Bracket");
  EXPECT_EQ(ds[5].qualified, "Plate.Width");
  const auto values = asm_.design_values_in(asm_.state);
  EXPECT_EQ(values.size(), 6u);
  EXPECT_EQ(values.at("Plate.Thickness"), params::QuantityResult(mm(3)));
  // Records of files no longer placed drop out; names follow the state asked about.
  auto other = asm_.state;
  // Dropping the last instance takes Plate out, which leaves Bracket's two records of the six.
  // asm_.taken is not touched: the filtering and the naming both follow the state passed in.
  other.instances.pop_back();
  other.named_designs = {{"Bracket_2", "parts/Bracket.part"}};
  const auto renamed = asm_.design_params_in(other);
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed[1].qualified, "Bracket_2.Width");
  // With no designs taken the result is empty and not an error, even though two instances are
  // placed.
  Assembly untaken;
  untaken.state = asm_.state;
  EXPECT_TRUE(untaken.design_params_in(untaken.state).empty());
  EXPECT_TRUE(untaken.design_values_in(untaken.state).empty());
}

TEST_F(Typed, StoredValues) {
  struct Row {
    std::uint8_t kind;
    const char* text;
    double value;
    std::optional<std::string> binding;
    std::optional<std::pair<std::string, std::string>> defines;
    bool is_new;
  };
  using D = std::pair<std::string, std::string>;
  // A formula without names is stored as a bare number; one with names also keeps its text as the
  // binding. A result without a unit gets that of the kind, around the whole formula: Count
  // becomes (Count) mm. Gap is a length already and stays Gap. "W = 12" defines W and binds to it,
  // while "Gap = 4 mm" redefines a known name, so is_new is false. Angles are stored in radians:
  // 30 deg is 0.5235987755982988.
  const Row rows[] = {
      {0, "12", 12.0, std::nullopt, std::nullopt, false},
      {0, "W = 12", 12.0, "W", D{"W", "12 mm"}, true},
      {0, " = 12", 12.0, std::nullopt, std::nullopt, false},
      {0, "==12 ", 12.0, std::nullopt, std::nullopt, false},
      {0, "12 in", 12 * 25.4, std::nullopt, std::nullopt, false},
      {0, "2 * 3 + 1", 7.0, std::nullopt, std::nullopt, false},
      {0, "W = 2 * 3", 6.0, "W", D{"W", "(2 * 3) mm"}, true},
      {0, "-4", -4.0, std::nullopt, std::nullopt, false},
      {0, "Gap", 5.0, "Gap", std::nullopt, false},
      {0, "Gap * Count", 15.0, "Gap * Count", std::nullopt, false},
      {0, "Count", 3.0, "(Count) mm", std::nullopt, false},
      {0, "Gap = 4 mm", 4.0, "Gap", D{"Gap", "4 mm"}, false},
      {0, "Plate.Thickness * 2", 6.0, "Plate.Thickness * 2", std::nullopt, false},
      {0, "Plate.Holes", 4.0, "(Plate.Holes) mm", std::nullopt, false},
      {1, "30", 0.5235987755982988, std::nullopt, std::nullopt, false},
      {1, "A = 30", 0.5235987755982988, "A", D{"A", "30 deg"}, true},
      {1, "90 deg", 1.5707963267948966, std::nullopt, std::nullopt, false},
      {1, "Count * 10", 0.5235987755982988, "(Count * 10) deg", std::nullopt, false},
      {2, "2", 2.0, std::nullopt, std::nullopt, false},
      {2, "Count / 2", 1.5, "Count / 2", std::nullopt, false},
      {2, "R = Count", 3.0, "R", D{"R", "Count"}, true},
  };
  for (const auto& r : rows) {
    const auto e = read(r.kind, r.text);
    ASSERT_TRUE(e) << r.text << ": " << e.error();
    // Compared exactly, with no tolerance, so a conversion done in another order of steps could
    // fail here.
    EXPECT_EQ(e->value, r.value) << r.text;
    EXPECT_EQ(e->binding, r.binding) << r.text;
    EXPECT_EQ(e->defines, r.defines) << r.text;
    EXPECT_EQ(e->is_new, r.is_new) << r.text;
    EXPECT_EQ(e->kind, r.kind) << r.text;
    EXPECT_TRUE(e->replaces.empty()) << r.text;
  }
}

// The counterpart of the "Gap" row in StoredValues: once Gap is defined as 5 with no unit, the
// same typed text has to be bound as (Gap) mm.
TEST_F(Typed, PlainGapTakesTheUnit) {
  asm_.state.params["Gap"] = "5";
  const auto e = read(0, "Gap");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->binding, "(Gap) mm");
  EXPECT_EQ(e->value, 5.0);
}

TEST_F(Typed, Refusals) {
  struct Row {
    std::uint8_t kind;
    const char* text;
    const char* error;
  };
  // Names clash regardless of case, so "gap" can't be defined beside Gap, yet Gap itself may be
  // redefined as long as its formula does not use Gap. A parameter can't follow a design parameter
  // either; that reference belongs in the value. The lists stop at three names, so Plate's fourth,
  // Width, is not shown. In the last row Gap * 1 deg has one power of length and one of angle, and
  // can't be added to a length.
  const Row rows[] = {
      {0, "", "type a number or a formula on one line"},
      {0, "  =  ", "type a number or a formula on one line"},
      {0, "Gap =", "type a number or a formula on one line"},
      {0, "1\n2", "type a number or a formula on one line"},
      {2, "2 mm", "2 mm is a length; this value takes a plain number"},
      {0, "30 deg", "30 deg is an angle; this value takes a length"},
      {1, "Gap", "Gap is a length; this value takes an angle"},
      {0, "Gap * Gap", "Gap * Gap is an area; this value takes a length"},
      {0, "gap = 4 mm", "Gap is taken by another parameter; pick another name"},
      {0, "2x = 4", "2x can't name a parameter: start with a letter, then letters, digits or _"},
      {0, "mm = 4", "mm is a function or unit name; pick another name"},
      {0, "Gap = Plate.Thickness", "Gap can't follow Plate.Thickness \u00b7 type Plate.Thickness in the value itself"},
      {0, "Gap = Gap + 1 mm", "Gap can't follow itself \u00b7 type a number, or a formula of other names"},
      {0, "Bracket.Hole.Dia * 2",
       "Bracket.Hole.Dia * 2 \u00b7 a design's parameter is written Design.Parameter, as Bracket.Hole"},
      {0, "Plate.", "Plate has Depth, Holes, Thickness \u00b7 type one after the dot"},
      {0, "Plate. + 2", "Plate has Depth, Holes, Thickness \u00b7 type one after the dot"},
      {0, "Frame.",
       "No placed design is called Frame \u00b7 a design's parameter is written Design.Parameter, as "
       "Bracket.Hole"},
      {0, "plate.thickness", "Did you mean Plate.Thickness?"},
      {0, "PLATE.Thick", "Did you mean Plate? It has Depth, Holes, Thickness"},
      {0, "Plate.Thick", "Plate has no parameter Thick \u00b7 it has Depth, Holes, Thickness"},
      {0, "Frame.Width",
       "No placed design is called Frame \u00b7 a design's parameter is written Design.Parameter, as Bracket.Hole"},
      {0, "Width", "Width is Bracket's parameter \u00b7 write it Bracket.Width"},
      {0, "Gap + Nope", "Gap + Nope: unknown parameter Nope"},
      {0, "W = Gap * (2", "W = Gap * (2: missing \u2018)\u2019"},
      {0, "Plate.Thickness + q_0", "Plate.Thickness + q_0: unknown parameter q_0"},
      {0, "Plate.Thickness + Gap * 1 deg",
       "Plate.Thickness + Gap * 1 deg: cannot add a length and length^1\u00b7angle^1; give both the same unit"},
  };
  for (const auto& r : rows) {
    const auto e = read(r.kind, r.text);
    // Stops the test before error() is called, which is undefined on an expected that holds a
    // value.
    ASSERT_FALSE(e) << r.text;
    EXPECT_EQ(e.error(), r.error) << r.text;
  }
}

TEST_F(Typed, ErrorsOfDesignParametersReachTheSentence) {
  // Record 0 is Bracket.Hole. Its own error is passed on behind the typed text, in place of a
  // claim that Bracket.Hole is unknown.
  asm_.taken->params[0].value = std::unexpected(std::string("unknown parameter T"));
  EXPECT_EQ(read(0, "Bracket.Hole * 2").error(), "Bracket.Hole * 2: unknown parameter T");
}

TEST_F(Typed, RepeatedRecordsLaterWins) {
  // Two records of one key: the values map and a typed formula both take the later one.
  asm_.taken->params.push_back(taken_param("parts/Plate.part", "Thickness", mm(5)));
  // The setup already has Thickness at 3 mm and the pushed record says 5 mm. The map and the
  // formula must agree on 5, so the sum below is 5 + 8 = 13.
  EXPECT_EQ(asm_.design_values_in(asm_.state).at("Plate.Thickness"), params::QuantityResult(mm(5)));
  EXPECT_EQ(read(0, "Plate.Thickness + Bracket.Hole")->value, 13.0);
  // Renamed in the state asked about, the records follow the new name.
  asm_.state.named_designs = {{"Plate_2", "parts/Plate.part"}};
  // The records are tied to the file and not to the name, so Plate_2 finds them at once and the
  // old name Plate stops working.
  EXPECT_EQ(read(0, "Plate_2.Thickness")->value, 5.0);
  EXPECT_EQ(
      read(0, "Plate.Thickness").error(),
      "No placed design is called Plate \u00b7 a design's parameter is written Design.Parameter, as Bracket.Hole");
}

TEST_F(Typed, WithoutTakenDesigns) {
  // With nothing taken there is no parameter to quote as an example, so the sentences end before
  // the hint on how to write one. Width is no longer traced to Bracket either.
  asm_.taken.reset();
  EXPECT_EQ(read(0, "Plate.Thickness").error(), "No placed design is called Plate");
  EXPECT_EQ(read(0, "Plate.").error(), "No placed design is called Plate");
  EXPECT_EQ(read(0, "Width").error(), "Width: unknown parameter Width");
}

TEST_F(Typed, ReplacedBindings) {
  // Mate 1 is bound to Gap already and keeps its binding, mate 2 has none, so only mate 5's
  // formula is lost.
  auto e = read(0, "Gap", {1, 5, 2});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->replaces, (std::vector<std::string>{"Gap * 2"}));
  // A plain number leaves no binding, so both formulas go. Mate 1 is given twice but counted once,
  // and Gap comes first although mate 5 was named first.
  e = read(0, "12", {5, 1, 1});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->replaces, (std::vector<std::string>{"Gap", "Gap * 2"}));
  // Mates 2 and 5 now share a formula, which is listed once. Typing "Gap = 7" binds to Gap, so
  // mate 1 again loses nothing.
  asm_.state.mate_exprs[2] = "Gap * 2";
  e = read(0, "Gap = 7", {1, 2, 5});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->replaces, (std::vector<std::string>{"Gap * 2"}));
  EXPECT_FALSE(e->is_new);
}

// From near to far: the full name in another case, a design's name alone, a known design without
// that parameter, and an unknown design. "Brackets" is not corrected to Bracket: suggestions
// forgive case, not spelling.
TEST_F(Typed, NoDesignParam) {
  EXPECT_EQ(asm_.no_design_param("bracket.width"), "Did you mean Bracket.Width?");
  EXPECT_EQ(asm_.no_design_param("BRACKET"), "Did you mean Bracket? It has Hole, Width");
  EXPECT_EQ(asm_.no_design_param("Bracket.Depth"), "Bracket has no parameter Depth \u00b7 it has Hole, Width");
  EXPECT_EQ(asm_.no_design_param("Brackets.Width"),
            "No placed design is called Brackets \u00b7 a design's parameter is written Design.Parameter, as "
            "Bracket.Hole");
}

// Here the kind comes from the chosen mates and not from the caller. The mates are checked before
// the text: at least one chosen, each known, each taking a value, and all of one kind.
TEST_F(Typed, ReadMateValue) {
  const auto value = [this](std::vector<std::uint64_t> mates, std::string_view text) {
    return asm_.read_mate_value(mates, text);
  };
  EXPECT_EQ(value({}, "3").error(), "pick a mate to give it a value");
  EXPECT_EQ(value({1, 99}, "3").error(), "no mate 99");
  EXPECT_EQ(value({3}, "3").error(), "a Concentric mate takes no value");
  EXPECT_EQ(value({1, 2}, "3").error(), "these mates' values aren't alike: one is a length, another an angle");
  // The sentence names the kinds in the order the mates were chosen: mate 4 first gives "a plain
  // number", then mate 1 "a length".
  EXPECT_EQ(value({4, 1}, "3").error(), "these mates' values aren't alike: one is a plain number, another a length");
  const auto angle = value({2}, "30");
  ASSERT_TRUE(angle);
  EXPECT_EQ(angle->value, 0.5235987755982988);
  EXPECT_EQ(angle->kind, 1);
  const auto ratio = value({4}, "2 mm");
  EXPECT_EQ(ratio.error(), "2 mm is a length; this value takes a plain number");
  // A distance and a revolute mate both take a length, so they can share one value. Mate 1 is
  // bound to Gap already, which leaves mate 5's formula as the one replaced.
  const auto both = value({1, 5}, "Gap");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->replaces, (std::vector<std::string>{"Gap * 2"}));
}

}  // namespace
}  // namespace ombric_assembly::assembly
