// The assembly display list: shared meshes by key, face-coloured and cut meshes, items per leaf, meshes of
// cut bodies against the kernel's own tessellation, and picking by world ray.
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cadkernel/control.hpp"
#include "cadkernel/tess.hpp"
#include "ombric_assembly/display.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"
#include "python_oracle.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using resolve::Path;

struct DisplayFiles : OnMemFiles {
  assembly::Assembly top = assembly::Assembly::new_();
  std::uint64_t next = 1;

  model::Instance& place(const ombric_part::part::Part& design, const std::string& file, const Frame& at,
                         std::optional<ombric_part::feature::BodyKey> body = {}) {
    files->put("/w/" + file, design.text(true));
    const auto id = next++;
    top.state.instances.push_back(body ? body_instance(id, design, file, *body, static_cast<std::uint32_t>(id))
                                       : part_instance(id, design, file, static_cast<std::uint32_t>(id)));
    top.state.instances.back().placement = at;
    return top.state.instances.back();
  }
};

ombric_part::part::Part coloured_design() {
  auto part = boxes_design("Painted", 2);
  (void)part.rebuild();
  (void)part.set_body_color({1, 1}, ombric_part::part::Rgb{10, 20, 30});
  return part;
}

TEST_F(DisplayFiles, NoLeavesNoMeshes) {
  const auto r = lib.resolve(top);
  const auto shown = display::display(lib, r, 0.002);
  EXPECT_TRUE(shown.meshes.empty());
  EXPECT_TRUE(shown.items.empty());
}

TEST_F(DisplayFiles, EqualKeysShareOneMeshAndASecondDisplayBuildsNothing) {
  const auto bolt = boxes_design("Bolt", 2);
  place(bolt, "bolt.part", moved_by(0, 0, 0));
  place(bolt, "bolt.part", moved_by(100, 0, 0));
  const auto r = lib.resolve(top);
  const auto shown = display::display(lib, r, 0.002);
  ASSERT_EQ(shown.meshes.size(), 1u);
  ASSERT_EQ(shown.items.size(), 2u);
  EXPECT_EQ(shown.items[0].mesh, 0u);
  EXPECT_EQ(shown.items[1].mesh, 0u);
  EXPECT_EQ(shown.items[1].path, (Path{2}));
  EXPECT_EQ(shown.items[1].transform.t, (Vec3{100, 0, 0}));
  EXPECT_EQ(shown.meshes[0].first, r.leaves[0].key);
  // The whole part's mesh: both bodies, every triangle in one span.
  const auto& mesh = shown.meshes[0].second;
  EXPECT_EQ(mesh, *lib.part(r.leaves[0].key)->display_mesh_with({}, 0.002));
  ASSERT_EQ(lib.display_meshes.size(), 1u);
  const resolve::MeshKey key{r.leaves[0].key, "", std::bit_cast<std::uint64_t>(0.002)};
  ASSERT_TRUE(lib.display_meshes.contains(key));

  // A second display takes the cached mesh as it stands: nothing is built again.
  display::DisplayMesh marker;
  marker.positions.push_back({1, 2, 3});
  lib.display_meshes[key] = marker;
  const auto again = display::display(lib, r, 0.002);
  ASSERT_EQ(again.meshes.size(), 1u);
  EXPECT_EQ(again.meshes[0].second, marker);
  // Another tolerance is another key.
  const auto finer = display::display(lib, r, 0.001);
  EXPECT_NE(finer.meshes[0].second, marker);
  EXPECT_EQ(lib.display_meshes.size(), 2u);
}

// The signature worked out in Python from a text listing of the colours.
constexpr const char* SIGNATURE_ORACLE = R"(
import sys
# Input lines: one body per line, faces as "-" (no colour) or "r,g,b".
bodies = [line.split() for line in open(sys.argv[1]).read().splitlines()]
out = len(bodies).to_bytes(8, 'little')
for faces in bodies:
    out += len(faces).to_bytes(8, 'little')
    for f in faces:
        if f == '-': out += (0).to_bytes(8, 'little')
        else: out += (1).to_bytes(8, 'little') + (3).to_bytes(8, 'little') + bytes(int(c) for c in f.split(','))
print('look %016x' % sip13(out))
)";

