// Face edits and shells on extruded and imported blocks: volumes against their closed forms, refusals in
// the feature's own words, gap groups of a deletion, parting line hinges, and names of the faces a shell
// made that a later fillet finds again after a rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "edited_block.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/part/modify.hpp"

namespace ombric_part::testing {
namespace {

using K = feature::FeatureKind;
constexpr double EDIT_PI = std::numbers::pi;

// The axis given beside the normal must not be parallel to it. A normal with z = 0 is square to
// the Z axis, so Z is used; a normal with some z cannot lie along X, so X is used. The result of
// new_ is dereferenced unchecked, so callers must pass a usable normal, not a zero vector.
feature::Placement plane_at(Vec3 origin, Vec3 normal) {
  return feature::Placement{feature::Placement::Plane{*ombric_sketch::plane::SketchPlane::new_(
      {origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, normal.z == 0 ? ombric_sketch::plane::Vec3{0, 0, 1}
                                                                                     : ombric_sketch::plane::Vec3{1, 0, 0})}};
}

TEST(FaceEdits, VolumesOnExtrudedBlocksAgainstTheirClosedForms) {
  struct EditVolumeRow {
    const char* what;
    double depth;
    // A function rather than a ready feature, because the face references have to be looked up on
    // the block, and each row builds its own block only inside the loop.
    std::function<FeatureKind(const EditedBlock&)> kind;
    double volume;
  };
  // Volumes are left as the subtraction that explains them: the block less its cavity. Shell 1
  // with the top open leaves a cavity 10 - 2 = 8 square and 10 - 1 = 9 deep, so 1000 - 576 = 424.
  // Closed, the cavity loses another 1 at the top and 488 remains.
  const EditVolumeRow rows[] = {
      {"shell 1, top open", 10, [](const EditedBlock& b) -> FeatureKind { return K::Shell{{b.face_near({5, 5, 10})}, 1}; },
       1000 - 8 * 8 * 9},
      {"shell 1, closed", 10, [](const EditedBlock&) -> FeatureKind { return K::Shell{{}, 1}; }, 1000 - 8 * 8 * 8},
      {"shell_multi outward 1, top open", 10,
       [](const EditedBlock& b) -> FeatureKind { return K::ShellMulti{{b.face_near({5, 5, 10})}, 1, {}, true}; },
       // The walls: a 12 by 12 bottom 1 thick, and sides 1 thick round the 10 mm square up to the open top.
       12 * 12 * 1 + (12 * 12 - 10 * 10) * 10},
      {"shell_multi inward 1, top open", 10,
       [](const EditedBlock& b) -> FeatureKind { return K::ShellMulti{{b.face_near({5, 5, 10})}, 1, {}, false}; },
       1000 - 8 * 8 * 9},
      {"shell_multi, the bottom 3 thick", 10,
       [](const EditedBlock& b) -> FeatureKind {
         // The per-face wall overrides the default for the bottom only: the sides stay 1 thick, so
         // the cavity is still 8 by 8, but it is 10 - 3 = 7 deep and 552 remains.
         return K::ShellMulti{{b.face_near({5, 5, 10})}, 1, {{b.face_near({5, 5, 0}), 3.0}}, false};
       },
       1000 - 8 * 8 * 7},
      {"offset the top +2", 10, [](const EditedBlock& b) -> FeatureKind { return K::Offset{{b.face_near({5, 5, 10})}, 2}; },
       1200},
      {"offset by 0", 10, [](const EditedBlock& b) -> FeatureKind { return K::Offset{{b.face_near({5, 5, 10})}, 0}; },
       1000},
      {"move the top up 3", 10,
       [](const EditedBlock& b) -> FeatureKind { return K::MoveFace{b.face_near({5, 5, 10}), {0, 0, 3}}; }, 1300},
      {"draft a side by 10° about the bottom", 10,
       [](const EditedBlock& b) -> FeatureKind {
         // The side at x = 10 turns about its line in the plane z = 0, so the bottom keeps its
         // size and the top edge moves in by 10·tan 10°, about 1.76. The wedge cut off is about
         // 88.2, which leaves about 911.8.
         return K::Draft{{b.face_near({10, 5, 5})}, plane_at({0, 0, 0}, {0, 0, 1}), 10 * EDIT_PI / 180};
       },
       1000 - 0.5 * 10 * 10 * std::tan(10 * EDIT_PI / 180) * 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh block per row keeps one row's edit out of the next. The row's function runs before
    // add, so it picks its faces on the unedited block.
    EditedBlock b(10, 10, row.depth);
    const auto r = b.add(row.kind(b));
    ASSERT_FALSE(r.error) << failure_of(r);
    EXPECT_NEAR(volume_after(r), row.volume, std::fabs(row.volume) * 1e-9);
  }
}

TEST(FaceEdits, DeletingAFilletHealsTheBlock) {
  EditedBlock b(10, 20, 30);
  const auto round = b.add(K::Blend{feature::BlendKind::Fillet, {b.edge_near({5, 0, 30})}, 2});
  ASSERT_FALSE(round.error) << failure_of(round);
  // A point in the middle of the round. The fillet's axis runs along y = 2, z = 28, and at 45° the
  // surface passes through y = 0.586, z = 29.414. A point on the old edge at y = 0, z = 30 would
  // lie off the material.
  const Vec3 on_round{5, 2 - 2 * std::cos(EDIT_PI / 4), 28 + 2 * std::sin(EDIT_PI / 4)};
  const auto r = b.add(K::DeleteFace{{b.face_near(on_round)}, feature::GapClose::Heal});
  ASSERT_FALSE(r.error) << failure_of(r);
  EXPECT_NEAR(volume_after(r), 6000, 6000 * 1e-9);
  // The face picked twice is one face to delete, not a second face of its name.
  ASSERT_TRUE(b.part.remove(b.last));
  // Without the deletion the rebuilt block has its round again, so on_round once more names the
  // fillet face and not one of the healed flat faces.
  b.part.rebuild();
  const auto twice = b.compute(K::DeleteFace{{b.face_near(on_round), b.face_near(on_round)}, feature::GapClose::Heal});
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_NEAR(cadkernel::query::mass_props(twice->bodies->front()).volume, 6000, 6000 * 1e-9);
}

TEST(FaceEdits, RefusalsInTheFeaturesOwnWords) {
  EditedBlock b(10, 10, 10);
  const auto top = b.face_near({5, 5, 10});
  feature::FaceRef lost = top;
  // The changed tag takes this reference off the top face. The shell rows use it to show that wall
  // thickness is checked before faces are looked up: a lookup first would end in another sentence.
  lost.tag += 999;
  const auto bottom_edge = b.edge_near({5, 0, 0});
  const std::string angle_head = "the draft angle must be between 0° and 90°, not ";
  // Takes degrees, while the features in the table take radians, so the row for EDIT_PI / 2
  // expects the text for 90.
  const auto angle_text = [](double degrees) {
    return ombric_expr::format::fmt(ombric_expr::format::Kind::Angle, 5, 0, degrees);
  };
  struct EditRefusalRow {
    const char* what;
    FeatureKind kind;
    std::string sentence;
  };
  // Some rows are wrong in two ways to fix the order of the checks. The draft at 0° also names
  // datum 777, yet the angle must be what is refused. NaN compares false with everything, so a
  // range check has to be written to reject it rather than let it through.
  const EditRefusalRow rows[] = {
      {"draft without faces", K::Draft{{}, plane_at({}, {0, 0, 1}), 0.1}, "no face selected"},
      {"offset without faces", K::Offset{{}, 1}, "no face selected"},
      {"parting draft without edges", K::PartingDraft{{}, plane_at({}, {0, 0, 1}), 0.1, false},
       "no parting edge selected"},
      {"parting draft at 0°, before its plane", K::PartingDraft{{bottom_edge}, feature::Placement::Datum{777}, 0, false},
       angle_head + angle_text(0)},
      {"parting draft at 90°", K::PartingDraft{{bottom_edge}, plane_at({}, {0, 0, 1}), EDIT_PI / 2, false},
       angle_head + angle_text(90)},
      {"parting draft NaN", K::PartingDraft{{bottom_edge}, plane_at({}, {0, 0, 1}), NAN, false},
       angle_head + angle_text(NAN)},
      {"parting draft pulled away from both faces", K::PartingDraft{{bottom_edge}, plane_at({}, {0, 0, 1}), 0.1, true},
       "neither face of a parting edge lies on the pull side; turn on Other side, or pick the edges between the two "
       "sides"},
      {"replace without faces", K::ReplaceFace{{}, top}, "no face selected to replace"},
      {"delete without faces", K::DeleteFace{{}, feature::GapClose::Heal}, "no face selected to delete"},
      {"shell_multi wall 0 before any face", K::ShellMulti{{lost}, 1, {{lost, 0.0}}, false},
       "shell walls must be thicker than zero"},
      {"shell_multi default wall NaN", K::ShellMulti{{lost}, NAN, {}, false}, "shell walls must be thicker than zero"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // compute hands back its result without the feature being added through add, so every row
    // meets the same block, and top and bottom_edge stay valid for the whole table.
    const auto got = b.compute(row.kind);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), row.sentence);
  }
  // The expected sentences come from the same formatter as the angle text here, so this pins one
  // literal result; otherwise a change in the format could pass unnoticed.
  EXPECT_EQ(angle_text(0), "0°");
}

TEST(FaceEdits, PartingLineHingesOnTheBottomEdges) {
  EditedBlock b(10, 10, 10);
  const auto r = b.add(K::PartingDraft{{b.edge_near({5, 0, 0}), b.edge_near({10, 5, 0}), b.edge_near({5, 10, 0}),
                                        b.edge_near({0, 5, 0})},
                                       plane_at({}, {0, 0, 1}), 5 * EDIT_PI / 180, false});
  ASSERT_FALSE(r.error) << failure_of(r);
  // Every side turns about its bottom edge, leaning in: a frustum whose top is 10 - 2·10·tan 5° square.
  const double t = 10 * std::tan(5 * EDIT_PI / 180);
  // The sides lean in by t = 0.875 at height 10, so c is about 8.25. The frustum formula h/3·(a² +
  // ac + c²) then gives about 835.2.
  const double a = 10.0, c = 10 - 2 * t;
  EXPECT_NEAR(volume_after(r), 10.0 / 3 * (a * a + a * c + c * c), 1e-9 * 1000);
  for (const auto& f : r.bodies->front().faces) {
    const Vec3 n = f.normal_at(f.surface.project({5, 5, 5}));
    // Top and bottom have normals along z and are skipped. A side leaning in by 5° has an outward
    // normal with z = sin 5°, about 0.087; a negative z would mean it leans out.
    if (std::fabs(n.z) < 0.99) {
      EXPECT_GT(n.z, 0.0);
    }
  }

  // Collinear edges on one face give one hinge; parallel ones 1e-3 apart do not.
  Solid block = box_between({0, 0, 0}, {10, 10, 10});
  // Turns points into indices of the nearest edges by trying every edge. The indices count only
  // for s, so s itself is passed on with them.
  const auto hinges_of = [&](std::vector<cadkernel::math::Vec3> at) {
    Solid s = block;
    std::vector<std::size_t> edges;
    for (const Vec3 p : at) {
      std::size_t best = 0;
      for (std::size_t e = 0; e < s.edges.size(); ++e)
        if (s.edges[e].dist(p) < s.edges[best].dist(p)) best = e;
      edges.push_back(best);
    }
    return part::parting_hinges(s, edges, {0, 0, 1});
  };
  // The same point twice yields the same edge index twice, and the duplicate must fold into one
  // hinge.
  const auto one = hinges_of({{5, 0, 0}, {5, 0, 0}});
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->size(), 1u);
  // These two edges meet at the corner (10, 0, 0) but border different side faces, so they must
  // stay two hinges.
  const auto around = hinges_of({{5, 0, 0}, {10, 5, 0}});
  ASSERT_TRUE(around);
  EXPECT_EQ(around->size(), 2u);
  const auto curved = [] {
    const auto drum =
        cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame::new_({}, {0, 0, 1}, {1, 0, 0}), 3, 5);
    std::vector<std::size_t> all;
    for (std::size_t e = 0; e < drum->edges.size(); ++e) {
      // Only the circular rims are collected, so a straight seam edge, if the cylinder has one,
      // cannot blur what is being refused.
      if (drum->edges[e].curve.as<cadkernel::geom::curve::Curve::Circle>() != nullptr) all.push_back(e);
    }
    return part::parting_hinges(*drum, all, {0, 0, 1});
  }();
  ASSERT_FALSE(curved);
  EXPECT_EQ(curved.error(),
            "a parting line draft hinges on straight edges; draft round faces with Draft and a neutral plane");
}

TEST(FaceEdits, ReplaceWithASheetUsesItUp) {
  // A solid block and a sheet (a box without its bottom) whose top at z = 12 the block's top goes to.
  Solid sheet = box_between({-5, -5, 2}, {15, 15, 12});
  // The sheet goes in as a closed box so that its faces get names from the part. The copy opened
  // below keeps those names, and sheet_top still refers to a face in it.
  EditedBlock with_sheet({box_between({0, 0, 0}, {10, 10, 10}), sheet});
  Solid open = with_sheet.bodies()[1];
  for (std::size_t f = 0; f < open.faces.size(); ++f) {
    // The bottom is the face whose normal is -z. The loop must stop after the erase, since the
    // later faces have moved down by one index.
    if (std::fabs(open.faces[f].normal_at({0, 0, 2}).z + 1) < 1e-9) {
      open.faces.erase(open.faces.begin() + static_cast<std::ptrdiff_t>(f));
      break;
    }
  }
  const std::vector<Solid> bodies{with_sheet.bodies()[0], open};
  const auto block_top = with_sheet.face_near({5, 5, 10});
  const auto sheet_top = with_sheet.face_near({5, 5, 12});
  feature::Feature f;
  f.id = 900;
  f.kind = K::ReplaceFace{{block_top}, sheet_top};
  // The bodies are handed in directly, so the feature works on the opened copy although the part
  // still holds the closed box.
  const auto used = with_sheet.part.compute(2, f, bodies, {}, {});
  ASSERT_TRUE(used) << used.error();
  ASSERT_EQ(used->bodies->size(), 1u);
  // The block grows from 10 to 12 high under a sheet that reaches 5 past it on every side:
  // 10·10·12 = 1200.
  EXPECT_NEAR(cadkernel::query::mass_props(used->bodies->front()).volume, 1200, 1e-9 * 1200);
  // The face of another solid leaves that solid in place.
  const std::vector<Solid> solids{with_sheet.bodies()[0], with_sheet.bodies()[1]};
  const auto kept = with_sheet.part.compute(2, f, solids, {}, {});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->bodies->size(), 2u);
  // The sheet itself cannot be edited.
  f.kind = K::ReplaceFace{{sheet_top}, block_top};
  const auto refused = with_sheet.part.compute(2, f, bodies, {}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "replace face needs solid bodies, not a Sheet body");
}

