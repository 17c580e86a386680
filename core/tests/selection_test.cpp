// Selection picks and items against a small built part shown in a scene: a box and a cylinder made by
// feature 1, seen from the front. Candidates of GPU hits, finding picks in the scene, labels, anchors,
// flat normals, whether picks still hold, and the form references items stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace sel = ombric_core::selection;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_core::camera::Camera;
using ombric_core::scene::Scene;
using sel::Located;
using sel::Pick;
using sel::item::Item;
using sel::item::ItemKind;
using PT = ombric_part::schema::PickType;
using Ref = ombric_part::form::Ref;

// Ties a part, its mesh and a camera together, so a test can go from a mesh record to the solid's
// face or edge and on to the name the part gives it. The tests hold it const and change a copy of
// the scene instead.
struct ShownPart {
  pp::Part part = pp::Part::new_();
  std::uint64_t body = 0;
  Scene scene;
  Camera camera;

  // The result is put together by hand because the one feature is an empty Import. The order
  // matters: faces are tagged and stamped first, the bodies go into part.results next, and the
  // mesh names are filled in last, since they are asked of the part.
  ShownPart() {
    body = part.add("Box 1", fk::FeatureKind::Import{});
    // Counts on across both solids, so no two faces share a tag: the box's six faces take 100 to
    // 105 and the cylinder goes on from 106.
    std::uint64_t next_tag = 100;
    std::vector<std::uint64_t> stamped;
    // Takes the solid by value, so it can be tagged here and then moved into stamp_new. The tag
    // counter and the stamped list are captured by reference and carry over from one call to the
    // next.
    const auto stamp = [&](cadkernel::topo::Solid solid) {
      for (auto& f : solid.faces) f.tag = next_tag++;
      return pp::stamp_new(body, {}, std::move(solid), 0, stamped);
    };
    std::vector<cadkernel::topo::Solid> solids;
    // Three different side lengths, so a mix-up of directions shows in the numbers: x ends at 10,
    // y at 20 and z at 30.
    solids.push_back(stamp(*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30})));
    // Stands at x = 50, well clear of the box that ends at x = 10, so the two bodies share no
    // face, edge or vertex.
    solids.push_back(
        stamp(*cadkernel::ops::primitives::make_cylinder(Frame::new_({50, 0, 0}, {0, 0, 1}, {1, 0, 0}), 2.0, 8.0)));
    pp::FeatureResult made;
    made.feature_id = body;
    // The same solids, in the same order, go into the scene below. That is why the body and index
    // of a mesh record can be used directly on these bodies.
    made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(solids);
    made.stamped = stamped;
    // One key for each body, in the order of the bodies: the box is {body, 0} and the cylinder
    // {body, 1}. ItemToRef relies on this order.
    made.body_keys = {{body, 0}, {body, 1}};
    part.results.push_back(made);
    part.first_changed = 1;

    scene = Scene::from_solids(solids, {5, 5, 5});
    // Each record is named through its body and its index in that body. The helpers and tests
    // dereference these names, so this has to run after the result is in the part.
    for (auto& f : scene.mesh.faces) f.face = part.face_ref(f.body, f.index);
    for (auto& e : scene.mesh.edges) e.edge = part.edge_ref(e.body, e.index);
    camera.set_view(ombric_core::camera::StandardView::Front);
    // The middle of the box: half of 10, 20 and 30.
    camera.target = {5, 10, 15};
    camera.view_height = 600.0;  // one model unit per pixel
    // The 600 px of height must stay equal to view_height. With that scale the box's upright edge,
    // 30 units long, is 30 px on the screen, and the pixel offsets in the tests can be read as
    // model units.
    camera.size_px = {800, 600};
  }

  // Reads from the last result, so i is the body number found in a mesh record: 0 for the box, 1
  // for the cylinder. There is no range check.
  const cadkernel::topo::Solid& solid(std::size_t i) const { return (*part.results.back().bodies)[i]; }

  // The first face record of the box with a flat surface whose normal points along n.
  std::size_t box_face(Vec3 n) const {
    // The dot product keeps its sign, so the opposite face gives -1 and is passed over. The limit
    // of 0.99 leaves room for rounding, and no other side of the box comes near it, as those give
    // 0. One corner of the first triangle is enough because the face is flat.
    for (std::size_t i = 0; i < scene.mesh.faces.size(); ++i) {
      const auto& f = scene.mesh.faces[i];
      if (f.body != 0) continue;
      const auto* plane = std::get_if<cadkernel::geom::surface::Surface::Plane>(&solid(0).faces[f.index].surface.kind);
      if (plane != nullptr && scene.mesh.normals[f.first][0].dot(n) > 0.99) return i;
    }
    // The size stands for "none found" and is no valid index, so a test can check it with
    // ASSERT_LT before reading the record.
    return scene.mesh.faces.size();
  }
  // The cylinder also has flat end faces, so the body number alone is not enough: the surface kind
  // picks out the curved wall.
  std::size_t wall_face() const {
    for (std::size_t i = 0; i < scene.mesh.faces.size(); ++i)
      if (scene.mesh.faces[i].body == 1 &&
          std::holds_alternative<cadkernel::geom::surface::Surface::Cylinder>(
              solid(1).faces[scene.mesh.faces[i].index].surface.kind))
        return i;
    return scene.mesh.faces.size();
  }
  // An edge line record of the box whose edge runs along the direction.
  std::size_t box_edge_along(Vec3 d) const {
    // Four box edges run along each axis, and the first in mesh order is returned. Lines without a
    // name are skipped because callers dereference the edge name.
    for (std::size_t i = 0; i < scene.mesh.edges.size(); ++i) {
      const auto& line = scene.mesh.edges[i];
      if (line.body != 0 || !line.edge) continue;
      const auto& e = solid(0).edges[line.index];
      const Vec3 run = solid(0).vertex(e.v1) - solid(0).vertex(e.v0);
      // The run is made unit length first, or a 30 long edge would pass the limit at a wide slant.
      // The absolute value accepts an edge stored in either direction.
      if (std::abs(run.unit().dot(d)) > 0.999) return i;
    }
    return scene.mesh.edges.size();
  }
};

