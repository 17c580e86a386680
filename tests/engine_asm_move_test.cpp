// Moving and copying placed parts in the assembly engine: drags along a free axis or in a plane and their
// drops, placements rebuilt from one typed value (against the Z-Y-X formula), snapping a design under the
// pointer, the largest placed design, and duplicates beside their originals with the mates among them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace engine_asm_move_test {

namespace asm_ = tarnel_fe::engine::asm_;
namespace ad = ombric_core::assembly_doc;
namespace am = ombric_assembly::model;
using asm_::AsmDoc;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_assembly::assembly::Assembly;
using ombric_part::part::Part;

// The box spans the origin to size, so a 10 mm box placed at z = 10 has its bottom face at world z
// = 10. The one feature is named "Box" while the part takes the given name; the snapping test sees
// that feature name on the placed instance.
Part move_box(const std::string& name, Vec3 size) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, size).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  // Fills results, which move_peg and the rig's face() read for the solid; they take body 0 of the
  // last result.
  part.rebuild();
  return part;
}

// The box with a named connector on its bottom face and the hint to seat it coincident on what the pointer
// hits.
Part move_peg(const std::string& name, Vec3 size) {
  auto part = move_box(name, size);
  const auto& solid = (*part.results.back().bodies)[0];
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    // Picks the bottom face: side and top faces reach up to size.z. The 0.01 leaves room for
    // slightly widened face boxes, about 0.004 for a 4 mm face, so this works for small pegs and
    // would find nothing once the widening passes 0.01.
    if (cadkernel::topo::facepoly::face_bbox(solid, f).max.z > 0.01) continue;
    const auto ref = part.face_ref(0, f);
    if (ref) (void)part.set_connector("face", ombric_part::interface::Connector::Face{*ref});
  }
  (void)part.transact([](ombric_part::part::State& s) { s.meta.props["mate_ref_1"] = "face coincident"; });
  // A second rebuild, as the connector and the mate hint were added after the one in move_box.
  part.rebuild();
  return part;
}

// ---- typed placement ----

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// R = Rz·Ry·Rx written out from the angles (degrees), as the frame whose axes are R's columns.
Frame euler(Vec3 origin, double rx, double ry, double rz) {
  // The angles apply in the order X, then Y, then Z about fixed axes. Two checks by hand: all
  // zeros give the identity, and rz = 90 gives x = (0, 1, 0), y = (-1, 0, 0).
  const double a = rx * kDeg, b = ry * kDeg, c = rz * kDeg;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
               sc = std::sin(c);
  Frame f;
  f.o = origin;
  // The z component of x is -sin(ry) alone, so it fixes the tilt. At ry = 90 it is -1 and the
  // other two components vanish, which is the special case tested in AQuarterTurnKeepsItsRoll.
  f.x = {cc * cb, sc * cb, -sb};
  f.y = {cc * sb * sa - sc * ca, sc * sb * sa + cc * ca, cb * sa};
  f.z = {cc * sb * ca + sc * sa, sc * sb * ca - cc * sa, cb * ca};
  return f;
}

// The largest of the four differences, not their sum. The origin part is a length and the axis
// parts are distances between unit vectors, close to the angle in radians when small, so one bound
// covers both.
double frame_gap(const Frame& a, const Frame& b) {
  return std::max({a.o.distance(b.o), a.x.distance(b.x), a.y.distance(b.y), a.z.distance(b.z)});
}

