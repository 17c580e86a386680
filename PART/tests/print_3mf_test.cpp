// 3MF packages for printing, read back by lib3mf and checked closed by admesh: the bed check, bodies that
// are no solid parts, lifting, shelf packing over plates, inch parts, down faces, the tolerance fallback,
// colours and the title.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cadkernel/io/threemf.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "admesh_peer.hpp"
#include "lib3mf_peer.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::BodyKey;
using PrintPackage = std::vector<std::uint8_t>;

// A part whose last result holds the solids as the bodies of one import feature, faces stamped.
struct PrintPart {
  part::Part part = part::Part::new_();
  std::uint64_t feature = 0;

  explicit PrintPart(std::vector<Solid> solids, feature::LengthUnit units = feature::LengthUnit::Millimeter) {
    part.state.meta.units = units;
    feature = part.add("Body", feature::FeatureKind::Import{});
    // Tags run on from body to body, so no two faces of the part start with the same one.
    std::uint64_t next_tag = 100;
    std::vector<std::uint64_t> stamped;
    part::FeatureResult made;
    for (std::size_t i = 0; i < solids.size(); ++i) {
      for (auto& f : solids[i].faces) f.tag = next_tag++;
      // The solid is moved in and the stamped one put back in its place, while stamped gathers
      // entries over the whole loop. The tags have to be set before this call.
      solids[i] = part::stamp_new(feature, {}, std::move(solids[i]), 0, stamped);
      // The key's second number is the position in the list, so keys and bodies must stay in the
      // same order.
      made.body_keys.push_back({feature, static_cast<std::uint32_t>(i)});
    }
    made.feature_id = feature;
    // Empties solids, so it has to come after the loop.
    made.bodies = std::make_shared<const std::vector<Solid>>(std::move(solids));
    made.stamped = stamped;
    part.results.push_back(made);
    part.first_changed = 1;
  }
  std::vector<BodyKey> keys() const { return part.results.back().body_keys; }
  const Solid& solid(std::size_t i) const { return (*part.results.back().bodies)[i]; }
  // Records a face of the body as its down face. The normal must have length 1, since it is
  // compared with the face's own normal to within 1e-9.
  void down(std::size_t body, Vec3 normal) {
    const auto& s = solid(body);
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
      // Takes the normal at the first corner of the outline. On a flat face it is the same
      // everywhere, so one point is enough.
      const Vec3 n = s.faces[f].normal_at(s.vertex(s.edge(s.faces[f].loops[0][0].edge).v0));
      if ((n - normal).length() < 1e-9) {
        // The records are copied, changed and assigned back as a whole; a body without a record
        // gets one here.
        auto records = part.state.part_records.get();
        records[{feature, static_cast<std::uint32_t>(body)}].down = *part.face_ref(body, f);
        part.state.part_records = records;
        return;
      }
    }
    // Ends this helper only. The calling test runs on, without a down face.
    FAIL() << "no face facing that way";
  }
};

Solid print_box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

// Adds a failure instead of stopping, because a function that returns a value can't use the ASSERT
// macros. The caller then gets an empty package.
PrintPackage print_ok(const PrintPart& p, double tolerance = 0.001, double width = 256, double depth = 256) {
  auto got = p.part.to_3mf_for_print(p.keys(), tolerance, width, depth);
  EXPECT_TRUE(got) << got.error();
  return got ? *got : PrintPackage{};
}

// On a failed read the caller gets an empty model, so tests should check the sizes before they
// index into it.
cadkernel::lib3mf_peer::Model print_peer(const PrintPackage& package) {
  std::string error;
  const auto model = cadkernel::lib3mf_peer::read(package, &error);
  EXPECT_TRUE(model) << error;
  return model ? *model : cadkernel::lib3mf_peer::Model{};
}

// The box of each object as its item places it.
std::vector<cadkernel::math::BBox> print_placed(const cadkernel::lib3mf_peer::Model& model) {
  // The boxes come in the order of the items, so entry k belongs to item k.
  std::vector<cadkernel::math::BBox> out;
  for (const auto& item : model.items) {
    const auto& m = item.transform;
    cadkernel::math::BBox box;
    // Every item must name an object of the model, as the result of the search is used unchecked.
    const auto& object = *std::ranges::find_if(model.objects, [&](const auto& o) { return o.id == item.object; });
    // Each vertex is transformed, not just the corners of the object's box, so the result is tight
    // after a turn as well. The fourth column of the matrix is the shift.
    for (const auto& q : object.positions)
      box.grow(Vec3{m[0][0] * q[0] + m[0][1] * q[1] + m[0][2] * q[2] + m[0][3],
                    m[1][0] * q[0] + m[1][1] * q[1] + m[1][2] * q[2] + m[1][3],
                    m[2][0] * q[0] + m[2][1] * q[1] + m[2][2] * q[2] + m[2][3]});
    out.push_back(box);
  }
  return out;
}

