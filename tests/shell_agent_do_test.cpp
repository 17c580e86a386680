// The do command through the agent intake on a design the kernel builds: reading and checking the lines,
// the open sketch driven end to end with the extrude that follows it, one undo step or none, the dry run,
// the gates and the answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_part/query.hpp"
#include "support/agent_window.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_do.hpp"
#include "tarnel_fe/state/design.hpp"

namespace shell_agent_do_test {
namespace {

namespace fs = std::filesystem;
namespace agent = tarnel_fe::state::agent;
namespace design = tarnel_fe::state::design;
namespace model = tarnel_fe::model;
using agent::Reply;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;

using Window = agent_support::AgentWindow;

// Shared line texts for the calls below. They land only in a working order: the sketch line opens
// a sketch, drawing lines go into it, and the extrude closes the set by using it.
constexpr const char* kSketch = "part.sketch plane=Top";
// An area of 60 × 40 = 2400 mm², which the volume checks multiply by the depth. The corner at 0,0
// gives a position but doesn't pin it, so the landed sketch still reports 2 DOF.
constexpr const char* kRectangle = "sketch.rectangle corner=0,0 width=60 mm height=40 mm";
// $1 stands for what the first line of the call made, so kSketch has to come first in a call that
// uses this line. The reply counts the same way: $2 there is the rectangle.
constexpr const char* kExtrude = "part.extrude profile=$1 depth=10 mm";

// Sums the bodies of the last result in mm³. With no results, or no bodies in the last one, it
// gives 0, so a build that failed shows up as a wrong volume and not as a crash in the test.
double volume(const ombric_part::part::Part& part) {
  double v = 0.0;
  if (part.results.empty() || !part.results.back().bodies) return v;
  for (const auto& body : *part.results.back().bodies)
    v += ombric_part::query::PartMass::of(body, 1.0, ombric_part::feature::LengthUnit::Millimeter).volume;
  return v;
}

// The acceptance call: a sketch opened on Top, a rectangle drawn in it, and the extrude of that sketch in
// the same call; one undo step, and ⌘Z takes all of it back.
TEST(AgentDo, ASketchItsRectangleAndTheExtrudeLandAsOneStep) {
  Window w;
  // Taken before the call, so the check further down measures what this one call added.
  const std::size_t undo = w.s.undo_stack.size();
  const Reply reply = w.call({"do", kSketch, kRectangle, kExtrude});
  ASSERT_EQ(reply.code, 0) << reply.text;
  const auto& features = w.part().state.features;
  // Fatal on purpose: features[0] and features[1] are indexed right after it.
  ASSERT_EQ(features.size(), 2u);
  const std::string sketch = w.part().feature_label(features[0].id), block = w.part().feature_label(features[1].id);
  // Built from the ids and labels the part really has. With ids 1 and 2 it would read: ok @1
  // Bracket "Sketch, Extrude": +f1 Sketch 1, +f2 Extrude 1.
  const std::string first = "ok @1 Bracket \"Sketch, Extrude\": +f" + std::to_string(features[0].id) + " " +
                            sketch + ", +f" + std::to_string(features[1].id) + " " + block;
  // The match stops at $2=e, which leaves the rectangle's own element numbers open here.
  EXPECT_TRUE(reply.text.starts_with(first + "\nf" + std::to_string(features[0].id) + " " + sketch + " on Top: $2=e"))
      << reply.text;
  // Placed nowhere yet: the rectangle can still move.
  EXPECT_TRUE(reply.text.ends_with(" \u00b7 under defined, 2 DOF: e5,e7,e9,e11 move")) << reply.text;
  // 60 × 40 × 10 = 24000 mm³; the tolerance allows for floating point rounding in the kernel's
  // mass calculation.
  EXPECT_NEAR(volume(w.part()), 60.0 * 40.0 * 10.0, 1e-6);
  // Three lines ran, but the window's stack grows by one. The part keeps an undo list of its own,
  // checked below, and that one also holds a single step.
  EXPECT_EQ(w.s.undo_stack.size(), undo + 1);
  EXPECT_EQ(w.s.undo_stack.back().label, "Claude \u00b7 Sketch, Extrude");
  EXPECT_EQ(w.part().undo.size(), 1u);
  EXPECT_EQ(w.s.notices.back().text, "Claude \u00b7 Sketch, Extrude");
  for (const auto& f : features) EXPECT_EQ(w.part().state.provenance->at(f.id).made_by, "Claude");
  // Events are counted per call and not per line, so three lines leave one Landed event.
  ASSERT_EQ(w.s.agent.events.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ombric_core::commands::event::CommandEvent::Landed>(w.s.agent.events.events[0].kind));

  // A second call edits the depth: 60 × 40 × 20 through the kernel.
  const Reply edit = w.call({"do", "feature.edit id=f" + std::to_string(features[1].id) + " depth=20 mm"});
  ASSERT_EQ(edit.code, 0) << edit.text;
  EXPECT_NEAR(volume(w.part()), 48000.0, 1e-6);
  // The revision goes up by one for each call that lands: the three lines together made @1, this
  // edit makes @2.
  EXPECT_EQ(w.part().revision, 2u);
}

// A refused line leaves the design, its revision and both undo lists as they were, with one refused event.
TEST(AgentDo, ARefusedLineLeavesTheDesignAsItWas) {
  Window w;
  ASSERT_EQ(w.call({"do", kSketch, kRectangle, kExtrude}).code, 0);
  // The whole design as text, so a leftover from a half-run call shows even when the number of
  // features is right.
  const std::string text = w.part().design_text();
  const auto revision = w.part().revision;
  // auto makes a copy here. A reference would follow the live stack, and the comparison below
  // would then hold whatever the call did.
  const auto undo = w.s.undo_stack;
  const auto redo = w.s.redo_stack;
  const std::size_t events = w.s.agent.events.events.size();
  struct Case {
    std::vector<std::string> words;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{"do", kSketch, "sketch.circle center=0,0", kExtrude},
       "refused: line 2 of 3: sketch.circle needs d= or r= (3.4 mm, or a formula), or through=x,y \u00b7 nothing "
       "changed\nnext: ombric help sketch.circle"},
      {{"do", "sketch.line from=0,0 to=1,1"},
       "refused: line 1 of 1: sketch.line needs an open sketch: start the call with 'part.sketch on=Top' (or "
       "'sketch.edit id=f4') \u00b7 nothing changed\nnext: ombric help sketch.line"},
      {{"do", kSketch, kExtrude},
       "refused: line 1 of 2: Sketch 2 is empty: draw a profile in it \u00b7 nothing changed\nnext: ombric help "
       "part.sketch"},
  };
  for (const auto& c : cases) {
    // Each case runs against the same landed design, so a change that slipped through in one case
    // would also fail the checks of the cases after it.
    const Reply reply = w.call(c.words);
    EXPECT_EQ(reply.code, 2);
    EXPECT_EQ(reply.text, c.refusal);
    EXPECT_EQ(w.part().design_text(), text);
    EXPECT_EQ(w.part().revision, revision);
    EXPECT_EQ(w.s.undo_stack.size(), undo.size());
    EXPECT_EQ(w.s.redo_stack.size(), redo.size());
  }
  // One event per refused call: if the setup left 1, the three cases bring the count to 4.
  ASSERT_EQ(w.s.agent.events.events.size(), events + cases.size());
  EXPECT_TRUE(std::holds_alternative<ombric_core::commands::event::CommandEvent::Refused>(w.s.agent.events.events.back().kind));
}

// Wrong input is turned down with code 2 and, where there is one, a hint on what to type next.
// Nothing in this test may land, so the revision and the parameters are checked as untouched along
// the way.
TEST(AgentDo, ReadingAndCheckingTheLines) {
  Window w;
  struct Case {
    std::vector<std::string> words;
    // Either the full reply or a piece of it; the loop below decides which from its shape.
    std::string text;
  };
  // The revision given to --if-rev is compared as typed: @00 is refused although the design is at
  // @0. The set case counts lines in its own words, where "mm" comes first and has no Name= before
  // it to join.
  const std::vector<Case> cases = {
      {{"do", "part.fillet", "edges=r7", "radius=3", "mm"}, "next: quote each line: ombric do 'part.fillet edges=r7 radius=3 mm'"},
      {{"do"}, "refused: do needs at least one line\nnext: ombric do 'part.fillet edges=r7 radius=3 mm'"},
      {{"set", "mm", "Wall=3"}, "refused: line 1: \"mm\" is not Name=value\nnext: ombric help do"},
      {{"do", "part.extrud profile=f1"}, "refused: line 1 of 1: no verb part.extrud\nnext: did you mean "},
      {{"do", "asm.mate a=r1 b=r2"}, "refused: line 1 of 1: asm.mate works on an assembly; Bracket is a part\nnext: ombric ls, then ombric use <an assembly>"},
      {{"do", "part.fillet edges=r7 radius=3 mm"}, "refused: line 1 of 1: Needs "},
      {{"do", "--if-rev", "@7", "param.add name=Wall value=3 mm"}, "refused: Bracket is at @0, not @7\nnext: ombric status, then run this again"},
      {{"do", "--if-rev", "@00", "param.add name=Wall value=3 mm"}, "refused: Bracket is at @0, not @00\nnext: ombric status, then run this again"},
      {{"do", "-f", "missing.txt"}, "refused: can't read missing.txt: "},
  };
  for (const auto& c : cases) {
    const Reply reply = w.call(c.words);
    EXPECT_EQ(reply.code, 2) << c.words[1];
    const bool whole = c.text.starts_with("refused") && c.text.find("\nnext: ") != std::string::npos &&
                       !c.text.ends_with(": ") && !c.text.ends_with("mean ");
    if (whole) EXPECT_EQ(reply.text, c.text);
    else EXPECT_NE(reply.text.find(c.text), std::string::npos) << reply.text;
  }
  EXPECT_EQ(w.part().revision, 0u);

  // set: a word without "=" joins the word before it; two lines, the first "3 mm".
  const auto set = agent::lines_of("", agent::Args::of(std::vector<std::string>{"set", "Wall=3", "mm", "Depth=Height/2"}));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->size(), 2u);
  EXPECT_EQ((*set)[0].args, (std::vector<std::pair<std::string, std::string>>{{"name", "Wall"}, {"value", "3 mm"}}));
  // args[1] is the value, after the name. The formula stays as typed although no Height exists:
  // reading a line doesn't resolve what it refers to.
  EXPECT_EQ((*set)[1].args[1].second, "Height/2");

