// The assembly engine's words and facts on small assemblies of boxes in a temporary folder: part labels,
// freedom chips, mate and conflict words, what holds each part, what each mate lacks, the designs' units
// and parameters; the questions asked of assembly files; and the worker hold point.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/sentences.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/hold.hpp"

namespace engine_asm_test {

namespace asm_ = tarnel_fe::engine::asm_;
namespace am = ombric_assembly::model;
namespace sv = ombric_assembly::solver;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_core::assembly_doc::AssemblyDocument;
using ombric_part::part::Part;

// A design of one 10 mm box named `name`.
Part asm_box_design(const std::string& name) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  // The box is the first feature added, and write_design reads features[0] for the body key, so
  // anything added before it would shift the key the assembly places.
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  return part;
}

// An open assembly in a temporary folder whose designs are box files written there.
struct AsmRig : ::testing::Test {
  // The folder has to be declared before doc: members are initialised in declaration order, and
  // doc's initialiser already reads dir's path. Destruction runs the other way, so the document
  // goes before its folder.
  TempDir dir;
  AssemblyDocument doc = AssemblyDocument::new_(dir.path().string());
  // An entry here is what tells place that a design file needs no writing. A test that wants its
  // own file, or a broken one, fills in ids and bodies first, and place then leaves the file
  // alone.
  std::map<std::string, std::string> ids;                         // document id by design file
  std::map<std::string, ombric_part::feature::BodyKey> bodies;  // the placed body by design file

  // Writes the design as it stands at this call and records its id and the key of its first
  // feature's first body. Edits made to the design afterwards don't reach the file, and the design
  // needs at least one feature.
  void write_design(const std::string& file, const Part& design) {
    tarnel_fe::support::put_text(dir / file, design.text(true));
    ids[file] = design.state.meta.id;
    bodies[file] = {design.state.features[0].id, 0};
  }
  // Places the design file (written first, as a box named after it, unless already there or `missing`).
  std::uint64_t place(const std::string& file, bool fixed = false, Vec3 at = {}, const std::string& name = "",
                      bool missing = false) {
    // Only the first placement of a file decides whether it is written. Later calls find the id,
    // so placing "x.part" again reuses the same design whatever `missing` says.
    if (!ids.contains(file)) {
      if (missing) {
        // A made-up id and body key are enough to insert the instance, while no file is written,
        // so resolving the design later finds nothing on disk.
        ids[file] = "00000000000000aa";
        bodies[file] = {1, 0};
      } else {
        // The name is the file name up to its first dot: "Base plate.part" gives a design called
        // "Base plate", which is the text the label checks expect.
        write_design(file, asm_box_design(file.substr(0, file.find('.'))));
      }
    }
    Frame frame;
    // Only the origin changes and the axes keep their defaults, so a box placed at {0, 0, 10} has
    // its bottom at z 10 and its top at z 20.
    frame.o = at;
    return place_at(file, frame, fixed, name);
  }
  // Each places the first body of its design, so the first of a design displays as its name alone.
  std::uint64_t place_at(const std::string& file, const Frame& frame, bool fixed = false, const std::string& name = "") {
    // ids.at and bodies.at throw for a file not yet known, so a caller using place_at directly
    // must run write_design first, as the tilted box does.
    const auto id = doc.assembly.insert(name, am::Source::DesignPart{ids.at(file), file, bodies.at(file), std::nullopt}, frame);
    EXPECT_TRUE(id) << id.error();
    if (fixed) {
      EXPECT_TRUE(doc.assembly.set_fixed(id.value_or(0), true));
    }
    // A refused insert is reported by the expectation above and gives 0, so the test runs on and
    // its later checks fail as well instead of crashing here.
    return id.value_or(0);
  }
  // The flat face of the placed box whose world normal points along `normal` (resolved first).
  am::ConnRef face(std::uint64_t id, Vec3 normal = {0, 0, 1}) {
    // Resolves afresh on each call, because placements made since the last resolve aren't in
    // doc.resolved yet. As a side effect the document's resolved state is replaced, so tests
    // refresh or call hand_solved after their last edit.
    doc.resolved = doc.library.resolve(doc.assembly);
    // The path is a single id, so only instances placed directly in the assembly can be found, not
    // parts inside a sub-assembly.
    const std::uint64_t path[] = {id};
    const auto* leaf = doc.resolved.leaf(path);
    const auto* built = leaf ? doc.library.part(leaf->key) : nullptr;
    if (built == nullptr) {
      ADD_FAILURE() << "instance " << id << " is not built";
      return {};
    }
    // The last feature's result is the finished shape, and its body 0 is the only one these
    // one-box designs have.
    const auto& solid = (*built->results.back().bodies)[0];
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      const auto ref = built->face_ref(0, f);
      if (!ref) continue;
      // The face is wrapped as an end on this instance before it is measured, so connector_shape
      // gives its frame in the assembly. That is why a tilted box has to be asked for by its
      // tilted normal.
      auto end = am::ConnRef::adhoc({id}, am::Target::Adhoc{ombric_part::interface::Connector::Face{*ref}});
      const auto shape = doc.library.connector_shape(doc.resolved, end);
      // The dot product is a cosine, so `normal` must have length 1. Above 0.999 means within
      // about 2.6 degrees; a box's other faces give 0 or -1 and can't match by mistake.
      if (shape && std::holds_alternative<ombric_assembly::resolve::Shape::Flat>(shape->second.kind) &&
          shape->first.z.dot(normal) > 0.999)
        return end;
    }
    ADD_FAILURE() << "no face of instance " << id << " faces that way";
    return {};
  }
  // An end whose face is already gone: it carries only the words "top face" and no geometry to
  // look up, so nothing can be measured or matched on it.
  static am::ConnRef lost(std::uint64_t id) { return am::ConnRef::adhoc({id}, am::Target::Lost{"top face"}); }
  // Only builds the mate. It gets no id here: add_mate gives one in mate, and raw_mate sets its
  // own.
  static am::Mate joining(am::MateKind kind, am::ConnRef a, am::ConnRef b, std::optional<double> value = {}) {
    am::Mate m;
    m.kind = kind;
    m.a = std::move(a);
    m.b = std::move(b);
    m.value = value;
    return m;
  }
  // Adds through the model's own edit, so a mate it refuses fails the test at once and gives 0 as
  // its id.
  std::uint64_t mate(am::MateKind kind, am::ConnRef a, am::ConnRef b, std::optional<double> value = {}) {
    const auto id = doc.assembly.add_mate(joining(kind, std::move(a), std::move(b), value));
    EXPECT_TRUE(id) << id.error();
    return id.value_or(0);
  }
  // A mate put into the state as written, past the model's checks (so after every checked edit).
  std::uint64_t raw_mate(am::Mate m, bool first = false) {
    // Inserting can move the whole vector, so references from mate_of or to mates.front() don't
    // outlive a call to raw_mate.
    auto& mates = doc.assembly.state.mates;
    // The id grows with the list, so mates put in one after another get different ids: with 8
    // mates present the next gets 1008. It overwrites whatever id the mate had, which lets a test
    // copy a mate and insert it again.
    m.id = 1000 + mates.size();
    // The place in the list matters, because the words for what holds a part name its first
    // counting mate; `first` puts the new one ahead of all others.
    const auto at = first ? mates.begin() : mates.end();
    return mates.insert(at, std::move(m))->id;
  }
  // Gives the mate in the document itself, not a copy, so a test can change a field such as
  // `suppressed` directly.
  am::Mate& mate_of(std::uint64_t id) {
    for (auto& m : doc.assembly.state.mates)
      if (m.id == id) return m;
    ADD_FAILURE() << "no mate " << id;
    return doc.assembly.state.mates.front();
  }
  // Resolved as it stands, with a solution that moves nothing, holds every part still and gives each mate
  // the state listed (none: no status).
  void hand_solved(const std::map<std::uint64_t, sv::MateState>& states = {}) {
    // Resolving comes first so the facts see the latest instances and mates. The solution is then
    // emptied, so no status or freedom from an earlier solve is left over.
    doc.resolved = doc.library.resolve(doc.assembly);
    doc.solution = {};
    // Placements follow the order of the instances, which lets a test pick one by position, as the
    // stale-binding test does with placements[1].
    for (const auto& i : doc.assembly.state.instances) doc.solution.placements.emplace_back(i.id, i.placement);
    // The empty first field is the owner, which marks a mate of the top assembly itself. A mate
    // missing from `states` gets no entry, which differs from having one that says it is
    // satisfied.
    for (const auto& [id, state] : states) doc.solution.statuses.push_back({{}, state, id, 0.0});
  }
  // The result points into `facts`, so the facts must be kept in a variable for as long as the
  // result is used.
  const asm_::MateFact& mate_fact(const asm_::AsmFacts& facts, std::uint64_t id) {
    for (const auto& m : facts.mates)
      if (m.id == id) return m;
    ADD_FAILURE() << "no mate fact " << id;
    return facts.mates.front();
  }
  const asm_::PartFact& part_fact(const asm_::AsmFacts& facts, std::uint64_t id) {
    const std::uint64_t path[] = {id};
    const auto* p = facts.part(path);
    if (p == nullptr) {
      ADD_FAILURE() << "no part fact " << id;
      return facts.parts.front();
    }
    return *p;
  }
};

