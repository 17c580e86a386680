// The inspector's Inspect panel: its sections in order with their rows, the centre's digits, the problem and
// overlap words, the hints, and the panel of a real design with Inspect open, computing only what is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "support/overlay_window.hpp"
#include "support/panel_reads.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/props/subjects/analyses.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace props_analyses_test {

namespace sj = tarnel_fe::props::subjects;
namespace an = tarnel_fe::state::analysis;
namespace ac = tarnel_fe::state::action;
namespace doc_ = tarnel_fe::state::document;
using panel_reads::keys_of;
using panel_reads::kvs;
using panel_reads::section;
using panel_reads::texts;
using tarnel_fe::props::Act;
using tarnel_fe::props::Panel;
using tarnel_fe::props::Row;
using tarnel_fe::props::Section;

// The offset and the flip differ from zero and false, so a row that ignored them would show.
an::Section cut(std::string label) {
  an::Section s;
  s.label = std::move(label);
  s.offset = 4;
  s.flipped = true;
  return s;
}

// The facts build up through this test: each step adds one to the last, so the hints show which
// fact wins when several hold.
TEST(InspectPanel, SectionsInOrderAndTheHints) {
  sj::InspectFacts f;
  Panel p = sj::inspect(f);
  EXPECT_EQ(p.subject.title, "Inspect");
  EXPECT_EQ(p.icon, "i42-measure");
  EXPECT_FALSE(p.alarm);
  EXPECT_FALSE(p.subject.chip);
  EXPECT_TRUE(p.sections.empty());
  EXPECT_EQ(p.subject.hint, "**M** Measure \u00b7 **G** Mass \u00b7 **X** Section");
  // An analysis that is on but has found nothing still gets its section, with a sentence in place
  // of rows.
  f.twins_on = true;
  EXPECT_EQ(sj::inspect(f).subject.hint, "**\u23ce** or **esc** closes Inspect");
  EXPECT_EQ(texts(section(sj::inspect(f), "twins")),
            std::vector<std::string>{"No part here is a copy of another (Mirror Body, or a moved copy)"});
  f.section = cut("Top plane");
  EXPECT_EQ(sj::inspect(f).subject.hint, "**\u23ce** keeps the section \u00b7 **esc** closes Inspect");
  // While a face is being picked, esc has two steps, first ending the pick and then Inspect, so
  // the hint's second half changes while its first half stays.
  f.section_pick = true;
  EXPECT_EQ(sj::inspect(f).subject.hint, "**\u23ce** keeps the section \u00b7 **esc** stops picking, again closes Inspect");
  // Everything on: the fixed order.
  f.measure_on = f.mass_on = f.fit_on = f.entity_on = true;
  // A draft holds either a sentence or the counts by kind of face. The sentence is enough here, as
  // just the order of the sections is checked.
  f.draft = an::Draft{std::string("No faces"), "Square to Top", 1};
  EXPECT_EQ(keys_of(sj::inspect(f)), (std::vector<std::string>{"section", "measure", "mass & cg", "check fit",
                                                                  "draft analysis", "check entity", "twins"}));
}