  // A -f file: blank and "#" lines are skipped and not counted.
  {
    // The inner block closes the stream, which writes the text out to the file before the call
    // opens it.
    std::ofstream out(w.dir.path / "lines.txt");
    out << "# the wall\r\n\n  param.add name=Wall value=3 mm\n#\nparam.add name=Wall value=4 mm\n";
  }
  const Reply twice = w.call({"do", "-f", "lines.txt"});
  EXPECT_EQ(twice.code, 2);
  EXPECT_TRUE(twice.text.starts_with("refused: line 2 of 2: ")) << twice.text;
  // Over 1 MiB is refused before it is read.
  {
    std::ofstream out(w.dir.path / "big.txt");
    // Seeking to 1048576 and writing one byte there gives a file of 1048577 bytes, one over the
    // limit, with no need to write the filler.
    out.seekp(1 << 20);
    out << "x";
  }
  EXPECT_EQ(w.call({"do", "-f", "big.txt"}).text,
            "refused: can't read big.txt: it is over 1 MiB, more than do reads\nnext: check the path");
  // Bytes that are not UTF-8 are refused before any line of them runs.
  {
    std::ofstream out(w.dir.path / "latin1.txt", std::ios::binary);
    // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
    // and the next letter is an e. The first line is good by itself, so an empty parameter list
    // afterwards shows that the file was refused as a whole.
    out << "param.add name=Wall value=3 mm\nparam.add name=Gr\xf6\xdf"
           "e value=1 mm\n";
  }
  EXPECT_EQ(w.call({"do", "-f", "latin1.txt"}).text,
            "refused: can't read latin1.txt: it isn't text OMBRIC reads\nnext: check the path");
  EXPECT_TRUE(w.part().state.params.empty());
}

