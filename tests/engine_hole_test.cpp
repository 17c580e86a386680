// Hole standards, sizes and fits as the Hole command offers them, and the hole a command's choices and
// values describe: typed sizes, pitch labels, the "more" rows, the switch to the inch table, settings made
// from choices and choices read back from settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ombric_part/hole_presets.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/hole.hpp"

namespace engine_hole_test {

namespace hole = tarnel_fe::engine::hole;
namespace hp = ombric_part::hole_presets;
using hole::Choices;
using ombric_core::hole::HoleType;
using ombric_core::hole::Standard;
using tarnel_fe::engine::command::Command;
using Unit = ombric_part::feature::LengthUnit;
using enum ombric_part::feature::LengthUnit;

// Fills in just the title and the three lists that hole_in and more_action are tested through
// here; the other members keep their defaults. Choices are key and number pairs, so a test can
// repeat a key and see which entry counts.
Command hole_command(Choices choices, std::vector<std::string> options = {},
                     std::vector<std::pair<std::string, double>> values = {}) {
  Command command;
  command.title = "Hole";
  command.choices = std::move(choices);
  command.options = std::move(options);
  command.values = std::move(values);
  return command;
}

// Copies the views into strings because std::span has no equality operator, while vectors of
// strings compare by content and print readably when a check fails.
std::vector<std::string> texts(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// The order of these lists is part of the contract: a choice stores the position of an entry, so
// type 2 is Tapped and fit 2 is Loose.
TEST(HoleTables, ListsPerStandard) {
  EXPECT_EQ(texts(hole::standards()), (std::vector<std::string>{"ISO metric", "ANSI inch"}));
  EXPECT_EQ(texts(hole::types(0)), (std::vector<std::string>{"Simple", "Clearance", "Tapped", "Insert"}));
  EXPECT_EQ(texts(hole::fits(0)), (std::vector<std::string>{"Close", "Normal", "Loose"}));
  // Every standard but 0 is the inch table: no inserts, no loose fit.
  for (const std::uint64_t inch : {1u, 2u, 7u}) {
    // The inch lists are the metric lists cut short, so types 0 to 2 and fits 0 and 1 mean the
    // same under both standards. Only type 3 and fit 2 have no inch entry.
    EXPECT_EQ(texts(hole::types(inch)), (std::vector<std::string>{"Simple", "Clearance", "Tapped"}));
    EXPECT_EQ(texts(hole::fits(inch)), (std::vector<std::string>{"Close", "Normal"}));
  }
  // Rows are counted from 0 and used by number in later tests: M3 is 2, M4 is 3, M6 is 5 and M12
  // is 8.
  EXPECT_EQ(hole::sizes(0),
            (std::vector<std::string>{"M2", "M2.5", "M3", "M4", "M5", "M6", "M8", "M10", "M12"}));
  // The same numbers name other sizes here: row 5 is 1/4 and row 8, the last, is 1/2.
  EXPECT_EQ(hole::sizes(1),
            (std::vector<std::string>{"#2", "#4", "#6", "#8", "#10", "1/4", "5/16", "3/8", "1/2"}));
}

// The command's rows are the part library's rows: same nominal diameters, same screws and threads.
TEST(HoleTables, RowsAgreeWithThePartLibrarysTables) {
  const auto metric = hp::metric_holes();
  // The library may list more metric sizes than the command offers, but not fewer. The loop reads
  // both tables by the same index, so a shorter one must stop the test here.
  ASSERT_GE(metric.size(), hole::METRIC_SIZES.size());
  for (std::size_t i = 0; i < hole::METRIC_SIZES.size(); ++i) {
    EXPECT_EQ(hole::METRIC_SIZES[i].nominal, metric[i].nominal) << i;
    // The pitch list is looked up by nominal diameter, and an empty one would leave a tapped hole
    // of this size with no coarse pitch to offer.
    EXPECT_FALSE(hp::pitches(hole::METRIC_SIZES[i].nominal).empty()) << i;
  }
  for (const auto& row : hole::INCH_SIZES) {
    // Inch screws are matched by name and not by position, so a renamed row fails here even if its
    // thread counts are right.
    const auto screw = hp::inch_screw(row.name);
    ASSERT_TRUE(screw) << row.name;
    EXPECT_EQ((*screw)->unc_tpi, row.unc) << row.name;
    EXPECT_EQ((*screw)->unf_tpi, row.unf) << row.name;
  }
}

// A typed size yields either its row or the full sentence that refuses it. A bare number gets the
// standard's mark, so "10" in the inch table finds "#10" at row 4. The metric refusal puts M
// before whatever was typed, which turns "m6" into "Mm6" and empty text into a lone "M".
TEST(HoleTables, TypedSizes) {
  struct TypedSize {
    std::uint64_t standard;
    std::string typed;
    std::expected<std::uint64_t, std::string> want;
  };
  const TypedSize cases[] = {
      {0, "6", 5},
      {0, "M6", 5},
      {0, "2.5", 1},
      {0, "M12", 8},
      {1, "10", 4},
      {1, "#10", 4},
      {1, "1/4", 5},
      {1, "2", 0},
      {0, "7", std::unexpected("Hole · there is no M7 · sizes run M2 to M12")},
      {0, "-3", std::unexpected("Hole · a size can't be negative · sizes run M2 to M12")},
      // A minus refuses even before a name it would otherwise match.
      {1, "-", std::unexpected("Hole · a size can't be negative · sizes run #2 to 1/2")},
      {1, "M3", std::unexpected("Hole · there is no M3 · sizes run #2 to 1/2")},
      {0, "", std::unexpected("Hole · there is no M · sizes run M2 to M12")},
      {0, "m6", std::unexpected("Hole · there is no Mm6 · sizes run M2 to M12")},
      {1, "1/3", std::unexpected("Hole · there is no 1/3 · sizes run #2 to 1/2")},
  };
  for (const auto& c : cases) EXPECT_EQ(hole::size_typed(c.standard, c.typed), c.want) << c.standard << " " << c.typed;
  // Every listed name finds its own row, with or without its mark.
  for (const std::uint64_t standard : {0u, 1u}) {
    const auto names = hole::sizes(standard);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(hole::size_typed(standard, names[i]), i) << names[i];
      // Fractions such as "1/4" carry no mark, so cutting their first character would leave a
      // different text. Marked names lose just that character: "M2.5" becomes "2.5" and must still
      // give row 1.
      if (names[i][0] == 'M' || names[i][0] == '#') {
        EXPECT_EQ(hole::size_typed(standard, names[i].substr(1)), i) << names[i];
      }
    }
  }
}

// The question is whether typing more could still lead to a listed name, not whether the text is a
// size already. "M2" is a size and still answers true because of M2.5, while "M12" answers false
// since no longer name starts with it. The mark may be left out, as "1" reaching "#10" shows.
TEST(HoleTables, SizeCompletion) {
  struct Begins {
    std::uint64_t standard;
    std::string typed;
    bool want;
  };
  const Begins cases[] = {
      {0, "M1", true},   // M10, M12
      {0, "1", true},
      {0, "M5", false},  // M5 is whole and nothing longer begins with it
      {0, "M12", false},
      {0, "M2", true},   // M2.5
      {0, "", true},
      {0, "#", false},
      {1, "1", true},    // #10, 1/4, 1/2
      {1, "1/", true},
      {1, "1/2", false},
      {1, "#1", true},
      {1, "5/1", true},
      {1, "M", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hole::size_begins(c.standard, c.typed), c.want) << c.standard << " " << c.typed;
}

// Reads the number a pitch label starts with.
double leading_number(const std::string& label) {
  // The zero stays if the label does not start with a number, so such a label fails the comparison
  // with a real pitch. from_chars stops at the first character that can't belong to the number:
  // "0.35 mm" gives 0.35.
  double v = 0.0;
  std::from_chars(label.data(), label.data() + label.size(), v);
  return v;
}

TEST(HoleTables, PitchLabels) {
  // The position in this list is the value of the "pitch" choice: 0 is the coarse series and 1 the
  // fine one.
  EXPECT_EQ(hole::pitches(1, 5), (std::vector<std::string>{"UNC · 20 per inch", "UNF · 28 per inch"}));
  // A size past the table is its last row, "1/2".
  EXPECT_EQ(hole::pitches(1, 20), (std::vector<std::string>{"UNC · 13 per inch", "UNF · 20 per inch"}));
  const auto m3 = hole::pitches(0, 2);
  // Stops the test before the two labels below are read from a list that is too short.
  ASSERT_GE(m3.size(), 2u);
  EXPECT_EQ(m3[0], "0.5 mm · coarse");
  EXPECT_EQ(m3[1], "0.35 mm");
  // Row 99 is clamped to row 8, M12, and is not refused.
  EXPECT_EQ(hole::pitches(0, 99), hole::pitches(0, 8));
  // Every ISO label reads back as the part library's pitch, in its order, the coarse one marked alone.
  for (std::size_t row = 0; row < hole::METRIC_SIZES.size(); ++row) {
    const auto listed = hp::pitches(hole::METRIC_SIZES[row].nominal);
    const auto labels = hole::pitches(0, row);
    // Equal lengths are required first, since the loop uses one index for both lists.
    ASSERT_EQ(labels.size(), listed.size()) << row;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // The comparison is exact, so a label must print enough digits to give back the very same
      // double.
      EXPECT_EQ(leading_number(labels[i]), listed[i]) << labels[i];
      // Comparing with i == 0 checks both directions: the first label must carry the coarse mark
      // and no later one may.
      EXPECT_EQ(labels[i].ends_with(" mm · coarse"), i == 0) << labels[i];
      if (i > 0) {
        EXPECT_TRUE(labels[i].ends_with(" mm")) << labels[i];
      }
    }
  }
}

// Pressing a row gives the one choice to set next, worked out from the current choices and their
// defaults. Fits step forward and wrap at the length of the standard's list: metric goes from 1 to
// 2 and from 2 to 0, inch from 1 to 0. Row names must match exactly, and an unknown one gets a
// refusal sentence.
TEST(HoleTables, MoreRows) {
  struct MoreRow {
    const char* what;
    Choices choices;
    std::string row;
    std::expected<hole::Choice, std::string> want;
  };
  const MoreRow cases[] = {
      {"standard from none", {}, "Standard", hole::Choice{"standard", 1}},
      {"standard back", {{"standard", 1}}, "Standard", hole::Choice{"standard", 0}},
      {"last standard wins", {{"standard", 1}, {"standard", 0}}, "Standard", hole::Choice{"standard", 1}},
      // Any other standard is the inch table and flips to ISO metric.
      {"standard 2", {{"standard", 2}}, "Standard", hole::Choice{"standard", 0}},
      {"metric fit from default", {}, "Fit", hole::Choice{"fit", 2}},
      {"metric fit wraps", {{"fit", 2}}, "Fit", hole::Choice{"fit", 0}},
      {"inch fit from loose", {{"standard", 1}, {"fit", 2}}, "Fit", hole::Choice{"fit", 1}},
      {"inch fit from normal", {{"standard", 1}, {"fit", 1}}, "Fit", hole::Choice{"fit", 0}},
      {"inch fit from close", {{"standard", 1}, {"fit", 0}}, "Fit", hole::Choice{"fit", 1}},
      {"tip on", {}, "Tip angle", hole::Choice{"tip", 1}},
      {"tip off", {{"tip", 1}}, "Tip angle", hole::Choice{"tip", 0}},
      {"tapped holes start tipped", {{"type", 2}}, "Tip angle", hole::Choice{"tip", 0}},
      {"tip of 3 counts as on", {{"tip", 3}}, "Tip angle", hole::Choice{"tip", 0}},
      {"other row", {}, "Thread", std::unexpected("Not built yet · comes in a later build")},
      {"case matters", {}, "standard", std::unexpected("Not built yet · comes in a later build")},
  };
  for (const auto& c : cases) EXPECT_EQ(hole::more_action(hole_command(c.choices), c.row), c.want) << c.what;
}

// The choices passed in already carry the new standard. The result holds just the choices that
// must be replaced, with a sentence naming each replacement, and is empty when everything chosen
// exists in the new table. A seat is not replaced on a tapped hole, so seat 1 with a loose fit
// there reports the fit alone.
TEST(HoleTables, SwitchToTheInchTable) {
  const auto chosen = [](std::uint64_t standard, std::uint64_t kind, std::optional<std::uint64_t> seat,
                         std::uint64_t fit) {
    // Members not set here keep their defaults, so the cases differ only in standard, kind, seat
    // and fit.
    hole::Chosen c;
    c.standard = standard;
    c.kind = kind;
    c.seat = seat;
    c.fit = fit;
    return c;
  };
  struct Switch {
    const char* what;
    hole::Chosen chosen;
    hole::Conversion want;
  };
  const std::string tail = " · its table has none of what was chosen";
  const Switch cases[] = {
      {"metric insert, loose", chosen(0, 3, 1, 2), {}},
      {"metric countersink", chosen(0, 1, 1, 1), {}},
      {"inch countersink, loose",
       chosen(1, 1, 1, 2),
       {{{"seat", 2}, {"fit", 1}}, "Hole · ANSI inch · Countersink → Counterbore, Loose → Normal" + tail}},
      {"inch insert, loose",
       chosen(1, 3, 1, 2),
       {{{"type", 1}, {"fit", 1}}, "Hole · ANSI inch · Insert → Clearance, Loose → Normal" + tail}},
      {"inch insert", chosen(1, 3, std::nullopt, 0), {{{"type", 1}}, "Hole · ANSI inch · Insert → Clearance" + tail}},
      {"inch tapped, loose", chosen(1, 2, 1, 2), {{{"fit", 1}}, "Hole · ANSI inch · Loose → Normal" + tail}},
      {"inch counterbore", chosen(1, 1, 2, 1), {}},
      {"inch clearance, seat off", chosen(1, 1, std::nullopt, 0), {}},
      {"standard 5 is inch", chosen(5, 1, 1, 1), {{{"seat", 2}}, "Hole · ANSI inch · Countersink → Counterbore" + tail}},
  };
  // The whole conversion is compared, so the order of the replacements and the wording of the
  // sentence both count.
  for (const auto& c : cases) EXPECT_EQ(hole::to_standard(c.chosen), c.want) << c.what;
}

TEST(HoleChoices, FreshCommandInEachUnit) {
  // With no choices, options or values, everything below is a default: an M4 clearance hole with
  // normal fit, 10 mm deep.
  const auto fresh = hole_command({}).hole_in(Millimeter);
  EXPECT_EQ(fresh.standard, 0u);
  EXPECT_EQ(fresh.kind, 1u);
  EXPECT_EQ(fresh.size, 3u);
  EXPECT_EQ(fresh.fit, 1u);
  EXPECT_EQ(fresh.pitch, 0u);
  EXPECT_FALSE(fresh.tip || fresh.thread || fresh.teardrop);
  // No seat is reported because the "Seat" option is off; the default seat of the standard comes
  // in only once it is on.
  EXPECT_EQ(fresh.seat, std::nullopt);
  EXPECT_EQ(fresh.depth, 10.0);
  EXPECT_EQ(fresh.diameter, 5.0);
  EXPECT_EQ(fresh.seat_size, std::nullopt);
  EXPECT_EQ(fresh.units, Millimeter);
  const auto settings = fresh.settings();
  EXPECT_EQ(settings.kind, HoleType::Clearance);
  EXPECT_EQ(settings.standard, Standard::IsoMetric);
  // The settings carry the row number, not the name, so it is read back through the same list the
  // user picks from.
  EXPECT_EQ(hole::sizes(0)[settings.size], "M4");
  EXPECT_EQ(settings.fit, hp::Fit::Normal);
  EXPECT_EQ(settings.pitch, std::nullopt);
  EXPECT_FALSE(settings.drill_point);

  struct InUnit {
    Unit units;
    double depth;
    double diameter;
  };
  // The metric units restate the 10 mm and 5 mm defaults, but inches have round values of their
  // own: 0.5 is not 10 / 25.4, which would be about 0.394.
  for (const auto& u : {InUnit{Centimeter, 1.0, 0.5}, InUnit{Meter, 0.01, 0.005}, InUnit{Inch, 0.5, 0.2}}) {
    const auto in = hole_command({}).hole_in(u.units);
    EXPECT_EQ(in.depth, u.depth) << int(u.units);
    EXPECT_EQ(in.diameter, u.diameter) << int(u.units);
    EXPECT_EQ(in.units, u.units);
    EXPECT_EQ(in.settings().units, u.units);
  }
}

TEST(HoleChoices, TypedValuesAndOptions) {
  // Of two values with the same name the first counts, so the depth is 7.5 and not 99. Repeated
  // choices work the other way round, with the last one counting.
  const auto typed = hole_command({}, {}, {{"Depth", 7.5}, {"Diameter", 3.2}, {"Depth", 99}}).hole_in(Millimeter);
  EXPECT_EQ(typed.depth, 7.5);
  EXPECT_EQ(typed.diameter, 3.2);
  // An empty depth stands for a through hole, and the option wins over a depth that was typed as
  // well.
  EXPECT_EQ(hole_command({}, {"Through all"}, {{"Depth", 7.5}}).hole_in(Millimeter).depth, std::nullopt);
  EXPECT_EQ(hole_command({}, {"Through all"}, {{"Depth", 7.5}}).hole_in(Millimeter).settings().depth, std::nullopt);

  const auto read = hole_command({{"standard", 1}, {"standard", 0}, {"pitch", 2}, {"thread", 1}, {"thread", 0},
                                  {"teardrop", 0}, {"teardrop", 1}, {"tip", 1}})
                        .hole_in(Millimeter);
  // The later entry of each repeated key is the one read: standard 0 over 1, thread 0 over 1 and
  // teardrop 1 over 0.
  EXPECT_EQ(read.standard, 0u);
  EXPECT_EQ(read.pitch, 2u);
  EXPECT_FALSE(read.thread);
  EXPECT_TRUE(read.teardrop);
  EXPECT_TRUE(read.tip);
  EXPECT_TRUE(read.settings().teardrop);
  EXPECT_TRUE(read.settings().drill_point);
  // A thread flag of 2 is not 1.
  EXPECT_FALSE(hole_command({{"thread", 2}}).hole_in(Millimeter).thread);
}

// Counterbore and countersink are not types of their own in the choices: they come from a
// clearance hole, a seat number and the "Seat" option together. The other listed types ignore the
// seat. With no seat chosen the default depends on the standard, since the inch table has no
// countersink.
TEST(HoleChoices, SeatsMakeTheKind) {
  struct Seated {
    const char* what;
    Choices choices;
    bool seat_on;
    HoleType want;
  };
  const Seated cases[] = {
      {"counterbore", {{"seat", 2}}, true, HoleType::Counterbore},
      {"option off", {{"seat", 2}}, false, HoleType::Clearance},
      {"countersink", {{"seat", 1}}, true, HoleType::Countersink},
      {"seat none", {{"seat", 0}}, true, HoleType::Clearance},
      {"metric default seat is a countersink", {}, true, HoleType::Countersink},
      {"inch default seat is a counterbore", {{"standard", 1}}, true, HoleType::Counterbore},
      {"tapped keeps tapped", {{"type", 2}, {"seat", 2}}, true, HoleType::Tapped},
      {"simple keeps simple", {{"type", 0}, {"seat", 2}}, true, HoleType::Simple},
      {"insert keeps insert", {{"type", 3}, {"seat", 1}}, true, HoleType::Insert},
      {"a type past the list is a clearance", {{"type", 9}}, false, HoleType::Clearance},
      {"and takes a seat", {{"type", 9}, {"seat", 2}}, true, HoleType::Counterbore},
  };
  for (const auto& c : cases) {
    const auto options = c.seat_on ? std::vector<std::string>{"Seat"} : std::vector<std::string>{};
    EXPECT_EQ(hole_command(c.choices, options).hole_in(Millimeter).settings().kind, c.want) << c.what;
  }
}

// A pitch reaches the settings only for a tapped hole with a pitch other than the coarse one;
// otherwise it stays empty. Inch pitches are turned into millimetres, so 28 threads per inch gives
// 25.4 / 28, about 0.907.
TEST(HoleChoices, PitchesOfTappedHoles) {
  struct Pitched {
    const char* what;
    Choices choices;
    std::optional<double> want;
  };
  const Pitched cases[] = {
      {"1/4 fine", {{"standard", 1}, {"type", 2}, {"size", 5}, {"pitch", 1}}, 0.9071428571428571},
      {"1/4 coarse", {{"standard", 1}, {"type", 2}, {"size", 5}, {"pitch", 0}}, std::nullopt},
      {"inch clearance", {{"standard", 1}, {"type", 1}, {"size", 5}, {"pitch", 1}}, std::nullopt},
      // A size past the table reads the last row, 1/2-20.
      {"inch size 20", {{"standard", 1}, {"type", 2}, {"size", 20}, {"pitch", 1}}, 25.4 / 20},
      {"metric M3 fine", {{"type", 2}, {"size", 2}, {"pitch", 1}}, hp::pitches(3)[1]},
      {"metric pitch off the list", {{"type", 2}, {"size", 2}, {"pitch", 40}}, std::nullopt},
      {"metric size 20", {{"type", 2}, {"size", 20}, {"pitch", 1}}, hp::pitches(12)[1]},
  };
  for (const auto& c : cases) EXPECT_EQ(hole_command(c.choices).hole_in(Millimeter).settings().pitch, c.want) << c.what;
  // The metric cases above take their expected value from the library's own table, so this fixes
  // one entry to a literal number.
  EXPECT_EQ(hp::pitches(3)[1], 0.35);
  // Sizes and fits past their tables are clamped.
  const auto clamped = hole_command({{"standard", 1}, {"type", 2}, {"size", 20}, {"fit", 7}}).hole_in(Millimeter).settings();
  // Size 20 becomes row 8, the last inch size.
  EXPECT_EQ(clamped.size, 8u);
  // Fit 7 is clamped to the last fit there is, Loose, even though the inch list ends at Normal.
  // Replacing a fit the inch table lacks is left to to_standard.
  EXPECT_EQ(clamped.fit, hp::Fit::Loose);
}

// The thread choice may stay set while the type changes; the settings drop it for the three types
// that are not tapped.
TEST(HoleChoices, ModelledThreadOnlyWhenTapped) {
  for (const std::uint64_t type : {0u, 1u, 2u, 3u}) {
    const auto s = hole_command({{"type", type}, {"thread", 1}}).hole_in(Millimeter).settings();
    EXPECT_EQ(s.modelled, type == 2) << type;
  }
}

// The seat size is a pair: the diameter first, then the depth of a counterbore or the angle of a
// countersink in degrees. It exists only if at least one of the two numbers that apply to the
// chosen seat was typed, and the other one is then filled in from the standard table.
TEST(HoleChoices, TypedSeatNumbersOverTheStandardSeat) {
  const auto& m6 = hp::metric_holes()[5];
  // Row 5 is used for both the table and the "size" choice, so a shifted table must stop the test
  // before the numbers below are compared.
  ASSERT_EQ(m6.nominal, 6.0);
  const Choices counterbored{{"size", 5}, {"seat", 2}};
  // Only the diameter typed: the standard depth stays beside it.
  const auto bored = hole_command(counterbored, {"Seat"}, {{"Seat ⌀", 12}}).hole_in(Millimeter);
  EXPECT_EQ(bored.seat_size, std::optional(std::pair{12.0, m6.counterbore_depth}));
  EXPECT_EQ(hole_command(counterbored, {"Seat"}, {{"Seat depth", 4}}).hole_in(Millimeter).seat_size,
            std::optional(std::pair{m6.counterbore_diameter, 4.0}));
  // A countersink's second number is its angle; a typed depth means nothing to it.
  const Choices sunk{{"size", 5}, {"seat", 1}};
  EXPECT_EQ(hole_command(sunk, {"Seat"}, {{"Seat angle", 82}}).hole_in(Millimeter).seat_size,
            std::optional(std::pair{m6.countersink_diameter, 82.0}));
  const auto standard_angle = hole_command(sunk, {"Seat"}, {{"Seat ⌀", 13}}).hole_in(Millimeter).seat_size;
  ASSERT_TRUE(standard_angle);
  EXPECT_NEAR(standard_angle->second, 90.0, 1e-12);
  EXPECT_EQ(hole_command(sunk, {"Seat"}, {{"Seat depth", 4}}).hole_in(Millimeter).seat_size, std::nullopt);
  // Nothing typed for the seat, no seat, or the seat option off: no seat size.
  EXPECT_EQ(hole_command(counterbored, {"Seat"}, {{"Depth", 8}}).hole_in(Millimeter).seat_size, std::nullopt);
  EXPECT_EQ(hole_command(counterbored, {}, {{"Seat ⌀", 12}}).hole_in(Millimeter).seat_size, std::nullopt);
  // In inches the standard depth is the table's millimetres over 25.4.
  const auto inch = hp::inch_screw("1/4");
  ASSERT_TRUE(inch);
  const auto in_inches =
      hole_command({{"standard", 1}, {"size", 5}, {"seat", 2}}, {"Seat"}, {{"Seat ⌀", 0.5}}).hole_in(Inch).seat_size;
  ASSERT_TRUE(in_inches);
  // A typed diameter is already in the command's unit and is taken as it is; only the number from
  // the table is converted.
  EXPECT_EQ(in_inches->first, 0.5);
  EXPECT_NEAR(in_inches->second, (*inch)->counterbore_depth / 25.4, 1e-12);
  // The typed seat reaches the hole description.
  const auto spec = bored.settings().spec();
  ASSERT_TRUE(spec.counterbore);
  EXPECT_EQ(spec.counterbore->first, 12.0);
}

TEST(HoleChoices, ChoicesReadBackFromSettings) {
  // Fields not set here keep their defaults, so the drill point, thread and pitch entries expected
  // below come from untouched settings.
  ombric_core::hole::HoleSettings sunk;
  sunk.kind = HoleType::Countersink;
  sunk.standard = Standard::IsoMetric;
  sunk.size = 4;
  sunk.fit = hp::Fit::Loose;
  const Choices want{{"standard", 0}, {"type", 1}, {"size", 4},     {"seat", 1},  {"fit", 2},
                     {"tip", 0},      {"teardrop", 0}, {"thread", 0}, {"pitch", 0}};
  EXPECT_EQ(hole::choices_of(sunk), want);
  // The choices alone don't switch the seat on. Without the "Seat" option this would come back as
  // a plain clearance hole.
  EXPECT_EQ(hole_command(hole::choices_of(sunk), {"Seat"}).hole_in(Millimeter).settings().kind, HoleType::Countersink);

  ombric_core::hole::HoleSettings tapped;
  tapped.kind = HoleType::Tapped;
  tapped.size = 2;
  tapped.pitch = 0.35;
  tapped.drill_point = true;
  tapped.modelled = true;
  // There is no seat entry, as a tapped hole has none. Pitch 0.35 is found at position 1 of the M3
  // list, after the coarse 0.5.
  EXPECT_EQ(hole::choices_of(tapped), (Choices{{"standard", 0}, {"type", 2}, {"size", 2}, {"fit", 1}, {"tip", 1},
                                               {"teardrop", 0}, {"thread", 1}, {"pitch", 1}}));
  // A pitch the size does not list reads as the coarse one; an inch pitch of any value is the fine series.
  tapped.pitch = 0.4;
  // The pitch is the last entry, so back() picks it out.
  EXPECT_EQ(hole::choices_of(tapped).back(), (hole::Choice{"pitch", 0}));
  tapped.standard = Standard::AnsiInch;
  EXPECT_EQ(hole::choices_of(tapped).back(), (hole::Choice{"pitch", 1}));
}

// Every in-range choice set: the settings it makes, read back as choices and made again, are the same.
TEST(HoleChoices, ChoicesOfSettingsRoundTrip) {
  // Counts the sets that really ran, since an empty list in any of the loops below would otherwise
  // let the test pass without checking anything.
  std::size_t tried = 0;
  for (std::uint64_t standard = 0; standard < 2; ++standard)
    for (std::uint64_t kind = 0; kind < hole::types(standard).size(); ++kind)
      for (std::uint64_t size = 0; size < hole::sizes(standard).size(); ++size)
        for (const std::optional<std::uint64_t> seat : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0},
                                                        std::optional<std::uint64_t>{1}, std::optional<std::uint64_t>{2}})
          for (std::uint64_t fit = 0; fit < hole::fits(standard).size(); ++fit)
            for (std::uint64_t pitch = 0; pitch < hole::pitches(standard, size).size(); ++pitch)
              for (unsigned flags = 0; flags < 8; ++flags) {
                hole::Chosen chosen;
                chosen.standard = standard;
                chosen.kind = kind;
                chosen.size = size;
                chosen.seat = seat;
                chosen.fit = fit;
                chosen.pitch = pitch;
                // The three bits of flags cover all eight combinations of tip, thread and
                // teardrop.
                chosen.tip = (flags & 1u) != 0;
                chosen.thread = (flags & 2u) != 0;
                chosen.teardrop = (flags & 4u) != 0;
                // Tying the through hole to size and fit covers both kinds of depth without
                // another loop: size 2 with fit 1 adds up to 3 and goes through, size 2 with fit 0
                // is 7.5 deep.
                const bool through = ((size + fit) % 2) == 1;
                if (!through) chosen.depth = 7.5;
                chosen.diameter = 3.2;
                const auto settings = chosen.settings();
                const auto choices = hole::choices_of(settings);
                // The presence of a seat entry is the sign that the option must be switched on
                // again. Seat numbers on tapped, simple or insert holes leave no such entry, so
                // the count is eight for them.
                const bool seated = std::ranges::any_of(choices, [](const auto& c) { return c.first == "seat"; });
                EXPECT_EQ(choices.size(), seated ? 9u : 8u);
                std::vector<std::string> options;
                if (seated) options.push_back("Seat");
                std::vector<std::pair<std::string, double>> values{{"Diameter", 3.2}};
                if (through)
                  options.push_back("Through all");
                else
                  values.emplace_back("Depth", 7.5);
                const auto again = hole_command(choices, options, values).hole_in(Millimeter).settings();
                // Settings are compared and not the chosen numbers, because different choices can
                // describe the same hole: a thread flag on a clearance hole, for one, is lost on
                // the way.
                EXPECT_EQ(again, settings) << standard << " " << kind << " " << size << " " << fit << " " << pitch
                                           << " " << flags;
                ++tried;
              }
  // For each pitch listed, a metric size adds 4 × 4 × 3 × 8 = 384 sets and an inch size 3 × 4 × 2
  // × 8 = 192.
  EXPECT_GT(tried, 10000u);
}

