// Stored hashes of what the meshing, integration, compression, NURBS inversion, analytic-recognition and
// healing paths give today: meshes of every test body at three chords, the integrals of each face and body, the
// compressed benchmark input, points inverted onto swept and freeform surfaces with the checks of the swept
// bodies, and the exact and healed forms of freeform bodies. Work that makes these paths faster must leave every
// bit as it was; a failure prints the hash it got.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <string_view>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/hash.hpp"
#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/io/inflate.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/heal.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/render/png.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/validate.hpp"
#include "../src/integrate_lanes.hpp"
#include "support/bodies.hpp"
#include "support/codec_inputs.hpp"
#include "support/hand_built.hpp"
#include "support/nurbs_forms.hpp"

namespace cadkernel {
namespace {

using math::Vec3;

// Doubles by their bits: -0 and +0 differ here.
void bits(base::Hasher& h, double x) { h.u64(std::bit_cast<std::uint64_t>(x)); }
// The comma operator runs the three calls left to right, so the components reach the hasher in the
// order x, y, z.
void bits(base::Hasher& h, Vec3 v) { bits(h, v.x), bits(h, v.y), bits(h, v.z); }

// Reduces a mesh to one number by feeding its arrays in storage order. Two meshes of the same
// shape whose vertices or triangles are numbered differently therefore hash differently, which is
// intended: the tests pin the exact output, not an equivalent one.
std::uint64_t mesh_hash(const tess::Mesh& m) {
  base::Hasher h;
  // Counts go in ahead of the values so that a value cannot pass from one array to the next
  // unnoticed.
  h.u64(m.positions.size());
  for (const Vec3 p : m.positions) bits(h, p);
  h.u64(m.triangles.size());
  for (const auto& t : m.triangles) h.u64(t[0]), h.u64(t[1]), h.u64(t[2]);
  for (const auto f : m.face_of) h.u64(f);
  // Normals are kept per triangle corner, not per position, so each entry adds three vectors.
  for (const auto& n : m.normals) bits(h, n[0]), bits(h, n[1]), bits(h, n[2]);
  h.u64(m.edges.size());
  for (const auto& e : m.edges) {
    // The length separates the polylines. Without it {0,1},{2} and {0},{1,2} would both feed
    // 0,1,2; with it they feed 2,0,1,1,2 and 1,0,2,1,2.
    h.u64(e.size());
    for (const auto k : e) h.u64(k);
  }
  return h.finish();
}

// Adds one set of integrals to a running hash. It takes the results for single faces and for whole
// solids alike, so several calls on one hasher build up the row of a body.
void integrals(base::Hasher& h, const integrate::FaceIntegrals& r) {
  bits(h, r.area), bits(h, r.area_moment), bits(h, r.volume), bits(h, r.volume_moment);
  for (const double x : r.second_moment) bits(h, x);
}

// The analytic test bodies shared by the mesh, integral, mass and classification tests. Their
// order is part of the pinned tables, because rows are compared by position: a body added here
// needs rows at the same place in each table that walks this list.
std::vector<std::pair<std::string, topo::Solid>> bodies() {
  auto out = support::named();
  out.emplace_back("cone", support::hand_cone(1.0, 2.0));
  out.emplace_back("tall cylinder", support::cylinder(10.0, 30.0));
  // At coordinates around 1e5 neighbouring doubles lie about 1.5e-11 apart, so this box shows
  // rounding that the same box at the origin hides.
  out.emplace_back("far box", support::moved(support::box({0, 0, 0}, {1, 2, 3}), {1e5, -2e5, 3e5}));
  return out;
}

// Gives exactly sixteen lower-case digits without a prefix; callers add the 0x. Small values keep
// their leading zeros: 0x1f becomes 000000000000001f.
std::string hex(std::uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the last place backwards, taking the low four bits each time. The index is signed
  // because the loop ends by going below zero, which an unsigned index could not do.
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
  return s;
}

// One row of a pinned table: a label, a number that tells rows of the same label apart, and the
// hash.
struct Pinned {
  std::string body;
  // A chord tolerance in the first mesh test. Elsewhere it is a plain key, such as 0 for distances
  // and 1 for mass properties, or the selection used in recognition.
  double chord;
  std::uint64_t hash;
  // Compares all three fields, the double exactly. That works because both sides come from the
  // same literals or from small whole numbers.
  friend bool operator==(const Pinned&, const Pinned&) = default;
};

// Writes rows in the layout of the pinned tables, so the list printed on a size mismatch can stand
// as a new table once the change behind it is understood.
std::string listed(const std::vector<Pinned>& v) {
  std::string s;
  for (const Pinned& p : v)
    s += "      {\"" + p.body + "\", " + base::display(p.chord) + ", 0x" + hex(p.hash) + "ull},\n";
  return s;
}

// Compares row by row in order, so a reordered table fails even when it holds the same rows. A
// wrong hash is reported for each row concerned, without stopping at the first.
void expect_pinned(const std::vector<Pinned>& pinned, const std::vector<Pinned>& got) {
  // Guards the indexing below. On failure it leaves this helper alone and the caller carries on,
  // so callers can do it in a loop or as their last step.
  ASSERT_EQ(pinned.size(), got.size()) << "hashes now:\n" << listed(got);
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(pinned[k], got[k]) << got[k].body << " at chord " << got[k].chord << " hashes to 0x" << hex(got[k].hash);
}

// The three boxes carry one hash at all three chords, since flat faces with straight edges need no
// refinement. The rows of the curved bodies change with each chord. A box row that starts to
// depend on the chord is therefore a change of behaviour in itself.
TEST(Fingerprint, MeshesOfEveryTestBodyAtThreeChords) {
  const std::vector<Pinned> pinned = {
      {"unit cube", 0.05, 0xb20cd33fb367c2edull},
      {"unit cube", 0.01, 0xb20cd33fb367c2edull},
      {"unit cube", 0.002, 0xb20cd33fb367c2edull},
      {"box", 0.05, 0x0fe14d130b2e5f1dull},
      {"box", 0.01, 0x0fe14d130b2e5f1dull},
      {"box", 0.002, 0x0fe14d130b2e5f1dull},
      {"cylinder", 0.05, 0xfa59f75f4e56c37aull},
      {"cylinder", 0.01, 0x50675988c10545d7ull},
      {"cylinder", 0.002, 0x649979fc057e9db3ull},
      {"sphere", 0.05, 0x3eb8e022ca716ae6ull},
      {"sphere", 0.01, 0x47578d78def0bf43ull},
      {"sphere", 0.002, 0x7ce178c95e82ff4aull},
      {"torus", 0.05, 0xacbe764dfcb84588ull},
      {"torus", 0.01, 0x25d7ccb1332bf0a3ull},
      {"torus", 0.002, 0xa7f3c33e855ecb59ull},
      {"plate with hole", 0.05, 0x6ae504cc92f8525eull},
      {"plate with hole", 0.01, 0x025466c82a2e342full},
      {"plate with hole", 0.002, 0x828cd58c06039b26ull},
      {"plate with holes", 0.05, 0x4312e61ecb37cec3ull},
      {"plate with holes", 0.01, 0x40eaf53df8b5b877ull},
      {"plate with holes", 0.002, 0x8c2bd74b8ca13470ull},
      {"pillow", 0.05, 0xe720444f7f84885cull},
      {"pillow", 0.01, 0x1a7b323a75410fb4ull},
      {"pillow", 0.002, 0xba5a1a17ed83abcfull},
      {"cone", 0.05, 0x092b6e87ffc2935cull},
      {"cone", 0.01, 0xbc811923bf5e1a5full},
      {"cone", 0.002, 0x87b2ee04a047f16dull},
      {"tall cylinder", 0.05, 0x1506760375ec936bull},
      {"tall cylinder", 0.01, 0x93dfb1ae924add0cull},
      {"tall cylinder", 0.002, 0xfab312cb2742bdf9ull},
      {"far box", 0.05, 0x4493b6918b1199cdull},
      {"far box", 0.01, 0x4493b6918b1199cdull},
      {"far box", 0.002, 0x4493b6918b1199cdull},
  };
  std::vector<Pinned> got;
  // Body outside, chord inside: eleven bodies at three chords give the 33 rows above in that
  // order. The second tolerance stays at 0.35, so the chord is the one setting that varies within
  // a body.
  for (const auto& [name, solid] : bodies())
    for (const double chord : {0.05, 0.01, 0.002})
      got.push_back({name, chord, mesh_hash(tess::tessellate(solid, {chord, 0.35}))});
  expect_pinned(pinned, got);
}

// Kept apart from the tests so that the run at full width and the runs at limited width do exactly
// the same work and can be held against one table.
std::vector<Pinned> integrals_of_every_face_and_body() {
  std::vector<Pinned> got;
  for (const auto& [name, solid] : bodies()) {
    base::Hasher h;
    // A reference point away from the origin on each axis, so that the shift enters all three
    // components of the moments.
    const Vec3 c{0.25, -0.5, 1.0};
    // All faces go into one hasher in index order, followed by the whole body. The row shows that
    // some face or sum changed, not which one.
    for (std::size_t f = 0; f < solid.faces.size(); ++f) integrals(h, integrate::face_integrals_about(solid, f, c));
    integrals(h, integrate::solid_integrals_about(solid, c));
    // The same body about a second reference point, so that the row does not rest on a single
    // choice of it.
    integrals(h, integrate::solid_integrals_about(solid, {}));
    // No chord is involved here, so the key is 0.
    got.push_back({name, 0, h.finish()});
  }
  return got;
}

// Shared by the two tests below, which is what ties them together: the hashes must not depend on
// how many lanes were used, so there is no separate table for narrow lanes.
const std::vector<Pinned> INTEGRALS_OF_EVERY_FACE_AND_BODY = {
    {"unit cube", 0, 0x7990bda1f49ff63cull},
    {"box", 0, 0x61e2765dce0a2aa3ull},
    {"cylinder", 0, 0xfac45a1f44fa389eull},
    {"sphere", 0, 0xf526da7c150e5df1ull},
    {"torus", 0, 0xf91da899b409f953ull},
    {"plate with hole", 0, 0xa8418e4dcb05976cull},
    {"plate with holes", 0, 0x175793aa8f98767aull},
    {"pillow", 0, 0xb944ee99de6b6ab5ull},
    {"cone", 0, 0xb6c73ca7030d129eull},
    {"tall cylinder", 0, 0x78ddae3e09776c7aull},
    {"far box", 0, 0x7a67fdaded1b65f1ull},
};

TEST(Fingerprint, IntegralsOfEveryFaceAndBody) {
  expect_pinned(INTEGRALS_OF_EVERY_FACE_AND_BODY, integrals_of_every_face_and_body());
}

// The inner lines of plane, cylinder, cone, sphere and torus faces run eight or four nodes at a time where the
// processor allows; fewer at a time must give the very same bits.
TEST(Fingerprint, IntegralsOfEveryFaceAndBodyOnNarrowerLanes) {
  for (const std::size_t lanes : {2, 4}) {
    // The limit outlives this call and holds for the integrals computed next, so it has to be
    // raised again before anything else integrates.
    integrate::detail::limit_lanes(lanes);
    const std::vector<Pinned> got = integrals_of_every_face_and_body();
    // Raised before the comparison, so the tests that follow run at full width again whatever the
    // comparison finds.
    integrate::detail::limit_lanes(SIZE_MAX);
    // The rows do not say how many lanes were in use; the trace adds that number to each failure
    // message.
    SCOPED_TRACE(lanes);
    expect_pinned(INTEGRALS_OF_EVERY_FACE_AND_BODY, got);
  }
}

// Hash of what an operation reported (already in h) and of the exact text of the solid it gave.
std::uint64_t solid_hash(const topo::Solid& s, base::Hasher h = {}) {
  // The hasher came in by value, so the caller's copy stays as it was and the text is added after
  // whatever the operation reported.
  h.str(io::native::write(s));
  return h.finish();
}

// Runs the recognition for one selection and hashes either outcome. A refusal is a pinned result
// too, through its message, so a row alone does not tell whether the conversion succeeded; a
// changed message changes the row as well.
std::uint64_t analytic_hash(const topo::Solid& s, ops::analytic::AnalyticFaces sel) {
  const auto r = ops::analytic::make_analytic_faces_with(s, sel, {});
  base::Hasher h;
  if (!r) {
    h.str(r.error().message());
    return h.finish();
  }
  const auto& [out, report] = *r;
  // Count first, then each converted face with the kind it was given, in the order of the report.
  // Reordering the report changes the hash even if the same faces are converted.
  h.u64(report.faces.size());
  for (const auto& [f, kind] : report.faces) h.u64(f), h.u64(kind);
  h.u64(report.edges), h.u64(report.kept);
  // An absent note goes in as "-", which keeps it distinct from a note that is present but empty.
  h.str(report.note.value_or("-"));
  return solid_hash(out, h);
}

// The notes go in ahead of the solid, in the order healing gave them, so both the wording and the
// sequence of the notes are pinned along with the repaired body.
std::uint64_t heal_hash(const topo::Solid& s) {
  const auto [out, notes] = ops::heal::heal(s);
  base::Hasher h;
  for (const auto& n : notes) h.str(n);
  return solid_hash(out, h);
}

// Freeform bodies: the NURBS forms of the test bodies, one with a measured gap, and the benchmark's plate
// on a 3 × 3 grid of holes.
std::vector<std::pair<std::string, topo::Solid>> freeform_bodies() {
  std::vector<std::pair<std::string, topo::Solid>> out;
  // The range-for keeps the returned vector alive for the whole loop, so the references into it
  // stay valid.
  for (auto& [name, solid] : support::named()) out.emplace_back(name, support::nurbs_form(solid));
  out.emplace_back("cone", support::nurbs_form(support::hand_cone(1.0, 2.0)));
  out.emplace_back("nurbs box", support::nurbs_box({0, 0, 0}, {10, 20, 30}));
  // The gap is written into the field while the geometry stays as it is. In the tables the gappy
  // plate has the same integral and recognition hashes as "plate with hole" but different healing
  // hashes, so the gap shows in the healing rows.
  topo::Solid gappy = support::nurbs_form(support::plate_with_hole(4.0, 3.0, 1.0, 0.5));
  gappy.gap = 0.01;
  out.emplace_back("gappy plate", std::move(gappy));
  out.emplace_back("holes 3x3", support::nurbs_form(support::plate_with_holes(30.0, 30.0, 3.0, 2.0, 3, 3)));
  return out;
}

// Turned versions for healing: every flag inverted, every loop and flag inverted (inside out), and every
// third face turned.
std::vector<std::pair<std::string, topo::Solid>> turned_bodies() {
  // Each freeform body yields three variants in the order flags, inside out, some. The suffix
  // keeps their labels apart from the recognition rows, which use the bare name and also have a
  // row with key 0.
  std::vector<std::pair<std::string, topo::Solid>> out;
  for (const auto& [name, solid] : freeform_bodies()) {
    // Three independent copies, so no variant sees the changes made to another.
    topo::Solid flags = solid, inside_out = solid, some = solid;
    for (auto& f : flags.faces) f.reversed = !f.reversed;
    for (auto& f : inside_out.faces) {
      // Flag and loops are turned together here, unlike in the first variant, where the loops keep
      // their direction and disagree with the flag.
      f.reversed = !f.reversed;
      for (auto& loop : f.loops) {
        // Walking a loop backwards takes both steps: the order is reversed and each edge is run
        // the other way. A loop a, b, c run forward becomes c, b, a, each run backward, and the
        // ends still meet. Either step alone would break the chain.
        std::reverse(loop.begin(), loop.end());
        for (auto& ce : loop) ce.fwd = !ce.fwd;
      }
    }
    // Turns faces 0, 3, 6 and so on; of six faces that is 0 and 3. Neighbouring faces then
    // disagree, where the other two variants turn every face alike.
    for (std::size_t i = 0; i < some.faces.size(); i += 3) some.faces[i].reversed = !some.faces[i].reversed;
    out.emplace_back(name + " flags", std::move(flags));
    out.emplace_back(name + " inside out", std::move(inside_out));
    out.emplace_back(name + " some", std::move(some));
  }
  return out;
}

// Builds the rows in two blocks: twelve bodies with three selections each, then the 36 turned
// variants healed. The table in the test follows the same order, so a new freeform body needs rows
// in both blocks.
std::vector<Pinned> recognition_and_healing() {
  std::vector<Pinned> got;
  using ops::analytic::AnalyticFaces;
  // The enum value becomes the key of the row, which is the only thing that tells the three rows
  // of a body apart.
  for (const auto& [name, solid] : freeform_bodies())
    for (const auto sel : {AnalyticFaces::All, AnalyticFaces::Curved, AnalyticFaces::Flat})
      got.push_back({name, static_cast<double>(sel), analytic_hash(solid, sel)});
  for (const auto& [name, solid] : turned_bodies()) got.push_back({name, 0, heal_hash(solid)});
  return got;
}

// The integrals of each face and the sums of the freeform bodies (seeded inversion along NURBS edges) and of
// the benchmark bodies (enough boundary points to be spread over the workers in several batches), and their
// mass properties.
TEST(Fingerprint, IntegralsOfFreeformAndBenchmarkBodies) {
  // The labels match those of the earlier integral table, but here they stand for the NURBS forms,
  // and the mass properties are hashed too, so the two tables are not comparable row by row.
  const std::vector<Pinned> pinned = {
      {"unit cube", 0, 0x75d5bcb3ec240302ull},
      {"box", 0, 0x2efddbfb6bd5e950ull},
      {"cylinder", 0, 0x056013460cecd85dull},
      {"sphere", 0, 0xea4b20d6f2caeab4ull},
      {"torus", 0, 0x1537959fb2df1693ull},
      {"plate with hole", 0, 0x340e0702be9b342dull},
      {"plate with holes", 0, 0x63ec109e127587dbull},
      {"pillow", 0, 0x77f514570bbfc2adull},
      {"cone", 0, 0x61e63e538c38f92full},
      {"nurbs box", 0, 0x2074cf387f056256ull},
      {"gappy plate", 0, 0x340e0702be9b342dull},
      {"holes 3x3", 0, 0xfb3c694d8595c3bcull},
      {"benchmark torus", 0, 0x0fc39a011fa1393bull},
      {"benchmark sphere", 0, 0x978d90ca8bd47fd6ull},
      {"benchmark plate", 0, 0x3e53b64fa739b1e2ull},
  };
  auto solids = freeform_bodies();
  // Added after the freeform bodies as plain analytic solids. The plate has a 20 by 10 grid of
  // holes, far more boundary than the other bodies here.
  solids.emplace_back("benchmark torus", support::torus(40.0, 10.0));
  solids.emplace_back("benchmark sphere", support::sphere(50.0));
  solids.emplace_back("benchmark plate", support::plate_with_holes(200.0, 100.0, 5.0, 2.0, 20, 10));
  std::vector<Pinned> got;
  for (const auto& [name, solid] : solids) {
    base::Hasher h;
    const Vec3 c{0.25, -0.5, 1.0};
    // Faces one by one and then the body about the same point, so both the single integrals and
    // the way they are summed are pinned.
    for (std::size_t f = 0; f < solid.faces.size(); ++f) integrals(h, integrate::face_integrals_about(solid, f, c));
    integrals(h, integrate::solid_integrals_about(solid, c));
    // Mass properties are asked for through the query interface and all of their numbers go into
    // the same row as the integrals.
    const query::MassProps m = query::mass_props(solid);
    bits(h, m.volume), bits(h, m.area), bits(h, m.centroid);
    for (const auto& row : m.inertia)
      for (const double x : row) bits(h, x);
    got.push_back({name, 0, h.finish()});
  }
  expect_pinned(pinned, got);
}

// The rows also show where the selection matters. For the bodies with flat faces alone, such as
// "unit cube" and "nurbs box", All and Flat agree; for the sphere All and Curved agree; for
// "cylinder" all three differ.
TEST(Fingerprint, AnalyticRecognitionAndHealingOfFreeformBodies) {
  // Recognition hashes carry the selection (0 All, 1 Curved, 2 Flat) in the second field.
  const std::vector<Pinned> pinned = {
      {"unit cube", 0, 0xf88dc32cf6055216ull},
      {"unit cube", 1, 0x28774527bfcbea3eull},
      {"unit cube", 2, 0xf88dc32cf6055216ull},
      {"box", 0, 0x740de9cdbd6d33bbull},
      {"box", 1, 0x9da4e9a02d88fcccull},
      {"box", 2, 0x740de9cdbd6d33bbull},
      {"cylinder", 0, 0x2bb8d5aee79d1f30ull},
      {"cylinder", 1, 0x982842f7b33bde98ull},
      {"cylinder", 2, 0xeff4ccfb20bcba98ull},
      {"sphere", 0, 0xbb4f418e462e7894ull},
      {"sphere", 1, 0xbb4f418e462e7894ull},
      {"sphere", 2, 0x3c9fbe8b5f697075ull},
      {"torus", 0, 0x4c97126e3fa41a6bull},
      {"torus", 1, 0x4c97126e3fa41a6bull},
      {"torus", 2, 0x4c97126e3fa41a6bull},
      {"plate with hole", 0, 0x9e502db012769f82ull},
      {"plate with hole", 1, 0xc01964218f59a710ull},
      {"plate with hole", 2, 0x8449bb3ab3f15d25ull},
      {"plate with holes", 0, 0x247291a9bb74865bull},
      {"plate with holes", 1, 0xe701fd6d6404e6a7ull},
      {"plate with holes", 2, 0x8bdf38359bad0342ull},
      {"pillow", 0, 0x4c977fbabef72c5eull},
      {"pillow", 1, 0xdcf2e5cffb05d154ull},
      {"pillow", 2, 0xeececebc616aefd1ull},
      {"cone", 0, 0xefe7d502029d99ecull},
      {"cone", 1, 0x8db7d4f1c7bea67dull},
      {"cone", 2, 0x1a2481d677e70b16ull},
      {"nurbs box", 0, 0x2ffc8aa05ecb5d26ull},
      {"nurbs box", 1, 0xcfeb3903a6c4adb3ull},
      {"nurbs box", 2, 0x2ffc8aa05ecb5d26ull},
      {"gappy plate", 0, 0x9e502db012769f82ull},
      {"gappy plate", 1, 0xc01964218f59a710ull},
      {"gappy plate", 2, 0x8449bb3ab3f15d25ull},
      {"holes 3x3", 0, 0xe404b5a15671bf57ull},
      {"holes 3x3", 1, 0x7517a7d74a209b9bull},
      {"holes 3x3", 2, 0x5f8111e86e7e9a11ull},
      {"unit cube flags", 0, 0x2a46b9c39f6efb3dull},
      {"unit cube inside out", 0, 0xeeac0fee511f6ee0ull},
      {"unit cube some", 0, 0x7114ee06487361d3ull},
      {"box flags", 0, 0xfc04bb9f3b5ae09dull},
      {"box inside out", 0, 0xb271cc179d00f91cull},
      {"box some", 0, 0x77671b68a53bba43ull},
      {"cylinder flags", 0, 0xa38da968b2f4c4a6ull},
      {"cylinder inside out", 0, 0x0d6fb956a601e395ull},
      {"cylinder some", 0, 0x071386b996f4c8cfull},
      {"sphere flags", 0, 0x5c55979a36f4c6c8ull},
      {"sphere inside out", 0, 0xdf0ebf9fe51fc321ull},
      {"sphere some", 0, 0x876d0f1da67b1cc1ull},
      {"torus flags", 0, 0x4157b765fcb8305cull},
      {"torus inside out", 0, 0x7d1b9237a5b77f23ull},
      {"torus some", 0, 0xf0e735ca9f17884dull},
      {"plate with hole flags", 0, 0x19fffb070d9eede3ull},
      {"plate with hole inside out", 0, 0xcc06b2370c0925eeull},
      {"plate with hole some", 0, 0xbcf18a6be79e851aull},
      {"plate with holes flags", 0, 0xf606faa7c75930adull},
      {"plate with holes inside out", 0, 0xe62197e4474cf9b8ull},
      {"plate with holes some", 0, 0x356230fac6991057ull},
      {"pillow flags", 0, 0xbe8b440a248e4f6cull},
      {"pillow inside out", 0, 0xd6c87c8925b605b1ull},
      {"pillow some", 0, 0x3097a24106c1d73aull},
      {"cone flags", 0, 0x90cb8765fc4a8576ull},
      {"cone inside out", 0, 0xc10b6cbca3e18ebaull},
      {"cone some", 0, 0x82b849e80ef37843ull},
      {"nurbs box flags", 0, 0xa1e75c6a147dad23ull},
      {"nurbs box inside out", 0, 0x132ee7d2c0f7a25cull},
      {"nurbs box some", 0, 0xdcace831e9fb7eb5ull},
      {"gappy plate flags", 0, 0x52a941beffcf44afull},
      {"gappy plate inside out", 0, 0xdb3201a643641c3cull},
      {"gappy plate some", 0, 0x83b19f382611a418ull},
      {"holes 3x3 flags", 0, 0x06637e0868867dc8ull},
      {"holes 3x3 inside out", 0, 0xefa28f5a30e10578ull},
      {"holes 3x3 some", 0, 0x2e23d8a5fab9cd3aull},
  };
  // The whole computation runs before the first comparison, so one run reports every row that
  // moved.
  expect_pinned(pinned, recognition_and_healing());
}

// The archive benchmark's 10 MB input and its first 100 kB, a pseudo-random text over four letters (short matches
// everywhere) and a long run of one byte (overlapping matches of the longest length).
TEST(Fingerprint, DeflateOfTheBenchmarkInputs) {
  // 10u << 20 is 10485760 bytes.
  const std::vector<std::uint8_t> mesh = support::mesh_like_bytes(10u << 20);
  std::vector<std::uint8_t> letters(200000);
  std::uint32_t seed = 7;
  for (auto& b : letters) {
    // Unsigned 32-bit arithmetic wraps by definition, so this sequence is the same on every
    // platform and needs no library distribution.
    seed = seed * 1664525u + 1013904223u;
    // The top two bits choose among a, b, c and d; the low bits of such a generator repeat after
    // short periods. The first step gives 7 * 1664525 + 1013904223 = 1025555898, below 2^30, so
    // the first letter is a.
    b = static_cast<std::uint8_t>('a' + (seed >> 30));
  }
  // Round brackets matter: they make 100000 copies of x, where braces would ask for a list of two
  // elements.
  const std::vector<std::uint8_t> run(100000, 'x');
  struct Case {
    const char* name;
    // A view, not a copy. The vectors above must outlive the loop and stay unchanged; the first
    // case looks at the leading bytes of the same buffer as the second.
    std::span<const std::uint8_t> in;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"mesh 100 kB", {mesh.data(), 100000}, 0x7a92a65c519d6537ull},
      {"mesh 10 MB", mesh, 0xed53d17642cd2b02ull},
      {"letters", letters, 0xd2c332d6f1dcd267ull},
      {"run", run, 0x8bac97dc972af2b8ull},
  };
  for (const Case& c : cases) {
    // The compressed bytes themselves are pinned. A different choice of matches or blocks fails
    // here even if it unpacks to the same input.
    const std::vector<std::uint8_t> packed = render::png::deflate(c.in);
    base::Hasher h;
    h.bytes(packed.data(), packed.size());
    EXPECT_EQ(c.hash, h.finish()) << c.name << " hashes to 0x" << hex(h.finish());
    // The round trip is independent of the stored hash. The hash check above does not stop the
    // test, so after a deliberate change of the encoder this still tells whether the new stream
    // decodes.
    const auto back = io::inflate::inflate(packed);
    ASSERT_TRUE(back.has_value()) << back.error();
    // The form with four iterators also compares the lengths, so a truncated or overlong result
    // fails.
    EXPECT_TRUE(std::equal(back->begin(), back->end(), c.in.begin(), c.in.end())) << c.name;
  }
}

using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;

// Hashes a body from its numbers rather than from its native text, which solid_hash uses. Topology
// goes in by index, so renumbered vertices or edges change the hash.
void solid_bits(base::Hasher& h, const topo::Solid& s) {
  h.u64(s.vertices.size());
  for (const Vec3 p : s.vertices) bits(h, p);
  for (const auto& e : s.edges) {
    // An edge counts by its range, its end vertices and five points on its curve, not by the type
    // or the data of the curve. For a range from 2 to 6 the points are taken at 2, 3, 4, 5 and 6.
    bits(h, e.t0), bits(h, e.t1), h.u64(e.v0), h.u64(e.v1);
    for (int j = 0; j <= 4; ++j) bits(h, e.curve.eval(e.t0 + (e.t1 - e.t0) * j / 4.0));
  }
  for (const auto& f : s.faces) {
    for (const auto& loop : f.loops) {
      h.u64(loop.size());
      for (const auto& ce : loop) h.u64(ce.edge), h.u64(ce.fwd);
    }
    bits(h, f.uv_center.x), bits(h, f.uv_center.y), h.u64(f.tag), h.u64(f.reversed);
    // A NURBS face goes in by its full definition: both knot vectors, then each control point
    // followed by its weight. Any other surface goes in by the one point it gives at (0.25, 0.5).
    if (const auto* n = f.surface.as<geom::surface::Surface::Nurbs>()) {
      for (const double k : n->s->knots_u()) bits(h, k);
      for (const double k : n->s->knots_v()) bits(h, k);
      // The weights are read with the sizes of the control net, so the two must have the same
      // shape.
      for (std::size_t i = 0; i < n->s->ctrl().size(); ++i)
        for (std::size_t j = 0; j < n->s->ctrl()[i].size(); ++j) bits(h, n->s->ctrl()[i][j]), bits(h, n->s->weights()[i][j]);
    } else {
      bits(h, f.surface.eval(0.25, 0.5));
    }
  }
}

// Points on the surface, off it along the normal on both sides, and scattered around it, inverted from the seed
// grid and refined from the middle of the domain.
void inversions(base::Hasher& h, const NurbsSurface& s, std::mt19937_64& rng) {
  // Builds 87 query points for a surface, 75 from a grid and 12 at random, and hashes two
  // inversions of each: one that finds its own start and one that is given a start.
  const auto dom = s.domain();
  // Maps fractions of the domain to parameters, so the grid reaches both ends of any domain. With
  // u from 2 to 6, a = 0.25 gives 3.
  const auto at = [&](double a, double b) {
    return std::pair{dom.u.first + (dom.u.second - dom.u.first) * a, dom.v.first + (dom.v.second - dom.v.first) * b};
  };
  // The box of the control points. With positive weights the surface lies within their convex
  // hull, so the box holds the surface too.
  math::BBox box;
  for (const auto& row : s.ctrl())
    for (const Vec3 p : row) box.grow(p);
  // Half the extent is added on each side, so an extent from 0 to 10 is scattered over -5 to 15,
  // and many of the random points lie well off the surface.
  const Vec3 pad = (box.max - box.min) * 0.5;
  std::vector<Vec3> points;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j) {
      const auto [u, v] = at(i / 4.0, j / 4.0);
      const Vec3 p = s.eval(u, v);
      // A surface may have no normal at a point, as at a pole; the z direction stands in, so the
      // number of points stays at 75.
      const Vec3 n = s.normal(u, v).value_or(Vec3{0, 0, 1});
      // One point on the surface, one off it along the normal and one farther off on the other
      // side.
      for (const double off : {0.0, 0.25, -0.6}) points.push_back(p + off * n);
    }
  // The standard sets the sequence of the engine but not how a distribution turns it into doubles,
  // so the stored hashes that rest on random points belong to the standard library in use.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 12; ++k) {
    const Vec3 lo = box.min - pad, hi = box.max + pad;
    // A braced list is evaluated left to right, so x, y and z take their random numbers in that
    // order. As arguments of a plain function call the order would be unspecified and the points
    // could change with the compiler.
    points.push_back({lo.x + (hi.x - lo.x) * unit(rng), lo.y + (hi.y - lo.y) * unit(rng), lo.z + (hi.z - lo.z) * unit(rng)});
  }
  // One start for all points, however far it is from the answer, so the refinement is also pinned
  // where it begins far away.
  const auto [mu, mv] = at(0.5, 0.5);
  for (const Vec3 p : points) {
    const auto [u, v] = s.closest_point(p);
    bits(h, u), bits(h, v);
    const auto [fu, fv] = s.closest_point_from(p, mu, mv);
    bits(h, fu), bits(h, fv);
  }
}