TEST(InspectPanel, TheSectionRows) {
  sj::InspectFacts f;
  f.section = cut("Face of Base");
  f.cut = ombric_core::form::StandardPlane::Top;
  f.section_pick = true;
  // The panel is kept in a variable because section returns a pointer into it. Inside one
  // expression a temporary panel will do, but a pointer kept past the statement would dangle.
  const Panel shown1 = sj::inspect(f);
  const Section* s = section(shown1, "section");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->rows.size(), 4u);
  const auto& radio = std::get<Row::Radio>(s->rows[0].kind);
  EXPECT_EQ(radio.label, "Cut by");
  ASSERT_EQ(radio.options.size(), 3u);
  using ombric_core::form::StandardPlane;
  for (const auto k : {StandardPlane::Front, StandardPlane::Top, StandardPlane::Right}) {
    // The plane itself is the index, so the enum's values and the order of the options must stay
    // in step: Front 0, Top 1, Right 2.
    EXPECT_EQ(radio.options[k].label, (std::array<std::string, 3>{"Front", "Top", "Right"}[k]));
    EXPECT_EQ(radio.options[k].selected, k == StandardPlane::Top);
    EXPECT_EQ(radio.options[k].act, Act::app(ac::CutBy{k}));
  }
  const auto& slot = std::get<Row::Slot>(s->rows[1].kind);
  EXPECT_TRUE(slot.label.empty());
  EXPECT_EQ(slot.act, Act::app(ac::ArmSectionPick{}));
  ASSERT_EQ(slot.chips.size(), 1u);
  EXPECT_EQ(slot.chips[0].label, "Face of Base");
  // A chip that can't be removed goes with an empty list of removes; the two have to agree.
  EXPECT_FALSE(slot.chips[0].removable);
  EXPECT_FALSE(slot.chips[0].lost);
  EXPECT_TRUE(slot.removes.empty());
  EXPECT_EQ(slot.hints, std::vector<std::string_view>{"Pick\u2026"});
  EXPECT_TRUE(slot.active);
  const auto& offset = std::get<Row::Field>(s->rows[2].kind);
  // The key joins a short prefix and the label. The prefix need not be the section's key: the
  // draft field below is "draft:Draft angle" in the section "draft analysis".
  EXPECT_EQ(offset.spec.key, "section:Offset");
  EXPECT_EQ(offset.spec.label, "Offset");
  EXPECT_EQ(offset.spec.value, 4.0);
  EXPECT_EQ(offset.spec.kind, tarnel_fe::props::expr::Kind::Length);
  EXPECT_EQ(offset.target, doc_::Target{doc_::target::SectionOffset{}});
  const auto& flip = std::get<Row::Check>(s->rows[3].kind);
  EXPECT_EQ(flip.label, "Flip side");
  EXPECT_EQ(flip.key, "R");
  EXPECT_TRUE(flip.on);
  EXPECT_TRUE(flip.enabled);
  EXPECT_EQ(flip.act, Act::app(ac::PressSlot{2}));
  // None of the standard planes: nothing chosen.
  f.cut.reset();
  // The section is still there without a standard plane, so the radio stays and shows no choice.
  const Panel uncut = sj::inspect(f);
  for (const auto& o : std::get<Row::Radio>(section(uncut, "section")->rows[0].kind).options)
    EXPECT_FALSE(o.selected);
}

