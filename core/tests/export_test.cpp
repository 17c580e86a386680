// Part export against readers of its own: admesh reads the STL, lib3mf the 3MF package, the kernel's STEP
// reader the STEP text; the OBJ text is parsed here. Bodies chosen by key, open sheets refused, the STEP
// root's name, the chord rule of the joined mesh and the print direction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "admesh_peer.hpp"
#include "lib3mf_peer.hpp"
#include "ombric_core/export.hpp"
#include "support/made_part.hpp"

namespace {

namespace ex = ombric_core::export_;
namespace fk = ombric_part::feature;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_core::testing::MadePart;
using ExportBytes = std::vector<std::uint8_t>;

// The result is dereferenced without a check, so the two corners must make a valid box: low below
// high on each axis.
cadkernel::topo::Solid export_box(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// A box without its first face: every edge of that face is used once.
cadkernel::topo::Solid export_sheet() {
  // The unit box has 12 edges with two faces on each. Taking one face away leaves its four edges
  // with a single face, so the solid is no longer closed, while its vertices and edges stay in the
  // lists.
  auto solid = export_box({0, 0, 0}, {1, 1, 1});
  solid.faces.erase(solid.faces.begin());
  return solid;
}

// The box starts inside out, so the first corner read replaces both ends. With no triangles it
// stays inside out and fails a comparison with real extents instead of passing by accident.
struct StlBox {
  std::uint32_t triangles = 0;
  Vec3 lo{1e300, 1e300, 1e300};
  Vec3 hi{-1e300, -1e300, -1e300};
};

// The triangle count and the box of the corners of binary STL bytes.
StlBox stl_box(const ExportBytes& bytes) {
  StlBox out;
  // Binary STL is an 80-byte header, a 32-bit little-endian count, then the triangles from byte
  // 84. The copy takes the host's byte order, and memcpy avoids reading through a pointer that may
  // not be aligned. At least 84 bytes must be there.
  std::memcpy(&out.triangles, bytes.data() + 80, 4);
  for (std::uint32_t t = 0; t < out.triangles; ++t)
    for (std::size_t c = 0; c < 3; ++c) {
      float p[3];
      // A triangle record is 50 bytes: a 12-byte normal, three corners of 12 bytes and 2 attribute
      // bytes. Corner 2 of triangle 1 is therefore at 84 + 50 + 12 + 24 = 170.
      std::memcpy(p, bytes.data() + 84 + 50 * t + 12 + 12 * c, 12);
      out.lo = {std::min(out.lo.x, double(p[0])), std::min(out.lo.y, double(p[1])), std::min(out.lo.z, double(p[2]))};
      out.hi = {std::max(out.hi.x, double(p[0])), std::max(out.hi.y, double(p[1])), std::max(out.hi.z, double(p[2]))};
    }
  return out;
}

std::string export_text(const ExportBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The tolerance is the caller's because the formats keep different precision: 1e-12 for OBJ text
// but 1e-5 for the 3MF package. EXPECT rather than ASSERT lets one run report each side that is
// off, and the format name tells which export it was.
void expect_ten_mm_box(Vec3 lo, Vec3 hi, double tol, const char* format) {
  EXPECT_NEAR(lo.x, 0.0, tol) << format;
  EXPECT_NEAR(lo.y, 0.0, tol) << format;
  EXPECT_NEAR(lo.z, 0.0, tol) << format;
  EXPECT_NEAR(hi.x, 10.0, tol) << format;
  EXPECT_NEAR(hi.y, 10.0, tol) << format;
  EXPECT_NEAR(hi.z, 10.0, tol) << format;
}

// A 1-unit cube in a centimetre part is a 10 mm cube in every format.
TEST(ExportNamed, UnitCubeInCentimetresIsTenMillimetresEverywhere) {
  const MadePart made({export_box({0, 0, 0}, {1, 1, 1})}, fk::LengthUnit::Centimeter);
  // With no keys the whole part is exported; the 1 is the mesh quality that mesh_chord also takes.
  const auto stl = ex::export_named(made.part, ex::Format::Stl, 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(stl) << stl.error();
  const StlBox box = stl_box(*stl);
  // Exact size, so nothing may follow the last triangle and the count in the header must agree
  // with the bytes written.
  EXPECT_EQ(stl->size(), 84u + 50u * box.triangles);
  expect_ten_mm_box(box.lo, box.hi, 1e-6, "stl");
  const std::string report = cadkernel::admesh_peer::report(*stl);
  // An empty report skips the admesh checks; the size and box checks above have already run by
  // then.
  if (!report.empty()) {
    // 10 x 10 x 10 mm gives 1000. Zero backwards and zero fixed edges mean that admesh found the
    // triangles wound alike and joined edge to edge without having to mend them.
    EXPECT_NEAR(cadkernel::admesh_peer::number(report, "Volume"), 1000.0, 1e-3) << report;
    EXPECT_EQ(cadkernel::admesh_peer::number(report, "Backwards edges"), 0.0) << report;
    EXPECT_EQ(cadkernel::admesh_peer::number(report, "Edges fixed"), 0.0) << report;
  }

  const auto obj = ex::export_named(made.part, ex::Format::Obj, 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(obj) << obj.error();
  std::istringstream lines(export_text(*obj));
  Vec3 lo{1e300, 1e300, 1e300};
  Vec3 hi{-1e300, -1e300, -1e300};
  for (std::string line; std::getline(lines, line);) {
    // The blank after the v matters: it keeps out "vn" and "vt" lines, whose numbers are no
    // positions. rfind with position 0 looks only at the start of the line.
    if (line.rfind("v ", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    Vec3 p;
    words >> p.x >> p.y >> p.z;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  expect_ten_mm_box(lo, hi, 1e-12, "obj");

  const auto step = ex::export_named(made.part, ex::Format::Step, 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(step) << step.error();
  const auto read = cadkernel::io::step_structure::read_assembly_with(export_text(*step), {});
  ASSERT_TRUE(read) << read.error().display();
  // Counted over all products, so the test does not depend on which product carries the solid, yet
  // a second copy anywhere would show.
  std::size_t solids = 0;
  for (const auto& product : read->products)
    for (const auto& solid : product.solids) {
      ++solids;
      Vec3 slo{1e300, 1e300, 1e300};
      Vec3 shi{-1e300, -1e300, -1e300};
      for (const auto& v : solid.vertices) {
        slo = {std::min(slo.x, v.x), std::min(slo.y, v.y), std::min(slo.z, v.z)};
        shi = {std::max(shi.x, v.x), std::max(shi.y, v.y), std::max(shi.z, v.z)};
      }
      // Eight means that the faces share their corners; six faces with corners of their own would
      // give 24.
      EXPECT_EQ(solid.vertices.size(), 8u);
      expect_ten_mm_box(slo, shi, 1e-9, "step");
    }
  EXPECT_EQ(solids, 1u);

  const auto package = ex::export_named(made.part, ex::Format::ThreeMf, 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(package) << package.error();
  std::string error;
  const auto model = cadkernel::lib3mf_peer::read(*package, &error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->unit, 2u);  // centimetre
  ASSERT_EQ(model->objects.size(), 1u);
  ASSERT_EQ(model->items.size(), 1u);
  Vec3 plo{1e300, 1e300, 1e300};
  Vec3 phi{-1e300, -1e300, -1e300};
  // Each of the three rows holds a rotation part in columns 0 to 2 and the shift in column 3. The
  // mesh alone does not say where the body stands, so the corners go through the item's transform
  // before they are measured.
  const auto& m = model->items[0].transform;
  for (const auto& q : model->objects[0].positions) {
    const Vec3 p{m[0][0] * q[0] + m[0][1] * q[1] + m[0][2] * q[2] + m[0][3],
                 m[1][0] * q[0] + m[1][1] * q[1] + m[1][2] * q[2] + m[1][3],
                 m[2][0] * q[0] + m[2][1] * q[1] + m[2][2] * q[2] + m[2][3]};
    plo = {std::min(plo.x, p.x), std::min(plo.y, p.y), std::min(plo.z, p.z)};
    phi = {std::max(phi.x, p.x), std::max(phi.y, p.y), std::max(phi.z, p.z)};
  }
  // In place on the plate, sizes in centimetres.
  expect_ten_mm_box(plo * 10.0, phi * 10.0, 1e-5, "3mf");
  // The object carries the name of the body, not of the part.
  EXPECT_EQ(model->objects[0].name, made.part.part_name({made.feature, 0}));
}

TEST(ExportNamed, OpenSheetsAndEmptyPartsAreRefused) {
  const MadePart sheet({export_sheet()});
  // The mesh formats leave open sheets out and then find nothing left to write, so their message
  // speaks of the part as a whole.
  for (const auto format : {ex::Format::Stl, ex::Format::Obj, ex::Format::ThreeMf}) {
    const auto out = ex::export_named(sheet.part, format, 1, std::nullopt, std::nullopt);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "nothing to export: the part has no solid bodies");
  }
  // STEP does not drop the sheet silently: it refuses and names the body that is not solid.
  const auto step = ex::export_named(sheet.part, ex::Format::Step, 1, std::nullopt, std::nullopt);
  ASSERT_FALSE(step);
  EXPECT_EQ(step.error(), sheet.part.part_name({sheet.feature, 0}) + " is not a solid part");

  // Not const, because the results are cleared further down: a part whose last result holds no
  // bodies and a part with no results at all must give the same message.
  MadePart empty({});
  const auto nothing = ex::export_named(empty.part, ex::Format::Step, 1, std::nullopt, std::nullopt);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), "nothing to export: the part has no bodies");
  empty.part.results.clear();
  EXPECT_EQ(ex::export_named(empty.part, ex::Format::Step, 1, std::nullopt, std::nullopt).error(),
            "nothing to export: the part has no bodies");
  // The same empty part gets the mesh formats' own wording, "solid bodies" instead of "bodies".
  EXPECT_EQ(ex::export_named(empty.part, ex::Format::Stl, 1, std::nullopt, std::nullopt).error(),
            "nothing to export: the part has no solid bodies");
}

// The products the STEP text holds, by name, root last.
std::vector<std::string> step_products(const MadePart& made, std::optional<std::span<const fk::BodyKey>> keys,
                                       std::optional<std::string_view> name, std::size_t* instances = nullptr) {
  const auto step = ex::export_named(made.part, ex::Format::Step, 1, keys, name);
  // A failure comes back as a single entry with its message, so a comparison of lists shows the
  // reason. This is why the callers can print products[0] when the count is wrong.
  if (!step) return {"error: " + step.error()};
  const auto read = cadkernel::io::step_structure::read_assembly_with(export_text(*step), {});
  if (!read) return {"unread: " + read.error().display()};
  std::vector<std::string> out;
  for (const auto& p : read->products) out.push_back(p.name);
  if (instances) *instances = read->instances.size();
  // The root is added once more as "root <name>", so the list is one longer than the products: two
  // bodies give a, b, the root and its "root" entry, four in all. The index is checked while the
  // list still holds just the products.
  if (read->root < out.size()) out.push_back("root " + out[read->root]);
  return out;
}

TEST(ExportNamed, StepRootNameAndChosenBodies) {
  MadePart made({export_box({0, 0, 0}, {1, 1, 1}), export_box({5, 0, 0}, {6, 2, 3})});
  const std::string a = made.part.part_name({made.feature, 0});
  const std::string b = made.part.part_name({made.feature, 1});
  struct NameRow {
    std::string part_name;
    std::optional<std::string_view> given;
    std::string root;
  };
  // A given name wins unless it is blank, then the part's own name, then "part". So {" \t", "  "}
  // gives "part" and {"Shelf", "  "} gives "Shelf". Blanks only decide whether a name counts; they
  // are not trimmed, and " Lid " stays as it is.
  const NameRow rows[] = {{"", std::nullopt, "part"},        {" \t", "  ", "part"},
                          {"Shelf", "  ", "Shelf"},          {"Shelf", std::nullopt, "Shelf"},
                          {"Shelf", " Lid ", " Lid "},       {"", "Lid", "Lid"}};
  for (const auto& row : rows) {
    made.part.state.meta.name = row.part_name;
    std::size_t instances = 0;
    const auto products = step_products(made, std::nullopt, row.given, &instances);
    // ASSERT, since the lines below index up to products[3] and a failed export gives a list of
    // one.
    ASSERT_EQ(products.size(), 4u) << products[0];
    EXPECT_EQ(products[0], a);
    EXPECT_EQ(products[1], b);
    EXPECT_EQ(products[3], "root " + row.root);
    EXPECT_EQ(instances, 2u);
  }
  const fk::BodyKey second{made.feature, 1};
  // No feature has this id, so the key matches no body.
  const fk::BodyKey stray{made.feature + 50, 0};
  const std::vector<fk::BodyKey> only_second{stray, second};
  EXPECT_EQ(step_products(made, only_second, "Lid"), (std::vector<std::string>{b, "Lid", "root Lid"}));
  const std::vector<fk::BodyKey> none{stray};
  // Starts at 9 so that the 0 expected below must have been written from the file read back; a
  // failed export would leave the 9.
  std::size_t instances = 9;
  // With keys given but none of them found, STEP still writes a root without parts, whereas the
  // mesh formats refuse.
  EXPECT_EQ(step_products(made, none, "Lid", &instances), (std::vector<std::string>{"Lid", "root Lid"}));
  EXPECT_EQ(instances, 0u);
}

// STL keys are taken in their order; keys of no body are skipped and the rest exported.
TEST(ExportNamed, MeshKeysSkipWhatTheLastResultLacks) {
  const MadePart made({export_box({0, 0, 0}, {1, 1, 1}), export_box({5, 0, 0}, {6, 2, 3})});
  const fk::BodyKey second{made.feature, 1};
  // One key of an unknown feature, one good key, and one of the right feature with body index 7
  // where only 0 and 1 exist. The good one stands in the middle, so skipping must work before and
  // after it.
  const std::vector<fk::BodyKey> keys{{made.feature + 50, 0}, second, {made.feature, 7}};
  const auto stl = ex::export_named(made.part, ex::Format::Stl, 1, keys, std::nullopt);
  ASSERT_TRUE(stl) << stl.error();
  const StlBox box = stl_box(*stl);
  // The first box starts at x = 0, so a lowest x of 5 shows that it was left out.
  EXPECT_NEAR(box.lo.x, 5.0, 1e-6);
  EXPECT_NEAR(box.hi.z, 3.0, 1e-6);
  EXPECT_EQ(box.triangles, ex::solids_mesh(std::span(&made.solid(1), 1), 1, 1.0).triangles.size());
  const std::vector<fk::BodyKey> lost{{made.feature + 50, 0}};
  EXPECT_EQ(ex::export_named(made.part, ex::Format::Obj, 1, lost, std::nullopt).error(),
            "nothing to export: the part has no solid bodies");
}

TEST(SolidsMesh, ChordRuleKeepsItsFloor) {
  // The floor is the double just below 1e-5, given by its bits because the literal 1e-5 would be
  // one step too high for the exact comparisons below.
  const double floor = std::bit_cast<double>(std::uint64_t{0x3EE4F8B588E368F0});
  EXPECT_LT(floor, 1e-5);
  EXPECT_EQ(std::nextafter(floor, 1.0), 1e-5);
  const double inf = std::numeric_limits<double>::infinity();
  struct ChordRow {
    double diagonal;
    std::uint8_t quality;
    double chord;
  };
  // Qualities 0, 1 and 2 take 0.005, 0.001 and 0.0002 of the diagonal: 100 gives 0.5, 0.1 and
  // 0.02. Higher qualities act as 2. A diagonal of 1e-3 at quality 1 would give 1e-6, so the floor
  // applies, as it does for zero, negative, NaN and infinite diagonals. Huge finite ones are still
  // scaled.
  const ChordRow rows[] = {{100.0, 0, 0.5},       {100.0, 1, 0.1},         {100.0, 2, 0.02},
                           {100.0, 9, 0.02},      {0.0, 1, floor},         {1e-3, 1, floor},
                           {std::nan(""), 1, floor}, {inf, 1, floor},      {-5.0, 1, floor},
                           {1e308, 1, 1e305},     {std::numeric_limits<double>::max(), 0, 0.005 * std::numeric_limits<double>::max()}};
  for (const auto& row : rows) EXPECT_EQ(ex::mesh_chord(row.diagonal, row.quality), row.chord) << row.diagonal;
}

// The joined mesh is each closed solid's own mesh scaled, indices raised past the earlier solids; open
// sheets are left out.
TEST(SolidsMesh, JoinsTheClosedSolidsScaled) {
  // The open sheet stands between the two closed solids, so the cylinder's indices come out right
  // only if the sheet adds neither points nor an offset.
  const std::vector<cadkernel::topo::Solid> solids{
      export_box({0, 0, 0}, {1, 2, 3}), export_sheet(),
      *cadkernel::ops::primitives::make_cylinder(Frame::new_({5, 0, 0}, {0, 0, 1}, {1, 0, 0}), 1.0, 2.0)};
  const auto joined = ex::solids_mesh(solids, 1, 25.4);
  // The chord comes from each solid's own size before scaling, and the scale is applied to
  // finished points. Taking it from the scaled size or from the whole set would give other
  // triangles and break the exact comparisons.
  const auto first = cadkernel::tess::tessellate(solids[0], {ex::mesh_chord(solids[0].size(), 1), 0.35});
  const auto third = cadkernel::tess::tessellate(solids[2], {ex::mesh_chord(solids[2].size(), 1), 0.35});
  ASSERT_EQ(joined.positions.size(), first.positions.size() + third.positions.size());
  ASSERT_EQ(joined.triangles.size(), first.triangles.size() + third.triangles.size());
  // Triangles and edge polylines both index the joined positions, so the cylinder's indices must
  // be raised by the number of points of the box, the only solid before it that was kept.
  const auto base = static_cast<std::uint32_t>(first.positions.size());
  for (std::size_t i = 0; i < third.positions.size(); ++i)
    EXPECT_EQ(joined.positions[base + i], third.positions[i] * 25.4);
  for (std::size_t i = 0; i < third.triangles.size(); ++i) {
    const auto& t = joined.triangles[first.triangles.size() + i];
    EXPECT_EQ(t, (cadkernel::tess::Triangle{third.triangles[i][0] + base, third.triangles[i][1] + base,
                                            third.triangles[i][2] + base}));
  }
  ASSERT_EQ(joined.edges.size(), first.edges.size() + third.edges.size());
  for (std::size_t i = 0; i < third.edges.size(); ++i)
    for (std::size_t k = 0; k < third.edges[i].size(); ++k)
      EXPECT_EQ(joined.edges[first.edges.size() + i][k], third.edges[i][k] + base);
  EXPECT_EQ(joined.face_of.size(), joined.triangles.size());
  // The box has 1 x 2 x 3 = 6 and the cylinder pi x 1 x 1 x 2, scaled by 25.4 cubed. The tolerance
  // leaves room for the flat facets, which cut a little off the round side.
  EXPECT_NEAR(joined.volume(), (6.0 + M_PI * 2.0) * std::pow(25.4, 3), 0.02 * std::pow(25.4, 3));
}

// Down faces of the box by their outward normals, a curved down face, a lost one and no record.
TEST(PrintUp, AwayFromTheDownFace) {
  MadePart made({export_box({0, 0, 0}, {1, 1, 1}),
                 *cadkernel::ops::primitives::make_cylinder(Frame::new_({5, 0, 0}, {0, 0, 1}, {1, 0, 0}), 1.0, 2.0)});
  const fk::BodyKey key{made.feature, 0};
  // Nothing is recorded for this body yet, so it stands as modelled, with +Z up.
  EXPECT_EQ(ex::print_up(made.part, key), (Vec3{0, 0, 1}));
  const auto& box = made.solid(0);
  // Records the face as the down face of body 0, whichever body the face is on. The map is copied,
  // changed and assigned back whole, so the later calls replace the earlier face.
  const auto lay = [&](const fk::FaceRef& face) {
    auto records = made.part.state.part_records.get();
    records[key].down = face;
    made.part.state.part_records = records;
  };
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    const auto& face = box.faces[f];
    // A box face is flat, so the normal at any of its corners serves for the whole face; the
    // corner taken is the start of the first edge of its first loop.
    const Vec3 n = face.normal_at(box.vertex(box.edge(face.loops[0][0].edge).v0));
    lay(*made.part.face_ref(0, f));
    const Vec3 up = ex::print_up(made.part, key);
    // Up is the opposite of the down face's outward normal, so their sum vanishes. For the face
    // with normal +X, up is -X.
    EXPECT_NEAR((up + n).length(), 0.0, 1e-12) << f;
  }
  const auto& cylinder = made.solid(1);
  for (std::size_t f = 0; f < cylinder.faces.size(); ++f)
    if (cylinder.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr) {
      // The normal of a cylinder's side changes from point to point, so it gives no single
      // direction; +Z is expected, as with no record.
      lay(*made.part.face_ref(1, f));
      EXPECT_EQ(ex::print_up(made.part, key), (Vec3{0, 0, 1}));
    }
  auto lost = *made.part.face_ref(0, 0);
  // A tag that no face has, standing for a down face lost in a later change of the model; it must
  // give +Z and not an error.
  lost.tag = 999999;
  lay(lost);
  EXPECT_EQ(ex::print_up(made.part, key), (Vec3{0, 0, 1}));
}

// A body laid on its +X face is turned so that face rests on the plate at z = 0.
TEST(ExportNamed, PrintPackageLaysBodiesOnTheirDownFaces) {
  MadePart made({export_box({0, 0, 0}, {10, 20, 30}), export_box({40, 0, 0}, {50, 10, 10})});
  const fk::BodyKey key{made.feature, 0};
  const auto& box = made.solid(0);
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    const Vec3 n = box.faces[f].normal_at(box.vertex(box.edge(box.faces[f].loops[0][0].edge).v0));
    // Finds the +X face by its normal instead of by a position in the face list. The other five
    // normals have an x of 0 or -1, so one face passes.
    if (n.x > 0.5) {
      auto records = made.part.state.part_records.get();
      records[key].down = *made.part.face_ref(0, f);
      made.part.state.part_records = records;
    }
  }
  EXPECT_NEAR((ex::print_up(made.part, key) - Vec3{-1, 0, 0}).length(), 0.0, 1e-12);
  const auto package = ex::export_named(made.part, ex::Format::ThreeMf, 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(package) << package.error();
  const auto model = cadkernel::lib3mf_peer::read(*package);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->items.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& m = model->items[k].transform;
    double zlo = 1e300;
    double zhi = -1e300;
    double x_at_top = 0.0;  // the model x of the highest corner
    for (const auto& q : model->objects[k].positions) {
      const double z = m[2][0] * q[0] + m[2][1] * q[1] + m[2][2] * q[2] + m[2][3];
      // Must come before zhi is raised, or the comparison would never see a new highest corner.
      if (z > zhi) x_at_top = q[0];
      zlo = std::min(zlo, z);
      zhi = std::max(zhi, z);
    }
    EXPECT_NEAR(zlo, 0.0, 1e-4) << k;
    // The first body is 30 high as modelled, so 10 shows that it was turned. Lying on either x
    // side would give 10 too; x = 0 at the top proves that the x = 10 side is down.
    if (k == 0) {
      EXPECT_NEAR(zhi, 10.0, 1e-4);  // laid on its side: its x extent stands up
      EXPECT_NEAR(x_at_top, 0.0, 1e-4);
    } else {
      // No down face is recorded for the second body, so it keeps its own z size.
      EXPECT_NEAR(zhi, 10.0, 1e-4);
    }
  }
}

}  // namespace

namespace {

// The lowest corner of each placed object of a package lib3mf reads.
std::vector<Vec3> placed_corners(const cadkernel::lib3mf_peer::Model& model) {
  std::vector<Vec3> out;
  // Pairs item k with object k, so it holds for packages that list both in the same order, one
  // item for each object.
  for (std::size_t k = 0; k < model.items.size(); ++k) {
    const auto& m = model.items[k].transform;
    Vec3 lo{1e300, 1e300, 1e300};
    for (const auto& q : model.objects[k].positions)
      lo = {std::min<double>(lo.x, m[0][0] * q[0] + m[0][1] * q[1] + m[0][2] * q[2] + m[0][3]),
            std::min<double>(lo.y, m[1][0] * q[0] + m[1][1] * q[1] + m[1][2] * q[2] + m[1][3]),
            std::min<double>(lo.z, m[2][0] * q[0] + m[2][1] * q[1] + m[2][2] * q[2] + m[2][3])};
    out.push_back(lo);
  }
  return out;
}

// Five 100 mm cubes on the 256 mm plate: two rows of two, the fifth on a second plate beside the first;
// in inches the same layout in inch numbers, and the package says "inch".
TEST(ExportNamed, PrintPackageSetsBodiesOutOnPlates) {
  for (const auto units : {fk::LengthUnit::Millimeter, fk::LengthUnit::Inch}) {
    const double u = fk::mm_per_unit(units);
    std::vector<cadkernel::topo::Solid> cubes;
    // The centres are one unit apart, far less than a cube's width (100 units in millimetres,
    // about 3.94 in inches), so the cubes overlap in the model and only the layout can separate
    // them.
    for (int i = 0; i < 5; ++i)
      cubes.push_back(export_box(Vec3{-50, -50, -50} / u + Vec3{double(i), 0, 0}, Vec3{50, 50, 50} / u + Vec3{double(i), 0, 0}));
    const MadePart made(cubes, units);
    const auto package = ex::export_named(made.part, ex::Format::ThreeMf, 0, std::nullopt, std::nullopt);
    ASSERT_TRUE(package) << package.error();
    const auto model = cadkernel::lib3mf_peer::read(*package);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->unit, units == fk::LengthUnit::Inch ? 3u : 1u);
    const auto corners = placed_corners(*model);
    // A 5 mm margin and 5 mm gaps put the corners at 5 and 5 + 100 + 5 = 110. A third cube in a
    // row would start at 215 and end at 315, past the 256 mm plate. The fifth is at 281 = 256 + 20
    // + 5: a second plate 20 mm beside the first, with the same margin.
    const Vec3 want[] = {{5, 5, 0}, {110, 5, 0}, {5, 110, 0}, {110, 110, 0}, {281, 5, 0}};
    ASSERT_EQ(corners.size(), 5u);
    // The package holds numbers in its own unit; times u they are millimetres, so one table serves
    // both units.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR((corners[k] * u - want[k]).length(), 0.0, 1e-3) << k;
  }
}

}  // namespace

namespace {

// Triangle colours only when a face's colour differs from the body's, then on every triangle by its face.
TEST(ExportNamed, PrintPackageColoursFacesThatDiffer) {
  MadePart made({export_box({0, 0, 0}, {10, 10, 10})});
  const fk::BodyKey key{made.feature, 0};
  const ombric_part::part::Rgb red{200, 10, 10};
  const ombric_part::part::Rgb blue{10, 10, 200};
  made.part.state.body_colours[key] = red;
  const auto top = *made.part.face_ref(0, 0);
  const auto package_of = [&] {
    const auto package = ex::export_named(made.part, ex::Format::ThreeMf, 1, std::nullopt, std::nullopt);
    // EXPECT, because ASSERT returns without a value and cannot stand in a lambda that returns the
    // model.
    EXPECT_TRUE(package);
    return *cadkernel::lib3mf_peer::read(*package);
  };
  // Face colours are kept by the face's feature and tag. This one repeats the body's colour, so it
  // must not bring in triangle colours.
  made.part.state.face_colours[{top.feature, top.tag}] = red;
  auto same = package_of();
  ASSERT_EQ(same.objects.size(), 1u);
  EXPECT_EQ(same.objects[0].colour, (cadkernel::io::threemf::Rgb{200, 10, 10}));
  // Through lib3mf a triangle may show no colour or the object's own; both look the same when
  // printed.
  for (const auto& c : same.objects[0].triangle_colours) EXPECT_TRUE(!c || *c == *same.objects[0].colour);
  {
    const auto package = ex::export_named(made.part, ex::Format::ThreeMf, 1, std::nullopt, std::nullopt);
    // The kernel's own reader tells "no triangle colours" apart from "all equal to the object's",
    // which the check above lets pass.
    const auto own = cadkernel::io::threemf::read_3mf(*package);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->objects[0].triangle_colours);  // nothing said beyond the object's colour
  }

  made.part.state.face_colours[{top.feature, top.tag}] = blue;
  const auto differs = package_of();
  // Meshed again at the quality of the export to learn each triangle's face. This relies on the
  // package keeping the triangles in the same order; the scale does not change their number or
  // order.
  const auto mesh = ex::solids_mesh(std::span(&made.solid(0), 1), 1, 1.0);
  const auto& colours = differs.objects[0].triangle_colours;
  ASSERT_EQ(colours.size(), mesh.triangles.size());
  for (std::size_t t = 0; t < colours.size(); ++t) {
    // Once one face differs, triangles of the other faces must carry a colour too, here the body's
    // red, and not be left empty.
    ASSERT_TRUE(colours[t]) << t;
    EXPECT_EQ(*colours[t], mesh.face_of[t] == 0 ? (cadkernel::io::threemf::Rgb{10, 10, 200})
                                                : (cadkernel::io::threemf::Rgb{200, 10, 10}))
        << t;
  }
}

}  // namespace
