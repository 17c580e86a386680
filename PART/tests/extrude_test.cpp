// Extrusions and revolutions built by a part's own rebuild: end conditions, placement on both sides of the
// sketch, targets in the part, drafts, thin walls, twists, revolve angles, face names and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_expr/format.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/extrude.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::extrude_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::Extent;
using feature::FeatureKind;
using K = FeatureKind;
constexpr double PI = std::numbers::pi;

// Features store their angles in radians, while the sentences they give show degrees.
double rad(double degrees) { return degrees * PI / 180.0; }

// A sketch made by the closure, optional imported bodies before it, and the regions' keys once built.
struct ExtrudePart {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  std::vector<region::RegionKey> keys;

  explicit ExtrudePart(const std::function<void(ombric_sketch::model::Sketch&)>& draw,
                       std::vector<Solid> bodies = {}, ombric_sketch::plane::SketchPlane plane = {}) {
    // The bodies go in before the sketch, each as its own import, so that the sketch and the
    // features after it can refer to them. The sketch is then the last feature, and its result is
    // the one at the back.
    for (auto& b : bodies) part.add("", FeatureKind::import("block.step", {std::move(b)}));
    ombric_sketch::model::Sketch s;
    draw(s);
    sketch = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{plane}});
    const auto& results = part.rebuild();
    // The keys are read once. They stay usable because the features added later come after the
    // sketch and do not change it.
    for (const auto& r : results.back().regions) keys.push_back(r.key);
  }

  // The feature built in place of the one added before, if any; its result.
  part::FeatureResult add(FeatureKind kind) {
    // Replacing the earlier feature lets one part serve several cases without their solids piling
    // up. A refused feature is removed in the same way, so a test can go on after a refusal.
    if (last != 0) {
      EXPECT_TRUE(part.remove(last));
    }
    last = part.add("", std::move(kind));
    // The result is returned by value and holds its bodies through a shared pointer, so it stays
    // usable after the next add has rebuilt the part.
    return part.rebuild().back();
  }
  // Zero means there is nothing to remove. A test that removes the feature itself has to set this
  // back to zero.
  std::uint64_t last = 0;

  // The kind evaluated on its own after the sketch, as the rebuild would, without folding older forms.
  std::expected<part::Eval, std::string> compute(FeatureKind kind) const {
    feature::Feature f;
    // An id well above those the small parts here hand out. The feature is passed straight to
    // compute and not entered in the part, so nothing needs cleaning up afterwards.
    f.id = 500;
    f.kind = std::move(kind);
    const std::size_t at = *part.index(sketch);
    const auto& before = part.results[at].bodies;
    // Used when the sketch's result has no body list. It is const like *before, so the choice
    // below refers to one of the two without copying any solids.
    const std::vector<Solid> none;
    return part.compute(at + 1, f, before ? *before : none, {}, {});
  }

  // A face of the bodies before the sketch, found by its outward normal and its plane's place along it.
  feature::FaceRef face_toward(Vec3 normal, double along) const {
    // Reads the result of the first feature, so the part must have been given a body to start
    // with. face_at below rests on the same condition.
    const auto& bodies = *part.results.front().bodies;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        const auto& face = bodies[b].faces[f];
        const auto* flat = face.surface.as<cadkernel::geom::surface::Surface::Plane>();
        if (flat == nullptr) continue;
        // On a reversed face the surface's own z axis points into the solid, so it is turned round
        // to get the outward normal. The dot product with any point of the plane gives its place
        // along that normal: {1, 0, 0} with 30 finds the side at x = 30.
        const Vec3 n = face.reversed ? -flat->f.z : flat->f.z;
        if (n.distance(normal) < 1e-9 && std::fabs(flat->f.o.dot(n) - along) < 1e-9) return *part.face_ref(b, f);
      }
    }
    // Marks the test as failed but lets it run on with an empty reference, so the checks that
    // follow may fail as well.
    ADD_FAILURE() << "no face there";
    return {};
  }
  // A face of the bodies before the sketch, found by its plane's height and normal.
  feature::FaceRef face_at(double z, double nz) const {
    const auto& results = part.results;
    const auto& bodies = *results.front().bodies;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        const auto& face = bodies[b].faces[f];
        const auto* flat = face.surface.as<cadkernel::geom::surface::Surface::Plane>();
        if (flat == nullptr) continue;
        // With nz at 1 or -1 the face is level, and only then does the height of the plane's
        // origin hold for the whole face. face_at(-20, 1) is the top of a block that ends at z
        // -20, face_at(-30, -1) the underside of one that starts at -30.
        const double n = face.reversed ? -flat->f.z.z : flat->f.z.z;
        if (std::fabs(flat->f.o.z - z) < 1e-9 && std::fabs(n - nz) < 1e-9) return *part.face_ref(b, f);
      }
    }
    ADD_FAILURE() << "no face at z " << z;
    return {};
  }
};

// Four lines, counter-clockwise from the low corner. Each starts exactly where the one before
// ended, which is what closes the loop into a region.
void draw_rectangle(ombric_sketch::model::Sketch& s, double x0, double y0, double w, double h) {
  s.add_line(x0, y0, x0 + w, y0);
  s.add_line(x0 + w, y0, x0 + w, y0 + h);
  s.add_line(x0 + w, y0 + h, x0, y0 + h);
  s.add_line(x0, y0 + h, x0, y0);
}

auto rectangle(double w, double h) {
  // The sizes are captured by value, so the closure can be kept after this function has returned.
  return [w, h](ombric_sketch::model::Sketch& s) { draw_rectangle(s, 0, 0, w, h); };
}