// What the validation of a body computes: its problems, its gap and the parameter polygons of its faces.
void checks(base::Hasher& h, const topo::Solid& s) {
  // The problems go in as sentences, so their wording, their order and the distances printed in
  // them are all pinned.
  for (const auto& p : topo::validate::check(s, false)) h.str(p);
  bits(h, topo::validate::measure_gap(s));
  for (const auto& f : s.faces) {
    // The polygon of a face is rebuilt from its loops at a set tolerance of 0.01, and its loops
    // are hashed in parameter space with their lengths.
    const auto fp = topo::facepoly::FacePoly::of_loops(s, f, f.loops, 0.01);
    for (const auto& loop : fp.loops) {
      h.u64(loop.size());
      for (const auto q : loop) bits(h, q.x), bits(h, q.y);
    }
  }
}

// Sweeps a circle along one helix in two ways, with and without a given axis. The framed sweep is
// added first, and the test relies on that when it takes the front of the list.
std::vector<std::pair<std::string, topo::Solid>> helix_sweeps() {
  namespace ff = ops::freeform;
  using profile::Profile;
  using profile::Seg2;
  const auto helix = *NurbsCurve::helix(math::Frame{}, false, 5, 4, 3);
  // A full circle of radius 1 about the origin of the given frame, without holes, used as the
  // profile of both sweeps.
  const auto circle = [](const math::Frame& f) { return *Profile::new_(f, {Seg2::arc({0, 0}, 1, 0, 2 * math::PI)}, {}); };
  std::vector<std::pair<std::string, topo::Solid>> out;
  // The frame sits at the start of the helix and is built from the tangent there, so the profile
  // matches the path where the sweep begins.
  auto framed = ff::sweep_along_framed(circle(math::Frame::new_(helix.point(helix.t0()), *helix.tangent(helix.t0()), {0, 0, 1})),
                                       helix, std::nullopt);
  auto locked = ff::sweep_along_framed(circle(math::Frame::new_({5, 0, 0}, {0, 1, 0}, {1, 0, 0})), helix,
                                       ff::SweepAxis{{}, {0, 0, 1}});
  // An ASSERT cannot be used because this function returns a value. A failed sweep is reported and
  // left out, and the shorter list then fails the size check in expect_pinned as well.
  EXPECT_TRUE(framed.has_value() && locked.has_value());
  if (framed) out.emplace_back("framed helix sweep", std::move(*framed));
  if (locked) out.emplace_back("axis-locked helix sweep", std::move(*locked));
  return out;
}

