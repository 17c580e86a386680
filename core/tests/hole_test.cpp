// Hole settings: descriptions made from the screw and insert tables in every unit, settings read back from
// descriptions (checked as the inverse over every preset), the thread and teardrop features of a hole, and
// callouts.
#include "ombric_core/hole.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace hp = ombric_part::hole_presets;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;
using ombric_core::hole::HoleSettings;
using ombric_core::hole::HoleType;
using ombric_core::hole::Standard;
using Blind = HoleDepth::Blind;

// What is not passed stays at its default: millimetres, no pitch, no typed seat, and no depth,
// which means a hole through everything. Tests set those fields on the result.
HoleSettings settings(HoleType kind, Standard standard, std::uint64_t size, hp::Fit fit = hp::Fit::Normal) {
  HoleSettings s;
  s.kind = kind;
  s.standard = standard;
  s.size = size;
  s.fit = fit;
  return s;
}

// The seat, the thread and the tip angle stay unset, so a test adds only the parts it expects to
// see.
HoleSpec plain(double diameter, HoleDepth depth) {
  HoleSpec spec;
  spec.diameter = diameter;
  spec.depth = depth;
  return spec;
}

// Each row pairs settings with the description they should produce. The expected descriptions are
// written out first, and lengths are in millimetres even for the inch standard, because the
// settings' units are left at their default.
TEST(HoleSpecOf, PresetsBySizeAndFit) {
  using H = HoleType;
  using S = Standard;
  // The tap drill is the thread's outer diameter less 1.0825 times the pitch. For M6 with a pitch
  // of 1 that is 4.9175 mm, and with the fine pitch of 0.75 it is 5.1881 mm.
  const double iso_m6_drill = 6.0 - 1.0825317547305484;
  const double pi_2 = std::numbers::pi / 2;

  HoleSpec counterbored = plain(3.4, HoleDepth::ThroughAll{});
  // A counterbore is a pair of diameter and depth.
  counterbored.counterbore = std::pair{6.0, 3.4};
  HoleSpec countersunk = plain(3.6, HoleDepth::ThroughAll{});
  // A countersink is a pair of diameter and full angle, in radians within the description.
  countersunk.countersink = std::pair{6.72, pi_2};
  // The drill goes three pitches deeper than the thread: 10 + 3 * 1 = 13.
  HoleSpec m6_blind = plain(iso_m6_drill, Blind{13});
  // The thread array holds the pitch, the outer diameter and the threaded length, in that order.
  m6_blind.thread = std::array{1.0, 6.0, 10.0};
  HoleSpec m6_pointed = m6_blind;
  m6_pointed.tip_angle = hp::DRILL_POINT;
  HoleSpec m6_fine = plain(6.0 - 1.0825317547305484 * 0.75, HoleDepth::ThroughAll{});
  // A length of 0 stands for a thread that runs through the whole hole.
  m6_fine.thread = std::array{0.75, 6.0, 0.0};
  HoleSpec m6_through = plain(iso_m6_drill, HoleDepth::ThroughAll{});
  m6_through.thread = std::array{1.0, 6.0, 0.0};
  // 28 threads per inch is a pitch of 25.4 / 28 = 0.907 mm, so the drill goes to 10 + 2.721 =
  // 12.721 mm.
  HoleSpec unf = plain(5.4102, Blind{10 + 3 * 25.4 / 28});
  unf.thread = std::array{25.4 / 28, 6.35, 10.0};
  HoleSpec unc = plain(5.1054, HoleDepth::ThroughAll{});
  unc.thread = std::array{25.4 / 20, 6.35, 0.0};
  HoleSpec inch_cb = plain(6.7564, HoleDepth::ThroughAll{});
  inch_cb.counterbore = std::pair{11.1125, 6.35};

  struct SpecCase {
    const char* what;
    HoleSettings s;
    HoleSpec want;
  };
  std::vector<SpecCase> cases;
  // The settings are taken by value, so a block below can go on changing its s after adding a row
  // without altering the rows already stored.
  const auto add = [&cases](const char* what, HoleSettings s, HoleSpec want) {
    cases.push_back({what, std::move(s), std::move(want)});
  };
  add("M3 close clearance", settings(H::Clearance, S::IsoMetric, 2, hp::Fit::Close), plain(3.2, HoleDepth::ThroughAll{}));
  add("M3 normal counterbore", settings(H::Counterbore, S::IsoMetric, 2), counterbored);
  add("M3 loose countersink", settings(H::Countersink, S::IsoMetric, 2, hp::Fit::Loose), countersunk);
  // A size index past the nine presets does not fail. It reads as M12 here, and as M10 in the
  // insert row further down.
  add("size 12 reads as M12", settings(H::Clearance, S::IsoMetric, 12, hp::Fit::Close), plain(13, HoleDepth::ThroughAll{}));
  {
    auto s = settings(H::Insert, S::IsoMetric, 2);
    s.depth = 20.0;  // ignored: the insert sets the depth
    add("insert M3", s, plain(4.0, Blind{6.7}));
  }
  add("insert size 9 reads as M10", settings(H::Insert, S::IsoMetric, 9), plain(12.0, Blind{13.7}));
  {
    auto s = settings(H::Tapped, S::IsoMetric, 5);
    s.depth = 10.0;
    add("M6 tapped blind", s, m6_blind);
    s.drill_point = true;
    add("M6 tapped blind, drill point", s, m6_pointed);
    s.drill_point = false;
    // A pitch that the table does not list for the size is dropped rather than used, so the row
    // expects the same thread as the one with no pitch set.
    s.pitch = 0.5;  // no ISO pitch of M6: the coarse thread
    add("M6 unlisted pitch", s, m6_blind);
  }
  {
    auto s = settings(H::Tapped, S::IsoMetric, 5);
    s.pitch = 0.75;
    add("M6 fine through", s, m6_fine);
    // Without a pitch the coarse thread is used, so the drill goes back from 5.1881 to 4.9175 mm.
    s.pitch.reset();
    add("M6 coarse through", s, m6_through);
  }
  {
    auto s = settings(H::Tapped, S::AnsiInch, 5);
    // The pitch is given in millimetres also for the inch standard, so 28 threads per inch has to
    // be converted here.
    s.pitch = 25.4 / 28;
    s.depth = 10.0;
    add("1/4 UNF blind", s, unf);
    // 1 mm is not the fine pitch of this size, so the coarse one applies: 25.4 / 20 = 1.27 mm.
    s.pitch = 1.0;
    s.depth.reset();
    add("1/4 other pitch is UNC", s, unc);
    // A threaded length of 0 would read as a through thread, so the description must not carry a
    // thread. It falls back to the settings' own diameter, 5, and to a blind depth of 0.
    s.depth = 0.0;
    add("inch tapped depth 0 falls back", s, plain(5.0, Blind{0}));
  }
  add("1/4 counterbore", settings(H::Counterbore, S::AnsiInch, 5), inch_cb);
  add("1/4 countersink has no preset seat", settings(H::Countersink, S::AnsiInch, 5), plain(6.7564, HoleDepth::ThroughAll{}));
  add("inch insert is a clearance", settings(H::Insert, S::AnsiInch, 5, hp::Fit::Close), plain(6.5278, HoleDepth::ThroughAll{}));
  {
    auto s = settings(H::Countersink, S::AnsiInch, 5);
    // In the settings a countersink's typed seat has its angle in degrees. The description needs
    // radians, hence the factor of pi / 180 in the expected value.
    s.seat_size = std::pair{12.0, 82.0};
    auto want = plain(6.7564, HoleDepth::ThroughAll{});
    want.countersink = std::pair{12.0, 82.0 * 0.017453292519943295};
    add("countersink seat typed", s, want);
    // The typed seat is still set on s. A clearance hole has to ignore it, so switching the type
    // back and forth does not need the seat to be cleared.
    s.kind = H::Clearance;
    add("clearance ignores the seat", s, plain(6.7564, HoleDepth::ThroughAll{}));
  }
  {
    auto s = settings(H::Simple, S::IsoMetric, 2);
    // A simple hole takes the typed diameter. The size index is still 2 and must have no effect.
    s.diameter = 5.123;
    add("simple through", s, plain(5.123, HoleDepth::ThroughAll{}));
    s.depth = 7.0;
    s.drill_point = true;
    auto pointed = plain(5.123, Blind{7.0});
    pointed.tip_angle = hp::DRILL_POINT;
    add("simple blind pointed", s, pointed);
  }

  for (const auto& c : cases) {
    const auto got = c.s.spec();
    // Values that are computed from a pitch or converted are compared with a small tolerance,
    // while the seat diameters and depths from the table are compared exactly.
    EXPECT_NEAR(got.diameter, c.want.diameter, 1e-12) << c.what;
    // The kind of depth is compared first, since the depth value read below exists only for a
    // blind hole.
    EXPECT_EQ(got.depth.kind.index(), c.want.depth.kind.index()) << c.what;
    if (const auto* b = std::get_if<Blind>(&c.want.depth.kind)) {
      EXPECT_NEAR(std::get<Blind>(got.depth.kind).depth, b->depth, 1e-12) << c.what;
    }
    EXPECT_EQ(got.tip_angle, c.want.tip_angle) << c.what;
    EXPECT_EQ(got.counterbore, c.want.counterbore) << c.what;
    // This has to end the test on a mismatch, because the next lines read through got.countersink
    // wherever a countersink is expected.
    ASSERT_EQ(got.countersink.has_value(), c.want.countersink.has_value()) << c.what;
    if (c.want.countersink) {
      EXPECT_EQ(got.countersink->first, c.want.countersink->first) << c.what;
      EXPECT_NEAR(got.countersink->second, c.want.countersink->second, 1e-15) << c.what;
    }
    ASSERT_EQ(got.thread.has_value(), c.want.thread.has_value()) << c.what;
    if (c.want.thread) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got.thread)[i], (*c.want.thread)[i], 1e-12) << c.what << " " << i;
    }
  }
}