Solid block(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// Takes all regions of the sketch and sets the forward end; the rest keeps its defaults. The tests
// change single fields from there.
K::ExtrudeEnds ends(const ExtrudePart& p, Extent forward) {
  K::ExtrudeEnds e;
  e.sketch = p.sketch;
  e.regions = p.keys;
  e.forward = std::move(forward);
  return e;
}

// A result without an error gives "(built)", so a refusal that did not come shows up as that word
// when compared with the expected sentence.
std::string failure(const part::FeatureResult& r) { return r.error ? r.error->message : std::string("(built)"); }

// Picks the last body, since a new body is put after those already there. The reference points
// into r's own list, so r must outlive it. The exception ends the test, which an ASSERT could not
// do in a function that returns a value.
const Solid& made(const part::FeatureResult& r) {
  if (r.error || !r.bodies || r.bodies->empty()) throw std::runtime_error("not built: " + failure(r));
  return r.bodies->back();
}

// The volume of the bodies from `first` on: a new body may come apart in pieces.
double volume_of(const part::FeatureResult& r, std::size_t first = 0) {
  // Called for its check alone: a failed result throws here instead of giving a volume of zero.
  made(r);
  double sum = 0.0;
  for (std::size_t b = first; b < r.bodies->size(); ++b) sum += cadkernel::query::mass_props((*r.bodies)[b]).volume;
  return sum;
}

void expect_volume(const part::FeatureResult& r, double want, double rel = 1e-9, std::size_t first = 0) {
  // The tolerance is relative to the wanted volume, so large and small solids are held to the same
  // number of digits.
  EXPECT_NEAR(volume_of(r, first), want, std::fabs(want) * rel) << failure(r);
}

// The box of the solid's edges, sampled within 1e-6.
cadkernel::math::BBox edge_box(const Solid& s) {
  // Only edges are measured. A face that bulges beyond its edges, as on a sphere, would not be
  // covered, so this fits prisms and the partial turns used here.
  cadkernel::math::BBox box;
  for (std::size_t e = 0; e < s.edges.size(); ++e) {
    for (const Vec3 p : s.edge_points(e, 1e-6)) box.grow(p);
  }
  return box;
}

void expect_z(const part::FeatureResult& r, double low, double high) {
  // Looks at the last body alone. With a block in the part, it is the extrusion and not the block
  // that is measured.
  const auto box = edge_box(made(r));
  EXPECT_NEAR(box.min.z, low, 1e-9);
  EXPECT_NEAR(box.max.z, high, 1e-9);
}

TEST(ExtrudeEnds, BlindPlacementOnBothSidesOfTheSketch) {
  struct ExtrudeBlindRow {
    const char* what;
    double forward;
    std::optional<double> backward;
    bool symmetric;
    bool reverse;
    std::optional<double> start_offset;
    double low;
    double high;
  };
  // The forward distance carries a sign and reverse flips it, so -10 reversed is 0 to 10 again.
  // Mid-plane splits the total into halves, which makes sign and reverse irrelevant. The start
  // offset follows the extrusion's direction: 5 with 10 reversed gives -15 to -5. The backward
  // distance runs against the forward one, wherever that points, and is ignored under mid-plane.
  const ExtrudeBlindRow rows[] = {
      {"blind 10", 10, {}, false, false, {}, 0, 10},
      {"blind -10", -10, {}, false, false, {}, -10, 0},
      {"blind -10 reversed", -10, {}, false, true, {}, 0, 10},
      {"blind 10 reversed", 10, {}, false, true, {}, -10, 0},
      {"mid-plane 20", 20, {}, true, false, {}, -10, 10},
      {"mid-plane 20 reversed", 20, {}, true, true, {}, -10, 10},
      {"mid-plane -20", -20, {}, true, false, {}, -10, 10},
      {"start offset 5", 10, {}, false, false, 5.0, 5, 15},
      {"start offset 5 reversed", 10, {}, false, true, 5.0, -15, -5},
      {"start offset -5", 10, {}, false, false, -5.0, -5, 5},
      {"two directions", 10, 4.0, false, false, {}, -4, 10},
      {"two directions reversed", 10, 4.0, false, true, {}, -10, 4},
      {"mid-plane wins over the second direction", 20, 4.0, true, false, {}, -10, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ExtrudePart p(rectangle(20, 10));
    auto e = ends(p, Extent::Blind{row.forward});
    if (row.backward) e.backward = Extent::Blind{*row.backward};
    e.symmetric = row.symmetric;
    e.reverse = row.reverse;
    e.start_offset = row.start_offset;
    const auto r = p.add(e);
    ASSERT_FALSE(r.error) << failure(r);
    // The profile is 20 by 10, so the volume is 200 for each unit of height: -4 to 10 gives 200 ·
    // 14 = 2800.
    expect_volume(r, 200.0 * (row.high - row.low));
    expect_z(r, row.low, row.high);
  }
}

TEST(ExtrudeEnds, FacesNamedByCapAndSketchEntityAcrossEdits) {
  ExtrudePart p([](ombric_sketch::model::Sketch& s) { draw_rectangle(s, 0, 0, 20, 10); });
  const auto r = p.add(ends(p, Extent::Blind{10}));
  ASSERT_FALSE(r.error) << failure(r);
  // Tags 1 and 2 are the caps, at the sketch and at the far end. A side gets the id of the sketch
  // entity it grew from plus 10, which keeps the sides clear of the caps.
  std::set<std::uint64_t> want{1, 2};
  for (const auto& e : p.keys.front().pairs) want.insert(e.first + 10);
  // Compared as sets, so neither the order of the tags nor a repeated one matters.
  EXPECT_EQ(std::set<std::uint64_t>(r.stamped.begin(), r.stamped.end()), want);
  const auto cap_height = [&](std::uint64_t tag) {
    // The face is looked up by feature id and tag, not by its index. The results are read anew on
    // each call, so the same closure also works after the rebuild below.
    const auto at = p.part.resolve(feature::FaceRef{p.last, tag, {}});
    EXPECT_TRUE(at) << tag;
    const auto& face = (*p.part.results.back().bodies)[at->body].faces[at->index];
    return face.surface.as<cadkernel::geom::surface::Surface::Plane>()->f.o.z;
  };
  EXPECT_NEAR(cap_height(1), 0.0, 1e-12);
  EXPECT_NEAR(cap_height(2), 10.0, 1e-12);

  // A new depth keeps every name; the end cap follows it.
  ASSERT_TRUE(p.part.modify(p.last, [](feature::Feature& f) {
    // The feature is edited in place and not replaced through add. Its id therefore stays p.last,
    // which cap_height needs to find the caps by name.
    std::get<Extent::Blind>(f.kind.as<K::ExtrudeEnds>()->forward.kind).distance = 25.0;
  }));
  const auto again = p.part.rebuild().back();
  ASSERT_FALSE(again.error) << failure(again);
  EXPECT_EQ(std::set<std::uint64_t>(again.stamped.begin(), again.stamped.end()), want);
  EXPECT_NEAR(cap_height(2), 25.0, 1e-12);
  expect_volume(again, 200.0 * 25.0);
}

TEST(ExtrudeEnds, RefusalsInTheirOwnWords) {
  struct ExtrudeRefusalRow {
    const char* what;
    std::function<void(K::ExtrudeEnds&, const ExtrudePart&)> edit;
    std::string want;
  };
  const std::string one_way = " goes one way; turn off mid-plane and the second direction";
  // Each row starts from a valid blind extrusion of 10 and breaks one thing, so the sentence can
  // only come from that change. The backward distance is stricter than the forward one: -5 is
  // refused here, while a forward -10 builds in the table above.
  const ExtrudeRefusalRow rows[] = {
      {"zero forward", [](auto& e, const auto& p) { e.forward = Extent::Blind{0}; },
       "the forward distance must be positive, not 0; use the other direction instead"},
      {"infinite forward", [](auto& e, const auto& p) { e.forward = Extent::Blind{INFINITY}; },
       "the forward distance must be positive, not inf; use the other direction instead"},
      {"negative backward", [](auto& e, const auto& p) { e.backward = Extent::Blind{-5}; },
       "the backward distance must be positive, not -5; use the other direction instead"},
      {"mid-plane up to body",
       [](auto& e, const auto& p) {
         // The face is looked up inside the closure because each row gets a part of its own, made
         // later in the loop.
         e.forward = Extent::UpToBody{p.face_at(-20, 1)};
         e.symmetric = true;
       },
       "\"up to body\"" + one_way},
      {"backward up to face", [](auto& e, const auto& p) { e.backward = Extent::UpToFace{p.face_at(-20, 1)}; }, "\"up to face\"" + one_way},
      {"mid-plane up to next",
       [](auto& e, const auto& p) {
         e.forward = Extent::UpToNext{};
         e.symmetric = true;
       },
       "\"up to next\"" + one_way},
      {"through all with no body", [](auto& e, const auto& p) { e.forward = Extent::ThroughAll{}; },
       "forward \"through all\" or \"up to next\" needs an existing body; use a distance"},
      {"backward up to next with no body", [](auto& e, const auto& p) { e.backward = Extent::ThroughAll{}; },
       "backward \"through all\" or \"up to next\" needs an existing body; use a distance"},
      {"draft both ways",
       [](auto& e, const auto& p) {
         e.taper = feature::Taper{rad(5), false};
         e.symmetric = true;
       },
       "draft while extruding goes one way; turn off mid-plane and the second direction"},
      {"no region", [](auto& e, const auto& p) { e.regions.clear(); }, "no sketch region selected"},
      {"start offset not a number", [](auto& e, const auto& p) { e.start_offset = std::numeric_limits<double>::quiet_NaN(); },
       "the start offset must be a distance, not NaN"},
      {"twist of two regions",
       [](auto& e, const auto& p) {
         // The same region twice is enough, as the refusal goes by how many are listed.
         e.regions.push_back(e.regions.front());
         e.twist = rad(30);
       },
       "a twist takes one profile and a blind end, without a draft, a thin wall, a second direction or a start offset"},
      {"twist with a start offset",
       [](auto& e, const auto& p) {
         e.twist = rad(30);
         e.start_offset = 1.0;
       },
       "a twist takes one profile and a blind end, without a draft, a thin wall, a second direction or a start offset"},
      {"thin wall of no thickness", [](auto& e, const auto& p) { e.thin = feature::ThinWall{0.0, feature::ThinSide::Both}; },
       "the wall thickness must be positive, not 0"},
      {"thin wall of -1", [](auto& e, const auto& p) { e.thin = feature::ThinWall{-1.0, feature::ThinSide::Both}; },
       "the wall thickness must be positive, not -1"},
  };
  // The rows about a missing body find none; the others find a block below the sketch.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The wanted sentence itself decides whether the part gets a block. The block spans z -30 to
    // -20 and leaves a gap under the sketch at z 0.
    const bool bare = row.want.find("needs an existing body") != std::string::npos;
    ExtrudePart p(rectangle(20, 10), bare ? std::vector<Solid>{} : std::vector<Solid>{block({-10, -10, -30}, {30, 20, -20})});
    auto e = ends(p, Extent::Blind{10});
    row.edit(e, p);
    EXPECT_EQ(failure(p.add(e)), row.want);
  }
}

TEST(ExtrudeEnds, DraftAnglesAndTheSidesTheyLean) {
  // Formats angles with the same message style as the refusals, so the expected text does not
  // hard-code how digits and the degree sign are written.
  const auto angle = [](double degrees) {
    return ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, ombric_expr::format::MESSAGE_STYLE, 0, degrees);
  };
  for (const double bad : {0.0, 44.01, -3.0}) {
    ExtrudePart p(rectangle(10, 10));
    auto e = ends(p, Extent::Blind{10});
    e.taper = feature::Taper{rad(bad), false};
    // The bad angle is turned into radians and back, as the feature stores it, so that any
    // rounding on the way shows on both sides.
    EXPECT_EQ(failure(p.add(e)),
              "the draft angle must be above 0° and at most " + angle(44) + ", not " + angle(rad(bad) * 180.0 / PI));
  }
  // A square frustum: side s at the sketch, s ∓ 2·h·tan(a) at the far cap.
  const auto frustum = [](double s, double t, double h) { return h / 3.0 * (s * s + t * t + s * t); };
  struct ExtrudeDraftRow {
    double degrees;
    bool outward;
    bool reverse;
    double height;
  };
  // The row with 44 degrees, the largest angle allowed, uses a height of 2: the far side is then
  // 10 - 4 · tan(44°), about 6.14. At a height of 10 the sides would meet before the far cap.
  for (const auto& row : {ExtrudeDraftRow{5, false, false, 10}, ExtrudeDraftRow{5, true, false, 10},
                          ExtrudeDraftRow{5, false, true, 10}, ExtrudeDraftRow{44, false, false, 2}}) {
    SCOPED_TRACE(row.degrees);
    ExtrudePart p(rectangle(10, 10));
    auto e = ends(p, Extent::Blind{row.height});
    e.taper = feature::Taper{rad(row.degrees), row.outward};
    e.reverse = row.reverse;
    const auto r = p.add(e);
    ASSERT_FALSE(r.error) << failure(r);
    // Both opposite sides lean, so the width changes by twice h · tan(a). For 5 degrees and 10
    // high it goes from 10 to about 8.25 leaning in, or 11.75 leaning out.
    const double far = 10.0 - (row.outward ? -2.0 : 2.0) * row.height * std::tan(rad(row.degrees));
    expect_volume(r, frustum(10, far, row.height));
    const auto box = edge_box(made(r));
    // The far cap is the smaller one (or the larger, leaning out), on its side of the sketch.
    const double far_z = row.reverse ? -row.height : row.height;
    // Holds the largest x among the far cap's corners, which is not yet its width. The square is
    // centred on x = 5, so that corner lies at (10 + far) / 2, and taking off (10 - far) / 2
    // leaves far: 9.125 - 0.875 = 8.25.
    double far_width = -INFINITY;
    for (const Vec3 v : made(r).vertices) {
      if (std::fabs(v.z - far_z) < 1e-9) far_width = std::max(far_width, v.x);
    }
    EXPECT_NEAR(far_width - (10.0 - far) / 2.0, far, 1e-9);
    // The draft starts at the sketch, so the near end stays at z 0. That is the top of the solid
    // when it is reversed and the bottom otherwise.
    EXPECT_NEAR(row.reverse ? box.max.z : box.min.z, 0.0, 1e-9);
  }
  // Fixed numbers for the formula itself. Without them, a mistake in frustum or in the far width
  // could go unnoticed if the builder shared it.
  EXPECT_NEAR(frustum(10, 10 - 20 * std::tan(rad(5)), 10), 835.228361, 1e-6);
  EXPECT_NEAR(10 - 20 * std::tan(rad(5)), 8.250227, 1e-6);

  // A spline side has no drafted surface.
  ExtrudePart curvy([](ombric_sketch::model::Sketch& s) {
    s.add_line(0, 0, 10, 0);
    s.add_line(10, 0, 10, 5);
    // A cubic with four control points and eight knots, clamped at both ends, so it starts at (10,
    // 5) and ends at (0, 5), where the neighbouring lines end and begin.
    ASSERT_TRUE(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{10, 5}, {7, 9}, {3, 9}, {0, 5}}));
    s.add_line(0, 5, 0, 0);
  });
  ASSERT_EQ(curvy.keys.size(), 1U);
  auto splined = ends(curvy, Extent::Blind{10});
  // Built without a draft first, which shows that the refusal below is due to the draft and not to
  // the profile.
  EXPECT_FALSE(curvy.add(splined).error);
  splined.taper = feature::Taper{rad(5), false};
  EXPECT_EQ(failure(curvy.add(splined)), "draft while extruding works on profiles of lines, arcs and circles");

  // A circle drafts into a cone frustum.
  ExtrudePart round([](ombric_sketch::model::Sketch& s) { s.add_circle(0, 0, 5); });
  auto e = ends(round, Extent::Blind{10});
  e.taper = feature::Taper{rad(10), false};
  const auto r = round.add(e);
  ASSERT_FALSE(r.error) << failure(r);
  // The radius shrinks by 10 · tan(10°), from 5 to about 3.24. The volume below is the usual one
  // for a cone frustum, with a looser tolerance than for the flat-sided solids.
  const double top = 5 - 10 * std::tan(rad(10));
  expect_volume(r, PI * 10 / 3 * (25 + 5 * top + top * top), 1e-6);
}

