// The agent's assembly lines in the engine: the words of a line read into values or refusals, as tables;
// whole calls on a small assembly of boxes run all or nothing, with their answers, undo step and document
// effect; the faces and edges a find lists for a placed part, and the clashes between placed parts against
// the overlap worked out from the boxes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/mate_parts.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace engine_asm_agent_test {

namespace asm_ = tarnel_fe::engine::asm_;
namespace agent = tarnel_fe::engine::asm_::agent;
namespace am = ombric_assembly::model;
using agent::Call;
using agent::Invocation;
using agent::Quantity;
using am::MateKind;
using asm_::AsmDoc;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::part::Part;

// Fills the three fields by position: call word, arguments, and an empty last field.
Invocation parsed(std::string id, std::vector<std::pair<std::string, std::string>> args) {
  return Invocation{std::move(id), std::move(args), {}};
}

// ---- the words of a line ----

TEST(AgentAsmWords, NumbersWithUnitsByQuantity) {
  // Turns degrees into radians, the unit in which value() returns an angle.
  constexpr double deg = std::numbers::pi / 180.0;
  struct Case {
    const char* text;
    Quantity quantity;
    double want;
  };
  // A number without a unit is taken as degrees for an angle and as millimetres for a length.
  // Lengths come back in millimetres, so -2.5 cm is -25 and 1 in is 25.4. The two escaped bytes
  // are the degree sign in UTF-8.
  const Case taken[] = {
      {"5", Quantity::Angle, 5 * deg},       {"0.1 rad", Quantity::Angle, 0.1},
      {"30 deg", Quantity::Angle, 30 * deg}, {"90\xC2\xB0", Quantity::Angle, 90 * deg},
      {"5mm", Quantity::Length, 5},          {"5 mm", Quantity::Length, 5},
      {" -2.5 cm ", Quantity::Length, -25},  {"1 in", Quantity::Length, 25.4},
      {"+.5", Quantity::Length, 0.5},        {"3", Quantity::Plain, 3},
  };
  for (const auto& c : taken) {
    const auto v = agent::value(c.text, c.quantity);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_DOUBLE_EQ(*v, c.want) << c.text;
  }
  // Numbers take no exponent here: 1e3 is read as 1 followed by the unit e3. Units are matched by
  // exact case and must suit the quantity, and a plain number takes none.
  const std::pair<const char*, Quantity> unit_refused[] = {{"2 m", Quantity::Length},
                                                           {"1e3", Quantity::Length},
                                                           {"5 MM", Quantity::Length},
                                                           {"5 mm", Quantity::Angle},
                                                           {"2 deg", Quantity::Plain}};
  // Runs parallel to unit_refused: entry i is the unit that the refusal of text i must quote, so
  // the two arrays have to be kept in step.
  const char* units[] = {"m", "e3", "MM", "mm", "deg"};
  for (std::size_t i = 0; i < std::size(unit_refused); ++i) {
    const auto v = agent::value(unit_refused[i].first, unit_refused[i].second);
    ASSERT_FALSE(v) << unit_refused[i].first;
    EXPECT_EQ(v.error(), "\"" + std::string(base::trim(unit_refused[i].first)) + "\": " + units[i] +
                             " isn't a unit this value takes");
  }
  for (const char* bad : {"", "mm", "--5", "1.2.3", "1,5", "x+2"}) {
    const auto v = agent::value(bad, Quantity::Length);
    ASSERT_FALSE(v) << bad;
    // The sentence is checked for texts without an m or x. For "mm" and "x+2" the test asks just
    // for a refusal and leaves the wording open.
    if (std::string_view(bad).find_first_of("mx") == std::string_view::npos) {
      EXPECT_TRUE(v.error().ends_with(": write a number with its unit (5 mm, 30 deg); formulas on mates come later"))
          << v.error();
    }
  }
  EXPECT_EQ(agent::value("2 m", Quantity::Length).error(), "\"2 m\": m isn't a unit this value takes");
  // A quote inside the text is escaped when the refusal repeats it.
  EXPECT_EQ(agent::value("a\"b", Quantity::Length).error(),
            "\"a\\\"b\": write a number with its unit (5 mm, 30 deg); formulas on mates come later");
}

TEST(AgentAsmWords, PointsDirectionsPlanesAndCounts) {
  const auto near = [](Vec3 a, Vec3 b) { return (a - b).length() < 1e-12; };
  EXPECT_TRUE(near(*agent::xyz("1, 2 ,3"), {1, 2, 3}));
  EXPECT_EQ(agent::xyz("1,2").error(), "\"1,2\" is not x,y,z (mm)");
  EXPECT_EQ(agent::xyz("1,2,3mm").error(), "\"1,2,3mm\" is not x,y,z (mm)");
  EXPECT_EQ(agent::xyz("1,2,3,4").error(), "\"1,2,3,4\" is not x,y,z (mm)");
  // An axis letter works in either case and with a minus. Written vectors are scaled to length 1:
  // 1, 2, 2 has length 3, so it becomes 1/3, 2/3, 2/3.
  const std::pair<const char*, Vec3> axes[] = {{"-z", {0, 0, -1}},
                                               {"X", {1, 0, 0}},
                                               {" y ", {0, 1, 0}},
                                               {"-X", {-1, 0, 0}},
                                               {"1, 2, 2", {1.0 / 3, 2.0 / 3, 2.0 / 3}},
                                               {"0,0,-4", {0, 0, -1}}};
  for (const auto& [text, want] : axes) {
    const auto d = agent::direction(text);
    ASSERT_TRUE(d) << text << ": " << d.error();
    EXPECT_TRUE(near(*d, want)) << text;
  }
  EXPECT_EQ(agent::direction("0,0,0").error(), "\"0,0,0\" has no direction");
  // A number too small to be taken is refused while the three numbers are read, so it gets the
  // x,y,z sentence and not the one about having no direction.
  EXPECT_EQ(agent::direction("1e-301,0,0").error(), "\"1e-301,0,0\" is not x,y,z (mm)");
  EXPECT_EQ(agent::direction("w").error(), "\"w\" is not x,y,z (mm)");

  // Each plane word gives the axis the plane faces along: Top is z, Front is y, Right is x. Unlike
  // the axis letters, these words are matched by exact case.
  EXPECT_TRUE(near(*agent::plane_normal("Top"), {0, 0, 1}));
  EXPECT_TRUE(near(*agent::plane_normal("Front"), {0, 1, 0}));
  EXPECT_TRUE(near(*agent::plane_normal("Right"), {1, 0, 0}));
  EXPECT_EQ(agent::plane_normal("top").error(), "plane=top: Top, Front or Right");

  const auto count = [](const char* text) { return agent::count(parsed("asm.pattern", {{"count", text}})); };
  EXPECT_EQ(*count("+4"), 4u);
  EXPECT_EQ(*count(" 3 "), 3u);
  EXPECT_EQ(*count("100000"), 100000u);
  // The run of twenty nines is larger than 2^64, about 1.8e19, so it cannot be read as a number
  // and gets this sentence. A million million can be read, and so gets the one about the limit.
  for (const char* bad : {"0", "-1", "2.5", "", "+", "++4", "99999999999999999999", "4 copies"})
    EXPECT_EQ(count(bad).error(), "count= is a whole number, 1 or more") << bad;
  EXPECT_EQ(count("100001").error(), "count= is at most 100000");
  EXPECT_EQ(count("1000000000000").error(), "count= is at most 100000");
  EXPECT_EQ(agent::count(parsed("asm.pattern", {})).error(), "asm.pattern needs count=");
}

