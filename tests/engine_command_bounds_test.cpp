// End conditions of an Extrude "Up to…" its target on a filleted box, the one depth of holes drilled up to a
// flat face (parallel, facing either way, tilted, behind), and the formulas a reopened feature binds.
#include <gtest/gtest.h>

#include <cmath>

#include "ombric_part/refs.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_bounds_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using command::Command;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::near;
using command_support::vertex_item;
using ombric_core::form::EndCondition;
using ombric_core::form::Form;

// Builds the command in memory with a title, the one option, the target and the values, and leaves
// its fill, choices and formulas empty. Leaving out the values gives a command with no Offset row,
// which is a different input from an Offset of 0.
Command up_to(std::optional<Item> target, std::vector<std::pair<std::string, double>> values = {}) {
  Command c;
  c.title = "Extrude";
  c.options = {"Up to…"};
  c.target = std::move(target);
  c.values = std::move(values);
  return c;
}

TEST(CommandBounds, ExtrudeUpToItsTarget) {
  command_support::FilletedBox box;
  auto& part = box.part;
  const auto top = face_item(*part.face_ref(0, *box.face_where([](Vec3 p) { return near(p.z, 10); })));
  // A rounded corner: its edge middles lie off every side plane.
  const auto round_at = box.face_where([](Vec3 p) { return p.x < 5 + 1e-9 && p.y < 5 + 1e-9; });
  ASSERT_TRUE(round_at);
  const auto round = face_item(*part.face_ref(0, *round_at));

  Form form;
  // The untouched copy shows that a command without a target falls back to the next face and
  // writes nothing into the form.
  const Form blank = form;
  EXPECT_EQ(up_to(std::nullopt).up_to_end(part, form), EndCondition::UpToNext);
  EXPECT_EQ(form, blank);

  // An Offset of 0 counts as no offset, so a rounded face is accepted here, while the same face
  // with 2 is refused.
  EXPECT_EQ(up_to(round, {{"Offset", 0}}).up_to_end(part, form), EndCondition::UpToFace);
  // The form must hold the very reference that was picked, which sits two variants deep inside the
  // item.
  EXPECT_EQ(form.face, std::get<ombric_core::selection::Pick::Face>(std::get<Item::Pick>(round.value).pick.value).face);
  EXPECT_EQ(up_to(round, {{"Offset", 2}}).up_to_end(part, form).error(),
            "An offset stops short of a flat face · pick a flat face, or clear the offset");

  Form flat;
  // The three calls share one form, so each later check also shows that the distance text is
  // overwritten: "2", then "0.1", then the formula.
  EXPECT_EQ(up_to(top, {{"Offset", 2}}).up_to_end(part, flat), EndCondition::OffsetFrom);
  EXPECT_EQ(flat.distance, "2");
  EXPECT_EQ(up_to(top, {{"Offset", 0.1}}).up_to_end(part, flat), EndCondition::OffsetFrom);
  EXPECT_EQ(flat.distance, "0.1");
  Command typed = up_to(top, {{"Offset", 2}});
  // A formula under the same label wins over the number: the form gets the text "gap * 2", not
  // "2".
  typed.formulas = {{"Offset", "gap * 2"}};
  EXPECT_EQ(typed.up_to_end(part, flat), EndCondition::OffsetFrom);
  EXPECT_EQ(flat.distance, "gap * 2");

  const auto edge = edge_item(*part.edge_ref(0, box.edges_at(10).at(0)));
  // Edges and whole features are not end targets. Both are refused with the text that names the
  // accepted picks.
  EXPECT_EQ(up_to(edge).up_to_end(part, form).error(), "Pick the face, vertex or part to extrude up to");
  EXPECT_EQ(up_to(Item{Item::Feature{box.box}}).up_to_end(part, form).error(),
            "Pick the face, vertex or part to extrude up to");

  const auto vertex = part.vertex_ref(0, 0);
  ASSERT_TRUE(vertex);
  Form at_vertex;
  EXPECT_EQ(up_to(vertex_item(*vertex)).up_to_end(part, at_vertex), EndCondition::UpToVertex);
  EXPECT_EQ(at_vertex.vertex, *vertex);

  const auto key = part.results.back().body_keys.at(0);
  Form at_body;
  EXPECT_EQ(up_to(Item{Item::Body{key}}).up_to_end(part, at_body), EndCondition::UpToBody);
  // A body target is stored as a face reference: the first face of the picked body.
  EXPECT_EQ(at_body.face, part.face_ref(0, 0));
  fk::BodyKey gone = key;
  // Moving the feature id by 1000 gives a key that matches no body here. That case has its own
  // message, since the kind of pick was right and only the body is missing.
  gone.feature += 1000;
  EXPECT_EQ(up_to(Item{Item::Body{gone}}).up_to_end(part, at_body).error(),
            "The part to extrude up to is gone · pick another");
}

