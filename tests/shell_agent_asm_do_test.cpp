// The agent's do, find and help on a saved assembly through the intake: the gates and refusals as a
// table, the designs insert lines name (an open design by name or id word, a file), the label, the answer
// and the window's undo step; find --of a placed part minting r ids that a later mate call names, the mate
// seating the part where the faces' planes say.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/agent_window.hpp"
#include "support/mate_parts.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_asm_do.hpp"

namespace shell_agent_asm_do_test {
namespace {

namespace agent = tarnel_fe::state::agent;
namespace asm_ = tarnel_fe::engine::asm_;
namespace am = ombric_assembly::model;
using agent::Reply;
using cadkernel::math::Vec3;

// The window's saved Bracket block, a copy of it as pin.part, and Gearbox behind it: Base at the origin
// (fixed) and Plate at x = 30.
struct Gearbox : agent_support::AgentWindow {
  // Id of the assembly's tab, the key under which the window files its engine, its saved state and
  // the minted r ids.
  tarnel_fe::state::DocId gearbox{};
  // The same object the window holds in s.assemblies, so tests see what a call changed without
  // fetching it again.
  std::shared_ptr<asm_::AsmDoc> engine;
  // Ids of the two placed parts, as the engine gave them out.
  std::uint64_t base = 0, plate = 0;
  // The same ids as words for a call: id 2 becomes "c2".
  std::string c_base, c_plate;