// ---- labels, chips, mate words ----

TEST(AsmWords, LabelsShowTheBaseNameAndOrdinalAlways) {
  // Instance 4 has no name of its own, so its label comes from the file path without folder and
  // extension. Instance 9 uses the same file, but its own name wins and the colon in it is kept.
  std::vector<am::Instance> instances(3);
  instances[0].id = 4;
  instances[0].source = am::Source::part("00000000000000aa", "parts/bracket.part");
  instances[0].ordinal = 2;
  instances[1].id = 9;
  instances[1].name = "A:B";
  instances[1].source = instances[0].source;
  instances[1].ordinal = 3;
  instances[2].id = 5;
  instances[2].source = am::Source::DesignPart{"00000000000000aa", "plate.part", {1, 0}, std::nullopt};
  instances[2].ordinal = 1;
  EXPECT_EQ(asm_::label_of(instances, 4), "bracket · 2");
  EXPECT_EQ(asm_::label_of(instances, 9), "A:B · 3");
  EXPECT_EQ(asm_::label_of(instances, 5), "plate · 1") << "a first body keeps its ordinal";
  // An id that no instance has gives an empty label, not an error.
  EXPECT_EQ(asm_::label_of(instances, 77), "");
}

TEST(AsmWords, FreedomChips) {
  struct Case {
    std::uint64_t free;
    bool slide;
    bool rotate;
    std::optional<std::string> words;
  };
  // The count decides first: 0 gives no chip and 6 gives only the number, even with both flags
  // set. Between them the directions are added when known, slide before rotate, and with neither
  // flag the number stands alone.
  const Case cases[] = {{0, true, true, std::nullopt},
                        {6, true, true, "6 free"},
                        {2, false, true, "2 free · rotate"},
                        {1, true, false, "1 free · slide"},
                        {3, true, true, "3 free · slide, rotate"},
                        {4, false, false, "4 free"}};
  for (const auto& c : cases)
    EXPECT_EQ(asm_::chip_words(c.free, c.slide, c.rotate), c.words) << c.free << c.slide << c.rotate;
}

TEST_F(AsmRig, MateWordsCallTopLevelPartsByTheirLabels) {
  const auto base = place("Base.part", true);
  // The plate's bottom is at z 10, right on Base's top, so the coincident mate already holds and
  // the solve has nothing to move.
  const auto plate = place("Base plate.part", false, {0, 0, 10});
  const auto m = mate(am::MateKind::Coincident, face(base), face(plate, {0, 0, -1}));
  doc.refresh();
  const auto& mates = doc.assembly.state.mates;
  const auto& instances = doc.assembly.state.instances;
  // The sentence name says "Base plate to Base"; a display name inside the other is no trap.
  EXPECT_EQ(ombric_assembly::sentences::mate_name(doc.library, doc.resolved, mate_of(m)), "Base plate to Base");
  // "Base" is also the start of "Base plate", so replacing names one after another in the finished
  // sentence could label the wrong piece of text. Each end must get its own part's label.
  EXPECT_EQ(asm_::mate_words(instances, doc.library, doc.resolved, mate_of(m)), "Base plate · 1 to Base · 1");

  // Its own name stays as it is.
  auto named = mates.front();
  named.name = "Seat";
  EXPECT_EQ(asm_::mate_words(instances, doc.library, doc.resolved, named), "Seat");
  // An end inside a sub-assembly keeps the sentence name.
  auto deep = mates.front();
  // Two ids in the path put this end one level down, where top-level labels don't apply; 77 exists
  // nowhere, and the words must still fall back cleanly to the sentence name.
  deep.b.path = {plate, 77};
  EXPECT_EQ(asm_::mate_words(instances, doc.library, doc.resolved, deep),
            ombric_assembly::sentences::mate_name(doc.library, doc.resolved, deep));
}