TEST(AsmWithPlace, TypedValuesOnTheIdentity) {
  struct Case {
    // 0 to 2 select the origin's x, y and z, 3 to 5 the angles about X, Y and Z in degrees. Higher
    // values select nothing: 6 and 255 must leave the frame alone whatever the typed value.
    std::uint8_t index;
    double value;
    Frame want;
  };
  const Frame identity;
  const Case cases[] = {
      {0, 25, euler({25, 0, 0}, 0, 0, 0)},  {1, -4, euler({0, -4, 0}, 0, 0, 0)},
      {2, 7.5, euler({0, 0, 7.5}, 0, 0, 0)}, {3, 30, euler({}, 30, 0, 0)},
      {4, -45, euler({}, 0, -45, 0)},       {5, 90, euler({}, 0, 0, 90)},
      {6, 123, identity},                   {255, 1, identity},
  };
  for (const auto& c : cases) {
    const auto got = asm_::with_place(identity, c.index, c.value);
    // The cast makes a failure print the index as a number; a std::uint8_t would be streamed as a
    // character.
    EXPECT_LT(frame_gap(got, c.want), 1e-12) << int(c.index);
  }
  // Pins the direction of a positive turn without going through euler(), so a sign error shared by
  // the helper and the engine would still show. The tolerance is needed because cos(90 * kDeg) is
  // about 6e-17, not zero.
  const auto turned = asm_::with_place(identity, 5, 90);
  EXPECT_NEAR(turned.x.y, 1.0, 1e-15);  // the X axis onto +Y
  EXPECT_NEAR(turned.x.x, 0.0, 1e-15);
}

TEST(AsmWithPlace, TinyAnglesReadAsZero) {
  // 1e-12 degrees is about 1.7e-14 radians, which is what y.z holds here instead of 0.
  const auto tiny = euler({1, 2, 3}, 1e-12, 0, 0);
  // Index 6 types nothing, so the call just reads the angles out of the frame and builds it again.
  const auto rebuilt = asm_::with_place(tiny, 6, 0);
  // Compared with == because the 1.7e-14 left in the input would pass the 1e-12 bound used
  // elsewhere. The angle has to be read as exactly zero for this to hold.
  EXPECT_EQ(rebuilt.y, (Vec3{0, 1, 0}));
  EXPECT_EQ(rebuilt.z, (Vec3{0, 0, 1}));
  EXPECT_EQ(rebuilt.o, (Vec3{1, 2, 3}));
}

// Random angles away from a quarter turn about Y: reading a placement and rebuilding it keeps it, and
// typing one angle gives the formula's frame with the others kept.
TEST(AsmWithPlace, RebuildsAgreeWithTheFormula) {
  // A fixed seed repeats the same cases on each run with a given standard library, so the index i
  // printed on failure leads back to the same numbers.
  std::mt19937_64 rng(244);
  std::uniform_real_distribution<double> turn(-179.0, 179.0);
  // Beyond 90 degrees of tilt the same frame also has a second set of angles with the tilt inside
  // the range, so typing one angle could not be compared with the formula. Near 90 the X and Z
  // turns stop being separable; at 89 cos(ry) is still about 0.017.
  std::uniform_real_distribution<double> tilt(-89.0, 89.0);
  std::uniform_real_distribution<double> move(-500.0, 500.0);
  for (int i = 0; i < 500; ++i) {
    const double rx = turn(rng), ry = tilt(rng), rz = turn(rng);
    const Vec3 o{move(rng), move(rng), move(rng)};
    const auto placed = euler(o, rx, ry, rz);
    // The plain round trip comes first: if it fails, the typed cases below say nothing about the
    // typed value.
    ASSERT_LT(frame_gap(asm_::with_place(placed, 6, 0), placed), 1e-12) << i;
    const double typed = turn(rng);
    ASSERT_LT(frame_gap(asm_::with_place(placed, 3, typed), euler(o, typed, ry, rz)), 1e-12) << i;
    ASSERT_LT(frame_gap(asm_::with_place(placed, 5, typed), euler(o, rx, ry, typed)), 1e-12) << i;
    ASSERT_LT(frame_gap(asm_::with_place(placed, 1, typed), euler({o.x, typed, o.z}, rx, ry, rz)), 1e-12) << i;
  }
}

