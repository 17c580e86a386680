// Inspect's readouts: mass and centre of gravity in either design unit, the materials line, the measurement
// of the last picks, copies of a part, and parts that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/measure.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/analysis/materials.hpp"

namespace shell_mass_test {

namespace analysis = tarnel_fe::state::analysis;
namespace document = tarnel_fe::state::document;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::part::Part;
using tarnel_fe::testing::OverlayWindow;

Solid mass_box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

// A part in `unit` whose one import leaves the given boxes, built by the kernel.
Part boxes_part(std::vector<Solid> boxes, fk::LengthUnit unit = fk::LengthUnit::Millimeter) {
  return tarnel_fe::testing::imported_part("Boxes", std::move(boxes), unit);
}

struct MassWindow : OverlayWindow {
  explicit MassWindow(Part part) : OverlayWindow(std::move(part), std::make_shared<tarnel_fe::state::command::Engine>(), true) {}
  std::vector<ombric_part::parts::PartInfo> parts() { return part().parts(); }
  // Sets the table material `name` on part i, as the part settings store it.
  void give(std::size_t i, std::string_view name) {
    const auto rows = analysis::materials();
    const auto row = std::ranges::find(rows, name, &analysis::MaterialRow::name);
    ASSERT_NE(row, rows.end());
    const auto unit = part().state.meta.units;
    ASSERT_TRUE(part().set_part_material(parts().at(i).key, analysis::material(name, unit, row->density)));
  }
  void pick_parts(std::initializer_list<std::size_t> which) {
    doc().selection.clear();
    for (auto i : which) doc().selection.push_back(document::Item{document::Item::Body{parts().at(i).key}});
  }
};

TEST(InspectMass, ThePartsDensityFollowsTheDesignUnitAndTheReadoutDoesNot) {
  struct MassUnitCase {
    fk::LengthUnit unit;
    double side;  // a 1 × 1 × 2 box of side `side`: 2 cm³ in either unit
    double stored;
  };
  const MassUnitCase cases[] = {{fk::LengthUnit::Millimeter, 10.0, 0.00124}, {fk::LengthUnit::Centimeter, 1.0, 1.24}};
  for (const auto& c : cases) {
    MassWindow w(boxes_part({mass_box({0, 0, 0}, {c.side, c.side, 2 * c.side})}, c.unit));
    ASSERT_EQ(w.parts().size(), 1u);
    w.give(0, "PLA");
    EXPECT_NEAR(w.part().part_material(w.parts()[0].key)->density, c.stored, 1e-15);
    const auto m = analysis::mass(w.s);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->volume, 2.0, 1e-9);
    ASSERT_TRUE(m->mass);
    EXPECT_NEAR(*m->mass, 2.48, 1e-9);
    EXPECT_EQ(m->title, w.parts()[0].name);
    EXPECT_EQ(m->line, "At PLA 1.24 g/cm\u00b3");
    EXPECT_NEAR(m->centre[2], c.side, 1e-9);
  }
}

TEST(InspectMass, MaterialsLineTitleAndCentreWeighting) {
  // Boxes of volume 1, 8 and 1 at x centres 0.5, 11 and 20.5.
  MassWindow w(boxes_part({mass_box({0, 0, 0}, {1, 1, 1}), mass_box({10, 0, 0}, {12, 2, 2}), mass_box({20, 0, 0}, {21, 1, 1})}));
  ASSERT_EQ(w.parts().size(), 3u);
  w.give(0, "Steel");
  w.give(1, "PLA");
  const auto names = w.parts();

  // Two picked parts with materials: named in text order, centre weighed by mass.
  w.pick_parts({1, 0});
  auto m = analysis::mass(w.s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->line, "At PLA 1.24 g/cm\u00b3, Steel 7.85 g/cm\u00b3");
  EXPECT_EQ(m->title, names[0].name + " and " + names[1].name);
  const double steel = 1 * 0.00785, pla = 8 * 0.00124;
  ASSERT_TRUE(m->mass);
  EXPECT_NEAR(*m->mass, steel + pla, 1e-12);
  EXPECT_NEAR(m->centre[0], (steel * 0.5 + pla * 11) / (steel + pla), 1e-9);
  EXPECT_NEAR(m->volume, 0.009, 1e-12);

  // Nothing picked: every part; the one without a material takes the mass away and the centre weighs by volume.
  w.doc().selection.clear();
  m = analysis::mass(w.s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "All 3 parts");
  EXPECT_FALSE(m->mass);
  EXPECT_EQ(m->line, "Set a material to see mass \u00b7 " + names[2].name + " has none \u00b7 a part's Material, in its card");
  EXPECT_NEAR(m->centre[0], (0.5 + 8 * 11 + 20.5) / 10, 1e-9);

  // The same material twice is named once; two parts without one "have none".
  w.give(2, "PLA");
  MassWindow bare(boxes_part({mass_box({0, 0, 0}, {1, 1, 1}), mass_box({3, 0, 0}, {4, 1, 1})}));
  const auto bare_names = bare.parts();
  const auto none = analysis::mass(bare.s);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->line, "Set a material to see mass \u00b7 " + bare_names[0].name + " and " + bare_names[1].name +
                            " have none \u00b7 a part's Material, in its card");
  w.pick_parts({1, 2});
  // Other picks are another key: weighed again.
  m = analysis::mass(w.s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->line, "At PLA 1.24 g/cm\u00b3");
}