TEST_F(AsmRig, ConflictWordsRewordEachNamedMateAndSkipGoneOnes) {
  const auto base = place("Base.part", true);
  const auto shaft = place("Shaft.part", false, {0, 0, 10});
  const auto m1 = mate(am::MateKind::Coincident, face(base), face(shaft, {0, 0, -1}));
  // Joins the same two parts as m1, so both have the sentence name "Shaft to Base" and only the
  // kind in brackets tells them apart in the conflict text.
  const auto m2 = mate(am::MateKind::Parallel, face(base), face(shaft));
  doc.refresh();
  // The ids follow the order of the quoted names, with 999 in between, which no mate has. Skipping
  // it must not shift the match: the first quote belongs to m2 and the second to m1, not to the
  // gap.
  const ombric_assembly::sentences::MateConflict conflict{
      "Conflicts with \"Shaft to Base (parallel)\" and \"Shaft to Base (coincident)\"", {m2, 999, m1}, m1};
  EXPECT_EQ(asm_::conflict_words(doc.assembly, doc.library, doc.resolved, conflict),
            "Conflicts with \"Shaft · 1 to Base · 1 (parallel)\" and \"Shaft · 1 to Base · 1 (coincident)\"");
}

// ---- facts: parts and what holds them ----

TEST_F(AsmRig, EmptyAssemblyHasNoFacts) {
  const auto facts = asm_::facts_of(doc);
  EXPECT_TRUE(facts.parts.empty());
  EXPECT_TRUE(facts.mates.empty());
  EXPECT_TRUE(facts.groups.empty());
  // Asking about a part that doesn't exist gives no answer instead of failing, even when there are
  // no parts at all.
  EXPECT_EQ(facts.holds(1), std::nullopt);
}

TEST_F(AsmRig, SolvedFreedomGivesTheChipAndLeavesThePartMovable) {
  const auto base = place("Base.part", true);
  // Block's bottom starts at z 0 while Base's top is at z 10, so the mate holds only after the
  // solve has moved the part.
  const auto block = place("Block.part", false, {20, 0, 0});
  const auto lone = place("Lone.part", false, {0, 40, 0});
  mate(am::MateKind::Coincident, face(base), face(block, {0, 0, -1}));
  doc.refresh();
  doc.settle();
  const auto facts = asm_::facts_of(doc);
  ASSERT_EQ(facts.parts.size(), 3u);
  // A face on a face leaves two slides and one turn.
  const auto& held = part_fact(facts, block);
  EXPECT_EQ(held.free, 3u);
  EXPECT_TRUE(held.can_slide);
  EXPECT_TRUE(held.can_rotate);
  EXPECT_EQ(asm_::chip_words(held.free, held.can_slide, held.can_rotate), "3 free · slide, rotate");
  EXPECT_EQ(held.mate_count, 1u);
  EXPECT_EQ(held.label, "Block · 1");
  EXPECT_EQ(held.design, "Block");
  EXPECT_EQ(facts.holds(block), std::nullopt) << "free to move";
  EXPECT_EQ(facts.holds(base), "Fixed in place");
  EXPECT_EQ(part_fact(facts, lone).free, 6u);
  // The tally is taken over from the solver's own total; it isn't added up again from the parts.
  EXPECT_EQ(facts.tally, doc.solution.total_dof);
  ASSERT_EQ(facts.mates.size(), 1u);
  // A mate that holds has no problem sentence, so an empty value is what marks it as fine.
  EXPECT_EQ(facts.mates[0].problem, std::nullopt);
  EXPECT_EQ(facts.mates[0].kind, "coincident");
  EXPECT_EQ(facts.mates[0].words, "Block · 1 to Base · 1");
}