TEST(ItemKindWords, CountsReadInTheSingularForOne) {
  struct CountCase {
    ItemKind kind;
    std::uint64_t n;
    std::string want;
  };
  // Zero takes the plural like any number but 1. The rows include plurals that adding an s would
  // get wrong: vertices, axes, bodies, entities and sketches.
  const std::vector<CountCase> cases = {
      {ItemKind::Vertex, 1, "1 vertex"}, {ItemKind::Vertex, 0, "0 vertices"},   {ItemKind::Axis, 2, "2 axes"},
      {ItemKind::Body, 5, "5 bodies"},   {ItemKind::Entity, 3, "3 entities"},   {ItemKind::Sketch, 2, "2 sketches"},
      {ItemKind::Face, 1, "1 face"},     {ItemKind::Dimension, 12, "12 dimensions"},
  };
  for (const auto& c : cases) EXPECT_EQ(sel::item::count(c.kind, c.n), c.want);
}

TEST(PickCandidates, FaceHitsAndOutOfRangeIndices) {
  const ShownPart p;
  const std::size_t top = p.box_face({0, 0, 1});
  ASSERT_LT(top, p.scene.mesh.faces.size());
  // Kind 0 with the record's index. The cursor is at (0, 0), away from the box in the middle of
  // the view, and the face is still offered, so a face hit does not depend on the cursor.
  const auto picks = Pick::candidates(p.part, p.scene, p.camera, 0, top, 0, 0);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], Pick(Pick::Face{*p.scene.mesh.faces[top].face}));
  // Any kind but 1 is a face id.
  EXPECT_EQ(Pick::candidates(p.part, p.scene, p.camera, 7, top, 0, 0).size(), 1u);
  // An index equal to the size is the first one out of range. It must give an empty list for faces
  // and, with kind 1, for edges.
  EXPECT_TRUE(Pick::candidates(p.part, p.scene, p.camera, 0, p.scene.mesh.faces.size(), 0, 0).empty());
  EXPECT_TRUE(Pick::candidates(p.part, p.scene, p.camera, 1, p.scene.mesh.edges.size(), 0, 0).empty());
  Scene unnamed = p.scene;
  // Without a name there is nothing a pick could refer to, so the hit yields no candidate at all.
  unnamed.mesh.faces[top].face.reset();
  EXPECT_TRUE(Pick::candidates(p.part, unnamed, p.camera, 0, top, 0, 0).empty());
}