// Typed values must pass through bit for bit, while table values are converted from millimetres.
// The same checks run in four units, because a detour through millimetres would show up only where
// the factor is not 1.
TEST(HoleSpecOf, TypedValuesStayExactInEveryUnit) {
  for (const auto unit : {fk::LengthUnit::Millimeter, fk::LengthUnit::Centimeter, fk::LengthUnit::Meter,
                          fk::LengthUnit::Inch}) {
    const double f = fk::mm_per_unit(unit);
    auto simple = settings(HoleType::Simple, Standard::IsoMetric, 2);
    simple.units = unit;
    // The sum is 0.30000000000000004, so rounding to a tidy decimal would be noticed.
    simple.diameter = 0.1 + 0.2;  // no exact decimal
    EXPECT_EQ(simple.spec().diameter, simple.diameter);
    EXPECT_EQ(simple.spec().depth, HoleDepth(HoleDepth::ThroughAll{}));

    // A preset is the millimetre table value in the unit.
    auto close = settings(HoleType::Clearance, Standard::IsoMetric, 2, hp::Fit::Close);
    close.units = unit;
    // The comparison is exact, so the preset has to come from this one division. In inches 3.2 /
    // 25.4 gives about 0.12598.
    EXPECT_EQ(close.spec().diameter, 3.2 / f);

    // A tapped hole's thread length is the typed depth exactly, the drill three pitches deeper.
    auto tapped = settings(HoleType::Tapped, Standard::IsoMetric, 5);
    tapped.units = unit;
    tapped.depth = 0.3;
    const auto spec = tapped.spec();
    EXPECT_EQ((*spec.thread)[2], 0.3);
    // The three pitches are 3 mm and have to be converted before they are added. In centimetres
    // the drill goes to 0.3 + 0.3 = 0.6.
    EXPECT_NEAR(std::get<Blind>(spec.depth.kind).depth, 0.3 + 3.0 / f, 1e-12);
    EXPECT_NEAR((*spec.thread)[1], 6.0 / f, 1e-12);

    // A typed counterbore is kept as typed.
    auto seat = settings(HoleType::Counterbore, Standard::IsoMetric, 2);
    seat.units = unit;
    seat.seat_size = std::pair{0.7, 0.35};
    // The pair is returned unchanged, with no conversion and no snapping to a preset.
    EXPECT_EQ(seat.spec().counterbore, seat.seat_size);
  }
}