TEST(Fingerprint, NurbsInversionAndTheChecksOfSweptBodies) {
  const std::vector<Pinned> pinned = {
      {"framed helix sweep body", 0, 0xde2fed9349e0b17aull},
      {"framed helix sweep inversions", 0, 0xd204585ba628200full},
      {"framed helix sweep checks", 0, 0x1e7b352f6c8f0d2aull},
      {"axis-locked helix sweep body", 0, 0x3aa9a3df7dae6d6aull},
      {"axis-locked helix sweep inversions", 0, 0x1e06001e266f8eedull},
      {"axis-locked helix sweep checks", 0, 0x1971caa48da962d8ull},
      {"broken framed helix sweep checks", 0, 0x7158e6eb1627704full},
      {"revolved sphere inversions", 0, 0x9e146fee9bb13ec0ull},
      {"rational field inversions", 0, 0x612de4321732fd50ull},
  };
  std::vector<Pinned> got;
  // One engine feeds everything below in turn: the scattered points of each swept NURBS face, the
  // bumps and weights of the field, then the points around the last two surfaces. An additional
  // draw, face or body shifts all random input after it, and the hashes that depend on it.
  std::mt19937_64 rng(41);
  const auto sweeps = helix_sweeps();
  for (const auto& [name, solid] : sweeps) {
    // Three separate hashers, so a failure tells whether the body, the inversion or the checks
    // moved. If the body row fails, the other two are likely to follow from it.
    base::Hasher body, inverted, checked;
    solid_bits(body, solid);
    // Faces with other surfaces have no NURBS inversion and are passed over; they still count in
    // the body and check rows.
    for (const auto& f : solid.faces)
      if (const auto* n = f.surface.as<geom::surface::Surface::Nurbs>()) inversions(inverted, *n->s, rng);
    checks(checked, solid);
    got.push_back({name + " body", 0, body.finish()});
    got.push_back({name + " inversions", 0, inverted.finish()});
    got.push_back({name + " checks", 0, checked.finish()});
  }
  // The framed sweep with a vertex moved off its edges and a side face moved off its edges: the sentences carry
  // the distances the inversion finds.
  ASSERT_FALSE(sweeps.empty());
  // A copy, so the changes below leave the swept bodies hashed above as they were.
  topo::Solid broken = sweeps.front().second;
  // The edges keep their curves, so their ends at vertex 0 now miss it by 3e-5.
  broken.vertices[0] += Vec3{0, 0, 3e-5};
  for (auto& f : broken.faces)
    if (const auto* n = f.surface.as<geom::surface::Surface::Nurbs>()) {
      math::Transform t;
      t.t = {2e-5, -1e-5, 0};
      // The moved surface is a new shared object, since the old one may still be used by the body
      // this was copied from. The right side is complete before the assignment replaces the
      // surface that n points into; after it n must not be used, and the loop ends at once.
      f.surface = geom::surface::Surface{geom::surface::Surface::Nurbs{std::make_shared<const NurbsSurface>(n->s->transform(t))}};
      break;
    }
  // The problems are searched for the expected sentences first and hashed afterwards, so the hash
  // is known to cover both kinds of damage and not merely some list of problems.
  const auto found = topo::validate::check(broken, false);
  const auto has = [&](std::string_view words) {
    return std::any_of(found.begin(), found.end(), [&](const std::string& p) { return p.find(words) != std::string::npos; });
  };
  // Looks for the set words alone, because the distances that follow them are left to the hash.
  EXPECT_TRUE(has(": end off vertex 0 by ") && has(" off surface by ")) << topo::validate::joined(found);
  base::Hasher problems;
  checks(problems, broken);
  got.push_back({"broken framed helix sweep checks", 0, problems.finish()});

  // Freeform surfaces with poles and bumps.
  const auto half = *NurbsCurve::from_circle_arc(math::Frame::new_({}, {0, 1, 0}, {1, 0, 0}), 2, -math::PI / 2, math::PI / 2);
  const auto sphere = *NurbsSurface::revolve(half, {}, {0, 0, 1}, 2 * math::PI);
  // Six by five control points, which fits the degrees 3 and 2 and the knot vectors made for 6 and
  // 5 points below. The weights need the same shape as the net.
  geom::nurbs::surface::Net net(6, std::vector<Vec3>(5));
  geom::nurbs::surface::WeightNet weights(6, std::vector<double>(5));
  std::uniform_real_distribution<double> bump(-0.4, 0.4), weight(0.6, 1.8);
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 5; ++j) {
      // A unit grid in x and y with heights within 0.4 of zero. Height and weight are drawn in
      // turn for each point, so splitting this into two loops would give another surface.
      net[i][j] = {double(i), double(j), bump(rng)};
      weights[i][j] = weight(rng);
    }
  const auto field = *NurbsSurface::new_(3, 2, geom::nurbs::knot::clamped_uniform(3, 6),
                                         geom::nurbs::knot::clamped_uniform(2, 5), net, weights);
  // Pointers avoid copying the surfaces into the list. The sphere comes first, and its random
  // points use up draws before those of the field.
  for (const auto& [name, s] : {std::pair{"revolved sphere", &sphere}, std::pair{"rational field", &field}}) {
    base::Hasher h;
    inversions(h, *s, rng);
    got.push_back({std::string(name) + " inversions", 0, h.finish()});
  }
  expect_pinned(pinned, got);
}

