// Mate names by kind and by the round feature under end a, alignment words and their flip pairs,
// conflict sentences by the number of mates, and the axis test of free motions.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/sentences.hpp"
#include "preview_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace preview_fixture;
using K = model::MateKind;

// The instance names differ from the file names on purpose of the wording: base.part stands as
// Motor, bracket.part as Wheel and pin.part as Shaft, and the expected sentences use the instance
// names. The three ids are set in SetUp, so the reference helpers are valid only after it has run.
struct SentenceRig : ::testing::Test {
  Rig rig;
  std::uint64_t motor = 0;
  std::uint64_t wheel = 0;
  std::uint64_t pin = 0;

  // Each design is held under its file name, and the same name is then used to place it and to
  // look up its built shape. The three must match, or the helpers would point at faces of another
  // design.
  void SetUp() override {
    rig.hold("base.part", base_design());
    rig.hold("bracket.part", bracket_design());
    rig.hold("pin.part", pin_design());
    motor = rig.place("base.part", "Motor", Frame{}, true);
    wheel = rig.place("bracket.part", "Wheel", frame_at({50, 0, 0}));
    pin = rig.place("pin.part", "Shaft", frame_at({0, 0, 20}));
  }
  // The number picks the cylinder by radius: the plate's hole has radius 3, the pin's wall 2.5.
  // The face is looked up in the built design and tied to the instance through its id.
  model::ConnRef hole() const { return Rig::face(motor, cylinder_face(rig.built("base.part"), 3)); }
  // The plate's side face, far from its hole.
  model::ConnRef motor_flat() const { return Rig::face(motor, plane_face(rig.built("base.part"), {1, 0, 0}, 30)); }
  model::ConnRef shaft() const { return Rig::face(pin, cylinder_face(rig.built("pin.part"), 2.5)); }
  // Resolves the assembly anew at each call, so a name reflects whatever the test has placed or
  // moved until then.
  std::string name(const model::Mate& m) {
    const auto r = rig.resolved();
    return sentences::mate_name(rig.lib, r, m);
  }
  // An empty result means there are no alignment words for the mate, either because of its kind or
  // because an end can't be read. It also resolves afresh, which the test that moves the pin
  // relies on.
  std::optional<std::string> words(const model::Mate& m) {
    const auto r = rig.resolved();
    return sentences::alignment_words(rig.lib, r, m);
  }
};

// A default name starts with the instance at end b and ends with the one at end a. The round word
// comes from end a and can change the preposition: a Revolute mate reads "in Motor hole" but "on
// Motor" for a flat face. In "Wheel on Shaft shaft" the first Shaft is the instance and the second
// the round word. An unreadable end a just loses its round word.
TEST_F(SentenceRig, MateNamesByKindAndRoundWord) {
  // A name the mate already carries is returned unchanged, without instance names or a kind.
  auto named = Rig::mate(K::Coincident, motor_flat(), Rig::named(wheel, "bottom"));
  named.name = "Seat";
  const struct {
    const char* what;
    model::Mate mate;
    std::string name;
  } rows[] = {
      {"named", named, "Seat"},
      {"revolute on a hole", Rig::mate(K::Revolute, hole(), Rig::named(wheel, "bottom")), "Wheel in Motor hole"},
      {"cylindrical on a hole", Rig::mate(K::Cylindrical, hole(), Rig::named(wheel, "bottom")), "Wheel in Motor hole"},
      {"revolute on a flat face", Rig::mate(K::Revolute, motor_flat(), Rig::named(wheel, "bottom")), "Wheel on Motor"},
      {"revolute on a shaft", Rig::mate(K::Revolute, shaft(), Rig::named(wheel, "bottom")), "Wheel on Shaft shaft"},
      {"slider without a round", Rig::mate(K::Slider, motor_flat(), Rig::named(wheel, "bottom")), "Wheel along Motor"},
      {"slider on a hole", Rig::mate(K::Slider, hole(), Rig::named(wheel, "bottom")), "Wheel along Motor hole"},
      {"fastened", Rig::mate(K::Fastened, motor_flat(), Rig::named(wheel, "bottom")), "Wheel in Motor"},
      {"planar", Rig::mate(K::Planar, motor_flat(), Rig::named(wheel, "bottom")), "Wheel flat on Motor"},
      {"ball", Rig::mate(K::Ball, motor_flat(), Rig::named(wheel, "bottom")), "Wheel on Motor"},
      {"distance", Rig::mate(K::Distance, motor_flat(), Rig::named(wheel, "bottom"), 2.0), "Wheel to Motor"},
      {"end a unreadable", Rig::mate(K::Revolute, Rig::named(motor, "nothing"), Rig::named(wheel, "bottom")),
       "Wheel on Motor"},
  };
  // The row's label is streamed into the failure, since several rows expect the same sentence and
  // the text alone would not tell them apart.
  for (const auto& row : rows) EXPECT_EQ(name(row.mate), row.name) << row.what;
}