TEST(PickCandidates, EdgeHitsOfferTheNearEndVertexFirst) {
  const ShownPart p;
  const std::size_t record = p.box_edge_along({0, 0, 1});  // upright on the screen
  ASSERT_LT(record, p.scene.mesh.edges.size());
  const auto& line = p.scene.mesh.edges[record];
  const auto& edge = p.solid(0).edges[line.index];
  // The pixel of the edge's first vertex. The cursor positions below are measured from it.
  const auto start = p.camera.project(p.solid(0).vertex(edge.v0));
  const Pick edge_pick = Pick::Edge{*line.edge};
  const Pick start_pick = Pick::Vertex{*p.part.vertex_ref(0, edge.v0)};

  // Sideways from the start vertex, so the other end (30 px away) never competes.
  auto picks = Pick::candidates(p.part, p.scene, p.camera, 1, record, start.x + 7.999, start.y);
  // Within reach of the vertex both are offered, the vertex in front. This check and the next
  // bracket the reach: 7.999 px is still near, 8.01 px is not.
  EXPECT_EQ(picks, (std::vector<Pick>{start_pick, edge_pick}));
  picks = Pick::candidates(p.part, p.scene, p.camera, 1, record, start.x + 8.01, start.y);
  EXPECT_EQ(picks, (std::vector<Pick>{edge_pick}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN makes every distance comparison false, so no vertex counts as near, but the edge that was
  // hit is still offered.
  picks = Pick::candidates(p.part, p.scene, p.camera, 1, record, nan, start.y);
  EXPECT_EQ(picks, (std::vector<Pick>{edge_pick}));
  // A scene of another feature's bodies offers no vertex.
  Scene before = p.scene;
  // The cursor sits exactly on the vertex in the check below, so distance cannot be what leaves it
  // out.
  before.aux = p.body;
  EXPECT_EQ(Pick::candidates(p.part, before, p.camera, 1, record, start.x, start.y), (std::vector<Pick>{edge_pick}));
  // An edge line without a name gives its vertex alone.
  Scene unnamed = p.scene;
  // The vertex name comes from the part, not from the edge line, so it outlives the loss of the
  // edge name.
  unnamed.mesh.edges[record].edge.reset();
  EXPECT_EQ(Pick::candidates(p.part, unnamed, p.camera, 1, record, start.x, start.y),
            (std::vector<Pick>{start_pick}));
}

TEST(PickCandidates, EndsAtEqualDistancesGiveTheStart) {
  // An edge along the view direction: both ends land on one pixel.
  const ShownPart p;
  const std::size_t record = p.box_edge_along({0, 1, 0});
  ASSERT_LT(record, p.scene.mesh.edges.size());
  const auto& line = p.scene.mesh.edges[record];
  const auto& edge = p.solid(0).edges[line.index];
  const auto start = p.camera.project(p.solid(0).vertex(edge.v0));
  const auto end = p.camera.project(p.solid(0).vertex(edge.v1));
  // Makes sure the two ends really coincide on the screen; otherwise the check below would not be
  // about a tie.
  ASSERT_NEAR(start.x, end.x, 1e-9);
  ASSERT_NEAR(start.y, end.y, 1e-9);
  // An offset of (3, 4) is 5 px from both ends, inside the vertex reach of about 8 px, so both
  // qualify and the tie goes to v0.
  const auto picks = Pick::candidates(p.part, p.scene, p.camera, 1, record, start.x + 3, start.y + 4);
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0], Pick(Pick::Vertex{*p.part.vertex_ref(0, edge.v0)}));
}

