// The display mesh of a part's bodies: tolerances, renumbering against the kernel's own meshes, face patches
// with names that resolve back and colours in their order, the stop flag, and meshing without one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/panic.hpp"
#include "built_part.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part {
namespace {

using cadkernel::control::Control;
using cadkernel::topo::Solid;
using display::DisplayMesh;
using part::Part;
using part::Rgb;
using testing::built_push;

// The argument shifts the cylinder along x, so several bodies can stand apart in one part.
Solid mesh_cylinder(double x) {
  cadkernel::math::Frame f;
  f.o = {x, 0, 0};
  return *cadkernel::ops::primitives::make_cylinder(f, 4.0, 6.0);
}

// Feature 1 built into two bodies: a named box keyed 1.0 and an unnamed cylinder keyed 1.1.
Part mesh_two_bodies() {
  auto part = Part::new_();
  // The feature has to exist first, because the body keys 1.0 and 1.1 below refer to it by its id
  // 1.
  part.add("", feature::FeatureKind());
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 10, 10});
  // The names handed over belong to the box alone, which leaves the cylinder's faces without any.
  built_push(part, {box.body, mesh_cylinder(30)}, {{1, 0}, {1, 1}}, box.local);
  return part;
}

DisplayMesh mesh_of(const Part& part, double tolerance) {
  auto made = part.display_mesh_with(Control{}, tolerance);
  // A failure panics with the kernel's text instead of returning an empty mesh, which a comparison
  // might accept.
  if (!made) base::panic(made.error().display());
  return std::move(*made);
}

// Every invariant the viewer relies on.
void expect_sound(const DisplayMesh& m) {
  // The fatal checks return from this helper alone, so the calling test carries on after a failure
  // here.
  ASSERT_EQ(m.normals.size(), m.triangles.size());
  for (const auto& t : m.triangles) {
    for (const auto c : t) ASSERT_LT(c, m.positions.size());
  }
  for (const auto& e : m.edges) {
    for (const auto p : e.points) ASSERT_LT(p, m.positions.size());
  }
  // The patches have to tile the triangle list without gaps or overlaps: [0, 2) followed by [2, 4)
  // passes, [0, 2) followed by [3, 4) does not. The last end must equal the number of triangles.
  std::size_t next = 0;
  for (std::size_t i = 0; i < m.faces.size(); ++i) {
    const auto& f = m.faces[i];
    EXPECT_EQ(f.first, next) << i;
    EXPECT_LT(f.first, f.end) << i;
    next = f.end;
    if (i == 0) continue;
    // Bodies come in rising order, and face numbers rise strictly within a body, so no face can
    // have two patches.
    EXPECT_LE(m.faces[i - 1].body, f.body) << i;
    if (m.faces[i - 1].body == f.body) {
      EXPECT_LT(m.faces[i - 1].index, f.index) << i;
    }
  }
  EXPECT_EQ(next, m.triangles.size());
}

TEST(DisplayMesh, NothingBuiltGivesAnEmptyMeshAndNoBodyMesh) {
  auto part = Part::new_();
  part.add("", feature::FeatureKind());
  EXPECT_EQ(mesh_of(part, 0.001), DisplayMesh{});
  // Asking for a body that is not there succeeds with no mesh; an error would make value() throw.
  EXPECT_EQ(part.display_mesh_for_with(0, Control{}, 0.001).value(), std::nullopt);
  const auto built = mesh_two_bodies();
  // Two bodies have the indices 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(built.display_mesh_for_with(2, Control{}, 0.001).value(), std::nullopt);
  EXPECT_TRUE(built.display_mesh_for_with(1, Control{}, 0.001).value().has_value());
}

TEST(DisplayMesh, ChordFollowsTheBodysSizeAndTheToleranceItsRange) {
  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {3, 4, 12});  // diagonal 13
  const double inf = std::numeric_limits<double>::infinity();
  // The chord is the tolerance times the diagonal: 0.001 × 13 = 0.013. Zero, negative, infinite
  // and NaN tolerances fall back to 0.001. Positive ones below 1e-6 are raised to it, so 1e-9
  // gives 1e-6 × 13 = 1.3e-5.
  const struct {
    double tolerance;
    double chord;
  } rows[] = {{0.001, 0.013}, {0.0, 0.013},   {-0.5, 0.013}, {std::nan(""), 0.013},
              {inf, 0.013},   {-inf, 0.013},  {1e-9, 1.3e-5}, {1e-6, 1.3e-5},
              {0.01, 0.13},   {2e-6, 2.6e-5}};
  for (const auto& row : rows) {
    const auto p = display::mesh_params(box, row.tolerance);
    EXPECT_NEAR(p.chord, row.chord, 1e-15) << row.tolerance;
    EXPECT_EQ(p.angle, 0.35);
  }
  // No vertices, or too small for the floor: one unit in the last place below 1e-5.
  EXPECT_EQ(display::mesh_params(Solid{}, 0.001).chord, 9.999999999999999e-6);
  // The diagonal is about 0.0017, so at 1e-6 the chord would be near 1.7e-9. The floor takes over
  // and gives the same number as a solid without vertices.
  const Solid speck = *cadkernel::ops::primitives::make_box({0, 0, 0}, {0.001, 0.001, 0.001});
  EXPECT_EQ(display::mesh_params(speck, 1e-6).chord, 9.999999999999999e-6);

  // The whole mesh follows the same rule.
  auto part = Part::new_();
  part.add("", feature::FeatureKind());
  built_push(part, {mesh_cylinder(0)}, {{1, 0}});
  const DisplayMesh usual = mesh_of(part, 0.001);
  for (const double t : {0.0, -0.5, std::nan(""), inf}) EXPECT_EQ(mesh_of(part, t), usual) << t;
  // The curved wall is what makes this work: a finer chord needs more triangles there, while the
  // flat faces of a box would gain none.
  EXPECT_LT(usual.triangles.size(), mesh_of(part, 0.0002).triangles.size());
}

