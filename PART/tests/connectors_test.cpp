// Named connectors resolved against the last built bodies, application records, the file's record rule,
// and the solids of an imported assembly tree placed into one list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "named_box.hpp"
#include "ombric_part/interface.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "refused.hpp"

namespace ombric_part::part {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using interface::Connector;
using testing::expect_refused;

void expect_at(Vec3 got, Vec3 want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// The corner of the box around the solid's vertices.
Vec3 lowest_corner(const Solid& s) {
  Vec3 low = s.vertices.at(0);
  for (const auto& v : s.vertices) low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
  return low;
}

// Import 1 built into a block 10 × 10 × 6 with a hole of radius 2 along Z through (5, 5), and a second
// body: a box whose top edge towards +Y runs on a spline.
struct ConnectorPart {
  Part part = Part::new_();
  std::uint64_t block = 0;
  std::vector<std::uint64_t> tags;  // local tag of each face of the block
  Solid drilled;
  testing::NamedBox box;

  ConnectorPart() {
    block = part.add("Block", FeatureKind::Import{});
    const auto solid = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 6});
    const auto tool = *cadkernel::ops::primitives::make_cylinder(Frame::new_({5, 5, -1}, {0, 0, 1}, {1, 0, 0}), 2, 8);
    auto cut = *cadkernel::ops::boolean::subtract(solid, tool);
    std::uint64_t next_tag = 100;
    for (auto& f : cut.faces) f.tag = next_tag++;
    drilled = stamp_new(block, {}, std::move(cut), 0, tags);
    box = testing::named_box(block, {20, 0, 0}, {30, 10, 10});
    // The top edge towards +Y as a spline over the same points.
    for (std::size_t e = 0; e < box.body.edges.size(); ++e) {
      auto& edge = box.body.edges[e];
      const Vec3 a = box.body.vertex(edge.v0);
      const Vec3 b = box.body.vertex(edge.v1);
      if (a.z == 10 && b.z == 10 && a.y == 10 && b.y == 10) {
        edge.curve =
            cadkernel::geom::curve::Curve::Nurbs{std::make_shared<const cadkernel::geom::nurbs::curve::NurbsCurve>(
                cadkernel::geom::nurbs::curve::NurbsCurve::from_line(a, b))};
        edge.t0 = 0;
        edge.t1 = 1;
      }
    }
    FeatureResult r;
    r.feature_id = block;
    r.bodies = std::make_shared<const std::vector<Solid>>(std::vector<Solid>{drilled, box.body});
    r.body_keys = {{block, 0}, {block, 1}};
    part.results.push_back(std::move(r));
  }

  // The name of the block's first face on the surface kind.
  template <class S>
  feature::FaceRef face_on() const {
    for (std::size_t i = 0; i < drilled.faces.size(); ++i) {
      if (std::holds_alternative<S>(drilled.faces[i].surface.kind)) return {block, tags[i], {}};
    }
    ADD_FAILURE() << "no such face";
    return {};
  }
};