  // Builds the window in a fixed order: the part is drawn and saved, its file copied, the assembly
  // tab added, the boxes staged and committed, and the result filed under the tab's id and written
  // to disk. Checks are EXPECT because ASSERT can't be used in a constructor.
  Gearbox() {
    // The name turns up later in the undo label, the undo detail and the notice.
    s.set_agent_name("t1", "Claude");
    EXPECT_EQ(call({"do", "part.sketch plane=Top", "sketch.rectangle corner=0,0 width=20 mm height=10 mm",
                    "part.extrude profile=$1 depth=5 mm"})
                  .code,
              0);
    // Has to come before the copy, which needs bracket.part on disk.
    EXPECT_EQ(call({"save"}).code, 0);
    // Gives a design that exists as a file with no open tab, for the insert by path.
    std::filesystem::copy_file(dir.path / "bracket.part", dir.path / "pin.part");
    // The tab's own model builds nothing; the assembly's content lives in the engine filed beside
    // it.
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    // Read from the tab just added, so it has to come after the push and before the maps below use
    // it as a key.
    gearbox = s.tabs.back().id;
    engine = std::make_shared<asm_::AsmDoc>(asm_::AsmDoc::new_(dir.path.string(), "Gearbox"));
    // Put at the origin, and the part the tests rely on to stay put when a mate moves the other
    // one.
    base = put(tarnel_fe::testing::mate_box("Base"), "Base", {asm_::Seat::Origin{}});
    plate = put(tarnel_fe::testing::mate_box("Plate"), "Plate", {asm_::Seat::At{{30, 0, 0}}});
    // put only stages. This one commit places both boxes together, so the assembly starts with a
    // single "Insert" step.
    EXPECT_TRUE(engine->commit_staged("Insert"));
    s.assemblies[gearbox] = engine;
    // Marks the assembly as saved, with a path that matches the file written below.
    s.files.saved[gearbox] = tarnel_fe::state::files::Saved{};
    s.files.saved[gearbox].path = (dir.path / "gearbox.asm").string();
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(dir.path / "gearbox.asm") << engine->doc->assembly.to_text();
    c_base = "c" + std::to_string(base);
    c_plate = "c" + std::to_string(plate);
  }
  // Stages one part and returns its id; the caller must commit. Needs engine to be set. If staging
  // fails it records the failure and returns 0, so front() is not called on an empty list.
  std::uint64_t put(const ombric_part::part::Part& part, const std::string& name, asm_::Seat seat) {
    const asm_::Placing placing{part, std::nullopt, name, (dir.path / (name + ".part")).string(), {}};
    const auto added = engine->stage(placing, seat, false);
    EXPECT_TRUE(added && added->size() == 1) << (added ? "" : added.error());
    return added && !added->empty() ? added->front() : 0;
  }
  // Runs a call against the assembly by putting "-d Gearbox" after the first word: {"do", "asm.fix
  // ids=c2"} becomes do -d Gearbox asm.fix ids=c2. The words must not be empty, since the insert
  // position is begin() + 1.
  Reply on_gearbox(std::vector<std::string> words) {
    words.insert(words.begin() + 1, {"-d", "Gearbox"});
    return call(std::move(words));
  }
  std::uint64_t revision() { return engine->revision().value_or(0); }
  // Looks the part up afresh by id. The id must be on the assembly, because the search result is
  // dereferenced directly. Don't hold the reference across a call that may add or remove parts.
  am::Instance& instance(std::uint64_t which) {
    auto& list = engine->doc->assembly.state.instances;
    return *std::ranges::find(list, which, &am::Instance::id);
  }
  // The r id of the first minted face that faces along the normal.
  std::string r_facing(std::uint64_t which, Vec3 normal) {
    // Needs an earlier find --of for the part, which is what fills this list. Without one the list
    // is empty and the search ends in the failure below.
    const auto& minted = s.agent.minted[gearbox];
    for (std::size_t i = 0; i < minted.size(); ++i) {
      const auto* pick = std::get_if<agent::Item::OccurrencePick>(&minted[i].value);
      // Skips what was minted for another part, and picks that are not faces, such as edges.
      if (pick == nullptr || pick->path != am::Path{which} ||
          !std::holds_alternative<ombric_part::interface::Connector::Face>(pick->connector.kind))
        continue;
      // Resolves the pick to its frame in the assembly, so the z axis compared below includes the
      // part's placement.
      const auto shape = engine->doc->library.connector_shape(
          engine->doc->resolved, am::ConnRef::adhoc(pick->path, am::Target::Adhoc{pick->connector}));
      // With unit vectors, a product above 0.999 means within about 2.6 degrees of the normal. The
      // opposite face gives -1 and is passed over. The list counts from 0 and r ids from 1, so
      // entry 0 is r1.
      if (shape && shape->first.z.dot(normal) > 0.999) return "r" + std::to_string(i + 1);
    }
    ADD_FAILURE() << "no minted face of " << which;
    // Ids begin at r1, so this word names nothing and a call that uses it is refused.
    return "r0";
  }
};

// Each refused call must leave both the assembly and the window's undo stack as they were,
// including calls whose first line is valid.
TEST(AgentAsmDo, RefusalsComeInOrderAndChangeNothing) {
  Gearbox w;
  // A copy rather than a reference, so it keeps the content from before the calls for the
  // comparisons in the loop.
  const auto state = w.engine->doc->assembly.state;
  const auto steps = w.s.undo_stack.size();
  struct Case {
    std::vector<std::string> words;
    std::string text;
  };
  const Case cases[] = {
      {{"do", "asm.move id=" + w.c_base},
       "refused: line 1 of 1: asm.move needs to=x,y,z, by=dx,dy,dz or turn=Z:90 \u00b7 nothing changed\nnext: ombric "
       "help "
       "asm.move"},
      {{"do", "asm.fix ids=" + w.c_base, "asm.hide ids=c"},
       "refused: line 2 of 2: c is not an id: use c2, m3, r7 (find --of c2), x1 or $1 \u00b7 nothing changed\nnext: "
       "ombric help asm.hide"},
      {{"do", "asm.hide ids=c2x"},
       "refused: line 1 of 1: c2x is not an id: use c2, m3, r7 (find --of c2), x1 or $1 \u00b7 nothing changed\nnext: "
       "ombric help asm.hide"},
      {{"do", "asm.fix ids=c99"},
       "refused: line 1 of 1: no part c99 on this assembly \u00b7 ombric tree \u00b7 nothing changed\nnext: ombric "
       "help "
       "asm.fix"},
      {{"do", "asm.edit id=m4"},
       "refused: line 1 of 1: no mate m4 on this assembly \u00b7 ombric tree \u00b7 nothing changed\nnext: ombric help "
       "asm.edit"},
      {{"do", "asm.mate a=r1 b=r2"},
       "refused: line 1 of 1: no r1 on this assembly: r ids come from find --of c2 \u00b7 nothing changed\nnext: "
       "ombric "
       "help asm.mate"},
      {{"do", "asm.delete ids=x3"},
       "refused: line 1 of 1: no explode step x3 \u00b7 nothing changed\nnext: ombric help asm.delete"},
      {{"do", "asm.insert design=nothing.part"},
       "refused: line 1 of 1: design=nothing.part: no open design has that name, and no such file\nnext: ombric ls "
       "(open "
       "designs), or a .part path from your folder"},
      {{"do", "asm.fix ids=" + w.c_base, "asm.replace id=" + w.c_base + " design=gone"},
       "refused: line 2 of 2: design=gone: no open design has that name, and no such file\nnext: ombric ls (open "
       "designs), or a .part path from your folder"},
      {{"do", "asm.rename id=" + w.c_base + " name=x", "body.hide ids=b2.0"},
       "refused: line 2 of 2: body.hide works on a part; Gearbox is an assembly: asm.hide there\nnext: ombric do "
       "'asm.hide "
       "ids=c2,c3'"},
      {{"set", "Wall=3 mm"},
       "refused: Gearbox is an assembly: its parameters are its designs'\nnext: ombric set -d <one of its designs> "
       "'Name=\u2026'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(w.on_gearbox(c.words).text, c.text) << c.words.back();
    // Compared with the one snapshot after each case, so a change is caught at the call that made
    // it.
    EXPECT_EQ(w.engine->doc->assembly.state, state);
    EXPECT_EQ(w.s.undo_stack.size(), steps);
  }
  // The user's Insert open on it.
  ASSERT_TRUE(w.engine->stage({tarnel_fe::testing::mate_box("Spare"), std::nullopt, "Spare", "spare.part", {}},
                              {asm_::Seat::At{{0, 0, 40}}}, false));
  // While a part is staged by the user, even a valid line is refused as a whole.
  EXPECT_EQ(w.on_gearbox({"do", "asm.hide ids=" + w.c_base}).text,
            "refused: Gearbox has the user's Insert or Mate open\nnext: ombric wait idle, then run this again");
  // Drops the staged part so that the assembly is no longer held by an open Insert.
  w.engine->cancel_staged();
  // An assembly line on the part.
  EXPECT_EQ(
      w.call({"do", "-d", "Bracket", "asm.mate a=r3 b=r9"}).text,
      "refused: line 1 of 1: asm.mate works on an assembly; Bracket is a part\nnext: ombric ls, then ombric use <an "
      "assembly>");
}

// Three lines in one call make one revision, one undo step in the window and one in the assembly.
TEST(AgentAsmDo, ALandedCallAnswersItsChangesAndIsOneUndoStepOfTheWindow) {
  Gearbox w;
  const auto before = w.revision();
  const Reply done =
      w.on_gearbox({"do", "asm.fix ids=" + w.c_plate, "asm.hide ids=" + w.c_base, "asm.fix ids=" + w.c_base});
  ASSERT_EQ(done.code, 0) << done.text;
  const auto after = w.revision();
  // One step up for the whole call, not one for each line.
  EXPECT_EQ(after, before + 1);
  // The label names each verb once, in order of first use, so two fixes and a hide give "Fix,
  // Hide". The list after it keeps all three changes. The number of free movements is taken from
  // the engine rather than written out.
  EXPECT_EQ(done.text, "ok @" + std::to_string(after) + " Gearbox \"Fix, Hide\": fixed " + w.c_plate + ", hidden " +
                           w.c_base + ", fixed " + w.c_base + "\n" + std::to_string(w.engine->facts.tally) +
                           " free in Gearbox");
  EXPECT_TRUE(w.instance(w.plate).fixed);
  ASSERT_FALSE(w.s.undo_stack.empty());
  EXPECT_EQ(w.s.undo_stack.back().doc, w.gearbox);
  // The window's stack puts the agent's name in the label, while the assembly's own history below
  // keeps the label bare and the name in its detail.
  EXPECT_EQ(w.s.undo_stack.back().label, "Claude \u00b7 Fix, Hide");
  EXPECT_EQ(w.engine->doc->assembly.undo.back().label, "Fix, Hide");
  EXPECT_EQ(w.engine->doc->assembly.undo.back().detail, "Claude");
  ASSERT_FALSE(w.s.notices.empty());
  EXPECT_EQ(w.s.notices.back().text, "Claude changed Gearbox \u00b7 Fix, Hide");
  ASSERT_TRUE(w.s.notices.back().button);
  EXPECT_EQ(w.s.notices.back().button->first, "Undo \u2318Z");

  // Base is hidden already. A call that changes nothing still succeeds with code 0 and keeps the
  // revision, which the labelled call below confirms by landing on after + 1.
  const Reply same = w.on_gearbox({"do", "asm.hide ids=" + w.c_base});
  EXPECT_EQ(same.text, "no change: Gearbox is as it was @" + std::to_string(after));
  EXPECT_EQ(same.code, 0);
  // "-l" replaces the label that would otherwise be made from the verbs.
  const Reply labelled =
      w.on_gearbox({"do", "-l", "Tidy", "asm.show all=true", "asm.rename id=" + w.c_plate + " name=Lid"});
  ASSERT_EQ(labelled.code, 0) << labelled.text;
  EXPECT_TRUE(labelled.text.starts_with("ok @" + std::to_string(after + 1) + " Gearbox \"Tidy\": shown "))
      << labelled.text;
  EXPECT_EQ(w.instance(w.plate).name, "Lid");
  // Repeated verbs are dropped and the dots of a longer call become spaces: asm.pattern.mirror
  // reads "Pattern mirror".
  EXPECT_EQ(tarnel_fe::state::agent_asm::label_of(std::vector<agent::Line>{
                {"asm.mate", {}, {}}, {"asm.fix", {}, {}}, {"asm.mate", {}, {}}, {"asm.pattern.mirror", {}, {}}}),
            "Mate, Fix, Pattern mirror");
}

// Three ways to name a design, the same checks for each: one new part at the end of the list, from
// the right file, where at= says.
TEST(AgentAsmDo, InsertPlacesAnOpenDesignByNameOrIdWordOrAFileFromTheFolder) {
  Gearbox w;
  // The id word of the open Bracket tab, "d" followed by its slot.
  const std::string d = "d" + w.id.slot();
  // The word to type, then the design it should lead to. The first two name the same open tab.
  const std::pair<std::string, std::string> designs[] = {{"Bracket", "Bracket"}, {d, "Bracket"}, {"pin.part", "pin"}};
  for (const auto& [word, source] : designs) {
    // Taken again in each pass, because the assembly keeps the parts inserted by the passes
    // before.
    const auto count = w.engine->doc->assembly.state.instances.size();
    const Reply placed = w.on_gearbox({"do", "asm.insert design=" + word + " at=0,0,20"});
    ASSERT_EQ(placed.code, 0) << placed.text;
    const auto& list = w.engine->doc->assembly.state.instances;
    ASSERT_EQ(list.size(), count + 1) << word;
    const auto& made = list.back();
    // Compares file stems: the open design was saved as bracket.part in small letters, while its
    // tab is called Bracket.
    EXPECT_EQ(std::filesystem::path(made.source.path()).stem(), source == "pin" ? "pin" : "bracket") << word;
    EXPECT_EQ(made.placement.o, (Vec3{0, 0, 20}));
    EXPECT_FALSE(made.fixed);
    // The plus is escaped to match literally, and the space after the id keeps c4 from matching
    // c41.
    EXPECT_TRUE(std::regex_search(placed.text, std::regex("\"Insert\": \\+c" + std::to_string(made.id) + " ")))
        << placed.text;
  }
}

// find --of gives out r ids that stay valid across calls. The test mints them for both parts,
// picks two faces by direction and mates them by id.
TEST(AgentAsmDo, FindOfAPlacedPartMintsRIdsThatAMateCallNames) {
  Gearbox w;
  const Reply rows = w.call({"find", "-d", "Gearbox", "--of", w.c_base});
  ASSERT_EQ(rows.code, 0) << rows.text;
  std::vector<std::string> lines;
  // Splits the answer at line breaks. A missing break counts as the end of the text, so the last
  // line is kept, and at then passes the size and ends the loop. A break at the very end would add
  // an empty line and fail the count below.
  for (std::size_t at = 0; at <= rows.text.size();) {
    const std::size_t nl = std::min(rows.text.find('\n', at), rows.text.size());
    lines.push_back(rows.text.substr(at, nl - at));
    at = nl + 1;
  }
  // A box has 6 faces and 12 edges, with the faces listed first, so r1 to r6 are faces and r7 to
  // r18 edges.
  ASSERT_EQ(lines.size(), 18u) << rows.text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("r" + std::to_string(i + 1) + " " + (i < 6 ? "Face" : "Edge"))) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(" \u00b7 " + w.c_base)) << lines[i];
  }
  // Asking again returns the same ids instead of minting new ones, so an id noted earlier still
  // names the same face.
  EXPECT_EQ(w.call({"find", "-d", "Gearbox", "--of", w.c_base}).text, rows.text);
  const Reply edges = w.call({"find", "-d", "Gearbox", "--of", w.c_plate, "edge"});
  ASSERT_EQ(edges.code, 0) << edges.text;
  // Numbering goes on across parts: Base took r1 to r18, so Plate starts at r19.
  EXPECT_TRUE(edges.text.starts_with("r19 Edge")) << edges.text;
  EXPECT_EQ(w.call({"find", "-d", "Gearbox", "--of", "c99"}).text,
            "refused: No part c99 on Gearbox\nnext: ombric tree");
  EXPECT_EQ(w.call({"find", "-d", "Gearbox", "--of", "f2"}).text, "refused: No part f2 on Gearbox\nnext: ombric tree");
  // The filtered find above answered with edges. This full one also mints Plate's faces, which
  // r_facing needs below.
  ASSERT_EQ(w.call({"find", "-d", "Gearbox", "--of", w.c_plate}).code, 0);

