// Parts from bodies of other programs: 3MF packages written by lib3mf read into placed solids (without
// build items, in other units, ours against another program's, broken ones), and new parts holding the
// bodies in one import feature with their names made unique.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadkernel/io/threemf.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "interface/threemf_bodies.hpp"
#include "lib3mf_peer.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::math::Vec3;
namespace peer = cadkernel::lib3mf_peer;

// A closed cube mesh from lo with the given edge, triangles wound outwards.
peer::Object peer_cube(std::string name, Vec3 lo, float edge) {
  // The empty-name case matters to the callers: an object with no usable name is expected to come
  // back as a solid without one.
  peer::Object o;
  o.name = std::move(name);
  // Bit 0 of k picks the x side, bit 1 the y side and bit 2 the z side, so k = 5 is the corner at
  // high x, low y, high z. The triangle table relies on this numbering.
  for (int k = 0; k < 8; ++k)
    o.positions.push_back({float(lo.x) + ((k & 1) ? edge : 0.0f), float(lo.y) + ((k & 2) ? edge : 0.0f),
                           float(lo.z) + ((k & 4) ? edge : 0.0f)});
  // Two triangles per face, in the order low z, high z, low y, high y, low x, high x. For {0, 2,
  // 1} the cross product of its edges points to -z, out of the bottom face. The last triangle
  // belongs to the high x face, which the broken-mesh test uses.
  o.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                 {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return o;
}

// Three rows of an affine transform with the translation in the fourth column: identity plus 100
// along x.
constexpr std::array<std::array<float, 4>, 3> PEER_SHIFT{{{1, 0, 0, 100}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// Measures a solid by its vertices, which is exact for the flat-sided cubes used here.
cadkernel::math::BBox exchange_box(const cadkernel::topo::Solid& s) { return cadkernel::math::BBox::of_points(s.vertices); }

TEST(ThreemfSolids, WithoutBuildItemsEveryObjectIsOneUnplacedSolid) {
  peer::Model m;
  // The first name has spaces to trim; the second is empty, which must come back as no name rather
  // than as an empty string.
  m.objects = {peer_cube("  Bolt ", {0, 0, 0}, 2), peer_cube("", {10, 0, 0}, 3)};
  const auto got = part::Part::threemf_solids(peer::write(m));
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].second, "Bolt");
  EXPECT_EQ((*got)[1].second, std::nullopt);
  // The low corner stays at x = 10 and the edge is 3, so the box runs from 10 to 13 in x: with no
  // build item, the mesh coordinates are the final ones.
  EXPECT_EQ(exchange_box((*got)[1].first).min, (Vec3{10, 0, 0}));
  EXPECT_EQ(exchange_box((*got)[1].first).max, (Vec3{13, 3, 3}));
  EXPECT_EQ((*got)[0].first.faces.size(), 6u);  // coplanar triangles merged
}

// The unit code in the package decides how coordinates become millimetres. With code 3 the factor
// is 25.4, so the corner (1, 2, 3) must arrive at (25.4, 50.8, 76.2).
TEST(ThreemfSolids, ScalesByThePackageUnit) {
  struct UnitCase {
    std::uint32_t unit;
    double mm;
  };
  for (const auto& c : {UnitCase{0, 0.001}, UnitCase{1, 1}, UnitCase{2, 10}, UnitCase{3, 25.4}, UnitCase{4, 304.8},
                        UnitCase{5, 1000}}) {
    peer::Model m;
    m.unit = c.unit;
    m.objects = {peer_cube("c", {1, 2, 3}, 4)};
    // An identity transform, so that the unit is the one thing that can move or resize the cube.
    m.items = {{.object = 0, .transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, .partnumber = ""}};
    const auto got = part::Part::threemf_solids(peer::write(m));
    ASSERT_TRUE(got) << got.error();
    const auto box = exchange_box((*got)[0].first);
    // The tolerance grows with the unit, keeping the relative accuracy asked for the same from
    // 0.001 mm up to 1000 mm.
    EXPECT_NEAR((box.min - Vec3{1, 2, 3} * c.mm).length(), 0.0, 1e-9 * c.mm) << c.unit;
    EXPECT_NEAR((box.max - Vec3{5, 6, 7} * c.mm).length(), 0.0, 1e-9 * c.mm) << c.unit;
    EXPECT_EQ((*got)[0].second, "c");  // an empty item name leaves the object's
  }
}

// Item transforms are applied for another program's package and for one that names no application,
// but are left out when the application is OMBRIC.
TEST(ThreemfSolids, ItemsPlaceTheirObjectUnlessThePackageIsOurs) {
  for (const std::string application : {"OMBRIC", "Slicer", ""}) {
    peer::Model m;
    // For the empty string no metadata entry is written at all, which tests a package that doesn't
    // say who made it.
    if (!application.empty()) m.metadata = {{"Application", application}};
    m.objects = {peer_cube("Cube", {0, 0, 0}, 1)};
    // Two items place the same object, so two solids are expected. The first has its own name and
    // a shift; the second has neither and falls back to the object's name, "Cube".
    m.items = {{.object = 0, .transform = PEER_SHIFT, .partnumber = "Left"},
               {.object = 0, .transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, .partnumber = ""}};
    const auto got = part::Part::threemf_solids(peer::write(m));
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].second, "Left");
    EXPECT_EQ((*got)[1].second, "Cube");
    EXPECT_EQ(exchange_box((*got)[0].first).min.x, application == "OMBRIC" ? 0.0 : 100.0) << application;
  }
}