// Every preset of both standards in every unit reads back as its own settings.
TEST(HoleSettingsOf, InverseOfSpecOverThePresets) {
  // The loops make 4 units * 5 pairs of standard and type * 9 sizes * 3 fits * 2 depths = 1080
  // round trips, so two presets that could be mistaken for each other in some unit would show
  // here.
  for (const auto unit : {fk::LengthUnit::Millimeter, fk::LengthUnit::Centimeter, fk::LengthUnit::Meter,
                          fk::LengthUnit::Inch}) {
    for (const auto standard : {Standard::IsoMetric, Standard::AnsiInch}) {
      // Only types that leave a seat or a thread in the description can be recognised again. The
      // others come back as simple holes, as the next test checks.
      for (const auto kind : {HoleType::Counterbore, HoleType::Countersink, HoleType::Tapped}) {
        if (standard == Standard::AnsiInch && kind == HoleType::Countersink) continue;  // no preset seat
        for (std::uint64_t size = 0; size < 9; ++size) {
          for (const auto fit : {hp::Fit::Close, hp::Fit::Normal, hp::Fit::Loose}) {
            for (const bool blind : {false, true}) {
              auto s = settings(kind, standard, size, fit);
              s.units = unit;
              if (blind) {
                // The depth is 0.75 of whatever the unit is, so the threaded length also goes
                // through the conversion at very different scales.
                s.depth = 0.75;
                s.drill_point = true;
              }
              auto want = s;
              // The diameter is not used by these types, so reading back leaves it at the default
              // of 5, the same number in every unit.
              want.diameter = 5.0;
              // These are the cases where the fit does not survive the round trip. A tapped hole
              // and a loose inch hole both read back as Normal.
              if (kind == HoleType::Tapped || (standard == Standard::AnsiInch && fit == hp::Fit::Loose))
                want.fit = hp::Fit::Normal;
              // The description carries no unit, so the caller has to pass the same one it was
              // made with. Otherwise no diameter would match the table.
              const auto back = HoleSettings::of(s.spec(), unit);
              EXPECT_EQ(back, want) << static_cast<int>(unit) << " " << static_cast<int>(standard) << " "
                                    << static_cast<int>(kind) << " size " << size << " fit "
                                    << static_cast<int>(fit) << " blind " << blind;
            }
          }
        }
      }
    }
  }
}