// Switches stay on as the test goes along, so each section is looked up by its key and not by its
// place in the panel.
TEST(InspectPanel, MeasureMassFitDraftEntitiesAndTwins) {
  sj::InspectFacts f;
  f.measure_on = true;
  EXPECT_EQ(texts(section(sj::inspect(f), "measure")),
            std::vector<std::string>{"Pick one or two faces, edges or corners to measure (\u21e7 adds)"});
  f.measured = std::string("Pick faces of one design");
  EXPECT_EQ(texts(section(sj::inspect(f), "measure")), std::vector<std::string>{"Pick faces of one design"});
  // A measured line splits at its first ": " into a key and a value, so "Angle: 90°: square" gives
  // the value "90°: square". A line without one, such as "Parallel faces", becomes plain text,
  // which is why kvs leaves it out and texts finds it alone.
  f.measured = std::vector<std::string>{"Distance: 12 mm", "Parallel faces", "Angle: 90\u00b0: square"};
  EXPECT_EQ(kvs(section(sj::inspect(f), "measure")), (std::vector<std::string>{"Distance=12 mm", "Angle=90\u00b0: square"}));
  EXPECT_EQ(texts(section(sj::inspect(f), "measure")), std::vector<std::string>{"Parallel faces"});

  f.mass_on = true;
  EXPECT_EQ(texts(section(sj::inspect(f), "mass & cg")), std::vector<std::string>{"No solid to weigh yet"});
  // Volume comes before mass in the initializer. Both read to one decimal with grouped thousands,
  // 1234.56 as 1,234.6, while the centre keeps the digits a small value needs: 0.0004 would read 0
  // at two decimals, and 1e-12 just reaches the twelfth.
  f.mass = an::Mass{"All 2 parts", 1234.56, 9876.54, {0.0004, 1e-12, 0}, "At Steel 7.85 g/cm\u00b3"};
  const Panel shown2 = sj::inspect(f);
  const Section* weighed = section(shown2, "mass & cg");
  EXPECT_EQ(kvs(weighed), (std::vector<std::string>{"Of=All 2 parts", "Mass=9,876.5[g]", "Volume=1,234.6[cm\u00b3]",
                                                    "Centre of gravity=0.0004 \u00b7 0.000000000001 \u00b7 0[mm]"}));
  EXPECT_EQ(std::get<Row::Text>(weighed->rows.back().kind).text, "At Steel 7.85 g/cm\u00b3");
  // Without a mass the Mass row goes, the centre is called one of volume, and the line moves from
  // the end of the section to just below "Of", where the mass would have stood.
  f.mass->mass.reset();
  f.mass->line = "Set a material to see mass";
  const Panel shown3 = sj::inspect(f);
  const Section* bare = section(shown3, "mass & cg");
  EXPECT_EQ(kvs(bare), (std::vector<std::string>{"Of=All 2 parts", "Volume=1,234.6[cm\u00b3]",
                                                 "Centre of volume=0.0004 \u00b7 0.000000000001 \u00b7 0[mm]"}));
  EXPECT_EQ(std::get<Row::Text>(bare->rows[1].kind).text, "Set a material to see mass");

  f.fit_on = true;
  // An empty list means the check ran and found no overlap, which is good news; a check that could
  // not run holds a sentence instead, as further down.
  f.overlaps = std::vector<an::Overlap>{};
  EXPECT_EQ(texts(section(sj::inspect(f), "check fit")), std::vector<std::string>{"\u2713 No parts overlap \u00b7 touching is fine"});
  f.overlaps = std::vector<an::Overlap>{{"A", "B", 12.5}, {"Lid", "Box", 1234.44}};
  EXPECT_EQ(texts(section(sj::inspect(f), "check fit")),
            (std::vector<std::string>{"**A** and **B** overlap by 12.5 mm\u00b3", "**Lid** and **Box** overlap by 1,234.4 mm\u00b3"}));
  f.overlaps = std::string("Add a second part to check the fit");
  EXPECT_EQ(texts(section(sj::inspect(f), "check fit")), std::vector<std::string>{"Add a second part to check the fit"});

  // Each pair is a kind of face and its count. A kind with no faces keeps its line, and just the
  // count of 1 takes the singular "face".
  f.draft = an::Draft{std::array<std::pair<std::uint8_t, std::size_t>, 4>{{{0, 1}, {1, 2}, {2, 0}, {3, 5}}}, "Square to Top", 1.5};
  const Panel shown4 = sj::inspect(f);
  const Section* draft = section(shown4, "draft analysis");
  EXPECT_EQ(kvs(draft), std::vector<std::string>{"Pull=Square to Top"});
  const auto& angle = std::get<Row::Field>(draft->rows[1].kind);
  EXPECT_EQ(angle.spec.key, "draft:Draft angle");
  EXPECT_EQ(angle.spec.kind, tarnel_fe::props::expr::Kind::Angle);
  EXPECT_EQ(angle.spec.value, 1.5);
  EXPECT_EQ(angle.target, doc_::Target{doc_::target::DraftAngle{}});
  EXPECT_EQ(texts(draft), (std::vector<std::string>{
                              "**1 face** \u00b7 Positive draft (releases with the moving half)",
                              "**2 faces** \u00b7 Negative draft (releases with the fixed half)",
                              "**0 faces** \u00b7 Needs more draft", "**5 faces** \u00b7 Draft both ways (needs a split line)"}));

  f.entity_on = true;
  EXPECT_EQ(texts(section(sj::inspect(f), "check entity")), std::vector<std::string>{"No solid to weigh yet"});
  // A solid without problems gets one line with a tick. Otherwise a heading counts the problems
  // and each follows on a line of its own, passed through the same rewording as problem_words:
  // "`x`" becomes "X".
  f.entities = {{"Base", {}}, {"Lid", {"`body` is open"}}, {"Pin", {"a", "\u00d86 hole is lost", "`x`"}}};
  EXPECT_EQ(texts(section(sj::inspect(f), "check entity")),
            (std::vector<std::string>{"\u2713 **Base** \u00b7 a closed, valid solid", "**Lid** \u00b7 1 problem", "Body is open",
                                      "**Pin** \u00b7 3 problems", "A", "\u23006 hole is lost", "X"}));

  f.twins_on = true;
  f.twins = {"**B** is a copy of **A**"};
  EXPECT_EQ(texts(section(sj::inspect(f), "twins")), std::vector<std::string>{"**B** is a copy of **A**"});
}