// Tip, thread and teardrop come from the fresh choices and everything else from the kept ones. So
// the kept size 2 stays over the fresh 5, while the kept tip 1 gives way to 0.
TEST(HoleChoices, KeptChoicesOverFresh) {
  EXPECT_EQ(hole::kept_over(Choices{{"size", 2}, {"tip", 1}}, {{"size", 5}, {"tip", 0}, {"thread", 1}}),
            (Choices{{"size", 2}, {"tip", 0}, {"thread", 1}}));
  const Choices fresh{{"standard", 0}, {"teardrop", 1}, {"size", 5}};
  // Nothing kept is not the same as an empty list kept: the first takes the fresh choices whole,
  // the second takes only their flags, so standard and size drop out.
  EXPECT_EQ(hole::kept_over(std::nullopt, fresh), fresh);
  EXPECT_EQ(hole::kept_over(Choices{}, fresh), (Choices{{"teardrop", 1}}));
  // The kept thread is dropped although the fresh choices have none to put in its place. Both fit
  // entries survive in their order, so the later one still counts when the choices are read.
  EXPECT_EQ(hole::kept_over(Choices{{"fit", 2}, {"thread", 0}, {"fit", 0}, {"teardrop", 0}}, fresh),
            (Choices{{"fit", 2}, {"fit", 0}, {"teardrop", 1}}));
}

}  // namespace engine_hole_test
