// Reference repair: opening Repair, staging with propagation, moving on, the verbs and why they are dimmed,
// applying the staged choices as one step (and undoing it), leaving, and the immediate repairs. The command
// engine's repair rows are scripted; picks are replaced for real in the part's fillets. Last, one repair
// through the feature command engine itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "support/lost_top_face.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/engine/repair.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace shell_repair_test {

namespace ac = tarnel_fe::state::action;
namespace repair = tarnel_fe::state::repair;
namespace fk = ombric_part::feature;
using ombric_part::part::Part;
using repair::Choice;
using tarnel_fe::testing::OverlayWindow;

// Feature ids of the repair part: an imported body (no command edits it), then fillets of 1, 2 and 4 edges.
struct RepairPart {
  Part part = Part::new_();
  std::uint64_t base = 0, one = 0, two = 0, four = 0;
  RepairPart() {
    fk::FeatureKind::Import imported;
    imported.source = "base.step";
    base = part.add("Base", fk::FeatureKind(imported));
    one = part.add("Fillet 1", tarnel_fe::testing::fillet_of(1));
    two = part.add("Fillet 2", tarnel_fe::testing::fillet_of(2));
    four = part.add("Fillet 4", tarnel_fe::testing::fillet_of(4));
    part.undo.clear();
    // The scripted rows name the features by these ids.
    EXPECT_EQ((std::array{base, one, two, four}), (std::array<std::uint64_t, 4>{1, 2, 3, 4}));
  }
};

// A scripted row: the pick `edges[index]` lost a face called `label`.
repair::Row lost_edge(std::size_t index, std::string label, std::vector<std::string> candidates) {
  repair::Row r;
  r.key = {0, index, std::nullopt};
  r.uses = {{"edges", index}};
  r.label = std::move(label);
  for (auto& c : candidates) r.candidates.push_back({std::move(c), "Likely", {}});
  r.slot = {"edges", index};
  return r;
}

// The scripted engine: rows by feature; a candidate resolves to the edge whose tag is 50 + its index, for
// the row's own pick (or `also` for every row); replacing writes those edges into the fillet.
struct RepairScript {
  std::map<std::uint64_t, std::vector<repair::Row>> rows;
  std::optional<std::string> refuse;
  std::vector<std::pair<std::uint64_t, std::size_t>> replaced;
  bool same_pick = false;

  std::shared_ptr<tarnel_fe::state::command::Engine> engine(const std::shared_ptr<RepairScript>& self) {
    auto e = std::make_shared<tarnel_fe::state::command::Engine>();
    e->repair_rows = [self](const tarnel_fe::engine::design::DesignDoc&, std::uint64_t f) {
      const auto at = self->rows.find(f);
      return at == self->rows.end() ? std::vector<repair::Row>{} : at->second;
    };
    e->repair_choose = [self](const Part&, const Part&, std::uint64_t, const repair::Row& row, std::size_t k)
        -> std::expected<std::vector<repair::Replacement>, std::string> {
      if (self->refuse) return std::unexpected(*self->refuse);
      const std::size_t index = self->same_pick ? 0 : row.slot.second;
      auto ref = std::make_shared<const ombric_part::form::Ref>(
          ombric_part::form::Ref::Edge{tarnel_fe::testing::tagged_edge(50 + k)});
      return std::vector<repair::Replacement>{{"edges", index, ref}};
    };
    e->repair_replace = [self](Part& part, std::uint64_t f, const std::vector<repair::Replacement>& reps)
        -> std::expected<std::vector<std::pair<std::string, std::size_t>>, std::string> {
      std::vector<std::pair<std::string, std::size_t>> out;
      auto done = part.modify(f, [&](fk::Feature& feature) {
        for (const auto& r : reps) {
          if (!feature.kind.replace_pick(r.field, r.index, *r.ref)) out.emplace_back(r.field, r.index);
        }
      });
      if (!done) return std::unexpected(done.error());
      for (const auto& r : reps) self->replaced.emplace_back(f, r.index);
      return out;
    };
    return e;
  }
};

struct RepairWindow {
  RepairPart made;
  std::shared_ptr<RepairScript> script = std::make_shared<RepairScript>();
  std::unique_ptr<OverlayWindow> w;

