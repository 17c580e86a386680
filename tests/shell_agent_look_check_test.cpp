// Look lines on parts, features, faces, configurations and units, and the check command with the health
// line, through the agent intake on a design the kernel builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/agent_window.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_check.hpp"
#include "tarnel_fe/state/agent_look.hpp"

namespace shell_agent_look_check_test {
namespace {

namespace agent = tarnel_fe::state::agent;
namespace check = tarnel_fe::state::agent_check;
using agent::Reply;
using ombric_part::part::Rgb;
using Window = agent_support::AgentWindow;

constexpr const char* kSketch = "part.sketch plane=Top";
// $1 is the sketch made by the first line of the call, so kSketch has to lead.
constexpr const char* kExtrude = "part.extrude profile=$1 depth=10 mm";

// Writes a feature id the way the lines take it: 3 becomes "f3".
std::string f(std::uint64_t id) { return "f" + std::to_string(id); }

// Two blocks apart from each other, each a part of its own.
struct TwoParts : Window {
  // Ids as the lines take them: parts start with b, features with f. a and b stay empty if the
  // setup didn't give two bodies.
  std::string a, b, sketch, block;
  // Uses EXPECT because a fatal gtest check returns from its function and can't be used in a
  // constructor. A test that needs the parts therefore asserts that a isn't empty before it goes
  // on.
  TwoParts() {
    // The squares span x from 0 to 20 and from 50 to 70. The gap of 30 mm keeps them apart, so a
    // single extrude yields two bodies from one feature.
    const Reply made = call({"do", kSketch, "sketch.rectangle corner=0,0 width=20 mm height=20 mm",
                             "sketch.rectangle corner=50,0 width=20 mm height=20 mm", kExtrude});
    EXPECT_EQ(made.code, 0) << made.text;
    const auto& keys = part().results.back().body_keys;
    EXPECT_EQ(keys.size(), 2u);
    if (keys.size() == 2) {
      a = "b" + keys[0].display();
      b = "b" + keys[1].display();
    }
    sketch = f(part().state.features[0].id);
    block = f(part().state.features[1].id);
  }
};

// A colour word is matched whatever its case, with spaces around it or "look" behind it. The words
// for no colour are a valid answer of their own and not an error.
TEST(AgentLookColours, WordsNamesMaterialsAndHexAgainstTheTable) {
  namespace look = tarnel_fe::state::agent_look;
  struct Case {
    std::string word;
    // nullopt means that the colour is taken away.
    std::optional<Rgb> colour;
  };
  const std::vector<Case> cases = {
      {"Red", Rgb{0xd2, 0x3b, 0x30}},
      {"red look", Rgb{0xd2, 0x3b, 0x30}},
      {"#D23B30", Rgb{0xd2, 0x3b, 0x30}},
      {"#d23b30", Rgb{0xd2, 0x3b, 0x30}},
      {"PETG", Rgb{0xc9, 0xd9, 0xe0}},
      {"PETG look", Rgb{0xc9, 0xd9, 0xe0}},
      {"  brown ", Rgb{0x8a, 0x5a, 0x3b}},
      {"stainless steel", Rgb{0xa4, 0xab, 0xb2}},
      {"DEFAULT", std::nullopt},
      {"none", std::nullopt},
      {"Off", std::nullopt},
  };
  for (const auto& c : cases) {
    // Two layers: the outer one says whether the word was understood, the inner one is the colour
    // or none. "Off" gives a good outer value with an empty colour inside; "redd" fails at the
    // outer one.
    const auto got = look::colour(c.word);
    ASSERT_TRUE(got) << c.word << ": " << got.error();
    EXPECT_EQ(*got, c.colour) << c.word;
  }
  const std::string reason =
      "white, black, red, orange, yellow, green, blue, purple, pink, brown, a material's look (PETG look), #rrggbb or "
      "none \u00b7 no transparency in OMBRIC";
  // Eight digits would add transparency, g isn't a hex digit, "look" has no name before it, and a
  // near miss such as "redd" isn't corrected. The refusal repeats the word as typed.
  for (const std::string bad : {"#d23b30ff", "#12345g", "look", "redd"})
    EXPECT_EQ(look::colour(bad).error(), "colour=" + bad + ": " + reason) << bad;
}

// Runs a table of lines in order on one design, then checks what they left, then sets colour,
// material, making process and names. The cases share state, so moving or adding one that lands
// can change the end result.
TEST(AgentLookLines, PartsAreHiddenShownColouredAndRenamed) {
  TwoParts w;
  // Stops here if the setup didn't make two parts; the keys below are parsed from these ids and
  // dereferenced without a check.
  ASSERT_FALSE(w.a.empty());
  // Drops the leading b and parses the rest, so "b2.0" is read as "2.0".
  const auto key = [&](const std::string& b) { return *ombric_part::feature::BodyKey::parse(b.substr(1)); };
  struct Case {
    std::string line;
    std::string answer;  // the change words after "ok @n Bracket \"…\": ", or the whole refusal
  };
  // The names are read before the first line runs, from the design as it was built.
  const std::string one = w.part().part_name(key(w.a));
  // Of the visibility lines for parts, the isolate of b is the last to land; the refused ones
  // after it must leave that standing. An empty piece between commas is skipped by body.hide, so
  // ids=a,,b hides two. all=yes isn't all=true, so the line counts as one without ids.
  const std::vector<Case> cases = {
      {"body.hide ids=" + w.a + ",," + w.b, "Hide 2 parts"},
      {"body.unhide ids=" + w.a, "Show " + std::string("'") + one + "'"},
      {"body.show all=true", "Show all parts"},
      {"body.isolate id=" + w.b, "Show only '" + w.part().part_name(key(w.b)) + "'"},
      {"body.show all=yes",
       "refused: line 1 of 1: body.show needs ids= \u00b7 nothing changed\nnext: ombric help body.show"},
      {"body.hide ids=" + w.block, "refused: line 1 of 1: " + w.block +
                                       " is a feature, not a part: show parts lists the parts (b2.0) \u00b7 nothing "
                                       "changed\nnext: ombric help body.hide"},
      {"body.colour id=" + w.a,
       "refused: line 1 of 1: body.colour needs color= \u00b7 nothing changed\nnext: ombric help body.colour"},
      {"body.make id=" + w.a + " make=steal",
       "refused: line 1 of 1: make=steal: print, machine or buy \u00b7 nothing changed\nnext: ombric help body.make"},
      {"feature.hide ids=Top",
       "refused: line 1 of 1: Top is an origin plane, not a feature: ombric view plane Top off \u00b7 nothing "
       "changed\nnext: ombric help feature.hide"},
      {"feature.show ids=" + w.a, "refused: line 1 of 1: " + w.a + " is a part: body.show ids=" + w.a +
                                      " \u00b7 nothing changed\nnext: ombric help "
                                      "feature.show"},
      {"feature.hide ids=" + w.sketch, "Hide 'Sketch 1'"},
      {"config.suppress id=" + w.block,
       "refused: line 1 of 1: config.suppress works in a configuration: config.use name=\u2026 first \u00b7 nothing "
       "changed\nnext: ombric help config.suppress"},
      {"design.units units=mm", "no change"},
      {"design.units units=in",
       "refused: line 1 of 1: Units are chosen before a design's first feature \u00b7 this one has 2, whose sizes "
       "would "
       "change with them \u00b7 nothing changed\nnext: ombric help design.units"},
      {"design.units units=ft",
       "refused: line 1 of 1: units=ft: mm, cm, m or in \u00b7 nothing changed\nnext: ombric help design.units"},
      {"config.add name=Default",
       "refused: line 1 of 1: Default is a configuration already \u00b7 pick another name \u00b7 nothing "
       "changed\nnext: "
       "ombric help config.add"},
  };
  for (const auto& c : cases) {
    const Reply reply = w.call({"do", c.line});
    // Refusals are compared in full. Answers that land carry a revision and a label in front, so
    // those are matched by their ending.
    if (c.answer.starts_with("refused: ")) {
      EXPECT_EQ(reply.text, c.answer) << c.line;
      continue;
    }
    ASSERT_EQ(reply.code, 0) << c.line << ": " << reply.text;
    // The unit it has already: done, and nothing changed.
    if (c.answer == "no change")
      EXPECT_TRUE(reply.text.starts_with("no change: Bracket is as it was @")) << reply.text;
    else
      EXPECT_TRUE(reply.text.ends_with("\": " + c.answer)) << c.line << ": " << reply.text;
  }
  // What the lines left: b isolated, a hidden; the sketch hidden.
  EXPECT_FALSE(w.part().is_body_visible(key(w.a)));
  // Still visible after the refused body lines that followed the isolate.
  EXPECT_TRUE(w.part().is_body_visible(key(w.b)));

  // Colours, materials, the making process and names land on the part's record.
  const Reply set = w.call({"do", "-l", "Look", "body.color id=" + w.a + " colour=red look",
                            "body.material id=" + w.b + " material=petg", "body.make id=" + w.b + " make=BUY",
                            "body.rename id=" + w.b + " name=Lid", "feature.colour id=" + w.block + " color=#2F6FD6"});
  ASSERT_EQ(set.code, 0) << set.text;
  // The feature a look line changed leads its words.
  EXPECT_TRUE(set.text.ends_with(", ~" + w.block + " Colour \u00b7 Extrude 1")) << set.text;
  // "red look" ends up as the same colour the table test expects for "Red".
  EXPECT_EQ(w.part().body_color(key(w.a)), (Rgb{0xd2, 0x3b, 0x30}));
  const auto& records = w.part().state.part_records.get();
  ASSERT_TRUE(records.contains(key(w.b)));
  EXPECT_EQ(records.at(key(w.b)).name, "Lid");
  // Given as BUY and petg, stored as Buy and PETG: the words are matched whatever their case, and
  // the material keeps the table's spelling.
  EXPECT_EQ(records.at(key(w.b)).make, ombric_part::parts::Make::Buy);
  // Fatal because the material is optional and is dereferenced on the next line.
  ASSERT_TRUE(records.at(key(w.b)).material);
  EXPECT_EQ(records.at(key(w.b)).material->name, "PETG");
  // Names are compared without regard to case, so "lid" clashes with the "Lid" that the other part
  // got above.
  EXPECT_EQ(w.call({"do", "body.rename id=" + w.a + " name=lid"}).code, 2) << "a name another part has";
  // Configurations: suppress in one, rename it; the design table.
  ASSERT_EQ(w.call({"do", "config.add name=Short", "config.suppress id=" + w.block}).code, 0);
  // Suppression is kept under the configuration's name. The same call added Short and suppressed
  // in it with no config.use between, so adding a configuration also puts it in use.
  EXPECT_TRUE(w.part().state.config_suppressed.get().at("Short").contains(w.part().state.features[1].id));
  EXPECT_EQ(w.call({"do", "config.rename name=Short to= Default"}).code, 2);
  // Works from the name Short, which shows that the refused rename before it left the
  // configuration alone.
  const Reply renamed = w.call({"do", "config.rename name=Short to=Compact"});
  EXPECT_TRUE(renamed.text.ends_with(": Rename configuration 'Short' -> 'Compact'")) << renamed.text;
  // A move to where the feature is already.
  EXPECT_EQ(
      w.call({"do", "feature.move id=" + w.block + " end=true"}).text,
      "refused: line 1 of 1: " + w.block + " is there already \u00b7 nothing changed\nnext: ombric help feature.move");
}

// One part: named in the labels, and its feature stands for it; a key mark goes only with on=false.
TEST(AgentLookLines, AOnePartDesign) {
  Window w;
  // The block gives the design its single part; the parameter is for the key marks further down.
  ASSERT_EQ(w.call({"do", kSketch, "sketch.rectangle corner=0,0 width=20 mm height=20 mm", kExtrude,
                    "param.add name=Wall value=3 mm"})
                .code,
            0);
  const std::string block = f(w.part().state.features[1].id);
  const auto key = w.part().results.back().body_keys.front();
  const std::string name = w.part().part_name(key);
  // With one part, the feature's id is taken for it. The same line on the design with two parts is
  // refused, since a feature is not a part there.
  const Reply hidden = w.call({"do", "body.hide ids=" + block});
  EXPECT_TRUE(hidden.text.ends_with(": Hide '" + name + "'")) << hidden.text;
  EXPECT_FALSE(w.part().is_body_visible(key));
  // all=true names the part when there is one to show; with two it says "Show all parts".
  const Reply shown = w.call({"do", "body.show all=true"});
  EXPECT_TRUE(shown.text.ends_with(": Show '" + name + "'")) << shown.text;
  // Copies the names into strings, so the result doesn't depend on the part and can be compared
  // with a plain list.
  const auto keys = [&] {
    std::vector<std::string> out;
    for (const auto k : w.part().key_params()) out.emplace_back(k);
    return out;
  };
  // Without on= the line sets the mark.
  ASSERT_EQ(w.call({"do", "param.key name=Wall"}).code, 0);
  EXPECT_EQ(keys(), std::vector<std::string>{"Wall"});
  // False with a capital isn't read as the word that clears the mark, so the line asks for a mark
  // Wall already has.
  EXPECT_TRUE(w.call({"do", "param.key name=Wall on=False"}).text.starts_with("no change: ")) << "False is not false";
  EXPECT_EQ(keys(), std::vector<std::string>{"Wall"});
  const Reply off = w.call({"do", "param.key name=Wall on=false"});
  EXPECT_TRUE(off.text.ends_with(": Wall is no longer a key parameter")) << off.text;
  EXPECT_TRUE(keys().empty());
}

// Units can change here because the design has no feature yet; with two features the same kind of
// line is refused. The face line shows that an origin plane doesn't pass for a face.
TEST(AgentLookLines, UnitsOfAnEmptyDesignAndAFaceColour) {
  Window w;
  const Reply units = w.call({"do", "design.units units=IN"});
  ASSERT_EQ(units.code, 0) << units.text;
  EXPECT_TRUE(units.text.ends_with(": Units mm -> in")) << units.text;
  EXPECT_EQ(w.part().state.meta.units, ombric_part::feature::LengthUnit::Inch);
  EXPECT_EQ(
      w.call({"do", "face.colour face=Top colour=red"}).text,
      "refused: line 1 of 1: face=Top: a face (r ids from find) \u00b7 nothing changed\nnext: ombric help face.colour");
}

// ---- check ----

TEST(AgentCheck, NewAndPreExistingAgainstTheSessionsFirstWrite) {
  Window w;
  // Never written to by this session: no baseline, so every problem is pre-existing.
  ASSERT_EQ(w.call({"do", "param.add name=Gap value=1 mm"}, "claude", "other").code, 0);
  // The parameter came from the session named "other", while this call uses the default one.
  // Pre-existing problems alone still answer "ok", with a hint towards -v.
  EXPECT_EQ(w.call({"check"}).text, "ok: 0 new, 1 pre-existing (orphan)\nnext: ombric check -v");
  // With -v the problems are listed, the pre-existing ones marked "old", and the hint goes away.
  EXPECT_EQ(w.call({"check", "-v"}).text, "ok: 0 new, 1 pre-existing (orphan)\nold orphan  Gap: nothing uses it");
  // A category that doesn't exist isn't refused; it just matches no problem. An id that isn't in
  // the design behaves the same way below.
  EXPECT_EQ(w.call({"check", "--only", "bogus"}).text, "ok: no problems");
  EXPECT_EQ(w.call({"check", "Gap"}).text, "ok: 0 new, 1 pre-existing (orphan)\nnext: ombric check -v");
  EXPECT_EQ(w.call({"check", "f12"}).text, "ok: no problems");

  // This session draws a sketch nothing uses: new against the part before its first write.
  const Reply drew = w.call({"do", kSketch, "sketch.circle center=0,0 r=5 mm"});
  ASSERT_EQ(drew.code, 0) << drew.text;
  // Unused and under-defined sketches stay out of the health line.
  EXPECT_EQ(drew.text.find("health:"), std::string::npos) << drew.text;
  const std::string sketch = f(w.part().state.features[0].id);
  const Reply checked = w.call({"check", "-v"});
  // One circle brings two problems, as it is under defined and no feature uses it. Gap stays
  // pre-existing because it was there before this session's first write.
  EXPECT_TRUE(checked.text.starts_with("check: 2 new (sketch, orphan), 1 pre-existing (orphan)\n")) << checked.text;
  EXPECT_NE(checked.text.find("\nnew sketch  " + sketch + " Sketch 1: Under defined"), std::string::npos)
      << checked.text;
  EXPECT_NE(checked.text.find("\nnew orphan  " + sketch + " Sketch 1: no feature uses it"), std::string::npos);
  // The first 22 characters end at the comma after the new problems, so the pre-existing count is
  // left open. The orphan is filtered out and one of the two new problems remains.
  EXPECT_EQ(w.call({"check", "--only", "sketch,build"}).text.substr(0, 22), "check: 1 new (sketch),");
  // --since a revision not kept names it as typed; it wins over --last.
  EXPECT_EQ(w.call({"check", "--since", "@7", "--last"}).text,
            "refused: @7 isn't a step this session saw on Bracket\nnext: ombric check, or ombric tree to see the @rev");
  // @1 is the design after the other session's parameter and before the sketch, so both of the
  // sketch's problems are new against it.
  EXPECT_EQ(w.call({"check", "--since", "@1"}).text.substr(0, 12), "check: 2 new");
}

// One parameter drives the depth, so setting it breaks the extrude, mends it and breaks it again
// without touching the feature. Each check depends on which write was the latest, so the calls
// must stay in this order.
TEST(AgentCheck, AWriteThatBreaksAFeatureIsNewAndTheHealthLineSaysSo) {
  Window w;
  const Reply made = w.call({"do", kSketch, "sketch.rectangle corner=0,0 width=60 mm height=40 mm", kExtrude,
                             "param.add name=Depth value=10 mm"});
  ASSERT_EQ(made.code, 0) << made.text;
  // Copied out, because the calls below change the feature list.
  const std::uint64_t block = w.part().state.features[1].id;
  // From here on the depth follows the parameter, and a set on Depth rebuilds the extrude.
  ASSERT_EQ(w.call({"do", "feature.edit id=" + f(block) + " depth=Depth"}).code, 0);
  // Against the part before the latest write: the rectangle was as under defined then.
  EXPECT_EQ(w.call({"check", "--last"}).text, "ok: 0 new, 1 pre-existing (sketch)\nnext: ombric check -v");
  // Against the empty part before the session's first write, the sketch is new.
  EXPECT_TRUE(w.call({"check"}).text.starts_with("check: 1 new (sketch), 0 pre-existing")) << w.call({"check"}).text;
  // A depth of nothing fails the extrude.
  const Reply broke = w.call({"set", "Depth=0 mm"});
  // A write that breaks a feature still lands with code 0. The failure is told in the health line,
  // and undo is offered as the way back.
  ASSERT_EQ(broke.code, 0) << broke.text;
  const std::string head = "\nhealth: +build " + f(block) + " ";
  EXPECT_NE(broke.text.find(head), std::string::npos) << broke.text;
  EXPECT_TRUE(broke.text.ends_with("\nnext: ombric undo, or fix it (ombric check -v)")) << broke.text;
  // The latest write is the set to 0 mm, so the baseline is the part while it still built.
  EXPECT_TRUE(w.call({"check", "--last"}).text.starts_with("check: 1 new (build)")) << w.call({"check", "--last"}).text;
  // A kind word selects as an id does; the print check keeps only its own kind.
  EXPECT_EQ(w.call({"check", "build"}).text, "check: 1 new (build), 0 pre-existing\nnext: ombric check -v");
  // What the print check itself finds isn't fixed here; the test asks that neither of the other
  // kinds slips through the filter.
  const auto printed = w.call({"check", "--only", "print", "-v"}).text;
  EXPECT_EQ(printed.find("build"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("sketch"), std::string::npos) << printed;
  // Mending it clears it.
  const Reply mended = w.call({"set", "Depth=12 mm"});
  // Ending at "-1 cleared" means that one problem went away and nothing was listed after it.
  EXPECT_TRUE(mended.text.ends_with("\nhealth: -1 cleared")) << mended.text;
  // With the health line off, nothing is added.
  ASSERT_EQ(w.call({"mode", "--health", "off"}).code, 0);
  // The same value that brought a health line before, now without one.
  EXPECT_EQ(w.call({"set", "Depth=0 mm"}).text.find("health:"), std::string::npos);
}

// The short count that goes into the answers, and the cap on how many problems -v lists.
TEST(AgentCheck, CountedAndTheTwentyLineLimit) {
  using check::Problem;
  EXPECT_EQ(check::counted({}), "");
  // The third field is the kind that gets counted. A kind seen once stands without a number, and
  // the leading space lets the text be appended straight to "2 new"; an empty list adds nothing at
  // all.
  EXPECT_EQ(check::counted({{"a", "", "build"}, {"b", "", "orphan"}, {"c", "", "orphan"}, {"d", "", "warn"}}),
            " (build, orphan x2, warn)");
  Window w;
  std::vector<std::string> words = {"do"};
  // Values from 0 to 24 mm, none of them used by anything, so one call leaves 25 orphans.
  for (int i = 0; i < 25; ++i)
    words.push_back("param.add name=P" + std::to_string(i) + " value=" + std::to_string(i) + " mm");
  ASSERT_EQ(w.call(words).code, 0);
  const Reply listed = w.call({"check", "-v"});
  std::vector<std::string> lines;
  // Running up to and including the size picks up the last line, which has no newline behind it.
  // For "a\nb" the starts are 0 and 2; then at becomes 4, past the size of 3, and the loop ends.
  // min turns a find without a result into the end of the text.
  for (std::size_t at = 0; at <= listed.text.size();) {
    const std::size_t nl = std::min(listed.text.find('\n', at), listed.text.size());
    lines.push_back(listed.text.substr(at, nl - at));
    at = nl + 1;
  }
  // The heading, 20 problems and the closing line make 22; 25 - 20 leaves the "+5 more".
  ASSERT_EQ(lines.size(), 22u) << listed.text;
  EXPECT_EQ(lines.front(), "check: 25 new (orphan x25), 0 pre-existing");
  EXPECT_EQ(lines.back(), "+5 more \u00b7 --only <category>");
  // Indexes 1 to 20 are the listed problems, between the heading and the closing line.
  for (std::size_t i = 1; i < 21; ++i) EXPECT_TRUE(lines[i].starts_with("new orphan  P")) << lines[i];
}

TEST(AgentCheck, HealthDeltaLeavesOutUnusedThingsAndUnderDefinedSketches) {
  // The part's own problem lists against the delta: what was added and what was cleared.
  Window w;
  // Taken before the write and kept apart from the window's part, so that it can serve as the
  // "before" side.
  const ombric_part::part::Part empty = w.part().detached();
  ASSERT_EQ(w.call({"do", "param.add name=Gap value=1 mm", kSketch, "sketch.circle center=0,0 r=5 mm"}).code, 0);
  const ombric_part::part::Part drawn = w.part().detached();
  // Shows that the drawn part does have problems. Without this, the empty deltas below could pass
  // just because there was nothing to leave out.
  EXPECT_FALSE(check::problems(drawn, false).empty());
  // nullopt means there is no health line to print: an unused parameter and an unused, under
  // defined sketch don't count for it.
  EXPECT_EQ(check::health_delta(empty, drawn), std::nullopt);
  // A part against itself has no difference, even though it has problems.
  EXPECT_EQ(check::health_delta(drawn, drawn), std::nullopt);
}

}  // namespace
}  // namespace shell_agent_look_check_test