TEST(ExtrudeEnds, DraftAndThinWallOfSeveralRegions) {
  // Each region's caps are its caps, whatever tags its key gives them.
  const auto two_squares = [](ombric_sketch::model::Sketch& s) {
    draw_rectangle(s, 0, 0, 10, 10);
    draw_rectangle(s, 20, 0, 10, 10);
  };
  ExtrudePart drafted(two_squares);
  ASSERT_EQ(drafted.keys.size(), 2U);
  auto e = ends(drafted, Extent::Blind{10});
  e.taper = feature::Taper{rad(5), false};
  const double t = 10 - 20 * std::tan(rad(5));
  // The squares are 10 apart and stay separate, and volume_of adds up all bodies, so the total is
  // twice one frustum: about 1670.46.
  expect_volume(drafted.add(e), 2 * 10.0 / 3.0 * (100 + t * t + 10 * t));

  ExtrudePart walled(two_squares);
  auto w = ends(walled, Extent::Blind{10});
  w.thin = feature::ThinWall{2.0, feature::ThinSide::Both};
  // Each wall has 12² - 8² = 80 of section over a height of 10. The total is right only if both
  // regions are open at both ends; a wall left across one end would add to it.
  expect_volume(walled.add(w), 2 * 800.0);
}

TEST(ExtrudeEnds, ThinWallSides) {
  struct ExtrudeWallRow {
    feature::ThinSide side;
    double outside;
    double inside;
  };
  // The wall is 2 thick in each row. "Both" puts 1 on each side of the line, so a 10 wide profile
  // gives 12 outside and 8 inside; the other two put the full 2 on one side.
  for (const auto& row : {ExtrudeWallRow{feature::ThinSide::Both, 12, 8}, ExtrudeWallRow{feature::ThinSide::Outside, 14, 10},
                          ExtrudeWallRow{feature::ThinSide::Inside, 10, 6}}) {
    ExtrudePart p([](ombric_sketch::model::Sketch& s) { draw_rectangle(s, -5, -5, 10, 10); });
    auto e = ends(p, Extent::Blind{10});
    e.thin = feature::ThinWall{2.0, row.side};
    const auto r = p.add(e);
    ASSERT_FALSE(r.error) << failure(r);
    // The sections are 144 - 64, 196 - 100 and 100 - 36, which over 10 of height give 800, 960 and
    // 640.
    expect_volume(r, (row.outside * row.outside - row.inside * row.inside) * 10);
    const auto box = edge_box(made(r));
    EXPECT_NEAR(box.max.x - box.min.x, row.outside, 1e-9);
    expect_z(r, 0, 10);
    // Open at both ends: nothing of the wall covers the centre line.
    for (const Vec3 v : made(r).vertices) EXPECT_GT(std::max(std::fabs(v.x), std::fabs(v.y)), row.inside / 2 - 1e-9);
  }
  // The older thin form builds the same wall.
  ExtrudePart p([](ombric_sketch::model::Sketch& s) { draw_rectangle(s, -5, -5, 10, 10); });
  K::ThinExtrude thin;
  thin.sketch = p.sketch;
  thin.regions = p.keys;
  thin.forward = Extent::Blind{10};
  thin.thickness = 2.0;
  thin.side = feature::ThinSide::Outside;
  expect_volume(p.add(thin), 960);

  // A wall as thick as the profile cannot go inside it, but can go outside.
  for (const double thick : {5.0, 6.0}) {
    // At 5 the inner width is 10 - 2 · 5 = 0, so no hollow is left, and at 6 it would be negative.
    // The limit itself is therefore refused too.
    ExtrudePart q(rectangle(10, 10));
    auto e = ends(q, Extent::Blind{10});
    e.thin = feature::ThinWall{thick, feature::ThinSide::Inside};
    EXPECT_EQ(failure(q.add(e)), "the wall is too thick for this profile; make it thinner, or put it outside");
    e.thin->side = feature::ThinSide::Outside;
    // Outside, the same thickness leaves the hollow at 10 by 10: (400 - 100) · 10 = 3000 for 5,
    // and (484 - 100) · 10 = 3840 for 6.
    expect_volume(q.add(e), ((10 + 2 * thick) * (10 + 2 * thick) - 100) * 10);
  }
}

