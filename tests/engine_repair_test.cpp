// Repairing picks of the filleted box: replacements committed as one step, the ones before a refusal kept,
// and "was deleted" sentences naming a deleted feature as the last healthy part called it; the panel rows of
// a fillet whose two edges lost the top face, and the choice that repairs both.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/command_part.hpp"
#include "support/lost_top_face.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/repair.hpp"
#include "tarnel_fe/navigator/look.hpp"

namespace engine_repair_test {

namespace fk = ombric_part::feature;
namespace repair = tarnel_fe::engine::repair;
using command_support::FilletedBox;

// The first replacement is valid and the second names pick 99, which the fillet does not have, so
// the call is refused halfway. Both carry the same edge, which leaves the index as the one
// difference between them.
TEST(RepairReplace, CommitsWhatWasReplacedBeforeARefusal) {
  FilletedBox b;
  const fk::EdgeRef top = *b.part.edge_ref(0, b.edges_at(10)[0]);
  const ombric_part::form::Ref edge{ombric_part::form::Ref::Edge{top}};
  const auto undo = b.part.undo.size();
  const std::vector<repair::Replacement> both{{"edges", 0, edge}, {"edges", 99, edge}};
  const auto refused = repair::replace(b.part, b.fillet, both);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  // One step, holding the first replacement.
  EXPECT_EQ(b.part.undo.size(), undo + 1);
  EXPECT_EQ(b.part.state.features[*b.part.index(b.fillet)].kind.as<fk::FeatureKind::Blend>()->edges[0], top);

  // Pick 0 already holds this edge, so putting it in pick 1 as well shows that an edge held by
  // another pick is accepted.
  const std::vector<repair::Replacement> one{{"edges", 1, edge}};
  const auto done = repair::replace(b.part, b.fillet, one);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, (std::vector<std::pair<std::string, std::size_t>>{{"edges", 1}}));

  const auto before = b.part.state;
  EXPECT_EQ(repair::replace(b.part, 999, one).error(), "no feature #999");
  EXPECT_EQ(b.part.state, before);
}

// The name kept in deleted_names is what gets looked for in the text, and the name in the healthy
// part takes its place. With "Fillet 1" kept and "Soft corners" in the healthy part, "Fillet 1 was
// deleted" becomes "Soft corners was deleted" and the rest of the sentence stays.
TEST(RepairDeletedByTree, NamesTheDeletedFeatureAsItWasKnown) {
  FilletedBox b;
  ASSERT_TRUE(b.part.modify(b.fillet, [](fk::Feature& f) { f.name = "Soft corners"; }));
  auto design = tarnel_fe::engine::design::DesignDoc::unstarted(b.part);
  // Taken after the rename and before the removal: the healthy part has to hold the fillet under
  // its new name, or there would be no name to put in.
  design.healthy = b.part;
  ASSERT_TRUE(design.doc.part.remove(b.fillet));
  const std::string text = "reference lost: Fillet 1 was deleted; pick the reference again";
  // Swaps the kept name in a copy of the state, puts that copy back and asks again with the same
  // text, so the kept name is what differs between calls.
  const auto named = [&](std::string kept) {
    auto next = design.doc.part.state;
    next.deleted_names.edit()[b.fillet] = std::move(kept);
    design.doc.part.state = std::move(next);
    return repair::deleted_by_tree(design, text);
  };
  EXPECT_EQ(named("Fillet 1"), "reference lost: Soft corners was deleted; pick the reference again");
  // An empty kept name rewrites nothing.
  EXPECT_EQ(named(""), text);
  // Without a healthy part the text stays.
  design.healthy.reset();
  EXPECT_EQ(repair::deleted_by_tree(design, text), text);
}

