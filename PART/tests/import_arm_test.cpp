// Imported bodies: small gaps accepted, healing notes without raw element lists, fresh or kept face tags,
// bodies with gaps too large or not measurable refused, and the accuracy note's number form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/heal.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/import.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;

// Runs a lone Import feature through compute and returns its result, or the refusal text. The unit
// is set before compute because messages name it, and named says whether the face tags the bodies
// bring are kept.
std::expected<part::Eval, std::string> imported(std::vector<Solid> solids, bool named = false,
                                                feature::LengthUnit unit = feature::LengthUnit::Millimeter) {
  part::Part p = part::Part::new_();
  p.state.meta.units = unit;
  feature::Feature f;
  f.id = 3;
  f.kind = FeatureKind::Import{feature::Bodies::from(std::move(solids)), "part.step", named};
  return p.compute(0, f, {}, {}, cadkernel::control::Control{});
}

Solid import_box(double size) { return *cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}); }

// The box with its vertex nearest the far corner moved by the offset, edges and faces left as they were.
Solid import_moved_corner(double size, Vec3 offset) {
  Solid s = import_box(size);
  for (auto& v : s.vertices) {
    // One corner of the box lies within 1e-9 of this point. The edges keep their old ends, so the
    // length of the offset becomes the gap.
    if (v.distance({size, size, size}) < 1e-9) v = v + offset;
  }
  return s;
}

TEST(ImportArm, BodiesBecomeNewBodiesWithFreshTagsUnlessNamed) {
  Solid tagged = import_box(2.0);
  // Tags of its own make it visible whether the import replaced them or kept them.
  for (std::size_t f = 0; f < tagged.faces.size(); ++f) tagged.faces[f].tag = 100 + f;
  const auto got = imported({tagged, import_box(3.0)});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 2u);
  for (std::size_t b = 0; b < 2; ++b) {
    EXPECT_EQ(got->tools[b].second, feature::Mode::NewBody);
    const auto& faces = got->tools[b].first.faces;
    // The salt is the body's index, so face f of the first box and face f of the second get
    // different tags.
    for (std::size_t f = 0; f < faces.size(); ++f) EXPECT_EQ(faces[f].tag, cadkernel::topo::naming::salted_tag(f, b));
  }
  EXPECT_TRUE(got->notes.empty());
  EXPECT_FALSE(got->bodies);

  const auto kept = imported({tagged}, true);
  ASSERT_TRUE(kept) << kept.error();
  for (std::size_t f = 0; f < tagged.faces.size(); ++f) EXPECT_EQ(kept->tools[0].first.faces[f].tag, 100 + f);
}

TEST(ImportArm, GapsBySizeAllowanceAndCheck) {
  // A corner off by 1e-6 counts as no gap at all.
  const auto tiny = imported({import_moved_corner(10.0, {1e-6, 0, 0})});
  ASSERT_TRUE(tiny) << tiny.error();
  EXPECT_EQ(tiny->tools.at(0).first.gap, 0.0);

  // Half a unit on a box of 10 is far above its allowance, and the body no longer checks.
  const Solid torn = import_moved_corner(10.0, {0.5, 0.5, 0.5});
  // The test heals and measures the body itself to get the gap and the problems that the message
  // must quote. The two ASSERT lines below make sure the refusal has its cause: a gap above 1e-4
  // of the body's size and at least one problem.
  const auto [healed, messages] = cadkernel::ops::heal::heal(torn);
  const double gap = cadkernel::topo::validate::measure_gap(healed);
  ASSERT_GT(gap, 1e-4 * healed.size());
  const auto problems = cadkernel::topo::validate::check(healed, false);
  ASSERT_FALSE(problems.empty());
  // The torn box comes second, so the message must count bodies from 1, and one bad body refuses
  // the whole import. The gap is printed unconverted; the part's unit is just its label.
  const auto refused = imported({import_box(1.0), torn}, false, feature::LengthUnit::Centimeter);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "imported body 2 has gaps of " + base::display(gap) +
                                 " cm between its faces, too large to accept; export the file again at higher "
                                 "precision, or repair it where it was made\n" +
                                 cadkernel::topo::validate::joined(problems));
}

TEST(ImportArm, ABodyWhoseGapCannotBeMeasuredIsRefused) {
  // NaN compares false with any limit, so a test of the form gap > limit alone would accept such a
  // body.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    const auto got = imported({import_moved_corner(10.0, {bad, 0, 0})});
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().rfind("imported body 1 has gaps of ", 0), 0u) << got.error();
    EXPECT_NE(got.error().find(" between its faces, too large to accept; "), std::string::npos) << got.error();
  }
}

TEST(ImportArm, HealingNotesStopBeforeTheKernelsElementList) {
  Solid flipped = import_box(2.0);
  // Turning one face inside out is damage that healing repairs with a single message, so the
  // import succeeds and reports it as a note.
  flipped.faces[3].reversed = !flipped.faces[3].reversed;
  const auto [healed, messages] = cadkernel::ops::heal::heal(flipped);
  ASSERT_EQ(messages.size(), 1u);
  // The kernel's message ends in a bracketed list; the note must stop just before the colon that
  // leads into it and gain the body's number in front.
  const auto cut = messages[0].find(": [");
  ASSERT_NE(cut, std::string::npos) << messages[0];
  const auto got = imported({flipped});
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->notes, std::vector<std::string>{"imported body 1: " + messages[0].substr(0, cut)});
}

TEST(ImportAccuracy, OneDigitAfterThePointInThePartsUnit) {
  struct AccuracyRow {
    double gap;
    feature::LengthUnit unit;
    const char* number;
  };
  // The exponent has no plus sign or padding, unlike printf's %.1e, which writes 12 as 1.2e+01.
  // 0.00123 is rounded to 1.2e-3, and 3e-5 keeps its zero as 3.0e-5.
  for (const auto& row : {AccuracyRow{2.5e-3, feature::LengthUnit::Millimeter, "2.5e-3 mm"},
                          AccuracyRow{0.00123, feature::LengthUnit::Inch, "1.2e-3 in"},
                          AccuracyRow{3e-5, feature::LengthUnit::Meter, "3.0e-5 m"},
                          AccuracyRow{0.25, feature::LengthUnit::Centimeter, "2.5e-1 cm"},
                          AccuracyRow{12.0, feature::LengthUnit::Millimeter, "1.2e1 mm"}}) {
    EXPECT_EQ(part::import_accuracy_note(row.gap, row.unit),
              std::string("imported geometry is accurate to ") + row.number + "; some operations may be less robust");
  }
}

}  // namespace
}  // namespace ombric_part::testing
