// Legacy inside-face names: the tags a face name may carry under the older naming, and references settled
// onto the names the faces carry now.
#include <gtest/gtest.h>

#include <vector>

#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/inside_names.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part {
namespace {

using cadkernel::topo::naming::inside_tag;
using cadkernel::topo::naming::salted_tag;
using feature::FaceRef;
using feature::FeatureKind;
using testing::NX;
using testing::NY;
using testing::PX;
using testing::PZ;

TEST(LegacyNames, TagsInTheirOrder) {
  auto part = part::Part::new_();
  const auto plain = part.add("", FeatureKind::Import{});
  const auto shell1 = part.add("", FeatureKind::Shell{});
  FeatureKind::ThinExtrude thin_kind;
  const auto thin = part.add("", thin_kind);
  const auto shell2 = part.add("", FeatureKind::ShellMulti{});
  FeatureKind::ExtrudeEnds walled;
  walled.thin = feature::ThinWall{};
  const auto walled_id = part.add("", walled);
  const auto legacy = inside_names::Legacy::of(part.state);
  EXPECT_EQ(legacy.shells, (std::vector<std::uint64_t>{shell1, shell2}));

  const std::uint64_t t0 = salted_tag(7, thin);
  EXPECT_EQ(legacy.tags(thin, 7), (std::vector<std::uint64_t>{t0, salted_tag(salted_tag(inside_tag(t0), 0), shell1),
                                                              salted_tag(salted_tag(inside_tag(t0), 0), shell2),
                                                              salted_tag(inside_tag(7), thin)}));
  EXPECT_EQ(legacy.tags(walled_id, 7).size(), 4u);
  EXPECT_EQ(legacy.tags(plain, 7).size(), 3u);
  EXPECT_EQ(legacy.tags(999, 7).size(), 3u);  // no such feature: not thin-walled
  const inside_names::Legacy none{{}, &part.state};
  EXPECT_EQ(none.tags(plain, 7), (std::vector<std::uint64_t>{salted_tag(7, plain)}));
}

// A box named by Boss whose top face carries its legacy name under the shell; the shell now names it.
struct LegacyPart {
  part::Part part = part::Part::new_();
  std::uint64_t boss = part.add("Boss", FeatureKind::Import{});
  std::uint64_t shell = part.add("Shell 1", FeatureKind::Shell{});
  testing::NamedBox box = testing::named_box(boss, {0, 0, 0}, {10, 20, 30});
  FaceRef top = box.face(PZ);
  std::uint64_t inner = 0;
  part::NameMap names;
  std::vector<cadkernel::topo::Solid> bodies;

  LegacyPart() {
    for (std::size_t i = 0; i < box.body.faces.size(); ++i) names[box.body.faces[i].tag] = {boss, box.local[i], {}};
    inner = salted_tag(salted_tag(inside_tag(salted_tag(top.tag, boss)), 0), shell);
    for (auto& f : box.body.faces) {
      if (testing::outward(f).z > 0.5) f.tag = inner;
    }
    names[inner] = {shell, 55, {}};
    bodies = {box.body};
  }
  inside_names::Legacy legacy() const { return inside_names::Legacy::of(part.state); }
};

TEST(LegacyNames, SettlesFacesEdgesAndCorners) {
  LegacyPart p;
  const auto legacy = p.legacy();
  FaceRef face = p.top;
  face.hint = feature::Vec3{1, 2, 3};
  legacy.settle(p.bodies, p.names, {&face});
  EXPECT_EQ(face, (FaceRef{p.shell, 55, feature::Vec3{1, 2, 3}}));

  feature::EdgeRef edge{{p.box.face(NY), p.top}, {}};
  legacy.settle(p.bodies, p.names, {&edge});
  EXPECT_EQ(edge.faces[0], p.box.face(NY));
  EXPECT_EQ(edge.faces[1], (FaceRef{p.shell, 55, {}}));

  feature::VertexRef corner{{p.top, p.box.face(NX), p.box.face(NY)}, {}};
  legacy.settle(p.bodies, p.names, {&corner});
  EXPECT_EQ(corner.faces[0], (FaceRef{p.shell, 55, {}}));
  EXPECT_EQ(corner.faces[1], p.box.face(NX));

  // A current name stays; a feature id is left alone.
  FaceRef current = p.box.face(NX);
  legacy.settle(p.bodies, p.names, {&current});
  EXPECT_EQ(current, p.box.face(NX));
  std::uint64_t id = p.boss;
  legacy.settle(p.bodies, p.names, {&id});
  EXPECT_EQ(id, p.boss);
}

TEST(LegacyNames, UnsureReferencesStayAsTheyWere) {
  LegacyPart p;
  const auto legacy = p.legacy();
  // No bodies.
  FaceRef face = p.top;
  legacy.settle({}, p.names, {&face});
  EXPECT_EQ(face, p.top);
  // The matching face has no current name.
  auto unnamed = p.names;
  unnamed.erase(p.inner);
  legacy.settle(p.bodies, unnamed, {&face});
  EXPECT_EQ(face, p.top);
  // Two boxes: two edges match; without a hint nothing changes, with one the nearer wins.
  cadkernel::math::Transform moved;
  moved.t = {100, 0, 0};
  const std::vector<cadkernel::topo::Solid> two = {p.box.body, p.box.body.transformed(moved)};
  feature::EdgeRef edge{{p.top, p.box.face(PX)}, {}};
  const auto before = edge;
  legacy.settle(two, p.names, {&edge});
  EXPECT_EQ(edge, before);
  edge.hint = feature::Vec3{110, 10, 30};
  legacy.settle(two, p.names, {&edge});
  EXPECT_EQ(edge.faces[0], (FaceRef{p.shell, 55, {}}));
  EXPECT_EQ(edge.hint, (feature::Vec3{110, 10, 30}));
}

}  // namespace
}  // namespace ombric_part