// A quarter turn about Y with exact zeros, as mates leave it: the roll survives typing another value.
TEST(AsmWithPlace, AQuarterTurnKeepsItsRoll) {
  const double s = 0.5, c = std::sqrt(3.0) / 2.0;  // a 30 degree roll
  // With Ry = +90 the formula reduces to y = (sin(rx - rz), cos(rx - rz), 0), so the frame holds
  // just the difference of the two angles, here 30.
  Frame up;  // Ry = +90: R31 = -1
  up.x = {0, 0, -1};
  up.y = {s, c, 0};
  up.z = {c, -s, 0};
  // With Ry = -90 it is the sum rx + rz that remains: y = (-sin(rx + rz), cos(rx + rz), 0), again
  // 30 degrees.
  Frame down;  // Ry = -90: R31 = +1
  down.x = {0, 0, 1};
  down.y = {-s, c, 0};
  down.z = {-c, -s, 0};
  for (const auto& frame : {up, down}) {
    // Typing X must move the origin and nothing else, although the orientation is read into angles
    // and rebuilt on the way. Losing the roll there would turn the part about its vertical X axis.
    auto want = frame;
    want.o = {12, 0, 0};
    EXPECT_LT(frame_gap(asm_::with_place(frame, 0, 12), want), 1e-12);
    EXPECT_LT(frame_gap(asm_::with_place(frame, 6, 0), frame), 1e-12);
  }
  // Leaving the frame unchanged by typing 30 into Rx means the whole roll is read as Rx and Rz as
  // 0; a split such as 40 and 10 would give a different frame here.
  EXPECT_LT(frame_gap(asm_::with_place(up, 3, 30), up), 1e-12);  // Rx reads 30 there
}

// ---- an engine with parts placed ----

struct MoveRig : ::testing::Test {
  // Must stay above engine: members are built in order and destroyed in reverse, so the folder
  // exists when the engine takes its path and outlives the engine.
  TempDir dir;
  AsmDoc engine = AsmDoc::new_(dir.path().string(), "Gearbox");

  // Writes the part to a file in the rig's folder and returns it together with that path. The file
  // is named after the part, so placing the same name twice, as with "Small" below, uses one path.
  asm_::Placing placing(const std::string& name, Vec3 size) {
    const auto part = move_box(name, size);
    const auto path = dir / (name + ".part");
    tarnel_fe::support::put_text(path, part.text(true));
    return asm_::Placing{part, std::nullopt, name, path, {}};
  }
  // Stages and commits in one go, leaving nothing staged, and returns the new instance's id.
  // EXPECT does not stop the test, hence the guard at the end: a failed insert yields 0 instead of
  // reading an empty result.
  std::uint64_t place(const std::string& name, Vec3 at, Vec3 size = {10, 10, 10}) {
    const auto added = engine.stage(placing(name, size), asm_::Seat{asm_::Seat::At{at}}, false);
    EXPECT_TRUE(added) << added.error();
    EXPECT_TRUE(engine.commit_staged("Insert " + name));
    return added && !added->empty() ? added->front() : 0;
  }
  // The document's own assembly, not a copy. Edits made through it go around the engine, so
  // engine.edits does not count them, and the rig calls redraw where a test needs the engine to
  // catch up.
  Assembly& assembly() { return engine.doc->assembly; }
  // The reference points into the instance list and may dangle once instances are added or
  // removed; the tests copy the placement out before they change anything. The fallback after a
  // failure needs at least one instance.
  const am::Instance& instance(std::uint64_t id) {
    for (const auto& i : assembly().state.instances)
      if (i.id == id) return i;
    ADD_FAILURE() << "no instance " << id;
    return assembly().state.instances.front();
  }
  // The flat face of the placed box whose world normal points along `normal`.
  am::ConnRef face(std::uint64_t id, Vec3 normal) {
    auto& doc = *engine.doc;
    // Brings the resolved tree up to date first, since the leaf and the built part are looked up
    // in it just below.
    doc.refresh();
    const std::uint64_t path[] = {id};
    const auto* leaf = doc.resolved.leaf(path);
    const auto* built = leaf ? doc.library.part(leaf->key) : nullptr;
    if (built == nullptr) {
      ADD_FAILURE() << "instance " << id << " is not built";
      return {};
    }
    // Tries each face as an ad hoc connector and lets the library resolve it in the assembly, so
    // the normal compared is the placed one and a turned instance works too. Faces without a
    // reference or without a flat shape are passed over.
    const auto& solid = (*built->results.back().bodies)[0];
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      const auto ref = built->face_ref(0, f);
      if (!ref) continue;
      auto end = am::ConnRef::adhoc({id}, am::Target::Adhoc{ombric_part::interface::Connector::Face{*ref}});
      const auto shape = doc.library.connector_shape(doc.resolved, end);
      if (shape && std::holds_alternative<ombric_assembly::resolve::Shape::Flat>(shape->second.kind) &&
          shape->first.z.dot(normal) > 0.999)
        return end;
    }
    ADD_FAILURE() << "no face of instance " << id << " faces that way";
    return {};
  }
  std::uint64_t mate(am::MateKind kind, am::ConnRef a, am::ConnRef b) {
    am::Mate m;
    m.kind = kind;
    m.a = std::move(a);
    m.b = std::move(b);
    const auto id = assembly().add_mate(m);
    EXPECT_TRUE(id) << id.error();
    // The mate went in through the assembly, so the engine is brought up to date here; free_axes
    // and drag_start then work with the mate in place.
    engine.redraw();
    return id.value_or(0);
  }
  // A fixed base at the origin and a box on top of it joined by a mate of the kind.
  std::pair<std::uint64_t, std::uint64_t> on_base(am::MateKind kind) {
    const auto base = place("Base", {0, 0, 0});
    // Fixing the base leaves the top as the one part that can move, so its free axes are those the
    // mate allows.
    EXPECT_TRUE(assembly().set_fixed(base, true));
    const auto top = place("Top", {0, 0, 10});
    // The faces already meet at z = 10 with opposite normals, so the mate starts out satisfied and
    // the top keeps its place.
    mate(kind, face(base, {0, 0, 1}), face(top, {0, 0, -1}));
    return {base, top};
  }
  // Counts the free axes of a top-level instance, whose path is its id alone. It also returns 0
  // when the solution has no entry for the instance, so 0 by itself does not prove a part is held.
  std::size_t free_axes(std::uint64_t id) {
    for (const auto& dof : engine.doc->solution.dofs)
      if (dof.path == std::vector<std::uint64_t>{id}) return dof.axes().size();
    return 0;
  }
};