  explicit RepairWindow(std::map<std::uint64_t, std::vector<repair::Row>> rows) {
    script->rows = std::move(rows);
    w = std::make_unique<OverlayWindow>(made.part, script->engine(script));
  }
  const repair::Repairing& open() const { return *w->s.front_doc()->repairing; }
  std::vector<Choice> staged() const {
    std::vector<Choice> out;
    for (const auto& b : open().rows) out.push_back(b.staged.kind);
    return out;
  }
  std::vector<std::uint64_t> edge_tags(std::uint64_t feature) {
    std::vector<std::uint64_t> out;
    const auto& f = w->part().state.features[*w->part().index(feature)];
    for (const auto& ref : f.kind.picks("edges")) out.push_back(ref.edge()->faces[0].tag);
    return out;
  }
};

std::optional<std::string> inspect_mode(RepairWindow& r) { return tarnel_fe::state::analysis::overlay_mode(r.w->s); }

TEST(RepairOpen, RefusalsAsATable) {
  // Nothing waits.
  {
    RepairWindow r({});
    r.w->run(ac::Repair{});
    EXPECT_FALSE(r.w->doc().repairing);
    EXPECT_EQ(r.w->note(), "Nothing to repair \u00b7 every face a feature picks was found as it was");
    EXPECT_EQ(r.w->s.refusals, 1u);
  }
  // Nothing waits, but a feature failed on its own: the first such is named, not one broken upstream.
  {
    RepairWindow r({});
    using ombric_core::browser::RowState;
    auto& rows = r.w->design().facts.rows;
    ASSERT_EQ(rows.size(), 4u);
    rows[1].state = RowState::BrokenUpstream{1};
    rows[2].state = RowState::AlsoBroken{"Fillet · the edge is too short"};
    rows[3].state = RowState::Broken{"Fillet · the radius is too big"};
    r.w->run(ac::Repair{});
    EXPECT_FALSE(r.w->doc().repairing);
    EXPECT_EQ(r.w->note(),
              "No reference to repair \u00b7 Fillet 2 is broken: fix it and the features that use it build again");
  }
  // Rows wait but only some wait for repair: a found or repaired row is left out.
  {
    auto found = lost_edge(0, "Top face", {"A"});
    found.state = repair::State::Repaired;
    RepairWindow r({{3, {found}}});
    r.w->run(ac::Repair{});
    EXPECT_FALSE(r.w->doc().repairing);
  }
  // A sketch open.
  {
    RepairWindow r({{3, {lost_edge(0, "Top face", {"A"})}}});
    r.w->doc().mode = tarnel_fe::state::document::Mode::Sketch;
    r.w->run(ac::Repair{});
    EXPECT_FALSE(r.w->doc().repairing);
    EXPECT_NE(r.w->note().find("Finish"), std::string::npos) << r.w->note();
  }
}

TEST(RepairOpen, OpensOverWhatWasOpenAndFocusesTheFirstRow) {
  RepairWindow r({{3, {lost_edge(0, "Top face", {"A"})}}, {4, {lost_edge(1, "Side face", {"B"})}}});
  auto& doc = r.w->doc();
  doc.armed = tarnel_fe::state::document::Armed{};
  doc.armed->command = "Fillet";
  doc.inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>();
  doc.print.on = true;
  doc.print.down_face = true;
  r.w->s.toast_with("Fillet 1 lost a face \u00b7 \u2325\u2318E repairs",
                    std::pair<std::string, ac::Action>{"Repair", ac::Repair{}});
  r.w->run(ac::Repair{});
  ASSERT_TRUE(doc.repairing);
  EXPECT_FALSE(doc.armed);
  EXPECT_FALSE(doc.inspect);
  EXPECT_FALSE(doc.print.on);
  EXPECT_FALSE(doc.print.down_face);
  // The command was set aside with a Reopen button; the Repair offer is gone.
  ASSERT_FALSE(r.w->s.notices.empty());
  EXPECT_EQ(r.w->s.notices.back().button->first, "Reopen");
  EXPECT_TRUE(std::ranges::none_of(r.w->s.notices, [](const auto& t) { return t.text.find("lost a face") != std::string::npos; }));
  EXPECT_EQ(r.open().rows.size(), 2u);
  EXPECT_EQ(r.open().focus, 0u);
  EXPECT_TRUE(r.open().propagate);
  EXPECT_TRUE(r.open().rows[0].seen);
  EXPECT_FALSE(r.open().rows[1].seen);
  EXPECT_EQ(doc.selection, (std::vector<tarnel_fe::state::document::Item>{
                               tarnel_fe::state::document::Item::Feature{r.made.two}}));
  EXPECT_EQ(inspect_mode(r), std::optional<std::string>("Repair"));
  EXPECT_EQ(tarnel_fe::state::repair::repair_subject(r.w->s), std::optional<std::string>("1 of 2 \u00b7 Fillet 2"));
  // Opening again keeps what was staged.
  r.w->run(ac::RepairUse{r.made.four, 0, 1, std::nullopt, 0});
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Open, Choice::Use}));
  r.w->run(ac::Repair{});
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Open, Choice::Use}));
}

