// STEP import checked against the STEP export: bodies and assemblies written and read back keep their
// faces, volumes, validity, names and placements; progress, cancellation and thread-count independence.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"
#include "support/hand_built.hpp"
#include "io/step_bodies.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

using namespace cadkernel;
using io::step::StepAssembly;
using io::step::StepInstance;
using math::Frame;
using math::Vec3;
using step_test::exported;
using step_test::imported;
using step_test::inside_out;
using step_test::value;
using cadkernel::support::volume;






// A flat 4 by 4 face bounded by four segments that run head to tail, the last one returning to (0,
// 0), so the outline closes. The result is a sheet with a free border, the one open body among the
// round-trip cases.
topo::Solid square_sheet() {
  auto p = profile::Profile::new_(Frame{},
                                  {profile::Seg2::line({0, 0}, {4, 0}), profile::Seg2::line({4, 0}, {4, 4}),
                                   profile::Seg2::line({4, 4}, {0, 4}), profile::Seg2::line({0, 4}, {0, 0})},
                                  {});
  EXPECT_TRUE(p.has_value());
  return value(ops::bodies::sheet_from_profile(*p));
}

// The ADVANCED_FACE numbers of a written file, in file order.
std::vector<std::uint64_t> face_numbers(const std::string& text) {
  // The scan relies on the written form "#57=ADVANCED_FACE(", with nothing between the number and
  // the equals sign. Each hit lands on the "=", the nearest "#" before it starts the number, and
  // the text in between, here 57, is converted. Restarting one character later finds each entry
  // once.
  std::vector<std::uint64_t> out;
  for (std::size_t at = text.find("=ADVANCED_FACE("); at != std::string::npos; at = text.find("=ADVANCED_FACE(", at + 1)) {
    std::size_t hash = text.rfind('#', at);
    out.push_back(std::stoull(text.substr(hash + 1, at - hash - 1)));
  }
  return out;
}

// A named case for the round-trip test. The open flag is passed on to the validity check and also
// skips the volume comparison, since a sheet encloses no volume to compare.
struct Body {
  std::string name;
  topo::Solid solid;
  bool open = false;
};

std::vector<Body> bodies() {
  std::vector<Body> out;
  out.push_back({"box", value(ops::primitives::make_box({0, 0, 0}, {10, 20, 30}))});
  // The axis is tilted and the origin is off zero, so a placement lost or reset on the way through
  // the file would not go unnoticed.
  out.push_back({"cylinder", value(ops::primitives::make_cylinder(Frame::new_({1, 2, 3}, {0, 1, 1}, {1, 0, 0}), 5, 10))});
  out.push_back({"sphere", value(ops::primitives::make_sphere({1, -2, 3}, 5))});
  out.push_back({"torus", value(ops::primitives::make_torus(Frame{}, 20, 5))});
  out.push_back({"cone", value(ops::primitives::make_cone(Frame{}, 5, 2, 10))});
  // The inner cube runs from 3 to 7 inside a cube from 0 to 10, leaving a gap of 3 on every side,
  // so the two boundaries never touch. Merging therefore gives one solid with two shells, which is
  // what the shell count comparison needs to be meaningful.
  out.push_back({"cavity", value(ops::primitives::make_box({0, 0, 0}, {10, 10, 10}))
                               .merged(inside_out(value(ops::primitives::make_box({3, 3, 3}, {7, 7, 7}))))});
  out.push_back({"sheet", square_sheet(), true});
  out.push_back({"NURBS-topped cube", support::pillow()});
  return out;
}

