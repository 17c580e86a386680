// A part built by its own evaluation: sketches and imported bodies with their keys, invalid bodies refused,
// previews remembered for the commit, and the faces and regions of built features.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "ombric_sketch/model.hpp"
#include "scripted_eval.hpp"

namespace ombric_part {
namespace {

using cadkernel::control::Control;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using part::Part;

bool rebuilt_ok(const part::FeatureResult& r) { return std::holds_alternative<part::Status::Ok>(r.status.value); }

Solid rebuild_box(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

ombric_sketch::model::Sketch rebuild_rectangle(double w, double h) {
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, w, 0);
  s.add_line(w, 0, w, h);
  s.add_line(w, h, 0, h);
  s.add_line(0, h, 0, 0);
  return s;
}

// Sketch 1 of one rectangle, then import 2 of a 10 mm box.
Part rebuild_sketch_and_box() {
  auto part = Part::new_();
  part.add_sketch("", rebuild_rectangle(4, 3), {});
  part.add("", FeatureKind::import("box.step", {rebuild_box({0, 0, 0}, {10, 10, 10})}));
  return part;
}

// The SplitMix64 stamp of a feature's local face tag, written out apart from the kernel's.
std::uint64_t rebuild_stamp_of(std::uint64_t feature, std::uint64_t local) {
  std::uint64_t x = ((feature << 29) | (feature >> 35)) ^ (local + 0x9E3779B97F4A7C15ULL);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

std::vector<std::string> rebuild_native_texts(const part::FeatureResult& r) {
  std::vector<std::string> out;
  if (r.bodies) {
    for (const Solid& s : *r.bodies) out.push_back(cadkernel::io::native::write(s));
  }
  return out;
}

TEST(PartRebuild, SketchThenImportedBox) {
  auto part = rebuild_sketch_and_box();
  const auto& results = part.rebuild();
  ASSERT_EQ(results.size(), 2U);
  for (const auto& r : results) EXPECT_TRUE(rebuilt_ok(r)) << (r.error ? r.error->message : "");
  EXPECT_EQ(results[0].regions.size(), 1U);
  ASSERT_TRUE(results[0].plane);
  EXPECT_EQ(results[0].body_keys, std::vector<feature::BodyKey>{});
  EXPECT_EQ(results[1].body_keys, (std::vector<feature::BodyKey>{{2, 0}}));
  EXPECT_EQ(results[1].new_keys, (std::vector<feature::BodyKey>{{2, 0}}));
  ASSERT_TRUE(results[1].bodies);
  ASSERT_EQ(results[1].bodies->size(), 1U);
  EXPECT_EQ(results[1].import_gap, 0.0);
  EXPECT_TRUE(results[1].notes.empty());
  EXPECT_EQ(part.rebuild_summary(), "Rebuilt 2 features");
  EXPECT_EQ(part.evaluated, 2U);
  EXPECT_EQ(part.readable_ids("body #2.0 is fine"), "Part 1 is fine");

  // Every face of the box is the import's, found by the stamp of its local tags.
  const auto faces = part.feature_faces(2);
  ASSERT_EQ(faces.size(), 6U);
  for (std::size_t f = 0; f < 6; ++f) EXPECT_EQ(faces[f], (std::pair<std::size_t, std::size_t>{0, f}));
  std::set<std::uint64_t> expected;
  for (const std::uint64_t local : results[1].stamped) expected.insert(rebuild_stamp_of(2, local));
  for (const auto& face : results[1].bodies->front().faces) EXPECT_TRUE(expected.contains(face.tag));
  EXPECT_TRUE(part.feature_faces(1).empty());
  EXPECT_TRUE(part.feature_faces(42).empty());

  // Nothing stale: a second rebuild evaluates nothing.
  part.rebuild();
  EXPECT_EQ(part.evaluated, 2U);
  EXPECT_EQ(part.rebuild_summary(), "Rebuilt 0 features");
}

TEST(PartRebuild, SecondImportBesideTheFirstAndASuppressedOne) {
  auto part = rebuild_sketch_and_box();
  part.add("", FeatureKind::import("far.step", {rebuild_box({20, 0, 0}, {25, 5, 5})}));
  const auto hidden = part.add("", FeatureKind::import("hid.step", {rebuild_box({40, 0, 0}, {45, 5, 5})}));
  ASSERT_TRUE(part.set_suppressed(hidden, true));
  const auto& results = part.rebuild();
  ASSERT_EQ(results.size(), 4U);
  EXPECT_EQ(results[2].body_keys, (std::vector<feature::BodyKey>{{2, 0}, {3, 0}}));
  EXPECT_EQ(results[2].new_keys, (std::vector<feature::BodyKey>{{3, 0}}));
  EXPECT_TRUE(std::holds_alternative<part::Status::Suppressed>(results[3].status.value));
  EXPECT_EQ(results[3].bodies.get(), results[2].bodies.get());
  EXPECT_EQ(part.readable_ids("body #3.0 and body #2.0"), "Part 2 and Part 1");
}

TEST(PartRebuild, InvalidImportedBodyAndItsAccuracy) {
  // A face given twice has no gaps, so the import takes it; the kernel's check does not.
  Solid doubled = rebuild_box({0, 0, 0}, {10, 10, 10});
  doubled.faces.push_back(doubled.faces[0]);
  auto part = Part::new_();
  part.add("Bad", FeatureKind::import("bad.step", {doubled}));
  const auto& bad = part.rebuild();
  ASSERT_TRUE(bad[0].error);
  EXPECT_EQ(bad[0].error->kind, part::FailureKind::InvalidSolid);
  // The check names raw edges, so the sentence is the plain one and the check's text the detail.
  EXPECT_EQ(bad[0].error->message,
            "the result would not be a valid solid; change the values so the shapes overlap clearly or stay clearly "
            "apart");
  ASSERT_TRUE(bad[0].error->detail);
  EXPECT_TRUE(bad[0].error->detail->starts_with("kernel produced an invalid solid: edge ")) << *bad[0].error->detail;
  EXPECT_FALSE(bad[0].bodies);
  EXPECT_TRUE(bad[0].body_keys.empty());
  EXPECT_TRUE(bad[0].stamped.empty());

  // A bad body made beside a good one is checked too; the good one stays.
  auto beside = rebuild_sketch_and_box();
  beside.add("Bad", FeatureKind::import("bad.step", {doubled}));
  const auto& late = beside.rebuild();
  ASSERT_TRUE(late[2].error);
  EXPECT_EQ(late[2].error->kind, part::FailureKind::InvalidSolid);
  EXPECT_EQ(late[2].bodies.get(), late[1].bodies.get());

  // A corner moved by 0.0005 on a 10 mm box: accepted, with the note of its accuracy.
  Solid moved = rebuild_box({0, 0, 0}, {10, 10, 10});
  for (auto& v : moved.vertices) {
    if (v.distance({10, 10, 10}) < 1e-9) v = v + Vec3{0.0005, 0, 0};
  }
  auto rough = Part::new_();
  rough.state.meta.units = feature::LengthUnit::Inch;
  rough.add("", FeatureKind::import("rough.step", {moved}));
  const auto& r = rough.rebuild();
  ASSERT_TRUE(rebuilt_ok(r[0])) << r[0].error->message;
  EXPECT_GT(r[0].import_gap, 0.0);
  ASSERT_EQ(r[0].notes.size(), 1U);
  EXPECT_TRUE(r[0].notes[0].starts_with("imported geometry is accurate to ")) << r[0].notes[0];
  EXPECT_TRUE(r[0].notes[0].find(" in; some operations") != std::string::npos) << r[0].notes[0];
}

TEST(PartRebuild, SheetsAreCheckedOpenAndAProfileFoundAgainIsReported) {
  auto part = rebuild_sketch_and_box();
  part.rebuild();
  const auto key = part.results[0].regions.at(0).key;
  const auto cap = part.add("Cap", FeatureKind::PlanarSurface{1, {key}});
  const auto& built = part.rebuild();
  ASSERT_TRUE(rebuilt_ok(built[2])) << built[2].error->message;
  ASSERT_EQ(built[2].bodies->size(), 2U);
  EXPECT_EQ(built[2].bodies->back().kind(), cadkernel::topo::BodyKind::Sheet);
  EXPECT_EQ(built[2].new_keys, (std::vector<feature::BodyKey>{{cap, 0}}));
  EXPECT_TRUE(built[2].rebound_regions.empty());
  EXPECT_TRUE(built[2].warnings.empty());

  // The sketch drawn again with new lines: its one region takes the key the cap used.
  part::State next = part.state;
  ombric_sketch::model::Sketch redrawn;
  redrawn.add_point(9, 9);  // takes an id, so the lines get others
  redrawn.add_line(0, 0, 5, 0);
  redrawn.add_line(5, 0, 5, 3);
  redrawn.add_line(5, 3, 0, 3);
  redrawn.add_line(0, 3, 0, 0);
  next.features.edit(0).kind = FeatureKind::Sketch(redrawn, {});
  part.commit(std::move(next));
  const auto& again = part.rebuild();
  ASSERT_TRUE(rebuilt_ok(again[2])) << again[2].error->message;
  ASSERT_EQ(again[2].rebound_regions.size(), 1U);
  EXPECT_EQ(again[2].rebound_regions[0].key, key);
  EXPECT_EQ(again[2].warnings,
            std::vector<std::string>{"the sketch changed, so Cap now uses the profile found in its place: check the result"});
  EXPECT_EQ(part.report.found_again, std::vector<std::uint64_t>{cap});
}

TEST(PartRebuild, DirectionLinksBecomePicksBeforeTheFeatureRuns) {
  auto part = rebuild_sketch_and_box();
  part.rebuild();
  const auto edge = part.edge_ref(0, 0);
  ASSERT_TRUE(edge);
  FeatureKind::Pattern pattern;
  pattern.pattern = feature::Pattern::Linear{{0, 1, 0}, 10.0, 3};
  const auto linear = part.add("Row", pattern);
  ASSERT_TRUE(part.modify(linear, [&](feature::Feature& f) {
    f.directions["direction"] = feature::AxisRef::Along{interface::Connector::Edge{*edge}};
  }));
  const auto& linked = part.rebuild();
  // The link resolves and is stored; what fails is the pattern's own builder.
  ASSERT_TRUE(linked[2].error);
  EXPECT_FALSE(linked[2].error->message.starts_with("the linked ")) << linked[2].error->message;

  // An edge whose faces are gone fails the link, named by its slot.
  feature::EdgeRef gone = *edge;
  gone.faces[1].tag ^= 0x5555;
  ASSERT_TRUE(part.modify(linear, [&](feature::Feature& f) {
    f.directions["direction"] = feature::AxisRef::Along{interface::Connector::Edge{gone}};
  }));
  const auto& lost = part.rebuild();
  ASSERT_TRUE(lost[2].error);
  EXPECT_TRUE(lost[2].error->message.starts_with("the linked direction: reference lost: ")) << lost[2].error->message;
  EXPECT_EQ(lost[2].error->kind, part::FailureKind::ReferenceLost);
  EXPECT_EQ(lost[2].bodies.get(), lost[1].bodies.get());
}

TEST(PartRebuild, EvaluatingTwiceGivesEqualResults) {
  auto part = rebuild_sketch_and_box();
  part.rebuild();
  const auto q = part.param_quantities();
  for (std::size_t i = 0; i < 2; ++i) {
    const auto a = part.evaluate(i, part.state.features[i], q, Control{});
    const auto b = part.evaluate(i, part.state.features[i], q, Control{});
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(rebuild_native_texts(a), rebuild_native_texts(b));
    EXPECT_EQ(rebuild_native_texts(a), rebuild_native_texts(part.results[i]));
    EXPECT_EQ(a.body_keys, b.body_keys);
    EXPECT_EQ(a.stamped, b.stamped);
    EXPECT_EQ(a.regions, b.regions);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.plane.has_value(), b.plane.has_value());
  }
}

TEST(Previews, NeedABuiltPartAndAreRemembered) {
  auto part = rebuild_sketch_and_box();
  feature::Feature extra;
  extra.id = part.next_id;
  extra.kind = FeatureKind::import("more.step", {rebuild_box({0, 20, 0}, {5, 25, 5})});
  EXPECT_EQ(part.preview_at(2, extra, Control{}).error(), "rebuild before previewing");
  part.rebuild();

  // At the end of a built part: the stored State gets the feature inserted.
  const auto shown = part.preview_at(2, extra, Control{});
  ASSERT_TRUE(shown && *shown);
  EXPECT_TRUE(rebuilt_ok(**shown));
  EXPECT_EQ((*shown)->new_keys, (std::vector<feature::BodyKey>{{extra.id, 0}}));
  EXPECT_EQ(part.state.features.size(), 2U);  // the part itself is untouched
  EXPECT_EQ(part.results.size(), 2U);
  {
    const auto& previews = part.memos->memos.previews;
    ASSERT_EQ(previews.size(), 1U);
    EXPECT_EQ(previews[0].index, 2U);
    ASSERT_EQ(previews[0].state.features.size(), 3U);
    EXPECT_EQ(previews[0].state.features[2].id, extra.id);
    EXPECT_EQ(previews[0].state.features[1], part.state.features[1]);
  }

  // An edit of an existing feature replaces it in the stored copy.
  feature::Feature edited = part.state.features[1];
  edited.name = "Box";
  ASSERT_TRUE(part.preview_at(1, edited, Control{}));
  {
    const auto& previews = part.memos->memos.previews;
    ASSERT_EQ(previews.size(), 2U);
    ASSERT_EQ(previews[1].state.features.size(), 2U);
    EXPECT_EQ(previews[1].state.features[1].name, "Box");
  }

  // A third preview pushes the first out.
  ASSERT_TRUE(part.preview_at(2, extra, Control{}));
  ASSERT_EQ(part.memos->memos.previews.size(), 2U);
  EXPECT_EQ(part.memos->memos.previews[0].index, 1U);

  // The commit that follows takes the remembered result instead of evaluating again.
  const auto before = part.evaluated;
  part::State next = part.state;
  next.features.push_back(part.memos->memos.previews[1].state.features[2]);
  part.commit(std::move(next));
  part.rebuild();
  EXPECT_EQ(part.evaluated, before);
  EXPECT_EQ(part.results.size(), 3U);
  EXPECT_TRUE(rebuilt_ok(part.results[2]));
}

TEST(Previews, LockedStoreOrStopStoresNothing) {
  auto part = rebuild_sketch_and_box();
  part.rebuild();
  feature::Feature extra;
  extra.id = part.next_id;
  extra.kind = FeatureKind::import("more.step", {rebuild_box({0, 20, 0}, {5, 25, 5})});
  {
    const testing::LockedElsewhere busy(*part.memos);
    const auto shown = part.preview_at(2, extra, Control{});
    ASSERT_TRUE(shown && *shown);  // the result still comes back
  }
  EXPECT_TRUE(part.memos->memos.previews.empty());

  Control stopped;
  stopped.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto none = part.preview_at(2, extra, stopped);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(part.memos->memos.previews.empty());
}

TEST(RegionMeshes, OnlyForBuiltSketches) {
  auto part = rebuild_sketch_and_box();
  EXPECT_EQ(part.region_meshes(1, 0.01).error(), "feature #1 is not a rebuilt sketch");
  part.rebuild();
  const auto meshes = part.region_meshes(1, 0.01);
  ASSERT_TRUE(meshes) << meshes.error();
  ASSERT_EQ(meshes->size(), 1U);
  double area = 0.0;
  const auto& m = meshes->front();
  std::vector<region::Vec2> points;
  for (const auto& loop : m.loops) points.insert(points.end(), loop.begin(), loop.end());
  for (const auto& t : m.triangles) {
    const auto a = points[t[0]], b = points[t[1]], c = points[t[2]];
    area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
  }
  EXPECT_NEAR(std::abs(area), 12.0, 1e-9);  // the 4 by 3 rectangle
  EXPECT_EQ(part.region_meshes(2, 0.01).error(), "feature #2 is not a rebuilt sketch");
  EXPECT_EQ(part.region_meshes(9, 0.01).error(), "feature #9 is not a rebuilt sketch");
}

}  // namespace
}  // namespace ombric_part