// A Hole on the box's top (z = 10) drilled up to a flat face of another block.
struct HoleDepths : command_support::FilletedBox {
  Command hole;
  HoleDepths() {
    const auto top = face_item(*part.face_ref(0, *face_where([](Vec3 p) { return near(p.z, 10); })));
    hole.title = "Hole";
    hole.options = {"Up to…"};
    hole.fill = *command::fill_edit(part, "Hole", std::vector<Item>{top}, std::nullopt);
  }
  // Places of world points on the holes' plane.
  void at(std::initializer_list<Vec3> points) {
    // The plane is asked from the engine, so tests can give world points without knowing where its
    // origin lies or how its axes run. The helper returns void because ASSERT_TRUE needs that.
    const auto plane = command::places_plane(part, hole.fill);
    ASSERT_TRUE(plane);
    hole.places.clear();
    for (const Vec3 p : points) {
      // The dot products with the two axes give the place in the plane. The part of d along the
      // normal is dropped, so height does not count.
      const Vec3 d{p.x - plane->origin.x, p.y - plane->origin.y, p.z - plane->origin.z};
      hole.places.emplace_back(d.x * plane->x_axis.x + d.y * plane->x_axis.y + d.z * plane->x_axis.z,
                               d.x * plane->y_axis.x + d.y * plane->y_axis.y + d.z * plane->y_axis.z);
    }
  }
  // A block of its own whose sketch lies on the plane; the target is the block's face on that plane.
  void target_on(Vec3 origin, Vec3 normal) {
    ombric_sketch::plane::SketchPlane plane;
    // Callers may pass a normal of any length but zero: {0, 0.05, 1} is about 1.00125 long and is
    // scaled to 1 here. The offset test below measures real distances only with a unit normal.
    const double len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    plane.origin = {origin.x, origin.y, origin.z};
    plane.normal = {normal.x / len, normal.y / len, normal.z / len};
    plane.x_axis = {1, 0, 0};
    plane.y_axis = {plane.normal.y * plane.x_axis.z - plane.normal.z * plane.x_axis.y,
                    plane.normal.z * plane.x_axis.x - plane.normal.x * plane.x_axis.z,
                    plane.normal.x * plane.x_axis.y - plane.normal.y * plane.x_axis.x};
    command_support::add_block_at(part, fk::Placement::Plane{plane}, 100, 0, 110, 10, 3);
    const auto& bodies = *part.results.back().bodies;
    // Relies on the block just added being the last body of the latest result.
    const std::size_t b = bodies.size() - 1;
    for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
      const auto ref = part.face_ref(b, f);
      const auto found = ombric_part::refs::face_plane(bodies, *ref);
      // Faces without a plane are skipped, as they cannot be the target.
      if (!found) continue;
      const double facing = found->normal.x * plane.normal.x + found->normal.y * plane.normal.y +
                            found->normal.z * plane.normal.z;
      // Distance of the face from the sketch plane, measured along the normal. The block's
      // opposite face is parallel too and passes the facing test, so this value is what tells the
      // two apart.
      const double off = (found->origin.x - origin.x) * plane.normal.x + (found->origin.y - origin.y) * plane.normal.y +
                         (found->origin.z - origin.z) * plane.normal.z;
      // The absolute value of facing accepts a face whose own normal points against the sketch
      // normal, which lets tests turn the normal around and still find the face.
      if (std::abs(std::abs(facing) - 1) < 1e-9 && std::abs(off) < 1e-9) {
        hole.target = face_item(*ref);
        return;
      }
    }
    // Reached when no face matched; the hole then still has no target.
    FAIL() << "no face on the sketch plane";
  }
};

TEST(CommandBounds, HolesUpToAParallelFace) {
  // Both senses of the normal must give the same answer, since the depth depends on where the face
  // lies and not on the way it looks.
  for (const double nz : {1.0, -1.0}) {
    HoleDepths f;
    f.target_on({0, 0, 2}, {0, 0, nz});
    f.at({{10, 10, 10}, {30, 20, 10}});
    const auto depth = command::up_to_depth(f.part, f.hole);
    ASSERT_TRUE(depth) << nz;
    // The holes start at z = 10 and the face lies at z = 2, so one depth of 10 - 2 = 8 serves both
    // places.
    EXPECT_NEAR(*depth, 8.0, 1e-9) << nz;
    // Without the option, or with no place, there is no depth to work out.
    Command off = f.hole;
    off.options.clear();
    EXPECT_FALSE(command::up_to_depth(f.part, off));
    // Starts again from the full command, so that the missing places are the single reason for the
    // refusal.
    off = f.hole;
    off.places.clear();
    EXPECT_FALSE(command::up_to_depth(f.part, off));
  }
}

TEST(CommandBounds, HolesUpToATiltedFace) {
  // The plane s·y + z = 2: a hole at y needs 8 + s·y. Two holes 10 apart in y need 8 and 8.5 with s = 0.05.
  HoleDepths f;
  f.target_on({0, 0, 2}, {0, 0.05, 1});
  f.at({{10, 0, 10}, {10, 10, 10}});
  // One hole feature has one depth. When its places need different ones there is no result, rather
  // than the larger or the first.
  EXPECT_FALSE(command::up_to_depth(f.part, f.hole));
  // Holes along x see the same depth.
  f.at({{5, 10, 10}, {35, 10, 10}});
  const auto depth = command::up_to_depth(f.part, f.hole);
  ASSERT_TRUE(depth);
  // At y = 10 the plane is at z = 2 - 0.05 * 10 = 1.5, and 10 - 1.5 = 8.5 for both holes.
  EXPECT_NEAR(*depth, 8.5, 1e-9);
}

