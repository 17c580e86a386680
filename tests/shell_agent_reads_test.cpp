// The agent's read commands on a part the kernel builds: find, show, tree and diff through the intake,
// and the refusals of an assembly that has no file yet.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/agent_window.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_reads.hpp"

namespace shell_agent_reads_test {
namespace {

namespace agent = tarnel_fe::state::agent;
using agent::Reply;
using Window = agent_support::AgentWindow;

// The lines of one do call run together. "$1" in kExtrude stands for what the first line of the
// same call made, so kSketch has to lead the call or the extrude gets another profile.
constexpr const char* kSketch = "part.sketch plane=Top";
constexpr const char* kRectangle = "sketch.rectangle corner=0,0 width=60 mm height=40 mm";
constexpr const char* kExtrude = "part.extrude profile=$1 depth=10 mm";

// Splits at each newline and keeps empty pieces: "a\nb" gives two entries, an empty text gives one
// empty entry, and a closing newline adds an empty last entry. A size of 1 therefore doesn't prove
// that a reply held text. The loop runs while at <= size so that the piece after the last newline
// is still taken.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= text.size();) {
    // find gives npos when no newline is left. Capping it at the size makes the last piece end
    // with the text and puts at one past the size, which ends the loop.
    const std::size_t nl = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// A 60 × 40 × 10 block on its sketch, made by one call.
struct Block : Window {
  // The ids as the agent writes them, such as "f" and the feature's number. They are read from the
  // model after the build, so the tests don't depend on how the kernel numbers features.
  std::string sketch, block;
  Block() {
    const Reply made = call({"do", kSketch, kRectangle, kExtrude});
    // EXPECT, because gtest's ASSERT macros return from the enclosing function and can't be used
    // in a constructor.
    EXPECT_EQ(made.code, 0) << made.text;
    // The call has three lines but makes two features: the rectangle goes into the sketch, so
    // index 1 is the extrude.
    sketch = "f" + std::to_string(part().state.features[0].id);
    block = "f" + std::to_string(part().state.features[1].id);
  }
};

// Checks find by words, by feature and at its row limit. The counts all come from the same block:
// two caps, one row for the four sides and twelve edges.
TEST(AgentFind, WordsFeaturesFacesAndTheLimit) {
  Block w;
  // Case and inner words: "ext" is found in the extrude's row.
  const Reply ext = w.call({"find", "EXT"});
  ASSERT_EQ(ext.code, 0) << ext.text;
  EXPECT_TRUE(ext.text.starts_with(w.block + " Extrude 1")) << ext.text;
  // Faces get r ids; the same search again gives the same ones.
  const Reply faces = w.call({"find", "cap"});
  ASSERT_EQ(faces.code, 0) << faces.text;
  // Compares whole replies, so a second search that handed out new r ids or changed the row order
  // would fail here.
  EXPECT_EQ(w.call({"find", "cap"}).text, faces.text);
  const auto rows = lines_of(faces.text);
  EXPECT_EQ(rows.size(), 2u) << faces.text;
  std::set<std::string> ids;
  for (const auto& row : rows) {
    EXPECT_TRUE(row.starts_with("r")) << row;
    EXPECT_NE(row.find(" face "), std::string::npos) << row;
    ids.insert(row.substr(0, row.find(' ')));
  }
  // The set drops duplicates, so equal sizes mean that the two caps carry two different ids.
  EXPECT_EQ(ids.size(), rows.size()) << "one id a face";
  // The four sides share one description: one row. With the twelve edges (their labels name their faces)
  // that is fifteen rows: ten, and the line of the five left out.
  const auto face_rows = lines_of(w.call({"find", "face"}).text);
  ASSERT_EQ(face_rows.size(), 11u);
  EXPECT_EQ(face_rows.back(), "+5 more \u00b7 narrow it with words (face, edge, top)");
  EXPECT_EQ(std::ranges::count_if(face_rows,
                                  [](const std::string& r) { return r.find(" side of a line") != std::string::npos; }),
            1);
  // Twelve edges: ten rows and the line of the two left out.
  const auto edges = lines_of(w.call({"find", "edge"}).text);
  ASSERT_EQ(edges.size(), 11u);
  EXPECT_EQ(edges.back(), "+2 more \u00b7 narrow it with words (face, edge, top)");
  // The generic body words list every part.
  const auto parts = lines_of(w.call({"find", "parts"}).text);
  ASSERT_EQ(parts.size(), 1u);
  // A part's id is built from the number of the feature that made it: substr(1) drops the "f", so
  // a block f2 would give "b2.0".
  EXPECT_TRUE(parts[0].starts_with("b" + w.block.substr(1) + ".0 part ")) << parts[0];
  EXPECT_EQ(w.call({"find", "zzqx"}).text, "nothing matches");
  // What one feature made: its faces and edges, never bodies or features.
  const auto made = lines_of(w.call({"find", "--of", w.block}).text);
  // The same fifteen rows as the word search for faces, but with --of they all come back: the cut
  // at ten rows and its "more" line don't apply here.
  EXPECT_EQ(made.size(), 15u);
  for (const auto& row : made) EXPECT_TRUE(row.starts_with("r")) << row;
  // A sketch: its curves, narrowed by words.
  const auto curves = lines_of(w.call({"find", "--of", w.sketch, "line"}).text);
  // The rectangle is four lines. Each has the sketch's id in front of its own, as in "f1.e3",
  // which is the form show takes for a member.
  ASSERT_EQ(curves.size(), 4u);
  for (const auto& row : curves) EXPECT_TRUE(row.starts_with(w.sketch + ".e")) << row;
  // One refused call: its words and the full reply, so that a change in the wording or in the
  // suggested next command shows up. The last word labels a failure.
  struct Refusal {
    std::vector<std::string> words;
    std::string text;
  };
  // An id that isn't on the design gets the same answer whatever its first letter. A word of one
  // space counts as no words at all, so it is refused like a bare find.
  for (const auto& [words, text] : std::vector<Refusal>{
           {{"find", "--of", "f99"}, "refused: No feature f99 on this design\nnext: ombric tree"},
           {{"find", "--of", "x12"}, "refused: No feature x12 on this design\nnext: ombric tree"},
           {{"find"},
            "refused: find needs words, or --of a feature\nnext: ombric find top face Base, or ombric find --of f13"},
           {{"find", " "},
            "refused: find needs words, or --of a feature\nnext: ombric find top face Base, or ombric find --of f13"},
       })
    EXPECT_EQ(w.call(words).text, text) << words.back();
}

// Walks show through each kind of id on one block, reading ids out of earlier replies and passing
// them back in. The steps depend on each other: the parameter must exist before the extrude uses
// it, and find must give an r id before show can take it.
TEST(AgentShow, FeaturesMembersPartsParametersAndFaces) {
  Block w;
  ASSERT_EQ(w.call({"do", "param.add name=Deep value=10 mm"}).code, 0);
  // The depth stays 10 mm and only its source changes, from a plain value to the parameter. The
  // geometry is the same as before, so the size and volume checks further down still hold.
  ASSERT_EQ(w.call({"do", "feature.edit id=" + w.block + " depth=Deep"}).code, 0);
  const auto shown = lines_of(w.call({"show", w.block}).text);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_TRUE(shown[0].starts_with(w.block + " Extrude 1")) << shown[0];
  EXPECT_TRUE(shown[0].ends_with(" by Claude")) << shown[0];
  // Matches the end of the line only. The field shows its value first and the parameter it comes
  // from after the equals sign.
  EXPECT_NE(std::ranges::find_if(shown, [](const std::string& l) { return l.ends_with(" 10mm = Deep"); }), shown.end())
      << w.call({"show", w.block}).text;
  EXPECT_EQ(shown.back(), "  uses " + w.sketch);
  // The sketch: hidden once used, its definition and its four lines, and who uses it.
  // Its two dimensions as fields, its definition, its four lines, and who uses it.
  const auto sketch = lines_of(w.call({"show", w.sketch}).text);
  // The nine lines are the heading, two dimensions, the definition, four curves and the user. The
  // fixed indexes below rest on this order, which is why the size is an ASSERT.
  ASSERT_EQ(sketch.size(), 9u) << w.call({"show", w.sketch}).text;
  EXPECT_EQ(sketch[0], w.sketch + " Sketch 1 hidden by Claude");
  // A dimension field: its value and what it measures; as a member, its kind and value.
  ASSERT_TRUE(sketch[1].starts_with("  d")) << sketch[1];
  EXPECT_NE(sketch[1].find(" 60mm "), std::string::npos) << sketch[1];
  // Member rows are indented by two spaces, so the search for the closing space starts at 2 and
  // the length loses 2. In "  d5 ..." the space is found at 4, which leaves "d5".
  const std::string dimension = sketch[1].substr(2, sketch[1].find(' ', 2) - 2);
  const Reply member = w.call({"show", w.sketch + "." + dimension});
  EXPECT_TRUE(member.text.starts_with(w.sketch + "." + dimension + " ")) << member.text;
  // Shown as a member, the dimension ends in the bare number, while its row under the sketch reads
  // "60mm".
  EXPECT_TRUE(member.text.ends_with(" 60")) << member.text;
  EXPECT_EQ(sketch[3], "  under defined \u00b7 2 dof");
  EXPECT_TRUE(sketch[4].ends_with(" line 0,0 -> 60,0 len 60")) << sketch[4];
  EXPECT_EQ(sketch.back(), "  used by " + w.block);
  const std::string curve = sketch[4].substr(2, sketch[4].find(' ', 2) - 2);
  // A curve shown alone gives its row from the sketch's listing again, without the indent and with
  // the sketch's id and a dot in front.
  EXPECT_EQ(w.call({"show", w.sketch + "." + curve}).text, w.sketch + "." + sketch[4].substr(2));
  EXPECT_EQ(w.call({"show", w.sketch + ".e999"}).code, 2) << "no such curve: the word goes on to the id lookup";
  // The part: its size, volume, material and centre.
  const Reply parts = w.call({"show", "parts"});
  // 60 × 40 × 10 is 24000 mm3, or 24 cm3. With the corner at 0,0 and the depth going up from the
  // plane, the centre is at half of each size: 30,20,5.
  EXPECT_NE(parts.text.find(" \u00b7 60x40x10 mm \u00b7 24 cm3 \u00b7 no material \u00b7 cg 30,20,5"),
            std::string::npos)
      << parts.text;
  EXPECT_EQ(w.call({"show", "Deep"}).text, "Deep = 10 mm\n  used by " + w.block);
  // A face found, then shown with its readout; several ids answer in order.
  const std::string top = lines_of(w.call({"find", "face"}).text).front();
  // The id is all that comes before the row's first space, however many digits it has.
  const std::string r = top.substr(0, top.find(' '));
  const Reply both = w.call({"show", r, "Deep"});
  EXPECT_TRUE(both.text.starts_with(r + " face ")) << both.text;
  EXPECT_TRUE(both.text.ends_with("\nDeep = 10 mm\n  used by " + w.block)) << both.text;
  // A plane made with the design answers too. Its id and its name are the same word, so the row
  // reads "Top Top".
  EXPECT_EQ(w.call({"show", "Top"}).text, "Top Top");
  // One refused id refuses the whole call.
  const Reply third = w.call({"show", w.block, "Deep", "r99"});
  // Two good ids come before the unknown one, and still the reply holds nothing about the extrude:
  // the ids are all resolved before any text is given out.
  EXPECT_EQ(third.code, 2);
  EXPECT_TRUE(third.text.ends_with("\nnext: ombric tree, or ombric find <words>")) << third.text;
  EXPECT_EQ(third.text.find("Extrude"), std::string::npos) << third.text;
  EXPECT_EQ(w.call({"show"}).text, "refused: show needs ids\nnext: ombric show f5 r7 Wall");
}

// Field values: lengths in millimetres, angles stored in radians in degrees, with no space before the unit.
TEST(AgentShow, FieldValuesReadInMillimetresAndDegrees) {
  Window w;
  const Reply made = w.call({"do", kSketch, "sketch.rectangle corner=10,0 width=20 mm height=10 mm",
                             "part.revolve profile=$1 axis=Y angle=90"});
  ASSERT_EQ(made.code, 0) << made.text;
  ASSERT_EQ(w.call({"do", kSketch, "sketch.rectangle corner=-60,0 width=20 mm height=10 mm",
                    "part.extrude profile=$1 depth=20 mm"})
                .code,
            0);
  // Two calls of two features each: 0 is the first sketch, 1 the revolve, 2 the second sketch and
  // 3 the extrude. The second rectangle spans x from -60 to -40, clear of the revolve, which
  // reaches no further than 30 from its axis.
  const auto& features = w.part().state.features;
  ASSERT_EQ(features.size(), 4u);
  const auto shown = [&](std::size_t i) { return lines_of(w.call({"show", "f" + std::to_string(features[i].id)}).text); };
  // Looks for a whole line, indent included, so "20 mm" with a space or a value in other units
  // wouldn't pass.
  const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
  };
  const auto revolve = shown(1);
  EXPECT_TRUE(has(revolve, "  angle 90deg")) << w.call({"show", "f" + std::to_string(features[1].id)}).text;
  const auto extrude = shown(3);
  // The argument is called depth in the do line, but show names the field "distance".
  EXPECT_TRUE(has(extrude, "  distance 20mm")) << w.call({"show", "f" + std::to_string(features[3].id)}).text;
}

// Twenty of a sketch's curves are listed, and the count of the rest.
TEST(AgentShow, ASketchOfTwentyFiveCurves) {
  Window w;
  // Built as one call, the sketch first and then 25 lines drawn into it. Line i runs from 3i,0 to
  // 3i+1,5, so the next one starts 2 mm further along and no two share an end.
  std::vector<std::string> words = {"do", kSketch};
  for (int i = 0; i < 25; ++i)
    words.push_back("sketch.line from=" + std::to_string(3 * i) + ",0 to=" + std::to_string(3 * i + 1) + ",5");
  ASSERT_EQ(w.call(words).code, 0);
  const std::string sketch = "f" + std::to_string(w.part().state.features[0].id);
  const auto lines = lines_of(w.call({"show", sketch}).text);
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.find(" line ") != std::string::npos; }),
            20);
  // 25 curves less the 20 listed leaves 5. Nothing uses this sketch, so the count is the last
  // line, with no "used by" after it.
  EXPECT_EQ(lines.back(), "  +5 more \u00b7 show " + sketch + ".e<n>");
}