// admesh's report on an object's mesh written as ASCII STL.
std::string print_admesh(const cadkernel::lib3mf_peer::Object& object) {
  std::ostringstream out;
  // Nine significant digits keep any two different floats apart, so distinct vertices can't fall
  // together in the text.
  out.precision(9);
  out << "solid s\n";
  for (const auto& t : object.triangles) {
    // The normal is left at zero; the order of the three vertices carries the orientation.
    out << "facet normal 0 0 0\nouter loop\n";
    for (const auto c : t)
      out << "vertex " << object.positions[c][0] << ' ' << object.positions[c][1] << ' ' << object.positions[c][2]
          << '\n';
    out << "endloop\nendfacet\n";
  }
  out << "endsolid s\n";
  return cadkernel::admesh_peer::report(out.str());
}

// Volumes go in the order of the objects and in the package's own unit. A wrong count ends this
// helper but not the test that called it.
void expect_closed(const cadkernel::lib3mf_peer::Model& model, const std::vector<double>& volumes) {
  ASSERT_EQ(model.objects.size(), volumes.size());
  for (std::size_t k = 0; k < volumes.size(); ++k) {
    const auto report = print_admesh(model.objects[k]);
    // STL stores no shared vertices, so admesh has to join triangles by their coordinates. Zero
    // repairs here means that the edges met and ran the right way without help.
    EXPECT_EQ(cadkernel::admesh_peer::number(report, "Edges fixed"), 0.0) << report;
    EXPECT_EQ(cadkernel::admesh_peer::number(report, "Backwards edges"), 0.0) << report;
    EXPECT_EQ(cadkernel::admesh_peer::number(report, "Facets removed"), 0.0) << report;
    // The tolerance is relative, a thousandth of the volume: 8 for a cube of 8000.
    EXPECT_NEAR(cadkernel::admesh_peer::number(report, "Volume"), volumes[k], 1e-3 * volumes[k]) << report;
  }
}

TEST(PrintPackage, RefusesABedWithoutSizeBeforeLookingAtBodies) {
  const PrintPart p({print_box({0, 0, 0}, {1, 1, 1})});
  // This body doesn't exist and would be refused as well. Getting the message about the bed shows
  // that the bed is checked first.
  const std::vector<BodyKey> unknown = {{77, 0}};
  // The underscore keeps the name clear of the NAN macro from <cmath>.
  constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
  // NaN is tried on both sides because it compares false with everything: a check written as "w <=
  // 0" would let it pass.
  for (const auto& [w, d] : {std::pair{0.0, 256.0}, std::pair{NAN_, 256.0}, std::pair{256.0, -1.0}, std::pair{256.0, NAN_}}) {
    const auto got = p.part.to_3mf_for_print(unknown, 0.001, w, d);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "the printer's bed needs a size") << w << " x " << d;
  }
}

TEST(PrintPackage, RefusesBodiesThatAreNoClosedSolidOfTheLastResult) {
  // A box without one of its faces is open, so it encloses no volume.
  Solid sheet = print_box({0, 0, 0}, {1, 1, 1});
  sheet.faces.erase(sheet.faces.begin());
  // The sound box comes first: one bad body is enough to refuse the whole package, and the error
  // must name that one.
  PrintPart p({print_box({0, 0, 0}, {1, 1, 1}), sheet});
  ASSERT_TRUE(p.part.set_part_name({p.feature, 1}, "Plate"));
  const auto sheet_got = p.part.to_3mf_for_print(p.keys(), 0.001, 256, 256);
  ASSERT_FALSE(sheet_got);
  EXPECT_EQ(sheet_got.error(), "Plate is not a solid part");
  // The feature is right but has only bodies 0 and 1, so the key ending in 9 finds nothing.
  const std::vector<BodyKey> unknown = {{p.feature, 0}, {p.feature, 9}};
  const auto lost = p.part.to_3mf_for_print(unknown, 0.001, 256, 256);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), p.part.body_label({p.feature, 9}) + " is not a solid part");
  // A part with no results at all: a key must give an error, not a read past the end of an empty
  // list.
  const part::Part unbuilt = part::Part::new_();
  const std::vector<BodyKey> any = {{1, 0}};
  EXPECT_FALSE(unbuilt.to_3mf_for_print(any, 0.001, 256, 256));
  // No bodies at all: a package without objects, titled "part" for an unnamed part.
  const auto none = unbuilt.to_3mf_for_print({}, 0.001, 256, 256);
  ASSERT_TRUE(none) << none.error();
  const auto model = print_peer(*none);
  EXPECT_TRUE(model.objects.empty());
  EXPECT_NE(std::ranges::find(model.metadata, std::pair<std::string, std::string>{"Title", "part"}), model.metadata.end());
  EXPECT_NE(std::ranges::find(model.metadata, std::pair<std::string, std::string>{"Application", "OMBRIC"}),
            model.metadata.end());
}