// Written numbers read back as the decimal text says, in every unit, and any written vector as its direction.
TEST(AgentAsmWords, RandomNumbersAndVectorsReadAsWritten) {
  // A fixed seed, so that a failing run can be repeated.
  std::mt19937_64 random(246);
  std::uniform_int_distribution<int> whole(-99999, 99999);
  std::uniform_int_distribution<int> places(0, 4);
  for (int i = 0; i < 300; ++i) {
    const int n = whole(random);
    const int p = places(random);
    const std::string digits = std::to_string(std::abs(n));
    // Puts the point p digits from the end: 12345 with p = 2 becomes 123.45. A number with no more
    // than p digits is left whole, so the text never starts with a point.
    std::string text = p == 0 || static_cast<int>(digits.size()) <= p
                           ? digits
                           : digits.substr(0, digits.size() - p) + "." + digits.substr(digits.size() - p);
    if (n < 0) text = "-" + text;
    // The expected value is read from the same text, not worked out from n and p, so a rounding
    // difference in the division cannot fail the test.
    const double want = std::stod(text);
    // The units are glued on with and without a blank before them, as both ways of writing must be
    // read.
    const std::pair<const char*, double> units[] = {{"", 1.0}, {" mm", 1.0}, {"cm", 10.0}, {" in", 25.4}};
    for (const auto& [unit, scale] : units)
      EXPECT_DOUBLE_EQ(*agent::value(text + unit, Quantity::Length), want * scale) << text << unit;
    EXPECT_DOUBLE_EQ(*agent::value(text + " rad", Quantity::Angle), want);
    EXPECT_DOUBLE_EQ(*agent::value(text + "deg", Quantity::Angle), want * std::numbers::pi / 180.0);
  }
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  for (int i = 0; i < 300; ++i) {
    const Vec3 v{std::round(coordinate(random) * 100) / 100, std::round(coordinate(random) * 100) / 100,
                 std::round(coordinate(random) * 100) / 100};
    // A vector that rounds to zero has no direction and would rightly be refused, so it is
    // skipped.
    if (v.length() < 1e-9) continue;
    const std::string text = fmt::format("{},{} , {}", v.x, v.y, v.z);
    const auto d = agent::direction(text);
    ASSERT_TRUE(d) << text << ": " << d.error();
    EXPECT_NEAR(d->length(), 1.0, 1e-12) << text;
    // For a vector d of length 1 the product d · v reaches the length of v when both point the
    // same way; a flipped or skewed direction gives less. The tolerance grows with the length of
    // v.
    EXPECT_NEAR(d->dot(v), v.length(), 1e-9 * v.length()) << text;
  }
}

TEST(AgentAsmWords, KeysSwitchesAndNeeds) {
  // ids is given twice and the first counts. Keys are matched by exact case, so Flip is not flip.
  // A switch given with an empty value is on, one given as false is off, and an absent one has no
  // value, which a caller can tell apart from off.
  const auto line = parsed("asm.fix", {{"ids", "c2"}, {"on", ""}, {"ids", "c3"}, {"all", "false"}, {"Flip", "x"}});
  EXPECT_EQ(*agent::arg(line.args, "ids"), "c2");
  EXPECT_FALSE(agent::arg(line.args, "flip"));
  EXPECT_EQ(agent::switch_of(line, "on"), true);
  EXPECT_EQ(agent::switch_of(line, "all"), false);
  EXPECT_EQ(agent::switch_of(line, "fixed"), std::nullopt);
  EXPECT_EQ(agent::need(parsed("asm.move", {}), "id").error(), "asm.move needs id=");
}

TEST(AgentAsmWords, MateKindWords) {
  const auto words = agent::kinds();
  ASSERT_EQ(words.size(), 28u);
  // The position of a word in the list is the number of its kind in the enum, so adding or moving
  // a kind means changing both in the same way.
  for (std::size_t k = 0; k < words.size(); ++k)
    EXPECT_EQ(*agent::kind_of(words[k]), static_cast<MateKind>(k)) << words[k];
  // Case does not matter, and words may be joined by blanks, underscores, hyphens or nothing.
  for (const char* w : {"Rack and pinion", "rack_and_pinion", "RackAndPinion", "RACK-AND-PINION"})
    EXPECT_EQ(*agent::kind_of(w), MateKind::RackPinion) << w;
  EXPECT_EQ(*agent::kind_of("universal_joint"), MateKind::Universal);
  EXPECT_EQ(*agent::kind_of("limit_distance"), MateKind::LimitDistance);
  std::string all;
  for (const auto& w : words) all += (all.empty() ? "" : ", ") + w;
  // The word for this kind has an "and" in it, so rack_pinion is refused, and the refusal lists
  // all the words in order.
  EXPECT_EQ(agent::kind_of("rack_pinion").error(), "kind=rack_pinion: " + all);
  EXPECT_TRUE(all.starts_with("coincident, concentric, distance, angle,"));
  EXPECT_TRUE(all.ends_with("cylindrical, planar, ball"));
}

