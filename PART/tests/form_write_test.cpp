// Setting choices and toggles: refusals that change nothing, the side effects on the kind's values, the
// numbers that appear taking their defaults, and hole types sized in millimetres whatever the part's unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "ombric_part/feature.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/hole_presets.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {
namespace {

using K = FeatureKind;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;

K blind_extrude(double distance) {
  K::ExtrudeEnds e;
  e.forward = Extent::Blind{distance};
  e.mode = Mode::Add;
  return e;
}

TEST(FormWrite, RefusalsChangeNothing) {
  const K before = blind_extrude(4);
  const std::string title(before.info().label);
  struct Case {
    bool toggle;
    std::string_view name;
    std::string_view value;
    std::string sentence;
  };
  const Case cases[] = {
      {false, "colour", "red", title + " has no choice colour"},
      {false, "mode", "merge", "merge is not an option of mode; pick one of new, add, cut, intersect"},
      {false, "backward", "through", "backward shows only while direction2 is true; set that first"},
      {false, "thin_side", "both", "thin_side shows only while shape is thin; set that first"},
      {true, "glow", "", title + " has no toggle glow"},
      {true, "draft_outward", "", "draft_outward shows only while draft is true; set that first"},
  };
  for (const auto& c : cases) {
    K kind = before;
    const auto answer = c.toggle ? kind.set_toggle(c.name, true) : kind.set_choice(c.name, c.value);
    EXPECT_EQ(answer, c.sentence) << c.name;
    EXPECT_EQ(kind, before) << c.name;
  }
}

TEST(FormWrite, ChoicesKeepNumbersAndDefaultNewOnes) {
  K kind = blind_extrude(4);
  // Mid plane and back keep the blind distance.
  EXPECT_EQ(kind.set_choice("forward", "mid_plane"), std::nullopt);
  EXPECT_TRUE(kind.as<K::ExtrudeEnds>()->symmetric);
  EXPECT_EQ(kind.set_choice("forward", "blind"), std::nullopt);
  EXPECT_FALSE(kind.as<K::ExtrudeEnds>()->symmetric);
  EXPECT_EQ(kind.fields(), (std::vector<Field>{{"distance", 4, Unit::Length}}));
  // Thin: the thickness appears at its default, the distance stays.
  EXPECT_EQ(kind.set_choice("shape", "thin"), std::nullopt);
  EXPECT_EQ(kind.fields(), (std::vector<Field>{{"distance", 4, Unit::Length}, {"thickness", 1, Unit::Length}}));
  EXPECT_EQ(kind.set_choice("thin_side", "outside"), std::nullopt);
  EXPECT_EQ(kind.as<K::ExtrudeEnds>()->thin->side, ThinSide::Outside);
  // Up to a face: the face stays empty until picked; the offset end condition brings its number.
  EXPECT_EQ(kind.set_choice("forward", "face"), std::nullopt);
  EXPECT_EQ(kind.as<K::ExtrudeEnds>()->forward, Extent(Extent::UpToFace{}));
  EXPECT_EQ(kind.set_choice("forward", "offset"), std::nullopt);
  EXPECT_EQ(kind.fields().front(), (Field{"offset", 1, Unit::Length}));
  EXPECT_EQ(kind.set_choice("mode", "cut"), std::nullopt);
  EXPECT_EQ(kind.as<K::ExtrudeEnds>()->mode, Mode::Cut);
  // Setting the current value changes nothing.
  const K same = kind;
  EXPECT_EQ(kind.set_choice("forward", "offset"), std::nullopt);
  EXPECT_EQ(kind, same);

  K chamfer = K::Chamfer{{}, 2, ChamferOther::Distance{3}, false};
  EXPECT_EQ(chamfer.set_choice("type", "angle"), std::nullopt);
  EXPECT_EQ(chamfer.fields().back().name, "angle");
  EXPECT_EQ(chamfer.fields().front().value, 2);

  K move = K::MoveBody{};
  EXPECT_EQ(move.set_choice("motion", "rotate"), std::nullopt);
  EXPECT_EQ(move.choice_raw("motion"), "rotate");

  // The older thin extrude takes its wall side as the current one does.
  K thin = K::ThinExtrude{};
  EXPECT_EQ(thin.set_choice("thin_side", "both"), std::nullopt);
  EXPECT_EQ(thin.as<K::ThinExtrude>()->side, ThinSide::Both);
  EXPECT_EQ(thin.choice_raw("thin_side"), "both");
}

TEST(FormWrite, TogglesAddAndRemoveValues) {
  K kind = blind_extrude(4);
  EXPECT_EQ(kind.set_toggle("direction2", true), std::nullopt);
  EXPECT_EQ(kind.set_toggle("draft", true), std::nullopt);
  EXPECT_EQ(kind.set_toggle("draft_outward", true), std::nullopt);
  EXPECT_EQ(kind.set_toggle("twisted", true), std::nullopt);
  EXPECT_EQ(kind.set_toggle("reverse", true), std::nullopt);
  const auto* row = schema::feature("extrude");
  std::vector<Field> expected = {{"distance", 4, Unit::Length}};
  for (const auto* name : {"distance2", "draft_angle", "twist"}) {
    const auto n = std::ranges::find(row->numbers, std::string_view(name), &schema::NumberField::name);
    expected.push_back({name, n->default_, n->unit});
  }
  EXPECT_EQ(kind.fields(), expected);
  const auto& e = *kind.as<K::ExtrudeEnds>();
  EXPECT_TRUE(e.taper->outward);
  EXPECT_TRUE(e.reverse);
  for (const auto* name : {"direction2", "draft", "twisted"}) EXPECT_EQ(kind.set_toggle(name, false), std::nullopt);
  EXPECT_EQ(kind.fields(), (std::vector<Field>{{"distance", 4, Unit::Length}}));

  K hole = K::SketchHole{};
  EXPECT_EQ(hole.set_toggle("row", true), std::nullopt);
  EXPECT_EQ(hole.as<K::SketchHole>()->row, (HoleRow{3, 10, 0}));
  K bend = K::SketchedBend{};
  EXPECT_EQ(bend.set_toggle("up", true), std::nullopt);
  EXPECT_TRUE(bend.as<K::SketchedBend>()->up);
}

K hole_of(HoleSpec spec) {
  K::Hole h;
  h.spec = spec;
  return h;
}

TEST(FormWrite, HoleTypesAtMetricSizes) {
  // A tapped M5 made simple takes M5's normal clearance.
  K tapped = hole_of(*hole_presets::tapped(true, 5, 8));
  EXPECT_EQ(tapped.set_choice("type", "simple"), std::nullopt);
  const auto& simple = tapped.as<K::Hole>()->spec;
  EXPECT_EQ(simple.diameter, 5.5);
  EXPECT_FALSE(simple.thread || simple.counterbore || simple.countersink);
  EXPECT_EQ(simple.depth, HoleDepth(HoleDepth::Blind{8 + 3 * 0.8}));

  // An untapped 7 is nearest M6's clearance.
  HoleSpec plain;
  plain.diameter = 7;
  K bored = hole_of(plain);
  EXPECT_EQ(bored.set_choice("type", "counterbore"), std::nullopt);
  EXPECT_EQ(bored.as<K::Hole>()->spec.diameter, 6.6);
  EXPECT_EQ(bored.as<K::Hole>()->spec.counterbore, (std::pair{11.0, 6.4}));
  EXPECT_EQ(bored.choice_raw("type"), "counterbore");

  K sunk = hole_of(plain);
  EXPECT_EQ(sunk.set_choice("type", "countersink"), std::nullopt);
  EXPECT_EQ(sunk.as<K::Hole>()->spec, *hole_presets::countersunk(1, HoleDepth::ThroughAll{}, 6));
  K tap = hole_of(plain);
  EXPECT_EQ(tap.set_choice("type", "tapped"), std::nullopt);
  EXPECT_EQ(tap.as<K::Hole>()->spec, *hole_presets::tapped(false, 6, 0));
  K pipe = hole_of(plain);
  EXPECT_EQ(pipe.set_choice("type", "pipe"), std::nullopt);
  EXPECT_EQ(pipe.choice_raw("type"), "pipe");
  // Threaded ten pitches deep; the depth number that appears with the blind end takes its default.
  auto expected = *hole_presets::pipe_tap("1/16 NPT", 10 * (25.4 / 27));
  expected.depth = HoleDepth::Blind{10};
  EXPECT_EQ(pipe.as<K::Hole>()->spec, expected);
}

TEST(FormWrite, HoleTypesInAnInchPart) {
  // 0.25 in is 6.35 mm, nearest M6's clearance; the results come back in inches.
  HoleSpec quarter;
  quarter.diameter = 0.25;
  quarter.depth = HoleDepth::Blind{0.5};
  K kind = hole_of(quarter);
  EXPECT_EQ(kind.set_choice("type", "counterbore", 25.4), std::nullopt);
  const auto& spec = kind.as<K::Hole>()->spec;
  EXPECT_NEAR(spec.diameter, 6.6 / 25.4, 1e-15);
  EXPECT_NEAR(spec.counterbore->first, 11 / 25.4, 1e-15);
  EXPECT_NEAR(spec.counterbore->second, 6.4 / 25.4, 1e-15);
  EXPECT_NEAR(std::get<HoleDepth::Blind>(spec.depth.kind).depth, 0.5, 1e-15);

  // Tapped in inches, then simple again: the thread's nominal is read back in millimetres.
  EXPECT_EQ(kind.set_choice("type", "tapped", 25.4), std::nullopt);
  EXPECT_NEAR((*kind.as<K::Hole>()->spec.thread)[1], 6 / 25.4, 1e-15);
  EXPECT_EQ(kind.choice_raw("type"), "tapped");
  EXPECT_EQ(kind.set_choice("type", "simple", 25.4), std::nullopt);
  EXPECT_NEAR(kind.as<K::Hole>()->spec.diameter, 6.6 / 25.4, 1e-15);

  // In centimetres a 0.55 cm hole is M5.
  HoleSpec cm;
  cm.diameter = 0.55;
  K small = hole_of(cm);
  EXPECT_EQ(small.set_choice("type", "countersink", 10), std::nullopt);
  EXPECT_NEAR(small.as<K::Hole>()->spec.countersink->first, 1.12, 1e-15);
}

}  // namespace
}  // namespace ombric_part::feature