TEST(ExtrudeEnds, ThroughAllAndTheFarSide) {
  // A block below the sketch plane, z -30 .. -20, wider than the rectangle.
  ExtrudePart p(rectangle(20, 10), {block({-10, -10, -30}, {30, 20, -20})});
  // The sketch faces +z and the block lies below it, so there is nothing ahead. One set of ends is
  // changed step by step from here, and each step keeps what the earlier ones set.
  auto e = ends(p, Extent::ThroughAll{});
  EXPECT_EQ(failure(p.add(e)),
            "through all on an extrusion that adds stops at the far side of the parts, and no part lies ahead of its "
            "sketch; reverse it, or use a distance");
  e.reverse = true;
  auto r = p.add(e);
  ASSERT_FALSE(r.error) << failure(r);
  expect_z(r, -30, 0);
  e.reverse = false;
  // Mid-plane takes the farthest reach on either side and uses it both ways. The block's 30 below
  // the sketch therefore also gives 30 above it, where there is no part.
  e.symmetric = true;
  r = p.add(e);
  ASSERT_FALSE(r.error) << failure(r);
  expect_z(r, -30, 30);
  e.symmetric = false;
  // The forward end is still through all and finds nothing above the sketch. That is refused even
  // though the backward end would reach the block.
  e.backward = Extent::ThroughAll{};
  EXPECT_EQ(failure(p.add(e)),
            "through all on an extrusion that adds stops at the far side of the parts, and no part lies ahead of its "
            "sketch; reverse it, or use a distance");
  // With a plain distance forward, only the backward end has to look for the far side, and it
  // finds it at -30.
  e.forward = Extent::Blind{5};
  r = p.add(e);
  ASSERT_FALSE(r.error) << failure(r);
  expect_z(r, -30, 5);

  // A cut through all leaves the block whole way down, wherever the sketch lies above it.
  ExtrudePart cut(rectangle(20, 10), {block({-10, -10, -30}, {30, 20, -20})});
  auto c = ends(cut, Extent::ThroughAll{});
  c.mode = feature::Mode::Cut;
  c.reverse = true;
  const auto rc = cut.add(c);
  ASSERT_FALSE(rc.error) << failure(rc);
  // The block holds 40 · 30 · 10 = 12000, and the cut takes 20 · 10 through its full height of 10,
  // leaving 10000.
  expect_volume(rc, 40 * 30 * 10 - 200 * 10);
}