// What each kind takes, written out from the kind table the lines follow.
TEST(AgentAsmWords, ValueFlipAndLimitsByKind) {
  // What a kind accepts in value= or in limits=: nothing, or a number read as that quantity.
  enum class V { No, Length, Angle, Plain };
  struct Row {
    MateKind kind;
    V value;
    const char* needs;  // the label when a value is needed
    V limits;
  };
  // A kind with a value but no label takes the value as optional, as Tangent does. Limits are a
  // column of their own: Slider takes limits but no value, and Revolute takes an angle for its
  // limits and a length for its value.
  const Row rows[] = {
      {MateKind::Coincident, V::No, nullptr, V::No},
      {MateKind::Concentric, V::No, nullptr, V::No},
      {MateKind::Distance, V::Length, "Distance", V::No},
      {MateKind::Angle, V::Angle, "Angle", V::No},
      {MateKind::Parallel, V::No, nullptr, V::No},
      {MateKind::Perpendicular, V::No, nullptr, V::No},
      {MateKind::Tangent, V::Length, nullptr, V::No},
      {MateKind::Lock, V::No, nullptr, V::No},
      {MateKind::Width, V::No, nullptr, V::No},
      {MateKind::Symmetric, V::No, nullptr, V::No},
      {MateKind::LimitDistance, V::No, nullptr, V::Length},
      {MateKind::LimitAngle, V::No, nullptr, V::Angle},
      {MateKind::Gear, V::Plain, "Ratio", V::No},
      {MateKind::RackPinion, V::Length, nullptr, V::No},
      {MateKind::Hinge, V::No, nullptr, V::No},
      {MateKind::Slot, V::No, nullptr, V::No},
      {MateKind::Screw, V::Length, "Lead per turn", V::No},
      {MateKind::LinearCoupler, V::Plain, "Ratio", V::No},
      {MateKind::Universal, V::No, nullptr, V::No},
      {MateKind::ProfileCentre, V::Length, nullptr, V::No},
      {MateKind::Cam, V::Length, nullptr, V::No},
      {MateKind::Path, V::No, nullptr, V::No},
      {MateKind::Fastened, V::Length, nullptr, V::No},
      {MateKind::Revolute, V::Length, nullptr, V::Angle},
      {MateKind::Slider, V::No, nullptr, V::Length},
      {MateKind::Cylindrical, V::No, nullptr, V::Length},
      {MateKind::Planar, V::Length, nullptr, V::No},
      {MateKind::Ball, V::Length, nullptr, V::No},
  };
  // Fails when a kind is added to the model without a row here.
  ASSERT_EQ(std::size(rows), am::MATE_KIND_COUNT);
  constexpr double deg = std::numbers::pi / 180.0;
  for (const auto& row : rows) {
    const std::string title = agent::kinds()[static_cast<std::size_t>(row.kind)];
    // Refusals write the kind with blanks: limit_distance becomes "a limit distance mate".
    std::string lower = title;
    std::ranges::replace(lower, '_', ' ');
    SCOPED_TRACE(title);
    am::Mate m;
    m.kind = row.kind;
    const auto with_value = agent::shape(m, std::vector<std::pair<std::string, std::string>>{{"value", "2"}});
    if (row.value == V::No) {
      EXPECT_EQ(with_value.error(), "a " + lower + " mate takes no value");
    } else {
      ASSERT_TRUE(with_value) << with_value.error();
      EXPECT_DOUBLE_EQ(*m.value, row.value == V::Angle ? 2 * deg : 2.0);
      // Starts again from a fresh mate, so a value left by the call before cannot affect the
      // outcome.
      m = am::Mate{};
      m.kind = row.kind;
      const auto mm = agent::shape(m, std::vector<std::pair<std::string, std::string>>{{"value", "2 mm"}});
      // The bare 2 suited each kind that takes a value, but 2 mm suits a length alone, so this
      // tells lengths from angles and ratios.
      EXPECT_EQ(mm.has_value(), row.value == V::Length);
    }
    m = am::Mate{};
    m.kind = row.kind;
    // Gives a flip but no value: a kind that needs a value must still ask for it, and any other
    // kind must accept the line and store the flip.
    const auto bare = agent::shape(m, std::vector<std::pair<std::string, std::string>>{{"flip", "true"}});
    if (row.needs != nullptr) {
      EXPECT_EQ(bare.error(), "a " + lower + " mate needs value= (" + row.needs + ")");
    } else {
      EXPECT_TRUE(bare);
      EXPECT_TRUE(m.flip);
    }
    m = am::Mate{};
    m.kind = row.kind;
    std::vector<std::pair<std::string, std::string>> limits{{"limits", "10,0"}};
    // A kind that needs a value gets one, so that the missing value cannot be the reason for the
    // refusal and the limits are what is judged.
    if (row.needs != nullptr) limits.emplace_back("value", "1");
    const auto limited = agent::shape(m, limits);
    if (row.limits == V::No) {
      EXPECT_EQ(limited.error(), "a " + lower + " mate takes no limits");
    } else {
      ASSERT_TRUE(limited) << limited.error();
      const double unit = row.limits == V::Angle ? deg : 1.0;
      // The limits keep the order in which they were written. 10,0 gives first 10 and second 0,
      // neither sorted nor refused here.
      EXPECT_DOUBLE_EQ(m.range->first, 10 * unit);
      EXPECT_DOUBLE_EQ(m.range->second, 0.0);
    }
  }
  am::Mate slider;
  slider.kind = MateKind::Slider;
  EXPECT_EQ(agent::shape(slider, std::vector<std::pair<std::string, std::string>>{{"limits", "10"}}).error(),
            "limits=10: lo,hi");
  // Each half of the limits is read as a value of its own, so the refusal quotes the second half
  // without its leading text.
  EXPECT_EQ(agent::shape(slider, std::vector<std::pair<std::string, std::string>>{{"limits", "1,2 m"}}).error(),
            "\"2 m\": m isn't a unit this value takes");
  am::Mate distance;
  distance.kind = MateKind::Distance;
  distance.flip = true;
  ASSERT_TRUE(
      agent::shape(distance, std::vector<std::pair<std::string, std::string>>{{"value", "1"}, {"flip", "yes"}}));
  // A flip that is given replaces the old one, and yes does not count as true, so the mate that
  // was flipped before is now not flipped.
  EXPECT_FALSE(distance.flip);
}

TEST(AgentAsmWords, ReferencesToEarlierLinesAndThroughTheResolver) {
  std::vector<std::string> asked;
  // Stands in for the lookup of ids on an assembly and notes each word, so the test can tell which
  // words are settled without it.
  const agent::Resolver resolver = [&](std::string_view word) -> std::expected<Call, std::string> {
    asked.emplace_back(word);
    if (word == "c9") return Call{Call::Placed{9}};
    if (word == "m4") return Call{Call::Mate{4}};
    if (word == "x2") return Call{Call::Step{2}};
    if (word == "r1") return Call{Call::Pick{{{9}, ombric_part::interface::Connector{}}}};
    return std::unexpected(std::string(word) + " is not an id");
  };
  agent::Context context;
  // The context holds a pointer, so the resolver has to live as long as the context does.
  context.resolver = &resolver;
  context.made = {agent::Made{std::nullopt, std::nullopt, {11, 12, 13}}, agent::Made{},
                  agent::Made{std::uint64_t{21}, std::nullopt, {}}};
  const auto of = [&](const char* text) { return Call::of(context, text); };
  // Where one thing is wanted, $1 stands for the first part its line placed, although that line
  // placed three.
  EXPECT_EQ(*of("$1"), Call{Call::Placed{11}});
  EXPECT_EQ(*of(" $+1 "), Call{Call::Placed{11}});
  EXPECT_EQ(*of("$3"), Call{Call::Mate{21}});
  EXPECT_EQ(of("$2").error(), "$2: line 2 made nothing");
  // Three lines have run, so 4 is out of range. Lines count from 1, so $0 is refused in the same
  // way and does not fall through to the first entry.
  EXPECT_EQ(of("$4").error(), "$4: line 4 made nothing before this one");
  EXPECT_EQ(of("$0").error(), "$0: line 0 made nothing before this one");
  EXPECT_EQ(of("$+4").error(), "$+4: line 4 made nothing before this one");
  // Words of a $ and a whole number are settled from context.made alone, including the ones that
  // are refused.
  EXPECT_TRUE(asked.empty());
  // When no whole number of 64 bits follows the $, the word is not a line reference and goes to
  // the resolver as it stands.
  for (const char* word : {"$", "$-", "$-3", "$+", "$1x", "$99999999999999999999"}) {
    asked.clear();
    EXPECT_EQ(of(word).error(), std::string(word) + " is not an id");
    EXPECT_EQ(asked, std::vector<std::string>{word});
  }
  EXPECT_EQ(*of("c9"), Call{Call::Placed{9}});

  const auto list = [&](const char* text) { return Call::list(context, parsed("asm.hide", {{"ids", text}}), "ids"); };
  // In a list $1 stands for all the parts of its line, unlike in Call::of. Empty pieces between
  // commas are skipped, and one unknown id refuses the whole list.
  EXPECT_EQ(*list("$1"), (std::vector<Call>{Call{Call::Placed{11}}, Call{Call::Placed{12}}, Call{Call::Placed{13}}}));
  EXPECT_EQ(*list(" c9 ,, $3,"), (std::vector<Call>{Call{Call::Placed{9}}, Call{Call::Mate{21}}}));
  EXPECT_EQ(list("c9,zz").error(), "zz is not an id");
  EXPECT_EQ(Call::list(context, parsed("asm.hide", {}), "ids").error(), "asm.hide needs ids=");

  const auto parts = [&](const char* text) { return Call::parts(context, parsed("asm.fix", {{"ids", text}}), "ids"); };
  // Neither sorted nor freed of repeats: c9 comes out twice because it was written twice.
  EXPECT_EQ(*parts("c9,$1,c9"), (std::vector<std::uint64_t>{9, 11, 12, 13, 9}));
  // The refusal names the thing found, not the word typed, so $3 is reported as mate m21.
  const std::pair<const char*, const char*> not_parts[] = {
      {"c9,m4", "mate m4"}, {"r1", "a face"}, {"x2", "explode step x2"}, {"$3", "mate m21"}};
  for (const auto& [text, what] : not_parts)
    EXPECT_EQ(parts(text).error(), std::string("asm.fix takes placed parts (c2), not ") + what) << text;

  const auto pick = [&](const char* text) { return Call::pick(context, parsed("asm.mate", {{"a", text}}), "a"); };
  EXPECT_TRUE(pick("r1"));
  EXPECT_EQ(pick("c9").error(), "a= takes a face, edge or point of a part (r ids: ombric find --of c2), not c9");
  // $1 is turned into its first part before the kind is checked, hence c11 in the sentence.
  EXPECT_EQ(pick("$1").error(), "a= takes a face, edge or point of a part (r ids: ombric find --of c2), not c11");
  EXPECT_EQ(Call::pick(context, parsed("asm.mate", {}), "b").error(), "asm.mate needs b=");
}