  // The plate's bottom face onto the base's top: the plate comes down to z = 10 and stays where it was in x.
  const std::string top = w.r_facing(w.base, {0, 0, 1});
  const std::string bottom = w.r_facing(w.plate, {0, 0, -1});
  const Reply mated = w.on_gearbox({"do", "asm.mate a=" + top + " b=" + bottom + " kind=coincident"});
  ASSERT_EQ(mated.code, 0) << mated.text;
  ASSERT_EQ(w.engine->doc->assembly.state.mates.size(), 1u);
  const auto m = w.engine->doc->assembly.state.mates.front().id;
  EXPECT_TRUE(
      std::regex_search(mated.text, std::regex("\"Mate\": \\+m" + std::to_string(m) + " .+ \\(coincident\\): ")))
      << mated.text;
  // The planes meet at the top of Base, at z = 10. Base is fixed, so the mate has to move Plate.
  EXPECT_NEAR(w.instance(w.plate).placement.o.z, 10.0, 1e-6);
  EXPECT_NEAR(w.instance(w.base).placement.o.z, 0.0, 1e-9);
  const Reply edited = w.on_gearbox({"do", "asm.edit id=m" + std::to_string(m) + " kind=distance value=4 mm"});
  ASSERT_EQ(edited.code, 0) << edited.text;
  // A distance of 4 mm can lie on either side of the plane, at z = 14 or z = 6; the absolute value
  // accepts both.
  EXPECT_NEAR(std::abs(w.instance(w.plate).placement.o.z - 10.0), 4.0, 1e-6);
}