TEST(HoleSettingsOf, SimpleSeatsAndPitches) {
  // Clearance and insert descriptions carry nothing to tell them from a plain hole.
  const auto clearance = HoleSettings::of(plain(3.2, HoleDepth::ThroughAll{}), fk::LengthUnit::Millimeter);
  EXPECT_EQ(clearance.kind, HoleType::Simple);
  EXPECT_EQ(clearance.diameter, 3.2);
  // A hole through everything reads back as no depth, which is how the settings express it.
  EXPECT_EQ(clearance.depth, std::nullopt);
  const auto insert = HoleSettings::of(plain(4.0, Blind{6.7}), fk::LengthUnit::Millimeter);
  EXPECT_EQ(insert.kind, HoleType::Simple);
  // For a simple hole the blind depth becomes the typed depth, so the hole keeps its shape even
  // though the insert is forgotten.
  EXPECT_EQ(insert.depth, 6.7);

  // A counterbore whose diameter is no clearance is a simple hole without seat.
  auto odd = plain(3.3, HoleDepth::ThroughAll{});
  // The seat is exactly the M3 preset, but the clearances of M3 are 3.2, 3.4 and 3.6. The size is
  // recognised by the hole's diameter, and the seat does not help.
  odd.counterbore = std::pair{6.0, 3.4};
  const auto simple = HoleSettings::of(odd, fk::LengthUnit::Millimeter);
  EXPECT_EQ(simple.kind, HoleType::Simple);
  EXPECT_EQ(simple.seat_size, std::nullopt);

  auto wide = plain(3.4, HoleDepth::ThroughAll{});
  // The diameter of 3.4 is M3 with a normal fit, whose preset seat is 6 by 3.4. The wider seat
  // therefore has to come back as a typed one.
  wide.counterbore = std::pair{7.0, 3.4};
  const auto seated = HoleSettings::of(wide, fk::LengthUnit::Millimeter);
  EXPECT_EQ(seated.kind, HoleType::Counterbore);
  EXPECT_EQ(seated.size, 2U);
  EXPECT_EQ(seated.seat_size, (std::pair{7.0, 3.4}));

  auto sunk = plain(3.6, HoleDepth::ThroughAll{});
  // The hole is a loose M3, and the seat differs from the preset in both diameter and angle. The
  // angle goes in as radians and must come back as degrees.
  sunk.countersink = std::pair{8.0, 100.0 * 0.017453292519943295};
  const auto sunk_back = HoleSettings::of(sunk, fk::LengthUnit::Millimeter);
  EXPECT_EQ(sunk_back.kind, HoleType::Countersink);
  EXPECT_EQ(sunk_back.fit, hp::Fit::Loose);
  ASSERT_TRUE(sunk_back.seat_size);
  EXPECT_EQ(sunk_back.seat_size->first, 8.0);
  // The angle was multiplied by the factor and divided again, so it may be off in the last digits,
  // unlike the diameter.
  EXPECT_NEAR(sunk_back.seat_size->second, 100.0, 1e-12);

  // A fine pitch stays, in millimetres, whatever the unit.
  auto fine = settings(HoleType::Tapped, Standard::IsoMetric, 6);
  fine.pitch = 1.0;
  fine.units = fk::LengthUnit::Inch;
  const auto fine_back = HoleSettings::of(fine.spec(), fk::LengthUnit::Inch);
  ASSERT_TRUE(fine_back.pitch);
  // The pitch is divided by 25.4 for the description and multiplied back when read, which is why a
  // small error is allowed.
  EXPECT_NEAR(*fine_back.pitch, 1.0, 1e-9);
  EXPECT_EQ(fine_back.size, 6U);
}