TEST(ExtrudeEnds, ACutRemovingTheWholePartIsRefused) {
  // The block lies exactly under the rectangle: a cut through all leaves nothing of it.
  ExtrudePart p(rectangle(20, 10), {block({0, 0, -10}, {20, 10, 0})});
  auto c = ends(p, Extent::ThroughAll{});
  c.mode = feature::Mode::Cut;
  c.reverse = true;
  const auto r = p.add(c);
  ASSERT_TRUE(r.error);
  // The feature has no name of its own, so the sentence must begin with the label the part gives
  // it.
  EXPECT_EQ(r.error->message, p.part.feature_label(p.last) +
                                  " would remove the whole part. Make the cut smaller, or move it so some material "
                                  "is left.");

  // Previewed before it is added, the cut is "This cut".
  ASSERT_TRUE(p.part.remove(p.last));
  // The feature was removed by hand, so last goes back to zero, or the next add would try to
  // remove it a second time.
  p.last = 0;
  p.part.rebuild();
  feature::Feature f;
  // The next free id marks a feature that is not in the part yet. It is previewed at the position
  // after the last feature, where adding it would put it.
  f.id = p.part.next_id;
  f.kind = c;
  const auto shown = p.part.preview_at(p.part.state.features.size(), f, cadkernel::control::Control{});
  // There are two layers to check before the error can be read: whether the preview ran at all,
  // and whether it holds a result.
  ASSERT_TRUE(shown && *shown);
  ASSERT_TRUE((*shown)->error);
  EXPECT_EQ((*shown)->error->message,
            "This cut would remove the whole part. Make the cut smaller, or move it so some material is left.");

  // A cut that leaves some of the block builds.
  ExtrudePart wider(rectangle(20, 10), {block({0, 0, -10}, {30, 10, 0})});
  // c still carries the sketch id and region keys of the first part. They fit here because both
  // parts are made by the same steps: one import, then the same rectangle.
  const auto kept = wider.add(c);
  ASSERT_FALSE(kept.error) << failure(kept);
  // The block now reaches to x = 30, so 10 · 10 · 10 is left beyond the rectangle.
  expect_volume(kept, 10 * 10 * 10);
}

TEST(ExtrudeEnds, ThroughAllLengthAgainstItsFormula) {
  // Together the two blocks span (-5, 0, 0) to (10, 41, 30), so low and high below take corners
  // from both of them. The diagonal is about 53.
  const std::vector<Solid> bodies{block({0, 0, 0}, {10, 20, 30}), block({-5, 40, 2}, {1, 41, 3})};
  const Vec3 low{-5, 0, 0};
  const Vec3 high{10, 41, 30};
  const double diag = (high - low).length();
  const Vec3 centre = (low + high) * 0.5;
  // Face boxes carry a small margin, which the length may grow by, never shrink.
  for (const Vec3 point : {Vec3{0, 0, 0}, Vec3{100, -50, 7}, centre}) {
    // Diagonal plus distance from the box's centre is more than enough to pass all bodies from the
    // given point, and the factor 4 leaves room beyond that. From the centre itself it comes to
    // about 212.
    const double want = 4 * std::max(1.0, diag + (centre - point).length());
    EXPECT_GE(part::through_all(bodies, point), want - 1e-9);
    EXPECT_LE(part::through_all(bodies, point), want + 4 * 0.1);
  }
  // With no bodies there is no size to go by, so the smallest length applies: 4 times 1.
  EXPECT_EQ(part::through_all({}, Vec3{1, 2, 3}), 4.0);
  const std::vector<Solid> speck{block({0, 0, 0}, {0.1, 0.1, 0.1})};
  // The speck's diagonal is about 0.17, below the least value of 1. The length is therefore
  // exactly 4, and the margin of the face boxes does not show.
  EXPECT_EQ(part::through_all(speck, Vec3{0.05, 0.05, 0.05}), 4.0);
}

TEST(ExtrudeEnds, FarSideMeshesCurvedFacesUnderTheStopFlag) {
  const std::vector<Solid> ball{*cadkernel::ops::primitives::make_sphere({0, 0, 0}, 5)};
  const auto reach = part::far_side(ball, {0, 0, -20}, {0, 0, 1}, "forward", {});
  ASSERT_TRUE(reach) << reach.error();
  // From z -20 the ball of radius 5 ends at z 5, which is 25 away. The sphere is measured on a
  // mesh, so the answer is close but not exact.
  EXPECT_NEAR(*reach, 25.0, 1e-3);
  const auto both = part::far_side(ball, {0, 0, -20}, {0, 0, 1}, "mid-plane", {});
  ASSERT_TRUE(both);
  // The result for mid-plane is the total of both sides, twice the reach, so the tolerance is
  // doubled as well.
  EXPECT_NEAR(*both, 50.0, 2e-3);
  EXPECT_EQ(part::far_side(ball, {0, 0, -20}, {0, 0, 1}, "backward", {}).error(),
            "through all on an extrusion that adds stops at the far side of the parts, and no part lies behind its "
            "sketch; reverse it, or use a distance");
  cadkernel::control::Control stop;
  // The flag is up before the call. A ball has to be meshed to be measured, and that work has to
  // notice the flag and give "stopped" in place of a length.
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto stopped = part::far_side(ball, {0, 0, -20}, {0, 0, 1}, "forward", stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "stopped");
}