TEST(RepairStage, UsePropagatesByLabelToOtherFeaturesOnly) {
  // Fillet 1 and Fillet 4's second row lost "Top face"; Fillet 2's only row too, but without a candidate
  // named B; Fillet 4's first row lost another face.
  const auto rows = std::map<std::uint64_t, std::vector<repair::Row>>{
      {2, {lost_edge(0, "Top face", {"A", "B"}), lost_edge(0, "Top face", {"B"})}},
      {3, {lost_edge(0, "Top face", {"C"})}},
      {4, {lost_edge(0, "End face", {"B"}), lost_edge(1, "Top face", {"C", "B"})}}};
  for (const bool propagate : {true, false}) {
    SCOPED_TRACE(propagate);
    RepairWindow r(rows);
    r.w->run(ac::Repair{});
    if (!propagate) tarnel_fe::state::repair::repair_verb(r.w->s, "Propagate");
    EXPECT_EQ(tarnel_fe::state::analysis::overlay_on(r.w->s, "Propagate"), propagate);
    tarnel_fe::state::repair::stage(r.w->s, Choice::Use, 1);
    const auto& open = r.open();
    EXPECT_EQ(open.rows[0].staged, (repair::Staged{Choice::Use, 1}));
    // The other row of the same feature stays open.
    EXPECT_EQ(open.rows[1].staged.kind, Choice::Open);
    EXPECT_EQ(open.rows[2].staged.kind, Choice::Open);
    EXPECT_EQ(open.rows[3].staged.kind, Choice::Open);
    if (propagate) {
      EXPECT_EQ(open.rows[4].staged, (repair::Staged{Choice::Use, 1}));
    } else {
      EXPECT_EQ(open.rows[4].staged.kind, Choice::Open);
    }
    // Moving on: the next open row after the focus.
    EXPECT_EQ(open.focus, 1u);
    EXPECT_EQ(tarnel_fe::state::repair::repair_prompt(r.w->s),
              std::optional<std::string>("Top face missing \u00b7 \u23ce uses the likeliest \u00b7 tab next"));
  }
}