TEST(DisplayMesh, BodiesRenumberedAfterEachOtherAgainstTheKernelMeshes) {
  const auto part = mesh_two_bodies();
  const DisplayMesh m = mesh_of(part, 0.001);
  expect_sound(m);
  const auto& bodies = *part.results.back().bodies;
  // The kernel's own meshes at the chord the tolerance asks for: relative to each body's size.
  std::vector<cadkernel::tess::Mesh> kernel;
  // The second number repeats the fixed angle that mesh_params gives. Both parameters must match
  // for the triangles to be comparable one by one.
  for (const auto& b : bodies) kernel.push_back(cadkernel::tess::tessellate(b, {0.001 * b.size(), 0.35}));
  ASSERT_EQ(m.positions.size(), kernel[0].positions.size() + kernel[1].positions.size());
  // Corners of the second body are shifted by the number of points in the first, since the display
  // mesh keeps the points of both in one list.
  const auto base = static_cast<std::uint32_t>(kernel[0].positions.size());
  for (std::size_t b = 0; b < 2; ++b) {
    // Triangles per face, and the same triangles up to order within one face.
    for (const auto& f : m.faces) {
      if (f.body != b) continue;
      // Kernel triangles are picked by face in the order they occur: with faces 0, 1, 0 the patch
      // of face 0 holds triangles 0 and 2. The vectors are compared element by element, so that
      // order within a face has to survive the regrouping.
      std::vector<std::array<std::uint32_t, 3>> expected;
      for (std::size_t t = 0; t < kernel[b].triangles.size(); ++t) {
        if (kernel[b].face_of[t] != f.index) continue;
        auto tri = kernel[b].triangles[t];
        for (auto& c : tri) c += b == 0 ? 0 : base;
        expected.push_back(tri);
      }
      const std::vector<std::array<std::uint32_t, 3>> got(m.triangles.begin() + static_cast<std::ptrdiff_t>(f.first),
                                                          m.triangles.begin() + static_cast<std::ptrdiff_t>(f.end));
      EXPECT_EQ(got, expected) << b << " face " << f.index;
    }
  }
  // The second body's corners all lie past the first body's points and carry body index 1.
  std::size_t second = 0;
  for (const auto& f : m.faces) {
    if (f.body != 1) continue;
    ++second;
    for (std::size_t t = f.first; t < f.end; ++t) {
      for (const auto c : m.triangles[t]) EXPECT_GE(c, base);
    }
  }
  // The count makes sure the loop above had patches to look at and that no face of the second body
  // is missing.
  EXPECT_EQ(second, bodies[1].faces.size());
  std::size_t edges_of_second = 0, vertices_of_second = 0;
  for (const auto& e : m.edges) {
    if (e.body == 1) {
      ++edges_of_second;
      for (const auto p : e.points) EXPECT_GE(p, base);
    }
  }
  for (const auto& v : m.vertices) {
    if (v.body != 1) continue;
    // A vertex keeps its index within its own body, without the shift that the mesh points get.
    EXPECT_EQ(v.position, bodies[1].vertices[v.index]);
    ++vertices_of_second;
  }
  EXPECT_EQ(edges_of_second, bodies[1].edges.size());
  EXPECT_EQ(vertices_of_second, bodies[1].vertices.size());
  // One body alone is the same as its share of the whole.
  const DisplayMesh first = part.display_mesh_for_with(0, Control{}, 0.001).value().value();
  EXPECT_EQ(first.positions.size(), base);
  // The first six patches are those of the box. Body 0 starts at triangle 0 in the whole mesh too,
  // so its ranges agree without any shift.
  EXPECT_EQ(first.faces, std::vector<display::FacePatch>(m.faces.begin(), m.faces.begin() + 6));
}