TEST(InspectMass, CachedForTheSamePicksAndNoneWithoutParts) {
  MassWindow w(boxes_part({mass_box({0, 0, 0}, {1, 1, 1})}));
  w.pick_parts({0});
  const auto first = analysis::mass(w.s);
  ASSERT_TRUE(first);
  // A material set behind the cache's back does not show until the design lands again: the readout is kept.
  w.give(0, "Brass");
  EXPECT_EQ(analysis::mass(w.s), first);
  // A part picked twice is another key.
  w.pick_parts({0, 0});
  const auto twice = analysis::mass(w.s);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->line, "At Brass 8.5 g/cm\u00b3");
  EXPECT_EQ(twice->title, w.parts()[0].name);

  OverlayWindow empty;
  EXPECT_FALSE(analysis::mass(empty.s));
}

TEST(InspectMass, DensityWordsKeepTheirLeadingDigits) {
  struct DensityWordsCase {
    fk::LengthUnit display;
    fk::LengthUnit unit;
    double per_cm3;
    const char* text;
  };
  using enum fk::LengthUnit;
  constexpr auto mm = Millimeter, cm = Centimeter, m = Meter, in = Inch;
  const DensityWordsCase cases[] = {
      {mm, mm, 0.0004, "X 0.0004 g/cm\u00b3"},  // 2 decimals would round it to 0
      {mm, mm, 1.24, "X 1.24 g/cm\u00b3"},       {mm, cm, 7.85, "X 7.85 g/cm\u00b3"},
      {mm, mm, 1.2345, "X 1.23 g/cm\u00b3"},     {cm, mm, 1.2345, "X 1.234 g/cm\u00b3"},
      {m, m, 0.123456, "X 0.12346 g/cm\u00b3"}, {in, in, 8, "X 8 g/cm\u00b3"},
      {mm, mm, 0, "X 0 g/cm\u00b3"},              {mm, mm, 0.000000000000001, "X 0 g/cm\u00b3"},
      {mm, mm, 0.004, "X 0.004 g/cm\u00b3"},      {mm, mm, 0.0049, "X 0.0049 g/cm\u00b3"},
      {mm, mm, 0.006, "X 0.01 g/cm\u00b3"},
  };
  for (const auto& c : cases) {
    tarnel_fe::state::design::set_display_unit(c.display);
    EXPECT_EQ(analysis::material_words(analysis::material("X", c.unit, c.per_cm3), c.unit), c.text) << c.per_cm3;
  }
  tarnel_fe::state::design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter);
}