TEST(StepImport, RoundTripsKeepFacesVolumesAndValidity) {
  for (const Body& b : bodies()) {
    SCOPED_TRACE(b.name);
    // The text is kept because it is used twice: once for the import and once to collect the face
    // numbers that the imported tags must match.
    const std::string text = exported(StepAssembly::part(b.name, {b.solid}));
    const StepAssembly a = imported(text);
    // A fatal check, because the lines below index the first product; the same holds for the solid
    // count further down.
    ASSERT_EQ(a.products.size(), 1u);
    EXPECT_EQ(a.products[0].name, b.name);
    EXPECT_TRUE(a.instances.empty());
    EXPECT_EQ(a.root, 0u);
    EXPECT_EQ(a.unit, 0);
    ASSERT_EQ(a.products[0].solids.size(), 1u);
    const topo::Solid& s = a.products[0].solids[0];
    EXPECT_EQ(s.faces.size(), b.solid.faces.size());
    EXPECT_EQ(s.shells().size(), b.solid.shells().size());
    EXPECT_EQ(topo::validate::check(s, b.open), std::vector<std::string>{});
    if (!b.open) {
      const double v0 = volume(b.solid), v1 = volume(s);
      // The tolerance scales with the body: for the 10 by 20 by 30 box, volume 6000, it allows a
      // difference of 6e-6.
      EXPECT_NEAR(v1, v0, 1e-9 * std::abs(v0));
    }
    // Every face carries the number of the STEP face it came from, each number once.
    auto tags = face_numbers(text);
    // Both lists are sorted because the order of faces in the solid need not be the order in the
    // file. Comparing whole lists still catches a missing, repeated or foreign number.
    std::vector<std::uint64_t> got;
    for (const auto& f : s.faces) got.push_back(f.tag);
    std::sort(tags.begin(), tags.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, tags);
  }
}

// A body written and read back: one valid body of the same volume (relative 1e-9).
void expect_round_trip(const topo::Solid& body) {
  // Checking the input first separates a bad body from a bad import. A fatal failure here returns
  // from this helper only, so the calling loop goes on to its next case.
  ASSERT_EQ(topo::validate::check(body, false), std::vector<std::string>{});
  const StepAssembly a = imported(exported(StepAssembly::part("far", {body})));
  ASSERT_EQ(a.products.size(), 1u);
  ASSERT_EQ(a.products[0].solids.size(), 1u);
  const topo::Solid& s = a.products[0].solids[0];
  EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{});
  // About the body's own middle: about a far origin the integrals cancel to the last few digits.
  const math::BBox box = body.bbox();
  const Vec3 mid = (box.min + box.max) * 0.5;
  const double v0 = integrate::solid_integrals_about(body, mid).volume;
  EXPECT_NEAR(integrate::solid_integrals_about(s, mid).volume, v0, 1e-9 * std::abs(v0));
}

TEST(StepImport, HalfSpheresBetweenMeridiansReadBackWherever) {
  // The sphere's faces outside the box run from pole to pole between two meridians half a turn apart.
  for (const auto& [x, r] : std::vector<std::pair<double, double>>{{840, 4}, {840, 1}, {0, 4}, {100, 4}, {1000, 4}}) {
    SCOPED_TRACE(fmt::format("x {} r {}", x, r));
    const auto box = value(ops::primitives::make_box({x, 0, 0}, {x + 10, 10, 10}));
    // The ball is centred on a corner of the box and its radius is below the side of 10, so one
    // eighth of it is inside and seven eighths stick out. With r = 4 the union has volume 1000 +
    // 7/8 · 268.08, about 1234.6.
    const auto ball = value(ops::primitives::make_sphere({x + 10, 10, 10}, r));
    expect_round_trip(value(ops::boolean::union_(box, ball)));
  }
}