// With no body yet, show parts answers with a plain sentence, not with a refusal or an empty text.
TEST(AgentShow, NoPartsBeforeAnyBody) {
  Window w;
  EXPECT_EQ(w.call({"show", "parts"}).text, "no parts yet");
}

// Follows the chain of sketch, extrude and fillet through tree. The revision line of the first
// full tree is kept in at and used again once the rollback bar has moved.
TEST(AgentTree, RowsRollbackDepthAndSince) {
  Block w;
  // The inner find runs first and hands out the r id that the fillet takes. Three characters hold
  // an id of one or two digits; with one digit the third is the space that follows it.
  ASSERT_EQ(w.call({"do", "part.fillet edges=" + lines_of(w.call({"find", "edge"}).text).front().substr(0, 3) +
                              " radius=1 mm"})
                .code,
            0);
  const auto& features = w.part().state.features;
  ASSERT_EQ(features.size(), 3u);
  const std::string third = "f" + std::to_string(features[2].id);
  const auto rows = lines_of(w.call({"tree"}).text);
  // Three features and the revision line, which closes the reply.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].starts_with(w.sketch + " Sketch 1")) << rows[0];
  EXPECT_TRUE(rows[2].starts_with(third + " Fillet")) << rows[2];
  const std::string at = rows.back();
  EXPECT_EQ(at, "@" + std::to_string(w.part().revision));
  // Asked right after, since that revision: only the revision line.
  EXPECT_EQ(w.call({"tree", "--since", at}).text, at);
  // Users of the sketch: all of them, or only the direct ones.
  EXPECT_EQ(lines_of(w.call({"tree", w.sketch}).text).size(), 4u);
  // The fillet reaches the sketch only through the extrude. Depth 1 therefore gives one line fewer
  // than the full answer, and depth 2 already gives everything.
  EXPECT_EQ(lines_of(w.call({"tree", w.sketch, "--depth", "1"}).text).size(), 3u);
  EXPECT_EQ(lines_of(w.call({"tree", w.sketch, "--depth", "2"}).text).size(), 4u);
  // The rollback bar before the third feature.
  ASSERT_EQ(w.call({"do", "rollback.set before=" + third}).code, 0);
  // at is a copy of the line printed before the bar moved, so this asks what the rollback changed.
  const auto rolled = lines_of(w.call({"tree", "--since", at}).text);
  const auto all = lines_of(w.call({"tree"}).text);
  // The bar takes a row of its own: sketch, extrude, bar, fillet, revision. The fillet stays
  // listed below the bar.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[2], "-- rollback");
  // Since the earlier revision: the fillet no longer has a result.
  ASSERT_EQ(rolled.size(), 3u) << w.call({"tree", "--since", at}).text;
  EXPECT_EQ(rolled[0], "-- rollback");
  EXPECT_TRUE(rolled[1].starts_with(third)) << rolled[1];
  struct Refusal {
    std::vector<std::string> words;
    std::string text;
  };
  // "@99" has the right form but wasn't printed in this session, and "soon" isn't a revision at
  // all. Both get the same wording.
  for (const auto& [words, text] : std::vector<Refusal>{
           {{"tree", "f99"}, "refused: No f99 on this design\nnext: ombric tree"},
           {{"tree", "--since", "@99"},
            "refused: @99 isn't a step this session saw on Bracket\nnext: ombric tree, then use the @rev it shows"},
           {{"tree", "--since", "soon"},
            "refused: soon isn't a step this session saw on Bracket\nnext: ombric tree, then use the @rev it shows"},
       })
    EXPECT_EQ(w.call(words).text, text) << words.back();
}

