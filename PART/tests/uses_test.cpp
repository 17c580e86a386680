// The reference walks in their fixed orders, feature dependencies, parameter uses and hole row centres.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::feature::uses_test {
namespace {

using K = FeatureKind;
using Ids = std::vector<std::uint64_t>;

// Only the feature id varies between these references; the other two members stay fixed because
// the walks are compared by feature id alone.
FaceRef face(std::uint64_t feature) { return {feature, 1, {}}; }
// An edge is named by its two faces, so it adds two ids to a walk, in face order, and edge(5, 5)
// adds 5 twice.
EdgeRef edge(std::uint64_t a, std::uint64_t b) { return {{face(a), face(b)}, {}}; }
VertexRef vertex(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return {{face(a), face(b), face(c)}, {}}; }

// The kind is taken by value, so the handles point into this local copy and must be turned into
// plain ids before the function returns.
Ids walk(K kind) { return refs_mut::features_of(kind.refs_mut()); }
// Gives each handle's position in its variant. The expectations below fix these codes: 0 for a
// bare feature id, 1 for a face, 2 for an edge and 3 for a vertex.
std::vector<std::size_t> codes(K& kind) {
  std::vector<std::size_t> out;
  for (const auto& r : kind.refs_mut()) out.push_back(r.kind.index());
  return out;
}

// The ids of each fixture mostly rise in the expected walk order, so two members visited the wrong
// way round change the list and fail the comparison.
TEST(RefWalk, KindsInTheirOrder) {
  K::ExtrudeEnds extrude;
  extrude.sketch = 3;
  extrude.forward = Extent::UpToFace{face(7)};
  extrude.backward = Extent::UpToVertex{vertex(8, 9, 10)};
  // The backward end keeps its default here, and the expected {3, 7} shows that such an end adds
  // no id.
  K::ExtrudeEnds plain;
  plain.sketch = 3;
  plain.forward = Extent::UpToFace{face(7)};
  K::LoftGuided loft;
  loft.sections = {{4, {}}, {5, {}}};
  loft.guides = {6, 7};
  loft.centreline = 8;
  // The walk goes origin, z, x. In the x axis, a datum plane adds its own id 5, while a face
  // placement adds the id of the face's feature, 6.
  K::CoordinateSystem cs;
  cs.origin = interface::Connector::Vertex { vertex(1, 2, 3) };
  cs.z = AxisRef{AxisRef::Datum{4}};
  cs.x = AxisRef{AxisRef::Planes{Placement::Datum{5}, Placement::Face{face(6)}}};
  K::VariablePattern variable;
  variable.seeds = {2, 3};
  // The first number of each cell is a feature id and is walked row by row after the seeds, giving
  // 11, 12, 13. The names and values beside them add nothing.
  variable.rows = {{{11, "distance", 1}, {12, "angle", 2}}, {{13, "distance", 3}}};
  K::MoveBody rotate{{face(2), face(3)}, Motion::Rotate{AxisRef::Points{vertex(4, 5, 6), vertex(7, 8, 9)}, 1}, false};
  K::MoveBody mirror{{face(2)}, Motion::Mirror{Placement::Vertex{vertex(4, 5, 6), 7}}, false};
  // The removed faces come first and then the faces with their own thickness, so 2 is followed by
  // 3 and 4.
  K::ShellMulti shell{{face(2)}, 1, {{face(3), 2.0}, {face(4), 1.0}}, false};
  K::Hole hole;
  hole.placement = Placement::Face{face(2)};
  hole.up_to = face(3);
  K::Sketch3D sketch3d;
  // The leading 1 and 2 of the links are not references: the walk gives only 2, 3 from the edge
  // and 4 from the face.
  sketch3d.links = {{1, Link3Source::Edge{edge(2, 3)}}, {2, Link3Source::Face{face(4)}}};

  const std::vector<std::pair<K, Ids>> cases = {
      {extrude, {3, 7, 8, 9, 10}},
      {plain, {3, 7}},
      {K::Extrude{3, {}, 1, Mode::Add}, {3}},
      {K::ExtrudeUpTo{3, {}, face(4), Mode::Add}, {3, 4}},
      {K::Sweep{{4, {}}, 5, Mode::Add}, {4, 5}},
      {K::AxisSweep{{4, {}}, 5, AxisRef{AxisRef::Datum{6}}, Mode::Add}, {4, 5, 6}},
      {loft, {4, 5, 6, 7, 8}},
      {K::Pattern{{2, 3}, Pattern::Mirror{Placement::Datum{9}}, {}}, {2, 3, 9}},
      {K::Pattern{{2, 3}, Pattern::Linear{}, {}}, {2, 3}},
      {K::BodyPattern{{face(2)}, Pattern::Mirror{Placement::Datum{9}}, {}}, {2}},
      {variable, {2, 3, 11, 12, 13}},
      {cs, {1, 2, 3, 4, 5, 6}},
      {rotate, {2, 3, 4, 5, 6, 7, 8, 9}},
      {mirror, {2, 4, 5, 6, 7}},
      {K::MoveBody{{face(2)}, Motion::Translate{}, false}, {2}},
      {shell, {2, 3, 4}},
      {hole, {2, 3}},
      {K::VariableFillet{edge(2, 3), vertex(4, 5, 6), 1, 2}, {2, 3, 4, 5, 6}},
      {K::Blend{BlendKind::Fillet, {edge(5, 5), edge(5, 6)}, 1}, {5, 5, 5, 6}},
      {K::PlaneParallel{Placement::Datum{2}, vertex(3, 4, 5)}, {2, 3, 4, 5}},
      {K::PlaneTangent{face(2), Placement::Datum{3}, false}, {2, 3}},
      {K::Combine{face(2), {face(3), face(4)}, Mode::Add}, {2, 3, 4}},
      {K::Draft{{face(2)}, Placement::Face{face(3)}, 1}, {2, 3}},
      {K::SurfaceSweep{4, 5}, {4, 5}},
      {K::FullRound{{face(1)}, {face(2)}, {face(3)}}, {1, 2, 3}},
      {sketch3d, {2, 3, 4}},
      {K::Sketch{}, {}},
      {K::Import{}, {}},
      {K::Derived{}, {}},
  };
  // The table entries are const, while the walk needs a kind it can change, so each call works on
  // its own copy. The key in the message tells which row failed.
  for (const auto& [kind, ids] : cases) EXPECT_EQ(walk(kind), ids) << kind.key();

  // Kind codes: a vertex placement gives the vertex, then the plane feature.
  K sketch = K::Sketch{};
  sketch.as<K::Sketch>()->placement = Placement::Vertex{vertex(4, 5, 6), 7};
  EXPECT_EQ(codes(sketch), (std::vector<std::size_t>{3, 0}));
  // The copy wraps the plain struct in a kind, since codes() binds to a modifiable kind and would
  // not accept a temporary.
  K ends = extrude;
  EXPECT_EQ(codes(ends), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_TRUE(refs_mut::features_of({}).empty());
}

TEST(RefWalk, MoreKindsInTheirOrder) {
  K::PlaneNormal normal;
  normal.edge = edge(2, 3);
  normal.at = vertex(4, 5, 6);
  K::PlaneAngled angled;
  angled.base = Placement::Face{face(2)};
  angled.axis = AxisRef::Datum{3};
  K::TablePattern table;
  table.seeds = {2, 3};
  table.plane = Placement::Datum{4};
  K::ReplaceFace replace;
  replace.faces = {face(2), face(3)};
  replace.with = face(4);
  K::Indent indent;
  indent.target = face(2);
  indent.tool = face(3);
  K::PartingDraft parting;
  parting.edges = {edge(2, 3)};
  parting.pull = Placement::Datum{4};
  K::SketchHole sketch_hole;
  sketch_hole.sketch = 2;
  sketch_hole.up_to = face(3);
  K::PlaneThrough through;
  through.points = {vertex(2, 3, 4), vertex(5, 6, 7), vertex(8, 9, 10)};
  K::PlaneMid mid;
  mid.first = Placement::Datum{2};
  mid.second = Placement::Face{face(3)};
  K::CurvePattern curve;
  curve.seeds = {2};
  curve.path = 3;
  // No Z and no X axis: only the origin's handles.
  K::CoordinateSystem bare;
  bare.origin = interface::Connector::Edge { edge(2, 3) };
  const std::vector<std::pair<K, Ids>> cases = {
      {normal, {2, 3, 4, 5, 6}},
      {angled, {2, 3}},
      {table, {2, 3, 4}},
      {replace, {2, 3, 4}},
      {indent, {2, 3}},
      {parting, {2, 3, 4}},
      {sketch_hole, {2, 3}},
      {through, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {mid, {2, 3}},
      {curve, {2, 3}},
      {bare, {2, 3}},
  };
  for (const auto& [kind, ids] : cases) EXPECT_EQ(walk(kind), ids) << kind.key();
  K bare_kind = bare;
  EXPECT_EQ(codes(bare_kind), (std::vector<std::size_t>{2}));

  // Up to a face as an end condition or as the target of an extrude: the same ids.
  K::ExtrudeEnds ends;
  ends.sketch = 3;
  ends.forward = Extent::UpToFace{face(7)};
  // Both forms give 3 for the sketch and then 7 for the face, so swapping one form for the other
  // leaves the dependencies unchanged.
  EXPECT_EQ(walk(ends), walk(K::ExtrudeUpTo{3, {}, face(7), Mode::Add}));
}

TEST(RefWalk, HandlesWriteInPlace) {
  K kind = K::Chamfer{{edge(2, 3)}, 1, {}, false};
  // Writing through the handle changes the second face of the stored edge from 3 to 9, which the
  // later walk reads back as {2, 9}.
  for (auto& r : kind.refs_mut()) std::get<EdgeRef*>(r.kind)->faces[1].feature = 9;
  K placed = K::Datum{Placement::Datum{4}, 1};
  // std::get throws when the handle holds another alternative, so this line also checks that a
  // datum placement hands out a bare feature id.
  for (auto& r : placed.refs_mut()) *std::get<std::uint64_t*>(r.kind) = 5;
  EXPECT_EQ(walk(kind), (Ids{2, 9}));
  EXPECT_EQ(walk(placed), (Ids{5}));
}

TEST(Dependencies, KindThenDirectionLinks) {
  Feature f;
  K::ExtrudeEnds e;
  e.sketch = 3;
  e.forward = Extent::UpToFace{face(7)};
  f.kind = e;
  EXPECT_EQ(f.dependencies(), (Ids{3, 7}));
  // "z" is added before "a", yet the expected ids put 12, 13 of "a" ahead of 11 of "z": direction
  // links follow key order, not insertion order.
  f.directions["z"] = AxisRef{AxisRef::Datum{11}};
  f.directions["a"] = AxisRef{AxisRef::Along{interface::Connector::Edge{edge(12, 13)}}};
  EXPECT_EQ(f.dependencies(), (Ids{3, 7, 12, 13, 11}));

  Feature chamfer;
  chamfer.kind = K::Chamfer{{edge(5, 5)}, 1, {}, false};
  // An id that occurs twice is kept twice; dependencies() does not remove duplicates.
  EXPECT_EQ(chamfer.dependencies(), (Ids{5, 5}));

  // A sketch: its placement, then its links' sources; direction links do not count.
  Feature sketch;
  K::Sketch s;
  s.placement = Placement::Face{face(2)};
  // The numbers 10, 11 and 12 beside the link sources are not features, so they must not show up
  // among the dependencies.
  s.links = {{LinkSource::Edge{edge(3, 4)}, {10, 11}}, {LinkSource::Face{face(5)}, {12}}};
  sketch.kind = s;
  sketch.directions["x"] = AxisRef{AxisRef::Datum{99}};
  EXPECT_EQ(sketch.dependencies(), (Ids{2, 3, 4, 5}));
}

TEST(Dependencies, ParameterUses) {
  using Uses = std::vector<std::pair<std::string, std::string>>;
  Feature f;
  f.kind = K::Shell{};
  // Each use counts, so "w / 2 + w" gives w twice. The reference #3.depth and the unit mm are not
  // parameters. The unfinished "(a +" still yields a, while "$ q" yields nothing.
  f.bindings = {{"thickness", "w / 2 + w"}, {"depth", "h + #3.depth + 2 mm"}, {"bad", "(a +"}, {"broken", "$ q"}};
  EXPECT_EQ(f.parameter_uses(), (Uses{{"bad", "a"}, {"depth", "h"}, {"thickness", "w"}, {"thickness", "w"}}));

  Feature sketch;
  K::Sketch s;
  // This reference reaches into s, so the model is filled completely before s is moved into the
  // feature.
  auto& model = *s.sketch;
  model.constraints.insert(12, ombric_sketch::model::Constraint::Length{1, 5});
  model.constraints.insert(14, ombric_sketch::model::Constraint::Angle{1, 2, 0.5});
  model.expressions.insert(12, "h * 2 + h");
  model.expressions.insert(14, "ang / 2");
  model.expressions.insert(20, "gone");  // no such dimension
  sketch.kind = std::move(s);
  sketch.bindings = {{"d12", "k"}};
  // The binding's k comes first, then the sketch expressions by constraint id, each reported under
  // "d" plus that id. Expression 20 has no constraint, so "gone" is left out.
  EXPECT_EQ(sketch.parameter_uses(), (Uses{{"d12", "k"}, {"d12", "h"}, {"d12", "h"}, {"d14", "ang"}}));
}

TEST(HoleRowCentres, RowsAboutEachStart) {
  const HoleRow three{3, 10, 0};
  const std::vector<Vec2> origin = {{0, 0}};
  EXPECT_EQ(three.centres(origin), (std::vector<Vec2>{{-10, 0}, {0, 0}, {10, 0}}));

  // Four holes 5 apart sit at offsets -7.5, -2.5, 2.5 and 7.5 about the start. Turned a quarter
  // circle they run along y, and adding the start's 1 gives -6.5 to 8.5.
  const auto four = HoleRow{4, 5, std::numbers::pi / 2}.centres(std::vector<Vec2>{{1, 1}});
  ASSERT_TRUE(four);
  ASSERT_EQ(four->size(), 4u);
  const double ys[] = {-6.5, -1.5, 3.5, 8.5};
  for (std::size_t i = 0; i < 4; ++i) {
    // The cosine of the rounded half pi is tiny but not exactly zero, so these centres need a
    // tolerance where the unrotated rows compare exactly.
    EXPECT_NEAR((*four)[i].x, 1, 1e-12);
    EXPECT_NEAR((*four)[i].y, ys[i], 1e-12);
  }

  // Grouped by start point; a single hole is the start itself; no starts, no centres.
  const std::vector<Vec2> two = {{0, 0}, {100, 50}};
  EXPECT_EQ(HoleRow({2, 4, 0}).centres(two), (std::vector<Vec2>{{-2, 0}, {2, 0}, {98, 50}, {102, 50}}));
  EXPECT_EQ(HoleRow({1, 4, 0.3}).centres(two), two);
  EXPECT_EQ(three.centres({}), std::vector<Vec2>{});
  // A negative spacing is accepted and reverses the order of the holes: the first lands at 2 and
  // the second at -2.
  EXPECT_EQ(HoleRow({2, -4, 0}).centres(origin), (std::vector<Vec2>{{2, 0}, {-2, 0}}));

  // Zero holes, an infinite spacing and a NaN angle share one sentence. The last count does not
  // fit in 32 bits, so it also covers counts far beyond the limit.
  const std::pair<HoleRow, std::string> refused[] = {
      {{0, 10, 0}, "a row needs at least one hole and a spacing"},
      {{3, INFINITY, 0}, "a row needs at least one hole and a spacing"},
      {{3, 10, std::nan("")}, "a row needs at least one hole and a spacing"},
      {{10001, 1, 0}, "a row has at most 10000 holes"},
      {{1000000000000, 1, 0}, "a row has at most 10000 holes"},
  };
  for (const auto& [row, sentence] : refused) EXPECT_EQ(row.centres(origin).error(), sentence) << row.count;
  // The limit is inclusive: 10000 holes are built, 10001 are refused above.
  EXPECT_EQ(HoleRow({10000, 1, 0}).centres(origin)->size(), 10000u);
}

}  // namespace
}  // namespace ombric_part::feature::uses_test
