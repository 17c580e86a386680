// Commands remembered by the feature they made and features reopened from them, on a design whose
// workers run on real threads, polled until its rebuild is adopted.
#include <gtest/gtest.h>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace engine_remember_test {

namespace design = tarnel_fe::engine::design;
namespace command = tarnel_fe::engine::command;
namespace files = tarnel_fe::engine::files;
using design::DesignDoc;
using ombric_part::feature::Feature;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// A maker told apart by a number, so that a reopened command shows which template it came from.
struct TaggedMaker final : command::Maker {
  int tag = 0;
  explicit TaggedMaker(int t) : tag(t) {}
  std::expected<Feature, std::string> feature(const Part&) const override {
    return std::unexpected(std::string("tagged"));
  }
  bool same(const command::Maker& other) const override {
    const auto* o = dynamic_cast<const TaggedMaker*>(&other);
    return o != nullptr && o->tag == tag;
  }
};

command::Command tagged(std::string name, files::HoleChoices holes, int tag) {
  return command::Command{.title = std::move(name), .choices = std::move(holes), .maker = std::make_shared<const TaggedMaker>(tag)};
}

// The command engine's reopening, as a record of the templates it was handed.
struct EditingLog {
  std::vector<std::optional<command::Command>> templates;
  std::optional<command::Command> fresh;  // what reopening without a template gives
};

struct Settled {
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  std::uint64_t datum = 0, hole = 0;  // set while `d` is made
  DesignDoc d;
  std::shared_ptr<EditingLog> log = std::make_shared<EditingLog>();

  static Part two_features(std::uint64_t& datum, std::uint64_t& hole) {
    Part part = Part::new_();
    datum = part.add("Plane 1", FeatureKind(FeatureKind::Datum{}));
    hole = part.add("Hole 1", FeatureKind(FeatureKind::Datum{}));
    return part;
  }
  Settled() : d(DesignDoc::unstarted(two_features(datum, hole), tarnel_fe::testing::design_services(script))) {
    d.editing_as = [log = log](const DesignDoc&, std::uint64_t, const command::Command* template_) {
      log->templates.emplace_back(template_ ? std::optional(*template_) : std::nullopt);
      if (template_) return std::optional(tagged(template_->title, template_->choices, 100));
      return log->fresh;
    };
    d.doc.changed();
    d.changed();
    EXPECT_TRUE(tarnel_fe::testing::poll_until(d, [&] { return d.adopted; }));
  }
};

TEST(DesignRemember, HoleChoicesCountARevisionOnlyWhenTheyChange) {
  Settled s;
  const auto first = tagged("Hole", {{"size", 2}, {"fit", 1}}, 1);
  s.d.remember(s.hole, first);
  EXPECT_EQ(s.d.holes_revision, 1u);
  EXPECT_EQ(s.d.holes.at(s.hole), first.choices);
  // The same choices in another command: the command is replaced, the revision stays.
  s.d.remember(s.hole, tagged("Hole", {{"size", 2}, {"fit", 1}}, 2));
  EXPECT_EQ(s.d.holes_revision, 1u);
  EXPECT_EQ(s.d.commands.at(s.hole), tagged("Hole", {{"size", 2}, {"fit", 1}}, 2));
  // Another order is a change; so is an empty list.
  s.d.remember(s.hole, tagged("Hole", {{"fit", 1}, {"size", 2}}, 3));
  EXPECT_EQ(s.d.holes_revision, 2u);
  s.d.remember(s.hole, tagged("Hole", {}, 4));
  EXPECT_EQ(s.d.holes_revision, 3u);
  EXPECT_TRUE(s.d.holes.at(s.hole).empty());
  // Other commands never touch the hole choices, even with choices of their own.
  s.d.remember(s.datum, tagged("Plane", {{"size", 9}}, 5));
  EXPECT_EQ(s.d.holes_revision, 3u);
  EXPECT_FALSE(s.d.holes.contains(s.datum));
  EXPECT_EQ(s.d.commands.size(), 2u);

  // Setting the choices replaces the map without counting a revision.
  s.d.set_hole_choices({{7, {{"tip", 1}}}});
  EXPECT_EQ(s.d.holes, (files::HoleMap{{7, {{"tip", 1}}}}));
  EXPECT_EQ(s.d.holes_revision, 3u);
}

TEST(DesignRemember, ReopenStartsFromTheRememberedCommandElseTheHoleChoices) {
  {
    // A remembered command is the one template.
    Settled s;
    s.d.remember(s.hole, tagged("Hole", {{"size", 3}}, 1));
    s.d.set_hole_choices({{s.hole, {{"size", 8}}}});
    const auto reopened = s.d.reopen(s.hole);
    ASSERT_EQ(s.log->templates.size(), 1u);
    EXPECT_EQ(s.log->templates[0], tagged("Hole", {{"size", 3}}, 1));
    EXPECT_EQ(reopened, tagged("Hole", {{"size", 3}}, 100));
  }
  {
    // Nothing remembered: the fresh hole command takes the kept choices and reopens again from them.
    Settled s;
    s.log->fresh = tagged("Hole", {}, 7);
    s.d.set_hole_choices({{s.hole, {{"fit", 2}, {"size", 5}}}});
    const auto reopened = s.d.reopen(s.hole);
    ASSERT_EQ(s.log->templates.size(), 2u);
    EXPECT_EQ(s.log->templates[0], std::nullopt);
    EXPECT_EQ(s.log->templates[1], tagged("Hole", {{"fit", 2}, {"size", 5}}, 7));
    EXPECT_EQ(reopened, tagged("Hole", {{"fit", 2}, {"size", 5}}, 100));
    // A feature without kept choices, or a command that is not a hole, reopens once.
    s.log->templates.clear();
    s.d.set_hole_choices({});
    EXPECT_EQ(s.d.reopen(s.hole), tagged("Hole", {}, 7));
    s.log->fresh = tagged("Plane", {}, 8);
    s.d.set_hole_choices({{s.datum, {{"size", 1}}}});
    EXPECT_EQ(s.d.reopen(s.datum), tagged("Plane", {}, 8));
    EXPECT_EQ(s.log->templates.size(), 2u);
  }
}

TEST(DesignRemember, WithoutACommandTheFeatureReopensThroughItsForm) {
  Settled s;
  const auto reopened = s.d.reopen(s.datum);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->title, "Plane 1");
  // The form's command makes the feature it reopened.
  const auto made = reopened->feature(s.d.part());
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->kind, s.d.part().state.features[*s.d.part().state.find(s.datum)].kind);
  // No feature: nothing, whether or not the command engine is there.
  EXPECT_FALSE(s.d.reopen(999));
  s.d.editing_as = nullptr;
  EXPECT_FALSE(s.d.reopen(999));
  EXPECT_TRUE(s.d.reopen(s.hole));
}

}  // namespace engine_remember_test