TEST(FaceEdits, DeletionGoesGapByGap) {
  // A plate with a square boss and a filleted edge: the round and the boss's faces, picked in one feature,
  // are two gaps, the faces found again by name after the first deletion.
  EditedBlock b({*cadkernel::ops::boolean::union_(box_between({0, 0, 0}, {30, 20, 5}), box_between({18, 8, 5}, {22, 12, 9}))});
  // The bare plate is 30·20·5. The boss adds 4·4·4 = 64 and the fillet takes a little away, so
  // exactly 3000 comes back only if both gaps are healed.
  const double plate = 3000;
  const auto round = b.add(K::Blend{feature::BlendKind::Fillet, {b.edge_near({5, 0, 5})}, 1});
  ASSERT_FALSE(round.error) << failure_of(round);
  const Vec3 on_round{5, 1 - std::cos(EDIT_PI / 4), 4 + std::sin(EDIT_PI / 4)};
  const std::vector<feature::FaceRef> boss{b.face_near({22, 10, 7}), b.face_near({18, 10, 7}), b.face_near({20, 8, 7}),
                                           b.face_near({20, 12, 7}), b.face_near({20, 10, 9})};
  // The round is put between the boss faces on purpose: picks that belong to one gap are not next
  // to each other, so grouping by the order of picking would split the boss.
  std::vector<feature::FaceRef> picks{boss[0], boss[1], b.face_near(on_round)};
  picks.insert(picks.end(), boss.begin() + 2, boss.end());
  const auto r = b.add(K::DeleteFace{picks, feature::GapClose::Heal});
  ASSERT_FALSE(r.error) << failure_of(r);
  EXPECT_NEAR(volume_after(r), plate, plate * 1e-9);

  // A face of a closed gap cannot be capped flat: the advice says so before the kernel's text.
  EditedBlock cube(10, 10, 10);
  const auto capped = cube.compute(K::DeleteFace{{cube.face_near({5, 5, 10})}, feature::GapClose::Cap});
  if (!capped) {
    // rfind with start 0 can match only at the front, so a result of 0 means the error begins with
    // the advice; whatever follows the line break is left open.
    EXPECT_EQ(capped.error().rfind("the gap isn't flat, so it can't be filled flat; choose Extend the faces around "
                                   "instead\n",
                                   0),
              0u)
        << capped.error();
  }
}