// A framed sweep split at a sharp corner next to a bend: its sub-sweeps and corner pieces are cut and united,
// so the body carries the boolean's section curves of swept NURBS faces against planes and cylinders. The bend
// is a cubic through points of a quarter circle: an exact arc would sweep into a torus instead.
TEST(Fingerprint, SweepSplitAtACornerAndUnited) {
  const std::vector<Pinned> pinned = {
      {"circle along a line and a square arc", 0, 0x3c48e3ea13a56a76ull},
  };
  using profile::Profile;
  using profile::Seg2;
  std::vector<math::Vec3> bend;
  // Nine points at steps of a sixteenth of pi, from (10, 0, 0) through about (7.07, 7.07, 0) to
  // about (0, 10, 0).
  for (int k = 0; k <= 8; ++k) bend.push_back({10 * std::cos(math::PI / 16 * k), 10 * std::sin(math::PI / 16 * k), 0});
  // The line ends at exactly the first point of the bend, since the cosine of 0 is 1, so the two
  // pieces can be joined. The line arrives along x while the bend leaves roughly along y, which
  // makes the sharp corner.
  const std::vector<NurbsCurve> pieces = {NurbsCurve::from_line({}, {10, 0, 0}), *NurbsCurve::interpolate(bend, 3)};
  const auto circle = *Profile::new_(math::Frame::new_({}, {1, 0, 0}, {0, 0, 1}), {Seg2::arc({0, 0}, 1, 0, 2 * math::PI)}, {});
  const auto swept = ops::freeform::sweep_along_framed(circle, *NurbsCurve::join(pieces), std::nullopt);
  // Stops the test before the result is dereferenced and prints the error of the sweep.
  ASSERT_TRUE(swept.has_value()) << swept.error().display();
  base::Hasher body;
  solid_bits(body, *swept);
  expect_pinned(pinned, {{"circle along a line and a square arc", 0, body.finish()}});
}