// Overlaps are worked out from the boxes: Plate moved to x = 6, z = 3 shares 4 x 10 x 7 mm with Base.
TEST(AgentAsmDo, AFullCheckListsClashingPartsAndCountsTheFirstOnesAsThereBefore) {
  Gearbox w;
  // Sets the starting point for this session while nothing overlaps. Without it the clash made
  // below would count as there before.
  EXPECT_EQ(w.on_gearbox({"check", "--full"}).text, "ok: no problems");
  ASSERT_EQ(w.on_gearbox({"do", "asm.move id=" + w.c_plate + " to=6,0,3"}).code, 0);
  const auto& list = w.engine->doc->assembly.state.instances;
  const std::string first = w.c_base + " " + asm_::label_of(list, w.base);
  const std::string second = w.c_plate + " " + asm_::label_of(list, w.plate);
  const Reply clash = w.on_gearbox({"check", "--full", "-v"});
  // The shared volume is 4 x 10 x 7 = 280 mm3, and each side is given by its id and label.
  EXPECT_NE(clash.text.find("overlap " + first + " x " + second + ": 280 mm3"), std::string::npos) << clash.text;
  EXPECT_TRUE(clash.text.starts_with("check: 1 new")) << clash.text;
  // Another session's first full check finds it there already.
  const Reply other = w.call({"check", "-d", "Gearbox", "--full"}, "claude", "t2");
  EXPECT_TRUE(other.text.starts_with("ok: 0 new")) << other.text;
  // A check without --full leaves overlaps out, though the parts still clash.
  EXPECT_EQ(w.on_gearbox({"check"}).text.find("overlap"), std::string::npos);
}