// ---- whole calls on a small assembly ----

using tarnel_fe::testing::mate_box;

// Base (fixed) at the origin, Bracket and Plate beside it.
struct CallRig : ::testing::Test {
  // Declared before engine, since engine's initialiser reads its path. Members are destroyed in
  // reverse order, so the folder also outlives the document.
  TempDir dir;
  AsmDoc engine = AsmDoc::new_(dir.path().string(), "Gearbox");
  std::uint64_t base = 0, bracket = 0, plate = 0;
  std::vector<agent::FindRow> rows;  // the last find
  // The designs a line can name with design=, each under its file name. A test that needs another
  // adds it before its call.
  std::vector<std::pair<std::string, asm_::Placing>> designs;

  // Stages one part without committing it, so several can go into one Insert. Returns the id of
  // the placed part, or 0 after a recorded failure, so that set-up goes on to its own check.
  std::uint64_t put(const Part& part, const std::string& name, asm_::Seat seat) {
    const asm_::Placing placing{part, std::nullopt, name, dir / (name + ".part"), {}};
    const auto added = engine.stage(placing, seat, false);
    EXPECT_TRUE(added && added->size() == 1) << (added ? "" : added.error());
    return added && !added->empty() ? added->front() : 0;
  }
  void SetUp() override {
    base = put(mate_box("Base"), "Base", {asm_::Seat::Origin{}});
    bracket = put(mate_box("Bracket"), "Bracket", {asm_::Seat::At{{30, 0, 0}}});
    plate = put(mate_box("Plate"), "Plate", {asm_::Seat::At{{0, 30, 0}}});
    // One commit for the three staged parts; until it is made, an agent call would be refused
    // because an Insert is open.
    ASSERT_TRUE(engine.commit_staged("Insert"));
    // Pin is offered as a design but not placed, so the tests that insert it start from an
    // assembly without it.
    designs.emplace_back("pin.part", asm_::Placing{mate_box("Pin"), std::nullopt, "Pin", dir / "pin.part", {}});
  }
  // The id must be on the assembly, since the search result is used unchecked. The reference
  // points into the live list, so take it again after a call that may add, remove or restore
  // parts.
  am::Instance& instance(std::uint64_t id) {
    auto& list = engine.doc->assembly.state.instances;
    return *std::ranges::find(list, id, &am::Instance::id);
  }
  // The c, m, r and x ids as the assembly is now, the r ids from `rows`.
  agent::Resolver resolver() {
    // State and rows are copied into the function, so it goes on answering from the assembly as it
    // was at this moment, even while a call is changing it.
    const auto state = engine.doc->assembly.state;
    const auto found = rows;
    return [state, found](std::string_view word) -> std::expected<Call, std::string> {
      // A word of one letter has no number part. It ends in the same refusal as a letter followed
      // by something that is not a whole number.
      const auto n = word.size() > 1 ? base::parse_whole<std::uint64_t>(word.substr(1)) : std::nullopt;
      const std::string not_id = std::string(word) + " is not an id: use c2, m3, r7 (find --of c2), x1 or $1";
      if (!n) return std::unexpected(not_id);
      switch (word.front()) {
        case 'c':
          if (std::ranges::find(state.instances, *n, &am::Instance::id) != state.instances.end())
            return Call{Call::Placed{*n}};
          return std::unexpected("no part " + std::string(word) + " on this assembly · ombric tree");
        case 'm':
          if (std::ranges::find(state.mates, *n, &am::Mate::id) != state.mates.end()) return Call{Call::Mate{*n}};
          return std::unexpected("no mate " + std::string(word) + " on this assembly · ombric tree");
        case 'x':
          if (std::ranges::find(state.explode_steps, *n, &am::ExplodeStep::id) != state.explode_steps.end())
            return Call{Call::Step{*n}};
          return std::unexpected("no explode step " + std::string(word));
        case 'r': {
          // The r ids count from 1: r1 is found[0], and with 36 rows r36 is the last. r0 is
          // refused before the subtraction could wrap.
          if (*n == 0 || *n > found.size()) return std::unexpected("no " + std::string(word) + " on this assembly");
          const auto& row = found[*n - 1];
          // Each kind of pick has a path, so visit can read it without asking whether it is a face
          // or an edge.
          const auto path = std::visit([](const auto& p) { return p.path; }, row.pick.value);
          return Call{Call::Pick{{path, row.reference}}};
        }
        default:
          return std::unexpected(not_id);
      }
    };
  }
  std::expected<std::vector<std::string>, std::string> call(std::vector<Invocation> lines,
                                                            std::string_view label = "Claude · Edit") {
    // Made anew for each call, so the ids of earlier calls are found while those made within this
    // call are not; for these a line has to use $1.
    const auto r = resolver();
    return engine.agent_call(label, "Claude", designs, lines, r);
  }
  // The first row of the find on the part whose readout starts so and whose face faces along the normal.
  std::string row_facing(std::uint64_t id, Vec3 normal) {
    const std::uint64_t path[] = {id};
    // Replaces the rows of any earlier find, so a test that needs two finds must save the first
    // before it asks again.
    rows = engine.agent_picks(path);
    const auto* part = engine.doc->library.part(engine.doc->resolved.leaf(path)->key);
    const auto& solid = (*part->results.back().bodies)[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto* face = std::get_if<ombric_assembly::measure::AsmPick::Face>(&rows[i].pick.value);
      if (face == nullptr) continue;
      // The shape's z axis is taken as the direction the face looks in. A product above 0.999
      // allows about 2.6 degrees of difference, which still tells the six sides of a box apart.
      const auto shape = engine.doc->library.connector_shape(
          engine.doc->resolved, am::ConnRef::adhoc({id}, am::Target::Adhoc{rows[i].reference}));
      if (shape && shape->first.z.dot(normal) > 0.999) return "r" + std::to_string(i + 1);
      (void)solid;
    }
    ADD_FAILURE() << "no face of " << id << " faces that way";
    // No row has number 0, so a test that goes on after this failure gets a refusal and not a
    // wrong face.
    return "r0";
  }
};