TEST(RepairStage, ClearAndSuppressReachTheirFeatureAndMovingOnWraps) {
  auto shared = lost_edge(1, "Side face", {"S"});
  shared.key.item = 7;
  RepairWindow r({{3, {lost_edge(0, "Top face", {}), lost_edge(1, "Top face", {})}},
                  {4, {lost_edge(1, "Top face", {}), lost_edge(2, "Top face", {}), shared}}});
  r.w->run(ac::Repair{});
  // Focus Fillet 4's first row (uses edges 1) and clear it: the other Fillet 4 row using edges 1 clears
  // too; its row using edges 2 and Fillet 2's rows stay open.
  tarnel_fe::state::repair::focus(r.w->s, 2);
  tarnel_fe::state::repair::stage(r.w->s, Choice::Clear, 0);
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Open, Choice::Open, Choice::Clear, Choice::Open, Choice::Clear}));
  // Moving on looked after the focus first.
  EXPECT_EQ(r.open().focus, 3u);
  // Suppress: every open row of Fillet 4.
  tarnel_fe::state::repair::stage(r.w->s, Choice::Suppress, 0);
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Open, Choice::Open, Choice::Clear, Choice::Suppress, Choice::Clear}));
  // Wrapped around to the first open row.
  EXPECT_EQ(r.open().focus, 0u);
  tarnel_fe::state::repair::repair_verb(r.w->s, "Skip");
  EXPECT_EQ(r.open().focus, 1u);
  // The last open row: nothing else is open, the focus stays.
  tarnel_fe::state::repair::repair_verb(r.w->s, "Skip");
  EXPECT_EQ(r.open().focus, 1u);
  EXPECT_EQ(tarnel_fe::state::repair::repair_prompt(r.w->s),
            std::optional<std::string>("Top face missing \u00b7 \u2713 skipped \u00b7 tab next \u00b7 Done applies"));
  // Next and Previous wrap.
  tarnel_fe::state::repair::repair_verb(r.w->s, "Previous");
  EXPECT_EQ(r.open().focus, 0u);
  tarnel_fe::state::repair::repair_verb(r.w->s, "Previous");
  EXPECT_EQ(r.open().focus, 4u);
  tarnel_fe::state::repair::repair_verb(r.w->s, "Next broken");
  EXPECT_EQ(r.open().focus, 0u);
}

TEST(RepairVerbs, DimmedReasonsWaysOutAndClearable) {
  RepairWindow r({{1, {lost_edge(0, "Top face", {})}}, {3, {lost_edge(1, "Side face", {"B"})}}});
  r.w->run(ac::Repair{});
  auto& s = r.w->s;
  const auto& part = r.w->part();
  // Base holds no edge: clearing one would leave none.
  EXPECT_FALSE(repair::clearable(part, r.open().rows[0]));
  EXPECT_TRUE(repair::clearable(part, r.open().rows[1]));
  // A row of a feature that is gone is not clearable; a row without uses is.
  auto gone = r.open().rows[1];
  gone.feature = 99;
  EXPECT_FALSE(repair::clearable(part, gone));
  auto bare = r.open().rows[1];
  bare.row.uses.clear();
  EXPECT_TRUE(repair::clearable(part, bare));
  // An imported body has no command to edit it in.
  EXPECT_EQ(tarnel_fe::state::analysis::overlay_why(s, "Clear reference"),
            std::optional<std::string>("Base would keep no pick there \u00b7 X suppresses it"));
  EXPECT_EQ(tarnel_fe::state::analysis::overlay_why(s, "Edit feature"),
            std::optional<std::string>("Base has no command to edit it in \u00b7 X suppresses it"));
  EXPECT_EQ(tarnel_fe::state::analysis::overlay_why(s, "Use all, Done"),
            std::optional<std::string>("Needs every broken reference shown once \u00b7 tab steps to the next"));
  EXPECT_EQ(tarnel_fe::state::analysis::overlay_why(s, "View"),
            std::optional<std::string>("Side by side comes in a later build \u00b7 the canvas lights the face to use"));
  EXPECT_EQ(tarnel_fe::state::analysis::overlay_why(s, "Skip"), std::nullopt);
  // The ways out start with X when the pick cannot be cleared, and leave out E without an edit command.
  const auto& dd = r.w->design();
  EXPECT_EQ(r.open().rows[0].ways_out(dd, false, false), "no likely face \u00b7 X suppresses");
  EXPECT_EQ(r.open().rows[1].ways_out(dd, false, true), "no likely face \u00b7 \u232b clears it, X suppresses, E edits");
  EXPECT_EQ(r.open().rows[1].ways_out(dd, true, true),
            "no likely face \u00b7 **\u232b** clears it, **X** suppresses the feature, **E** edits it");
  EXPECT_EQ(repair::repair_prompt(s), std::optional<std::string>("Top face missing \u00b7 no likely face \u00b7 X suppresses"));
  // A dimmed Clear does nothing; the prompt line shows the Repair prompt with nothing armed.
  repair::repair_verb(s, "Clear reference");
  EXPECT_EQ(r.open().rows[0].staged.kind, Choice::Open);
  EXPECT_EQ(tarnel_fe::state::readout::prompt(s), *repair::repair_prompt(s));
  // Done on a row without a candidate says the ways out and stays.
  r.w->run(ac::Done{});
  EXPECT_EQ(r.w->note(), "Top face \u00b7 no likely face \u00b7 X suppresses");
  EXPECT_EQ(r.open().focus, 0u);
  // Esc keeps Repair open.
  r.w->run(ac::Cancel{});
  ASSERT_TRUE(r.w->doc().repairing);
  EXPECT_EQ(r.w->note(), "Repair stays open \u00b7 Done applies the choices \u00b7 Cancel (a click) leaves without them");
  // "Use all, Done" applies once every row was seen.
  repair::repair_verb(s, "Use all, Done");
  EXPECT_TRUE(r.w->doc().repairing);
  repair::repair_verb(s, "Next broken");
  const auto of = r.open().of_row(3, {0, 1, std::nullopt});
  ASSERT_TRUE(of);
  EXPECT_TRUE(of->first);
  EXPECT_EQ(of->second, std::nullopt);
  repair::repair_verb(s, "Use all, Done");
  EXPECT_FALSE(r.w->doc().repairing);
  EXPECT_EQ(r.w->note(), "Repair references: 1 reference \u00b7 \u2318Z takes it back");
  EXPECT_EQ(r.edge_tags(3), (std::vector<std::uint64_t>{1, 50}));
}