TEST(PickLocate, RecordsAndPositionsInTheShownBodies) {
  const ShownPart p;
  const std::size_t top = p.box_face({0, 0, 1});
  const Pick face = Pick::Face{*p.scene.mesh.faces[top].face};
  // Faces and edges are located as the index of their mesh record, a vertex as its position in the
  // solid.
  EXPECT_EQ(face.locate(p.part, p.scene), Located(Located::Face{top}));
  const std::size_t record = p.box_edge_along({0, 0, 1});
  const Pick edge = Pick::Edge{*p.scene.mesh.edges[record].edge};
  EXPECT_EQ(edge.locate(p.part, p.scene), Located(Located::Edge{record}));
  const auto corner = p.part.vertex_ref(0, 3);
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(Pick(Pick::Vertex{*corner}).locate(p.part, p.scene), Located(Located::Vertex{p.solid(0).vertex(3)}));
  // Lost, or looked for in the bodies before the feature that made it.
  EXPECT_EQ(Pick(Pick::Face{fk::FaceRef{p.body, 424242, {}}}).locate(p.part, p.scene), Located{});
  Scene before = p.scene;
  // The scene now stands for the bodies before this feature, where its face does not exist yet. An
  // empty Located means the pick was not found.
  before.aux = p.body;
  EXPECT_EQ(face.locate(p.part, before), Located{});
  before.aux = 999;  // no such feature
  EXPECT_EQ(face.locate(p.part, before), Located{});
}

TEST(PickAnchor, MeanCornerMiddlePointOrVertex) {
  const ShownPart p;
  const std::size_t top = p.box_face({0, 0, 1});
  const auto& patch = p.scene.mesh.faces[top];
  Vec3 sum;
  std::size_t corners = 0;
  // Averages over triangle corners, not over distinct vertices, so a corner shared by two
  // triangles counts twice. For the 10 by 20 top split into two triangles, the diagonal's ends
  // count twice and the others once, which still gives (5, 10).
  for (std::size_t t = patch.first; t < patch.end; ++t)
    for (const auto i : p.scene.mesh.triangles[t]) {
      sum = sum + p.scene.mesh.positions[i];
      ++corners;
    }
  const auto anchor = Pick(Pick::Face{*patch.face}).anchor(p.part, p.scene);
  ASSERT_TRUE(anchor.has_value());
  const Vec3 mean = sum / static_cast<double>(corners);
  EXPECT_NEAR(anchor->x, mean.x, 1e-5);
  EXPECT_NEAR(anchor->y, mean.y, 1e-5);
  // The whole face lies at z = 30, so the mean does too, however it is split into triangles.
  EXPECT_NEAR(anchor->z, 30.0, 1e-5);

  const std::size_t record = p.box_edge_along({0, 0, 1});
  const auto edge_anchor = Pick(Pick::Edge{*p.scene.mesh.edges[record].edge}).anchor(p.part, p.scene);
  ASSERT_TRUE(edge_anchor.has_value());
  const auto& e = p.solid(0).edges[p.scene.mesh.edges[record].index];
  // The edge runs along z, so x is the same all the way. For z only the range 0 to 30 is checked,
  // because the middle point depends on how many points the line was drawn with.
  EXPECT_NEAR(edge_anchor->x, p.solid(0).vertex(e.v0).x, 1e-5);
  EXPECT_GE(edge_anchor->z, 0.0 - 1e-5);
  EXPECT_LE(edge_anchor->z, 30.0 + 1e-5);
  Scene hidden = p.scene;
  // The edge keeps its name and its record, but with an empty range it has no drawn points to take
  // a middle from, so there is no anchor.
  hidden.edge_ranges[record] = {};
  EXPECT_FALSE(Pick(Pick::Edge{*p.scene.mesh.edges[record].edge}).anchor(p.part, hidden).has_value());

  const auto corner = *p.part.vertex_ref(0, 2);
  // Compared without a tolerance, unlike the anchors taken from the mesh: a vertex anchor is the
  // solid's own position.
  EXPECT_EQ(Pick(Pick::Vertex{corner}).anchor(p.part, p.scene), p.solid(0).vertex(2));
  EXPECT_FALSE(Pick(Pick::Face{fk::FaceRef{p.body, 424242, {}}}).anchor(p.part, p.scene).has_value());
}