TEST(ExtrudeEnds, UpToTargetsInThePart) {
  // Two blocks under the sketch: z -10 .. 0 right under it, z -30 .. -20 further down.
  const auto blocks = [] {
    // A new list for each call, as ExtrudePart takes its bodies by value.
    return std::vector<Solid>{block({-10, -10, -10}, {30, 20, 0}), block({-10, -10, -30}, {30, 20, -20})};
  };
  {
    SCOPED_TRACE("cut up to next stops where the first material ends");
    ExtrudePart p(rectangle(20, 10), blocks());
    auto e = ends(p, Extent::UpToNext{});
    e.mode = feature::Mode::Cut;
    e.reverse = true;
    const auto r = p.add(e);
    ASSERT_FALSE(r.error) << failure(r);
    ASSERT_EQ(r.bodies->size(), 2U);
    const double v0 = cadkernel::query::mass_props((*r.bodies)[0]).volume;
    const double v1 = cadkernel::query::mass_props((*r.bodies)[1]).volume;
    // Each block holds 12000. The cut goes 10 deep through the upper one and takes 200 · 10 =
    // 2000. If it ran on into the lower block, the total would be 22000 less 2000.
    EXPECT_NEAR(v0 + v1, 2 * 12000.0 - 2000.0, 1e-6);
    // One body must be untouched. The larger volume is used, so the order of the bodies does not
    // matter.
    EXPECT_NEAR(std::max(v0, v1), 12000.0, 1e-6);
  }
  {
    SCOPED_TRACE("a cut up to next off the part's faces");
    ExtrudePart p(rectangle(20, 10), {block({-10, -10, -30}, {30, 20, -20})});
    auto e = ends(p, Extent::UpToNext{});
    e.mode = feature::Mode::Cut;
    e.reverse = true;
    EXPECT_EQ(failure(p.add(e)), "the cut starts outside the part; sketch on a face of it");
    // The cut still starts outside the part, yet the sentence is now about the draft, so the kind
    // of end is checked before the start.
    e.taper = feature::Taper{rad(3), false};
    EXPECT_EQ(failure(p.add(e)), "draft while extruding needs a Blind, Through all, Up to vertex or flat Offset end");
  }
  ExtrudePart p(rectangle(20, 10), {block({-10, -10, -30}, {30, 20, -20})});
  struct ExtrudeTargetRow {
    const char* what;
    Extent end;
    double low;
  };
  // "Up to body" stops at the near side, -20, though the face that picks the body is its
  // underside; "up to face" goes on to that face at -30. The offset of 4 stops short of the face,
  // at -16. The vertex row's 0 is a placeholder, filled in from the part in the loop.
  const ExtrudeTargetRow rows[] = {
      {"adding up to next", Extent::UpToNext{}, -20},
      {"up to body", Extent::UpToBody{p.face_at(-30, -1)}, -20},
      {"up to the far face", Extent::UpToFace{p.face_at(-30, -1)}, -30},
      {"offset from a face", Extent::OffsetFrom{p.face_at(-20, 1), 4.0}, -16},
      {"up to a vertex", Extent::UpToVertex{*p.part.vertex_ref(0, 0)}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto e = ends(p, row.end);
    e.reverse = true;
    const auto r = p.add(e);
    ASSERT_FALSE(r.error) << failure(r);
    const double low = row.low != 0 ? row.low : (*p.part.results.front().bodies)[0].vertex(0).z;
    expect_z(r, low, 0);
    // The block is body 0 and is skipped. The lower end is below zero, so the minus sign makes the
    // volume positive: -20 gives 4000.
    expect_volume(r, -200 * low, 1e-6, 1);
  }
  // The same ends, refused the other way or across the extrusion.
  EXPECT_EQ(failure(p.add(ends(p, Extent::UpToVertex{*p.part.vertex_ref(0, 0)}))),
            "the vertex is not forward of the sketch; pick another or reverse");
  // Without reverse the extrusion runs up, away from the block. The offset brings the end to z
  // -16, which is still behind the sketch.
  EXPECT_EQ(failure(p.add(ends(p, Extent::OffsetFrom{p.face_at(-20, 1), 4.0}))),
            "the face, less the offset, is not forward of the sketch; reduce the offset or reverse");
  auto side = ends(p, Extent::Blind{10});
  // The block's side at x = 30 is parallel to the extrusion, so going further would not bring it
  // any closer.
  side.backward = Extent::OffsetFrom{p.face_toward({1, 0, 0}, 30), 1.0};
  EXPECT_EQ(failure(p.add(side)), "the face runs along the extrusion; pick a face across it");
  auto drafted = ends(p, Extent::UpToFace{p.face_at(-30, -1)});
  drafted.reverse = true;
  drafted.taper = feature::Taper{rad(3), false};
  EXPECT_EQ(failure(p.add(drafted)), "draft while extruding needs a Blind, Through all, Up to vertex or flat Offset end");
}

TEST(Revolve, AnglesAndTheirSpan) {
  const auto strip = rectangle(5, 10);  // (0,0)-(5,10) beside the sketch's y axis
  const feature::Axis y_axis{{0, 0}, {0, 1}};
  // Sets both angles, even when the second is empty, and replaces the revolve added before, so the
  // refusals further down can share one part.
  const auto revolve = [&](ExtrudePart& p, double angle, std::optional<double> angle2, bool symmetric) {
    K::RevolveEnds r;
    r.sketch = p.sketch;
    r.region = p.keys.front();
    r.axis = y_axis;
    r.angle = angle;
    r.angle2 = angle2;
    r.symmetric = symmetric;
    return p.add(r);
  };
  // A 5 by 10 strip touching the axis sweeps a full cylinder of radius 5 and height 10. Part turns
  // take the same share of its volume.
  const double full = PI * 25 * 10;
  struct RevolveRow {
    const char* what;
    double angle;
    std::optional<double> angle2;
    bool symmetric;
    double volume;
  };
  // The two angles add up, so three quarters and a quarter back close the turn. The last row lies
  // 5e-7 over a full turn and must be taken as a full one, not refused.
  const RevolveRow rows[] = {
      {"full turn", 2 * PI, {}, false, full},
      {"quarter", PI / 2, {}, false, full / 4},
      {"mid-plane full turn", 2 * PI, {}, true, full},
      {"three quarters and a quarter back", 3 * PI / 2, PI / 2, false, full},
      {"a hair past a full turn", 2 * PI + 5e-7, {}, false, full},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ExtrudePart p(strip);
    const auto r = revolve(p, row.angle, row.angle2, row.symmetric);
    ASSERT_FALSE(r.error) << failure(r);
    expect_volume(r, row.volume, 1e-8);
  }
  EXPECT_NEAR(full, 785.398163, 1e-6);
  EXPECT_NEAR(full / 4, 196.349541, 1e-6);

  // Which way the turn goes: about +y the sketch's x runs towards -z; mid-plane spans both ways evenly.
  struct RevolveSpanRow {
    double angle;
    std::optional<double> angle2;
    bool symmetric;
    Vec3 low;
    Vec3 high;
  };
  for (const auto& row : {RevolveSpanRow{PI, {}, false, {-5, 0, -5}, {5, 10, 0}},
                          RevolveSpanRow{PI, {}, true, {0, 0, -5}, {5, 10, 5}},
                          RevolveSpanRow{PI / 2, PI / 2, false, {0, 0, -5}, {5, 10, 5}}}) {
    ExtrudePart p(strip);
    const auto r = revolve(p, row.angle, row.angle2, row.symmetric);
    ASSERT_FALSE(r.error) << failure(r);
    const auto box = edge_box(made(r));
    // Compares one axis after another, so a mismatch names the axis: 0 for x, 1 for y, 2 for z.
    for (int k = 0; k < 3; ++k) {
      const auto at = [k](Vec3 v) { return k == 0 ? v.x : k == 1 ? v.y : v.z; };
      EXPECT_NEAR(at(box.min), at(row.low), 1e-6) << k;
      EXPECT_NEAR(at(box.max), at(row.high), 1e-6) << k;
    }
  }

  ExtrudePart p(strip);
  // The limit holds for the sum, 270 + 180 = 450.
  EXPECT_EQ(failure(revolve(p, 3 * PI / 2, PI, false)), "a revolve turns up to a full turn (360°) in all, not 450°");
  EXPECT_EQ(failure(revolve(p, 0, {}, false)), "a revolve turns up to a full turn (360°) in all, not 0°");
  // The sum of 135 degrees would be in range, but a negative second angle is refused all the same.
  // The sentence still shows the sum.
  EXPECT_EQ(failure(revolve(p, PI, -PI / 4, false)), "a revolve turns up to a full turn (360°) in all, not 135°");

  // The older form: its own refusal, and a negative angle folds to the reversed axis with the same solid.
  K::Revolve old;
  old.sketch = p.sketch;
  old.region = p.keys.front();
  old.axis = y_axis;
  for (const double bad : {0.0, 3 * PI, std::numeric_limits<double>::quiet_NaN()}) {
    old.angle = bad;
    // compute leaves the older kind as it is, so this is its own sentence, without the "in all" of
    // the two-angle form. Through add it would be turned into the newer kind first.
    const auto refused = p.compute(old);
    ASSERT_FALSE(refused);
    // NaN is neither equal to zero nor greater than it, so it falls through to the last sentence.
    EXPECT_EQ(refused.error(), bad == 0 ? "a revolve turns up to a full turn (360°), not 0°"
                               : bad > 0 ? "a revolve turns up to a full turn (360°), not 540°"
                                         : "a revolve turns up to a full turn (360°), not NaN°");
  }
  old.angle = 2 * PI;
  const auto whole = p.compute(old);
  ASSERT_TRUE(whole) << whole.error();
  // compute returns the solids before they are combined with the part, each with its mode.
  EXPECT_NEAR(cadkernel::query::mass_props(whole->tools.front().first).volume, full, full * 1e-8);
  // Unfolded, a negative angle is the kernel's to refuse.
  old.angle = -PI / 2;
  EXPECT_FALSE(p.compute(old));
  // Turning back by a quarter is the same as turning forward about the opposite axis. The stored
  // feature therefore has a positive angle, and its axis runs along -y.
  const auto folded = p.add(old);
  ASSERT_FALSE(folded.error) << failure(folded);
  const auto* stored = p.part.state.features.back().kind.as<K::RevolveEnds>();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->angle, PI / 2);
  EXPECT_EQ(stored->axis.dir, (feature::Vec2{0, -1}));
  expect_volume(folded, full / 4, 1e-8);
  const auto box = edge_box(made(folded));
  // The positive quarter turn above went towards -z. This one lies at z 0 to 5, which shows that
  // the sense of the negative angle survived the folding.
  EXPECT_NEAR(box.max.z, 5, 1e-6);
  EXPECT_NEAR(box.min.z, 0, 1e-6);
}

