/*
 * Checks which key each body carries after a feature has changed the list of bodies. The test
 * solids consist of tagged faces only, so a case is decided by the tags that bodies before and
 * after have in common, by their positions, or by an explicit correspondence. Each case hands
 * follow_bodies the old keys with the bodies before and after, then compares the new keys, the
 * keys listed as changed, the origins of fresh keys and the notes. A last test does the same for
 * one split among 200 bodies.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_part/part/follow.hpp"

namespace {

using cadkernel::topo::Solid;
using ombric_part::feature::BodyKey;
using ombric_part::part::Correspondence;
using ombric_part::part::follow_bodies;

// A body that is only its faces' tags.
void add_face(Solid& s, std::uint64_t tag) {
  // The surface and the other members are the same for each face, so faces differ by tag alone.
  s.faces.push_back(cadkernel::topo::Face{cadkernel::geom::surface::Surface::Plane{}, {}, {}, tag, false});
}

// Keeps the order and any repeats, which the repeated-tag case needs.
Solid faces(std::initializer_list<std::uint64_t> tags) {
  Solid s;
  for (const auto t : tags) add_face(s, t);
  return s;
}

// Both ends are included: range(1, 6) has six faces.
Solid range(std::uint64_t first, std::uint64_t last) {
  Solid s;
  for (auto t = first; t <= last; ++t) add_face(s, t);
  return s;
}

using Pairs = std::vector<std::pair<BodyKey, BodyKey>>;

// keys runs parallel to before, and new_keys to after. explicit_ has one entry per body after, the
// index of the body before that it continues or nullopt for none. origins pairs a fresh key with
// the old key it is traced to, and notes lists only what the call should add.
struct FollowCase {
  const char* name;
  std::vector<BodyKey> keys;
  std::vector<Solid> before;
  std::vector<Solid> after;
  std::optional<Correspondence> explicit_;
  std::vector<BodyKey> new_keys;
  std::vector<BodyKey> changed;
  Pairs origins;
  std::vector<std::string> notes;
};

TEST(FollowBodies, Cases) {
  // In the first case both pieces share three faces with body 0, so position decides: the piece at
  // index 0 keeps 1.0 and the one at index 2 gets 5.0. In the explicit case the second body keeps
  // 2.0 although it shares three faces with body 0 and one with body 1, because the given
  // correspondence outranks the shared faces.
  const FollowCase cases[] = {
      {"split: the piece nearer the old position keeps the key",
       {{1, 0}, {1, 1}},
       {range(1, 6), range(7, 12)},
       {faces({4, 5, 6, 13}), range(7, 12), faces({1, 2, 3, 14})},
       std::nullopt,
       {{1, 0}, {1, 1}, {5, 0}},
       {{1, 0}},
       {{{5, 0}, {1, 0}}},
       {"body 2 is a new piece of a split body and gets a new id"}},
      {"split: the piece sharing more faces keeps the key",
       {{1, 0}},
       {range(1, 6)},
       {faces({1, 13}), faces({2, 3, 4, 5, 6, 14})},
       std::nullopt,
       {{5, 0}, {1, 0}},
       {{1, 0}},
       {{{5, 0}, {1, 0}}},
       {"body 0 is a new piece of a split body and gets a new id"}},
      {"join keeps the key of the earlier body with most shared faces",
       {{1, 0}, {2, 0}},
       {faces({1, 2}), faces({3, 4})},
       {faces({1, 2, 3, 4, 9})},
       std::nullopt,
       {{1, 0}},
       {{1, 0}},
       {},
       {"body 0 merges 2 bodies and keeps the id 1.0"}},
      {"join where the second shares more",
       {{1, 0}, {2, 0}},
       {faces({1, 2}), faces({3, 4, 5})},
       {faces({1, 3, 4, 5})},
       std::nullopt,
       {{2, 0}},
       {{2, 0}},
       {},
       {"body 0 merges 2 bodies and keeps the id 2.0"}},
      {"a changed face keeps the key, listed as changed",
       {{1, 0}, {3, 0}},
       {range(1, 6), range(7, 9)},
       {faces({1, 2, 3, 4, 5, 20}), range(7, 9)},
       std::nullopt,
       {{1, 0}, {3, 0}},
       {{1, 0}},
       {},
       {}},
      {"a repeated tag changes the face count",
       {{1, 0}},
       {faces({1, 2, 3})},
       {faces({1, 2, 3, 3})},
       std::nullopt,
       {{1, 0}},
       {{1, 0}},
       {},
       {}},
      {"a new body beside unchanged ones",
       {{1, 0}},
       {range(1, 6)},
       {range(1, 6), range(30, 35)},
       std::nullopt,
       {{1, 0}, {7, 0}},
       {},
       {{{7, 0}, {1, 0}}},
       {}},
      {"same count: a body with all new tags keeps the key at its position",
       {{1, 0}, {2, 0}},
       {range(1, 6), range(7, 12)},
       {range(40, 45), range(7, 12)},
       std::nullopt,
       {{1, 0}, {2, 0}},
       {{1, 0}},
       {},
       {}},
      {"same count but the position is taken: a new key, origin the highest index among equals",
       {{1, 0}, {2, 0}},
       {range(1, 3), range(4, 6)},
       {range(4, 6), range(40, 42)},
       std::nullopt,
       {{2, 0}, {7, 0}},
       {},
       {{{7, 0}, {2, 0}}},
       {}},
      {"an empty body with the count unchanged",
       {{1, 0}},
       {range(1, 3)},
       {faces({})},
       std::nullopt,
       {{1, 0}},
       {{1, 0}},
       {},
       {}},
      {"explicit correspondence: no notes, no same-count rule",
       {{1, 0}, {2, 0}},
       {range(1, 3), range(4, 6)},
       {range(40, 42), faces({1, 2, 3, 4})},
       Correspondence{std::nullopt, 1},
       {{7, 0}, {2, 0}},
       {{2, 0}},
       {{{7, 0}, {2, 0}}},
       {}},
      {"explicit entry past the bodies before names nothing",
       {{1, 0}},
       {range(1, 3)},
       {range(1, 3), range(4, 6)},
       Correspondence{0, 1},
       {{1, 0}, {7, 0}},
       {},
       {{{7, 0}, {1, 0}}},
       {}},
      {"nothing before: fresh keys, no origins",
       {},
       {},
       {range(1, 3), range(4, 6)},
       std::nullopt,
       {{7, 0}, {7, 1}},
       {},
       {},
       {}},
      {"everything deleted",
       {{1, 0}},
       {range(1, 3)},
       {},
       std::nullopt,
       {},
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    // Starting with an entry shows that follow_bodies appends to the notes and does not clear
    // them.
    std::vector<std::string> notes{"earlier"};
    // Fresh keys carry this id, so the names matter: those beginning with "sp" run as feature 5,
    // the others as 7. The second letter is needed because the "same count" cases also begin with
    // s and expect 7. Renaming a split case can break its expected keys.
    const auto feature_id = c.name[0] == 's' && c.name[1] == 'p' ? 5u : 7u;
    const auto got = follow_bodies(feature_id, c.keys, c.before, c.after, c.explicit_, notes);
    EXPECT_EQ(got.new_keys, c.new_keys) << c.name;
    EXPECT_EQ(got.changed_keys, c.changed) << c.name;
    EXPECT_EQ(got.key_origins, c.origins) << c.name;
    std::vector<std::string> want{"earlier"};
    want.insert(want.end(), c.notes.begin(), c.notes.end());
    EXPECT_EQ(notes, want) << c.name;
  }
}

// Many bodies, one of them split: every other body keeps its key unchanged.
TEST(FollowBodies, OneSplitAmongMany) {
  std::vector<BodyKey> keys;
  std::vector<Solid> before;
  std::vector<Solid> after;
  // Body b owns the tags 20b to 20b + 19, so no two bodies share one. Body 120 has key 121.0 and
  // tags 2400 to 2419, and is cut into two pieces of ten faces each.
  for (std::uint64_t b = 0; b < 200; ++b) {
    keys.push_back({b + 1, 0});
    before.push_back(range(b * 20, b * 20 + 19));
    if (b == 120) {
      after.push_back(range(b * 20, b * 20 + 9));
      after.push_back(range(b * 20 + 10, b * 20 + 19));
    } else {
      after.push_back(before.back());
    }
  }
  std::vector<std::string> notes;
  const auto got = follow_bodies(900, keys, before, after, std::nullopt, notes);
  ASSERT_EQ(got.new_keys.size(), 201u);
  for (std::size_t i = 0; i < 201; ++i) {
    // The pieces tie on shared faces, so the one still at index 120 keeps the key and index 121
    // gets the fresh one. Bodies after that have moved up by one, hence i - 1.
    const BodyKey want = i <= 120 ? keys[i] : i == 121 ? BodyKey{900, 0} : keys[i - 1];
    EXPECT_EQ(got.new_keys[i], want) << i;
  }
  // The bodies that only moved up by one place are not listed as changed.
  EXPECT_EQ(got.changed_keys, (std::vector<BodyKey>{{121, 0}}));
  EXPECT_EQ(got.key_origins, (Pairs{{{900, 0}, {121, 0}}}));
  EXPECT_EQ(notes, (std::vector<std::string>{"body 121 is a new piece of a split body and gets a new id"}));
}

}  // namespace