// A clash is known by both its sides whole, a part name with a colon in it too.
TEST(AgentAsmDo, AClashIsKnownByBothItsSidesWhole) {
  Gearbox w;
  // Puts a colon inside the name, where a clash line also has one before its volume. Cutting the
  // line at the first colon would leave just "Rig" of this name and lose the other side.
  ASSERT_EQ(w.on_gearbox({"do", "asm.rename id=" + w.c_base + " name=Rig:base"}).code, 0);
  // Moved before the first check, so that the clash belongs to the session's starting point.
  ASSERT_EQ(w.on_gearbox({"do", "asm.move id=" + w.c_plate + " to=6,0,3"}).code, 0);
  // The session's first full check finds the Base-Plate clash there before.
  const Reply first = w.on_gearbox({"check", "--full", "-v"});
  EXPECT_TRUE(first.text.starts_with("ok: 0 new, 1 pre-existing")) << first.text;
  // A second part in Base is a new clash, though its line starts as the first one's does up to the colon.
  w.put(tarnel_fe::testing::mate_box("Pin"), "Pin", {asm_::Seat::At{{-6, 0, 3}}});
  ASSERT_TRUE(w.engine->commit_staged("Insert"));
  const Reply second = w.on_gearbox({"check", "--full", "-v"});
  EXPECT_TRUE(second.text.starts_with("check: 1 new")) << second.text;
}