TEST(HoleCallout, PlainCounterboredAndCountersunk) {
  using fk::LengthUnit;
  EXPECT_EQ(ombric_core::hole::callout(plain(6.6, HoleDepth::ThroughAll{}), LengthUnit::Millimeter),
            "\u23006.6 THRU");
  // The depth mark follows the diameter for a blind hole, where a through hole has THRU.
  EXPECT_EQ(ombric_core::hole::callout(plain(5, Blind{12}), LengthUnit::Millimeter), "\u23005 \u21a712");
  auto cb = plain(3.4, Blind{10});
  cb.counterbore = std::pair{6.0, 3.4};
  // The order is fixed: the hole and its depth first, then the seat mark with the seat's own
  // diameter and depth.
  EXPECT_EQ(ombric_core::hole::callout(cb, LengthUnit::Millimeter), "\u23003.4 \u21a710 \u2334 \u23006 \u21a73.4");
  // Shown rounded: the approximation mark before the diameter sign, after the depth mark.
  EXPECT_EQ(ombric_core::hole::callout(plain(6.666, Blind{1.0 / 3.0}), LengthUnit::Millimeter),
            "\u2248\u23006.67 \u21a7\u22480.33");
  // The numbers are shown in the description's unit and no unit is written.
  EXPECT_EQ(ombric_core::hole::callout(plain(0.25, HoleDepth::ThroughAll{}), LengthUnit::Inch), "\u23000.25 THRU");
  auto cs = plain(3.6, HoleDepth::ThroughAll{});
  cs.countersink = std::pair{6.72, std::numbers::pi / 2};
  const auto sunk = ombric_core::hole::callout(cs, LengthUnit::Millimeter);
  // The beginning and the end are checked apart, so the text just before the angle is left open.
  // The angle is shown in degrees although the description has pi / 2.
  EXPECT_TRUE(sunk.starts_with("\u23003.6 THRU \u2335 \u23006.72 \u00d7 ")) << sunk;
  EXPECT_TRUE(sunk.ends_with("90\u00b0")) << sunk;

  // A threaded hole reads as its thread, in millimetres.
  auto tapped = settings(HoleType::Tapped, Standard::IsoMetric, 5);
  tapped.depth = 10.0;
  // The depth shown is the threaded length of 10, not the 13 mm to which the hole is drilled.
  EXPECT_EQ(ombric_core::hole::callout(tapped.spec(), LengthUnit::Millimeter), "M6\u00d71 \u21a710");
  tapped.depth.reset();
  // The description now holds inches, about 0.236 for the outer diameter, yet the text must still
  // give the metric name of the thread.
  tapped.units = LengthUnit::Inch;
  EXPECT_EQ(ombric_core::hole::callout(tapped.spec(), LengthUnit::Inch), "M6\u00d71 THRU");
}