TEST(Revolve, ThinWallAlongTheSides) {
  // A quarter turn of a 5 × 10 strip standing off the axis by 5, walled 1 outside: the caps stay open.
  ExtrudePart p([](ombric_sketch::model::Sketch& s) { draw_rectangle(s, 5, 0, 5, 10); });
  K::RevolveEnds r;
  r.sketch = p.sketch;
  r.region = p.keys.front();
  r.axis = {{0, 0}, {0, 1}};
  r.angle = PI / 2;
  // Outside, the strip itself stays hollow and the wall goes 1 beyond it on all four sides. In
  // radius that is 4 to 11, so it still clears the axis.
  r.thin = feature::ThinWall{1.0, feature::ThinSide::Outside};
  const auto got = p.add(r);
  ASSERT_FALSE(got.error) << failure(got);
  // Outer ring r 4..11, y -1..11, less the strip r 5..10, y 0..10; a quarter of each.
  const double outer = PI * (121 - 16) * 12;
  // In numbers, (105 · 12 - 75 · 10) · π / 4 is about 400.55. The strip's full ring is taken off
  // because the wall does not close the two ends of the quarter turn.
  const double inner = PI * (100 - 25) * 10;
  expect_volume(got, (outer - inner) / 4, 1e-6);
}

TEST(TwistExtrude, StepsSectionsAndRefusals) {
  // One step covers at most 15 degrees and a remainder gets a step of its own: 720 / 15 = 48,
  // while 16 needs 2. The sign does not count, and no twist still takes one step. Exactly 15 must
  // stay at 1, whatever rounding the radians bring.
  EXPECT_EQ(part::twist_steps(rad(720)), 48U);
  EXPECT_EQ(part::twist_steps(-rad(720)), 48U);
  EXPECT_EQ(part::twist_steps(rad(16)), 2U);
  EXPECT_EQ(part::twist_steps(rad(15)), 1U);
  EXPECT_EQ(part::twist_steps(0), 1U);
  const auto angle = [](double degrees) {
    return ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, ombric_expr::format::MESSAGE_STYLE, 0, degrees);
  };

  ExtrudePart p([](ombric_sketch::model::Sketch& s) { draw_rectangle(s, -5, -5, 10, 10); });
  // The negative distance and reverse cancel out, so the solid stands on z 0 to 20. It also shows
  // that the twisted form places its ends as the plain one does.
  auto e = ends(p, Extent::Blind{-20});
  e.reverse = true;
  e.twist = rad(90);
  auto r = p.add(e);
  ASSERT_FALSE(r.error) << failure(r);
  expect_z(r, 0, 20);
  // Turned about its centre, every section keeps the square's area; the loft between them bulges a little.
  EXPECT_NEAR(volume_of(r), 2000, 2000 * 0.05);
  const auto box = edge_box(made(r));
  // The square is centred on the origin, so a twist about its centre keeps the solid symmetric in
  // x. Turning about another point would shift the box.
  EXPECT_NEAR(box.max.x, -box.min.x, 1e-6);

  // No twist at all lofts the square straight between two sections.
  e.twist = 0.0;
  r = p.add(e);
  ASSERT_FALSE(r.error) << failure(r);
  expect_volume(r, 2000, 1e-9);
  expect_z(r, 0, 20);
  // Two full turns are the limit and still build; one degree more is refused.
  e.twist = rad(720);
  r = p.add(e);
  EXPECT_FALSE(r.error) << failure(r);
  e.twist = rad(721);
  EXPECT_EQ(failure(p.add(e)), "the twist must be at most " + angle(720) + " either way, not " + angle(721));

  K::TwistExtrude zero{p.sketch, p.keys.front(), 0.0, 0.0, feature::Mode::NewBody};
  EXPECT_EQ(failure(p.add(zero)), "the distance must be non-zero, not 0");

  ExtrudePart holed([](ombric_sketch::model::Sketch& s) {
    draw_rectangle(s, -5, -5, 10, 10);
    s.add_circle(0, 0, 2);
  });
  K::TwistExtrude t{holed.sketch, {}, 10.0, rad(30), feature::Mode::NewBody};
  // This refers into the part's current results, so the key has to be copied out before add
  // rebuilds them.
  const auto& regions = holed.part.results.back().regions;
  // The sketch also gives the disc inside the circle as a region, so the one with a hole is
  // searched for and not taken by position.
  const auto with_hole =
      std::find_if(regions.begin(), regions.end(), [](const region::Region& each) { return !each.holes.empty(); });
  ASSERT_NE(with_hole, regions.end());
  t.region = with_hole->key;
  EXPECT_EQ(failure(holed.add(t)), "a twisted extrusion takes a region without holes; cut them afterwards");
}