// Builds two steps, one do call each, and then reads them back from every side. The three lines of
// the first call count as one step, which is why going back 3 is refused with "2 steps".
TEST(AgentDiff, FileStepsRevisionsAndOneStepOfTheLog) {
  Window w;
  EXPECT_EQ(w.call({"diff"}).text, "no changes");
  ASSERT_EQ(w.call({"do", kSketch, kRectangle, kExtrude}).code, 0);
  ASSERT_EQ(w.call({"do", "param.add name=Gap value=0.4 mm"}).code, 0);
  const std::string sketch = "f" + std::to_string(w.part().state.features[0].id);
  const std::string block = "f" + std::to_string(w.part().state.features[1].id);
  // A new feature is a row with a plus. A new parameter has no old value, so a dash stands before
  // the arrow.
  EXPECT_EQ(w.call({"diff"}).text, "+" + sketch + " Sketch 1\n+" + block + " Extrude\nGap - -> 0.4 mm");
  // A negative number after --of picks one step counted from the newest: -1 is the parameter
  // alone, -2 the sketch and extrude.
  EXPECT_EQ(w.call({"diff", "--of", "-1"}).text, "Gap - -> 0.4 mm");
  EXPECT_EQ(w.call({"diff", "--of", "-2"}).text, "+" + sketch + " Sketch 1\n+" + block + " Extrude");
  EXPECT_EQ(w.call({"diff", "--of", block}).text, "+" + block + " Extrude");
  EXPECT_EQ(w.call({"diff", "--of", "Gap", "--back", "1"}).text, "Gap - -> 0.4 mm");
  // Zero steps back compares the design with itself, which is allowed and finds nothing.
  EXPECT_EQ(w.call({"diff", "--back", "0"}).text, "no changes");
  EXPECT_EQ(w.call({"diff", "--back", "3"}).text, "refused: Bracket has 2 steps to go back\nnext: ombric log");
  EXPECT_EQ(w.call({"diff", "--back", "x"}).text, "refused: --back x: a number of steps\nnext: ombric log");
  EXPECT_EQ(
      w.call({"diff", "--of", "Nope"}).text,
      "refused: --of Nope: no feature or parameter Nope on Bracket, nor a step of log\nnext: ombric diff --of f12, "
      "--of Wall or --of -1 (ombric log)");
  // Against a revision an earlier tree printed.
  const std::string at = lines_of(w.call({"tree"}).text).back();
  // Comes after the tree that printed at, so the diff against that revision holds this one change:
  // 0.4 mm to 0.5 mm.
  ASSERT_EQ(w.call({"set", "Gap=0.5 mm"}).code, 0);
  EXPECT_EQ(w.call({"diff", "--rev", at}).text, "Gap 0.4 mm -> 0.5 mm");
  EXPECT_EQ(w.call({"diff", "--rev", "@99"}).text,
            "refused: @99 isn't a step this session saw on Bracket\nnext: ombric log, or ombric diff --back N");
}