TEST(InspectMeasure, OnlyWithMeasureOnAndTheLastTwoPicks) {
  MassWindow w(boxes_part({mass_box({0, 0, 0}, {1, 1, 1}), mass_box({5, 0, 0}, {6, 2, 3})}));
  std::vector<ombric_core::selection::Pick> picks;
  for (std::size_t body : {0u, 1u, 1u}) {
    picks.push_back(ombric_core::selection::Pick::Face{*w.part().face_ref(body, body == 1 && picks.size() == 2 ? 3 : 0)});
  }
  for (const auto& p : picks) w.doc().selection.push_back(document::Item{document::Item::Pick{p}});
  EXPECT_FALSE(analysis::measured(w.s));  // Inspect closed
  analysis::open_inspect(w.s, "Mass & CG");
  EXPECT_FALSE(analysis::measured(w.s));  // Measure off
  analysis::overlay_slot(w.s, "Measure");
  const auto three = analysis::measured(w.s);
  ASSERT_TRUE(three);
  const auto want = ombric_core::measure::part(w.part(), std::span(picks).subspan(1));
  EXPECT_EQ(*three, want);
  EXPECT_NE(*three, ombric_core::measure::part(w.part(), std::span(picks).subspan(0, 2)));
  w.doc().selection.resize(1);
  EXPECT_EQ(*analysis::measured(w.s), ombric_core::measure::part(w.part(), std::span(picks).first(1)));
  w.doc().selection = {document::Item{document::Item::Body{w.parts()[0].key}}};
  EXPECT_FALSE(analysis::measured(w.s));  // a body is no model pick
}

TEST(InspectTwinsAndFit, CopiesAreWordedByHandAndOverlapsInCubicMillimetres) {
  // A corner with no symmetry, copied by a mirror and by a move.
  struct TwinReadoutCase {
    bool mirror;
    const char* ending;
  };
  const TwinReadoutCase cases[] = {{true, "its mirror image: another part, of the other hand"},
                                   {false, "the same shape: it counts once in a bill of materials"}};
  for (const auto& c : cases) {
    Part part = Part::new_();
    const Solid corner = *cadkernel::ops::boolean::union_(
        *cadkernel::ops::boolean::union_(mass_box({0, 0, 0}, {10, 1, 1}), mass_box({0, 0, 0}, {1, 6, 1})),
        mass_box({0, 0, 0}, {1, 1, 3}));
    part.add("Corner", fk::FeatureKind::import("corner.step", {corner}));
    part.rebuild();
    const auto face = *part.face_ref(0, 0);
    const auto plane = *ombric_sketch::plane::SketchPlane::new_({-3, 0, 0}, {1, 0, 0}, {0, 0, 1});
    const fk::Motion motion = c.mirror ? fk::Motion{fk::Motion::Mirror{fk::Placement{fk::Placement::Plane{plane}}}}
                                       : fk::Motion{fk::Motion::Translate{{0, 0, 1}, 10}};
    part.add("Copy", fk::FeatureKind::MoveBody{{face}, motion, true});
    part.undo.clear();
    MassWindow w(std::move(part));
    const auto names = w.parts();
    ASSERT_EQ(names.size(), 2u);
    const auto said = analysis::twins(w.s);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "**" + names[1].name + "** is a copy of **" + names[0].name + "** \u00b7 " + c.ending);
    // Nothing overlaps: the copy is clear of its source.
    const auto fit = analysis::overlaps(w.s);
    ASSERT_TRUE(std::holds_alternative<std::vector<analysis::Overlap>>(fit));
    EXPECT_TRUE(std::get<0>(fit).empty());
  }

  // Two boxes sharing a 1 × 2 × 3 block, in cm: 6 cm³ = 6000 mm³.
  MassWindow w(boxes_part({mass_box({0, 0, 0}, {4, 2, 3}), mass_box({3, 0, 0}, {6, 2, 3})}, fk::LengthUnit::Centimeter));
  const auto names = w.parts();
  const auto fit = analysis::overlaps(w.s);
  ASSERT_TRUE(std::holds_alternative<std::vector<analysis::Overlap>>(fit));
  ASSERT_EQ(std::get<0>(fit).size(), 1u);
  const auto& o = std::get<0>(fit)[0];
  EXPECT_EQ(o.first, names[0].name);
  EXPECT_EQ(o.second, names[1].name);
  EXPECT_NEAR(o.volume, 6000.0, 1e-6);
  EXPECT_TRUE(analysis::twins(w.s).empty());

  OverlayWindow nothing(Part::new_());
  nothing.s.designs.clear();
  EXPECT_TRUE(analysis::twins(nothing.s).empty());
  EXPECT_TRUE(std::get<0>(analysis::overlaps(nothing.s)).empty());
}

}  // namespace shell_mass_test