// Covers two refusals: an item index outside the object list, and a mesh that doesn't close. The
// second must tell the user which object is at fault.
TEST(ThreemfSolids, RefusesAMissingObjectAndAMeshThatIsNoSolid) {
  // The read result is filled in by hand here, so the missing object is met by threemf_bodies
  // itself and not by the reader. With two objects the valid indices are 0 and 1.
  cadkernel::io::threemf::Read3mf read;
  read.objects.resize(2);
  read.items.push_back({.partnumber = std::nullopt, .object = 5, .transform = {}});
  const auto missing = interface::threemf_bodies(read);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "an item places object 5, which the file doesn't hold");

  peer::Model m;
  auto open = peer_cube("", {0, 0, 0}, 1);
  // Dropping one triangle leaves a hole in the high x face, so the mesh no longer encloses a
  // volume.
  open.triangles.pop_back();
  // Copied after the triangle is dropped, so this one is open too and differs from the other in
  // its name alone.
  auto named_open = open;
  named_open.name = "Lid";
  m.objects = {peer_cube("a", {0, 0, 0}, 1), peer_cube("b", {0, 0, 0}, 1), open};
  const auto broken = part::Part::threemf_solids(peer::write(m));
  ASSERT_FALSE(broken);
  // rfind with position 0 tests for a prefix; the rest of the sentence is left free. An unnamed
  // object is counted from one, so index 2 is reported as object 3.
  EXPECT_EQ(broken.error().rfind("object 3: ", 0), 0u) << broken.error();
  m.objects = {named_open};
  const auto lid = part::Part::threemf_solids(peer::write(m));
  ASSERT_FALSE(lid);
  EXPECT_EQ(lid.error().rfind("Lid: ", 0), 0u) << lid.error();
  // The kernel's reader failing on the bytes is its own sentence.
  const std::vector<std::uint8_t> junk{1, 2, 3};
  EXPECT_EQ(part::Part::threemf_solids(junk).error(), cadkernel::io::threemf::read_3mf(junk).error().display());
}

// A unit cube from x to x + 1. Callers step x by 2 or more, so the cubes stay apart.
cadkernel::topo::Solid exchange_cube(double x) { return *cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}); }

TEST(PartFromBodies, NamesThePartAndMakesBodyNamesUnique) {
  // A body's position here is the index of its record later. Names are trimmed and compared
  // without regard to case: "bolt" meets "Bolt" and becomes "bolt (2)", then " Bolt " finds both
  // taken and becomes "Bolt (3)". The blank name, the one with a line break and the missing one
  // get no record.
  part::NamedBodies bodies = {{exchange_cube(0), "Bolt"},      {exchange_cube(2), "bolt"},
                              {exchange_cube(4), " Bolt "},    {exchange_cube(6), "   "},
                              {exchange_cube(8), "Nut\nBolt"}, {exchange_cube(10), std::nullopt},
                              {exchange_cube(12), "BOLT (2)"}};
  const part::Part p = part::Part::from_named_bodies("Fixings\r\nfrom the vendor", std::move(bodies));
  // The part's name stops at the first line break, while the feature name and the import's source
  // keep the whole text.
  EXPECT_EQ(p.state.meta.name, "Fixings");
  ASSERT_EQ(p.state.features.size(), 1u);
  const auto& f = p.state.features[0];
  EXPECT_EQ(f.name, "Fixings\r\nfrom the vendor");
  const auto* import = f.kind.as<feature::FeatureKind::Import>();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->source, "Fixings\r\nfrom the vendor");
  EXPECT_FALSE(import->named);
  EXPECT_EQ(import->bodies.size(), 7u);
  // An ordered map keyed by body index, so the comparison below doesn't depend on the order in
  // which the records are stored.
  std::map<std::uint32_t, std::string> names;
  for (const auto& [key, record] : p.state.part_records.get()) {
    EXPECT_EQ(key.feature, f.id);
    // Comparing with a record that has nothing but the name set shows that the import filled in no
    // other field.
    parts::PartRecord only_named;
    only_named.name = record.name;
    EXPECT_EQ(record, only_named);
    names[key.index] = *record.name;
  }
  // "BOLT (2)" meets the "bolt (2)" given before it.
  EXPECT_EQ(names, (std::map<std::uint32_t, std::string>{
                       {0, "Bolt"}, {1, "bolt (2)"}, {2, "Bolt (3)"}, {6, "BOLT (2) (2)"}}));
  // Built, and two undo steps back to the empty part: the name, then the import.
  ASSERT_EQ(p.results.size(), 1u);
  ASSERT_TRUE(p.results[0].bodies);
  EXPECT_EQ(p.results[0].bodies->size(), 7u);
  EXPECT_EQ(p.undo.size(), 2u);
  EXPECT_EQ(p.part_name({f.id, 1}), "bolt (2)");
}

TEST(PartFromBodies, UnnamedBodiesGetNoRecordsAndAnEmptyNameNoNamingStep) {
  const part::Part p = part::Part::from_bodies("Scan", {exchange_cube(0), exchange_cube(3)});
  EXPECT_EQ(p.state.meta.name, "Scan");
  EXPECT_TRUE(p.state.part_records.get().empty());
  ASSERT_EQ(p.results.size(), 1u);
  EXPECT_EQ(p.results[0].bodies->size(), 2u);
  // With an empty name there is nothing to set on the part, so the naming step is skipped and one
  // undo step remains instead of two.
  const part::Part blank = part::Part::from_bodies("", {exchange_cube(0)});
  EXPECT_EQ(blank.state.meta.name, "");
  EXPECT_EQ(blank.undo.size(), 1u);  // the import only
}

}  // namespace
}  // namespace ombric_part::testing