TEST_F(AsmRig, HoldsNamesTheMateTheGroupOrTheFixedPartBehindIt) {
  const auto base = place("Base.part", true);
  const auto anvil = place("Anvil.part", true, {0, -40, 0});
  const auto shaft = place("Shaft.part", false, {0, 0, 10});
  const auto wheel = place("Wheel.part", false, {0, 0, 20});
  const auto pin = place("Pin.part", false, {30, 0, 0});
  const auto clip = place("Clip.part", false, {40, 0, 0});
  const auto loose = place("Loose.part", false, {50, 0, 0});
  const auto gear = place("Gear.part", false, {60, 0, 0});
  const auto top = [&](std::uint64_t id) { return face(id); };
  // A suppressed mate to another fixed part comes first: nothing but the count may see it.
  const auto ignored = mate(am::MateKind::Lock, top(anvil), top(shaft));
  mate_of(ignored).suppressed = true;
  // The order of these mates sets the expected words. Wheel's first is this one and it has two
  // more, the coincident and the parallel; shaft also starts with this one and has two more, the
  // coincident and the lock to Base.
  mate(am::MateKind::Concentric, top(shaft), top(wheel));
  mate(am::MateKind::Coincident, top(shaft), top(wheel));
  mate(am::MateKind::Parallel, top(base), top(wheel));
  mate(am::MateKind::Lock, top(base), top(shaft));
  mate(am::MateKind::Concentric, top(base), top(pin));
  mate(am::MateKind::Concentric, top(base), top(gear));
  const auto failing = mate(am::MateKind::Distance, top(base), top(loose), 5.0);
  // Both ends lie on Loose, so this mate ties it to no other part. It is put in past the checks
  // and after them, and so ends up last in the list.
  raw_mate(AsmRig::joining(am::MateKind::RackPinion, top(loose), face(loose, {0, 0, -1})));
  // A group of two designs, which the model's edits don't make.
  const std::uint64_t group = 500;
  doc.assembly.state.groups.push_back({"Clipped", {clip, base}, group});
  // Neither Pin nor Gear is fixed, so this group alone must not count as a hold, unlike the one
  // above that holds the fixed Base.
  doc.assembly.state.groups.push_back({"Loose pair", {pin, gear}, group + 1});
  // The suppressed mate gets a failing state too, so a fact that forgets about suppression would
  // show up as an unheld shaft below.
  hand_solved({{ignored, sv::MateState::Unsolved{}}, {failing, sv::MateState::Unsolved{}}});
  const auto facts = asm_::facts_of(doc);

  EXPECT_EQ(facts.holds(pin), "Held by Concentric to Base · 1 (fixed)");
  // Wheel's first mate leads to Shaft, which isn't fixed, so the words go on to name the fixed
  // part found behind it. For Pin the other part is itself fixed and is named once.
  EXPECT_EQ(facts.holds(wheel), "Held by Concentric to Shaft · 1 and 2 more · Base · 1 (fixed)");
  EXPECT_EQ(facts.holds(shaft), "Held by Concentric to Wheel · 1 and 2 more · Base · 1 (fixed)");
  EXPECT_EQ(facts.holds(clip), "Held in its group with Base · 1 (fixed)");
  EXPECT_EQ(facts.holds(gear), "Held by Concentric to Base · 1 (fixed)") << "a group without a fixed part holds nothing";
  EXPECT_EQ(facts.holds(base), "Fixed in place") << "even with a failing mate on it";
  EXPECT_EQ(facts.holds(anvil), "Fixed in place");
  EXPECT_EQ(facts.holds(loose), "Its mates can't all hold · \"Loose · 1 to Base · 1\": The solve didn't converge "
                                "from where the parts are · try moving Loose · 1 nearer where this mate puts it");
  EXPECT_EQ(facts.holds(99), std::nullopt);

  // Shaft reaches Base through its lock. The suppressed lock to Anvil is no way through, although
  // it would be just as short.
  EXPECT_EQ(facts.fixed_from(shaft, wheel), base);
  EXPECT_EQ(facts.fixed_from(base, wheel), base) << "a fixed start is its own answer";
  // With Base ruled out, shaft still reaches wheel, but wheel's only other link is to Base again,
  // so the search ends without an answer.
  EXPECT_EQ(facts.fixed_from(shaft, base), std::nullopt) << "the only way to a fixed part passes `away`";

  const auto& s = part_fact(facts, shaft);
  // Four is the suppressed lock, the concentric, the coincident and the lock to Base. The words
  // for what holds it count only the last three.
  EXPECT_EQ(s.mate_count, 4u) << "the suppressed mate counts";
  EXPECT_EQ(s.unheld, std::nullopt);
  // Base is fixed and still reports the failing distance mate here: holds says why a part stays
  // put, while unheld says which of its mates fails.
  EXPECT_EQ(part_fact(facts, base).unheld, "Not held by its mates · \"Loose · 1 to Base · 1\": The solve didn't "
                                           "converge from where the parts are · try moving Loose · 1 nearer where "
                                           "this mate puts it");
  EXPECT_EQ(part_fact(facts, clip).group, group);
  EXPECT_EQ(part_fact(facts, base).group, group);
  EXPECT_EQ(part_fact(facts, loose).group, std::nullopt);
  EXPECT_EQ(facts.groups, doc.assembly.state.groups);
  // The facts word every mate as mate_words does.
  for (const auto& m : doc.assembly.state.mates)
    EXPECT_EQ(mate_fact(facts, m.id).words,
              asm_::mate_words(doc.assembly.state.instances, doc.library, doc.resolved, m));
  // A mate with both ends on one part joins it alone; it counts once.
  EXPECT_EQ(facts.mates.back().parts, std::vector<std::uint64_t>{loose});
  EXPECT_EQ(part_fact(facts, loose).mate_count, 2u);
}

TEST_F(AsmRig, AMateWithoutTheOtherPartNamesOnlyItsKind) {
  const auto base = place("Base.part", true);
  const auto nut = place("Nut.part", false, {0, 0, 20});
  mate(am::MateKind::Parallel, face(base), face(nut));
  // Put first with both ends on Nut, so the mate that gets named has no other part. The words then
  // leave out "to ...", and Base isn't named although the second mate leads to it.
  raw_mate(joining(am::MateKind::RackPinion, face(nut), face(nut, {0, 0, -1})), true);
  hand_solved();
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(facts.holds(nut), "Held by Rack and pinion and 1 more");
  EXPECT_EQ(facts.mates.front().kind, "rack and pinion");
}

TEST_F(AsmRig, PartsOfAMateDropOnlyConsecutiveRepeats) {
  const auto a = place("A.part", true);
  const auto b = place("B.part", false, {20, 0, 0});
  doc.refresh();
  am::Mate aab;
  aab.kind = am::MateKind::Symmetric;
  aab.a = face(a);
  aab.b = face(a, {0, 0, -1});
  // With a and b this makes five references to the parts a, a, b, b, a. The first four shorten to
  // a, b; reading the fifth would wrongly give a, b, a.
  aab.extra_ends = {face(b), am::ConnRef::adhoc({b}, am::Target::Named{"Pin"}), face(a)};
  // Copied and then changed to a, b, a. The repeat isn't next to its twin, so all three entries
  // stay.
  am::Mate aba = aab;
  aba.b = face(b);
  aba.extra_ends = {face(a)};
  const auto m1 = raw_mate(aab);
  const auto m2 = raw_mate(aba);
  hand_solved();
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, m1).parts, (std::vector<std::uint64_t>{a, b})) << "the fifth reference is not looked at";
  EXPECT_EQ(mate_fact(facts, m2).parts, (std::vector<std::uint64_t>{a, b, a}));
  const auto& ends = mate_fact(facts, m1).ends;
  // The ends are kept one for each reference, up to four, and repeats aren't dropped as they are
  // in the list of parts.
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends[3].path, std::vector<std::uint64_t>{b});
  EXPECT_EQ(ends[3].geometry, std::nullopt) << "a named connector is carried as its path only";
  EXPECT_EQ(ends[0].geometry, std::get<am::Target::Adhoc>(aab.a.target.kind).connector);
  // Each mate counts once for a part, even m2, which lists part a twice.
  EXPECT_EQ(part_fact(facts, a).mate_count, 2u);
  EXPECT_EQ(part_fact(facts, b).mate_count, 2u);
}