TEST(ExtrudeOlderForms, PlainAndUpToAFace) {
  ExtrudePart p(rectangle(20, 10));
  // The older form takes a signed distance too: -5 builds below the sketch, from z -5 to 0.
  K::Extrude plain{p.sketch, p.keys, -5.0, feature::Mode::NewBody};
  const auto r = p.add(plain);
  ASSERT_FALSE(r.error) << failure(r);
  expect_z(r, -5, 0);
  expect_volume(r, 1000);
  const auto alone = p.compute(plain);
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_NEAR(cadkernel::query::mass_props(alone->tools.front().first).volume, 1000, 1e-9);
  plain.distance = 0;
  // compute reports the zero distance as an error and returns no solid. Only the refusal is
  // checked here, not its wording.
  EXPECT_FALSE(p.compute(plain));

  // Three regions up to a face: one tool each.
  ExtrudePart three(
      [](ombric_sketch::model::Sketch& s) {
        draw_rectangle(s, 0, 0, 2, 2);
        draw_rectangle(s, 4, 0, 2, 2);
        draw_rectangle(s, 8, 0, 2, 2);
      },
      {block({-10, -10, 20}, {30, 20, 30})});
  ASSERT_EQ(three.keys.size(), 3U);
  // The target is the block's underside at z 20, which faces down. Each 2 by 2 square therefore
  // makes a tool of 2 · 2 · 20 = 80.
  K::ExtrudeUpTo up{three.sketch, three.keys, three.face_at(20, -1), feature::Mode::NewBody};
  const auto got = three.compute(up);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 3U);
  for (const auto& [tool, mode] : got->tools) EXPECT_NEAR(cadkernel::query::mass_props(tool).volume, 80.0, 1e-6);
  // Folded on commit into an extrusion up to the face, the regions build the same solids together.
  expect_volume(three.add(up), 240.0, 1e-9, 1);
}

TEST(OutlineLessHoles, HolesCutFromTheOutline) {
  // The two small rectangles lie apart inside the large one, so the region between them is an
  // outline with two holes. The insides of the small ones are regions too, which is why the test
  // looks for two holes.
  ExtrudePart p([](ombric_sketch::model::Sketch& s) {
    draw_rectangle(s, 0, 0, 20, 10);
    draw_rectangle(s, 2, 2, 3, 3);
    draw_rectangle(s, 10, 2, 4, 4);
  });
  const auto& regions = p.part.results.back().regions;
  const auto holed = std::find_if(regions.begin(), regions.end(), [](const auto& r) { return r.holes.size() == 2; });
  ASSERT_NE(holed, regions.end());
  const auto plane = *p.part.results.back().plane;
  std::size_t made_count = 0;
  const auto solid = part::outline_less_holes(*holed, [&](const region::Region& r) -> part::SolidOrSentence {
    // Counts the solids asked for: one for the outline and one for each hole makes 3.
    ++made_count;
    // Each region handed over must be plain. A hole still attached would be cut twice, once by
    // this builder and once by the caller.
    EXPECT_TRUE(r.holes.empty());
    auto profile = region::profile(r, bridge::plane_of(plane), true);
    // The kernel's errors are turned into text here, since the builder has to return either a
    // solid or a sentence.
    if (!profile) return std::unexpected(profile.error().display());
    auto s = cadkernel::ops::sweep::extrude(*profile, 2.0);
    if (!s) return std::unexpected(s.error().display());
    return std::move(*s);
  });
  ASSERT_TRUE(solid) << solid.error();
  EXPECT_EQ(made_count, 3U);
  // The two holes take 3 · 3 and 4 · 4 from 200, and 175 over a height of 2 gives 350.
  EXPECT_NEAR(cadkernel::query::mass_props(*solid).volume, (200.0 - 9 - 16) * 2, 1e-9);
  // A builder that refuses ends the work, and its sentence comes back word for word.
  const auto refused = part::outline_less_holes(*holed, [](const region::Region&) -> part::SolidOrSentence {
    return std::unexpected(std::string("no"));
  });
  EXPECT_EQ(refused.error(), "no");
}

}  // namespace
}  // namespace ombric_part::extrude_tests