TEST(CommandBounds, HolesNeverDrillBackOrAlongAFace) {
  HoleDepths above;
  // The face lies 10 above the plane the holes start from, while they drill down. The depth would
  // be -10, so none is given.
  above.target_on({0, 0, 20}, {0, 0, 1});
  above.at({{10, 10, 10}});
  EXPECT_FALSE(command::up_to_depth(above.part, above.hole));

  HoleDepths side;
  side.target_on({0, 0, 0}, {1, 0, 0});
  side.at({{10, 10, 10}});
  EXPECT_FALSE(command::up_to_depth(side.part, side.hole));

  HoleDepths extrude;
  extrude.target_on({0, 0, 2}, {0, 0, 1});
  extrude.at({{10, 10, 10}});
  // The same target and place give 8 under the title "Hole"; with the title changed, the function
  // gives no depth.
  extrude.hole.title = "Extrude";
  EXPECT_FALSE(command::up_to_depth(extrude.part, extrude.hole));
}

TEST(CommandBounds, NegatedFormulasComeBackBare) {
  struct BareRow {
    std::string stored;
    std::string shown;
  };
  // The minus and its brackets come off only when the bracket opened right after the minus closes
  // at the last character. In "-(a)*(b)" it closes after a, so the text stays whole; in
  // "-(f(a)-g(b))" the inner pairs close first and the outer one ends the text, so f(a)-g(b) is
  // left. Just one pair is removed, as "-((a))" shows, and unbalanced text stays as stored.
  const BareRow rows[] = {
      {"-(h)", "h"},          {"-(a)*(b)", "-(a)*(b)"}, {"-(a+2)", "a+2"},   {"-((a))", "(a)"},
      {"-()", ""},            {"-(a)+(b)", "-(a)+(b)"}, {"(a)", "(a)"},      {"-a", "-a"},
      {"-(", "-("},           {"-(a))", "-(a))"},       {"-(a", "-(a"},      {"-(f(a)-g(b))", "f(a)-g(b)"},
      {"-(a)-(b)-(c)", "-(a)-(b)-(c)"},
  };
  const auto kind = fk::FeatureKind::Extrude{1, {}, 10.0, fk::Mode::NewBody};
  for (const auto& row : rows) {
    const std::map<std::string, std::string> bound{{"distance", row.stored}};
    EXPECT_EQ(command::bound_of("Extrude", kind, &bound),
              (std::vector<std::pair<std::string, std::string>>{{"Depth", row.shown}}))
        << row.stored;
  }
}

TEST(CommandBounds, BoundLabelsByVerb) {
  using Bound = std::vector<std::pair<std::string, std::string>>;
  // A null map stands for a feature without bindings and gives an empty list.
  EXPECT_TRUE(command::bound_of("Extrude", fk::FeatureKind::Extrude{}, nullptr).empty());

  // A chamfer answers "Distance" from its size and ignores a "distance" binding then.
  const fk::FeatureKind chamfer = fk::FeatureKind::Blend{fk::BlendKind::Chamfer, {}, 1.0};
  const std::map<std::string, std::string> both{{"size", "a"}, {"distance", "b"}, {"thickness", "w"}};
  EXPECT_EQ(command::bound_of("Chamfer", chamfer, &both), (Bound{{"Distance", "a"}}));
  // The same bindings read through another verb's rows.
  EXPECT_EQ(command::bound_of("Fillet", chamfer, &both), (Bound{{"Radius", "a"}}));
  EXPECT_EQ(command::bound_of("Shell", chamfer, &both), (Bound{{"Thickness", "w"}}));
  // A verb without rows for these keys gives an empty list, even though the map is full.
  EXPECT_TRUE(command::bound_of("Mirror", chamfer, &both).empty());

  // Rows of the first table read whatever the kind holds; the kind-checked rows only its own fields.
  const fk::FeatureKind extrude = fk::FeatureKind::Extrude{1, {}, 10.0, fk::Mode::NewBody};
  const std::map<std::string, std::string> many{
      {"distance", "d"}, {"offset", "o"}, {"draft_angle", "t"}, {"distance2", "e"}};
  // The draft_angle binding is left out of the answer. The comparison also fixes the order of the
  // labels.
  EXPECT_EQ(command::bound_of("Extrude", extrude, &many), (Bound{{"Depth", "d"}, {"Depth 2", "e"}, {"Offset", "o"}}));
  const fk::FeatureKind datum = fk::FeatureKind::Datum{ombric_core::form::StandardPlane::placement(1), 5.0};
  const std::map<std::string, std::string> plane{{"offset", "-(o)"}, {"angle", "t"}};
  // The stored minus is stripped here as well, and the angle binding is not listed for this offset
  // plane.
  EXPECT_EQ(command::bound_of("Plane", datum, &plane), (Bound{{"Offset", "o"}}));
}

}  // namespace engine_command_bounds_test