std::string display_oracle(const resolve::FaceColors& colors) {
  const std::string input = ::testing::TempDir() + "/display_signature.txt";
  {
    std::ofstream in(input);
    for (const auto& body : colors) {
      for (const auto& c : body) in << (c ? fmt::format("{},{},{} ", c->r, c->g, c->b) : std::string("- "));
      in << "\n";
    }
  }
  auto out = python_oracle::run_script("display_signature.py",
                                       std::string(python_oracle::SIP13_PY) + SIGNATURE_ORACLE, input);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(DisplayFiles, FaceColouredLeavesGetTheirOwnMeshKeyedByTheSignature) {
  const auto design = coloured_design();
  const resolve::Color red{200, 0, 0};
  place(design, "p.part", moved_by(0, 0, 0));                          // plain
  place(design, "p.part", moved_by(20, 0, 0)).color = red;             // colour only: plain mesh, item colour
  auto& accents = place(design, "p.part", moved_by(40, 0, 0));         // colour with the part's face accents
  accents.color = red;
  accents.keep_accents = true;
  auto& again = place(design, "p.part", moved_by(60, 0, 0));           // the same look: shares that mesh
  again.color = red;
  again.keep_accents = true;
  const auto r = lib.resolve(top);
  const auto shown = display::display(lib, r, 0.002);
  ASSERT_EQ(shown.meshes.size(), 2u);
  ASSERT_EQ(shown.items.size(), 4u);
  EXPECT_EQ(shown.items[0].mesh, 0u);
  EXPECT_EQ(shown.items[1].mesh, 0u);
  EXPECT_EQ(shown.items[2].mesh, 1u);
  EXPECT_EQ(shown.items[3].mesh, 1u);
  EXPECT_EQ(shown.items[0].color, std::nullopt);
  EXPECT_EQ(shown.items[1].color, red);
  EXPECT_EQ(shown.items[2].color, std::nullopt);  // the mesh carries it

  // Every span of the look mesh has the leaf's face colour; the plain one keeps the part's own colours.
  const auto colors = resolve::face_appearances(lib, r.leaves[2]);
  for (const auto& span : shown.meshes[1].second.faces) EXPECT_EQ(span.color, colors[span.body][span.index]);
  for (const auto& span : shown.meshes[0].second.faces)
    EXPECT_EQ(span.color, span.body == 1 ? std::optional(ombric_part::part::Rgb{10, 20, 30}) : std::nullopt);

  const auto text = display::appearance(r, r.leaves[2], colors);
  ASSERT_EQ(text.size(), 21u);
  EXPECT_TRUE(text.starts_with("look "));
  EXPECT_TRUE(lib.display_meshes.contains({r.leaves[2].key, text, std::bit_cast<std::uint64_t>(0.002)}));
  const auto oracle = display_oracle(colors);
  if (oracle.empty()) GTEST_SKIP() << "python3 not available";
  EXPECT_EQ(text, oracle);
  // Mixed and empty lists against the oracle too.
  const resolve::FaceColors mixed = {{std::nullopt, resolve::Color{1, 2, 3}}, {}, {resolve::Color{255, 255, 255}}};
  EXPECT_EQ(display::appearance(r, r.leaves[0], mixed), display_oracle(mixed));
  EXPECT_EQ(display::appearance(r, r.leaves[0], resolve::FaceColors{}), display_oracle({}));
  EXPECT_EQ(display::appearance(r, r.leaves[0], std::nullopt), "");
}

TEST_F(DisplayFiles, CutLeavesGetOwnPlainMeshesAndHiddenLeavesKeepItems) {
  const auto design = coloured_design();
  place(design, "p.part", moved_by(0, 0, 0), ombric_part::feature::BodyKey{1, 1});
  auto& cut = place(design, "p.part", moved_by(50, 0, 0), ombric_part::feature::BodyKey{1, 1});
  cut.color = resolve::Color{9, 9, 9};
  cut.keep_accents = true;  // asks for face colours, which a cut leaf never gets
  place(design, "p.part", moved_by(90, 0, 0), ombric_part::feature::BodyKey{1, 1});
  auto r = lib.resolve(top);
  r.leaf_cuts[Path{2}] = {"cut 7", {box_from(10), box_from(20)}};
  r.leaves[2].visibility = 0;
  const auto shown = display::display(lib, r, 0.002);
  ASSERT_EQ(shown.meshes.size(), 2u);
  ASSERT_EQ(shown.items.size(), 3u);
  EXPECT_EQ(shown.items[0].mesh, 0u);
  EXPECT_EQ(shown.items[1].mesh, 1u);
  EXPECT_EQ(shown.items[2].mesh, 0u);
  EXPECT_EQ(shown.items[2].visibility, 0);
  EXPECT_EQ(shown.items[1].color, (resolve::Color{9, 9, 9}));
  // The one body drawn: body 1 of the part.
  for (const auto& span : shown.meshes[0].second.faces) EXPECT_EQ(span.body, 1u);
  // The cut mesh: both cut bodies, the body's own colour everywhere, body numbers raised by its position.
  const auto& m = shown.meshes[1].second;
  EXPECT_TRUE(lib.display_meshes.contains({r.leaves[1].key, "cut 7", std::bit_cast<std::uint64_t>(0.002)}));
  ASSERT_FALSE(m.faces.empty());
  for (const auto& span : m.faces) {
    EXPECT_EQ(span.color, (ombric_part::part::Rgb{10, 20, 30}));
    EXPECT_TRUE(span.body == 1 || span.body == 2);
  }
  for (const auto& edge : m.edges) EXPECT_TRUE(edge.body == 1 || edge.body == 2);
}

TEST_F(DisplayFiles, LeavesWithoutABuiltPartGetNoItemAndAnUnknownBodyDrawsBodyZero) {
  const auto design = boxes_design("Two", 2);
  place(design, "p.part", moved_by(0, 0, 0), ombric_part::feature::BodyKey{1, 0});
  place(boxes_design("Later", 1), "later.part", moved_by(0, 0, 0));
  lib.lightweight = true;  // nothing built while resolving; then only the first
  auto r = lib.resolve(top);
  ASSERT_EQ(r.leaves.size(), 2u);
  lib.build_occurrences(r.leaves, std::vector<Path>{{1}});
  r.leaves[0].key.body = ombric_part::feature::BodyKey{99, 0};
  const auto shown = display::display(lib, r, 0.002);
  ASSERT_EQ(shown.items.size(), 1u);
  EXPECT_EQ(shown.items[0].path, (Path{1}));
  const auto body0 = *lib.part(r.leaves[0].key)->display_mesh_for_with(0, {}, 0.002);
  EXPECT_EQ(shown.meshes[0].second, *body0);
}

// Bodies meshed one after another against the kernel's mesh of each at the documented chord.
TEST(DisplayMeshOf, KernelMeshesAppendedWithOffsetsSpansAndEdges) {
  const std::vector<cadkernel::topo::Solid> bodies = {
      box_from(0), cadkernel::ops::primitives::make_cylinder(moved_by(0, 20, 0), 0.01, 0.01).value(), box_from(40)};
  // At 1e-4 the small cylinder's chord is the floor.
  for (const double tolerance : {0.002, 1e-4}) {
    const auto mesh = display::display_mesh_of(bodies, tolerance);
    std::size_t positions = 0;
    std::size_t triangles = 0;
    std::size_t span = 0;
    std::size_t edge = 0;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      const double chord = std::max(tolerance * bodies[b].size(), 9.999999999999999e-6);
      const auto all = std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
      const auto kernel = cadkernel::tess::tessellate_faces_with(bodies[b], {chord, 0.35}, all, {}).value();
      for (std::size_t i = 0; i < kernel.positions.size(); ++i)
        ASSERT_EQ(mesh.positions[positions + i], kernel.positions[i]);
      for (std::size_t t = 0; t < kernel.triangles.size(); ++t) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(mesh.triangles[triangles + t][c], kernel.triangles[t][c] + positions);
        ASSERT_EQ(mesh.normals[triangles + t], kernel.normals[t]);
      }
      // Spans: maximal runs of one face, covering this body's triangles in order.
      std::size_t at = 0;
      while (at < kernel.triangles.size()) {
        ASSERT_LT(span, mesh.faces.size());
        const auto& s = mesh.faces[span++];
        EXPECT_EQ(s.body, b);
        EXPECT_EQ(s.first, triangles + at);
        EXPECT_EQ(s.index, kernel.face_of[at]);
        EXPECT_EQ(s.face, std::nullopt);
        EXPECT_EQ(s.color, std::nullopt);
        for (std::size_t t = at; t < s.end - triangles; ++t) EXPECT_EQ(kernel.face_of[t], s.index);
        if (s.end - triangles < kernel.triangles.size()) {
          EXPECT_NE(kernel.face_of[s.end - triangles], s.index);
        }
        at = s.end - triangles;
      }
      for (std::size_t e = 0; e < kernel.edges.size(); ++e) {
        const auto& line = mesh.edges[edge++];
        EXPECT_EQ(line.body, b);
        EXPECT_EQ(line.index, e);
        ASSERT_EQ(line.points.size(), kernel.edges[e].size());
        for (std::size_t p = 0; p < line.points.size(); ++p) EXPECT_EQ(line.points[p], kernel.edges[e][p] + positions);
      }
      positions += kernel.positions.size();
      triangles += kernel.triangles.size();
    }
    EXPECT_EQ(mesh.positions.size(), positions);
    EXPECT_EQ(mesh.triangles.size(), triangles);
    EXPECT_EQ(mesh.faces.size(), span);
    EXPECT_EQ(mesh.edges.size(), edge);
    EXPECT_TRUE(mesh.vertices.empty());
  }
}