// Takes one assembly tab through its stages: no file, a file but no engine, then an engine in
// place. Each stage has its own reply, and the order matters because each step adds to the state
// of the one before.
TEST(AgentReads, AnAssemblyWithoutAFileIsRefusedByEveryReadAndDo) {
  Window w;
  // The builder gives back an empty result, since the tests of an assembly need a tab and its id
  // but no built geometry.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  const auto id = w.s.tabs.back().id;
  // A null engine with a default Saved entry, whose path is empty, is an assembly that has no file
  // yet.
  w.s.assemblies[id] = nullptr;
  w.s.files.saved[id] = tarnel_fe::state::files::Saved{};
  const std::string refusal =
      "refused: Gearbox isn't saved yet. Save the assembly to get started\nnext: ask the user to save it (\u2318S)";
  // The same words follow every command, though "asm.fix" means nothing to tree or check. The
  // identical reply shows that the missing file is reported before a command looks at its own
  // words.
  for (const std::string word : {"do", "find", "show", "tree", "diff", "check"})
    EXPECT_EQ(w.call({word, "-d", "Gearbox", "asm.fix ids=c2"}).text, refusal) << word;
  // Saved but still opening: a do waits for it.
  w.s.files.saved[id].path = (w.dir.path / "gearbox.asm").string();
  EXPECT_EQ(w.call({"do", "-d", "Gearbox", "asm.fix ids=c2"}).text,
            "refused: Gearbox is still opening \u00b7 try again in a moment\nnext: ombric wait idle, then run this again");
  // Landed: a part line on it names its twin, an unknown word the assembly verbs.
  w.s.assemblies[id] = std::make_shared<tarnel_fe::engine::asm_::AsmDoc>(
      tarnel_fe::engine::asm_::AsmDoc::new_(w.dir.path.string(), "Gearbox"));
  // The refusal counts lines within the call, so a caller who sent several knows which one to
  // change.
  EXPECT_EQ(w.call({"do", "-d", "Gearbox", "asm.fix ids=c2", "body.hide ids=b2.0"}).text,
            "refused: line 2 of 2: body.hide works on a part; Gearbox is an assembly: asm.hide there\nnext: ombric do "
            "'asm.hide ids=c2,c3'");
  // No assembly verb is offered as a twin here, unlike for body.hide, so the hint leads to the
  // assembly's designs instead.
  EXPECT_EQ(
      w.call({"do", "-d", "Gearbox", "part.extrude profile=f1"}).text,
      "refused: line 1 of 1: part.extrude works on a part; Gearbox is an assembly\nnext: ombric do -d <one of its "
      "designs> '\u2026' (ombric tree names them), or ombric cmds --mode assembly");
  EXPECT_EQ(w.call({"do", "-d", "Gearbox", "asm.frob"}).text,
            "refused: line 1 of 1: no verb asm.frob on an assembly\nnext: ombric cmds --mode assembly");
  EXPECT_EQ(
      w.call({"set", "-d", "Gearbox", "Wall=3 mm"}).text,
      "refused: Gearbox is an assembly: its parameters are its designs'\nnext: ombric set -d <one of its designs> "
      "'Name=\u2026'");
  EXPECT_EQ(w.call({"check", "-d", "Gearbox"}).text, "ok: no problems");
}