TEST(Connectors, ResolveByNameAgainstTheLastBuild) {
  ConnectorPart p;
  using S = cadkernel::geom::surface::Surface;
  const auto wall = p.face_on<S::Cylinder>();
  ASSERT_TRUE(p.part.set_connector("bore", Connector::Face{wall}).has_value());
  const auto bore = p.part.connector("bore");
  ASSERT_TRUE(bore.has_value()) << bore.error();
  // On the hole's axis, at the height of the wall's centroid.
  expect_at(bore->o, {5, 5, 3});
  EXPECT_NEAR(std::fabs(bore->z.z), 1.0, 1e-12);
  EXPECT_NEAR(bore->x.dot(bore->z), 0.0, 1e-12);

  // The hole's bottom rim: a circle gives its centre and axis.
  feature::FaceRef bottom;
  for (std::size_t i = 0; i < p.drilled.faces.size(); ++i) {
    const auto* flat = p.drilled.faces[i].surface.as<S::Plane>();
    if (flat != nullptr && std::fabs(flat->f.o.z) < 1e-9 && std::fabs(flat->f.z.z) > 0.5)
      bottom = {p.block, p.tags[i], {}};
  }
  ASSERT_TRUE(p.part.set_connector("rim", Connector::Edge{{{wall, bottom}, {}}}).has_value());
  const auto rim = p.part.connector("rim");
  ASSERT_TRUE(rim.has_value()) << rim.error();
  expect_at(rim->o, {5, 5, 0});
  EXPECT_NEAR(std::fabs(rim->z.z), 1.0, 1e-12);

  // The same name again replaces the connector, as one more undo step.
  const auto undo = p.part.undo.size();
  ASSERT_TRUE(p.part.set_connector("rim", Connector::Face{p.box.face(testing::PZ)}).has_value());
  EXPECT_EQ(p.part.undo.size(), undo + 1);
  EXPECT_EQ(p.part.state.connectors.size(), 2u);
  expect_at(p.part.connector("rim")->o, {25, 5, 10});

  const auto spline = p.box.edge(testing::PZ, testing::PY);
  ASSERT_TRUE(p.part.set_connector("top", Connector::Edge{spline}).has_value());
  EXPECT_EQ(p.part.connector("top").error(),
            "connector top: " + spline.display() + " is neither straight nor circular");
  EXPECT_EQ(p.part.connector("x").error(), "there is no connector called x");
  ASSERT_TRUE(p.part.set_connector("lost", Connector::Face{{p.block, 999, {}}}).has_value());
  EXPECT_TRUE(p.part.connector("lost").error().starts_with("connector lost: reference lost"))
      << p.part.connector("lost").error();
  // Nothing built: the reference is lost.
  p.part.results.clear();
  EXPECT_TRUE(p.part.connector("bore").error().starts_with("connector bore: reference lost"));
}

TEST(Connectors, RefuseNamesAndPointsTheFileCannotHold) {
  ConnectorPart p;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Connector fine = Connector::Face{p.box.face(testing::PZ)};
  const auto refused_as = [&](std::string name, Connector c, std::string sentence) {
    SCOPED_TRACE(name);
    expect_refused(
        p.part, [&](Part& x) { return x.set_connector(name, c); }, sentence);
  };
  refused_as("two words", fine, "connector \u2018two words\u2019 needs a one-word name (letters, digits and _)");
  refused_as("", fine, "connector \u2018\u2019 needs a one-word name (letters, digits and _)");
  refused_as("9lives", fine, "connector \u20189lives\u2019 needs a one-word name (letters, digits and _)");
  refused_as("top\n", fine, "connector \u2018top\n\u2019 needs a one-word name (letters, digits and _)");
  refused_as("hinted", Connector::Face{{p.block, 1, Vec3{nan, 0, 0}}},
             "connector hinted holds a point that is not a finite number");
  auto edge = p.box.edge(testing::PZ, testing::PY);
  edge.faces[1].hint = Vec3{0, 0, std::numeric_limits<double>::infinity()};
  refused_as("edge", Connector::Edge{edge}, "connector edge holds a point that is not a finite number");
  ombric_sketch::plane::SketchPlane plane;
  plane.origin = {0, nan, 0};
  refused_as("plane", Connector::Plane{feature::Placement::Plane{plane}},
             "connector plane holds a point that is not a finite number");
  ASSERT_TRUE(p.part.set_connector("_top2", fine).has_value());
}

