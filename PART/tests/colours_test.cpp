// Colours of bodies, faces and features and the shown flags: refusals that change nothing, colours that
// follow continued bodies, and edits that commit one undo step or none.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "built_part.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part {
namespace {

using feature::BodyKey;
using part::Part;
using part::Rgb;
using cadkernel::topo::Solid;
using testing::built_push;

// Sets colours and shown flags on a part whose results are pushed by hand, then checks the stored
// state, the looked-up answers and the number of undo steps. Each built_push fills the next
// feature's position and so becomes the last result, the one that decides which bodies and faces
// can still be set. Feature settings need only the feature itself, built or not. Body colours are
// looked up through the continued keys, so a body can show a colour stored under an older key.
constexpr Rgb COLOUR_RED{255, 0, 0};
constexpr Rgb COLOUR_BLUE{0, 0, 255};

// Features 1 to 5; 1 and 2 built, body 2.0 the last result's only body.
Part colour_part() {
  auto part = Part::new_();
  for (int i = 0; i < 5; ++i) part.add("", feature::FeatureKind());
  const auto box = testing::named_box(2, {0, 0, 0}, {10, 10, 10});
  // An empty result for feature 1 keeps positions in step with ids: results[1] then belongs to
  // feature 2.
  built_push(part, {}, {});
  built_push(part, {box.body}, {{2, 0}}, box.local);
  return part;
}

TEST(BodyColours, FollowContinuedBodiesUntilAColourOfTheirOwn) {
  auto part = colour_part();
  ASSERT_TRUE(part.set_body_color({2, 0}, COLOUR_RED));
  EXPECT_EQ(part.body_color({2, 0}), COLOUR_RED);
  // Features 3 and 4 pass the body on; the fillet 5 continues it as 5.0.
  const Solid body = (*part.results[1].bodies)[0];
  built_push(part, {body}, {{2, 0}});
  built_push(part, {body}, {{2, 0}});
  // The pair puts the new key first and the key it continues second. 5.0 has no colour entry of
  // its own, so its red is found by going back to 2.0.
  built_push(part, {body}, {{5, 0}}, {}, {{{5, 0}, {2, 0}}});
  EXPECT_EQ(part.body_color({5, 0}), COLOUR_RED);
  ASSERT_TRUE(part.set_body_color({5, 0}, COLOUR_BLUE));
  EXPECT_EQ(part.body_color({5, 0}), COLOUR_BLUE);
  // The blue went in under 5.0 alone; storing it under the key it continues would have changed 2.0
  // as well.
  EXPECT_EQ(part.body_color({2, 0}), COLOUR_RED);
  // 2.0 is gone from the last rebuild: it can no longer be coloured, but keeps its colour.
  EXPECT_EQ(part.set_body_color({2, 0}, COLOUR_BLUE).error(), "no body 2.0 in the last rebuild");
  EXPECT_EQ(part.state.body_colours.at({2, 0}), COLOUR_RED);
}

TEST(BodyColours, ACycleOfContinuedKeysEndsWithoutColour) {
  auto part = colour_part();
  const Solid body = (*part.results[1].bodies)[0];
  // 3.0 continues 4.0 and 4.0 continues 3.0, with neither coloured. A lookup that followed the
  // pairs without noticing the repeat would never return.
  built_push(part, {body}, {{3, 0}}, {}, {{{3, 0}, {4, 0}}, {{4, 0}, {3, 0}}});
  EXPECT_EQ(part.body_color({3, 0}), std::nullopt);
  EXPECT_EQ(part.body_color({9, 9}), std::nullopt);
}

TEST(BodyColours, RemovingAbsentColourAddsNoUndoStep) {
  auto part = colour_part();
  // Counted after the set-up, so only the setters below can change the difference.
  const auto steps = part.undo.size();
  ASSERT_TRUE(part.set_body_color({2, 0}, std::nullopt));
  ASSERT_TRUE(part.set_feature_color(3, std::nullopt));
  EXPECT_EQ(part.undo.size(), steps);
  ASSERT_TRUE(part.set_body_color({2, 0}, COLOUR_RED));
  EXPECT_EQ(part.undo.size(), steps + 1);
  ASSERT_TRUE(part.set_body_color({2, 0}, std::nullopt));
  // Clearing erases the entry instead of storing an empty colour, so the map is as it was before
  // the first colour.
  EXPECT_TRUE(part.state.body_colours.empty());
  // Undoes the clearing alone, which shows that setting and clearing were two separate steps.
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(part.body_color({2, 0}), COLOUR_RED);
}

TEST(FaceAndFeatureColours, StoredByNameAndRefusedWithTheResolversSentence) {
  auto part = colour_part();
  // Built with the same id and corners as the box in colour_part, so its face references also fit
  // the part's body.
  const auto box = testing::named_box(2, {0, 0, 0}, {10, 10, 10});
  const feature::FaceRef top = box.face(testing::PZ);
  ASSERT_TRUE(part.set_face_color(top, COLOUR_BLUE));
  // The key is the feature id and the face's tag, not a face index or a body key.
  EXPECT_EQ(part.state.face_colours.at({2, top.tag}), COLOUR_BLUE);
  ASSERT_TRUE(part.set_face_color(top, std::nullopt));
  EXPECT_TRUE(part.state.face_colours.empty());

  // A face a later feature removed: the last result has none of the box's faces.
  built_push(part, {testing::named_box(3, {0, 0, 0}, {10, 10, 10}).body}, {{2, 0}});
  // The body just pushed has the same shape and the same key 2.0, but its faces are named by
  // feature 3. The reference is lost all the same, because names decide and position doesn't.
  const auto before = part.state;
  const auto refused = part.set_face_color(top, COLOUR_RED);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("reference lost")) << refused.error();
  EXPECT_EQ(refused.error(), part.resolve(top).error());
  EXPECT_EQ(part.state, before);