TEST(PickFaceNormal, FlatFacesOnly) {
  const ShownPart p;
  const auto top = Pick(Pick::Face{*p.scene.mesh.faces[p.box_face({0, 0, 1})].face}).face_normal(p.part, p.scene);
  ASSERT_TRUE(top.has_value());
  EXPECT_NEAR(top->z, 1.0, 1e-6);
  // The length is held to a much tighter bound than the direction above, so a normal that is only
  // roughly of unit length would fail.
  EXPECT_NEAR(top->length(), 1.0, 1e-12);
  // A curved wall has no single normal, and an edge has none either. Both give an empty result
  // rather than some normal from the mesh.
  EXPECT_FALSE(Pick(Pick::Face{*p.scene.mesh.faces[p.wall_face()].face}).face_normal(p.part, p.scene).has_value());
  const std::size_t record = p.box_edge_along({0, 0, 1});
  EXPECT_FALSE(Pick(Pick::Edge{*p.scene.mesh.edges[record].edge}).face_normal(p.part, p.scene).has_value());
}

TEST(PickLabel, NamedByTheFeaturesOfTheFaces) {
  const ShownPart p;
  const fk::FaceRef a{p.body, 1, {}};
  // The part has no feature 77, so its place in a label reads "?".
  const fk::FaceRef gone{77, 1, {}};
  EXPECT_EQ(Pick(Pick::Face{a}).label(p.part), "Face of Box 1");
  EXPECT_EQ(Pick(Pick::Edge{{{a, gone}, {}}}).label(p.part), "Edge between Box 1 and ?");
  // The first face names the vertex: with gone in front the label is "?", although the other two
  // faces belong to Box 1.
  EXPECT_EQ(Pick(Pick::Vertex{{{gone, a, a}, {}}}).label(p.part), "Vertex of ?");
}

TEST(PickHolds, StillNamesWhatItNamed) {
  const ShownPart p;
  const auto face = *p.part.face_ref(0, 0);
  EXPECT_TRUE(Pick(Pick::Face{face}).holds(p.part));
  auto moved_hint = face;
  // The hint is far from the box, yet the pick holds, because the feature and the face number are
  // enough to find the face.
  moved_hint.hint = Vec3{100, 100, 100};
  EXPECT_TRUE(Pick(Pick::Face{moved_hint}).holds(p.part));
  EXPECT_TRUE(Pick(Pick::Edge{*p.part.edge_ref(0, 0)}).holds(p.part));
  EXPECT_TRUE(Pick(Pick::Vertex{*p.part.vertex_ref(0, 0)}).holds(p.part));
  EXPECT_FALSE(Pick(Pick::Face{fk::FaceRef{p.body, 424242, {}}}).holds(p.part));
  // The same face asked of an empty part: whether a pick holds depends on the part given, not on
  // the pick alone.
  EXPECT_FALSE(Pick(Pick::Face{face}).holds(pp::Part::new_()));
}