TEST(StepImport, RandomPrimitivesAndUnionsFarFromTheOriginRoundTrip) {
  // The fixed seed makes a given build repeat the same cases. All draws share this one generator,
  // so adding or removing a draw changes every case after it.
  std::mt19937_64 rng(77);
  const auto uniform = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  const auto unit = [&] { return support::random_direction(rng); };
  // A primitive of size about s placed at c, of a kind picked at random and turned at random.
  const auto primitive = [&](Vec3 c, double s) -> topo::Solid {
    const Vec3 z = unit();
    // The cross product gives a direction perpendicular to z for the second axis, whatever the
    // second random direction is.
    const Frame f = Frame::new_(c, z, z.cross(unit()));
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
      // The box ignores the frame: it stays parallel to the axes, with c as its corner rather than
      // its centre.
      case 0: return value(ops::primitives::make_box(c, c + Vec3{s, s * uniform(0.3, 1.5), s * uniform(0.3, 1.5)}));
      case 1: return value(ops::primitives::make_cylinder(f, s * uniform(0.2, 0.6), s * uniform(0.5, 1.5)));
      case 2: return value(ops::primitives::make_sphere(c, s * uniform(0.3, 0.8)));
      // The second radius may be close to zero or larger than the first, so the cone can taper
      // either way.
      case 3: return value(ops::primitives::make_cone(f, s * uniform(0.2, 0.6), s * uniform(0.0, 0.3), s));
      // The tube radius is at most half the ring radius, so the torus keeps its hole and does not
      // cut itself.
      default: return value(ops::primitives::make_torus(f, s * 0.6, s * uniform(0.1, 0.3)));
    }
  };
  for (int i = 0; i < 24; ++i) {
    const Vec3 at = unit() * uniform(0, 1e4);
    const double s = uniform(1, 20);
    SCOPED_TRACE(fmt::format("case {} at {} size {}", i, at.debug(), s));
    const topo::Solid a = primitive(at, s);
    // Even cases test a single primitive, odd ones a union, twelve of each.
    if (i % 2 == 0) {
      expect_round_trip(a);
      continue;
    }
    // A second primitive overlapping the first.
    const topo::Solid b = primitive(at + unit() * (0.4 * s), s * uniform(0.5, 1.2));
    const auto u = ops::boolean::union_(a, b);
    // Only a valid, non-empty union goes on to the round trip, so this test judges the import and
    // not the boolean. The success test comes first because the others dereference the result.
    if (!u || u->faces.empty() || !topo::validate::check(*u, false).empty()) continue;
    expect_round_trip(*u);
  }
}

TEST(StepImport, AssemblyRoundTrip) {
  StepAssembly a;
  a.products.push_back({"top", {}});
  a.products.push_back({"part", {value(ops::primitives::make_cylinder(Frame{}, 2, 5))}});
  math::Transform t1 = math::Transform::rotation({1, 2, 3}, {1, 1, 0}, 0.7);
  // The shift is added rather than assigned because turning about a point off the origin already
  // leaves a translation in t.
  t1.t = t1.t + Vec3{10, -4, 2};
  const math::Transform t2 = math::Transform::rotation({0, 0, 0}, {0, 0, 1}, std::numbers::pi / 3);
  // Both instances place product 1 under product 0, so the one cylinder must come back once, as a
  // shared product, with two placements.
  a.instances.push_back({"first", 0, 1, t1});
  a.instances.push_back({"second", 0, 1, t2});
  const StepAssembly b = imported(exported(a));
  ASSERT_EQ(b.products.size(), 2u);
  // Products in the order of their definitions: the writer puts the parent first.
  EXPECT_EQ(b.products[0].name, "top");
  EXPECT_EQ(b.products[1].name, "part");
  EXPECT_TRUE(b.products[0].solids.empty());
  ASSERT_EQ(b.products[1].solids.size(), 1u);
  EXPECT_NEAR(volume(b.products[1].solids[0]), volume(a.products[1].solids[0]), 1e-9 * volume(a.products[1].solids[0]));
  EXPECT_EQ(b.root, 0u);
  EXPECT_EQ(b.unit, 0);
  ASSERT_EQ(b.instances.size(), 2u);
  // Instances are compared index by index, so their order must survive as well as their names and
  // transforms.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.instances[i].name, a.instances[i].name);
    EXPECT_EQ(b.instances[i].parent, 0u);
    EXPECT_EQ(b.instances[i].child, 1u);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.instances[i].transform.r[r][c], a.instances[i].transform.r[r][c], 1e-12);
    EXPECT_NEAR(b.instances[i].transform.t.x, a.instances[i].transform.t.x, 1e-12);
    EXPECT_NEAR(b.instances[i].transform.t.y, a.instances[i].transform.t.y, 1e-12);
    EXPECT_NEAR(b.instances[i].transform.t.z, a.instances[i].transform.t.z, 1e-12);
  }
}