// The nearest fixed part, against distances worked out by relaxing every link until nothing changes.
TEST(AsmFixedFrom, FindsANearestFixedPartAvoidingTheOneGivenOnRandomAssemblies) {
  // The fixed seed gives the same assemblies on each run, so a round number in a failure message
  // can be run again.
  std::mt19937_64 random(42);
  for (int round = 0; round < 300; ++round) {
    const std::uint64_t n = 2 + random() % 12;
    asm_::AsmFacts facts;
    for (std::uint64_t id = 1; id <= n; ++id) {
      // Ids run from 1 to n in the order of the vector, which `fact` below relies on when it looks
      // up id - 1.
      asm_::PartFact& p = facts.parts.emplace_back();
      p.id = id;
      p.path = {id};
      p.fixed = random() % 5 == 0;
    }
    // The limit is drawn anew before each pass. It is at most 2, so a round has no, one or two
    // groups, with ids 100 and 101.
    for (std::uint64_t g = 0; g < random() % 3; ++g) {
      am::Group group{"g", {}, 100 + g};
      for (std::uint64_t id = 1; id <= n; ++id)
        if (random() % 4 == 0) group.members.push_back(id);
      facts.groups.push_back(group);
    }
    // A part in both groups carries only the first one's id, yet stays in the member list of the
    // second. Links through groups can therefore work in one direction only.
    for (auto& p : facts.parts)
      for (const auto& group : facts.groups)
        if (!p.group && std::ranges::find(group.members, p.id) != group.members.end()) p.group = group.id;
    // Here too the limit is drawn again each time, so a round has at most 2n - 1 mates and often
    // far fewer, which also tests assemblies with loose parts.
    for (std::uint64_t m = 0; m < random() % (2 * n); ++m) {
      asm_::MateFact& mate = facts.mates.emplace_back();
      mate.id = 500 + m;
      mate.suppressed = random() % 6 == 0;
      // Now and then a part with no fact: a dead end.
      for (std::uint64_t k = 0; k < 2 + random() % 2; ++k) mate.parts.push_back(1 + random() % (n + 1));
    }
    // Both are drawn from the same range and may be the same part; the checks below allow for
    // that.
    const std::uint64_t start = 1 + random() % n, away = 1 + random() % n;

    // Distances from `start`, through parts with facts other than `away`, never beyond a fixed part.
    const auto fact = [&](std::uint64_t id) { return id >= 1 && id <= n ? &facts.parts[id - 1] : nullptr; };
    std::map<std::uint64_t, std::uint64_t> dist{{start, 0}};
    // Ends because a distance is only ever set once or lowered, and a full pass without a change
    // means that no shorter way is left.
    for (bool changed = true; changed;) {
      changed = false;
      const auto link = [&](std::uint64_t from, std::uint64_t to) {
        // The start is never entered again, so its distance stays 0. The part to avoid is never
        // entered at all, unless it is the start itself, which is in the map from the beginning.
        if (to == away || to == start || !dist.contains(from)) return;
        const auto* f = fact(from);
        // A part without a fact or a fixed part can be reached but not left. A fixed start
        // therefore has no links out and is its own nearest at distance 0.
        if (f == nullptr || f->fixed) return;
        if (!dist.contains(to) || dist[to] > dist[from] + 1) {
          dist[to] = dist[from] + 1;
          changed = true;
        }
      };
      for (const auto& mate : facts.mates)
        if (!mate.suppressed)
          for (const auto from : mate.parts)
            for (const auto to : mate.parts) link(from, to);
      // A part is left only through the group it carries. If part 3 is in groups 100 and 101 it
      // carries 100: a member carrying 101 can reach 3, but 3 doesn't lead on to the rest of 101.
      for (const auto& p : facts.parts)
        for (const auto& group : facts.groups)
          if (p.group == group.id)
            for (const auto to : group.members) link(p.id, to);
    }
    std::optional<std::uint64_t> nearest;
    for (const auto& [id, d] : dist)
      if (fact(id) && fact(id)->fixed && (!nearest || d < *nearest)) nearest = d;

    const auto found = facts.fixed_from(start, away);
    // Both must agree on whether there is an answer before the found id is used below.
    ASSERT_EQ(found.has_value(), nearest.has_value()) << "round " << round;
    if (!found) continue;
    ASSERT_TRUE(fact(*found) && fact(*found)->fixed) << "round " << round;
    // When start and away are the same part, a fixed start may be the answer, so 0 is compared
    // instead, an id that no part has.
    EXPECT_NE(*found, away == start ? 0 : away);
    // Compares distances, not ids: several fixed parts can be equally near and any of them is
    // right.
    EXPECT_EQ(dist.at(*found), *nearest) << "round " << round;
  }
}

// ---- facts: what each mate lacks ----

TEST_F(AsmRig, DrivenMatesReadTheirMeasuredValue) {
  const auto base = place("Base.part", true);
  // Both top faces are measured: z 10 on Base and z 22.5 on Lifted, which is the 12.50 mm expected
  // below.
  const auto lifted = place("Lifted.part", false, {0, 0, 12.5});
  const double turn = 0.5;
  // The z axis turned by 0.5 radians about x. Its length is 1, as both the frame and the search
  // for the face need, and 0.5 radians is 28.65 degrees, shown as 28.6°.
  const Vec3 tilted_z{0, -std::sin(turn), std::cos(turn)};
  write_design("Tilted.part", asm_box_design("Tilted"));
  const auto tilted = place_at("Tilted.part", Frame::new_({40, 0, 0}, tilted_z, {1, 0, 0}));
  const auto distance = mate(am::MateKind::Distance, face(base), face(lifted), 12.5);
  const auto angle = mate(am::MateKind::Angle, face(base), face(tilted, tilted_z), 0.5);
  // This mate is driven as well but has a lost end, so there is nothing to measure. Its stored 0.5
  // must not be shown as if it had been read.
  const auto unmeasured = mate(am::MateKind::Angle, face(base), lost(tilted), 0.5);
  hand_solved({{distance, sv::MateState::Driven{}},
               {angle, sv::MateState::Driven{}},
               {unmeasured, sv::MateState::Driven{}}});
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, distance).value, "12.50 mm");
  EXPECT_EQ(mate_fact(facts, angle).value, "28.6°");
  EXPECT_EQ(mate_fact(facts, unmeasured).value, std::nullopt);
  EXPECT_EQ(mate_fact(facts, distance).problem, std::nullopt);
}