// Picking over hand-made placed parts: a box body of 0..5 on each axis moved along x.
query::Placed placed_box(double x, std::uint64_t id) {
  query::Placed p;
  p.path = {id};
  p.bodies.push_back(box_from(x));
  p.boxes.push_back(cadkernel::math::BBox::of_points(p.bodies[0].vertices));
  return p;
}

TEST(Picking, NearestShownHitEarlierPartOnTies) {
  const auto lib = resolve::Library::new_();
  std::vector<query::Placed> parts = {placed_box(20, 1), placed_box(0, 2), placed_box(0, 3)};
  parts[1].body_index = 4;
  const auto hit = display::pick(lib, parts, {-10, 2.5, 2.5}, {2, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->path, (Path{2}));  // the nearest; part 3 sits at the same place and comes later
  EXPECT_EQ(hit->body, 4u);
  EXPECT_NEAR(hit->distance, 5.0, 1e-9);  // ten millimetres in steps of two
  EXPECT_NEAR(hit->point.x, 0.0, 1e-9);
  EXPECT_NEAR(hit->normal.x, -1.0, 1e-9);
  EXPECT_EQ(hit->face_ref, std::nullopt);  // no built part behind it
  EXPECT_EQ(parts[1].bodies[0].faces.size(), 6u);
  EXPECT_LT(hit->face, 6u);

  // Hidden parts are never hit; the next one along is.
  parts[1].visibility = 1;
  parts[2].visibility = 0;
  EXPECT_EQ(display::pick(lib, parts, {-10, 2.5, 2.5}, {1, 0, 0})->path, (Path{1}));
  // From inside a body: the first face ahead.
  const auto inside = display::pick(lib, parts, {21, 2.5, 2.5}, {1, 0, 0});
  ASSERT_TRUE(inside);
  EXPECT_NEAR(inside->distance, 4.0, 1e-9);
  EXPECT_NEAR(inside->point.x, 25.0, 1e-9);
  EXPECT_FALSE(display::pick(lib, parts, {-10, 2.5, 2.5}, {-1, 0, 0}));
}

TEST(Picking, BoxesWidenedByAMillionthAndBadDirections) {
  const auto lib = resolve::Library::new_();
  // A box that stops short of the ray: within the margin the ray test runs and finds the body.
  struct ShortBox {
    double gap;
    bool hit;
  };
  for (const auto [gap, hit] : {ShortBox{5e-7, true}, ShortBox{0.0, true}, ShortBox{5e-6, false}}) {
    auto p = placed_box(0, 1);
    p.boxes[0].max.y = 2.5 - gap;
    const std::vector<query::Placed> one = {p};
    EXPECT_EQ(display::pick(lib, one, {-10, 2.5, 2.5}, {1, 0, 0}).has_value(), hit) << gap;
  }
  // Bodies past the end of the boxes are not tested.
  auto p = placed_box(0, 1);
  p.boxes.clear();
  EXPECT_FALSE(display::pick(lib, std::vector<query::Placed>{p}, {-10, 2.5, 2.5}, {1, 0, 0}));
  const std::vector<query::Placed> one = {placed_box(0, 1)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Vec3 d : {Vec3{0, 0, 0}, Vec3{nan, 0, 0}, Vec3{inf, 0, 0}, Vec3{1, nan, 0}})
    EXPECT_FALSE(display::pick(lib, one, {-10, 2.5, 2.5}, d));
  EXPECT_FALSE(display::pick(lib, one, {nan, 2.5, 2.5}, {1, 0, 0}));
}

TEST_F(DisplayFiles, PickNamesTheBuiltPartsFace) {
  const auto design = boxes_design("Two", 2);
  place(design, "p.part", moved_by(100, 0, 0));
  const auto r = lib.resolve(top);
  const auto parts = query::placed(lib, r);
  const auto hit = display::pick(lib, parts, {150, 2.5, 2.5}, {-1, 0, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->body, 1u);
  EXPECT_NEAR(hit->point.x, 115.0, 1e-9);
  EXPECT_EQ(hit->face_ref, lib.part(r.leaves[0].key)->face_ref(1, hit->face));
  EXPECT_TRUE(hit->face_ref);
}

}  // namespace
}  // namespace ombric_assembly