// Backticks go, the diameter letter Ø becomes the sign ⌀, and the first letter is raised. The
// ticks have to go first, or the tick of "`body`" would be taken for the first letter. "é" is two
// bytes in UTF-8, so raising it takes more than changing one byte.
TEST(InspectPanel, ProblemWords) {
  struct WordsCase {
    std::string in;
    std::string out;
  };
  for (const auto& c : {WordsCase{"`body` is open", "Body is open"}, WordsCase{"", ""}, WordsCase{"``", ""},
                        WordsCase{"\u00d8 8 is lost", "\u2300 8 is lost"}, WordsCase{"\u00e9dge", "\u00c9dge"},
                        WordsCase{"a `b` \u00d8\u00d8", "A b \u2300\u2300"}})
    EXPECT_EQ(sj::problem_words(c.in), c.out) << c.in;
}

// The centre's coordinates keep the unit's decimals unless the value would read 0, then two significant
// digits up to 12 decimals: checked against the decimal expansion itself.
TEST(InspectPanel, CentreDigitsNeverHideASmallValue) {
  // The fixed seed gives the same values on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-14, 4);
  std::uniform_real_distribution<double> mantissa(1, 10);
  for (int i = 0; i < 400; ++i) {
    // Signs alternate, and the floored exponent runs from -14 to 3, so sizes go from 1e-14 to just
    // under 10000, on both sides of the twelve-decimal limit.
    const double v = (i % 2 == 0 ? 1 : -1) * mantissa(random) * std::pow(10.0, std::floor(exponent(random)));
    sj::InspectFacts f;
    f.mass_on = true;
    f.mass = an::Mass{"Part", 1, std::nullopt, {v, 0, 0}, ""};
    const Panel shown5 = sj::inspect(f);
    const auto rows = kvs(section(shown5, "mass & cg"));
    const std::string centre = rows.back().substr(rows.back().find('=') + 1);
    std::string first = centre.substr(0, centre.find(" \u00b7 "));
    const bool negative = first.starts_with("\u2212");
    // The minus shown is U+2212, three bytes in UTF-8, which std::stod can't read, so it is cut
    // off and the sign put back by hand.
    if (negative) first = first.substr(3);
    // std::stod stops at a comma, so a coordinate of 1000 or more must come without grouped
    // thousands, unlike the mass and the volume, or the distance check below fails.
    const double shown = std::stod(first) * (negative ? -1 : 1);
    const std::size_t point = first.find('.');
    const std::size_t decimals = point == std::string::npos ? 0 : first.size() - point - 1;
    EXPECT_LE(decimals, 12u) << v;
    // The error may be half a unit of the last decimal shown. Fewer than two decimals count as
    // two, since trailing zeros are dropped: 12.3 may stand for 12.30, which allows 0.005 and not
    // 0.05. The last factor leaves room for floating-point rounding.
    EXPECT_LE(std::abs(shown - v), 0.5 * std::pow(10.0, -static_cast<double>(std::max<std::size_t>(decimals, 2))) * 1.000001)
        << v << " " << first;
    // Below 1e-12 twelve decimals may round to 0, as 1e-14 does; from there up some digit has to
    // show.
    if (std::abs(v) >= 1e-12) {
      EXPECT_NE(shown, 0.0) << v;
    }
    // A negative value that rounds to 0 must read "0", without a minus.
    EXPECT_EQ(negative, v < 0 && shown != 0) << v;
  }
}

// ---- a real design with Inspect open ----