TEST_F(AsmRig, ErrorsNameTheEndsPartOrTheMissingFile) {
  const auto base = place("Base.part", true);
  const auto shaft = place("Shaft.part", false, {0, 0, 10});
  const auto gone = place("Gone.part", false, {30, 0, 0}, "", true);
  // The file exists but its text is no design. Its id and body are entered by hand below, so that
  // place doesn't replace it with a proper box.
  tarnel_fe::support::put_text(dir / "Bad.part", "not a design");
  ids["Bad.part"] = "00000000000000bb";
  bodies["Bad.part"] = {1, 0};
  const auto bad = place("Bad.part", false, {60, 0, 0});
  const auto on_shaft = mate(am::MateKind::Coincident, face(base), face(shaft, {0, 0, -1}));
  const auto other_form = mate(am::MateKind::Parallel, face(base), face(shaft));
  const auto no_id = mate(am::MateKind::Perpendicular, face(base), face(shaft, {1, 0, 0}));
  // Two mates on parts whose designs don't resolve: their ends can't be worked out yet.
  const auto to_gone = raw_mate([&] {
    am::Mate m;
    m.kind = am::MateKind::Coincident;
    m.a = face(base);
    m.b = am::ConnRef::adhoc({gone}, am::Target::Named{"Pin"});
    return m;
  }());
  // A copy, because raw_mate takes a new mate and gives it its own id; only the end's path changes
  // from Gone to Bad.
  auto to_bad_mate = mate_of(to_gone);
  to_bad_mate.b.path = {bad};
  const auto to_bad = raw_mate(to_bad_mate);
  // The first message has a real instance id, which becomes the part's label. The second has no
  // "end ... on instance" opening and stays as it is. The third has "x" where the id belongs, so
  // no label is found and only the rest remains.
  hand_solved({{on_shaft, sv::MateState::Error{"end b on instance " + std::to_string(shaft) + "/3: its face is gone"}},
               {other_form, sv::MateState::Error{"the mate has no ends"}},
               {no_id, sv::MateState::Error{"end b on instance x/3: its face is gone"}},
               {to_gone, sv::MateState::Error{"end b: gone"}},
               {to_bad, sv::MateState::Error{"end b: unreadable"}}});
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, on_shaft).problem, "Shaft · 1: its face is gone");
  EXPECT_EQ(mate_fact(facts, other_form).problem, "the mate has no ends");
  EXPECT_EQ(mate_fact(facts, no_id).problem, ": its face is gone");
  // The file's state wins over the solver's text "end b: gone", and a missing file reads
  // differently from one that is there but unreadable.
  EXPECT_EQ(mate_fact(facts, to_gone).problem, "Can't find Gone.part for Gone · 1");
  EXPECT_EQ(mate_fact(facts, to_bad).problem, "Can't read Bad.part for Bad · 1");
  // Waiting for a design gives no lost-reference sentence, though the end can't be found.
  EXPECT_EQ(mate_fact(facts, to_gone).waiting, "waiting for Gone.part");
  EXPECT_EQ(mate_fact(facts, to_gone).broken, std::nullopt);
  EXPECT_EQ(part_fact(facts, gone).waits_on, "Gone.part");
  EXPECT_EQ(part_fact(facts, shaft).waits_on, std::nullopt);
  // All five failing mates are on Base, but the sentence gives only the first of them in list
  // order.
  EXPECT_EQ(part_fact(facts, base).unheld, "Not held by its mates · \"Shaft · 1 to Base · 1\": Shaft · 1: its face is gone");
}

TEST_F(AsmRig, LostReferencesSayWhatCantBeFound) {
  const auto base = place("Base.part", true);
  const auto bracket = place("Bracket.part", false, {0, 0, 10});
  // Both of these mates go through the checked edit, so the model accepts ends that can't be found
  // and it is left to the facts to say so.
  const auto lost_face = mate(am::MateKind::Coincident, face(base), lost(bracket));
  const auto no_connector =
      mate(am::MateKind::Coincident, face(base), am::ConnRef::adhoc({bracket}, am::Target::Named{"Pin"}));
  // Only the first mate gets a status. The second shows that a lost end is reported in `broken`
  // without one, while `problem` stays empty.
  hand_solved({{lost_face, sv::MateState::Error{"end b on instance 1: anything"}}});
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, lost_face).broken, "Can't find the face on Bracket · 1 it was on");
  EXPECT_EQ(mate_fact(facts, lost_face).problem, "Can't find the face on Bracket · 1 it was on")
      << "the lost-reference sentence wins over the solver's";
  EXPECT_EQ(mate_fact(facts, no_connector).broken, "Can't find the mate connector on Bracket · 1 it was on");
  EXPECT_EQ(mate_fact(facts, no_connector).problem, std::nullopt) << "no status, no problem";
}

TEST_F(AsmRig, UnsatisfiedAndConflictingMatesSayWhatTheyFight) {
  const auto base = place("Base.part", true);
  const auto block = place("Block.part", false, {0, 0, 30});
  // Two distances between the same faces that can't both hold.
  const auto near = mate(am::MateKind::Distance, face(base), face(block, {0, 0, -1}), 5.0);
  const auto far = mate(am::MateKind::Distance, face(base), face(block, {0, 0, -1}), 50.0);
  doc.refresh();
  auto facts = asm_::facts_of(doc);
  // Which of the two the solver blames is left open. Each mate is checked against the status it
  // really got, and only the check after the loop insists that at least one has a problem.
  for (const std::uint64_t id : {near, far}) {
    const auto& m = mate_fact(facts, id);
    const auto* status = [&]() -> const sv::MateState* {
      for (const auto& s : doc.solution.statuses)
        if (s.mate == id && s.owner.empty()) return &s.state;
      return nullptr;
    }();
    ASSERT_NE(status, nullptr);
    if (std::holds_alternative<sv::MateState::Conflicting>(status->kind)) {
      ASSERT_TRUE(m.problem);
      EXPECT_NE(m.problem->find("Block · 1 to Base · 1"), std::string::npos) << *m.problem;
      EXPECT_FALSE(m.conflicting.empty());
    } else if (!status->holds()) {
      EXPECT_TRUE(m.problem) << status->debug();
    }
  }
  const bool any_problem = mate_fact(facts, near).problem || mate_fact(facts, far).problem;
  EXPECT_TRUE(any_problem);
  const auto holds = facts.holds(block);
  ASSERT_TRUE(holds);
  EXPECT_TRUE(holds->starts_with("Its mates can't all hold · ")) << *holds;

  // Unsatisfied without two blockers.
  hand_solved({{near, sv::MateState::Unsatisfied{}}});
  facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, near).problem, "Not solved · its parts stay where they were");
  // Unsolved with only fixed parts to move.
  const auto still = place("Still.part", true, {0, 50, 0});
  const auto both_fixed = mate(am::MateKind::Parallel, face(base), face(still));
  hand_solved({{both_fixed, sv::MateState::Unsolved{}}, {near, sv::MateState::Satisfied{}}});
  facts = asm_::facts_of(doc);
  // Without the advice to move a part nearer that Loose gets in the holds test, since both parts
  // here are fixed and neither is free to move.
  EXPECT_EQ(mate_fact(facts, both_fixed).problem, "The solve didn't converge from where the parts are");
  EXPECT_EQ(mate_fact(facts, near).problem, std::nullopt);
}