TEST(RepairCalled, FacesReadAsTheTreeNamesTheirFeatures) {
  FilletedBox b;
  const auto top = *b.part.face_ref(0, *b.face_where([](command_support::Vec3 p) { return command_support::near(p.z, 10); }));
  const std::string plain = repair::called(b.part, top);
  EXPECT_EQ(plain, b.part.instance_face_label(top));
  ASSERT_TRUE(b.part.modify(top.feature, [](fk::Feature& f) { f.name = "Base block"; }));
  const std::string named = repair::called(b.part, top);
  EXPECT_TRUE(named.starts_with("Base block")) << named;

  // A face of the second of two extruded regions reads with its number.
  ombric_sketch::model::Sketch two = command_support::rectangle(50, 0, 60, 10);
  // Closes a second loop at x 70 to 80, clear of the rectangle, so that the sketch gives two
  // regions to extrude.
  for (const auto& line : std::vector<std::array<double, 4>>{{70, 0, 80, 0}, {80, 0, 80, 10}, {80, 10, 70, 10}, {70, 10, 70, 0}})
    two.add_line(line[0], line[1], line[2], line[3]);
  const std::uint64_t sketch = b.part.add_sketch("", std::move(two), ombric_core::form::StandardPlane::placement(ombric_core::form::StandardPlane::Top));
  // The region keys are read from the results of a rebuild, and results.back() belongs to the
  // sketch because it was added last. The second rebuild does the same for the bodies of the
  // extrusion.
  b.part.rebuild();
  std::vector<ombric_part::region::RegionKey> regions;
  for (const auto& r : b.part.results.back().regions) regions.push_back(r.key);
  ASSERT_EQ(regions.size(), 2u);
  const std::uint64_t pads = b.part.add("", fk::FeatureKind::Extrude{sketch, regions, 5.0, fk::Mode::Add});
  b.part.rebuild();
  std::size_t numbered = 0;
  for (std::size_t body = 0; body < b.part.results.back().bodies->size(); ++body) {
    for (std::size_t f = 0; f < (*b.part.results.back().bodies)[body].faces.size(); ++f) {
      const auto ref = b.part.face_ref(body, f);
      if (!ref || ref->feature != pads) continue;
      const auto instance = b.part.face_instance(*ref);
      if (!instance) continue;
      const std::string text = repair::called(b.part, *ref);
      EXPECT_NE(text.find("#" + std::to_string(instance->index)), std::string::npos) << text;
      EXPECT_EQ(text.find(instance->text()), std::string::npos) << text;
      ++numbered;
    }
  }
  // Without this count the test would pass when the loop skipped all faces and compared nothing.
  EXPECT_GT(numbered, 0u);
}

// Each edge is named by the faces it lies between, two edges with two faces each. The top face is
// in both, so the rows come to three and not four: one for the lost top with two picks, and one
// for each side face with one pick.
TEST(RepairRows, TwoPicksThatLostOneFaceShareARowAndOneChoiceRepairsBoth) {
  lost_top_face::LostTopFace lt;
  auto d = tarnel_fe::engine::design::DesignDoc::unstarted(lt.current);
  d.healthy = lt.healthy;
  const fk::FaceRef top = lt.face({0, 0, 1});
  const auto rows = repair::rows(d, lt.fillet);
  ASSERT_EQ(rows.size(), 3u);
  using Slots = std::vector<repair::Slot>;
  EXPECT_EQ(rows[0].state, repair::State::Lost);
  EXPECT_EQ(rows[0].picks, (Slots{{"edges", 0}, {"edges", 1}}));
  EXPECT_EQ(rows[0].slot, (repair::Slot{"edges", 0}));
  EXPECT_EQ(rows[0].lost, ombric_part::form::Ref(ombric_part::form::Ref::Face{top}));
  EXPECT_EQ(rows[0].called, repair::called(lt.healthy, top));
  ASSERT_FALSE(rows[0].offers.empty());
  EXPECT_EQ(rows[0].candidates.size(), rows[0].offers.size());
  EXPECT_TRUE(rows[0].offers[0].second.starts_with("Likely")) << rows[0].offers[0].second;
  // The front and right faces were found: a row each, fine, nothing offered.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(rows[i].state, repair::State::Fine);
    EXPECT_EQ(rows[i].picks, (Slots{{"edges", i - 1}}));
    EXPECT_TRUE(rows[i].offers.empty());
  }
  EXPECT_NE(rows[1].called, rows[2].called);
  EXPECT_TRUE(repair::needs(d, lt.fillet));

  // The candidate on the top plane repairs both edges.
  const auto chosen = repair::choose(lt.current, lt.healthy, lt.fillet, "edges", 0, top, 0);
  ASSERT_TRUE(chosen) << chosen.error();
  // Asked about pick 0 alone, choose still answers for both picks of the row, in the order of
  // their index.
  ASSERT_EQ(chosen->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& [slot, index, ref] = (*chosen)[i];
    EXPECT_EQ(slot, "edges");
    EXPECT_EQ(index, i);
    ASSERT_TRUE(ref.edge());
    EXPECT_TRUE(std::ranges::any_of(ref.edge()->faces, [&](const fk::FaceRef& f) { return f.feature == lt.cut && f.tag == 7; }))
        << ref.debug();
  }
  // A panel built before the design changed.
  const std::string gone = "That choice is gone \u00b7 the design changed since";
  // Each of the three calls changes one argument: a candidate number one past the last, a pick
  // index beyond 0 and 1, and a face other than the lost one. They give the same sentence, so it
  // does not tell the cases apart.
  EXPECT_EQ(repair::choose(lt.current, lt.healthy, lt.fillet, "edges", 0, top, rows[0].candidates.size()).error(), gone);
  EXPECT_EQ(repair::choose(lt.current, lt.healthy, lt.fillet, "edges", 2, top, 0).error(), gone);
  EXPECT_EQ(repair::choose(lt.current, lt.healthy, lt.fillet, "edges", 0, lt.face({0, -1, 0}), 0).error(), gone);

  const auto undo = d.doc.part.undo.size();
  const auto applied = repair::apply(d, d.doc.part, lt.fillet, "edges", 0, top, 0);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, (Slots{{"edges", 0}, {"edges", 1}}));
  // Both edges change in a single undo step, so one undo takes back the whole repair.
  EXPECT_EQ(d.doc.part.undo.size(), undo + 1);
  const auto& edges = d.doc.part.state.features[*d.doc.part.index(lt.fillet)].kind.as<fk::FeatureKind::Blend>()->edges;
  EXPECT_EQ(edges[0], *std::get<2>((*chosen)[0]).edge());
  EXPECT_EQ(edges[1], *std::get<2>((*chosen)[1]).edge());
}