TEST_F(CallRig, ARefusedLineRefusesTheWholeCallAndLeavesTheDocumentAlone) {
  // Everything a call could disturb is noted here: the state, the undo list, the solved positions,
  // the two counters and the next free id.
  const auto state = engine.doc->assembly.state;
  const auto undo = engine.doc->assembly.undo.size();
  const auto solution = engine.doc->solution;
  const auto edits = engine.edits;
  const auto redraws = engine.redraws;
  const auto next = engine.doc->assembly.next;
  struct Case {
    std::vector<Invocation> lines;
    std::string refusal;
  };
  const auto c = [](std::uint64_t id) { return "c" + std::to_string(id); };
  const Case cases[] = {
      {{parsed("asm.hide", {{"ids", c(bracket)}}), parsed("asm.move", {{"id", c(plate)}}),
        parsed("asm.fix", {{"ids", c(plate)}})},
       "line 2 of 3: asm.move needs to=x,y,z, by=dx,dy,dz or turn=Z:90"},
      {{parsed("asm.insert", {{"design", "pin.part"}}), parsed("asm.move", {{"id", "$1"}, {"turn", "Z"}})},
       "line 2 of 2: turn=Z: axis:degrees (Z:90)"},
      {{parsed("asm.fix", {{"ids", "c99"}})}, "line 1 of 1: no part c99 on this assembly · ombric tree"},
      {{parsed("asm.fix", {{"ids", "$1"}})}, "line 1 of 1: $1: line 1 made nothing before this one"},
      {{parsed("asm.insert", {{"design", "pin.part"}}), parsed("asm.fix", {{"ids", "$2"}})},
       "line 2 of 2: $2: line 2 made nothing before this one"},
      {{parsed("asm.explode", {{"auto", "true"}})}, "line 1 of 1: nothing to explode: no part is mated to another"},
      {{parsed("asm.pattern",
               {{"ids", c(plate)}, {"direction", "X"}, {"spacing", "20 mm"}, {"count", "1000000000000"}})},
       "line 1 of 1: count= is at most 100000"},
      {{parsed("asm.pattern", {{"ids", c(plate)}, {"type", "spiral"}})},
       "line 1 of 1: type=spiral: linear or circular"},
      {{parsed("asm.rename", {{"id", c(plate)}, {"name", "Left\nleaf"}})}, ""},
      {{parsed("asm.group", {{"ids", c(plate)}})}, "line 1 of 1: asm.group takes two parts or more"},
      {{parsed("asm.insert", {{"design", "bolt.part"}})}, "line 1 of 1: design=bolt.part: no such design"},
      {{parsed("asm.edit", {{"id", c(plate)}})},
       "line 1 of 1: asm.edit takes a mate (m3), not c" + std::to_string(plate)},
      {{parsed("asm.ungroup", {{"id", "gx"}})}, "line 1 of 1: id=gx: a group's id (g7, from asm.group's answer)"},
      {{parsed("asm.ungroup", {{"id", "g77"}})}, "line 1 of 1: no group g77"},
      {{parsed("asm.spin", {})}, "line 1 of 1: no verb asm.spin on an assembly"},
      {{parsed("asm.pattern.mirror", {{"ids", c(plate)}, {"plane", "top"}})},
       "line 1 of 1: plane=top: Top, Front or Right"},
  };
  for (const auto& cs : cases) {
    const auto answer = call(cs.lines);
    ASSERT_FALSE(answer) << cs.lines.front().id;
    // An empty refusal marks the name with a line break, where just the start and the end of the
    // sentence are checked.
    if (cs.refusal.empty()) {
      EXPECT_TRUE(answer.error().starts_with("line 1 of 1: ")) << answer.error();
      EXPECT_TRUE(answer.error().ends_with("a name is text on one line")) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), cs.refusal);
    }
    EXPECT_EQ(engine.doc->assembly.state, state) << answer.error();
    EXPECT_EQ(engine.doc->assembly.undo.size(), undo);
    // A part inserted and then taken back must not use up an id, or the next part would get a
    // different number because of a call that did nothing.
    EXPECT_EQ(engine.doc->assembly.next, next);
    EXPECT_EQ(engine.doc->solution, solution);
    EXPECT_EQ(engine.edits, edits);
    EXPECT_EQ(engine.redraws, redraws);
  }
}

TEST_F(CallRig, ACallIsOneUndoStepWithTheLabelAndTheAgentsName) {
  const auto undo = engine.doc->assembly.undo.size();
  const auto c = [](std::uint64_t id) { return "c" + std::to_string(id); };
  // id= takes a list here, and the name loses the blanks around it. Three lines give three answers
  // but, as checked below, a single undo step.
  const auto answer = call({parsed("asm.rename", {{"id", c(bracket) + "," + c(plate)}, {"name", " Leaf "}}),
                            parsed("asm.fix", {{"ids", c(plate)}}), parsed("asm.hide", {{"ids", c(bracket)}})},
                           "Claude · Rename, Fix, Hide");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (std::vector<std::string>{"~" + c(bracket) + "," + c(plate) + " Leaf", "fixed " + c(plate),
                                               "hidden " + c(bracket)}));
  EXPECT_EQ(instance(bracket).name, "Leaf");
  EXPECT_EQ(instance(plate).name, "Leaf");
  EXPECT_TRUE(instance(plate).fixed);
  EXPECT_TRUE(engine.doc->assembly.state.hidden.contains(am::Path{bracket}));
  ASSERT_EQ(engine.doc->assembly.undo.size(), undo + 1);
  EXPECT_EQ(engine.doc->assembly.undo.back().label, "Claude · Rename, Fix, Hide");
  EXPECT_EQ(engine.doc->assembly.undo.back().detail, "Claude");
  // Taking back that one step must undo all three lines: below, the old name is back and the plate
  // is free again.
  EXPECT_EQ(engine.undo(false), "Claude · Rename, Fix, Hide");
  EXPECT_EQ(instance(bracket).name, "Bracket");
  EXPECT_FALSE(instance(plate).fixed);

  // Hiding a part already hidden changes nothing: no step, no redraw, the same answer.
  ASSERT_TRUE(call({parsed("asm.hide", {{"ids", c(plate)}})}));
  const auto steps = engine.doc->assembly.undo.size();
  const auto redraws = engine.redraws;
  const auto edits = engine.edits;
  const auto again = call({parsed("asm.hide", {{"ids", c(plate)}})});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, std::vector<std::string>{"hidden " + c(plate)});
  EXPECT_EQ(engine.doc->assembly.undo.size(), steps);
  EXPECT_EQ(engine.redraws, redraws);
  EXPECT_EQ(engine.edits, edits);

  const auto shown = call({parsed("asm.show", {{"all", "true"}})});
  ASSERT_TRUE(shown) << shown.error();
  // The answer lists all the parts of the assembly, not just the one that was hidden.
  EXPECT_EQ(*shown,
            std::vector<std::string>{"shown " + agent::ids_text(std::vector<std::uint64_t>{base, bracket, plate})});
  EXPECT_TRUE(engine.doc->assembly.state.hidden.empty());
  const auto isolated = call({parsed("asm.isolate", {{"id", c(plate)}})});
  ASSERT_TRUE(isolated) << isolated.error();
  EXPECT_EQ(*isolated, std::vector<std::string>{"only " + c(plate) + " shown"});
  // Isolating a part is stored as hiding each of the others; the part itself has no mark of its
  // own.
  EXPECT_EQ(engine.doc->assembly.state.hidden, (std::set<am::Path>{{base}, {bracket}}));
}