// Many bodies in one product: the item reads spread over the workers.
StepAssembly many() {
  std::vector<topo::Solid> solids;
  // The kinds take turns, four of each. Bodies sit 12 apart along x and none reaches more than 5
  // from its own position, so they stay separate.
  for (int i = 0; i < 12; ++i) {
    const Vec3 at{12.0 * i, 0, 0};
    solids.push_back(i % 3 == 0   ? value(ops::primitives::make_box(at, at + Vec3{5, 6, 7}))
                     : i % 3 == 1 ? value(ops::primitives::make_cylinder(Frame::new_(at, {0, 0, 1}, {1, 0, 0}), 3, 4))
                                  : value(ops::primitives::make_sphere(at, 4)));
  }
  return StepAssembly::part("many", std::move(solids));
}

TEST(StepImport, ProgressCountsEveryFaceOnce) {
  const StepAssembly a = many();
  std::uint64_t faces = 0;
  for (const auto& s : a.products[0].solids) faces += s.faces.size();
  std::mutex lock;
  std::vector<control::Progress> seen;
  control::Control c;
  c.progress = std::make_shared<const control::ProgressFn>([&](const control::Progress& p) {
    // Reports can arrive from several workers at once, so the shared list is guarded.
    std::lock_guard g(lock);
    if (p.stage == 5) seen.push_back(p);
  });
  imported(exported(a), c);
  ASSERT_EQ(seen.size(), faces);
  std::vector<std::uint64_t> done;
  for (const auto& p : seen) {
    EXPECT_EQ(p.total, faces);
    done.push_back(p.done);
  }
  // Arrival order is not checked, since workers may deliver their reports out of turn. Once
  // sorted, the counts must be exactly 1, 2, 3 up to the number of faces, with no gap or repeat.
  std::sort(done.begin(), done.end());
  for (std::uint64_t i = 0; i < faces; ++i) EXPECT_EQ(done[i], i + 1);
}

TEST(StepImport, CancelStopsTheRead) {
  const std::string text = exported(many());
  control::Control c;
  // The flag must exist before the read starts, because the callback below reaches it through c by
  // reference.
  c.cancel = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> faces{0};
  c.progress = std::make_shared<const control::ProgressFn>([&](const control::Progress& p) {
    // The atomic increment returns 3 to one caller only, so the flag is set once, while most faces
    // are still unread.
    if (p.stage == 5 && ++faces == 3) c.cancel->store(true);
  });
  // The reader is called directly because the error itself is what the test inspects.
  const auto r = io::step_structure::read_assembly_with(text, c);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_cancelled());
}

TEST(StepImport, WorkersGiveTheBitsOfAReadInOrder) {
  const std::string text = exported(many());
  const StepAssembly a = imported(text);
  ASSERT_EQ(a.products.size(), 1u);
  ASSERT_EQ(a.products[0].solids.size(), 12u);
  // The same items read one after the other on this thread.
  const auto r = io::step_read::Reader::scan(text, {});
  ASSERT_TRUE(r.has_value());
  std::vector<std::uint64_t> ids;
  for (const auto& slot : r->table)
    if (r->keyword(slot.id) == "MANIFOLD_SOLID_BREP") ids.push_back(slot.id);
  // Ascending numbers give the order in which the bodies were written, so index i below pairs with
  // solid i of the assembly whatever the order of the table.
  std::sort(ids.begin(), ids.end());
  ASSERT_EQ(ids.size(), 12u);
  io::step_read::FaceProgress progress;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Arguments count from 0: the name comes first, and argument 1 refers to the outer shell.
    const auto shell = io::step_structure::ref_arg(*r, ids[i], 1);
    ASSERT_TRUE(shell.has_value());
    const std::uint64_t shells[] = {*shell};
    const auto s = io::step_read::read_shells(*r, shells, progress, {});
    ASSERT_TRUE(s.has_value());
    // The serialised forms are compared exactly, with no tolerance, so a difference in a single
    // coordinate or in the order of faces fails the test.
    EXPECT_EQ(io::native::write(a.products[0].solids[i]), io::native::write(*s)) << i;
  }
}

}  // namespace