// Follows one parameter through a dry run, a failed set, an add, a set to the same value and a set
// from behind another tab. The steps build on each other, so their order matters.
TEST(AgentDo, DryRunNoChangeLabelsAndTheFrontTab) {
  Window w;
  const Reply dry = w.call({"do", "--dry-run", "param.add name=Wall value=3 mm"});
  EXPECT_EQ(dry.code, 0) << dry.text;
  EXPECT_TRUE(dry.text.starts_with("would: ")) << dry.text;
  EXPECT_TRUE(dry.text.ends_with("\nnothing changed (dry run)")) << dry.text;
  // A dry run works out its answer but leaves the revision, the undo stack and the parameters
  // alone.
  EXPECT_EQ(w.part().revision, 0u);
  EXPECT_TRUE(w.s.undo_stack.empty());
  EXPECT_TRUE(w.part().state.params.empty());

  // set changes existing parameters and doesn't create them. Since the dry run kept nothing, Wall
  // isn't there yet and the call has to fail.
  const Reply set = w.call({"set", "-l", "Ribs", "Wall=3", "mm"});
  EXPECT_EQ(set.code, 2) << "param.set of a parameter that isn't there: " << set.text;
  const Reply added = w.call({"do", "-l", "Ribs", "param.add name=Wall value=3 mm"});
  ASSERT_EQ(added.code, 0) << added.text;
  EXPECT_TRUE(added.text.starts_with("ok @1 Bracket \"Ribs\": ")) << added.text;
  // The window's step and the notice carry the caller's name before the label; the part's own step
  // has the bare label.
  EXPECT_EQ(w.s.undo_stack.back().label, "Claude \u00b7 Ribs");
  EXPECT_EQ(w.part().undo.back().label, "Ribs");
  EXPECT_EQ(w.s.notices.back().text, "Claude \u00b7 Ribs");
  // The same value again changes nothing.
  EXPECT_EQ(w.call({"set", "Wall=3 mm"}).text, "no change: Bracket is as it was @1");
  // Still the one step from the add: a call that changes nothing must not leave an undo step that
  // would do nothing.
  EXPECT_EQ(w.s.undo_stack.size(), 1u);
  // Behind another tab, the notice names the design.
  auto builder = [](const model::Model&) { return model::Built{}; };
  // The second tab needs a model but no geometry, so its builder returns an empty result.
  w.s.tabs.push_back(tarnel_fe::state::document::Document::new_("Other", model::Model::new_(model::ModelKind::Design, {}, {}, builder)));
  w.s.front = 1;
  // With Other in front, -d is what points the call at Bracket.
  const Reply behind = w.call({"set", "-d", "Bracket", "-l", "Thicker", "Wall=4 mm"});
  ASSERT_EQ(behind.code, 0) << behind.text;
  EXPECT_EQ(w.s.notices.back().text, "Claude changed Bracket \u00b7 Thicker");
}