TEST(PrintPackage, ALoneBodyOnTheBedIsOnlyLiftedAndOthersArePacked) {
  {
    // The box spans 10..30 both ways and already fits on the bed, so X and Y stay. Only its bottom
    // at 4 is brought down to 0.
    const PrintPart p({print_box({10, 10, 4}, {30, 30, 24})});
    const auto model = print_peer(print_ok(p));
    ASSERT_EQ(model.items.size(), 1u);
    const auto& m = model.items[0].transform;
    // Compared exactly, which works because 0, 1 and -4 have exact float values.
    EXPECT_EQ(m, (std::array<std::array<float, 4>, 3>{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -4}}}));
    expect_closed(model, {8000});
  }
  {
    // This box reaches over the bed's edge at -10, so it is packed like a group: its corner goes
    // to the 5 mm margin, a shift of (15, 15, 10).
    const PrintPart p({print_box({-10, -10, -10}, {10, 10, 10})});
    const auto placed = print_placed(print_peer(print_ok(p)));
    EXPECT_NEAR((placed[0].min - Vec3{5, 5, 0}).length(), 0.0, 1e-4);
    EXPECT_NEAR((placed[0].max - Vec3{25, 25, 20}).length(), 0.0, 1e-4);
  }
}

// Five 100 mm cubes on a 256 mm bed: two rows of two, the fifth on a second plate 276 mm to the right;
// in an inch part the same in inch numbers, with "inch" as the package's unit.
TEST(PrintPackage, PacksShelvesOverPlatesInThePartsUnit) {
  for (const auto units : {feature::LengthUnit::Millimeter, feature::LengthUnit::Inch}) {
    // The bed and the gaps are in millimetres but the model is in the part's unit. Dividing by u
    // makes the cubes 100 mm in both runs, and multiplying by u brings the positions back.
    const double u = feature::mm_per_unit(units);
    std::vector<Solid> cubes;
    for (int i = 0; i < 5; ++i)
      cubes.push_back(print_box(Vec3{-50, -50, -50} / u + Vec3{double(i), 0, 0}, Vec3{50, 50, 50} / u + Vec3{double(i), 0, 0}));
    const PrintPart p(cubes, units);
    const auto model = print_peer(print_ok(p, 0.005));
    EXPECT_EQ(model.unit, units == feature::LengthUnit::Inch ? 3u : 1u);
    const auto placed = print_placed(model);
    // With a margin and gap of 5, the second cube starts at 5 + 100 + 5 = 110. A third would run
    // from 215 to 315, past 256, so a new row starts; a third row fails the same way. The next
    // plate begins at 276, which gives 281.
    const Vec3 want[] = {{5, 5, 0}, {110, 5, 0}, {5, 110, 0}, {110, 110, 0}, {281, 5, 0}};
    ASSERT_EQ(placed.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR((placed[k].min * u - want[k]).length(), 0.0, 2e-3) << k;
    // In the package's unit: about 3.937 for inches, so a volume near 61.02 instead of 1,000,000.
    const double side = 100.0 / u;
    expect_closed(model, std::vector<double>(5, side * side * side));
  }
}

TEST(PrintPackage, TurnsBodiesOntoTheirDownFaces) {
  // The rotation is the upper left 3 × 3 of the item's transform, row by row.
  struct DownCase {
    Vec3 normal;
    std::array<std::array<float, 3>, 3> rotation;
  };
  const DownCase cases[] = {
      {{0, 0, 1}, {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}},  // half turn about X
      {{0, 0, -1}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},   // already down
      {{1, 0, 0}, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}},   // quarter turn about Y: +X goes to -Z
  };
  for (const auto& c : cases) {
    // The three sides differ, so the height on the bed tells which axis ended up vertical.
    PrintPart p({print_box({0, 0, 0}, {10, 20, 30})});
    p.down(0, c.normal);
    const auto model = print_peer(print_ok(p));
    ASSERT_EQ(model.items.size(), 1u);
    // Only the turn is compared here; the shift is left to the check of the placed box. The height
    // is 30 for both +Z and -Z, so it takes the matrix to tell these two apart.
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t q = 0; q < 3; ++q)
        EXPECT_NEAR(model.items[0].transform[r][q], c.rotation[r][q], 1e-6) << c.normal.x << c.normal.z << r << q;
    const auto placed = print_placed(model);
    EXPECT_NEAR(placed[0].min.z, 0.0, 1e-4);
    // The down face lies on the bed: the body stands as tall as it was deep along the normal.
    const double tall = c.normal.x != 0.0 ? 10.0 : 30.0;
    EXPECT_NEAR(placed[0].max.z, tall, 1e-4);
  }
}