TEST(RepairDone, AppliesAsOneStepThatUndoTakesBackWithTheMarks) {
  RepairWindow r({{3, {lost_edge(0, "Top face", {"A"}), lost_edge(1, "Side face", {"B", "C"})}},
                  {4, {lost_edge(1, "Top face", {}), lost_edge(3, "Top face", {})}}});
  r.w->run(ac::Repair{});
  auto& s = r.w->s;
  const auto before = r.w->part().state;
  const std::size_t undo_steps = s.undo_stack.size();
  // Done takes the likeliest of rows 0 and 1 (moving on each time); the clears come from the bar.
  r.w->run(ac::Done{});
  EXPECT_EQ(r.open().focus, 1u);
  tarnel_fe::state::repair::stage(s, Choice::Use, 1);
  repair::repair_verb(s, "Clear reference");
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Use, Choice::Use, Choice::Clear, Choice::Open}));
  repair::focus(s, 3);
  repair::repair_verb(s, "Clear reference");
  // Every row is staged: Done applies.
  ASSERT_TRUE(r.w->doc().repairing);
  r.w->run(ac::Done{});
  ASSERT_FALSE(r.w->doc().repairing);
  EXPECT_EQ(r.w->note(), "Repair references: 4 references \u00b7 \u2318Z takes them back");
  EXPECT_TRUE(r.w->doc().selection.empty());
  // Fillet 2's picks replaced by the chosen candidates; Fillet 4's edges 1 and 3 removed, highest first.
  EXPECT_EQ(r.edge_tags(3), (std::vector<std::uint64_t>{50, 51}));
  EXPECT_EQ(r.edge_tags(4), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_TRUE(r.w->design().is_repaired(3, "edges", 0));
  EXPECT_TRUE(r.w->design().is_repaired(3, "edges", 1));
  EXPECT_EQ(s.undo_stack.size(), undo_steps + 1);
  EXPECT_EQ(s.undo_stack.back().label, "Repair references");
  EXPECT_EQ(s.design_records.after_repair, r.w->doc().id);
  // No notice with an Undo button.
  EXPECT_TRUE(std::ranges::none_of(s.notices, [](const auto& t) { return t.button && t.button->first == "Undo \u2318Z"; }));
  r.w->settle();
  r.w->run(ac::Undo{});
  EXPECT_EQ(r.w->part().state, before);
  EXPECT_FALSE(r.w->design().is_repaired(3, "edges", 0));
  EXPECT_FALSE(r.w->design().is_repaired(3, "edges", 1));
}