// A picture to trace is kept only by a call that lands: a dry run, a refused call and a missing file leave
// none.
TEST(AgentDo, APictureIsKeptOnlyWhenTheCallLands) {
  Window w;
  const unsigned char png[] = {137, 80,  78,  71,  13,  10, 26,  10,  0,   0,   0,  13,  73,  72, 68,  82,
                               0,   0,   0,   4,   0,   0,  0,   3,   8,   2,   0,  0,   0,   59, 150, 57,
                               145, 0,   0,   0,   20,  73, 68,  65,  84,  120, 156, 99, 60,  193, 197, 197,
                               0,   3,   76,  12,  72,  0,  133, 3,   0,   33,  38, 0,   226, 246, 46,  114,
                               30,  0,   0,   0,   0,   73, 69,  78,  68,  174, 66, 96,  130};
  {
    // The ending is in capitals, so the landed call also shows that .PNG is accepted. Binary mode
    // keeps newline bytes from being translated on platforms that do so.
    std::ofstream out(w.dir.path / "trace.PNG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png), sizeof png);
  }
  // Reads the design's file record afresh at each use. This is the store of kept pictures, apart
  // from the picture entry inside the sketch that is checked at the end.
  const auto kept = [&] { return w.s.files.record(w.id)->pictures.size(); };
  const Reply dry = w.call({"do", "--dry-run", kSketch, "sketch.insert file=trace.PNG width=40 mm", kRectangle});
  EXPECT_EQ(dry.code, 0) << dry.text;
  EXPECT_EQ(kept(), 0u);
  // The insert itself is good here. The circle after it has no size, so the call fails once the
  // picture line has already been accepted.
  const Reply refused = w.call({"do", kSketch, "sketch.insert file=trace.PNG", "sketch.circle center=0,0"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(kept(), 0u);
  const Reply missing = w.call({"do", kSketch, "sketch.insert file=none.png"});
  EXPECT_TRUE(missing.text.starts_with("refused: line 2: file=none.png: ")) << missing.text;
  EXPECT_TRUE(missing.text.ends_with("\nnext: a .png or .jpg from your folder")) << missing.text;
  // A file past the pictures' 8 MB is refused by its size, before it is read.
  std::ofstream(w.dir.path / "huge.png", std::ios::binary).put('\0');
  // Growing the file to 9,000,000 bytes sets its size without writing the data. The refusal counts
  // in millions of bytes, hence "9 MB" against the limit of 8.
  std::filesystem::resize_file(w.dir.path / "huge.png", 9'000'000);
  const Reply huge = w.call({"do", kSketch, "sketch.insert file=huge.png"});
  EXPECT_EQ(huge.code, 2) << huge.text;
  EXPECT_TRUE(huge.text.starts_with("refused: line 2: file=huge.png: it's 9 MB")) << huge.text;
  EXPECT_EQ(kept(), 0u);
  // Landed: the sketch holds the picture, 40 wide at 0,0, and the design keeps its bytes.
  const Reply landed = w.call({"do", kSketch, "sketch.insert file=trace.PNG width=40 mm", kRectangle});
  ASSERT_EQ(landed.code, 0) << landed.text;
  EXPECT_EQ(kept(), 1u);
  // The calls before left no feature behind, so the first one is the landed sketch. as gives a
  // null pointer for another kind, which is why the next line is fatal.
  const auto* sketch = w.part().state.features.front().kind.as<ombric_part::feature::FeatureKind::Sketch>();
  ASSERT_NE(sketch, nullptr);
  ASSERT_EQ(sketch->sketch->pictures.size(), 1u);
  const auto& picture = sketch->sketch->pictures.values.front();
  // The line gave only a width of 40 mm, so the pixel size of 4 by 3 has to come from the file's
  // own bytes.
  EXPECT_EQ(picture.pixel_width, 4u);
  EXPECT_EQ(picture.pixel_height, 3u);
}

// Look lines run inside the do call's one step; unused parameters are deleted and named in the label.
TEST(AgentDo, LookLinesRunInTheSameStep) {
  Window w;
  ASSERT_EQ(w.call({"do", "param.add name=Wall value=3 mm", "param.add name=Gap value=1 mm"}).code, 0);
  const Reply renamed = w.call({"do", "-l", "Tidy", "param.rename name=Wall to=WallT", "param.delete_unused"});
  ASSERT_EQ(renamed.code, 0) << renamed.text;
  // Two parameters go: the second line already sees WallT under its new name and deletes it along
  // with Gap. Each line adds its own words, in order, while -l sets the label.
  EXPECT_EQ(renamed.text, "ok @2 Bracket \"Tidy\": Rename 'Wall' to 'WallT', Delete 2 unused parameters");
  EXPECT_TRUE(w.part().state.params.empty());
  // Nothing to delete is a refusal, unlike a set to the same value, which answers "no change".
  EXPECT_EQ(w.call({"do", "param.delete_unused"}).text,
            "refused: line 1 of 1: Every parameter is in use \u00b7 nothing to delete \u00b7 nothing changed\nnext: ombric "
            "help param.delete_unused");
  EXPECT_EQ(w.call({"do", "folder.rename name=Ribs"}).text,
            "refused: line 1 of 1: folder.rename needs to= \u00b7 nothing changed\nnext: ombric help folder.rename");
  EXPECT_EQ(w.call({"do", "body.color id=b2.0 colour=red"}).code, 2);
  // The tree: a folder from a run of features, the rollback bar; an empty piece is no feature.
  ASSERT_EQ(w.call({"do", kSketch, kRectangle, kExtrude}).code, 0);
  const auto& features = w.part().state.features;
  // The ids are turned into text now, so the calls below don't depend on the reference into the
  // feature list, which they change.
  const std::string f1 = "f" + std::to_string(features[0].id), f2 = "f" + std::to_string(features[1].id);
  // The comma after the second id leaves an empty third piece. It is looked up as an id and found
  // nowhere, hence the two spaces in "no feature  on".
  EXPECT_EQ(w.call({"do", "folder.new ids=" + f1 + "," + f2 + ", name=Base"}).text,
            "refused: line 1 of 1: no feature  on this design \u00b7 nothing changed\nnext: ombric help folder.new");
  const Reply folder = w.call({"do", "folder.new ids=" + f1 + "," + f2 + " name=Base", "config.add name=Short"});
  ASSERT_EQ(folder.code, 0) << folder.text;
  EXPECT_TRUE(folder.text.ends_with(": Add to new folder 'Base', Add configuration 'Short'")) << folder.text;
  EXPECT_EQ(w.call({"do", "config.add name=Short"}).text,
            "refused: line 1 of 1: Short is a configuration already \u00b7 pick another name \u00b7 nothing changed\nnext: "
            "ombric help config.add");
  EXPECT_EQ(w.call({"do", "rollback.set"}).text,
            "refused: line 1 of 1: rollback.set needs before=f3 or end=true \u00b7 nothing changed\nnext: ombric help "
            "rollback.set");
  // The bar goes in front of the extrude, so of the two features only the sketch stays active.
  const Reply rolled = w.call({"do", "rollback.set before=" + f2});
  ASSERT_EQ(rolled.code, 0) << rolled.text;
  EXPECT_EQ(w.part().state.active_count(), 1u);
}

// A panic inside the run, after its lines have changed the live part, puts the part, its revision, its own
// undo and redo and both window stacks back as they were; whatever was thrown.
TEST(AgentDo, APanicInTheRunLeavesTheDesignAndBothStacksAsTheyWere) {
  Window w;
  ASSERT_EQ(w.call({"do", "-l", "First", "param.add name=Wall value=3 mm"}).code, 0);
  ASSERT_EQ(w.call({"do", "-l", "Second", "param.add name=Gap value=1 mm"}).code, 0);
  // Undoing "Second" leaves one step to undo and one to redo. Both stacks need content, or losing
  // one of them in the failed run would go unnoticed.
  w.s.run_guarded(tarnel_fe::state::action::Undo{});
  w.settle();
  ASSERT_EQ(w.s.redo_stack.size(), 1u);
  const std::string text = w.part().design_text();
  const std::uint64_t revision = w.part().revision;
  // Steps are compared by label, in order, so a swapped or replaced step fails too, and not just a
  // changed count.
  const auto labels = [](const auto& stack) {
    std::vector<std::string> out;
    for (const auto& step : stack) out.push_back(step.label);
    return out;
  };
  const auto undo = labels(w.s.undo_stack), redo = labels(w.s.redo_stack);
  const std::size_t part_undo = w.part().undo.size(), part_redo = w.part().redo.size();
  int thrown = 0;
  // Runs after the lines and before the call is finished, when Depth is already in the live part.
  // That makes the checks below prove a real restore and not just a run that never started.
  const agent::AfterLines fault = [&](ombric_part::part::Part& part) {
    EXPECT_TRUE(part.state.params->contains("Depth")) << "the line ran on the live part first";
    ++thrown;
    if (thrown == 1) base::panic("slot 9 past 3");
    // An int carries no message to pass on, so the reply falls back to "unknown panic".
    if (thrown == 2) throw 42;
    throw std::runtime_error("boom");
  };
  // Puts a do in place that hands the fault on to agent_do. It holds fault by reference, so fault
  // has to live as long as the calls below.
  w.s.agent.services.commands["do"] = [&](AppState& s, const agent::Call& c) { return agent::agent_do(s, c, fault); };
  // In the order of the thrown count: the panic, then the int, then the runtime_error.
  const std::vector<std::string> said = {"slot 9 past 3", "unknown panic", "boom"};
  for (const auto& message : said) {
    // The same add each time works only because the run before was rolled back; a Depth left
    // behind would get this line refused as a duplicate and the fault wouldn't be reached.
    const Reply reply = w.call({"do", "-l", "Deep", "param.add name=Depth value=5 mm"});
    EXPECT_EQ(reply.code, 2);
    EXPECT_TRUE(reply.text.starts_with("refused: Deep failed: " + message + " \u00b7 your design is unchanged"))
        << reply.text;
    EXPECT_EQ(w.part().design_text(), text);
    EXPECT_EQ(w.part().revision, revision);
    EXPECT_EQ(w.part().undo.size(), part_undo);
    EXPECT_EQ(w.part().redo.size(), part_redo);
    EXPECT_EQ(labels(w.s.undo_stack), undo);
    EXPECT_EQ(labels(w.s.redo_stack), redo);
  }
  // Once per call: the fault was reached each time and no run was tried again.
  EXPECT_EQ(thrown, 3);
}

}  // namespace
}  // namespace shell_agent_do_test