// ---- dragging ----

TEST_F(MoveRig, ASlideMovesOnlyAlongItsLine) {
  const auto [base, top] = on_base(am::MateKind::Slider);
  ASSERT_EQ(free_axes(top), 1U);
  // A copy, so it stays at the starting placement for the checks after the drop and the undo.
  const Frame was = instance(top).placement;
  const Vec3 grab = was.o + Vec3{5, 5, 10};
  ASSERT_TRUE(engine.drag_start(top, grab, {0, 0, 1}, "Drag Top"));
  ASSERT_TRUE(engine.dragging && engine.dragging->axis);
  EXPECT_FALSE(engine.dragging->axis->turn);

  // A ray parallel to the axis gives no target: nothing moves and the drag stays.
  engine.drag_to(grab + Vec3{0, 0, 50}, {0, 0, -1});
  ASSERT_TRUE(engine.dragging);
  EXPECT_FALSE(engine.dragging->carried);

  // From (105, 35, 40) the ray runs along -X at height 40, while the grab is at z = 20. It passes
  // a vertical axis 20 mm above the grab, and its sideways offset of 30 must not leak into x or y.
  engine.drag_to(grab + Vec3{100, 30, 20}, {-1, 0, 0});
  ASSERT_TRUE(engine.dragging);
  ASSERT_TRUE(engine.dragging->carried);
  // One entry for each item in the scene, not just for the part being dragged.
  EXPECT_EQ(engine.dragging->carried->size(), engine.scene->items.size());
  // The drag works on an assembly of its own; moved() compares it with the document's and lists id
  // and new placement for the parts that differ. The fixed base must not appear.
  const auto moves = engine.dragging->live.moved(assembly());
  ASSERT_EQ(moves.size(), 1U);
  EXPECT_EQ(moves[0].first, top);
  EXPECT_NEAR(moves[0].second.o.x, was.o.x, 1e-6);
  EXPECT_NEAR(moves[0].second.o.y, was.o.y, 1e-6);
  EXPECT_GT(std::abs(moves[0].second.o.z - was.o.z), 1.0);
  EXPECT_EQ(instance(top).placement, was);  // the document waits for the drop

  // Taken after the drag and before the drop, so the count below shows that the whole drag becomes
  // a single undo step.
  const auto steps = assembly().undo.size();
  const auto dropped = engine.drag_drop();
  ASSERT_TRUE(std::holds_alternative<asm_::dropped::Moved>(dropped));
  EXPECT_EQ(std::get<asm_::dropped::Moved>(dropped).label, "Drag Top");
  EXPECT_TRUE(std::get<asm_::dropped::Moved>(dropped).stepped);
  EXPECT_FALSE(engine.dragging);
  EXPECT_EQ(assembly().undo.size(), steps + 1);
  EXPECT_EQ(assembly().undo.back().label, "Drag Top");
  EXPECT_NEAR(instance(top).placement.o.x, was.o.x, 1e-6);
  EXPECT_GT(std::abs(instance(top).placement.o.z - was.o.z), 1.0);
  EXPECT_EQ(engine.undo(false), "Drag Top");
  EXPECT_EQ(instance(top).placement, was);
}