// Pins the two closest points along with the distance. Where several pairs of points are equally
// close, picking another pair changes the hash although the distance is the same.
std::uint64_t distance_hash(const query::Distance& d) {
  base::Hasher h;
  bits(h, d.distance), bits(h, d.on_a), bits(h, d.on_b);
  return h.finish();
}

// Minimum distances of the benchmark pairs and of pairs that touch, overlap or meet a NURBS face, and the mass
// properties of every test body and the benchmark torus: every number by its bits.
TEST(Fingerprint, MinimumDistancesAndMassProperties) {
  // The key is 0 for distances and 1 for mass properties, and the distance rows come first.
  const std::vector<Pinned> pinned = {
      {"spheres 1 apart", 0, 0x3871d4bf7f25fdf3ull},
      {"boxes 0.5 apart", 0, 0x42ae5547d1dcaf51ull},
      {"linked tori", 0, 0xbd90d03baad7c096ull},
      {"cubes sharing a face", 0, 0x2e07b04bd08d9fa5ull},
      {"cube inside a box", 0, 0x1fda1b6a70b42605ull},
      {"cylinder over pillow", 0, 0x56fcb63084b75ca0ull},
      {"sphere over torus", 0, 0x91c669dabb05f005ull},
      {"cone over plate", 0, 0x5839c00c3a80f81cull},
      {"unit cube", 1, 0x583629d5880d84aeull},
      {"box", 1, 0xd3be6de3438a0a37ull},
      {"cylinder", 1, 0x6b6174337d1db499ull},
      {"sphere", 1, 0xfcab4f5b8d05e13dull},
      {"torus", 1, 0xfd8ab8e86cdd1b62ull},
      {"plate with hole", 1, 0xb88b5105897475a8ull},
      {"plate with holes", 1, 0x1a0542a7971fcf6dull},
      {"pillow", 1, 0x7860359ce268a12cull},
      {"cone", 1, 0x8f375c3fb267be46ull},
      {"tall cylinder", 1, 0x26802a85a492dba9ull},
      {"far box", 1, 0x971600d505c6878full},
      {"benchmark torus", 1, 0x9422ede95fa206f0ull},
      {"far torus", 1, 0xde145de9e012068full},
  };
  using support::moved;
  const topo::Solid linked = [] {
    math::Transform t = math::Transform::rotation({0, 0, 0}, {1, 0, 0}, std::numbers::pi / 2);
    // The turn is about the origin and adds no shift of its own, so the translation can simply be
    // set. For a turn about another point it would have to be added, as turned_random_pairs does.
    t.t = {20.0, 0.0, 0.0};
    return support::torus(20.0, 5.0).transformed(t);
  }();
  // The spheres of radius 50 have centres 101 apart, which leaves 1. The boxes face each other
  // across x from 10 to 10.5 and overlap in y from 2 to 10 and in z from 0 to 7, so a whole
  // rectangle of point pairs ties at 0.5 and the hash records which is returned.
  const std::vector<std::tuple<std::string, topo::Solid, topo::Solid>> pairs = {
      {"spheres 1 apart", support::sphere(50.0), moved(support::sphere(50.0), {101.0, 0.0, 0.0})},
      {"boxes 0.5 apart", support::box({0, 0, 0}, {10, 10, 10}), support::box({10.5, 2, -3}, {20.5, 12, 7})},
      {"linked tori", support::torus(20.0, 5.0), linked},
      {"cubes sharing a face", support::unit_cube(), moved(support::unit_cube(), {1.0, 0.0, 0.0})},
      {"cube inside a box", support::box({0, 0, 0}, {10, 10, 10}), support::box({2, 3, 4}, {3, 4, 5})},
      {"cylinder over pillow", support::pillow(), moved(support::cylinder(0.3, 1.0), {0.4, 0.55, 1.9})},
      {"sphere over torus", support::torus(5.0, 1.0), moved(support::sphere(2.0), {1.0, 0.5, 3.0})},
      {"cone over plate", support::plate_with_hole(4.0, 3.0, 1.0, 0.5), moved(support::hand_cone(1.0, 2.0), {2.2, 1.5, 1.25})},
  };
  std::vector<Pinned> got;
  for (const auto& [name, a, b] : pairs) {
    got.push_back({name, 0, distance_hash(query::min_distance(a, b))});
  }
  auto solids = bodies();
  solids.emplace_back("benchmark torus", support::torus(20.0, 5.0));
  // The same turned torus carried away from the origin, so its volume and area should agree with
  // the benchmark torus up to rounding, while the bits are pinned separately.
  solids.emplace_back("far torus", moved(linked, {-300.0, 40.0, 7.5}));
  for (const auto& [name, solid] : solids) {
    const query::MassProps m = query::mass_props(solid);
    base::Hasher h;
    bits(h, m.volume), bits(h, m.area), bits(h, m.centroid);
    for (const auto& row : m.inertia)
      for (const double x : row) bits(h, x);
    got.push_back({name, 1, h.finish()});
  }
  expect_pinned(pinned, got);
}

}  // namespace
}  // namespace cadkernel

