// Hole standards: `HoleSpec` values made from sizes and fits, their refusals, pitch lists, lookups and the
// callout number writer.
#include "ombric_part/hole_presets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ombric_expr/format.hpp"
#include "ombric_part/callout.hpp"

namespace ombric_part::hole_presets {
namespace {

using Blind = HoleDepth::Blind;

// The first argument picks the fit, and with it the clearance over the nominal size: 1 makes an M3
// hole 3.4 wide, 0 makes M12 13 and 2 makes M2.5 3.1.
TEST(HolePresets, Countersunk) {
  const auto spec = countersunk(1, Blind{6}, 3);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->diameter, 3.4);
  EXPECT_EQ(spec->depth, HoleDepth(Blind{6}));
  EXPECT_EQ(spec->countersink, (std::pair{6.72, COUNTERSINK_ANGLE}));
  EXPECT_FALSE(spec->counterbore || spec->thread || spec->tip_angle);
  EXPECT_EQ(countersunk(0, HoleDepth::ThroughAll{}, 12)->diameter, 13);
  EXPECT_EQ(countersunk(2, HoleDepth::ThroughAll{}, 2.5)->diameter, 3.1);
  EXPECT_EQ(countersunk(1, Blind{6}, 14).error(), "M14 is not in the hole table; pick M2 to M12");
  // Sizes match without a tolerance this wide, and the message prints the size in full; shortened
  // to M8 it would seem to refuse a size that is in the table.
  EXPECT_EQ(countersunk(1, Blind{6}, 8.000000001).error(), "M8.000000001 is not in the hole table; pick M2 to M12");
}

TEST(HolePresets, Tapped) {
  // The drill is the basic minor diameter: the major less 5√3/8 pitches.
  EXPECT_NEAR(5 * std::sqrt(3.0) / 8, 1.0825317547305484, 1e-15);
  // M6 takes the coarse pitch 1, so the drill is 6 - 1.0825 = 4.9175 wide. It goes three pitches
  // deeper than the thread, 10 + 3 * 1 = 13, and ends in the drill's point.
  const auto blind = tapped(true, 6, 10);
  ASSERT_TRUE(blind);
  EXPECT_EQ(blind->diameter, 4.917468245269451);
  EXPECT_EQ(blind->depth, HoleDepth(Blind{13}));
  EXPECT_EQ(blind->tip_angle, DRILL_POINT);
  EXPECT_EQ(blind->thread, (std::array{1.0, 6.0, 10.0}));
  const auto through = tapped(false, 6, 10);
  EXPECT_EQ(through->depth, HoleDepth(HoleDepth::ThroughAll{}));
  EXPECT_EQ(through->tip_angle, std::nullopt);
  EXPECT_EQ(through->thread, (std::array{1.0, 6.0, 0.0}));
  EXPECT_EQ(tapped_pitch(true, 8, 0.75, 5)->diameter, 8 - 1.0825317547305484 * 0.75);

  EXPECT_EQ(tapped(true, 1.6, 5).error(), "M1.6 is not in the hole table; pick M2 to M12");
  EXPECT_EQ(tapped(true, 16, 5).error(), "M16 is not in the hole table; pick M2 to M12");
  // M7 lies between M2 and M12, so it passes the size range and is refused by the pitch lookup
  // instead, with its own message.
  EXPECT_EQ(tapped(true, 7, 5).error(), "M7 has no ISO coarse pitch");
  EXPECT_EQ(tapped_pitch(true, 2, 0.3, 5).error(), "M2 \u00d7 0.3 is not an ISO pitch; M2 takes 0.4 (coarse) or 0.25");
  EXPECT_EQ(tapped_pitch(true, 8, 0.9, 5).error(),
            "M8 \u00d7 0.9 is not an ISO pitch; M8 takes 1.25 (coarse), 1 or 0.75");
}

TEST(HolePresets, Pitches) {
  // The coarse pitch comes first and the finer ones follow in falling order. Sizes beyond the hole
  // table, such as 64, are listed too, and an unknown size gives an empty list rather than an
  // error.
  EXPECT_EQ(pitches(12), (std::vector<double>{1.75, 1.5, 1.25, 1}));
  EXPECT_EQ(pitches(64), (std::vector<double>{6}));
  EXPECT_EQ(pitches(7), (std::vector<double>{}));
  EXPECT_EQ(pitches(56), (std::vector<double>{}));
  EXPECT_EQ(coarse_pitches().size(), 22u);
}

TEST(HolePresets, InchAndPipe) {
  EXPECT_EQ(inch_screw("1/4").value()->unc_tpi, 20);
  EXPECT_EQ(inch_screw("1/4 ").error(),
            "1/4  is not in the inch hole table; pick #2, #4, #6, #8, #10, 1/4, 5/16, 3/8 or 1/2");

  EXPECT_EQ(pipe_tap("1/2 NPT", 0).error(), "the thread depth must be positive, not 0");
  EXPECT_EQ(pipe_tap("1/2 NPT", -2).error(), "the thread depth must be positive, not -2");
  // NaN compares false with every number, so a plain depth <= 0 test would let it through.
  EXPECT_EQ(pipe_tap("1/2 NPT", NAN).error(), "the thread depth must be positive, not NaN");
  EXPECT_EQ(pipe_tap("1/2 BSP", 12).error(),
            "1/2 BSP is not in the pipe-tap table; pick 1/16 to 1 NPT or Rc 1/8 to Rc 1");
  const auto pipe = pipe_tap("1/2 NPT", 12);
  ASSERT_TRUE(pipe);
  EXPECT_EQ(pipe->diameter, 18.25625);
  // The same three-pitch allowance as for metric taps, with 14 threads to the inch: 12 + 3 * 1.814
  // is about 17.44.
  EXPECT_EQ(pipe->depth, HoleDepth(Blind{12 + 3 * (25.4 / 14)}));
  EXPECT_EQ(pipe->thread, (std::array{25.4 / 14, 21.336, 12.0}));
  EXPECT_EQ(pipe->tip_angle, DRILL_POINT);

  ASSERT_NE(pipe_thread(21.336, 25.4 / 14, 1e-6), nullptr);
  EXPECT_EQ(pipe_thread(21.336, 25.4 / 14, 1e-6)->name, "1/2 NPT");
  EXPECT_EQ(pipe_thread(21, 25.4 / 14, 0.0005), nullptr);
  // Every row finds itself first: no two rows share a size and pitch.
  for (const auto& row : pipe_threads()) EXPECT_EQ(pipe_thread(row.diameter, row.pitch, 1e-6), &row);
}

TEST(HolePresets, ShownNumbers) {
  // A fourth decimal is rounded away and trailing zeros are not written. A tiny negative value
  // must come out as 0, not -0, and a large one is written without an exponent.
  const std::pair<double, std::string_view> cases[] = {
      {4.5, "4.5"},      {3, "3"},
      {0.0004, "0"},     {-0.0004, "0"},
      {2.0004, "2"},     {1.25, "1.25"},
      {-0.0001, "0"},    {100, "100"},
      {2.5, "2.5"},      {-1.5, "-1.5"},
      {INFINITY, "inf"}, {NAN, "NaN"},
      {0.4, "0.4"},      {1e20, "100000000000000000000"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(callout::shown(x), text) << x;
}

}  // namespace
}  // namespace ombric_part::hole_presets

TEST(HoleCallout, ThreadDesignations) {
  struct DesignationCase {
    bool blind;
    double major, pitch, length;
    const char* text;
  };
  // Inch sizes are recognised from millimetres: 6.35 is 1/4 inch and a pitch of 1.27 is 25.4 / 20,
  // hence 1/4-20. The match allows a small error, as 6.3502 shows, and a through pipe thread gets
  // no THRU.
  const std::vector<DesignationCase> cases{
      {false, 6.35, 1.27, 0, "1/4-20 UNC THRU"},
      {false, 6.3502, 25.4 / 28, 0, "1/4-28 UNF THRU"},
      {true, 4.826, 25.4 / 32, 8, "#10-32 UNF \u21a78"},
      {false, 6.35, 1.0, 0, "M6.35\u00d71 THRU"},  // the inch row matches, neither series does
      {false, 21.336, 25.4 / 14, 0, "1/2 NPT"},
      {false, 8, 1.25, 0, "M8\u00d71.25 THRU"},
      {true, 2.5, 0.45, 5, "M2.5\u00d70.45 \u21a75"},
      {true, 6, 1, 10, "M6\u00d71 \u21a710"},
  };
  for (const auto& c : cases) EXPECT_EQ(ombric_part::callout::designation_in(c.blind, c.major, c.pitch, c.length), c.text);
  // A blind pipe thread's depth is a millimetre length as callouts write one.
  namespace ef = ombric_expr::format;
  // The expected depth comes from the shared formatter, so this checks that the callout uses that
  // style, not how the style writes 15.
  EXPECT_EQ(ombric_part::callout::designation_in(true, 21.336, 25.4 / 14, 15),
            "1/2 NPT \u21a7" + ef::fmt(ef::Kind::Length, ef::CALLOUT_STYLE, 0, 15));
  EXPECT_EQ(ombric_part::callout::designation_in(true, 6.35, 1.27, 12.5),
            "1/4-20 UNC \u21a7" + ef::fmt(ef::Kind::Length, ef::CALLOUT_STYLE, 0, 12.5));
}