  // Feature 4 has no result yet and can still be coloured. Id 4 sits at index 3 of the list.
  ASSERT_TRUE(part.set_feature_color(4, COLOUR_RED));
  EXPECT_EQ(part.state.features[3].colour, COLOUR_RED);
  EXPECT_EQ(part.set_feature_color(99, COLOUR_RED).error(), "no feature #99");
}

TEST(Visibility, ListsCheckedWholeBeforeAnyFlagIsStored) {
  auto part = colour_part();
  // The valid 3 comes before two unknown ids. The refusal names the first unknown one, 99, and 3
  // must stay unstored, which fails if flags are written while the list is being checked.
  const std::vector<std::pair<std::uint64_t, bool>> bad{{3, false}, {99, false}, {98, false}};
  EXPECT_EQ(part.set_visible_many(bad).error(), "no feature #99");
  EXPECT_FALSE(part.state.feature_visible.contains(3));

  const auto steps = part.undo.size();
  // An empty list succeeds, but leaves nothing to undo.
  ASSERT_TRUE(part.set_visible_many(std::vector<std::pair<std::uint64_t, bool>>{}));
  EXPECT_EQ(part.undo.size(), steps);
  // Stored as passed, the later pair for an id winning; shown is an explicit entry.
  const std::vector<std::pair<std::uint64_t, bool>> flags{{3, false}, {4, true}, {3, true}, {5, false}};
  ASSERT_TRUE(part.set_visible_many(flags));
  // Four pairs leave three entries, as 3 was hidden first and shown later, and together they make
  // a single undo step.
  EXPECT_EQ(*part.state.feature_visible, (std::map<std::uint64_t, bool>{{3, true}, {4, true}, {5, false}}));
  EXPECT_EQ(part.undo.size(), steps + 1);

  EXPECT_TRUE(part.is_body_visible({2, 0}));
  // A body without a stored flag counts as shown, even if no result holds its key.
  EXPECT_TRUE(part.is_body_visible({7, 3}));
  const std::vector<std::pair<BodyKey, bool>> bodies_bad{{{2, 0}, false}, {{4, 0}, false}};
  EXPECT_EQ(part.set_bodies_visible(bodies_bad).error(), "no body 4.0 in the last rebuild");
  EXPECT_TRUE(part.state.body_visible.empty());
  ASSERT_TRUE(part.set_bodies_visible(std::vector<std::pair<BodyKey, bool>>{{{2, 0}, false}}));
  EXPECT_FALSE(part.is_body_visible({2, 0}));
  ASSERT_TRUE(part.set_bodies_visible(std::vector<std::pair<BodyKey, bool>>{{{2, 0}, true}}));
  // Showing a body again stores true instead of erasing the entry, unlike clearing a colour.
  EXPECT_EQ(part.state.body_visible, (std::map<BodyKey, bool>{{{2, 0}, true}}));
}

TEST(Visibility, NothingBuiltRefusesEveryBody) {
  auto part = Part::new_();
  part.add("", feature::FeatureKind());
  // With no result at all, the setters refuse with the same sentence as for a missing body, so an
  // empty result list must be handled before its last element is read.
  EXPECT_EQ(part.set_body_color({1, 0}, COLOUR_RED).error(), "no body 1.0 in the last rebuild");
  EXPECT_EQ(part.set_bodies_visible(std::vector<std::pair<BodyKey, bool>>{{{1, 0}, false}}).error(),
            "no body 1.0 in the last rebuild");
  EXPECT_EQ(part.body_color({1, 0}), std::nullopt);
}

}  // namespace
}  // namespace ombric_part