// A saved assembly whose engine holds two placed parts, one inside a sub-assembly, and two mates.
TEST(AgentReads, AnAssemblysPartsAndMatesInTreeFindAndShow) {
  namespace asm_ = tarnel_fe::engine::asm_;
  Window w;
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  const auto id = w.s.tabs.back().id;
  auto engine = std::make_shared<asm_::AsmDoc>(asm_::AsmDoc::new_(w.dir.path.string(), "Gearbox"));
  w.s.assemblies[id] = engine;
  w.s.files.saved[id] = tarnel_fe::state::files::Saved{};
  w.s.files.saved[id].path = (w.dir.path / "gearbox.asm").string();
  // The facts are written by hand, so each reply below can be traced to the fields set here, with
  // no solver run needed.
  asm_::PartFact base, pin, inner;
  base.id = 1, base.path = {1}, base.name = "Base", base.design = "base", base.fixed = true;
  pin.id = 2, pin.path = {2}, pin.name = "Pin", pin.design = "pin", pin.hidden = true, pin.unheld = "nothing holds it";
  // A path of two ids puts this part inside another one. find by words lists it as c7, but tree
  // leaves it out, and show and find --of refuse it.
  inner.id = 7, inner.path = {3, 7}, inner.name = "Washer", inner.design = "washer", inner.free = 1;
  asm_::MateFact holds, off;
  holds.id = 1, holds.words = "Pin in Base", holds.kind = "concentric", holds.parts = {1, 2};
  off.id = 2, off.words = "Pin on Base", off.kind = "coincident", off.parts = {2}, off.suppressed = true;
  off.problem = "the faces are 2 mm apart";
  // The engine gets copies. Later changes have to go through engine->facts, as changing off would
  // no longer reach the window.
  engine->facts.parts = {base, pin, inner};
  engine->facts.mates = {holds, off};
  // tree prints this number as "3 free". It isn't summed from the parts, of which only the washer
  // has a free count set.
  engine->facts.tally = 3;
  const std::string m1 = "m1 Pin in Base (" + holds.kind_words() + ")";
  const std::string m2 = "m2 Pin on Base (" + off.kind_words() + ") suppressed FAILING the faces are 2 mm apart";
  // The row function is checked on its own first, so a failure here points at the wording and not
  // at tree or find.
  EXPECT_EQ(tarnel_fe::state::agent_asm::mate_row(off), m2);
  const std::string at = "@" + std::to_string(engine->revision().value_or(0));
  EXPECT_EQ(w.call({"tree", "-d", "Gearbox"}).text,
            "c1 Base (base) fixed\nc2 Pin (pin) held hidden UNHELD nothing holds it\n" + m1 + "\n" + m2 +
                "\n3 free \u00b7 " + at);
  // Words over every part the facts list, the inner one too, then the mates.
  EXPECT_EQ(w.call({"find", "-d", "Gearbox", "PIN"}).text, "c2 Pin (pin)\n" + m1 + "\n" + m2);
  EXPECT_EQ(w.call({"find", "-d", "Gearbox", "washer"}).text, "c7 Washer (washer)");
  EXPECT_EQ(w.call({"find", "-d", "Gearbox", "--of", "c7"}).text, "refused: No part c7 on Gearbox\nnext: ombric tree");
  EXPECT_EQ(w.call({"find", "-d", "Gearbox"}).text,
            "refused: find needs words, or --of a part\nnext: ombric find --of c2 hole");
  // The answers come in the order asked, the mate before the part. The pin is named in the parts
  // of both mates, so both rows stand under it, the suppressed one too.
  EXPECT_EQ(
      w.call({"show", "-d", "Gearbox", "m1", "c2"}).text,
      m1 + "\n  joins c1,c2\nc2 Pin (pin) at  \u00b7 held\n  " + m1 + "\n  " + m2 + "\n  unheld: nothing holds it");
  EXPECT_EQ(w.call({"show", "-d", "Gearbox", "m1", "c7"}).text, "refused: No c7 on Gearbox\nnext: ombric tree");
  EXPECT_EQ(w.call({"show", "-d", "Gearbox"}).text,
            "refused: show needs ids\nnext: ombric show c2 m3, or ombric show bom");
  // Check on the assembly: a session's first check counts the failing mate as there before.
  EXPECT_EQ(w.call({"check", "-d", "Gearbox", "-v"}).text, "ok: no problems");
  // A mate that fails after the session's first check is new.
  engine->facts.mates[1].suppressed = false;
  EXPECT_EQ(w.call({"check", "-d", "Gearbox", "-v"}).text,
            "check: 1 new (mates), 0 pre-existing\nnew mates   m2 Pin on Base: the faces are 2 mm apart");
}

