// Picks as values, the form's builders, and reading a kind's choices and toggles under the schema's
// shown-when conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/hole_presets.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {
namespace {

using K = FeatureKind;
using Word = std::optional<std::string_view>;

// Builds one empty value of each alternative in K::Kind by expanding an index sequence inside a
// lambda that is called at once. A kind added to the variant is covered with no edit here, as long
// as empty braces can build it and it converts to FeatureKind.
std::vector<FeatureKind> every_variant() {
  std::vector<FeatureKind> kinds;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (kinds.emplace_back(std::variant_alternative_t<I, K::Kind>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<K::Kind>>{});
  return kinds;
}

// Every choice and toggle the schema lists is read by its kind (the current forms: older ones are folded on
// commit); only values tied to an absent part are missing.
TEST(FormRead, EverySchemaChoiceAndToggleIsRead) {
  const std::set<std::string_view> conditional_choices = {"thin_side", "backward"};
  const std::set<std::string_view> conditional_toggles = {"draft_outward"};
  std::size_t read = 0;
  for (const auto& kind : every_variant()) {
    // A kind that differs from its own canonical form is an older form, so its row is neither
    // checked nor counted.
    if (!(kind.canonical() == kind)) continue;
    const auto& row = kind.info();
    for (const auto& c : row.choices) {
      // The read comes before the skip, so the conditional choices are still called on an empty
      // kind, though their answer is not checked.
      const auto raw = kind.choice_raw(c.name);
      if (conditional_choices.contains(c.name)) continue;
      EXPECT_TRUE(raw) << row.key << " " << c.name;
      // Counts rows visited, not successes, since a failed EXPECT does not stop the loop. The
      // total below shows that the loops really ran.
      ++read;
    }
    for (const auto& t : row.toggles) {
      if (conditional_toggles.contains(t.name)) continue;
      EXPECT_TRUE(kind.toggle_raw(t.name)) << row.key << " " << t.name;
      ++read;
    }
  }
  // The sum is 57. A choice or toggle added to the schema row of a current kind breaks it until
  // these numbers follow.
  EXPECT_EQ(read, 28u + 33u - 4u);  // the schema's 28 choices and 33 toggles, less the four conditional ones
}

TEST(FormRead, ChoicesAndTogglesFollowTheFields) {
  K::ExtrudeEnds e;
  e.mode = Mode::Cut;
  K kind = e;
  EXPECT_EQ(kind.choice_raw("mode"), Word("cut"));
  EXPECT_EQ(kind.choice_raw("shape"), Word("solid"));
  // Raw reads give nullopt both for a value whose owner is absent, as here with no thin wall, and
  // for a name the kind does not answer to, such as layout below. A plain false means that the
  // toggle exists and is off.
  EXPECT_EQ(kind.choice_raw("thin_side"), std::nullopt);
  EXPECT_EQ(kind.choice_raw("forward"), Word("blind"));
  EXPECT_EQ(kind.choice_raw("backward"), std::nullopt);
  EXPECT_EQ(kind.toggle_raw("direction2"), false);
  EXPECT_EQ(kind.toggle_raw("draft_outward"), std::nullopt);
  EXPECT_EQ(kind.choice_raw("layout"), std::nullopt);
  EXPECT_EQ(kind.toggle_raw("flip"), std::nullopt);

  // The pointer leads into kind itself, so each edit through x shows in the reads that follow.
  auto& x = *kind.as<K::ExtrudeEnds>();
  x.thin = ThinWall{1, ThinSide::Both};
  x.forward = Extent::OffsetFrom{};
  x.backward = Extent::UpToVertex{};
  x.taper = Taper{0.1, true};
  x.twist = 1.0;
  x.reverse = true;
  EXPECT_EQ(kind.choice_raw("shape"), Word("thin"));
  EXPECT_EQ(kind.choice_raw("thin_side"), Word("both"));
  EXPECT_EQ(kind.choice_raw("forward"), Word("offset"));
  EXPECT_EQ(kind.choice_raw("backward"), Word("vertex"));
  EXPECT_EQ(kind.toggle_raw("direction2"), true);
  EXPECT_EQ(kind.toggle_raw("draft"), true);
  EXPECT_EQ(kind.toggle_raw("draft_outward"), true);
  EXPECT_EQ(kind.toggle_raw("twisted"), true);
  EXPECT_EQ(kind.toggle_raw("reverse"), true);
  x.symmetric = true;
  // The symmetric flag wins over the extent: forward still holds OffsetFrom, yet the choice reads
  // mid_plane.
  EXPECT_EQ(kind.choice_raw("forward"), Word("mid_plane"));

  EXPECT_EQ(K(K::Wrap{}).choice_raw("mode"), Word("emboss"));
  EXPECT_EQ(K(K::Split{{}, Keep::Both}).choice_raw("keep"), Word("both"));
  // The same name can be a choice on one kind and a toggle on another, so each reader must answer
  // only for its own sort.
  EXPECT_EQ(K(K::Split{{}, Keep::Both}).toggle_raw("keep"), std::nullopt);
  EXPECT_EQ(K(K::DeleteBody{{}, true}).toggle_raw("keep"), true);
  EXPECT_EQ(K(K::Chamfer{{}, 1, ChamferOther::Angle{}, true}).choice_raw("type"), Word("angle"));
  EXPECT_EQ(K(K::Chamfer{{}, 1, ChamferOther::Angle{}, true}).toggle_raw("other"), std::nullopt);
  EXPECT_EQ(K(K::PartingDraft{{}, {}, 1, true}).toggle_raw("other"), true);
  EXPECT_EQ(K(K::MoveBody{{}, Motion::Mirror{}, true}).choice_raw("motion"), Word("mirror"));
  // The two loft ends differ on purpose: reading along shows that "end" comes from the last one
  // and not from the Normal before it.
  EXPECT_EQ(K(K::LoftGuided{{}, Mode::Add, {}, {}, LoftEnd::Normal{}, LoftEnd::Along{}}).choice_raw("end"),
            Word("along"));
  EXPECT_EQ(K(K::RevolveEnds{}).toggle_raw("direction2"), false);
  // Both toggles tell whether a number is held: 1.0 turns custom_pitch on, and the empty braces
  // leave custom_length off.
  EXPECT_EQ(K(K::ModelledThread{{}, 1.0, {}, false, false}).toggle_raw("custom_pitch"), true);
  EXPECT_EQ(K(K::ModelledThread{{}, 1.0, {}, false, false}).toggle_raw("custom_length"), false);
}

TEST(FormRead, ShownWhenGatesChoicesAndToggles) {
  K::ExtrudeEnds e;
  K kind = e;
  EXPECT_TRUE(kind.shows(std::nullopt));
  // The bar separates alternatives, and one match is enough: a new extrude is blind.
  EXPECT_TRUE(kind.shows(schema::ShownWhen{"forward", "blind|mid_plane"}));
  EXPECT_FALSE(kind.shows(schema::ShownWhen{"forward", "offset"}));
  EXPECT_TRUE(kind.shows(schema::ShownWhen{"direction2", "false"}));
  EXPECT_FALSE(kind.shows(schema::ShownWhen{"nothing", "true"}));
  // Each alternative is compared as a whole word, so the prefix "blin" does not match "blind".
  EXPECT_FALSE(kind.shows(schema::ShownWhen{"forward", "blin"}));
  // Hidden while its condition fails, read once it holds.
  EXPECT_EQ(kind.choice("thin_side"), std::nullopt);
  EXPECT_EQ(kind.toggle("draft_outward"), std::nullopt);
  EXPECT_EQ(kind.choice("forward"), Word("blind"));
  EXPECT_EQ(kind.choice("layout"), std::nullopt);
  kind.as<K::ExtrudeEnds>()->taper = Taper{0.1, false};
  // With a taper present the condition draft holds, so the answer becomes a real false in place of
  // nullopt.
  EXPECT_EQ(kind.toggle("draft_outward"), false);
  // A raw value that is not an option of the row is not a choice.
  kind.as<K::ExtrudeEnds>()->mode = Mode::NewBody;
  const auto* row = schema::feature("extrude");
  const auto mode = std::ranges::find(row->choices, std::string_view("mode"), &schema::ChoiceField::name);
  // The expected result is taken from the schema row, so the test holds whether or not extrude
  // offers "new".
  const bool offers_new =
      std::ranges::find(mode->options, std::string_view("new"), &schema::ChoiceOption::value) != mode->options.end();
  EXPECT_EQ(kind.choice("mode").has_value(), offers_new);
}

TEST(FormRead, HoleTypesAndBuilders) {
  using cadkernel::ops::features::HoleSpec;
  HoleSpec simple;
  EXPECT_EQ(form::hole_type(simple), "simple");
  HoleSpec bored = simple;
  // The pair is the counterbore's diameter, then its depth.
  bored.counterbore = std::pair{11.0, 6.4};
  EXPECT_EQ(form::hole_type(bored), "counterbore");
  EXPECT_EQ(form::hole_type(*hole_presets::countersunk(1, {cadkernel::ops::features::HoleDepth::ThroughAll{}}, 3)),
            "countersink");
  EXPECT_EQ(form::hole_type(*hole_presets::tapped(true, 5, 8)), "tapped");
  EXPECT_EQ(form::hole_type(*hole_presets::pipe_tap("Rc 1/4", 8)), "pipe");
  K hole = K::SketchHole{};
  hole.as<K::SketchHole>()->spec = *hole_presets::tapped(true, 5, 8);
  EXPECT_EQ(hole.choice_raw("type"), Word("tapped"));
  EXPECT_EQ(hole.choice_raw("end"), Word("blind"));

  // mid_plane is left out of this round trip because its extent alone is a Blind one; only the
  // symmetric flag tells the two apart.
  for (const auto* word : {"blind", "through", "next", "vertex", "offset", "body", "face"}) {
    K::ExtrudeEnds ends;
    ends.mode = Mode::Add;
    ends.forward = form::extent(word);
    EXPECT_EQ(K(ends).choice_raw("forward"), Word(word));
  }
  EXPECT_EQ(form::extent("mid_plane"), Extent(Extent::Blind{}));
  EXPECT_EQ(form::loft_end("along"), LoftEnd(LoftEnd::Along{{0, 0, 1}, 0}));
  EXPECT_EQ(form::loft_end("normal"), LoftEnd(LoftEnd::Normal{}));
  // A word that names no loft end falls back to Free.
  EXPECT_EQ(form::loft_end("x"), LoftEnd(LoftEnd::Free{}));

  Section section{1, {}};
  const region::RegionKey key{{{4, 0}}};
  const std::vector<form::Ref> refs = {form::Ref::Section{7, key}};
  // The last argument says whether the pick is being added. With false, a section already chosen
  // must stay as it was.
  form::set(section, refs, false);
  EXPECT_EQ(section, (Section{1, {}}));
  // A reference of the wrong sort is ignored even when the flag is true; only a Section reference
  // may replace the value.
  form::set(section, std::vector<form::Ref>{form::Ref::Feature{3}}, true);
  EXPECT_EQ(section, (Section{1, {}}));
  form::set(section, refs, true);
  EXPECT_EQ(section, (Section{7, key}));
}

TEST(FormRead, RefAccessors) {
  const FaceRef f{3, 4, {}};
  EXPECT_EQ(form::Ref(form::Ref::Feature{5}).id(), 5u);
  EXPECT_EQ(form::Ref(form::Ref::Face{f}).face(), f);
  EXPECT_EQ(form::Ref(form::Ref::Body{f}).face(), f);
  // A face with a thickness does not answer face(), so a caller has to ask for the pair and cannot
  // lose the number unnoticed.
  EXPECT_EQ(form::Ref(form::Ref::FaceThickness{f, 2}).face(), std::nullopt);
  EXPECT_EQ(form::Ref(form::Ref::FaceThickness{f, 2}).face_thickness(), (std::pair{f, 2.0}));
  EXPECT_EQ(form::Ref(form::Ref::Face{f}).id(), std::nullopt);
  // Equality looks at the sort of reference as well as the face inside it.
  EXPECT_NE(form::Ref(form::Ref::Face{f}), form::Ref(form::Ref::Body{f}));
  EXPECT_EQ(form::Ref(form::Ref::Section{2, {}}).section(), (std::pair{std::uint64_t{2}, region::RegionKey{}}));
}

}  // namespace
}  // namespace ombric_part::feature