TEST(HoleThreads, FeaturesOfTheHoleAndRefusals) {
  auto part = ombric_part::part::Part::new_();
  fk::FeatureKind::Hole on_plane;
  // Placed on a datum plane, the hole has no face it is drilled into. The refusals at the end of
  // the test depend on this.
  on_plane.placement = fk::Placement::Datum{0};
  on_plane.spec = plain(5, HoleDepth::ThroughAll{});
  const auto hole = part.add("Hole", on_plane);
  const auto other = part.add("Other", fk::FeatureKind());

  fk::FeatureKind::ModelledThread thread;
  // An edge is named by the two faces that meet there. One of them, here the second, belongs to
  // the hole, and that is enough for the thread to count as the hole's.
  thread.edge = {{fk::FaceRef{other, 1, {}}, fk::FaceRef{hole, 2, {}}}, {}};
  const auto threaded = part.add("Thread", thread);
  // Both faces now belong to the other feature, so this thread must not be found.
  thread.edge = {{fk::FaceRef{other, 1, {}}, fk::FaceRef{other, 2, {}}}, {}};
  part.add("Elsewhere", thread);
  fk::FeatureKind::Teardrop teardrop;
  // A teardrop holds a list of faces, and one face of the hole anywhere in it makes the teardrop
  // the hole's.
  teardrop.faces = {fk::FaceRef{other, 3, {}}, fk::FaceRef{hole, 4, {}}};
  const auto dropped = part.add("Teardrop", teardrop);

  EXPECT_EQ(ombric_core::hole::threads_of(part, hole), std::vector<std::uint64_t>{threaded});
  EXPECT_EQ(ombric_core::hole::teardrops_of(part, hole), std::vector<std::uint64_t>{dropped});
  // An id that is not in the part gives an empty list, not an error.
  EXPECT_TRUE(ombric_core::hole::threads_of(part, other + 100).empty());

  // On with threads there: nothing changes; off removes them; off again changes nothing.
  const auto revision = part.revision;
  EXPECT_TRUE(ombric_core::hole::set_threads(part, hole, true));
  // The revision must stay as it was, which shows that the part was not touched at all, not merely
  // put back into the same state.
  EXPECT_EQ(part.revision, revision);
  EXPECT_TRUE(ombric_core::hole::set_threads(part, hole, false));
  EXPECT_TRUE(ombric_core::hole::threads_of(part, hole).empty());
  const auto after = part.revision;
  EXPECT_TRUE(ombric_core::hole::set_threads(part, hole, false));
  EXPECT_EQ(part.revision, after);

  // A hole placed on a plane, a feature that is no hole, or no feature at all has no drilled face.
  const std::string no_face = "a modelled thread needs a hole drilled into a face";
  // The same call succeeded above because a thread was already there and nothing had to be made.
  // With the thread gone a new one is needed, and then the missing face matters.
  EXPECT_EQ(ombric_core::hole::set_threads(part, hole, true), std::unexpected(no_face));
  EXPECT_EQ(ombric_core::hole::set_threads(part, dropped, true), std::unexpected(no_face));
  EXPECT_EQ(ombric_core::hole::set_threads(part, 999, true), std::unexpected(no_face));
}

}  // namespace