// An assembly's diff against its file and its own steps: a placed design shows as one added part.
TEST(AgentDiff, AnAssemblyAgainstItsFileAndItsSteps) {
  namespace asm_ = tarnel_fe::engine::asm_;
  Window w;
  ASSERT_EQ(w.call({"do", kSketch, kRectangle, kExtrude}).code, 0);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  const auto id = w.s.tabs.back().id;
  auto engine = std::make_shared<asm_::AsmDoc>(asm_::AsmDoc::new_(w.dir.path.string(), "Gearbox"));
  // The document is read through this below, so the test stops here if the engine has none.
  ASSERT_TRUE(engine->doc);
  w.s.assemblies[id] = engine;
  const std::string path = (w.dir.path / "gearbox.asm").string();
  w.s.files.saved[id] = tarnel_fe::state::files::Saved{};
  w.s.files.saved[id].path = path;
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the diff reads it. It is the assembly's own text, which is why the first diff finds no
  // changes.
  std::ofstream(path) << engine->doc->assembly.to_text();
  EXPECT_EQ(w.call({"diff", "-d", "Gearbox"}).text, "no changes");
  // Inserts straight into the engine's assembly, not through a do call. It still counts as one
  // step, as the refusal of "--back 2" below shows.
  const auto placed = engine->doc->assembly.insert_design(w.part(), "bracket.part", cadkernel::math::Frame{});
  ASSERT_TRUE(placed) << placed.error();
  ASSERT_EQ(placed->instances.size(), 1u);
  const std::string c = "c" + std::to_string(placed->instances.front());
  const Reply saved = w.call({"diff", "-d", "Gearbox"});
  ASSERT_EQ(saved.code, 0) << saved.text;
  EXPECT_TRUE(saved.text.starts_with("+" + c + " ")) << saved.text;
  EXPECT_EQ(lines_of(saved.text).size(), 1u) << saved.text;
  // With a single step since the file was written, the file, one step back, the last step and the
  // new part's own id all lead to the same one row.
  EXPECT_EQ(w.call({"diff", "-d", "Gearbox", "--back", "1"}).text, saved.text);
  EXPECT_EQ(w.call({"diff", "-d", "Gearbox", "--of", "-1"}).text, saved.text);
  EXPECT_EQ(w.call({"diff", "-d", "Gearbox", "--of", c}).text, saved.text);
  // An id that isn't there gives "no changes" on an assembly, while a part's diff refuses a name
  // it doesn't know.
  EXPECT_EQ(w.call({"diff", "-d", "Gearbox", "--of", "c99"}).text, "no changes");
  EXPECT_EQ(w.call({"diff", "-d", "Gearbox", "--back", "2"}).text,
            "refused: Gearbox has 1 steps to go back\nnext: ombric log");
  EXPECT_EQ(
      w.call({"diff", "-d", "Gearbox", "--rev", "@3"}).text,
      "refused: --rev @3: an assembly diffs against its file or its steps\nnext: ombric diff --back N (ombric log)");
  // Opening for output empties the file first, so nothing of the assembly is left in it. This
  // stays last, since the plain diff needs a readable file.
  std::ofstream(path) << "not an assembly";
  const Reply unread = w.call({"diff", "-d", "Gearbox"});
  // Only the start is compared, as the reader's own reason follows the colon.
  EXPECT_TRUE(unread.text.starts_with("refused: Gearbox's file can't be read: ")) << unread.text;
}

}  // namespace
}  // namespace shell_agent_reads_test
