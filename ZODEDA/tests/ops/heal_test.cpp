// Healing of face orientation: inside-out shells and faces turned against their loops come back facing
// out, with their notes; bodies healing cannot read or should not touch come back as they were.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/heal.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/bodies.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::heal::heal;
using cadkernel::topo::Solid;
namespace support = cadkernel::support;

// A 10 x 20 x 30 box with six faces. The tests rely on its volume of 6000 and on its faces being
// numbered 0 to 5.
Solid nurbs_box() { return support::nurbs_box({0, 0, 0}, {10, 20, 30}); }

// Toggles the flags from face `from` to the last, so calling it twice undoes it. Flipping
// everything and then everything from 6 leaves only faces 0 to 5 turned.
void flip_flags(Solid& s, std::size_t from = 0) {
  for (std::size_t f = from; f < s.faces.size(); ++f) s.faces[f].reversed = !s.faces[f].reversed;
}

// Walks the loops of the chosen faces backwards. The coedge order and every `fwd` must change
// together: e0+, e1+, e2+ becomes e2-, e1-, e0-, which is still a connected loop. Like flip_flags,
// a second call undoes the first.
void reverse_loops(Solid& s, std::size_t from = 0) {
  for (std::size_t f = from; f < s.faces.size(); ++f)
    for (auto& loop : s.faces[f].loops) {
      std::reverse(loop.begin(), loop.end());
      for (auto& ce : loop) ce.fwd = !ce.fwd;
    }
}

// Same loops and flags face by face (healing touches nothing else).
void expect_same_orientation(const Solid& got, const Solid& want, const std::string& what) {
  // A differing face count leaves this helper at once, because the loop below indexes both solids
  // by the same number.
  ASSERT_EQ(got.faces.size(), want.faces.size()) << what;
  for (std::size_t f = 0; f < got.faces.size(); ++f) {
    // Loops are compared element by element, so a loop with the right coedges but another starting
    // coedge counts as different.
    EXPECT_EQ(got.faces[f].loops, want.faces[f].loops) << what << ": face " << f;
    EXPECT_EQ(got.faces[f].reversed, want.faces[f].reversed) << what << ": face " << f;
  }
}

const std::string ALL_TURNED = "shell 0: 6 face(s) pointed into the solid and were turned round: [0, 1, 2, 3, 4, 5]";
const std::string INSIDE_OUT = "shell 0 (6 faces) was inside out: its loops were reversed";
// The shell is gathered on the input, so with its loops reversed its faces are reached in another order.
const std::string ALL_TURNED_BACK =
    "shell 0: 6 face(s) pointed into the solid and were turned round: [0, 5, 2, 4, 3, 1]";

TEST(Heal, NurbsBoxFaults) {
  const Solid good = nurbs_box();
  struct Case {
    const char* name;
    std::function<void(Solid&)> damage;
    std::vector<std::string> notes;
  };
  // Loops are judged first and flags against the mended loops. With both inverted, reversing the
  // loops leaves the flags wrong, so a second note follows. With only the loops inverted,
  // reversing them also makes the flags right, and one note is enough.
  const std::vector<Case> cases{
      {"correct", [](Solid&) {}, {}},
      {"flags inverted", [](Solid& s) { flip_flags(s); }, {ALL_TURNED}},
      {"loops and flags inverted", [](Solid& s) { flip_flags(s), reverse_loops(s); }, {INSIDE_OUT, ALL_TURNED_BACK}},
      {"loops inverted", [](Solid& s) { reverse_loops(s); }, {INSIDE_OUT}},
  };
  for (const auto& c : cases) {
    Solid bad = good;
    c.damage(bad);
    const auto [healed, notes] = heal(bad);
    EXPECT_EQ(notes, c.notes) << c.name;
    expect_same_orientation(healed, good, c.name);
    support::expect_valid(healed, c.name);
    EXPECT_NEAR(support::volume(healed), 6000.0, 1e-6) << c.name;
    EXPECT_EQ(healed.vertices, good.vertices) << c.name;
    EXPECT_EQ(support::tags_of(healed), support::tags_of(good)) << c.name;
  }
}