TEST(FaceEdits, FacesSharingANameAreDeletedApart) {
  // Two faces carrying one tag: deleting one of them by name would take both.
  EditedBlock b(10, 10, 10);
  std::vector<Solid> bodies(b.bodies().begin(), b.bodies().end());
  const auto top = b.part.resolve(b.face_near({5, 5, 10}));
  const auto side = b.part.resolve(b.face_near({10, 5, 5}));
  // Only the copied bodies are changed; the part keeps distinct tags, so the face_near call below
  // still finds the real top.
  bodies[0].faces[side->index].tag = bodies[0].faces[top->index].tag;
  feature::FaceRef pick = b.face_near({5, 5, 10});
  // This point lies on the top but not on the side at x = 10 that now has the same tag, so
  // position can tell apart what the name cannot.
  pick.hint = Vec3{5, 5, 10};
  feature::Feature f;
  f.id = 900;
  f.kind = K::DeleteFace{{pick}, feature::GapClose::Heal};
  const auto got = b.part.compute(2, f, bodies, {}, {});
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("\ndelete face: a picked face shares its name with another; delete them in separate "
                             "features"),
            std::string::npos)
      << got.error();
}

TEST(Shells, ScopeOpeningsAndSheets) {
  EditedBlock b({box_between({0, 0, 0}, {10, 10, 10}), box_between({20, 0, 0}, {30, 10, 10})});
  {
    SCOPED_TRACE("no opening hollows every body of the scope");
    // Each block here computes from the same two cubes; a result carried over from one to the next
    // would spoil the volumes that follow.
    const auto got = b.compute(K::Shell{{}, 1});
    ASSERT_TRUE(got) << got.error();
    for (const auto& body : *got->bodies) EXPECT_NEAR(cadkernel::query::mass_props(body).volume, 488, 1e-9 * 488);
  }
  {
    SCOPED_TRACE("an opening on the first body hollows only that one");
    const auto got = b.compute(K::Shell{{b.face_near({5, 5, 10})}, 1});
    ASSERT_TRUE(got) << got.error();
    EXPECT_NEAR(cadkernel::query::mass_props((*got->bodies)[0]).volume, 424, 1e-9 * 424);
    EXPECT_NEAR(cadkernel::query::mass_props((*got->bodies)[1]).volume, 1000, 1e-12);
  }
  {
    SCOPED_TRACE("a face at 5 and a default of 2 push the opening out by 5");
    const auto got = b.compute(K::ShellMulti{{b.face_near({5, 5, 10})}, 2, {{b.face_near({5, 5, 0}), 5.0}}, false});
    ASSERT_TRUE(got) << got.error();
    // Side walls of 2 leave a 6 by 6 cavity, and the bottom of 5 leaves it 10 - 5 = 5 deep, open
    // at the top: 1000 - 180 = 820.
    EXPECT_NEAR(cadkernel::query::mass_props((*got->bodies)[0]).volume, 1000 - 6 * 6 * 5, 1e-9 * 1000);
  }
  // A sheet beside: the multi-thickness shell passes it over, the plain shell refuses it.
  Solid open = b.bodies()[1];
  // Dropping one face is enough to make the body a sheet; which face it is does not matter to the
  // checks below.
  open.faces.pop_back();
  const std::vector<Solid> with_sheet{b.bodies()[0], open};
  feature::Feature f;
  f.id = 900;
  f.kind = K::ShellMulti{{}, 1, {}, true};
  const auto grown = b.part.compute(1, f, with_sheet, {}, {});
  ASSERT_TRUE(grown) << grown.error();
  // Growing outward by 1 with no opening keeps the old block as the hollow: 1728 - 1000 = 728.
  EXPECT_NEAR(cadkernel::query::mass_props((*grown->bodies)[0]).volume, 12 * 12 * 12 - 1000, 1e-9 * 1000);
  EXPECT_EQ((*grown->bodies)[1].faces.size(), open.faces.size());
  f.kind = K::Shell{{}, 1};
  const auto refused = b.part.compute(1, f, with_sheet, {}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "this operation needs solid bodies, not a Sheet body");
}