// Uses a plain window without the assembly: help has to work with no assembly open.
TEST(AgentAsmDo, HelpShowsTheAssemblyCallRows) {
  agent_support::AgentWindow w;
  EXPECT_EQ(w.call({"help", "asm.mate"}).text,
            "asm.mate a b (r ids: find --of c2) [kind] [value] [flip=true] [limits=lo,hi] [c d]\n  e.g. asm.mate a=r3 "
            "b=r9 kind=revolute");
  EXPECT_EQ(w.call({"help", "asm.pattern.mirror"}).text,
            "asm.pattern.mirror ids plane=Top|Front|Right\n  e.g. asm.pattern.mirror ids=c2 plane=Right");
  // Goes through the engine's own list of calls, so a call added there without a help row and an
  // example fails here.
  for (const auto word : tarnel_fe::engine::asm_::agent::calls()) {
    const auto text = w.call({"help", std::string(word)}).text;
    EXPECT_TRUE(text.starts_with(std::string(word) + " ")) << text;
    EXPECT_NE(text.find("\n  e.g. asm."), std::string::npos) << text;
  }
}

// The bill of materials: one row per distinct part with its count, and the part's material when it has one;
// an assembly with no part yet says so.
TEST(AgentAsmDo, TheBillOfMaterialsCountsPartsAndNamesTheirMaterial) {
  Gearbox w;
  const Reply two = w.on_gearbox({"show", "bom"});
  ASSERT_EQ(two.code, 0) << two.text;
  // The fixture drew the sketch first and the extrude second, so features[1] is the extrude, and
  // ".0" picks its first body.
  const std::string block = "b" + std::to_string(w.part().state.features[1].id) + ".0";
  ASSERT_EQ(w.call({"do", "-d", "Bracket", "body.material id=" + block + " material=PETG"}).code, 0);
  const Reply placed = w.on_gearbox({"do", "asm.insert design=Bracket at=0,0,20", "asm.insert design=Bracket at=0,0,40"});
  ASSERT_EQ(placed.code, 0) << placed.text;
  const Reply three = w.on_gearbox({"show", "bom"});
  ASSERT_EQ(three.code, 0) << three.text;
  // The old rows must come back unchanged and in front; what follows the line break is then just
  // the new part.
  ASSERT_TRUE(three.text.starts_with(two.text + "\n")) << three.text;
  const std::string added = three.text.substr(two.text.size() + 1);
  EXPECT_TRUE(added.ends_with(" x2 \u00b7 PETG")) << three.text;
  // Two placed copies share one row that counts x2, so there must be no second line.
  EXPECT_EQ(added.find('\n'), std::string::npos) << three.text;
  EXPECT_EQ(two.text.find("\u00b7"), std::string::npos) << "no material, no extra text: " << two.text;
  // Swaps in an empty assembly under the same tab. w.engine still points to the old one, so it
  // must not be used for checks after this.
  w.s.assemblies[w.gearbox] = std::make_shared<asm_::AsmDoc>(asm_::AsmDoc::new_(w.dir.path.string(), "Gearbox"));
  EXPECT_EQ(w.on_gearbox({"show", "bom"}).text, "no parts yet");
}

}  // namespace
}  // namespace shell_agent_asm_do_test