TEST_F(MoveRig, ATurnOnlyTurns) {
  const auto [base, top] = on_base(am::MateKind::Revolute);
  ASSERT_EQ(free_axes(top), 1U);
  const Frame was = instance(top).placement;
  const Vec3 grab = was.o + Vec3{10, 10, 10};
  ASSERT_TRUE(engine.drag_start(top, grab, {0, 0, 1}, "Turn Top"));
  ASSERT_TRUE(engine.dragging->axis);
  EXPECT_TRUE(engine.dragging->axis->turn);
  const auto axis = *engine.dragging->axis;
  // The pointer comes straight down at (-20, 30), with the grab at the corner (10, 10, 20). Seen
  // from a vertical axis through (5, 5), that goes from 45 to 135 degrees, far enough for the turn
  // to show in x.
  engine.drag_to(grab + Vec3{-30, 20, 40}, {0, 0, -1});
  const auto moves = engine.dragging->live.moved(assembly());
  ASSERT_EQ(moves.size(), 1U);
  const auto& now = moves[0].second;
  EXPECT_NEAR(now.z.dot(was.z), 1.0, 1e-6);       // still upright
  EXPECT_LT(now.x.dot(was.x), 0.999);             // but turned
  // Every point keeps its distance from the axis and its height along it.
  auto along = [&](Vec3 p) { return (p - axis.origin).dot(axis.direction); };
  // Removes the part along the axis and measures what is left, which needs axis.direction to be a
  // unit vector. A slide along the axis would change along(), a sideways shift off().
  auto off = [&](Vec3 p) { return ((p - axis.origin) - axis.direction * along(p)).length(); };
  EXPECT_NEAR(along(now.o), along(was.o), 1e-6);
  EXPECT_NEAR(off(now.o), off(was.o), 1e-6);
}

TEST_F(MoveRig, AFreePartMovesInThePlaneThroughTheGrab) {
  ASSERT_TRUE(assembly().set_fixed(place("Base", {-50, 0, 0}), true));
  const auto part = place("Loose", {0, 0, 0});
  // Exactly one free axis would select the slide or turn handling; any other count leaves axis
  // empty and the drag works in the plane given by the grab point and the normal.
  ASSERT_NE(free_axes(part), 1U);
  const Vec3 grab{5, 5, 10};
  const auto started = engine.drag_start(part, grab, {0, 0, 1}, "Drag Loose");
  ASSERT_TRUE(started) << started.error();
  EXPECT_FALSE(engine.dragging->axis);
  // Within 2^-52 of parallel to the plane: no step.
  engine.drag_to({0, 0, 10}, {1, 0, 1e-17});
  EXPECT_FALSE(engine.dragging->carried);
  engine.drag_to({40, 25, 100}, {0, 0, -1});
  const auto moves = engine.dragging->live.moved(assembly());
  ASSERT_EQ(moves.size(), 1U);
  // The grab point is pulled to where the ray meets the plane z = 10.
  const auto& now = moves[0].second;
  const auto g = engine.dragging->live.grab;
  // live.grab is in the part's own coordinates, so it is carried through the new placement.
  // Without a turn, (5, 5, 10) on an origin of (35, 20, 0) gives (40, 25, 10).
  const Vec3 grabbed = now.o + now.x * g.x + now.y * g.y + now.z * g.z;
  EXPECT_LT(grabbed.distance({40, 25, 10}), 1e-3);
}