namespace cadkernel {
namespace {

// Pairs of the test bodies, each turned about a random axis through its box centre: the first set a random gap
// apart beyond their bounding spheres (the distance benchmark's pairs lead it), the second with their centres
// closer than that, so that some overlap or come near where the boxes meet.
std::vector<std::tuple<std::string, topo::Solid, topo::Solid>> turned_random_pairs() {
  // Picks from the named bodies alone, without the cone, the tall cylinder and the far box that
  // bodies() adds.
  const auto solids = support::named();
  // The seed and the order of the draws decide all 64 pairs. Two tests use this list, so another
  // draw anywhere in here changes the rows of both.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), angle(0.0, 2.0 * std::numbers::pi), gap(0.1, 2.0),
      near(0.3, 1.1);
  std::uniform_int_distribution<std::size_t> pick(0, solids.size() - 1);
  // Draws points in a cube until one falls within the unit ball, then scales it to length 1.
  // Keeping the corners of the cube would favour the diagonals, and very short vectors are left
  // out before the division. The number of draws varies from call to call.
  const auto direction = [&] {
    for (;;) {
      const Vec3 v{unit(rng), unit(rng), unit(rng)};
      const double len = v.length();
      if (len > 0.1 && len <= 1.0) return v / len;
    }
  };
  // Turns a body about the centre of its box, which leaves that centre in place, then shifts the
  // centre to c. Also returns half the box diagonal, the radius of a sphere about the centre that
  // holds the body however it is turned.
  const auto placed = [&](const topo::Solid& s, Vec3 c) {
    const auto box = s.bbox();
    const Vec3 centre = (box.min + box.max) * 0.5;
    math::Transform t = math::Transform::rotation(centre, direction(), angle(rng));
    // Added, not set: a turn about a point other than the origin already carries a translation.
    t.t = t.t + (c - centre);
    return std::pair{s.transformed(t), 0.5 * (box.max - box.min).length()};
  };
  std::vector<std::tuple<std::string, topo::Solid, topo::Solid>> out;
  for (int k = 0; k < 64; ++k) {
    // The pairs 0 to 39 are kept apart and the pairs 40 to 63 are brought close.
    const bool close = k >= 40;
    const auto& [name_a, first] = solids[pick(rng)];
    const auto [a, ra] = placed(first, {0, 0, 0});
    const auto& [name_b, second] = solids[pick(rng)];
    const auto box = second.bbox();
    const double rb = 0.5 * (box.max - box.min).length();
    const Vec3 towards = direction();
    // For two unit cubes both radii are about 0.866, together 1.732. A separate pair then has its
    // centres 1.83 to 3.73 apart, a close pair 0.52 to 1.91, so some of the close pairs still do
    // not touch.
    const double apart = close ? (ra + rb) * near(rng) : ra + rb + gap(rng);
    // The number in front makes the label unique, since the same two bodies can be drawn again, as
    // in rows 2, 23 and 57.
    out.emplace_back(std::to_string(k) + " " + name_a + " to " + name_b, a, placed(second, towards * apart).first);
  }
  return out;
}

TEST(Fingerprint, MinimumDistancesOfTurnedRandomPairs) {
  const std::vector<Pinned> pinned = {
      {"0 plate with holes to torus", 0, 0x086c49425d502567ull},
      {"1 plate with hole to cylinder", 0, 0x50bbdb69eff5e9fbull},
      {"2 pillow to cylinder", 0, 0x67d52da7bf2099cbull},
      {"3 torus to unit cube", 0, 0x9282e7b47052a230ull},
      {"4 pillow to plate with hole", 0, 0x46f0d3cab501aeffull},
      {"5 box to plate with holes", 0, 0xaed3d0f89954b530ull},
      {"6 plate with hole to pillow", 0, 0x1da418633081ad0dull},
      {"7 torus to box", 0, 0x2ba040a2445e5ae3ull},
      {"8 cylinder to box", 0, 0x40380b7411c3f3d1ull},
      {"9 plate with holes to sphere", 0, 0x6b6c5c77f591af18ull},
      {"10 sphere to pillow", 0, 0x959de0726fa1ab18ull},
      {"11 pillow to pillow", 0, 0xc41d2587099a0549ull},
      {"12 box to sphere", 0, 0x49eadc25df22b152ull},
      {"13 plate with hole to unit cube", 0, 0xbea9e2c25fda6594ull},
      {"14 plate with holes to box", 0, 0x8026d38fc1cc73c3ull},
      {"15 box to unit cube", 0, 0x9f93a52a41cb4febull},
      {"16 cylinder to cylinder", 0, 0xc23feddfadfe9dcbull},
      {"17 torus to plate with hole", 0, 0xaf872ffbf078e7a5ull},
      {"18 box to plate with hole", 0, 0xb3b12a121dc3a507ull},
      {"19 sphere to torus", 0, 0xbdf501e2fd83cdf5ull},
      {"20 unit cube to box", 0, 0x38db437fa4abe2e2ull},
      {"21 plate with hole to sphere", 0, 0xf64c6a372cb3c37aull},
      {"22 sphere to box", 0, 0x824219414e18cc1full},
      {"23 pillow to cylinder", 0, 0x95f62eff5a31e15full},
      {"24 cylinder to sphere", 0, 0x3f0719e5b4f052f2ull},
      {"25 plate with holes to cylinder", 0, 0x56ac1ea891ef87c3ull},
      {"26 cylinder to plate with holes", 0, 0x4905c84a984697a7ull},
      {"27 plate with holes to unit cube", 0, 0xbedba8fb646e9f5dull},
      {"28 plate with hole to cylinder", 0, 0x5d52d4ef16924b3cull},
      {"29 torus to cylinder", 0, 0x4f791e90e56489d3ull},
      {"30 torus to plate with holes", 0, 0x59d775502fa6cf02ull},
      {"31 sphere to sphere", 0, 0xde808ec72c3aec89ull},
      {"32 torus to plate with hole", 0, 0xca5f0692f04e0308ull},
      {"33 cylinder to plate with hole", 0, 0xf2074b33d1e8085eull},
      {"34 sphere to cylinder", 0, 0xe484428ddb3f3e4full},
      {"35 unit cube to cylinder", 0, 0xff0c02ffaba88c2full},
      {"36 sphere to torus", 0, 0xca8c0e8320143c48ull},
      {"37 plate with holes to plate with hole", 0, 0xdbff6cbd6a2581eaull},
      {"38 torus to unit cube", 0, 0xb8c881ed3ab6212cull},
      {"39 unit cube to sphere", 0, 0x9f3949790874eba5ull},
      {"40 plate with holes to cylinder", 0, 0xe03d6ebd301983aeull},
      {"41 torus to torus", 0, 0xeea78d705aee119eull},
      {"42 cylinder to pillow", 0, 0x581db0966649f3f1ull},
      {"43 plate with holes to plate with hole", 0, 0x480c284a751d207bull},
      {"44 plate with holes to cylinder", 0, 0xb3f29721752d3385ull},
      {"45 unit cube to plate with holes", 0, 0xb12afe79f86edee9ull},
      {"46 cylinder to box", 0, 0x339dbc1d492e9375ull},
      {"47 plate with hole to box", 0, 0x32333312da8103a1ull},
      {"48 box to pillow", 0, 0xb3047d57b4fdea45ull},
      {"49 cylinder to plate with hole", 0, 0xb1b3b78c11a4fd2eull},
      {"50 unit cube to plate with hole", 0, 0xdfa7ed795385ba88ull},
      {"51 box to pillow", 0, 0xdb369fae6c2b591eull},
      {"52 plate with hole to pillow", 0, 0x1024298c01df5c62ull},
      {"53 unit cube to unit cube", 0, 0xd5bb4513697af715ull},
      {"54 cylinder to cylinder", 0, 0x216eb3cc60416c21ull},
      {"55 plate with holes to plate with hole", 0, 0xcbbd2ddc31d9fc9dull},
      {"56 sphere to sphere", 0, 0x392a3570647af330ull},
      {"57 pillow to cylinder", 0, 0x364c2d336938d531ull},
      {"58 plate with holes to pillow", 0, 0x64d7b6e55ad12ab1ull},
      {"59 pillow to unit cube", 0, 0x946c92d39211c6afull},
      {"60 unit cube to plate with hole", 0, 0xe4b098c69e7ef206ull},
      {"61 cylinder to sphere", 0, 0x3d3af06ef8e8e312ull},
      {"62 unit cube to unit cube", 0, 0xe068d5177e7927c5ull},
      {"63 pillow to plate with hole", 0, 0x7ad12c948dcd4d09ull},
  };
  std::vector<Pinned> got;
  // The label from the generator is also the name of the row, so a change in the random choice of
  // bodies shows as a changed name and not just as a changed hash.
  for (const auto& [name, a, b] : turned_random_pairs()) {
    got.push_back({name, 0, distance_hash(query::min_distance(a, b))});
  }
  expect_pinned(pinned, got);
}

}  // namespace
}  // namespace cadkernel