cadkernel::topo::Solid box(cadkernel::math::Vec3 lo, cadkernel::math::Vec3 hi) {
  // The result is dereferenced unchecked, so the corners must be ones that make_box accepts.
  return *cadkernel::ops::primitives::make_box(lo, hi);
}

// A window on two imported boxes, one of 10 × 10 × 10 mm and one of 12 × 4 × 4 mm that starts 2 mm
// inside the first along x.
struct InspectWindow : tarnel_fe::testing::OverlayWindow {
  InspectWindow()
      : OverlayWindow(tarnel_fe::testing::imported_part("Boxes", {box({0, 0, 0}, {10, 10, 10}), box({8, 0, 0}, {20, 4, 4})}),
                      std::make_shared<tarnel_fe::state::command::Engine>(), true) {}
};

TEST(InspectPanelWindow, TheDispatchShowsInspectAndComputesOnlyWhatIsOn) {
  InspectWindow w;
  tarnel_fe::props::Mem mem;
  an::open_inspect(w.s, std::nullopt);
  ASSERT_TRUE(w.doc().inspect);
  // It opens measuring: nothing picked yet.
  Panel p = sj::subject(w.s, mem);
  EXPECT_EQ(p.subject.title, "Inspect");
  EXPECT_EQ(keys_of(p), std::vector<std::string>{"measure"});
  EXPECT_EQ(texts(section(p, "measure")),
            std::vector<std::string>{"Pick one or two faces, edges or corners to measure (\u21e7 adds)"});
  EXPECT_EQ(p.subject.hint, "**\u23ce** or **esc** closes Inspect");
  {
    // Measure needs none of these findings, so a value here would mean that an analysis ran while
    // switched off.
    const auto found = an::found(w.s);
    EXPECT_FALSE(found->mass);
    EXPECT_FALSE(found->overlaps);
    EXPECT_FALSE(found->twins);
    EXPECT_FALSE(found->entity_check);
  }
  // Mass & CG on: its rows, and only its finding kept.
  an::overlay_slot(w.s, "Mass & CG");
  // The slot is named by its label, so this text has to match the label exactly.
  p = sj::subject(w.s, mem);
  EXPECT_EQ(keys_of(p), (std::vector<std::string>{"measure", "mass & cg"}));
  const auto rows = kvs(section(p, "mass & cg"));
  // The imported boxes have no material, so there is no Mass row: Of, Volume and the centre
  // remain.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Of=All 2 parts");
  // 1000 mm³ and 192 mm³: 1.192 cm³, read to 0.1.
  EXPECT_EQ(rows[1], "Volume=1.2[cm\u00b3]");
  EXPECT_TRUE(rows[2].starts_with("Centre of volume="));
  {
    const auto found = an::found(w.s);
    EXPECT_TRUE(found->mass);
    EXPECT_FALSE(found->overlaps);
    EXPECT_FALSE(found->twins);
    EXPECT_FALSE(found->entity_check);
  }
  // Check fit on: the two boxes share 2 × 4 × 4 mm.
  an::overlay_slot(w.s, "Check fit");
  p = sj::subject(w.s, mem);
  const auto fit = texts(section(p, "check fit"));
  ASSERT_EQ(fit.size(), 1u);
  // Just the end is compared, which leaves the parts' names and their order open.
  EXPECT_TRUE(fit[0].ends_with(" overlap by 32 mm\u00b3")) << fit[0];
  // A section view: its rows lead, and the hint speaks of keeping it.
  an::cut_by(w.s, ombric_core::form::StandardPlane::Top);
  p = sj::subject(w.s, mem);
  ASSERT_FALSE(p.sections.empty());
  EXPECT_EQ(p.sections.front().key, "section");
  // Option 1 is Top, the plane just cut by.
  EXPECT_TRUE(std::get<Row::Radio>(p.sections.front().rows[0].kind).options[1].selected);
  EXPECT_EQ(p.subject.hint, "**\u23ce** keeps the section \u00b7 **esc** closes Inspect");
  // Out of Inspect: another panel.
  w.doc().inspect.reset();
  // Which panel comes instead is left open; it just must not be Inspect's.
  EXPECT_NE(sj::subject(w.s, mem).subject.title, "Inspect");
}

}  // namespace props_analyses_test