TEST_F(MoveRig, DropsThatChangeNothing) {
  ASSERT_TRUE(assembly().set_fixed(place("Base", {-50, 0, 0}), true));
  const auto part = place("Loose", {0, 0, 0});
  // Counted after the parts are placed, since each insert adds to the history too.
  const auto steps = assembly().undo.size();
  const auto edits = engine.edits;
  EXPECT_TRUE(std::holds_alternative<asm_::dropped::Nothing>(engine.drag_drop()));  // no drag

  ASSERT_TRUE(engine.drag_start(part, {5, 5, 10}, {0, 0, 1}, "Drag"));
  EXPECT_TRUE(std::holds_alternative<asm_::dropped::Nothing>(engine.drag_drop()));  // no motion

  ASSERT_TRUE(engine.drag_start(part, {5, 5, 10}, {0, 0, 1}, "Drag"));
  engine.drag_to({40, 25, 100}, {0, 0, -1});
  // Changes the document while the drag is under way. The drop must then give way and keep the
  // newer state, even though the drag itself did move the part.
  ASSERT_TRUE(assembly().set_name("Renamed meanwhile"));
  const auto placed = instance(part).placement;
  EXPECT_TRUE(std::holds_alternative<asm_::dropped::Nothing>(engine.drag_drop()));
  EXPECT_EQ(instance(part).placement, placed);
  EXPECT_FALSE(engine.dragging);
  EXPECT_EQ(assembly().undo.size(), steps + 1);  // only the rename
  // The rename went through the assembly and the drop was discarded, so the engine has no edit to
  // count.
  EXPECT_EQ(engine.edits, edits);
}

TEST_F(MoveRig, DragRefusals) {
  const auto [base, top] = on_base(am::MateKind::Slider);
  const auto fixed = engine.drag_start(base, {5, 5, 5}, {0, 0, 1}, "Drag");
  ASSERT_FALSE(fixed);
  EXPECT_EQ(fixed.error(), "Fixed in place");

  // Staged but not committed: while an insert is pending, even a part that could otherwise slide
  // refuses to be dragged. The pending insert is cancelled below so that the next drag can start.
  ASSERT_TRUE(engine.stage(placing("Extra", {5, 5, 5}), asm_::Seat{asm_::Seat::At{{50, 0, 0}}}, false));
  const auto staged = engine.drag_start(top, {5, 5, 20}, {0, 0, 1}, "Drag");
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error(), "Gearbox is still opening \xC2\xB7 try again in a moment");
  engine.cancel_staged();

  // A drop whose placements fail the model's checks: its sentence, the history as it was.
  ASSERT_TRUE(engine.drag_start(top, {5, 5, 20}, {0, 0, 1}, "Drag"));
  engine.drag_to({100, 5, 15}, {-1, 0, 0});
  // Puts a NaN into the drag's own assembly, not the document's, to make the drop fail its checks.
  // The placement compared afterwards comes from the document and must be untouched.
  for (auto& i : engine.dragging->live.assembly.state.instances)
    if (i.id == top) i.placement.x = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
  const auto steps = assembly().undo.size();
  const auto edits = engine.edits;
  const auto placed = instance(top).placement;
  const auto dropped = engine.drag_drop();
  ASSERT_TRUE(std::holds_alternative<asm_::dropped::Refused>(dropped));
  EXPECT_FALSE(std::get<asm_::dropped::Refused>(dropped).why.empty());
  EXPECT_EQ(assembly().undo.size(), steps);
  EXPECT_EQ(engine.edits, edits);
  EXPECT_EQ(instance(top).placement, placed);
  // A refused drop ends the drag as well; it is not left open for another try.
  EXPECT_FALSE(engine.dragging);
}