TEST(RepairRows, RepairedBlamedOrUnhealthyFeaturesNeedNothing) {
  lost_top_face::LostTopFace lt;
  auto d = tarnel_fe::engine::design::DesignDoc::unstarted(lt.current);
  d.healthy = lt.healthy;
  // Both picks of the top row repaired by the user: the row reads Repaired.
  d.mark_repaired(lt.fillet, "edges", 0);
  d.mark_repaired(lt.fillet, "edges", 1);
  const auto rows = repair::rows(d, lt.fillet);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].state, repair::State::Repaired);
  EXPECT_FALSE(repair::needs(d, lt.fillet));
  // With the marks cleared the fillet needs repair again. This has to hold here, or the false
  // answers below would prove nothing.
  d.repaired.clear();
  ASSERT_TRUE(repair::needs(d, lt.fillet));
  // An earlier feature is to blame.
  const auto at = std::ranges::find(d.facts.rows, lt.fillet, &tarnel_fe::engine::facts::FeatureRow::id);
  ASSERT_NE(at, d.facts.rows.end());
  const auto was = at->state;
  at->state.value = ombric_core::browser::RowState::BrokenUpstream{lt.boss};
  EXPECT_TRUE(repair::rows(d, lt.fillet).empty());
  EXPECT_FALSE(repair::needs(d, lt.fillet));
  at->state = was;
  // No such feature (the plan fails); no last healthy part.
  EXPECT_TRUE(repair::rows(d, 999).empty());
  EXPECT_FALSE(repair::needs(d, 999));
  d.healthy.reset();
  EXPECT_TRUE(repair::rows(d, lt.fillet).empty());
  EXPECT_FALSE(repair::needs(d, lt.fillet));
  // The same arguments are accepted in the test above while the healthy part is there; without it
  // there is no row to choose from and apply refuses.
  EXPECT_EQ(repair::apply(d, d.doc.part, lt.fillet, "edges", 0, lt.face({0, 0, 1}), 0).error(),
            "That choice is gone \u00b7 the design changed since");
}

TEST(RepairRows, TheLostFaceOfADeletedFeatureSaysSo) {
  // Boss deleted since: its lost faces read with " (deleted)" after its name.
  lost_top_face::LostTopFace gone;
  auto live = gone.current;
  ASSERT_TRUE(live.remove(gone.boss));
  auto kept = gone.results(gone.renamed({0, 0, 1}, 7), {7});
  // Results go by the position of their feature, so with the boss gone from the features one
  // result has to go too.
  kept.erase(kept.begin());
  live.results = kept;
  auto deleted = tarnel_fe::engine::design::DesignDoc::unstarted(live);
  deleted.healthy = gone.healthy;
  const auto after = repair::rows(deleted, gone.fillet);
  ASSERT_FALSE(after.empty());
  const std::string name = tarnel_fe::navigator::look::name(gone.healthy, gone.boss).value_or(gone.healthy.feature_label(gone.boss));
  const std::string plain = repair::called(gone.healthy, gone.face({0, 0, 1}));
  // The next check cuts plain at the length of name, which makes sense only when plain begins with
  // it. Were name "Boss" and plain "Boss top", the row would have to read "Boss (deleted) top".
  ASSERT_TRUE(plain.starts_with(name)) << plain;
  EXPECT_EQ(after[0].called, name + " (deleted)" + plain.substr(name.size()));
}

}  // namespace engine_repair_test