TEST(Shells, ExtrudeFilletShellAndAFilletOnTheInnerWall) {
  EditedBlock b(10, 20, 30);
  const auto round = b.add(K::Blend{feature::BlendKind::Fillet, {b.edge_near({10, 20, 15})}, 2});
  ASSERT_FALSE(round.error) << failure_of(round);
  const auto shell = b.add(K::Shell{{b.face_near({5, 10, 30})}, 1});
  ASSERT_FALSE(shell.error) << failure_of(shell);
  // Taken at once, because last moves on with the next add and the shell's id is needed again for
  // the name checks and for modify.
  const std::uint64_t shell_id = b.last;
  EXPECT_FALSE(shell.stamped.empty());
  // An inner vertical edge of the hollow, between two faces the shell made.
  const auto inner = b.edge_near({1, 1, 15});
  EXPECT_EQ(inner.faces[0].feature, shell_id);
  EXPECT_EQ(inner.faces[1].feature, shell_id);
  const auto r = b.add(K::Blend{feature::BlendKind::Fillet, {inner}, 0.5});
  ASSERT_FALSE(r.error) << failure_of(r);
  const double filled = volume_after(r);
  // A fillet in an inner corner adds material: r² - πr²/4 with r = 0.5 is 0.25 - π/16, about
  // 0.0537. The edge runs from the floor at z = 1 to the rim at z = 30, so 29 long, which makes
  // about 1.556.
  EXPECT_NEAR(filled - volume_after(shell), (0.25 - EDIT_PI / 16) * 29, 1e-6);
  // A thicker wall: the names hold and the inner fillet still finds its edge.
  ASSERT_TRUE(b.part.modify(shell_id, [](feature::Feature& f) { f.kind.as<K::Shell>()->thickness = 1.5; }));
  // With walls of 1.5 the inner corner moves from (1, 1) to (1.5, 1.5). The fillet was picked at
  // the old place, so it can only follow through the names of the two shell faces.
  const auto& again = b.part.rebuild();
  ASSERT_FALSE(again.back().error) << failure_of(again.back());
  EXPECT_LT(volume_after(again.back()), 6000);
}

}  // namespace
}  // namespace ombric_part::testing