// ---- snapping and the largest design ----

TEST_F(MoveRig, SnappingOntoAPlacedPart) {
  // A document that is still opening, with a worker that has not been started. Asking it to snap
  // must give no result instead of reading an assembly it does not have yet.
  auto opening = AsmDoc::idle("Gearbox", asm_::AsmWorker::unstarted(
                                             "assembly",
                                             [](std::uint64_t id, asm_::Work work, std::atomic<bool>& stop) {
                                               return asm_::run(id, std::move(work), stop);
                                             },
                                             [] {}));
  auto peg = placing("Peg", {4, 4, 4});
  // Replaces just the part in memory; the file at peg.path still holds the plain box. The
  // connector and the hint for the snap therefore come from the Placing itself.
  peg.part = move_peg("Peg", {4, 4, 4});
  EXPECT_EQ(opening.snap(peg, {5, 5, 100}, {0, 0, -1}, false), std::nullopt);

  const auto base = place("Base", {0, 0, 0});
  EXPECT_EQ(engine.snap(peg, {500, 500, 100}, {0, 0, -1}, false), std::nullopt);  // over nothing
  EXPECT_TRUE(engine.doc->held.contains(ad::normalize(peg.path)));               // held all the same

  // Straight down at (5, 5), the ray meets the top of the base at z = 10, the face the peg's
  // bottom is to sit on.
  const auto snapped = engine.snap(peg, {5, 5, 100}, {0, 0, -1}, false);
  ASSERT_TRUE(snapped);
  EXPECT_EQ(snapped->target, "Box");  // the instance's own name, from its body
  EXPECT_EQ(instance(base).name, "Box");
  EXPECT_EQ(snapped->kind, "Coincident");
  EXPECT_EQ(snapped->mates, 1U);
  EXPECT_EQ(assembly().state.instances.size(), 1U);  // nothing placed

  // Clears the names directly in the state; the snap must still work and report an empty target,
  // not a substitute name.
  for (auto& i : assembly().state.instances) i.name.clear();
  const auto unnamed = engine.snap(peg, {5, 5, 100}, {0, 0, -1}, false);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->target, "");
}

TEST_F(MoveRig, TheLargestDesign) {
  EXPECT_EQ(engine.largest(), std::nullopt);  // nothing placed
  place("Small", {0, 0, 0}, {5, 8, 3});
  place("Wide", {50, 0, 0}, {30, 12, 4});
  // Both have a longest edge of 30, and the later one wins the tie. By volume (1080 against 1440)
  // or by diagonal Wide would win, so this also pins the measure to the longest edge.
  place("Tall", {100, 0, 0}, {6, 6, 30});  // as big as Wide, later
  // Placed last and smaller, so returning simply the latest part would fail.
  place("Small", {150, 0, 0}, {5, 8, 3});
  const auto got = engine.largest();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, "Tall");
  EXPECT_DOUBLE_EQ(got->second, 30.0);
}

// ---- duplicating ----

TEST_F(MoveRig, ADuplicateGoesBesideItsOriginal) {
  const auto part = place("Block", {0, 0, 0}, {100, 60, 40});
  const auto steps = assembly().undo.size();
  const auto edits = engine.edits;
  const std::uint64_t ids[] = {part, part};
  const auto done = engine.duplicate(ids, "Duplicate Block");
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(done->copies.size(), 1U);  // an id given twice is copied once
  EXPECT_TRUE(done->mates.empty());
  EXPECT_EQ(done->left_out, 0U);
  // The box's width plus a fifth of its diagonal: 100 + 0.2 * 123.288 = 124.658. With 0.1 added at
  // each side of the box, the width grows by 0.2 and the gap by about 0.065, which the 0.3
  // tolerance below takes in.
  const double offset = 100.0 + 0.2 * std::sqrt(100.0 * 100 + 60 * 60 + 40 * 40);
  // The library's face boxes are widened by a thousandth of their longest edge.
  EXPECT_NEAR(instance(done->copies[0].second).placement.o.x, offset, 0.3);
  // beside() looks at the originals, so asking again after the copy exists must give exactly the
  // same offset.
  EXPECT_EQ(instance(done->copies[0].second).placement.o.x, engine.doc->beside(ids).x);
  EXPECT_EQ(instance(done->copies[0].second).placement.o.y, 0.0);
  EXPECT_NEAR(offset, 124.658, 1e-3);
  EXPECT_EQ(engine.edits, edits + 1);
  EXPECT_EQ(assembly().undo.size(), steps + 1);
  EXPECT_EQ(engine.facts.parts.size(), 2U);  // redrawn
}