TEST(RepairDone, ClosingWithoutApplyingAsATable) {
  struct RepairCloseCase {
    const char* what;
    std::function<void(RepairWindow&)> act;
    std::string note;
    bool notice = false;
  };
  const std::string gone = "That choice is gone \u00b7 the design changed since";
  const RepairCloseCase cases[] = {
      {"nothing staged", [](RepairWindow& r) { r.w->run(ac::RepairDone{}); },
       "Repair closed \u00b7 nothing was chosen, the design is as it was"},
      {"only skipped", [](RepairWindow& r) {
         repair::repair_verb(r.w->s, "Skip");
         repair::repair_done(r.w->s);
       },
       "Repair closed \u00b7 nothing was chosen, the design is as it was"},
      {"the design moved on", [](RepairWindow& r) {
         repair::stage(r.w->s, Choice::Use, 0);
         (void)r.w->part().set_suppressed(r.made.base, true);
         r.w->run(ac::RepairDone{});
       },
       "Repair closed \u00b7 the design changed under it, nothing was applied"},
      {"a marked reference moved the health on", [](RepairWindow& r) {
         repair::stage(r.w->s, Choice::Use, 0);
         r.w->design().mark_repaired(9, "edges", 0);
         r.w->run(ac::RepairDone{});
       },
       "Repair closed \u00b7 the design changed under it, nothing was applied"},
      {"a choice that no longer resolves", [gone](RepairWindow& r) {
         repair::stage(r.w->s, Choice::Use, 0);
         r.script->refuse = gone;
         r.w->run(ac::RepairDone{});
       },
       gone, true},
      {"cancelled", [](RepairWindow& r) {
         repair::stage(r.w->s, Choice::Use, 0);
         r.w->run(ac::DiscardCommand{});
       },
       "Repair cancelled \u00b7 nothing changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RepairWindow r({{3, {lost_edge(0, "Top face", {"A"}), lost_edge(1, "Side face", {"B"})}}});
    r.w->run(ac::Repair{});
    const std::size_t steps = r.w->s.undo_stack.size();
    c.act(r);
    EXPECT_FALSE(r.w->doc().repairing);
    EXPECT_TRUE(r.w->doc().selection.empty());
    if (c.notice) {
      EXPECT_EQ(r.w->last_notice(), c.note);
    } else {
      EXPECT_EQ(r.w->note(), c.note);
    }
    EXPECT_EQ(r.edge_tags(3), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(r.w->s.undo_stack.size(), steps);
  }
}

TEST(RepairDone, TwoRowsResolvingToOnePickReplaceItOnce) {
  RepairWindow r({{3, {lost_edge(0, "Top face", {"A"}), lost_edge(1, "Side face", {"B", "C"})}}});
  r.script->same_pick = true;
  r.w->run(ac::Repair{});
  repair::stage(r.w->s, Choice::Use, 0);
  repair::stage(r.w->s, Choice::Use, 1);
  r.w->run(ac::Done{});
  ASSERT_FALSE(r.w->doc().repairing);
  EXPECT_EQ(r.script->replaced, (std::vector<std::pair<std::uint64_t, std::size_t>>{{3, 0}}));
  EXPECT_EQ(r.edge_tags(3), (std::vector<std::uint64_t>{50, 2}));
}

TEST(RepairNow, ImmediateRepairSaysHowManyOfTheFeaturesFacesWereFixed) {
  // Fillet 4's three waiting references; choosing the first answers the first two picks.
  auto three = std::vector<repair::Row>{lost_edge(0, "Top face", {"A"}), lost_edge(1, "Top face", {"A"}),
                                        lost_edge(2, "End face", {"B"})};
  RepairWindow r({{4, three}});
  auto& e = r.w->engine();
  const auto choose = e.repair_choose;
  e.repair_choose = [choose](const Part& a, const Part& b, std::uint64_t f, const repair::Row& row, std::size_t k)
      -> std::expected<std::vector<repair::Replacement>, std::string> {
    auto first = choose(a, b, f, row, k);
    auto second = row;
    second.slot.second = 1;
    auto more = choose(a, b, f, second, k);
    first->push_back((*more)[0]);
    return first;
  };
  r.w->run(ac::RepairUse{r.made.four, 0, 0, std::nullopt, 0});
  EXPECT_FALSE(r.w->doc().repairing);
  EXPECT_EQ(r.w->note(), "Repaired 2 of 3 faces of 'Fillet 4' \u00b7 1 still waits");
  EXPECT_EQ(r.edge_tags(4), (std::vector<std::uint64_t>{50, 50, 3, 4}));
  EXPECT_EQ(r.w->s.undo_stack.back().label, "Repair 'Fillet 4'");
  EXPECT_TRUE(r.w->design().is_repaired(4, "edges", 1));
  // A key no row has: the choice is gone, nothing changes.
  r.w->run(ac::RepairUse{r.made.four, 0, 5, std::nullopt, 0});
  EXPECT_EQ(r.w->last_notice(), "That choice is gone \u00b7 the design changed since");
  // All of them fixed: the feature's name alone.
  RepairWindow one({{3, {lost_edge(1, "Top face", {"A"})}}});
  one.w->run(ac::RepairUse{one.made.two, 0, 1, std::nullopt, 0});
  EXPECT_EQ(one.w->note(), "Repaired 'Fillet 2'");
  // Every reference of a feature whose picks all resolve against the healthy design: nothing to use.
  one.w->run(ac::RepairAll{one.made.two});
  EXPECT_EQ(one.w->last_notice(), "That choice is gone \u00b7 the design changed since");
}

TEST(RepairNow, WhileRepairIsOpenTheImmediateActionsStage) {
  RepairWindow r({{3, {lost_edge(0, "Top face", {"A"}), lost_edge(1, "Top face", {})}},
                  {4, {lost_edge(0, "Top face", {"A"})}}});
  r.w->run(ac::Repair{});
  r.w->run(ac::RepairAll{r.made.two});
  // Rows with a candidate take their likeliest; the row without stays open and gets the focus.
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Use, Choice::Open, Choice::Open}));
  EXPECT_EQ(r.open().focus, 1u);
  r.w->run(ac::RepairUse{r.made.four, 0, 0, std::nullopt, 0});
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Use, Choice::Open, Choice::Use}));
  // A key with a hint matches no row without one.
  r.w->run(ac::RepairUse{r.made.two, 0, 1, std::array{1.0, 2.0, 3.0}, 0});
  EXPECT_EQ(r.staged(), (std::vector<Choice>{Choice::Use, Choice::Open, Choice::Use}));
  EXPECT_TRUE(r.w->doc().repairing);
}