TEST(PrintPackage, OutOfRangeTolerancesFallBackAndTheChordFollowsTheSize) {
  const PrintPart p({*cadkernel::ops::primitives::make_cylinder(Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 10, 5)});
  const auto fine = print_ok(p, 0.001);
  // Shows that the tolerance does change the mesh. Without this, the equal packages below would
  // prove nothing.
  EXPECT_NE(print_ok(p, 0.005), fine);
  // Zero, negative, infinite and NaN values must all give the very bytes of the 0.001 package.
  for (const double t : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    EXPECT_EQ(print_ok(p, t), fine) << t;
  // The chord follows the body's size: no rim segment strays from the circle by more than it.
  const double chord = 0.005 * p.solid(0).size();
  const auto model = print_peer(print_ok(p, 0.005));
  std::vector<double> angles;
  for (const auto& q : model.objects[0].positions) {
    // No vertex lies inside the caps: each is on the circle of radius 10, so the rim angles
    // describe the whole outline.
    EXPECT_LE(std::abs(std::hypot(q[0], q[1]) - 10.0), 1e-4);
    // One rim is enough; taking both would list the angles twice.
    if (q[2] == 0.0f) angles.push_back(std::atan2(q[1], q[0]));
  }
  std::ranges::sort(angles);
  ASSERT_GT(angles.size(), 8u);
  // Repeats the first angle a full turn later, so the gap between the last and the first vertex is
  // measured too.
  angles.push_back(angles.front() + 2 * 3.14159265358979);
  // A segment over an angle a strays from its circle by r(1 - cos(a/2)) at its middle. With r = 10
  // and a step of 20°, that is about 0.15.
  for (std::size_t k = 1; k < angles.size(); ++k)
    EXPECT_LE(10.0 * (1.0 - std::cos((angles[k] - angles[k - 1]) / 2)), chord + 1e-4) << k;
}

TEST(PrintPackage, ColoursTrianglesOnlyWhenAFaceDiffersFromItsBody) {
  PrintPart p({print_box({0, 0, 0}, {10, 10, 10})});
  ASSERT_TRUE(p.part.set_part_name({p.feature, 0}, "Cube"));
  p.part.state.meta.name = "Kit";
  const BodyKey key{p.feature, 0};
  const part::Rgb red{200, 10, 10};
  const part::Rgb blue{10, 10, 200};
  p.part.state.body_colours[key] = red;
  const auto top = *p.part.face_ref(0, 0);
  // The face has a colour of its own, but the same one as the body, so it must not cause colours
  // per triangle.
  p.part.state.face_colours[{top.feature, top.tag}] = red;
  {
    // Read with the kernel's own reader, which gives the object's colour, name and part number
    // directly.
    const auto own = cadkernel::io::threemf::read_3mf(print_ok(p));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->objects[0].colour, (cadkernel::io::threemf::Rgb{200, 10, 10}));
    EXPECT_FALSE(own->objects[0].triangle_colours);
    EXPECT_EQ(own->objects[0].name, "Cube");
    EXPECT_EQ(own->items[0].partnumber, "Cube");
    EXPECT_EQ(own->title, "Kit");
  }
  // One differing face is enough to switch to colours per triangle for the whole object.
  p.part.state.face_colours[{top.feature, top.tag}] = blue;
  const auto model = print_peer(print_ok(p));
  // Repeats the tessellation of the export, so that face_of matches the package's triangles one by
  // one. If the export's chord or angle changes, these values have to follow.
  const auto mesh = cadkernel::tess::tessellate(p.solid(0), {std::max(0.001 * p.solid(0).size(), 1e-5), 0.35});
  const auto& colours = model.objects[0].triangle_colours;
  ASSERT_EQ(colours.size(), mesh.triangles.size());
  for (std::size_t t = 0; t < colours.size(); ++t) {
    // Triangles in the body's colour must carry it as well; none may be left without one.
    ASSERT_TRUE(colours[t]) << t;
    EXPECT_EQ(*colours[t], mesh.face_of[t] == 0 ? (cadkernel::io::threemf::Rgb{10, 10, 200})
                                                : (cadkernel::io::threemf::Rgb{200, 10, 10}))
        << t;
  }
  // Without a body colour the feature's colour stands in for it.
  PrintPart plain({print_box({0, 0, 0}, {1, 1, 1})});
  // The body has no colour entry here, only its feature does. The object takes that colour as a
  // whole, without colours per triangle.
  plain.part.state.features.edit(0).colour = blue;
  const auto fallback = cadkernel::io::threemf::read_3mf(print_ok(plain));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->objects[0].colour, (cadkernel::io::threemf::Rgb{10, 10, 200}));
  EXPECT_FALSE(fallback->objects[0].triangle_colours);
}

}  // namespace
}  // namespace ombric_part::testing