TEST(AppRecords, StoreReplaceAndRemove) {
  auto part = Part::new_();
  ASSERT_TRUE(part.set_app_record("slicer", "prusa 2.7").has_value());
  ASSERT_TRUE(part.set_app_record("slicer", "cura").has_value());
  EXPECT_EQ(*part.state.app_records.at("slicer"), "cura");
  EXPECT_EQ(part.undo.size(), 2u);
  // Removing a record that is not there succeeds and adds no step.
  ASSERT_TRUE(part.set_app_record("other", std::nullopt).has_value());
  EXPECT_EQ(part.undo.size(), 2u);
  ASSERT_TRUE(part.set_app_record("slicer", std::nullopt).has_value());
  EXPECT_TRUE(part.state.app_records.empty());
  EXPECT_EQ(part.undo.size(), 3u);

  struct AppRefusal {
    std::string name;
    std::optional<std::string> value;
    std::string sentence;
  };
  const AppRefusal rows[] = {
      {"", "x", "\u201c\u201d can't name an app record: one word, no spaces"},
      {"my app", "x", "\u201cmy app\u201d can't name an app record: one word, no spaces"},
      {"tab\there", std::nullopt, "\u201ctab\there\u201d can't name an app record: one word, no spaces"},
      {"nb\u00a0sp", "x", "\u201cnb\u00a0sp\u201d can't name an app record: one word, no spaces"},
      {"app", "", "app record app holds one line of text"},
      {"app", "  ", "app record app holds one line of text"},
      {"app", "one\ntwo", "app record app holds one line of text"},
      {"app", "one\r", "app record app holds one line of text"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string_view> value =
        row.value ? std::optional<std::string_view>(*row.value) : std::nullopt;
    expect_refused(
        part, [&](Part& x) { return x.set_app_record(row.name, value); }, row.sentence);
    if (row.value) {
      EXPECT_EQ(storage::check_app_record(row.name, *row.value), row.sentence);
    }
  }
  EXPECT_EQ(storage::check_app_record("v\u00e9lo", "\u00e9t\u00e9 = 1"), std::nullopt);
}

TEST(PlaceTree, NamesSolidsOfSingleSolidNodesAndMovesChildren) {
  namespace step = cadkernel::io::step;
  using cadkernel::math::Transform;
  const Solid unit = *cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1});
  step::StepAssembly tree;
  tree.products = {{"Top", {}}, {"  Bolt  ", {unit}}, {"Pair", {unit, unit}}, {"   ", {unit}}};
  Transform up;
  up.t = {0, 0, 5};
  const Transform quarter = Transform::rotation({0, 0, 0}, {0, 0, 1}, std::acos(0.0));
  // Top holds Bolt raised by 5, and Pair turned a quarter; Pair holds the unnamed node; the unnamed node
  // links back to Top, a cycle that the depth ends.
  tree.instances = {{"a", 0, 1, up}, {"b", 0, 2, quarter}, {"c", 2, 3, up}, {"d", 3, 0, up}};
  std::vector<interface::PlacedSolid> out;
  ASSERT_TRUE(interface::place(tree, 0, Transform::identity(), tree.products.size(), out));
  // Bolt, Pair's two, the unnamed node, then the cycle around again until the depth runs out.
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0].name, "Bolt");
  EXPECT_EQ(out[1].name, std::nullopt);
  EXPECT_EQ(out[2].name, std::nullopt);
  EXPECT_EQ(out[3].name, std::nullopt);
  expect_at(lowest_corner(out[0].solid), {0, 0, 5});
  expect_at(lowest_corner(out[1].solid), {-1, 0, 0}, 1e-12);
  // Under Pair: raised first, then turned.
  expect_at(lowest_corner(out[3].solid), {-1, 0, 5}, 1e-12);
  // Depth 4 from the root: the cycle comes back to Top once (depth 1 left), then Bolt and Pair at depth 0.
  EXPECT_EQ(out.size(), 7u);

  std::vector<interface::PlacedSolid> copied;
  ASSERT_TRUE(interface::place(tree, 1, Transform::identity(), 0, copied));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].solid.vertices, unit.vertices);
  ASSERT_TRUE(interface::place(tree, 9, Transform::identity(), 3, copied));
  EXPECT_EQ(copied.size(), 1u);
}

}  // namespace
}  // namespace ombric_part::part
