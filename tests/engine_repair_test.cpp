// Repairing picks of the filleted box: replacements committed as one step, the ones before a refusal kept,
// and "was deleted" sentences naming a deleted feature as the last healthy part called it.
#include <gtest/gtest.h>

#include <array>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/repair.hpp"

namespace engine_repair_test {

namespace fk = ombric_part::feature;
namespace repair = tarnel_fe::engine::repair;
using command_support::FilletedBox;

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

  const std::vector<repair::Replacement> one{{"edges", 1, edge}};
  const auto done = repair::replace(b.part, b.fillet, one);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, (std::vector<std::pair<std::string, std::size_t>>{{"edges", 1}}));

  const auto before = b.part.state;
  EXPECT_EQ(repair::replace(b.part, 999, one).error(), "no feature #999");
  EXPECT_EQ(b.part.state, before);
}

TEST(RepairDeletedByTree, NamesTheDeletedFeatureAsItWasKnown) {
  FilletedBox b;
  ASSERT_TRUE(b.part.modify(b.fillet, [](fk::Feature& f) { f.name = "Soft corners"; }));
  auto design = tarnel_fe::engine::design::DesignDoc::unstarted(b.part);
  design.healthy = b.part;
  ASSERT_TRUE(design.doc.part.remove(b.fillet));
  const std::string text = "reference lost: Fillet 1 was deleted; pick the reference again";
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
  for (const auto& line : std::vector<std::array<double, 4>>{{70, 0, 80, 0}, {80, 0, 80, 10}, {80, 10, 70, 10}, {70, 10, 70, 0}})
    two.add_line(line[0], line[1], line[2], line[3]);
  const std::uint64_t sketch = b.part.add_sketch("", std::move(two), ombric_core::form::StandardPlane::placement(ombric_core::form::StandardPlane::Top));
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
  EXPECT_GT(numbered, 0u);
}

}  // namespace engine_repair_test
