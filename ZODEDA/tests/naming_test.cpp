// Face tags on whole bodies, tag lookup and vertex names.
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "cadkernel/topo/naming.hpp"
#include "support/hand_built.hpp"

namespace {

using namespace cadkernel::support;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using namespace cadkernel::topo::naming;

TEST(Naming, TagSolidChangesOnlyTags) {
  Solid s = hand_box({0, 0, 0}, {1, 1, 1});
  // With every tag at zero the new tag depends on the salt alone, so all six faces share one
  // expected value.
  for (auto& f : s.faces) f.tag = 0;
  const Solid a = tag_solid(s, 0);
  const Solid b = tag_solid(s, 0);
  const Solid c = tag_solid(s, 12345);
  ASSERT_EQ(a.faces.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(a.faces[i].tag, 0xE220A8397B1DCDAFull);
    EXPECT_EQ(b.faces[i].tag, a.faces[i].tag);
    // The salt is rotated and combined with a constant before mixing. For salt 0 the rotation
    // contributes nothing and the constant alone yields the value expected two lines earlier.
    EXPECT_EQ(c.faces[i].tag, mix(std::rotl(12345ull, 29) ^ 0x9E3779B97F4A7C15ull));
    EXPECT_EQ(a.faces[i].loops, s.faces[i].loops);
  }
  EXPECT_EQ(a.vertices, s.vertices);
  EXPECT_EQ(a.edges.size(), s.edges.size());
}

TEST(Naming, InsideOfMapsEqualTagsAlikeAndDifferentTagsApart) {
  Solid s = hand_box({0, 0, 0}, {1, 1, 1});
  // Six faces now carry five different tags. Faces 0 and 5 must stay equal after the mapping, and
  // faces 0 to 4 must stay distinct.
  s.faces[5].tag = s.faces[0].tag;
  const Solid in = inside_of(s);
  EXPECT_EQ(in.faces[0].tag, inside_tag(s.faces[0].tag));
  EXPECT_EQ(in.faces[5].tag, in.faces[0].tag);
  std::set<std::uint64_t> distinct;
  for (std::size_t i = 0; i < 5; ++i) distinct.insert(in.faces[i].tag);
  EXPECT_EQ(distinct.size(), 5u);
  Solid zero;
  // A face without loops is enough, because the mapping is expected to work from the tag, and tag
  // 0 is mapped like any other.
  zero.faces.push_back(plane_face({}, {}, 0));
  EXPECT_EQ(inside_of(zero).faces[0].tag, 0xDC0FB80C8F67B1D7ull);
}

TEST(Naming, FacesWithTag) {
  Solid s = hand_box({0, 0, 0}, {1, 1, 1});
  // Face 4 gives up its own tag 5 and shares 2 with face 1. Matches are listed by ascending face
  // index, and an unknown tag gives an empty list.
  s.faces[4].tag = 2;
  const struct {
    std::uint64_t tag;
    std::vector<std::size_t> want;
  } cases[] = {{2, {1, 4}}, {6, {5}}, {99, {}}, {1, {0}}};
  for (const auto& c : cases) EXPECT_EQ(s.faces_with_tag(c.tag), c.want) << c.tag;
}

TEST(Naming, CubeCornersAreNamedByTheirThreeFaces) {
  const Solid s = hand_box({0, 0, 0}, {1, 1, 1});
  const auto names = s.vertex_names();
  ASSERT_EQ(names.size(), 8u);
  for (std::size_t v = 0; v < 8; ++v) {
    // Faces are tagged 1 + 2·axis + side; vertex v lies on side (v >> axis) & 1.
    std::vector<std::uint64_t> want;
    // Vertex 5 is binary 101: high side in x, low in y, high in z, giving tags 2, 3 and 6. The
    // list is expected in ascending order.
    for (std::uint64_t axis = 0; axis < 3; ++axis) want.push_back(1 + 2 * axis + ((v >> axis) & 1));
    EXPECT_EQ(names[v].tags, want) << v;
    EXPECT_EQ(names[v].ordinal, 0u) << v;
  }
}

TEST(Naming, SharedTagListsAreOrderedByQuantisedPosition) {
  // One face tagged 7 whose loop runs through vertices 0..4; vertices 5 and 6 are used by no face.
  Solid s;
  // Vertices 2 and 3 are 2e-6 apart in z and fall on the same grid step, so their index decides
  // between them and not the tiny offset.
  s.vertices = {{1, 0, 0}, {0, 5, 0}, {0, 1, 0}, {0, 1, 2e-6}, {-1, 0, 0}, {0, 0, 3}, {0, 0, -3}};
  auto loop = loop_through(s, {0, 1, 2, 3, 4});
  s.faces.push_back(plane_face({}, {std::move(loop)}, 7));
  const auto names = s.vertex_names();
  ASSERT_EQ(names.size(), 7u);
  // Keys (x, y, z) on the grid: -1 first, then 2 and 3 equal (index order), then 1, then 0.
  const std::size_t ordinals[] = {4, 3, 1, 2, 0};
  for (std::size_t v = 0; v < 5; ++v) {
    EXPECT_EQ(names[v].tags, std::vector<std::uint64_t>{7}) << v;
    EXPECT_EQ(names[v].ordinal, ordinals[v]) << v;
  }
  // Vertices without a face share the empty tag list and are numbered among themselves: z = −3
  // sorts before z = 3, so vertex 6 takes 0 and vertex 5 takes 1.
  EXPECT_TRUE(names[5].tags.empty());
  EXPECT_EQ(names[5].ordinal, 1u);
  EXPECT_EQ(names[6].ordinal, 0u);
}

TEST(Naming, VertexNamesOfABodyAreDistinct) {
  // Two coincident boxes give each corner a twin with the same tags and the same position. The
  // ordinal alone keeps the names apart, and the later vertex takes the higher one.
  const Solid two = hand_box({0, 0, 0}, {1, 1, 1}).merged(hand_box({0, 0, 0}, {1, 1, 1}));
  const auto names = two.vertex_names();
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (std::size_t b = a + 1; b < names.size(); ++b) EXPECT_NE(names[a], names[b]) << a << " " << b;
  }
  EXPECT_EQ(names[8].ordinal, 1u);
}

}  // namespace