TEST_F(AsmRig, JointsHeldByTheirLimitsAndStaleWords) {
  const auto base = place("Base.part", true);
  const auto arm = place("Arm.part", false, {0, 0, 10});
  am::Mate joint;
  joint.kind = am::MateKind::Revolute;
  joint.a = face(base);
  joint.b = face(arm, {0, 0, -1});
  // Lower and upper limit are equal, so the joint has no travel left and counts as held. The 0 to
  // 1 range below leaves it free.
  joint.range = std::pair{0.5, 0.5};
  const auto shut = raw_mate(joint);
  joint.range = std::pair{0.0, 1.0};
  const auto open = raw_mate(joint);
  joint.kind = am::MateKind::Distance;
  joint.range = std::pair{1.0, 0.0};
  // A distance mate with its limits the wrong way round: no limits, however narrow or reversed,
  // make a mate that isn't a joint count as held by them.
  const auto not_a_joint = raw_mate(joint);
  hand_solved();
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, shut).kind_words(), "revolute · held by its limits");
  EXPECT_EQ(mate_fact(facts, open).kind_words(), "revolute");
  EXPECT_FALSE(mate_fact(facts, not_a_joint).held_by_limits);

  // A copy of the fact with the sentence set by hand tests the wording alone, without needing a
  // stale formula in the document.
  asm_::MateFact stale_mate = mate_fact(facts, open);
  stale_mate.stale = "Offset follows Base.W, which no placed design has";
  EXPECT_EQ(stale_mate.kind_words(), "revolute · Offset follows Base.W, which no placed design has");

  struct Case {
    bool fixed;
    std::uint64_t free;
    bool slide;
    std::optional<std::string> stale;
    std::optional<std::string> words;
  };
  // Without a stale sentence there are no words at all. With one, a fixed part or one with 0 free
  // is held where the formula left it, while a part that can still move shows its freedom chip
  // first.
  const Case cases[] = {{false, 2, true, std::nullopt, std::nullopt},
                        {true, 2, true, "\"m\": s", "Held where its formula left it · \"m\": s"},
                        {false, 2, true, "\"m\": s", "2 free · slide · \"m\": s"},
                        {false, 0, false, "\"m\": s", "Held where its formula left it · \"m\": s"}};
  for (const auto& c : cases) {
    asm_::PartFact p;
    p.fixed = c.fixed;
    p.free = c.free;
    p.can_slide = c.slide;
    p.stale = c.stale;
    EXPECT_EQ(p.stale_words(), c.words) << c.fixed << c.free;
  }
}

TEST_F(AsmRig, StaleBindingsReachTheMateAndItsParts) {
  const auto base = place("Base.part", true);
  const auto lid = place("Lid.part", false, {0, 0, 20});
  const auto gap = mate(am::MateKind::Distance, face(base), face(lid, {0, 0, -1}), 10.0);
  // A value bound to a parameter of a design that nothing here places.
  doc.assembly.state.mate_exprs[gap] = "Hinge.W";
  doc.assembly.taken = ombric_assembly::params::Taken{};
  hand_solved({{gap, sv::MateState::Satisfied{}}});
  const auto stale = doc.assembly.stale_bindings();
  // Makes sure there is exactly one binding before front() is read in the checks below.
  ASSERT_EQ(stale.size(), 1u);
  const auto facts = asm_::facts_of(doc);
  EXPECT_EQ(mate_fact(facts, gap).stale, "Offset " + stale.front().second);
  EXPECT_EQ(part_fact(facts, lid).stale, "\"Lid · 1 to Base · 1\": Offset " + stale.front().second);
  EXPECT_EQ(part_fact(facts, lid).unheld, std::nullopt);

  // A part held elsewhere than it stands is unheld, which hides the stale sentence.
  doc.solution.placements[1].second.o = {0, 0, 99};
  const auto moved = asm_::facts_of(doc);
  EXPECT_EQ(part_fact(moved, lid).unheld, "Not held by its mates · they hold it elsewhere");
  EXPECT_EQ(part_fact(moved, lid).stale, std::nullopt);
}

TEST_F(AsmRig, DesignsGiveUnitsAndParameters) {
  auto inches = asm_box_design("Imperial");
  (void)inches.transact([](ombric_part::part::State& s) { s.meta.units = ombric_part::feature::LengthUnit::Inch; });
  // W is set through the checked edit, while "W +" is put in directly because it is no complete
  // formula. That gives one parameter with a value and one without.
  ASSERT_TRUE(inches.set_param("W", "2 in"));
  (void)inches.transact([](ombric_part::part::State& s) { s.params.insert_or_assign("Broken", "W +"); });
  ASSERT_TRUE(inches.set_param_key("W", true));
  // Written only after all the edits, since the file keeps the design as it is at this moment.
  write_design("Imperial.part", inches);
  place("Base.part", true);
  const auto first = place("Imperial.part", false, {20, 0, 0});
  // A second placement of the same design with its own name. The unit and the parameters must
  // still be listed once, not once for each instance.
  place("Imperial.part", false, {40, 0, 0}, "Second");
  doc.refresh();
  const auto facts = asm_::facts_of(doc);
  // Base keeps the default unit and isn't listed, so only designs that differ appear.
  ASSERT_EQ(facts.off_unit.size(), 1u);
  EXPECT_EQ(facts.off_unit[0], (std::pair<std::string, ombric_part::feature::LengthUnit>{
                                   "Imperial", ombric_part::feature::LengthUnit::Inch}));
  ASSERT_EQ(facts.params.size(), 2u) << "each placed design once, its parameters by name";
  EXPECT_EQ(facts.params[0].design, "Imperial");
  // Broken comes before W although W was set first: the order goes by name.
  EXPECT_EQ(facts.params[0].name, "Broken");
  EXPECT_FALSE(facts.params[0].value.has_value());
  EXPECT_FALSE(facts.params[0].key);
  EXPECT_EQ(facts.params[1].name, "W");
  ASSERT_TRUE(facts.params[1].value.has_value());
  // The value is 2, as written in inches, and not 50.8, which would be the same length in
  // millimetres.
  EXPECT_NEAR(facts.params[1].value->value, 2.0, 1e-12) << "in the design's own unit";
  EXPECT_TRUE(facts.params[1].key);
  // The given name replaces the design's name in the label, but the ordinal still counts
  // placements of the design, and this is the second.
  EXPECT_EQ(facts.parts[2].label, "Second · 2");
  EXPECT_EQ(facts.parts[2].design, "Imperial");
  EXPECT_EQ(facts.parts[2].name, "Second");
  EXPECT_EQ(part_fact(facts, first).name, "");
}