namespace {

// A 10 mm cube, then "Holes" drilled into its top face: pins standing for the holes' walls, each with a
// cap that is the cube's top face, so that each wall meets the drilled face along one rim.
struct DrilledCube {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t cube = 0, holes = 0;
  fk::FaceRef top;

  // Finds the first flat face whose plane has its origin at height z. The normal is not looked at.
  // Without a match it returns the number of faces, which is not a valid index, so callers must
  // ask for a height at which the solid has such a face.
  static std::size_t cap_at(const cadkernel::topo::Solid& solid, double z) {
    for (std::size_t i = 0; i < solid.faces.size(); ++i) {
      const auto* plane = std::get_if<cadkernel::geom::surface::Surface::Plane>(&solid.faces[i].surface.kind);
      if (plane != nullptr && std::abs(plane->f.o.z - z) < 1e-9) return i;
    }
    return solid.faces.size();
  }

  // The results are filled in by hand instead of being rebuilt. The order matters: the cube's
  // result has to be in the part before its top face can be named, and the hole needs that name
  // for its placement.
  DrilledCube() {
    cube = part.add("Cube", fk::FeatureKind::Import{});
    std::vector<std::uint64_t> cube_tags;
    auto box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
    std::uint64_t tag = 1;
    // The counter goes on with the pins below, so no two faces are given the same tag by it.
    for (auto& f : box.faces) f.tag = tag++;
    // The index is found before stamping and used after it, so it relies on stamping to keep the
    // order of the faces.
    const std::size_t top_index = cap_at(box, 10.0);
    box = ombric_part::part::stamp_new(cube, {}, std::move(box), 0, cube_tags);
    ombric_part::part::FeatureResult first;
    first.feature_id = cube;
    first.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(1, box);
    first.stamped = cube_tags;
    first.body_keys = {{cube, 0}};
    part.results = {first};
    part.first_changed = 1;
    // The face is looked up as body 0 and a face index in the results just stored, so this cannot
    // move above them.
    top = *part.face_ref(0, top_index);

    fk::FeatureKind::Hole drilled;
    // Unlike the hole on a plane in the test above, this one is drilled into a face, so threads
    // can be asked for.
    drilled.placement = fk::Placement::Face{top};
    drilled.spec = plain(2.0, HoleDepth::ThroughAll{});
    holes = part.add("Holes", drilled);

    // The cube stays whole. No material is cut away, because the pins standing beside it in the
    // list carry all the faces needed.
    std::vector<cadkernel::topo::Solid> after{box};
    std::vector<std::uint64_t> hole_tags;
    // The third pin's rim lies within a hole diameter of the first's: another piece of the same rim.
    std::uint64_t salt = 1;
    // The first and third pins are 0.5 mm apart, less than the hole diameter of 2. The second is
    // about 7.07 mm from the first. Three pins therefore stand for two rims.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2.5, 2.5}, {7.5, 7.5}, {2.5, 3.0}}) {
      // A radius of 1 agrees with the hole's diameter of 2, and a height of 10 puts the cap level
      // with the cube's top.
      auto pin = *cadkernel::ops::primitives::make_cylinder(
          cadkernel::math::Frame::new_({x, y, 0}, {0, 0, 1}, {1, 0, 0}), 1.0, 10.0);
      for (auto& f : pin.faces) f.tag = tag++;
      // This has to come before the stamping, which is given the cube's faces to compare with. The
      // wall is then new and belongs to the holes, while the cap still names the cube's top.
      pin.faces[cap_at(pin, 10.0)].tag = box.faces[top_index].tag;  // carried over: the cube's top
      // Each pin gets its own salt, following the 0 used for the cube, to keep the walls of the
      // three pins apart.
      after.push_back(ombric_part::part::stamp_new(holes, box.faces, std::move(pin), salt++, hole_tags));
    }
    ombric_part::part::FeatureResult second;
    second.feature_id = holes;
    second.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(after);
    second.stamped = hole_tags;
    // One key for each body, in the same order as the bodies: the cube first, then the three pins.
    second.body_keys = {{cube, 0}, {holes, 0}, {holes, 1}, {holes, 2}};
    part.results = {first, second};
    part.first_changed = 2;
  }
};