TEST_F(MoveRig, APartWithoutGeometryIsCopied100mmAlong) {
  // No such file is written, so there is no box to measure. The copy must still be made, with a
  // constant step in place of the measured one.
  const auto id = assembly().insert("Ghost", am::Source::part("00000000000000aa", "missing.part"), {});
  ASSERT_TRUE(id) << id.error();
  engine.redraw();
  const std::uint64_t ids[] = {*id};
  const auto done = engine.duplicate(ids, "Duplicate");
  ASSERT_TRUE(done) << done.error();
  EXPECT_NEAR(instance(done->copies.at(0).second).placement.o.x, 100.0, 1e-12);
}

TEST_F(MoveRig, MatesAmongTheCopiesComeAlongAndOneUndoTakesAll) {
  const auto a = place("A", {0, 0, 0});
  const auto b = place("B", {0, 0, 10});
  const auto c = place("C", {0, 0, 30});
  const auto between = mate(am::MateKind::Coincident, face(a, {0, 0, 1}), face(b, {0, 0, -1}));
  // One end is on C, which is not among the ids below, so this is the mate that left_out counts.
  mate(am::MateKind::Coincident, face(b, {0, 0, 1}), face(c, {0, 0, -1}));
  // A full copy of instances and mates, so the last check shows that one undo takes back the
  // copies and their mate together.
  const auto before = assembly().state;
  const std::uint64_t ids[] = {a, b};
  const auto done = engine.duplicate(ids, "Duplicate 2 parts");
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(done->copies.size(), 2U);
  EXPECT_EQ(done->copies[0].first, a);
  EXPECT_EQ(done->copies[1].first, b);
  ASSERT_EQ(done->mates.size(), 1U);
  EXPECT_NE(done->mates[0], between);
  // Of the two mates, A-B has both ends copied and gets a twin, while B-C is left out. That makes
  // 3 + 2 = 5 instances and 2 + 1 = 3 mates.
  EXPECT_EQ(done->left_out, 1U);
  EXPECT_EQ(assembly().state.instances.size(), 5U);
  EXPECT_EQ(assembly().state.mates.size(), 3U);

  EXPECT_EQ(engine.undo(false), "Duplicate 2 parts");
  EXPECT_EQ(assembly().state, before);
}

TEST_F(MoveRig, DuplicateRefusals) {
  place("A", {0, 0, 0});
  // Copies the whole assembly, undo list included, because a refusal must leave neither a change
  // nor an empty undo step.
  const auto before = assembly();
  const std::uint64_t ids[] = {9};
  const auto missing = engine.duplicate(ids, "Duplicate");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no part 9 here to duplicate");
  EXPECT_EQ(assembly().state, before.state);
  EXPECT_EQ(assembly().undo, before.undo);

  auto opening = AsmDoc::idle("Gearbox", asm_::AsmWorker::unstarted(
                                             "assembly",
                                             [](std::uint64_t id, asm_::Work work, std::atomic<bool>& stop) {
                                               return asm_::run(id, std::move(work), stop);
                                             },
                                             [] {}));
  // Id 9 does not exist here either, but the opening state is reported first.
  EXPECT_EQ(opening.duplicate(ids, "Duplicate").error(), "Gearbox is still opening \xC2\xB7 try again in a moment");
  EXPECT_EQ(opening.largest(), std::nullopt);
}

}  // namespace engine_asm_move_test
