// The mate kind table against the kinds as they are documented: words, titles, help keys, value use,
// pick slots, families and limits; and the words read back exactly.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "ombric_assembly/model/kind.hpp"

namespace ombric_assembly::model {
namespace {

using ombric_part::feature::name;
using ombric_part::feature::parse;

// One-letter names keep the table below to one line per kind. They are used for both range
// columns.
constexpr auto L = RangeKind::Lengths;
constexpr auto A = RangeKind::Angles;
constexpr std::optional<RangeKind> NONE;

// The expected values of one mate kind, written out by hand. They are compared with the row that
// info() returns, so a change to the real table has to be repeated here.
struct KindRow {
  // The numeric value of the enumerator. The test casts it to MateKind, so renumbering a kind
  // fails even if its word stays the same.
  int number;
  std::string_view word;
  std::string_view title;
  std::string_view value_label;
  ValueKind value_kind;
  ValueUse use;
  // Caption of the flip choice, or empty for a kind that has none.
  std::optional<std::string_view> flip;
  std::optional<std::string_view> motion;
  // How many things the user picks for the mate, compared with the number of slots: 2 for most
  // rows, 3 for symmetric and slot, 4 for width and hinge.
  std::size_t ends;
  int family;
  // Set for the two limit mates, whose range is their purpose. The next field is for joints that
  // may have a range as well: revolute takes angles, slider and cylindrical take lengths.
  std::optional<RangeKind> limit;
  std::optional<RangeKind> joint_limits;
};

constexpr auto LEN = ValueKind::Length;
constexpr auto REQ = ValueUse::Required;
constexpr auto OPT = ValueUse::Optional;
constexpr auto NO = ValueUse::None;
constexpr std::optional<std::string_view> NOTHING;
// Shared by the kinds that can be turned to face the same way, so their captions cannot drift
// apart.
constexpr std::optional<std::string_view> SAME{"Face the same way"};

// Rows stand in numeric order, 0 to 27. A kind whose value use is None still has a value label and
// value kind, mostly "Offset" and a length, and these are checked too.
const KindRow KINDS[] = {
    {0, "coincident", "Coincident", "Offset", LEN, NO, SAME, NOTHING, 2, 0, NONE, NONE},
    {1, "concentric", "Concentric", "Offset", LEN, NO, NOTHING, NOTHING, 2, 0, NONE, NONE},
    {2, "distance", "Distance", "Distance", LEN, REQ, SAME, NOTHING, 2, 0, NONE, NONE},
    {3, "angle", "Angle", "Angle", ValueKind::Angle, REQ, NOTHING, NOTHING, 2, 0, NONE, NONE},
    {4, "parallel", "Parallel", "Offset", LEN, NO, NOTHING, NOTHING, 2, 0, NONE, NONE},
    {5, "perpendicular", "Perpendicular", "Offset", LEN, NO, NOTHING, NOTHING, 2, 0, NONE, NONE},
    {6, "tangent", "Tangent", "Distance", LEN, OPT, "Touch from the other side", NOTHING, 2, 0, NONE, NONE},
    {7, "lock", "Lock", "Offset", LEN, NO, NOTHING, NOTHING, 2, 0, NONE, NONE},
    {8, "width", "Width", "Offset", LEN, NO, NOTHING, NOTHING, 4, 1, NONE, NONE},
    {9, "symmetric", "Symmetric", "Offset", LEN, NO, NOTHING, NOTHING, 3, 1, NONE, NONE},
    {10, "limit_distance", "Limit distance", "Offset", LEN, NO, NOTHING, NOTHING, 2, 1, L, NONE},
    {11, "limit_angle", "Limit angle", "Offset", LEN, NO, NOTHING, NOTHING, 2, 1, A, NONE},
    {12, "gear", "Gear", "Ratio", ValueKind::Ratio, REQ, "Turn the same way", NOTHING, 2, 2, NONE, NONE},
    {13, "rack_pinion", "Rack and pinion", "Pitch radius", LEN, OPT, "Slide the other way", NOTHING, 2, 2, NONE, NONE},
    {14, "hinge", "Hinge", "Offset", LEN, NO, NOTHING, NOTHING, 4, 2, NONE, NONE},
    {15, "slot", "Slot", "Offset", LEN, NO, NOTHING, NOTHING, 3, 2, NONE, NONE},
    {16, "screw", "Screw", "Lead per turn", LEN, REQ, "Left-hand thread", NOTHING, 2, 2, NONE, NONE},
    {17, "linear_coupler", "Linear coupler", "Ratio", ValueKind::Ratio, REQ, "Move the other way", NOTHING, 2, 1, NONE,
     NONE},
    {18, "universal", "Universal joint", "Offset", LEN, NO, NOTHING, NOTHING, 2, 2, NONE, NONE},
    {19, "profile_centre", "Profile centre", "Offset", LEN, OPT, SAME, NOTHING, 2, 1, NONE, NONE},
    {20, "cam", "Cam", "Follower radius", LEN, OPT, NOTHING, NOTHING, 2, 2, NONE, NONE},
    {21, "path", "Path", "Offset", LEN, NO, NOTHING, NOTHING, 2, 1, NONE, NONE},
    {22, "fastened", "Fastened", "Offset", LEN, OPT, SAME, "no motion", 2, 3, NONE, NONE},
    {23, "revolute", "Revolute", "Offset", LEN, OPT, SAME, "rotate", 2, 3, NONE, A},
    {24, "slider", "Slider", "Offset", LEN, NO, SAME, "slide", 2, 3, NONE, L},
    {25, "cylindrical", "Cylindrical", "Offset", LEN, NO, SAME, "slide, rotate", 2, 3, NONE, L},
    {26, "planar", "Planar", "Offset", LEN, OPT, SAME, "slide, rotate", 2, 3, NONE, NONE},
    {27, "ball", "Ball", "Offset", LEN, OPT, NOTHING, "rotate", 2, 3, NONE, NONE},
};

TEST(MateKindTable, EveryKindHasItsDocumentedRow) {
  // A kind added to the enum without a row here stops the test at once, before the row checks
  // could pass without it.
  ASSERT_EQ(std::size(KINDS), MATE_KIND_COUNT);
  std::set<std::string_view> descriptions;
  int required = 0, optional = 0, none = 0;
  for (const auto& k : KINDS) {
    // Puts the kind's word into each failure message, as the checks below are the same lines for
    // 28 rows.
    SCOPED_TRACE(std::string(k.word));
    const auto kind = static_cast<MateKind>(k.number);
    const auto& row = info(kind);
    // The row must name the kind it was looked up by, which catches a table whose order has
    // slipped against the enum.
    EXPECT_EQ(row.kind, kind);
    EXPECT_EQ(name(kind), k.word);
    // Word to kind and kind to word are both checked, so the two directions must agree.
    EXPECT_EQ(parse<MateKind>(k.word), kind);
    EXPECT_EQ(row.title, k.title);
    // Help keys are derived from the word: "limit_angle" has "mate.limit_angle".
    EXPECT_EQ(row.help, "mate." + std::string(k.word));
    EXPECT_EQ(row.value_label, k.value_label);
    EXPECT_EQ(row.value_kind, k.value_kind);
    EXPECT_EQ(row.value_use, k.use);
    EXPECT_EQ(row.flip, k.flip);
    EXPECT_EQ(row.motion, k.motion);
    EXPECT_EQ(row.slots.size(), k.ends);
    EXPECT_EQ(row.family, k.family);
    EXPECT_EQ(row.limit, k.limit);
    EXPECT_EQ(row.joint_limits, k.joint_limits);
    EXPECT_TRUE(row.description.ends_with('.'));
    // insert() reports false for a text already in the set, so two kinds with the same description
    // fail here.
    EXPECT_TRUE(descriptions.insert(row.description).second);
    // Each comparison adds 0 or 1, so every row falls into one of the three counts.
    required += k.use == REQ;
    optional += k.use == OPT;
    none += k.use == NO;
  }
  // 5 + 8 + 15 = 28, the number of rows. The counts guard against a use being changed in both
  // tables at once by mistake.
  EXPECT_EQ(required, 5);
  EXPECT_EQ(optional, 8);
  EXPECT_EQ(none, 15);
}

// The table test checks just the number of slots. Here single slots are sampled for their caption
// and for what may be picked, with indices inside the counts listed above: width has four slots,
// so 3 is its last.
TEST(MateKindTable, SlotCaptionsAndReferenceKinds) {
  const auto& width = info(MateKind::Width).slots;
  EXPECT_EQ(width[2].caption, "First slot face");
  EXPECT_EQ(width[3].takes, RefKind::Flat);
  const auto& symmetric = info(MateKind::Symmetric).slots;
  EXPECT_EQ(symmetric[2].caption, "Symmetry plane");
  EXPECT_EQ(symmetric[0].takes, RefKind::Any);
  const auto& path = info(MateKind::Path).slots;
  EXPECT_EQ(path[0].caption, "Point");
  EXPECT_EQ(path[0].takes, RefKind::Point);
  EXPECT_EQ(path[1].caption, "Path edge");
  EXPECT_EQ(path[1].takes, RefKind::Edge);
  EXPECT_EQ(info(MateKind::RackPinion).slots[1].caption, "Rack direction");
  EXPECT_EQ(info(MateKind::Slot).slots[0].takes, RefKind::Axis);
  EXPECT_EQ(info(MateKind::Ball).slots[1].caption, "Second point");
  EXPECT_EQ(info(MateKind::Distance).description, "Two faces stay a set distance apart, parallel.");
}

// The words must match to the letter. Capitals, surrounding spaces, a hyphen in place of the
// underscore and an empty word all give nullopt, not a nearest match.
TEST(MateKindTable, WordsParseExactly) {
  EXPECT_EQ(parse<MateKind>("rack_pinion"), MateKind::RackPinion);
  // The parsed kind also has the number of its row, 13, so word and number are tied together.
  EXPECT_EQ(static_cast<int>(*parse<MateKind>("rack_pinion")), 13);
  EXPECT_EQ(parse<MateKind>("Coincident"), std::nullopt);
  EXPECT_EQ(parse<MateKind>(" coincident"), std::nullopt);
  EXPECT_EQ(parse<MateKind>("coincident "), std::nullopt);
  EXPECT_EQ(parse<MateKind>("rack-pinion"), std::nullopt);
  EXPECT_EQ(parse<MateKind>(""), std::nullopt);
}

// The function takes the plain number of a value kind. The words come with their article, ready to
// be put into a sentence.
TEST(MateKindTable, ValueKindWords) {
  EXPECT_EQ(value_kind_word(0), "a length");
  EXPECT_EQ(value_kind_word(1), "an angle");
  EXPECT_EQ(value_kind_word(2), "a plain number");
}

}  // namespace
}  // namespace ombric_assembly::model
