// What built features read back as in their verb's command: extrude and revolve option choices from their
// forms, and the values stored for each field label, as tables over hand-made kinds.
#include <gtest/gtest.h>

#include "tarnel_fe/engine/command.hpp"

namespace engine_command_readback_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using Choices = std::vector<std::pair<std::string, std::uint64_t>>;
using ombric_core::form::Form;

TEST(CommandReadBack, ExtrudeAndRevolveChoices) {
  // Default-made kinds are enough here: the choices come from the form, and the kind only decides
  // whether the start flag is read.
  const fk::FeatureKind plain = fk::FeatureKind::ExtrudeEnds{};
  // Older extrude forms fold into the current one and read their start flag too; other kinds never do.
  const fk::FeatureKind older = fk::FeatureKind::ThinExtrude{};
  const fk::FeatureKind other = fk::FeatureKind::RevolveEnds{};
  Form form;
  // The last argument is the start flag. It reaches the "start" choice for both extrude kinds and
  // is dropped to 0 for the revolve, although the same 1 is passed in.
  EXPECT_EQ(command::extrude_choices(form, plain, 1),
            (Choices{{"draft", 0}, {"second side", 0}, {"wall side", 0}, {"start", 1}}));
  EXPECT_EQ(command::extrude_choices(form, older, 1),
            (Choices{{"draft", 0}, {"second side", 0}, {"wall side", 0}, {"start", 1}}));
  EXPECT_EQ(command::extrude_choices(form, other, 1),
            (Choices{{"draft", 0}, {"second side", 0}, {"wall side", 0}, {"start", 0}}));
  // 0 means absent, so each flag maps to 1 or 2. The two flags run opposite ways: a taper with
  // false gives draft 1, while a second direction with true gives second side 2.
  form.taper = std::pair{0.1, false};
  form.second = ombric_core::form::SecondDirection{"5", true};
  form.thin = ombric_core::form::Thin{"1", fk::ThinSide::Both};
  EXPECT_EQ(command::extrude_choices(form, plain, 0),
            (Choices{{"draft", 1}, {"second side", 2}, {"wall side", 2}, {"start", 0}}));
  // Every setting is now switched to its other value, so a mapping that ignored the flags or the
  // wall side would fail on one of the two checks.
  form.taper = std::pair{0.1, true};
  form.second = ombric_core::form::SecondDirection{"5", false};
  form.thin->side = fk::ThinSide::Outside;
  EXPECT_EQ(command::extrude_choices(form, plain, 0),
            (Choices{{"draft", 2}, {"second side", 1}, {"wall side", 1}, {"start", 0}}));

  Form revolve;
  // A revolve reports its wall under "revolve thin" as well as "wall side"; the extrude list has
  // no entry of its own for thin.
  EXPECT_EQ(command::revolve_choices(revolve), (Choices{{"two angles", 0}, {"revolve thin", 0}, {"wall side", 0}}));
  // Having a second angle at all is what sets "two angles"; its text does not matter to the
  // choice.
  revolve.angle2 = "30";
  revolve.thin = ombric_core::form::Thin{"1", fk::ThinSide::Outside};
  EXPECT_EQ(command::revolve_choices(revolve), (Choices{{"two angles", 1}, {"revolve thin", 1}, {"wall side", 1}}));
}

TEST(CommandReadBack, BuiltValuesByLabel) {
  // An extrude with every optional part set, each to a different number, so that a label reading
  // the wrong field shows up.
  fk::FeatureKind::ExtrudeEnds ends;
  ends.forward = fk::Extent{fk::Extent::Blind{12}};
  ends.backward = fk::Extent{fk::Extent::Blind{3}};
  ends.thin = fk::ThinWall{1.5, fk::ThinSide::Inside};
  ends.taper = fk::Taper{0.1, false};
  ends.start_offset = 2;
  fk::FeatureKind::ExtrudeEnds offset;
  // The 4 here is a distance from another face or plane, so it answers to "Offset" and not to
  // "Depth". ThroughAll on the other side has no number to give, so "Depth 2" is empty.
  offset.forward = fk::Extent{fk::Extent::OffsetFrom{{}, 4}};
  offset.backward = fk::Extent{fk::Extent::ThroughAll{}};
  fk::FeatureKind::RevolveEnds turn;
  turn.angle = 1.5;
  // The two chamfers differ only in what the second measure is, a distance or an angle, and each
  // must answer to its own label and leave the other empty.
  const fk::FeatureKind unequal = fk::FeatureKind::Chamfer{{}, 1.0, fk::ChamferOther{fk::ChamferOther::Distance{2.0}}, false};
  const fk::FeatureKind angled = fk::FeatureKind::Chamfer{{}, 1.0, fk::ChamferOther{fk::ChamferOther::Angle{0.5}}, false};
  struct BuiltRow {
    fk::FeatureKind kind;
    std::string_view label;
    // Empty where the label has no stored value in that kind, which is different from a stored 0.
    std::optional<double> value;
  };
  // Values come back exactly as stored: the draft angle 0.1 and the revolve angle 1.5 are not
  // turned into degrees. A label can be empty because the kind never has it, as with Radius on an
  // extrude, or because the part is unset, as with Wall on the second extrude. A blend answers to
  // Radius or Distance depending on whether it is a fillet or a chamfer.
  const BuiltRow rows[] = {
      {ends, "Depth", 12},          {ends, "Depth 2", 3},         {ends, "Wall", 1.5},
      {ends, "Draft angle", 0.1},   {ends, "Start distance", 2},  {ends, "Offset", std::nullopt},
      {ends, "Radius", std::nullopt}, {offset, "Offset", 4},      {offset, "Depth", std::nullopt},
      {offset, "Depth 2", std::nullopt}, {offset, "Wall", std::nullopt}, {offset, "Start distance", std::nullopt},
      {turn, "Angle", 1.5},         {turn, "Angle 2", std::nullopt}, {turn, "Wall", std::nullopt},
      {unequal, "Distance", 1},     {unequal, "Distance 2", 2},   {unequal, "Angle", std::nullopt},
      {angled, "Angle", 0.5},       {angled, "Distance 2", std::nullopt},
      {fk::FeatureKind::Blend{fk::BlendKind::Fillet, {}, 2.5}, "Radius", 2.5},
      {fk::FeatureKind::Blend{fk::BlendKind::Chamfer, {}, 0.75}, "Distance", 0.75},
      {fk::FeatureKind::Blend{fk::BlendKind::Fillet, {}, 2.5}, "Count", std::nullopt},
      {fk::FeatureKind::Shell{{}, 1.25}, "Thickness", 1.25},
      {fk::FeatureKind::Datum{{}, 5}, "Offset", 5},
      {fk::FeatureKind::Datum{{}, 5}, "Width", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(command::built(row.kind, row.label), row.value) << row.label;
}

}  // namespace engine_command_readback_test