namespace ombric_part::feature {
namespace {

// Every key: the template carries the key, every shown number its default, and every option of every shown
// choice and every toggle reads back once set.
TEST(FormWrite, TemplatesAndReadBack) {
  std::size_t options = 0;
  for (const auto& row : schema::rows()) {
    const auto t = FeatureKind::template_(row.key);
    ASSERT_TRUE(t) << row.key;
    EXPECT_EQ(t->key(), row.key);
    const auto fields = t->fields();
    for (const auto& n : row.numbers) {
      const auto f = std::ranges::find(fields, std::string(n.name), &Field::name);
      if (!t->shows(n.shown_when)) continue;
      ASSERT_NE(f, fields.end()) << row.key << " " << n.name;
      EXPECT_EQ(f->value, n.default_) << row.key << " " << n.name;
    }
    for (const auto& c : row.choices) {
      if (t->shows(c.shown_when)) {
        EXPECT_EQ(t->choice(c.name), c.default_) << row.key << " " << c.name;
      }
      for (const auto& o : c.options) {
        auto k = *t;
        if (k.set_choice(c.name, o.value)) continue;  // hidden here
        EXPECT_EQ(k.choice_raw(c.name), o.value) << row.key << " " << c.name;
        ++options;
      }
    }
    for (const auto& g : row.toggles) {
      for (const bool on : {true, false}) {
        auto k = *t;
        if (k.set_toggle(g.name, on)) continue;
        EXPECT_EQ(k.toggle_raw(g.name), on) << row.key << " " << g.name;
      }
    }
  }
  EXPECT_GT(options, 60u);
  EXPECT_EQ(FeatureKind::template_("fillet"), std::nullopt);
}

}  // namespace
}  // namespace ombric_part::feature