TEST_F(CallRig, InsertFixesTheFirstPartOfAnEmptyAssemblyAndLaterLinesNameItByItsLine) {
  AsmDoc empty = AsmDoc::new_(dir.path().string(), "Empty");
  // Refuses each word, so the $2 below can work only through what the earlier lines of the call
  // have made.
  const agent::Resolver none = [](std::string_view word) -> std::expected<Call, std::string> {
    return std::unexpected(std::string(word) + " is not an id");
  };
  const auto first =
      empty.agent_call("Insert", "Claude", designs,
                       std::vector<Invocation>{parsed("asm.insert", {{"design", "pin.part"}}),
                                               parsed("asm.insert", {{"design", "pin.part"}, {"at", "0,0,20"}}),
                                               parsed("asm.insert", {{"design", "pin.part"}, {"fixed", ""}}),
                                               parsed("asm.move", {{"id", "$2"}, {"by", "5,0,0"}})},
                       none);
  ASSERT_TRUE(first) << first.error();
  const auto& list = empty.doc->assembly.state.instances;
  ASSERT_EQ(list.size(), 3u);
  // The first part is fixed without being asked because the assembly was empty, the second is
  // free, and the third is fixed by its own fixed= with an empty value.
  EXPECT_TRUE(list[0].fixed);
  EXPECT_FALSE(list[1].fixed);
  EXPECT_TRUE(list[2].fixed);
  EXPECT_EQ(list[1].placement.o, (Vec3{5, 0, 20}));
  // An answer starts with + for something added and with ~ for something changed.
  EXPECT_EQ((*first)[0], "+c" + std::to_string(list[0].id) + " " + asm_::label_of(list, list[0].id));
  EXPECT_EQ((*first)[3], "~c" + std::to_string(list[1].id) + " " + asm_::label_of(list, list[1].id));
  // The design was given with the folder in front, but the part keeps the path from the assembly's
  // own folder.
  EXPECT_EQ(list[0].source.path(), "pin.part");

  // A part the same call placed is not found by its c id: the resolver reads the assembly as it began.
  const auto next = engine.doc->assembly.next;
  const auto later = call({parsed("asm.insert", {{"design", "pin.part"}, {"name", "Spare"}}),
                           parsed("asm.fix", {{"ids", "c" + std::to_string(next)}})});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "line 2 of 2: no part c" + std::to_string(next) + " on this assembly · ombric tree");
  const auto named = call({parsed("asm.insert", {{"design", "pin.part"}, {"name", "Spare"}})});
  ASSERT_TRUE(named) << named.error();
  // The assembly already has parts, so a new one is not fixed by itself.
  EXPECT_FALSE(engine.doc->assembly.state.instances.back().fixed);
  EXPECT_EQ(engine.doc->assembly.state.instances.back().name, "Spare");
}

TEST_F(CallRig, MoveTurnsAboutThePartsOwnOrigin) {
  const auto c = "c" + std::to_string(bracket);
  const auto turned = call({parsed("asm.move", {{"id", c}, {"turn", "Z:90"}})});
  ASSERT_TRUE(turned) << turned.error();
  EXPECT_EQ(*turned,
            std::vector<std::string>{"~" + c + " " + asm_::label_of(engine.doc->assembly.state.instances, bracket)});
  const auto& p = instance(bracket).placement;
  // The origin stays at 30, 0, 0. A turn about the axis through the assembly's origin would have
  // swung it round to 0, 30, 0.
  EXPECT_NEAR((p.o - Vec3{30, 0, 0}).length(), 0, 1e-9);
  EXPECT_NEAR((p.x - Vec3{0, 1, 0}).length(), 0, 1e-9);
  EXPECT_NEAR((p.y - Vec3{-1, 0, 0}).length(), 0, 1e-9);
  ASSERT_TRUE(call({parsed("asm.move", {{"id", c}, {"to", "1,2,3"}, {"turn", "x:0.5 rad"}})}));
  const auto& q = instance(bracket).placement;
  EXPECT_NEAR((q.o - Vec3{1, 2, 3}).length(), 0, 1e-9);
  // The part's x axis pointed along y after the first turn. Turning it by 0.5 about the assembly's
  // X gives (0, cos 0.5, sin 0.5); about the part's own x axis it would not have moved. So the
  // turn adds to the earlier one and uses the assembly's axis direction.
  EXPECT_NEAR((q.x - Vec3{0, std::cos(0.5), std::sin(0.5)}).length(), 0, 1e-9);
  const auto m = call({parsed("asm.move", {{"id", "m3"}, {"by", "1,0,0"}})});
  EXPECT_EQ(m.error(), "line 1 of 1: no mate m3 on this assembly · ombric tree");
}

TEST_F(CallRig, MatesFromFindRowsAndFightsTheCallMakes) {
  const auto top = row_facing(base, {0, 0, 1});
  // Copied now, because the next row_facing replaces rows.
  const auto base_rows = rows;
  const auto bottom = row_facing(bracket, {0, 0, -1});
  // r ids of two finds: the base's rows first, then the bracket's.
  const auto bracket_rows = rows;
  rows = base_rows;
  rows.insert(rows.end(), bracket_rows.begin(), bracket_rows.end());
  // The bracket's rows follow the base's in the joined list, so their numbers move up by the
  // number of base rows: after 18 base rows, the bracket's r5 is r23.
  const std::string b = "r" + std::to_string(base_rows.size() + std::stoul(bottom.substr(1)));

  // r1 and top both come from the base's rows, so this joins the part to itself.
  const auto same = call({parsed("asm.mate", {{"a", top}, {"b", "r1"}})});
  EXPECT_EQ(same.error(), "line 1 of 1: a and b are on the same part: pick on two different parts");
  const auto on_part = call({parsed("asm.mate", {{"a", top}, {"b", "c" + std::to_string(plate)}})});
  EXPECT_EQ(on_part.error(),
            "line 1 of 1: b= takes a face, edge or point of a part (r ids: ombric find --of c2), not c" +
                std::to_string(plate));
  const auto deleted_row = call({parsed("asm.delete", {{"ids", "r" + std::to_string(rows.size())}})});
  EXPECT_EQ(deleted_row.error(), "line 1 of 1: asm.delete takes parts, mates and explode steps, not a face");

  // The second line reaches the mate through $1, before its id is known to the test. on=false on a
  // mate that was never suppressed is accepted and leaves it in force.
  const auto made = call({parsed("asm.mate", {{"a", top}, {"b", b}, {"kind", "distance"}, {"value", "5"}}),
                          parsed("asm.suppress", {{"ids", "$1"}, {"on", "false"}})});
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(engine.doc->assembly.state.mates.size(), 1u);
  const auto mate = engine.doc->assembly.state.mates.front();
  EXPECT_EQ(mate.kind, MateKind::Distance);
  EXPECT_EQ(mate.value, 5.0);
  // The pattern fixes the id and the kind and leaves open how the two parts are named.
  EXPECT_TRUE(std::regex_match((*made)[0], std::regex("\\+m" + std::to_string(mate.id) + " .+ \\(distance\\): .+")))
      << (*made)[0];
  EXPECT_EQ((*made)[1], "unsuppressed");
  // The bracket's bottom face now sits 5 mm above the base's top (distance between the two planes).
  EXPECT_NEAR(instance(bracket).placement.o.z, 15.0, 1e-6);

  // Once a part is mated, auto explode makes its steps and names them.
  const auto exploded = call({parsed("asm.explode", {{"auto", ""}})});
  ASSERT_TRUE(exploded) << exploded.error();
  const auto& steps = engine.doc->assembly.state.explode_steps;
  ASSERT_FALSE(steps.empty());
  std::string ids;
  for (const auto& step : steps) ids += (ids.empty() ? "x" : ",x") + std::to_string(step.id);
  EXPECT_EQ(*exploded, std::vector<std::string>{"+" + std::to_string(steps.size()) + " explode steps (" + ids + ")"});

  const std::string m = "m" + std::to_string(mate.id);
  const auto edited = call({parsed("asm.edit", {{"id", m}, {"value", "8 mm"}})});
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_EQ(*edited, std::vector<std::string>{"~" + m + " distance"});
  // The part is moved again from the new value: 10 + 8.
  EXPECT_NEAR(instance(bracket).placement.o.z, 18.0, 1e-6);
  EXPECT_EQ(call({parsed("asm.suppress", {{"ids", m}})}).value(), std::vector<std::string>{"suppressed"});
  EXPECT_EQ(call({parsed("asm.suppress", {{"ids", m}}), parsed("asm.suppress", {{"ids", "r1"}})}).error(),
            "line 2 of 2: asm.suppress takes parts and mates, not a face");
  // Off and on again within one call, so the mate is active for the fight set up below.
  ASSERT_TRUE(call({parsed("asm.suppress", {{"ids", m}}), parsed("asm.suppress", {{"ids", m}, {"on", "false"}})}));

  // A second distance between the same faces pulls against the first once it is edited: the call is refused
  // by the fight it makes, and nothing changes.
  const auto second = call({parsed("asm.mate", {{"a", top}, {"b", b}, {"kind", "distance"}, {"value", "8"}})});
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(engine.doc->assembly.state.mates.size(), 2u);
  const auto other = "m" + std::to_string(engine.doc->assembly.state.mates.back().id);
  const auto state = engine.doc->assembly.state;
  // The first mate holds the faces 8 apart and this one now asks for 20, which no position can
  // satisfy.
  const auto fight = call({parsed("asm.edit", {{"id", other}, {"value", "20"}})});
  ASSERT_FALSE(fight);
  EXPECT_TRUE(std::regex_match(fight.error(), std::regex("m[0-9]+ .+ can't hold after this call: the mates fight")))
      << fight.error();
  EXPECT_EQ(engine.doc->assembly.state, state);

  // Mates that already fought before the call don't refuse it.
  ASSERT_TRUE(
      engine.doc->assembly.transact_as([&](ombric_assembly::assembly::State& s) -> std::expected<void, std::string> {
        s.mates.back().value = 20.0;
        return {};
      }));
  // Brings the solution up to date with the edit, so that the fight is there before the next call
  // starts.
  engine.redraw();
  const auto hid = call({parsed("asm.hide", {{"ids", "c" + std::to_string(plate)}})});
  EXPECT_TRUE(hid) << hid.error();

  const auto gone = call({parsed("asm.delete", {{"ids", m + "," + other}})});
  ASSERT_TRUE(gone) << gone.error();
  // Both deletions of the one line are reported in a single answer, in the order in which the ids
  // were given.
  EXPECT_EQ(*gone, std::vector<std::string>{"-mate " + m + ", mate " + other});
  EXPECT_TRUE(engine.doc->assembly.state.mates.empty());
}