TEST(DisplayMesh, NamesOfFacesEdgesAndVerticesResolveBack) {
  const auto built = testing::fillet_shell();
  const DisplayMesh m = mesh_of(built.part, 0.001);
  expect_sound(m);
  const auto& bodies = *built.part.results.back().bodies;
  // The part's single body has to give one patch for each of its faces, rounded ones included.
  ASSERT_EQ(m.faces.size(), built.filleted.faces.size());
  for (const auto& f : m.faces) {
    ASSERT_TRUE(f.face) << f.index;
    const auto found = refs::resolve_face(bodies, *f.face);
    ASSERT_TRUE(found) << found.error();
    // Going from index to name and back must land on the same body and face. A name that fitted
    // another face would resolve but give a different index.
    EXPECT_EQ(*found, (refs::Found{f.body, f.index}));
    EXPECT_EQ(f.face->hint, refs::face_hint(bodies[0], f.index));
  }
  std::size_t named_edges = 0;
  for (const auto& e : m.edges) {
    // An edge may lack a name, so those are skipped here; the count after the loop demands names
    // on more than half of the edges.
    if (!e.edge) continue;
    ++named_edges;
    const auto found = refs::resolve_edge(bodies, *e.edge);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, (refs::Found{e.body, e.index}));
  }
  EXPECT_GT(named_edges, built.filleted.edges.size() / 2);
  for (const auto& v : m.vertices) {
    // Vertex names are compared with what the part itself gives for that index, not resolved back.
    EXPECT_EQ(v.vertex, built.part.vertex_ref(v.body, v.index));
  }
}

TEST(DisplayMesh, ColoursFaceThenBodyThenFeature) {
  auto part = Part::new_();
  part.add("", feature::FeatureKind());
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 10, 10});
  // 1.0 the named box, 1.1 a cylinder of no names, and a third body without a key.
  built_push(part, {box.body, mesh_cylinder(30), mesh_cylinder(60)}, {{1, 0}, {1, 1}}, box.local);
  const Rgb red{200, 0, 0}, green{0, 200, 0}, blue{0, 0, 200};
  ASSERT_TRUE(part.set_feature_color(1, blue));
  const DisplayMesh plain = mesh_of(part, 0.001);
  // The feature's colour reaches the named box alone. The cylinder stays uncoloured although its
  // key 1.1 belongs to the same feature.
  for (const auto& f : plain.faces) EXPECT_EQ(f.color, f.body == 0 ? std::optional(blue) : std::nullopt) << f.body;

  ASSERT_TRUE(part.set_body_color({1, 0}, green));
  // A body colour goes by the body's key, so it reaches the cylinder even though its faces have no
  // names.
  ASSERT_TRUE(part.set_body_color({1, 1}, green));
  ASSERT_TRUE(part.set_face_color(box.face(testing::PZ), red));
  const auto top = testing::built_face(box.body, box.face(testing::PZ));
  const DisplayMesh coloured = mesh_of(part, 0.001);
  for (const auto& f : coloured.faces) {
    // The face colour wins on the top of the box, and the body colour covers the feature's blue on
    // the rest. The third body has no key and stays without a colour.
    const auto want = f.body == 0 && f.index == top ? std::optional(red)
                      : f.body < 2                  ? std::optional(green)
                                                    : std::nullopt;
    EXPECT_EQ(f.color, want) << f.body << " " << f.index;
  }
}

TEST(DisplayMesh, RaisedStopFlagGivesCancelledAndNoMesh) {
  const auto part = mesh_two_bodies();
  Control stopped;
  // The flag is raised before meshing starts, so the outcome does not depend on timing.
  stopped.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto made = part.display_mesh_with(stopped, 0.001);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().is_cancelled());
  EXPECT_TRUE(part.display_mesh_for_with(1, stopped, 0.001).error().is_cancelled());
  DisplayMesh grown = mesh_of(part, 0.001);
  const DisplayMesh before = grown;
  // A stopped append must leave the mesh it was given untouched, without points or patches of a
  // half-added body.
  EXPECT_FALSE(part.append_mesh(grown, 2, std::nullopt, mesh_cylinder(0), stopped, 0.001));
  EXPECT_EQ(grown, before);
}

TEST(DisplayMesh, WithoutStopFlagErrorsGoBackAndOnlyAStopIsInternal) {
  const auto part = mesh_two_bodies();
  const auto shown = part.display_mesh_shown(0.001);
  EXPECT_EQ(shown.mesh, mesh_of(part, 0.001));
  EXPECT_TRUE(shown.problems.empty());

  // An ordinary kernel error passes through unchanged for the caller to report.
  const auto failed = display::unstoppable(std::unexpected(cadkernel::Error::failed("face 3 would not mesh")));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), cadkernel::Error::failed("face 3 would not mesh"));
  EXPECT_EQ(display::unstoppable(DisplayMesh{}).value(), DisplayMesh{});
  // Without a stop flag nothing can ask for a stop, so a cancelled result means a broken
  // invariant. It is thrown as an internal error instead of being returned.
  try {
    (void)display::unstoppable(std::unexpected(cadkernel::Error::cancelled()));
    ADD_FAILURE() << "a stop without a stop flag went unnoticed";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "internal error: entered unreachable code: an operation without a stop flag stopped: stopped");
  }
}

}  // namespace
}  // namespace ombric_part
