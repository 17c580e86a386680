// Starter lists, the once-built previews, and the scenes they carry: welded display geometry against a cube
// and a sphere's radial normals, plane rectangles and bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "tarnel_fe/model/geom.hpp"
#include "tarnel_fe/model/previews.hpp"
#include "tarnel_fe/model/starters.hpp"

namespace {

namespace model = tarnel_fe::model;
namespace scene = tarnel_fe::viewport::scene;

// Every list here is compared by index, so the order of the starters is part of what is checked,
// not just their contents.
TEST(ShellStarters, StartersAndThumbnails) {
  const auto starters = model::starters();
  // An assertion, not an expectation: the loop below reads indices 0 to 3, and a shorter list
  // would be read past its end.
  ASSERT_EQ(starters.size(), 4u);
  const char* names[] = {"Planter shelf", "Enclosure", "Robot", "Motor mount drawing"};
  const model::ModelKind kinds[] = {model::ModelKind::Design, model::ModelKind::Design, model::ModelKind::Assembly,
                                    model::ModelKind::Drawing};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(starters[i].first, names[i]);
    EXPECT_EQ(starters[i].second.kind, kinds[i]);
    // The starters themselves carry no parts. Parts appear in the thumbnails of the first two,
    // four for the shelf and three for the enclosure, as checked further down.
    EXPECT_TRUE(starters[i].second.parts.empty());
    EXPECT_EQ(starters[i].second.sheet.has_value(), i == 3);
  }
  EXPECT_TRUE(starters[0].second.features.empty());
  EXPECT_TRUE(starters[2].second.params.empty());

  const auto thumbs = model::thumbnails();
  ASSERT_EQ(thumbs.size(), 4u);
  EXPECT_EQ(thumbs[0].first, "Planter shelf");
  EXPECT_EQ(thumbs[0].second.parts.size(), 4u);
  EXPECT_EQ(thumbs[1].second.parts.size(), 3u);
  // The assembly and the drawing reach the thumbnails with features, sheet and kind equal to their
  // starters', unlike the two designs before them, which gain parts.
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(thumbs[i].first, starters[i].first);
    EXPECT_EQ(thumbs[i].second.features, starters[i].second.features);
    EXPECT_EQ(thumbs[i].second.sheet, starters[i].second.sheet);
    EXPECT_EQ(thumbs[i].second.kind, starters[i].second.kind);
  }
}

// The previews leave the drawing out, so there are three for four starters. The robot keeps its
// place in the list although its scene has no geometry.
TEST(ShellStarters, PreviewsAreBuiltOnce) {
  const auto& first = model::previews();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].document.name, "Planter shelf");
  EXPECT_EQ(first[1].document.name, "Enclosure");
  EXPECT_EQ(first[2].document.name, "Robot");
  EXPECT_EQ(first[0].scene.geos.size(), 4u);
  EXPECT_EQ(first[1].scene.geos.size(), 3u);
  EXPECT_TRUE(first[2].scene.geos.empty());
  EXPECT_EQ(first[2].document.mode, tarnel_fe::state::document::Mode::Assembly);
  for (const auto& p : first) EXPECT_TRUE(p.scene.planes.empty());
  // Tighter than the home view, from 20° up.
  const model::Box box = first[0].document.model.bounds();
  const auto home = tarnel_fe::viewport::nav::Camera::home(
      {{box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]}}, 1.0f);
  EXPECT_EQ(first[0].document.camera.elevation, 20.0f);
  // An exact float comparison: it holds only while the preview multiplies the home height for a
  // square view, aspect 1, by this same float factor.
  EXPECT_EQ(first[0].document.camera.height, home.height * 0.82f);
  EXPECT_EQ(first[0].document.camera.target, home.target);

  // A second call is the same list: a rebuild would have taken new document ids.
  const auto& second = model::previews();
  // The address alone would not show a list refilled in place, so the document id is compared as
  // well.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second[0].document.id, first[0].document.id);
  const auto later = tarnel_fe::state::document::Document::new_("Later", model::starters()[0].second);
  // Ids grow as documents are made, so a document made after the previews has a larger id than the
  // last of them.
  EXPECT_GT(later.id.value, second[2].document.id.value);
}