// A design of two bodies: a 10 mm and a 5 mm box.
Part pair_part() {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value(),
                                             cadkernel::ops::primitives::make_box({20, 0, 0}, {25, 5, 5}).value()};
  part.add("Pair", ombric_part::feature::FeatureKind::import("pair.step", std::move(solids)));
  // The bodies exist just after a rebuild, and the part is handed over as a design with its two
  // solids ready to place.
  part.rebuild();
  return part;
}

TEST_F(CallRig, GroupsPatternsExplodeStepsAndReplacing) {
  const auto c = [](std::uint64_t id) { return "c" + std::to_string(id); };
  designs.emplace_back("pair.part", asm_::Placing{pair_part(), std::nullopt, "Pair", dir / "pair.part", {}});
  // $1 of a line that placed two parts is both in a list, the first alone.
  const auto placed = call({parsed("asm.insert", {{"design", "pair.part"}, {"name", "Twins"}}),
                            parsed("asm.hide", {{"ids", "$1"}}), parsed("asm.move", {{"id", "$1"}, {"by", "0,0,7"}})});
  ASSERT_TRUE(placed) << placed.error();
  const auto& list = engine.doc->assembly.state.instances;
  ASSERT_EQ(list.size(), 5u);
  const std::uint64_t one = list[3].id, two = list[4].id;
  EXPECT_EQ((*placed)[1], "hidden " + c(one) + "," + c(two));
  EXPECT_EQ((*placed)[2], "~" + c(one) + " " + asm_::label_of(list, one));
  // A name given for several parts goes to neither of them, so no two parts end up with the same
  // name from one insert.
  EXPECT_NE(list[3].name, "Twins");
  EXPECT_NE(list[4].name, "Twins");
  // The two parts of one design were put in a group by the insert itself.
  ASSERT_EQ(engine.doc->assembly.state.groups.size(), 1u);
  const auto made = "g" + std::to_string(engine.doc->assembly.state.groups[0].id);

  const auto grouped = call(
      {parsed("asm.ungroup", {{"id", made}}), parsed("asm.group", {{"ids", c(one) + "," + c(two)}, {"name", "Leaf"}}),
       parsed("asm.ungroup", {{"id", "$2"}}), parsed("asm.group", {{"ids", c(one) + "," + c(two)}})});
  ASSERT_TRUE(grouped) << grouped.error();
  const auto& groups = engine.doc->assembly.state.groups;
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Group");
  EXPECT_TRUE(std::regex_match((*grouped)[0], std::regex("-group " + made + " .+"))) << (*grouped)[0];
  EXPECT_TRUE(std::regex_match((*grouped)[1], std::regex("\\+group g[0-9]+ Leaf \\(" + c(one) + "," + c(two) + "\\)")))
      << (*grouped)[1];
  EXPECT_TRUE(std::regex_match((*grouped)[2], std::regex("-group g[0-9]+ Leaf"))) << (*grouped)[2];
  const auto g = "g" + std::to_string(groups[0].id);
  // A name of two lines is refused by the model's check, and nothing changes.
  const auto state = engine.doc->assembly.state;
  const auto two_lines = call({parsed("asm.ungroup", {{"id", g}}),
                               parsed("asm.group", {{"ids", c(one) + "," + c(two)}, {"name", "Hinge\nleaf"}})});
  ASSERT_FALSE(two_lines);
  EXPECT_TRUE(two_lines.error().starts_with("line 2 of 2: ")) << two_lines.error();
  EXPECT_TRUE(two_lines.error().ends_with("a name is text on one line")) << two_lines.error();
  EXPECT_EQ(engine.doc->assembly.state, state);
  EXPECT_EQ(call({parsed("asm.ungroup", {{"id", g}})}).value(), std::vector<std::string>{"-group " + g + " Group"});
  // Bracket and Plate come from two designs, so they cannot form a group. The refusal quotes the
  // id the group would have had, which is the next free one.
  EXPECT_EQ(call({parsed("asm.group", {{"ids", c(bracket) + "," + c(plate)}})}).error(),
            "line 1 of 1: group " + std::to_string(engine.doc->assembly.next) +
                ": a group holds two or more parts of one design");

  const auto patterned =
      call({parsed("asm.pattern", {{"ids", c(plate)}, {"direction", "X"}, {"spacing", "2 cm"}, {"count", "3"}}),
            parsed("asm.pattern",
                   {{"ids", c(bracket)}, {"type", "circular"}, {"axis", "Z"}, {"count", "+4"}, {"angle", "90"}}),
            parsed("asm.pattern.mirror", {{"ids", c(base)}, {"plane", "Right"}})});
  ASSERT_TRUE(patterned) << patterned.error();
  const auto& patterns = engine.doc->assembly.state.patterns;
  ASSERT_EQ(patterns.size(), 3u);
  EXPECT_EQ((*patterned)[0], "+pattern " + std::to_string(patterns[0].id) + " of " + c(plate));
  // X becomes a direction of length 1 and 2 cm becomes 20 mm; the count of 3 is stored as written.
  EXPECT_EQ(patterns[0].kind, (am::PatternKind{am::PatternKind::Linear{{1, 0, 0}, 20.0, 3}}));
  const auto& circ = std::get<am::PatternKind::Circular>(patterns[1].kind.kind);
  EXPECT_EQ(circ.count, 4u);
  // 90 was written without a unit, so it is read as degrees and stored in radians.
  EXPECT_DOUBLE_EQ(circ.angle, std::numbers::pi / 2);
  EXPECT_EQ(std::get<am::PatternKind::Mirror>(patterns[2].kind.kind).normal, (Vec3{1, 0, 0}));

  const auto exploded =
      call({parsed("asm.explode", {{"ids", c(plate)}, {"direction", "0,0,2"}, {"distance", "40 mm"}})});
  ASSERT_TRUE(exploded) << exploded.error();
  const auto& steps = engine.doc->assembly.state.explode_steps;
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(*exploded, std::vector<std::string>{"+x" + std::to_string(steps[0].id) + " explode step"});
  // The direction was given as 0, 0, 2 and is stored with length 1, so the 40 mm of distance is
  // not doubled.
  EXPECT_EQ(steps[0].direction, (Vec3{0, 0, 1}));
  EXPECT_EQ(steps[0].distance, 40.0);
  const auto x = "x" + std::to_string(steps[0].id);
  EXPECT_EQ(call({parsed("asm.delete", {{"ids", x}})}).value(), std::vector<std::string>{"-explode step " + x});

  const auto replaced = call({parsed("asm.replace", {{"id", c(bracket)}, {"design", "pin.part"}})});
  ASSERT_TRUE(replaced) << replaced.error();
  // The part keeps its id, so whatever names it still does; the source and the name in the answer
  // are those of the new design.
  EXPECT_EQ(*replaced, std::vector<std::string>{"~" + c(bracket) + " now Pin"});
  EXPECT_EQ(instance(bracket).source.path(), "pin.part");
}