TEST(ItemToRef, ReferencesAndTheSlotsTheyFit) {
  const ShownPart p;
  using sel::item::PlaneItem;
  const auto face = *p.part.face_ref(0, 0);
  const auto edge = *p.part.edge_ref(0, 0);
  const ombric_part::region::RegionKey key{{{4, 0}}};

  EXPECT_EQ(Item(Item::Pick{Pick::Face{face}}).to_ref(p.part), Ref(Ref::Face{face}));
  EXPECT_EQ(Item(Item::Plane{PlaneItem::Datum{3}}).to_ref(p.part),
            Ref(Ref::Placement{fk::Placement::Datum{3}}));
  // The named plane has to come out as the same placement that index 2 gives.
  EXPECT_EQ(Item(Item::Plane{PlaneItem::Standard{ombric_core::form::StandardPlane::Right}}).to_ref(p.part),
            Ref(Ref::Placement{ombric_core::form::StandardPlane::placement(2)}));
  EXPECT_EQ(Item(Item::Sketch{4}).to_ref(p.part), Ref(Ref::Feature{4}));
  EXPECT_EQ(Item(Item::Region{4, key}).to_ref(p.part), Ref(Ref::Section{4, key}));
  // A body is referred to through one of its faces: the key {p.body, 1} leads to the second body,
  // the cylinder, and the reference holds that body's face 0.
  EXPECT_EQ(Item(Item::Body{{p.body, 1}}).to_ref(p.part), Ref(Ref::Body{*p.part.face_ref(1, 0)}));
  // No body has this key. In the next check the key is a good one but the part is empty. Both give
  // no reference instead of failing.
  EXPECT_EQ(Item(Item::Body{{p.body, 7}}).to_ref(p.part), std::nullopt);
  EXPECT_EQ(Item(Item::Body{{p.body, 0}}).to_ref(pp::Part::new_()), std::nullopt);
  EXPECT_EQ(Item(Item::Axis{ombric_core::form::WorldAxis::Z}).to_ref(p.part), std::nullopt);

  // The list names each type the item fits; any type left out must be refused.
  struct FitCase {
    Item item;
    std::vector<PT> fits;
  };
  // The kind of pick decides, not its geometry: the box has only flat faces and straight edges,
  // yet they fit CylindricalFace and CircularEdge. Feature 3 and datum 3 fit though the part has
  // one feature only, while a body whose key is not found fits nothing.
  const std::vector<FitCase> cases = {
      {Item::Pick{Pick::Face{face}}, {PT::Face, PT::CylindricalFace, PT::Entity}},
      {Item::Pick{Pick::Edge{edge}}, {PT::Edge, PT::StraightEdge, PT::CircularEdge, PT::Entity}},
      {Item::Pick{Pick::Vertex{*p.part.vertex_ref(0, 0)}}, {PT::Vertex, PT::Entity}},
      {Item::Plane{PlaneItem::Datum{3}}, {PT::Plane}},
      {Item::Feature{3}, {PT::Sketch, PT::Plane, PT::Path, PT::Feature}},
      {Item::Sketch{3}, {PT::Sketch, PT::Plane, PT::Path, PT::Feature}},
      {Item::Region{4, key}, {PT::Section}},
      {Item::Body{{p.body, 0}}, {PT::Body}},
      {Item::Body{{p.body, 9}}, {}},
      {Item::Axis{ombric_core::form::WorldAxis::X}, {}},
      {Item::Parameter{"width"}, {}},
      {Item::Mate{1}, {}},
  };
  for (const auto& c : cases) {
    // Walks the types by number, so it counts on Entity being the last one. A type added after it
    // would not be tried.
    for (std::uint8_t t = 0; t <= static_cast<std::uint8_t>(PT::Entity); ++t) {
      const PT type = static_cast<PT>(t);
      const bool want = std::ranges::find(c.fits, type) != c.fits.end();
      // The plus turns the 8-bit number into an int, which prints as digits and not as a
      // character.
      EXPECT_EQ(c.item.fits(p.part, type), want) << "item " << c.item.value.index() << " type " << +t;
    }
  }
}

}  // namespace