namespace cadkernel {
namespace {

// Points to classify against a solid: uniform in its box widened by a tenth, then corners of its mesh moved along
// the corner normal by steps either side of the location tolerances (and to the surface itself) and sideways by a
// fixed skew direction, so that many points lie just inside, just outside or on a face, near edges and vertices.
std::vector<Vec3> classification_points(const topo::Solid& solid, std::uint64_t seed) {
  std::vector<Vec3> out;
  const math::BBox box = solid.bbox();
  // A tenth of the extent on each side: 0 to 10 becomes -1 to 11, so some of the uniform points
  // fall outside the box.
  const Vec3 margin = (box.max - box.min) * 0.1;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> ux(box.min.x - margin.x, box.max.x + margin.x),
      uy(box.min.y - margin.y, box.max.y + margin.y), uz(box.min.z - margin.z, box.max.z + margin.z);
  for (int i = 0; i < 20000; ++i) out.push_back({ux(rng), uy(rng), uz(rng)});
  // The points near the surface are taken from this mesh, so a change in meshing moves them too.
  // If mesh rows and classification rows fail together, look at the mesh first.
  const tess::Mesh mesh = tess::tessellate(solid, {0.05, 0.35});
  // Thins large meshes to roughly 800 triangles: 5000 triangles give a stride of 6 and 834
  // samples. With fewer than 800 the division gives 0, and without the lower bound of 1 the loop
  // would not advance.
  const std::size_t stride = std::max<std::size_t>(1, mesh.triangles.size() / 800);
  // Already of length 1, since 0.2304 + 0.36 + 0.4096 = 1, so the steps below are true distances.
  const Vec3 skew = Vec3{0.48, -0.6, 0.64};
  for (std::size_t t = 0; t < mesh.triangles.size(); t += stride) {
    const std::size_t corner = t % 3;
    const Vec3 p = mesh.positions[mesh.triangles[t][corner]];
    const Vec3 n = mesh.normals[t][corner];
    out.push_back(p);
    // The steps 9e-7 and 1.1e-6 lie just either side of 1e-6. With both signs, the corner itself
    // and the six skew points, each sampled triangle gives 21 points.
    for (const double step : {1e-7, 9e-7, 1.1e-6, 4e-6, 2e-5, 1e-3, 3e-2}) {
      out.push_back(p + n * step);
      out.push_back(p - n * step);
    }
    for (const double step : {1e-6, 1e-4, 1e-2}) {
      out.push_back(p + skew * step);
      out.push_back(p - skew * step);
    }
  }
  return out;
}

// Everything an index holds that later answers read: polygons, face and edge boxes, the overall box.
std::uint64_t index_hash(const query::SolidIndex& index) {
  base::Hasher h;
  h.u64(index.polys.size());
  for (const auto& poly : index.polys) {
    bits(h, poly.tol);
    for (std::size_t l = 0; l < poly.loops.size(); ++l) {
      h.u64(poly.loops[l].size());
      for (const math::Vec2 q : poly.loops[l]) bits(h, q.x), bits(h, q.y);
      // The points in space belong to the same loop number as the parameter points, so the two
      // arrays must run in parallel.
      for (const Vec3 q : poly.pts[l]) bits(h, q);
    }
  }
  // The boxes go in by face and edge number, so both their extent and their order are pinned.
  for (const auto& b : index.face_boxes) bits(h, b.min), bits(h, b.max);
  for (const auto& b : index.edge_boxes) bits(h, b.min), bits(h, b.max);
  bits(h, index.bbox.min), bits(h, index.bbox.max);
  return h.finish();
}

// Per test body (and a turned torus): the index data (chord 0), the class of every point above (chord 1) and the
// closest boundary point of every twentieth of them (chord 2).
TEST(Fingerprint, ClassificationAndClosestPointsOfEveryTestBody) {
  const std::vector<Pinned> pinned = {
      {"unit cube", 0, 0x85073cb0d95cad0dull},
      {"unit cube", 1, 0xefc78ceec4ee701dull},
      {"unit cube", 2, 0x1b7a00e8b54e4b96ull},
      {"box", 0, 0x1e11b7c53318d2beull},
      {"box", 1, 0x1150036f3161351cull},
      {"box", 2, 0x57819cc56cc34d91ull},
      {"cylinder", 0, 0x7b9d98a6aa10df50ull},
      {"cylinder", 1, 0xf6b3903ec5c4f541ull},
      {"cylinder", 2, 0x35626943a1851927ull},
      {"sphere", 0, 0x04b1e41ec8f365f7ull},
      {"sphere", 1, 0xb6c046190066051cull},
      {"sphere", 2, 0x44921eb05baf4040ull},
      {"torus", 0, 0x3bd9bf86f8e470a9ull},
      {"torus", 1, 0x1ed62597207ef345ull},
      {"torus", 2, 0x29ea96f8d4325344ull},
      {"plate with hole", 0, 0x03dbb564745720a8ull},
      {"plate with hole", 1, 0x0212e7f6357a272dull},
      {"plate with hole", 2, 0xc72f86dd9377ab00ull},
      {"plate with holes", 0, 0xfb022b7d4644ae5eull},
      {"plate with holes", 1, 0x51738d4981ad955cull},
      {"plate with holes", 2, 0x437fc43b0c8f73adull},
      {"pillow", 0, 0x55203c1dc8a74b17ull},
      {"pillow", 1, 0xa5e747d356c0aec3ull},
      {"pillow", 2, 0x653a5c96e8bb3fe3ull},
      {"cone", 0, 0xa86f06b6c215c4d1ull},
      {"cone", 1, 0x0a1247d9980d0f9aull},
      {"cone", 2, 0xe83e220dfb55eb45ull},
      {"tall cylinder", 0, 0x47c687e45cbefc0eull},
      {"tall cylinder", 1, 0xb182001de44c7f09ull},
      {"tall cylinder", 2, 0x84091460908a8ee0ull},
      {"far box", 0, 0xe2d535327c8d75f7ull},
      {"far box", 1, 0xaa5284c8a79b28deull},
      {"far box", 2, 0x6530444495b56979ull},
      {"turned torus", 0, 0x972ae08c41809f76ull},
      {"turned torus", 1, 0x2f5bcc17ca83731aull},
      {"turned torus", 2, 0x0e332ef3240a6360ull},
  };
  auto solids = bodies();
  // Divided by its own length to give a unit axis.
  const Vec3 axis = Vec3{0.3, 0.5, 0.8} / Vec3{0.3, 0.5, 0.8}.length();
  solids.emplace_back("turned torus",
                      support::torus(3.0, 1.0).transformed(math::Transform::rotation({0.5, -0.25, 0.0}, axis, 0.7)));
  std::vector<Pinned> got;
  // Each body gets its own seed, 11 for the first and 22 for the turned torus. A body added at the
  // end leaves the others alone; one put in between shifts the seeds, and so the points, of all
  // that follow.
  std::uint64_t seed = 11;
  for (const auto& [name, solid] : solids) {
    // One index answers both kinds of query below, as it would in use, and its own data are hashed
    // before any query is made.
    const auto index = query::SolidIndex::new_(solid);
    got.push_back({name, 0, index_hash(index)});
    const auto points = classification_points(solid, seed++);
    base::Hasher classes, closest;
    classes.u64(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      classes.u64(static_cast<std::uint64_t>(index.classify(points[i])));
      // Points 0, 20, 40 and so on, drawn from both the uniform points and those near the surface.
      if (i % 20 == 0) {
        const query::ClosestPoint c = index.closest_point(points[i]);
        // The face number is pinned too, so near an edge, where two faces are equally close, the
        // choice between them must stay the same.
        bits(closest, c.distance), bits(closest, c.point), closest.u64(c.face);
      }
    }
    got.push_back({name, 1, classes.finish()});
    got.push_back({name, 2, closest.finish()});
  }
  expect_pinned(pinned, got);
}

// Meshes at the coarse tolerance of the distance search (a hundredth of the box diagonal, both solids of each of
// the first 16 turned pairs meshed together, chord 0) and at the display tolerance (a thousandth of it, each
// curved test body alone and turned, chord 1).
TEST(Fingerprint, CoarseAndDisplayMeshesOfCurvedBodies) {
  const std::vector<Pinned> pinned = {
      {"0 plate with holes to torus", 0, 0x144c1d23da762dc4ull},
      {"1 plate with hole to cylinder", 0, 0x1fc0d803f8a5cf90ull},
      {"2 pillow to cylinder", 0, 0x5e8bf02a59f5ee22ull},
      {"3 torus to unit cube", 0, 0x3c4eefc7aef1ac3aull},
      {"4 pillow to plate with hole", 0, 0x6dd8e261844e24b9ull},
      {"5 box to plate with holes", 0, 0x3194b1ad08d0a860ull},
      {"6 plate with hole to pillow", 0, 0x1adaede26638703aull},
      {"7 torus to box", 0, 0x7f3957b979348b41ull},
      {"8 cylinder to box", 0, 0x1c657e5aa1269fa5ull},
      {"9 plate with holes to sphere", 0, 0x387c9562a53a85cbull},
      {"10 sphere to pillow", 0, 0xd1fbe3ba8a56589full},
      {"11 pillow to pillow", 0, 0x017a89863d69b633ull},
      {"12 box to sphere", 0, 0x3819c91c2ff977eaull},
      {"13 plate with hole to unit cube", 0, 0xcb3e29685e1da96full},
      {"14 plate with holes to box", 0, 0x09217bb11eaa95a4ull},
      {"15 box to unit cube", 0, 0x818f08530e53d7f5ull},
      {"cylinder", 1, 0x57e1b9e00aff892full},
      {"turned cylinder", 1, 0x9b07e6ef973ed7f4ull},
      {"sphere", 1, 0x16176feefb5700b7ull},
      {"turned sphere", 1, 0x5408a81084bf1e2bull},
      {"torus", 1, 0x419f04be94f856a7ull},
      {"turned torus", 1, 0x5dc7034f74b5697aull},
      {"plate with hole", 1, 0xa78787fd412082ffull},
      {"turned plate with hole", 1, 0x701513bd99114712ull},
      {"plate with holes", 1, 0x88ec2988d408f976ull},
      {"turned plate with holes", 1, 0xabeb61df745f2ea2ull},
      {"pillow", 1, 0xa8feb8404a253058ull},
      {"turned pillow", 1, 0xba1506f5bf25149aull},
      {"cone", 1, 0x64135a537d8e15bcull},
      {"turned cone", 1, 0x7275bbf597f82774ull},
      {"tall cylinder", 1, 0x333e4828cbbde92eull},
      {"turned tall cylinder", 1, 0x2df7bf79ebdc547aull},
  };
  // Measures the box of the vertices, not the box of the solid, which can be larger for a curved
  // body. For a unit cube the diagonal is about 1.732, so a hundredth of it is a chord of 0.0173.
  const auto diagonal = [](const topo::Solid& s) {
    const math::BBox box = math::BBox::of_points(s.vertices);
    return (box.max - box.min).length();
  };
  // Accepts every face, so the call takes its filter arguments while both bodies are meshed whole.
  const tess::FaceFilter all = std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
  std::vector<Pinned> got;
  const auto pairs = turned_random_pairs();
  // These are the first 16 pairs of the distance test, with the same labels; the hashes differ
  // because here the meshes are pinned, not the distances.
  for (std::size_t k = 0; k < 16; ++k) {
    const auto& [name, a, b] = pairs[k];
    const auto meshes = control::unstoppable(tess::tessellate_two_with(
        a, {0.01 * diagonal(a), 0.35}, all, b, {0.01 * diagonal(b), 0.35}, all, control::Control{}, 0, {}));
    base::Hasher h;
    // The hashes of the two meshes are hashed again, first body first, so one row covers both and
    // a change in either moves it.
    h.u64(mesh_hash(meshes.first)), h.u64(mesh_hash(meshes.second));
    got.push_back({name, 0, h.finish()});
  }
  const Vec3 axis = Vec3{-0.6, 0.2, 0.7} / Vec3{-0.6, 0.2, 0.7}.length();
  for (const auto& [name, solid] : bodies()) {
    // Bodies made of planes alone are skipped, as their meshes do not depend on the chord in the
    // first mesh test. That leaves eight bodies, each in two positions, for the last 16 rows.
    if (std::ranges::all_of(solid.faces, [](const topo::Face& f) { return f.surface.as<geom::surface::Surface::Plane>() != nullptr; }))
      continue;
    const math::BBox box = math::BBox::of_points(solid.vertices);
    // Turned off the coordinate axes, so that results which are exact in the upright position meet
    // rounding.
    const topo::Solid turned = solid.transformed(math::Transform::rotation((box.min + box.max) * 0.5, axis, 1.1));
    for (const topo::Solid* s : {&solid, &turned}) {
      const std::string label = s == &solid ? name : "turned " + name;
      // The diagonal is measured again for the turned body. Its upright box differs from that of
      // the original, so the two are meshed at slightly different chords.
      got.push_back({label, 1, mesh_hash(tess::tessellate(*s, {0.001 * diagonal(*s), 0.35}))});
    }
  }
  expect_pinned(pinned, got);
}

}  // namespace
}  // namespace cadkernel