TEST(RepairRefresh, TheRowsAreTakenAgainOnceTheDesignLands) {
  RepairWindow r({{3, {lost_edge(0, "Top face", {"A"}), lost_edge(1, "Side face", {"B"})}}});
  r.w->run(ac::Repair{});
  repair::stage(r.w->s, Choice::Use, 0);
  // The engine now reports only the second row; an edit moves the revision.
  r.script->rows[3] = {lost_edge(1, "Side face", {"B"})};
  ASSERT_TRUE(tarnel_fe::state::design::edit_part(r.w->s, {.label = "Rename"}, [](Part& p) {
    return p.set_suppressed(1, true);
  }));
  r.w->settle();
  r.w->s.poll(1);
  ASSERT_TRUE(r.w->doc().repairing);
  EXPECT_EQ(r.open().rows.size(), 1u);
  EXPECT_EQ(r.open().focus, 0u);
  EXPECT_TRUE(r.open().rows[0].seen);
  EXPECT_EQ(r.open().stamp.revision, r.w->part().revision);
  // Nothing left: closed with a note.
  r.script->rows.clear();
  ASSERT_TRUE(tarnel_fe::state::design::edit_part(r.w->s, {.label = "Rename"}, [](Part& p) {
    return p.set_suppressed(1, false);
  }));
  r.w->settle();
  r.w->s.poll(2);
  EXPECT_FALSE(r.w->doc().repairing);
  EXPECT_EQ(r.w->note(), "Repair closed \u00b7 nothing is left to repair");
}

}  // namespace shell_repair_test