// Parts are set after construction, so a test decides the meshes itself and the builder passed to
// the model has nothing to do.
model::Model shell_scene_model(std::vector<model::Part> parts, std::vector<model::Feature> features = {}) {
  model::Model m = model::Model::new_(model::ModelKind::Design, {}, std::move(features), model::build_nothing);
  m.parts = std::move(parts);
  return m;
}

model::Part shell_scene_part(model::geom::Mesh3 mesh) {
  model::Part p;
  p.name = "P";
  p.mesh = std::move(mesh);
  return p;
}

TEST(ShellScene, BoundsAndPlaneRectangles) {
  const scene::Scene empty = scene::Scene::build(shell_scene_model({}), true);
  // With no parts the bounds fall back to a cube of ±60. The planes are then 144 on a side: the
  // span of 120 widened by 1.2.
  EXPECT_EQ(empty.bounds, (std::array<float, 6>{-60, -60, -60, 60, 60, 60}));
  ASSERT_EQ(empty.planes.size(), 3u);
  for (const auto& r : empty.planes) {
    EXPECT_EQ(r.ub - r.ua, 144);
    EXPECT_EQ(r.vb - r.va, 144);
  }
  // A flat 100 × 40 part: half sizes 60, 24 and the floor of 10.
  model::geom::Mesh3 flat;
  const std::array<model::geom::P3, 4> corners{{{0, 0, 0}, {100, 0, 0}, {100, 40, 0}, {0, 40, 0}}};
  const std::array<model::geom::Tri, 2> tris{{{0, 1, 2}, {0, 2, 3}}};
  flat.add_face(corners, tris);
  const scene::Scene s = scene::Scene::build(shell_scene_model({shell_scene_part(flat)}), true);
  // The edges come from scaled floats and are compared within 1e-4, while the plane kind has to
  // match exactly.
  const auto near_rect = [](const scene::PlaneRect& r, const scene::PlaneRect& want) {
    EXPECT_EQ(r.kind, want.kind);
    EXPECT_NEAR(r.ua, want.ua, 1e-4f);
    EXPECT_NEAR(r.va, want.va, 1e-4f);
    EXPECT_NEAR(r.ub, want.ub, 1e-4f);
    EXPECT_NEAR(r.vb, want.vb, 1e-4f);
  };
  // The part's centre is (50, 20, 0). Top spans x as 50 ± 60 and y as 20 ± 24. Front takes x with
  // z, and Right takes y with z, where the flat z extent gives 0 ± 10.
  near_rect(s.planes[0], {-10, -4, 110, 44, scene::RefPlane::Top});
  near_rect(s.planes[1], {-10, -10, 110, 10, scene::RefPlane::Front});
  near_rect(s.planes[2], {-4, -10, 44, 10, scene::RefPlane::Right});
  const scene::PlaneRect front{1, 2, 3, 4, scene::RefPlane::Front}, right{1, 2, 3, 4, scene::RefPlane::Right};
  // Corner 1 is (ub, va) and corner 3 is (ua, vb). Front puts u on x and v on z, giving (3, 0, 2);
  // Right puts u on y and v on z, giving (0, 1, 4).
  EXPECT_EQ(front.corners()[1], (scene::F3{3, 0, 2}));
  EXPECT_EQ(right.corners()[3], (scene::F3{0, 1, 4}));
  EXPECT_EQ(scene::Scene::build(shell_scene_model({shell_scene_part(flat)}), false).planes.size(), 0u);

  // Hidden and rolled-back parts have no geometry and no say in the bounds.
  auto hidden = shell_scene_part(flat);
  hidden.shown = false;
  // The small prism is 5 on each side and the two flat parts reach 100, so a part wrongly counted
  // would show in the bounds at once.
  auto rolled = shell_scene_model({shell_scene_part(model::geom::extrude(std::vector<model::geom::P2>{{0, 0}, {5, 0}, {5, 5}}, 0, 5)),
                                   shell_scene_part(flat), hidden},
                                  {model::Feature::new_(model::FeatureKind::Extrude, "E1", {0}),
                                   model::Feature::new_(model::FeatureKind::Extrude, "E2", {1})});
  // One feature row stays in effect: part 0 belongs to row 0 and remains, part 1 belongs to row 1
  // and drops out.
  rolled.rollback = 1;
  EXPECT_FALSE(scene::rolled_back(rolled, 0));
  EXPECT_TRUE(scene::rolled_back(rolled, 1));
  EXPECT_FALSE(scene::rolled_back(rolled, 2));  // listed by no row
  const scene::Scene r = scene::Scene::build(rolled, false);
  // Each part keeps its slot, empty when it has no geometry, so an index into the geometry is
  // still an index into the parts.
  ASSERT_EQ(r.geos.size(), 3u);
  EXPECT_TRUE(r.geos[0]);
  EXPECT_FALSE(r.geos[1]);
  EXPECT_FALSE(r.geos[2]);
  EXPECT_EQ(r.bounds, (std::array<float, 6>{0, 0, 0, 5, 5, 5}));
}