TEST(HoleThreads, OneThreadPerRimOfTheDrilledFace) {
  DrilledCube c;
  ASSERT_TRUE(ombric_core::hole::set_threads(c.part, c.holes, true));
  const auto threads = ombric_core::hole::threads_of(c.part, c.holes);
  // Two threads for three pins: the two close ones are joined into one rim.
  ASSERT_EQ(threads.size(), 2U);
  for (const auto id : threads) {
    const auto& feature = c.part.state.features[*c.part.index(id)];
    EXPECT_EQ(feature.name, "Thread");
    const auto* thread = feature.kind.as<fk::FeatureKind::ModelledThread>();
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->chamfer);
    // Pitch and length are left unset, so the thread carries no size typed by hand.
    EXPECT_FALSE(thread->left_hand || thread->pitch || thread->length);
    const auto& [a, b] = thread->edge.faces;
    // The two faces of an edge come in no fixed order, so the drilled face is accepted on either
    // side.
    const bool on_top = (a.feature == c.top.feature && a.tag == c.top.tag) || (b.feature == c.top.feature && b.tag == c.top.tag);
    EXPECT_TRUE(on_top);
  }
  // Without the holes' walls in the built bodies there is no rim.
  DrilledCube bare;
  // Without the last result only the cube is built. The hole still has its drilled face, so it
  // gets past the first refusal and fails for lack of a rim, with another message.
  bare.part.results.pop_back();
  EXPECT_EQ(ombric_core::hole::set_threads(bare.part, bare.holes, true),
            std::unexpected(std::string("the hole has no rim to start a thread at")));
  // A refused call must leave no thread behind.
  EXPECT_TRUE(ombric_core::hole::threads_of(bare.part, bare.holes).empty());

  // Twice on: still one set.
  ASSERT_TRUE(ombric_core::hole::set_threads(c.part, c.holes, true));
  // The ids are compared, not only their number, so removing the threads and making them again
  // would fail.
  EXPECT_EQ(ombric_core::hole::threads_of(c.part, c.holes), threads);
}

}  // namespace

namespace {

// A row of n holes is laid out symmetrically about the position, so the position itself is a hole
// only when n is odd.
TEST(HoleRowPositions, RowsCentredOnEachPosition) {
  using P = std::vector<std::pair<double, double>>;
  using ombric_core::form::row_positions;
  const P origin{{0, 0}};
  // Hole i sits at (i - (n - 1) / 2) times the spacing. For three at 10 that gives -10, 0 and 10,
  // and for two it gives -5 and 5.
  EXPECT_EQ(row_positions(origin, fk::HoleRow{3, 10, 0}), (P{{-10, 0}, {0, 0}, {10, 0}}));
  EXPECT_EQ(row_positions(origin, fk::HoleRow{2, 10, 0}), (P{{-5, 0}, {5, 0}}));
  EXPECT_EQ(row_positions(origin, fk::HoleRow{1, 10, 0}), origin);
  // A count of 0 does not remove the hole: the position stays as it is, just as with a count of 1
  // or with no row.
  EXPECT_EQ(row_positions(origin, fk::HoleRow{0, 10, 0}), origin);
  EXPECT_EQ(row_positions(origin, std::nullopt), origin);
  EXPECT_TRUE(row_positions({}, fk::HoleRow{3, 10, 0}).empty());

  // Two positions: the first's row first; at an angle the row turns about each position.
  const auto two = row_positions(P{{1, 2}, {100, 0}}, fk::HoleRow{3, 4, std::numbers::pi / 2});
  ASSERT_EQ(two.size(), 6U);
  // Turned by a quarter, the offsets -4, 0 and 4 run along y from each position, so (1, 2) gives y
  // values of -2, 2 and 6.
  const P want{{1, -2}, {1, 2}, {1, 6}, {100, -4}, {100, 0}, {100, 4}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The cosine of pi / 2 is not exactly 0 in floating point, so x may be off by a tiny amount.
    EXPECT_NEAR(two[i].first, want[i].first, 1e-12) << i;
    EXPECT_NEAR(two[i].second, want[i].second, 1e-12) << i;
  }
}

}  // namespace