// Each row's words with the flip flag clear and set: the two members of one pair.
TEST_F(SentenceRig, AlignmentWordsSwapWithTheFlipFlag) {
  const struct {
    const char* what;
    model::Mate mate;
    // A set has no order, so the rows fix which two phrases belong together but not which flag
    // value gives which. The two direct checks after the loop fix that for planes and for a shaft
    // on a plane.
    std::set<std::string> pair;
  } rows[] = {
      {"shaft in hole", Rig::mate(K::Revolute, hole(), shaft()), {"Shaft in hole", "Shaft in hole, reversed"}},
      {"hole over shaft", Rig::mate(K::Cylindrical, shaft(), hole()), {"Hole over shaft", "Hole over shaft, reversed"}},
      {"planes", Rig::mate(K::Planar, motor_flat(), Rig::named(wheel, "bottom")), {"Face to face", "Facing the same way"}},
      {"fastened planes", Rig::mate(K::Fastened, motor_flat(), Rig::named(wheel, "bottom")),
       {"Face to face", "Facing the same way"}},
      {"shaft on a plane", Rig::mate(K::Slider, motor_flat(), shaft()), {"Opposite directions", "Same direction"}},
  };
  for (const auto& row : rows) {
    // The rows are const, so the flag is changed on a copy after the unflipped words have been
    // read.
    auto m = row.mate;
    const auto clear = words(m);
    m.flip = true;
    const auto set = words(m);
    // Must stop the test here, because the lines below dereference both optionals.
    ASSERT_TRUE(clear && set) << row.what;
    EXPECT_NE(*clear, *set) << row.what;
    EXPECT_EQ((std::set<std::string>{*clear, *set}), row.pair) << row.what;
  }
  // Flip clear on opposed planes reads face to face; on a plane under a bare shaft, opposite directions.
  EXPECT_EQ(words(Rig::mate(K::Planar, motor_flat(), Rig::named(wheel, "bottom"))), "Face to face");
  EXPECT_EQ(words(Rig::mate(K::Slider, motor_flat(), shaft())), "Opposite directions");
}

// With a directed plane at each end, flipping a Fastened or Revolute mate changes "Shaft in hole"
// to "Shaft beyond hole". A Cylindrical mate on the very same ends reads "reversed" instead, so
// the choice depends on the kind as well as on the ends.
TEST_F(SentenceRig, SidedEndsReadBeyondForFastenedAndRevolute) {
  // A plane across the shaft's lower end and the plate's top face: both ends sided.
  (void)rig.a.set_placement(pin, frame_at({0, 0, 5}));
  // plane_face takes an outward normal and an offset along it, in the design's own coordinates.
  // The pin's lower end is therefore found at offset 0 although the instance has been moved to z
  // 5.
  const auto end_of_shaft = Rig::face(pin, plane_face(rig.built("pin.part"), {0, 0, -1}, 0));
  const auto hole_top = Rig::face(motor, plane_face(rig.built("base.part"), {0, 0, 1}, 5));
  for (const auto kind : {K::Revolute, K::Fastened, K::Cylindrical}) {
    auto m = Rig::mate(kind, hole_top, end_of_shaft);
    const auto clear = words(m);
    m.flip = true;
    const auto set = words(m);
    ASSERT_TRUE(clear && set);
    const std::set<std::string> got{*clear, *set};
    const std::set<std::string> expected =
        kind == K::Cylindrical ? std::set<std::string>{"Shaft in hole", "Shaft in hole, reversed"}
                               : std::set<std::string>{"Shaft in hole", "Shaft beyond hole"};
    EXPECT_EQ(got, expected) << model::info(kind).title;
  }
}

// The first three kinds give no words even with readable ends. The Planar mate would read "Face to
// face" on the connector "bottom", so only the unknown connector name empties its result.
TEST_F(SentenceRig, KindsWithoutAlignmentWordsAndUnreadableEnds) {
  EXPECT_FALSE(words(Rig::mate(K::Ball, motor_flat(), Rig::named(wheel, "bottom"))));
  EXPECT_FALSE(words(Rig::mate(K::Universal, motor_flat(), Rig::named(wheel, "bottom"))));
  EXPECT_FALSE(words(Rig::mate(K::Coincident, motor_flat(), Rig::named(wheel, "bottom"))));
  EXPECT_FALSE(words(Rig::mate(K::Planar, motor_flat(), Rig::named(wheel, "missing"))));
}