TEST(Heal, LumpsAreNumberedAndHealedApart) {
  const Solid a = nurbs_box();
  // The box is 10 wide and moves by 50, so a gap of 40 keeps the two lumps from touching.
  const Solid b = a.transformed(Transform{.t = {50, 0, 0}});
  const Solid good = a.merged(b);

  Solid second_turned = good;
  // Faces 6 to 11 belong to the second box. The note has to count it as shell 1 and still use face
  // numbers of the whole body.
  flip_flags(second_turned, 6);
  auto [healed, notes] = heal(second_turned);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "shell 1: 6 face(s) pointed into the solid and were turned round: [6, 7, 8, 9, 10, 11]"}));
  expect_same_orientation(healed, good, "second lump turned");

  Solid first_inside_out = good;
  reverse_loops(first_inside_out);
  reverse_loops(first_inside_out, 6);  // back again: only the first lump stays inside out
  // The same double toggle as for the loops: the flags of faces 6 to 11 return to normal and those
  // of 0 to 5 stay flipped. The first lump is then damaged just as the single box was, hence the
  // same two notes.
  flip_flags(first_inside_out);
  flip_flags(first_inside_out, 6);
  std::tie(healed, notes) = heal(first_inside_out);
  EXPECT_EQ(notes, (std::vector<std::string>{INSIDE_OUT, ALL_TURNED_BACK}));
  expect_same_orientation(healed, good, "first lump inside out");
}

// Curved, periodic and freeform faces: every fault comes back to the body as built.
TEST(Heal, FixturesComeBackAsBuilt) {
  const std::vector<std::pair<const char*, Solid>> bodies{
      {"cylinder", support::cylinder(2, 3)},
      {"sphere", support::sphere(2)},
      {"torus", support::torus(3, 1)},
      {"plate with hole", support::plate_with_hole(10, 8, 2, 1.5)},
      {"pillow", support::pillow()},
      {"NURBS plate with hole", support::nurbs_form(support::plate_with_hole(10, 8, 2, 1.5))},
  };
  for (const auto& [name, good] : bodies) {
    Solid alternate = good;
    // Turns faces 0, 2, 4 and so on, leaving the loops alone, so one shell holds right and wrong
    // faces side by side.
    for (std::size_t f = 0; f < alternate.faces.size(); f += 2) alternate.faces[f].reversed ^= true;
    Solid inside_out = good;
    reverse_loops(inside_out);
    flip_flags(inside_out);
    for (const Solid* bad : {&alternate, &inside_out}) {
      const auto [healed, notes] = heal(*bad);
      const std::string what = std::string(name) + (bad == &alternate ? ", every other face turned" : ", inside out");
      // Turned faces of a shell share one note however many there are. The inside-out body has a
      // second one for its reversed loops.
      EXPECT_EQ(notes.size(), bad == &alternate ? 1u : 2u) << what;
      expect_same_orientation(healed, good, what);
    }
    EXPECT_TRUE(heal(good).second.empty()) << name;
  }
}

TEST(Heal, BodiesLeftAlone) {
  const Solid box = nurbs_box();
  struct Case {
    const char* name;
    std::function<void(Solid&)> damage;
  };
  // Each damage also flips the flags, a fault that would be healed on a sound box. Unchanged flags
  // afterwards therefore show that healing held back because of the other damage: an edge left
  // with one face, two faces running along an edge the same way, or an index past the end of its
  // list.
  const std::vector<Case> cases{
      {"open sheet", [](Solid& s) { s.faces.pop_back(), flip_flags(s); }},
      {"edge used twice one way", [](Solid& s) { reverse_loops(s, 5), flip_flags(s); }},
      {"coedge names a missing edge", [](Solid& s) { s.faces[2].loops[0][1].edge = 99, flip_flags(s); }},
      {"edge names a missing vertex", [](Solid& s) { s.edges[3].v1 = 40, flip_flags(s); }},
  };
  for (const auto& c : cases) {
    Solid bad = box;
    c.damage(bad);
    const auto [healed, notes] = heal(bad);
    EXPECT_TRUE(notes.empty()) << c.name;
    // The comparison is with the damaged body, not the box, since nothing may have been put right.
    expect_same_orientation(healed, bad, c.name);
    EXPECT_EQ(healed.edges.size(), bad.edges.size()) << c.name;
  }
  EXPECT_TRUE(heal(Solid{}).second.empty());
}

}  // namespace