TEST_F(AsmRig, HiddenAndSuppressedPartsAreMarked) {
  const auto base = place("Base.part", true);
  const auto cover = place("Cover.part", false, {0, 0, 10});
  // The two flags are set on different parts, so a mix-up between them, or one that implies the
  // other, would show below.
  ASSERT_TRUE(doc.assembly.set_hidden({cover}, true));
  ASSERT_TRUE(doc.assembly.set_suppressed(base, true));
  hand_solved();
  const auto facts = asm_::facts_of(doc);
  EXPECT_TRUE(part_fact(facts, cover).hidden);
  EXPECT_FALSE(part_fact(facts, cover).suppressed);
  EXPECT_TRUE(part_fact(facts, base).suppressed);
  EXPECT_FALSE(part_fact(facts, base).hidden);
  EXPECT_FALSE(part_fact(facts, cover).new_);
}

// ---- assembly files ----

TEST_F(AsmRig, ReadableSaysWhyAFileIsNoAssembly) {
  EXPECT_EQ(asm_::readable(dir / "none.asm"), "No such file or directory (os error 2)");
  write_design("Base.part", asm_box_design("Base"));
  const auto reason = asm_::readable(dir / "Base.part");
  ASSERT_TRUE(reason);
  // The message must not show where the folder is, only what is wrong with the file.
  EXPECT_EQ(reason->find(dir.path().string()), std::string::npos) << *reason;
  // A reader's sentence that quotes the file's full path names the file instead.
  const std::string odd = dir / "odd.asm";
  auto naming = ombric_assembly::assembly::Assembly::new_();
  // The full path is used as the name of a configuration that doesn't exist, which makes the
  // reader quote that path in its error. The words must then show just `odd.asm`.
  naming.state.active_configuration = odd;
  tarnel_fe::support::put_text(odd, naming.to_text());
  EXPECT_EQ(asm_::readable(odd), "ACT names no configuration `odd.asm`");

  place("Base.part", true);
  tarnel_fe::support::put_text(dir / "Good.asm", doc.assembly.to_text());
  EXPECT_EQ(asm_::readable(dir / "Good.asm"), std::nullopt);
}

TEST_F(AsmRig, PlacedInListsEachDesignPathOnceAsWritten) {
  write_design("a.part", asm_box_design("a"));
  write_design("b.part", asm_box_design("b"));
  // Placing a.part twice tests the repeat: the answer keeps the order of first use and the
  // relative path as stored.
  for (const char* file : {"a.part", "b.part", "a.part"}) place(file);
  tarnel_fe::support::put_text(dir / "Three.asm", doc.assembly.to_text());
  EXPECT_EQ(asm_::placed_in(dir / "Three.asm"), (std::vector<std::string>{"a.part", "b.part"}));
  tarnel_fe::support::put_text(dir / "Empty.asm", ombric_assembly::assembly::Assembly::new_().to_text());
  EXPECT_TRUE(asm_::placed_in(dir / "Empty.asm").empty());
  // A design file or a missing file gives an empty list, the same as an assembly without parts, so
  // callers who need the reason must ask readable.
  EXPECT_TRUE(asm_::placed_in(dir / "a.part").empty());
  EXPECT_TRUE(asm_::placed_in(dir / "nothing.asm").empty());
}

TEST_F(AsmRig, PlacedOfGivesOnePairPerFileEvenWhenMissing) {
  place("x.part", false, {}, "", true);
  place("sub/y.part", false, {}, "", true);
  // The same missing file as the first, so three instances give two pairs even though neither file
  // can be resolved on disk.
  place("x.part", false, {}, "", true);
  const auto pairs = asm_::placed_of(doc);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].second, dir / "x.part");
  EXPECT_EQ(pairs[1].second, dir / "sub/y.part");
  EXPECT_EQ(pairs[0].first, pairs[0].second) << "an unresolvable path stands for itself";

  write_design("x.part", asm_box_design("x"));
  // The document hasn't been resolved again, yet the new file is found, so the paths are looked up
  // on disk at each call.
  const auto found = asm_::placed_of(doc);
  // The expected value is made canonical as well, because the temporary folder may itself lie
  // behind a symbolic link and then differs from the path as written.
  EXPECT_EQ(found[0].first, std::filesystem::canonical(dir / "x.part").string());
}

// ---- the worker hold point ----

TEST(AsmHold, ReleasedLetsEveryThreadPassAtOnce) {
  // The hold point is shared by the whole process. If an earlier test had left it raised, the
  // threads below would wait and the joins would never return.
  ASSERT_FALSE(asm_::hold::held());
  // Atomic because the threads add to it at the same time; they hold it by reference, so all must
  // be joined before the test returns.
  std::atomic<int> passed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      asm_::hold::wait();
      ++passed;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(passed, 8);
  EXPECT_EQ(asm_::hold::waiting(), 0u);
}

TEST(AsmHold, RaisedHoldsEverySleeperUntilReleased) {
  // Raised before any thread starts, or an early one could pass through and never be counted as
  // waiting.
  asm_::hold::hold();
  std::atomic<int> passed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      asm_::hold::wait();
      ++passed;
    });
  // Waits until all three have arrived, for at most 20 seconds. Without it, the check for 0 passed
  // could succeed just because no thread had started yet.
  ASSERT_TRUE(asm_::hold::await_waiting(3, std::chrono::seconds(20)));
  EXPECT_EQ(asm_::hold::waiting(), 3u);
  // Gives a thread that wrongly slips through the time to add to the count before it is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(passed, 0) << "nobody passes while held";
  // Has to come before the joins, since the threads can't finish while the point is held.
  asm_::hold::release();
  for (auto& t : threads) t.join();
  EXPECT_EQ(passed, 3);
  // The count of waiting threads must fall back to 0 and the point must be open again, as later
  // tests in the same process share both.
  EXPECT_EQ(asm_::hold::waiting(), 0u);
  EXPECT_FALSE(asm_::hold::held());
}

}  // namespace engine_asm_test