// The first id in the list is the mate the sentence is about, and the remaining ids become its
// others, in the order given.
TEST_F(SentenceRig, ConflictSentencesByCount) {
  rig.hold("box.part", base_design());
  rig.hold("lid.part", bracket_design());
  const auto box = rig.place("box.part", "Box", frame_at({0, 0, -40}), true);
  const auto lid = rig.place("lid.part", "Lid", frame_at({0, 0, -30}));
  std::vector<std::uint64_t> ids;
  // All five mates are alike and so share one default name. The sentences can't tell them apart,
  // which is why the ids in mate and others are checked too.
  for (int i = 0; i < 5; ++i) ids.push_back(rig.add(Rig::mate(K::Coincident, Rig::named(box, "top"), Rig::named(lid, "bottom"))));
  const auto r = rig.resolved();
  // Uses the resolution taken after the five mates were added. A mate added later needs a new one,
  // as r2 below.
  const auto said = [&](std::vector<std::uint64_t> list) { return sentences::conflict(rig.a, rig.lib, r, list); };

  const auto one = said({ids[0]});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, "Can't hold with the other mates");
  EXPECT_TRUE(one->others.empty());
  EXPECT_EQ(one->mate, ids[0]);
  const auto two = said({ids[0], ids[1]});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->text, "Conflicts with \"Lid to Box (coincident)\"");
  EXPECT_EQ(two->others, (std::vector<std::uint64_t>{ids[1]}));
  const auto three = said({ids[0], ids[1], ids[2]});
  ASSERT_TRUE(three);
  EXPECT_EQ(three->text, "Conflicts with \"Lid to Box (coincident)\" and \"Lid to Box (coincident)\"");
  // Two others are still quoted by name, but four are only counted: five ids less the subject give
  // "4 mates on Lid". The others list stays complete even though the text is shortened.
  const auto five = said(ids);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->text, "Conflicts with 4 mates on Lid");
  EXPECT_EQ(five->others.size(), 4U);

  // No sentence is made for an empty list or for one holding an id that is not in the assembly.
  // One unknown id is enough, whether it is the subject or one of the others.
  EXPECT_FALSE(said({}));
  EXPECT_FALSE(said({ids[0], 999}));
  EXPECT_FALSE(said({999, ids[0], ids[1], ids[2]}));
  // The kind title reads in lower case: "rack and pinion".
  auto gear = Rig::mate(K::RackPinion, Rig::named(box, "top"), Rig::named(lid, "bottom"), 5.0);
  // The mate's own name takes the place of "Lid to Box", while the kind in brackets is still
  // added.
  gear.name = "Drive";
  const auto drive = rig.add(gear);
  const auto r2 = rig.resolved();
  EXPECT_EQ(sentences::conflict(rig.a, rig.lib, r2, std::vector<std::uint64_t>{ids[0], drive})->text,
            "Conflicts with \"Drive (rack and pinion)\"");
}

// A slide is judged by direction alone, so its point at (9, 9, 9) doesn't matter, and a reversed
// direction still counts as along. A turn must also have its line pass through the end's axis.
// That axis runs through x 1, y 2, so (1, 2, 40) lies on it; an offset of 0.0005 is accepted and
// one of 0.002 is not.
TEST(SentenceAxisTest, ParallelDirectionsAndTurnsThroughTheAxis) {
  // The axis tested is the frame's z direction through its origin; x and y only complete the
  // frame.
  const Frame end{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const struct {
    const char* what;
    std::optional<Frame> frame;
    solver::Axis motion;
    bool along;
  } rows[] = {
      {"no frame", std::nullopt, {{1, 2, 3}, {0, 0, 1}, false}, false},
      {"slide along", end, {{9, 9, 9}, {0, 0, -1}, false}, true},
      {"slide across", end, {{1, 2, 3}, {1, 0, 0}, false}, false},
      {"turn on the axis", end, {{1, 2, 40}, {0, 0, 1}, true}, true},
      {"turn just off the axis", end, {{1.0005, 2, 40}, {0, 0, 1}, true}, true},
      {"turn off the axis", end, {{1.002, 2, 40}, {0, 0, 1}, true}, false},
      {"turn across", end, {{1, 2, 3}, {0, 1, 0}, true}, false},
  };
  for (const auto& row : rows) EXPECT_EQ(sentences::along_axis(row.frame, row.motion), row.along) << row.what;
}

// Outer rounds are named by length and inner ones by depth. None gives an empty optional, not an
// empty word, so a caller has to test for it before adding the word to a sentence.
TEST(SentenceRoundWords, FourWordsAndNone) {
  using readings::RoundFeature;
  EXPECT_EQ(sentences::round_word(RoundFeature::LongOuter), "shaft");
  EXPECT_EQ(sentences::round_word(RoundFeature::ShortOuter), "boss");
  EXPECT_EQ(sentences::round_word(RoundFeature::DeepInner), "bore");
  EXPECT_EQ(sentences::round_word(RoundFeature::ShallowInner), "hole");
  EXPECT_FALSE(sentences::round_word(RoundFeature::None));
}

}  // namespace
}  // namespace ombric_assembly