TEST_F(CallRig, TheUsersOpenInsertOrAnOpeningAssemblyRefusesTheCall) {
  const asm_::Placing placing{mate_box("Spare"), std::nullopt, "Spare", dir / "spare.part", {}};
  // Staged and not committed, which leaves the Insert open. The call below is refused for that
  // reason before its ids matter.
  ASSERT_TRUE(engine.stage(placing, {asm_::Seat::At{{0, 0, 50}}}, false));
  EXPECT_EQ(call({parsed("asm.hide", {{"ids", "c1"}})}).error(), "Gearbox has the user's Insert or Mate open");
  engine.cancel_staged();
  AsmDoc opening = AsmDoc::idle("Robot", asm_::AsmWorker{});
  // Holds no function, so the refusal has to come before any word is looked up.
  const agent::Resolver none;
  EXPECT_EQ(opening.agent_call("Hide", "Claude", {}, std::vector<Invocation>{parsed("asm.hide", {{"ids", "c1"}})}, none)
                .error(),
            "Robot is still opening · try again in a moment");
  // A document that is still opening gives no result here, as opposed to the empty list that means
  // no clashes.
  EXPECT_FALSE(opening.agent_interference());
  const std::uint64_t path[] = {1};
  EXPECT_TRUE(opening.agent_picks(path).empty());
}

// ---- find rows and clashes ----

TEST_F(CallRig, FindListsEachBodysFacesThenEdgesAndNothingForAPartNotPlaced) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value(),
                                             cadkernel::ops::primitives::make_box({20, 0, 0}, {25, 5, 5}).value()};
  part.add("Pair", ombric_part::feature::FeatureKind::import("pair.step", std::move(solids)));
  part.rebuild();
  const asm_::Placing placing{part, std::nullopt, "Pair", dir / "pair.part", {}};
  const auto added = engine.stage(placing, {asm_::Seat::At{{0, 0, 40}}}, false);
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(engine.commit_staged("Insert"));
  ASSERT_FALSE(added->empty());
  const std::uint64_t path[] = {added->front()};
  const auto found = engine.agent_picks(path);
  // Two boxes with 6 faces and 12 edges each: 2 × 18 = 36 rows.
  ASSERT_EQ(found.size(), 36u);
  namespace ms = ombric_assembly::measure;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Rows come body by body, faces before edges. Row 30 is in body 30 / 18 = 1, and 30 % 18 = 12
    // is past the 6 faces, so it is edge 12 - 6 = 6 of the second box.
    const std::size_t body = i / 18;
    const bool face = i % 18 < 6;
    SCOPED_TRACE(i);
    if (face) {
      // std::get throws if the row holds another kind of pick, so a row out of order fails the
      // test here.
      const auto& f = std::get<ms::AsmPick::Face>(found[i].pick.value);
      EXPECT_EQ(f.body, body);
      EXPECT_EQ(f.index, i % 18);
      EXPECT_EQ(f.path, am::Path{added->front()});
      EXPECT_TRUE(std::holds_alternative<ombric_part::interface::Connector::Face>(found[i].reference.kind));
      EXPECT_TRUE(found[i].readout.starts_with("Face")) << found[i].readout;
    } else {
      const auto& e = std::get<ms::AsmPick::Edge>(found[i].pick.value);
      EXPECT_EQ(e.body, body);
      EXPECT_EQ(e.index, i % 18 - 6);
      EXPECT_TRUE(found[i].readout.starts_with("Edge")) << found[i].readout;
    }
  }
  // The second body's edges are 5 mm long, the first's 10 mm.
  EXPECT_NE(found[6].readout.find("10 mm"), std::string::npos) << found[6].readout;
  EXPECT_NE(found[30].readout.find("5 mm"), std::string::npos) << found[30].readout;
  const std::uint64_t stray[] = {999};
  EXPECT_TRUE(engine.agent_picks(stray).empty());
  // A path one step deeper than the placed part, which has nothing below it.
  const std::uint64_t too_deep[] = {added->front(), 1};
  EXPECT_TRUE(engine.agent_picks(too_deep).empty());
}

TEST_F(CallRig, ClashesNameBothPartsWithTheOverlapOfTheirBoxes) {
  const auto none = engine.agent_interference();
  ASSERT_TRUE(none);
  // The three boxes stand 30 mm apart at their origins and are 10 mm wide, so none of them touch.
  // The result itself must be present, and the list in it empty.
  EXPECT_TRUE(none->empty());
  // Plate moved to overlap the base by 4 x 10 x 7 mm.
  ASSERT_TRUE(call({parsed("asm.move", {{"id", "c" + std::to_string(plate)}, {"to", "6,0,3"}})}));
  const auto clashes = engine.agent_interference();
  ASSERT_TRUE(clashes);
  ASSERT_EQ(clashes->size(), 1u);
  const auto& instances = engine.doc->assembly.state.instances;
  const auto named = [&](std::uint64_t id) { return "c" + std::to_string(id) + " " + asm_::label_of(instances, id); };
  // Put in a set, because the order in which a clash names its two parts does not matter here.
  const std::set<std::string> sides{clashes->front().first, clashes->front().second};
  EXPECT_EQ(sides, (std::set<std::string>{named(base), named(plate)}));
  // The tolerance is a millionth of the 280 expected, as the volume comes from a calculation on
  // solids and not from this product.
  EXPECT_NEAR(clashes->front().volume, 4.0 * 10.0 * 7.0, 1e-6 * 280.0);
}

}  // namespace engine_asm_agent_test