TEST(ShellScene, WeldedGeometryOfACube) {
  // Six faces, each with its own corner copies: 24 positions weld to 8, corner normals stay the face's own.
  const model::geom::Mesh3 cube = model::geom::extrude(std::vector<model::geom::P2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 1);
  const auto g = scene::PartGeo::from_mesh(cube);
  EXPECT_EQ(g.positions.size(), 8u);
  EXPECT_EQ(g.triangles.size(), 12u);
  EXPECT_EQ(g.faces, std::vector<std::uint32_t>(cube.face_ids.begin(), cube.face_ids.end()));
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    for (const auto& c : g.corner_normals[t]) {
      // Smoothing must not cross the cube's right-angled edges, although the welded corners are
      // shared by three faces.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], g.normals[t][k], 1e-6f);
    }
  }
  // Indices past the positions, non-finite positions and repeated corners drop their triangles.
  model::geom::Mesh3 bad = cube;
  bad.positions.push_back({NAN, 0, 0});
  const auto nan_at = static_cast<std::uint32_t>(bad.positions.size() - 1);
  // The cube's 24 positions and the added one make 25, so 99 is out of range, while nan_at is 24
  // and in range but not finite.
  bad.triangles.push_back({0, 1, 99});
  bad.triangles.push_back({0, 1, nan_at});
  bad.triangles.push_back({0, 0, 1});
  // Face ids run parallel to the triangles, so three bad triangles need three ids.
  bad.face_ids.insert(bad.face_ids.end(), {7, 7, 7});
  EXPECT_EQ(scene::PartGeo::from_mesh(bad).triangles.size(), 12u);
}

// A tessellated sphere: corner normals smoothed over the neighbours point along the radius.
TEST(ShellScene, SphereCornerNormalsAreRadial) {
  model::geom::Mesh3 sphere;
  const int rings = 24, segments = 48;
  const float pi = 3.14159265f;
  std::vector<model::geom::P3> points;
  for (int i = 0; i <= rings; ++i) {
    const float th = pi * float(i) / float(rings);
    for (int j = 0; j < segments; ++j) {
      const float ph = 2 * pi * float(j) / float(segments);
      points.push_back({10 * std::sin(th) * std::cos(ph), 10 * std::sin(th) * std::sin(ph), 10 * std::cos(th)});
    }
  }
  std::vector<model::geom::Tri> tris;
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      // The modulo closes the seam: column 48 is column 0 again.
      const auto at = [&](int a, int b) { return static_cast<std::uint32_t>(a * segments + (b % segments)); };
      tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  sphere.add_face(points, tris);
  const auto g = scene::PartGeo::from_mesh(sphere);
  // 24 × 48 × 2 gives 2304 triangles. At each pole 48 of them have two corners at one point up to
  // rounding, so losing those 96 still leaves 2208.
  ASSERT_GT(g.triangles.size(), 2000u);
  double worst = 1;
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      const auto& p = g.positions[g.triangles[t][k]];
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      const auto& n = g.corner_normals[t][k];
      // The dot product over the radius length is the cosine between normal and radius. The
      // smallest one is kept, so a single bad corner fails the test; 0.995 allows about 5.7°.
      worst = std::min<double>(worst, (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / len);
    }
  }
  EXPECT_GT(worst, 0.995);
}

}  // namespace