namespace shell_repair_test {

// A pick that cannot be cleared offers E only where a command can reopen its feature.
TEST(RepairVerbs, AnUnclearablePickOffersAnEditOnlyForAnEditableFeature) {
  const struct {
    std::uint64_t feature;
    const char* why;
  } cases[] = {
      {1, "Base would keep no pick there \u00b7 X suppresses it"},
      {2, "Fillet 1 would keep no pick there \u00b7 X suppresses it, E edits it"},
  };
  for (const auto& c : cases) {
    RepairWindow r({{c.feature, {lost_edge(0, "Top face", {})}}});
    r.w->run(ac::Repair{});
    ASSERT_TRUE(r.w->doc().repairing) << c.feature;
    EXPECT_EQ(tarnel_fe::state::analysis::overlay_why(r.w->s, "Clear reference"), std::optional<std::string>(c.why));
  }
}

TEST(RepairVerbs, EditFeatureLeavesRepairForTheFeaturesEdit) {
  RepairWindow r({{1, {lost_edge(0, "Top face", {})}}, {3, {lost_edge(1, "Side face", {"B"})}}});
  r.w->run(ac::Repair{});
  // Base has no edit command: dimmed, nothing happens.
  repair::repair_verb(r.w->s, "Edit feature");
  ASSERT_TRUE(r.w->doc().repairing);
  repair::repair_verb(r.w->s, "Next broken");
  repair::stage(r.w->s, Choice::Skip, 0);
  repair::focus(r.w->s, 1);
  repair::repair_verb(r.w->s, "Edit feature");
  EXPECT_FALSE(r.w->doc().repairing);
  // Nothing was applied; the focused row's feature is open for editing.
  EXPECT_EQ(r.edge_tags(3), (std::vector<std::uint64_t>{1, 2}));
  ASSERT_TRUE(r.w->doc().armed);
  EXPECT_EQ(r.w->doc().armed->feature, std::optional<std::uint64_t>(3));
}

// The feature command engine's rows: the fillet's two edges lost the top face; using its candidate and Done
// replaces both picks as one step.
TEST(RepairEngine, UsingTheCandidateOfALostFaceRepairsBothEdges) {
  lost_top_face::LostTopFace lt;
  OverlayWindow w(lt.current, std::make_shared<tarnel_fe::state::command::Engine>(*tarnel_fe::state::command::feature_engine()));
  // The scripted rebuild left cubes: the part reads as built with Cut renaming the top face.
  w.part().results = lt.current.results;
  w.design().healthy = lt.healthy;
  const std::size_t undo_steps = w.s.undo_stack.size();
  w.run(ac::Repair{});
  ASSERT_TRUE(w.doc().repairing) << w.note();
  const auto& rows = w.doc().repairing->rows;
  ASSERT_EQ(rows.size(), 1u);
  const repair::Row& row = rows[0].row;
  EXPECT_EQ(rows[0].feature, lt.fillet);
  EXPECT_EQ(row.state, repair::State::Lost);
  EXPECT_EQ(row.uses, (std::vector<std::pair<std::string, std::size_t>>{{"edges", 0}, {"edges", 1}}));
  EXPECT_EQ(row.label, tarnel_fe::engine::repair::called(lt.healthy, lt.face({0, 0, 1})));
  ASSERT_FALSE(row.candidates.empty());
  w.run(ac::RepairUse{lt.fillet, row.key.slot, row.key.item, row.key.hint, 0});
  ASSERT_EQ(w.doc().repairing->rows[0].staged.kind, Choice::Use);
  w.run(ac::Done{});
  EXPECT_FALSE(w.doc().repairing) << w.note();
  EXPECT_EQ(w.s.undo_stack.size(), undo_steps + 1);
  const auto& fillet = w.part().state.features[*w.part().index(lt.fillet)];
  for (const auto& edge : fillet.kind.as<fk::FeatureKind::Blend>()->edges)
    EXPECT_TRUE(std::ranges::any_of(edge.faces, [&](const fk::FaceRef& f) { return f.feature == lt.cut && f.tag == 7; }));
  // Nothing waits any more: the repaired design is the healthy one.
  EXPECT_FALSE(tarnel_fe::engine::repair::needs(w.design(), lt.fillet));
  ASSERT_TRUE(w.design().healthy);
  EXPECT_EQ(w.design().healthy->content_key(), w.part().content_key());
}

}  // namespace shell_repair_test
