// Design documents bound to sync replicas and joined through frames passed in memory: convergence under random
// real edits with frames shuffled, repeated and dropped; sharing with and without history; recording edits and
// taking frames in; installing peer changes as undo steps by their authors, shared undo of this side's own steps,
// sentences told once, and the history walk into the designs kept before each install.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <set>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/engine/sync/walk.hpp"

namespace engine_sync_test {

namespace design = tarnel_fe::engine::design;
namespace sync = tarnel_fe::engine::sync;
namespace rp = ombric_sync::replica;
using design::DesignDoc;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using tarnel_fe::testing::design_services;
using tarnel_fe::testing::DesignScript;

// One script serves every document made here, so its evaluation count covers them all together.
// Tests hold the DesignDoc references that make and join return while adding more documents. A
// deque keeps those references valid on emplace_back, where a vector could move the documents.
struct SyDocs {
  std::shared_ptr<DesignScript> script = std::make_shared<DesignScript>();
  std::deque<DesignDoc> docs;

  DesignDoc& make(Part part) { return docs.emplace_back(DesignDoc::unstarted(std::move(part), design_services(script))); }
  // A window joining the first document's design from its snapshot.
  DesignDoc& join(const DesignDoc& from, std::uint64_t id, std::uint16_t lane, std::string_view name) {
    // The source must already be shared, since the design id, version and snapshot all come from
    // its replica. The new side therefore starts from the state at this moment and needs none of
    // the frames sent before it.
    const rp::Replica& r = from.shared->replica;
    auto made = DesignDoc::joined(id, lane, name, r.design, r.version, r.snapshot(), design_services(script));
    EXPECT_TRUE(made) << made.error();
    return docs.emplace_back(std::move(*made));
  }
};

// One design edit as the window makes it: one labelled undo step, then the sync record.
bool sy_edit(DesignDoc& d, std::string_view actor, const std::string& label, const std::function<void(Part&)>& edit) {
  // The edit runs on the live part, so the state, undo length and revision are copied first. They
  // serve to tell whether anything changed and to fold whatever the edit pushed into a single
  // step.
  Part& p = d.doc.part;
  const ombric_part::part::State model = p.state;
  const std::size_t undo = p.undo.size();
  const std::uint64_t revision = p.revision;
  edit(p);
  // Part calls such as add push undo steps of their own. With 3 steps before and two calls in the
  // edit, the list goes from 3 to 5, is cut back to 3 and ends at 4 with the labelled step. The
  // min keeps resize from growing the list if the edit left it shorter.
  p.undo.resize(std::min(p.undo.size(), undo));
  // An edit that changes nothing, such as setting a parameter to the value it already has, leaves
  // no step and commits nothing to the replica.
  if (p.state == model) return false;
  p.undo.push_back(ombric_part::part::Step{model, label, std::string(actor)});
  // The revision ends exactly one higher, however often the edit raised it.
  p.revision = revision + 1;
  d.doc.changed();
  d.changed();
  d.synced(actor, label);
  return true;
}

// The history count of a share that must succeed.
std::optional<std::size_t> sy_kept(const std::expected<std::optional<std::size_t>, std::string>& got) {
  EXPECT_TRUE(got) << got.error();
  // An empty optional is a real answer from share, meaning the history was dropped, so a failure
  // returns 999, which matches no count the tests expect.
  return got ? *got : std::optional<std::size_t>(999);
}

bool sy_add(DesignDoc& d, std::string name, std::string_view actor = "you") {
  return sy_edit(d, actor, "Add " + name, [&](Part& p) { p.add(name, FeatureKind(FeatureKind::Datum{})); });
}

// Names come in feature order, so comparing the lists checks the order as well as the contents.
std::vector<std::string> sy_names(const Part& p) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < p.state.features.size(); ++i) out.push_back(p.state.features[i].name);
  return out;
}

// Builds three undo steps, each holding the state before its change: two by "you" and the last by
// another actor, so that signing can be told apart. As in sy_edit, the step that a Part call
// pushes itself is cut off and replaced by one with a known label and author.
Part sy_with_history() {
  Part p = Part::new_();
  for (const char* name : {"Base", "Rib"}) {
    const auto before = p.state;
    const auto n = p.undo.size();
    p.add(name, FeatureKind(FeatureKind::Datum{}));
    p.undo.resize(n);
    p.undo.push_back(ombric_part::part::Step{before, std::string("Add ") + name, std::string("you")});
  }
  const auto before = p.state;
  const auto n = p.undo.size();
  EXPECT_TRUE(p.set_param("width", "10 mm"));
  p.undo.resize(n);
  p.undo.push_back(ombric_part::part::Step{before, std::string("width = 10"), std::string("Claude")});
  return p;
}

// Every frame queued on any side, taken out in queue order and addressed to every other side.
struct SyFlight {
  std::size_t to;
  ombric_sync::wire::Bytes bytes;
};

// Taking the outbox with exchange means a frame is posted once, then copied for each other side:
// with three documents, a frame from document 1 goes to 0 and 2. Frames already in the air stay
// there, and new ones are added behind them.
void sy_post(std::deque<DesignDoc>& docs, std::vector<SyFlight>& air) {
  for (std::size_t i = 0; i < docs.size(); ++i)
    for (auto& f : std::exchange(docs[i].shared->replica.outbox, {}))
      for (std::size_t j = 0; j < docs.size(); ++j)
        if (j != i) air.push_back({j, f});
}

// Delivers everything until no side has anything to say, landing after each frame.
void sy_quiesce(std::deque<DesignDoc>& docs, std::vector<std::vector<std::string>>& said) {
  // Giving up after 200 rounds reports nothing here; the caller's comparison of the replicas is
  // what fails then.
  for (int round = 0; round < 200; ++round) {
    // Frames lost earlier are in no outbox any more, so the sides can only catch up through what
    // these hellos set off.
    for (auto& d : docs) d.shared->replica.hello();
    std::vector<SyFlight> air;
    sy_post(docs, air);
    bool any = false;
    while (!air.empty()) {
      any = true;
      // The batch is moved out before delivery, so answers queued meanwhile are gathered into an
      // empty list by sy_post and go out in the next pass of the loop.
      for (const SyFlight& f : std::exchange(air, {})) {
        const auto refused = docs[f.to].sync_receive(f.bytes);
        EXPECT_FALSE(refused) << *refused;
        // The outer optional is empty when there is nothing to land; the inner expected holds an
        // error when the design could not be installed. Both have to be looked at.
        if (auto landed = docs[f.to].land_remote()) {
          ASSERT_TRUE(*landed) << landed->error();
          for (auto& s : (*landed)->sentences) said[f.to].push_back(s);
        }
      }
      sy_post(docs, air);
    }
    bool same = true;
    for (auto& d : docs) same = same && d.shared->replica.state == docs[0].shared->replica.state;
    if (same && !any) return;
    // A hello puts a frame in the air itself, so a round without traffic can't be relied on. Equal
    // replicas are enough from the fourth round on (round 3), after three full exchanges.
    if (same && round > 2) return;
  }
}

// What the schedules reached, so that a harness that stops reaching the paths that matter fails.
struct SyReach {
  // Totals over all schedules: landed counts changes rather than landings, undone and redone count
  // calls that returned a label, and dropped counts frames thrown away.
  std::size_t landed = 0, undone = 0, redone = 0, dropped = 0;
};

// Runs one schedule: share, join the other sides before any edit, take 120 random steps, then let
// the sides settle and compare them. The choices come from rng, so the seed in the trace is enough
// to run a failing schedule alone.
void sy_converge(std::uint64_t seed, std::size_t sides, SyReach& reach) {
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(sides) + " sides");
  std::mt19937_64 rng(seed);
  SyDocs w;
  DesignDoc& first = w.make(sy_with_history());
  const auto kept = first.share(1, 0, "Mac");
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(*kept, std::optional<std::size_t>(3));
  const char* names[] = {"Mac", "Web", "Phone"};
  // Gives each side its own id and lane beside the first document's 1 and 0: side 1 gets id 3 and
  // lane 1, side 2 gets id 5 and lane 2.
  for (std::size_t s = 1; s < sides; ++s) w.join(first, 2 * s + 1, static_cast<std::uint16_t>(s), names[s]);
  std::vector<std::vector<std::string>> said(sides);
  std::vector<SyFlight> air;
  for (int step = 0; step < 120; ++step) {
    const std::size_t who = rng() % sides;
    DesignDoc& d = w.docs[who];
    Part& p = d.doc.part;
    // Deletes can empty the design, and the cases that pick a feature would then take a remainder
    // by zero, so they check this count first.
    const std::size_t count = p.state.features.size();
    switch (rng() % 10) {
      case 0:
      case 1:
        sy_add(d, "Plane " + std::to_string(rng() % 1000), rng() % 2 ? "you" : "Claude");
        break;
      case 2:
        if (count > 0) {
          const auto id = p.state.features[rng() % count].id;
          const std::string name = "Named " + std::to_string(rng() % 1000);
          sy_edit(d, "you", "Rename", [&](Part& q) { (void)q.modify(id, [&](auto& f) { f.name = name; }); });
        }
        break;
      case 3:
        if (count > 0) {
          const auto id = p.state.features[rng() % count].id;
          sy_edit(d, "you", "Delete", [&](Part& q) { (void)q.remove(id); });
        }
        break;
      case 4: {
        // The value runs from 1 to 50 mm. A draw that repeats the current value makes no step,
        // because sy_edit compares the states.
        const std::string value = std::to_string(1 + rng() % 50) + " mm";
        sy_edit(d, "you", "width", [&](Part& q) { (void)q.set_param(rng() % 2 ? "width" : "depth", value); });
        break;
      }
      case 5:
        if (d.undo()) ++reach.undone;
        break;
      case 6:
        if (d.redo()) ++reach.redone;
        break;
      case 7:
        d.shared->replica.hello();
        break;
      default: {
        // Only draws 8 and 9 come here, and each delivers at most one frame, so a backlog builds
        // up in the air. Picking at random from it is what shuffles the order.
        sy_post(w.docs, air);
        if (air.empty()) break;
        const std::size_t at = rng() % air.size();
        // Copied, because the erase below would leave a reference pointing at another frame or
        // past the end.
        const SyFlight f = air[at];
        // Of six fates, 0 delivers the frame but leaves it in the air to come again, 1 removes it
        // undelivered, and 2 to 5 deliver it once.
        const auto fate = rng() % 6;
        if (fate != 0) air.erase(air.begin() + static_cast<std::ptrdiff_t>(at));  // else repeated later
        if (fate == 1) {  // dropped
          ++reach.dropped;
          break;
        }
        const auto refused = w.docs[f.to].sync_receive(f.bytes);
        EXPECT_FALSE(refused) << *refused;
        break;
      }
    }
    // One frame of the interface: every side lands what arrived.
    for (std::size_t s = 0; s < sides; ++s) {
      if (auto landed = w.docs[s].land_remote()) {
        ASSERT_TRUE(*landed) << landed->error();
        reach.landed += (*landed)->changes.size();
        for (auto& sentence : (*landed)->sentences) said[s].push_back(sentence);
      }
    }
  }
  // Frames still in the air after the last step are never delivered, since sy_quiesce gathers its
  // own list. They count as losses the sides must recover from, on top of those in reach.dropped.
  sy_quiesce(w.docs, said);
  for (auto& d : w.docs) (void)d.land_remote();
  const auto& r0 = w.docs[0].shared->replica;
  for (std::size_t s = 1; s < sides; ++s) {
    ASSERT_TRUE(w.docs[s].shared->replica.state == r0.state) << s;
    EXPECT_TRUE(w.docs[s].part().state == w.docs[0].part().state) << s;
    // The texts are compared by shape, which leaves out lines such as the NEXT counter.
    EXPECT_EQ(sync::shape(sync::text_of(w.docs[s].part())), sync::shape(sync::text_of(w.docs[0].part()))) << s;
  }
  // Sides could agree on a design that no longer reads, so the merged text must also parse.
  const auto read = Part::from_text(sync::text_of(w.docs[0].part()));
  EXPECT_TRUE(read) << read.error();
  for (const auto& list : said) {
    // A sentence told twice on one side makes the set smaller than the list.
    const std::set<std::string> once(list.begin(), list.end());
    EXPECT_EQ(once.size(), list.size());
  }
}

// Seeds 1 to 6 run with two sides and 101 to 106 with three, so no schedule is used twice.
TEST(SyncBinding, TwoAndThreeDesignsConvergeUnderRandomEditsAndUnreliableFrames) {
  SyReach reach;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    sy_converge(seed, 2, reach);
    sy_converge(100 + seed, 3, reach);
  }
  // The 12 runs take 1440 steps. About a fifth handle a frame and a sixth of those drop it, so
  // some 48 drops are expected against a floor of 10. The floors sit well below the likely totals,
  // so changing the schedule a little should not trip them.
  EXPECT_GT(reach.landed, 100u);
  EXPECT_GT(reach.undone, 10u);
  EXPECT_GT(reach.redone, 5u);
  EXPECT_GT(reach.dropped, 10u);
}

// The result of share has three meanings here: 0 when there was no history, a count when the steps
// were replayed, and an empty optional when the history was given up.
TEST(SyncBinding, SharingReplaysTheHistoryWhenItReproducesTheDesign) {
  SyDocs w;
  // No history: nothing to replay, the count is 0.
  DesignDoc& empty = w.make(Part::new_());
  EXPECT_EQ(sy_kept(empty.share(1, 0, "Mac")), std::optional<std::size_t>(0));
  ASSERT_TRUE(empty.shared);
  EXPECT_EQ(empty.shared->last_text, sync::text_of(empty.part()));
  EXPECT_TRUE(empty.shared->replica.outbox.empty());

  // Three steps, one of them an agent's: signed "<actor> on <name>"; the replayed steps are not sent.
  DesignDoc& kept = w.make(sy_with_history());
  EXPECT_EQ(sy_kept(kept.share(1, 0, "Mac")), std::optional<std::size_t>(3));
  std::vector<std::string> who;
  for (const auto& [seq, mine] : kept.shared->replica.mine.items()) who.push_back(mine.who + ": " + mine.what);
  EXPECT_EQ(who, (std::vector<std::string>{"Mac: Add Base", "Mac: Add Rib", "Claude on Mac: width = 10"}));
  EXPECT_TRUE(kept.shared->replica.outbox.empty());
  EXPECT_EQ(kept.shared->replica.undo_stack.size(), 3u);

  // A feature added and deleted leaves only a higher counter: the shapes still agree and the history stays.
  Part counted = Part::new_();
  counted.add("Gone", FeatureKind(FeatureKind::Datum{}));
  counted.undo.back().label = "Add Gone";
  ASSERT_TRUE(counted.remove(counted.state.features[0].id));
  DesignDoc& bumped = w.make(std::move(counted));
  const auto n = bumped.share(1, 0, "Mac");
  ASSERT_TRUE(n) << n.error();
  // The two steps are the add and the remove; the design they lead to has no features.
  EXPECT_EQ(*n, std::optional<std::size_t>(2));

  // A step whose text doesn't read drops the history: shared from the current text, none kept.
  DesignDoc& dropped = w.make(sy_with_history());
  sync::History bad = sync::steps_of(dropped.part());
  // Only the middle one of three steps is spoiled, yet the whole history goes: no shorter run of
  // steps is kept.
  bad.steps[1].text = "not a design";
  EXPECT_EQ(sy_kept(dropped.share_with(1, 0, "Mac", bad)), std::optional<std::size_t>());
  ASSERT_TRUE(dropped.shared);
  EXPECT_TRUE(dropped.shared->replica.undo_stack.empty());
  // Losing the history must not touch the design itself, so the replica still has to give back the
  // same shape.
  const auto back = dropped.shared->replica.materialize(sync::reads);
  ASSERT_TRUE(back);
  EXPECT_EQ(sync::shape(back->text), sync::shape(sync::text_of(dropped.part())));
}

TEST(SyncBinding, EditsCommitOnceAndFramesAreSortedByWhatTheyCarry) {
  SyDocs w;
  DesignDoc& a = w.make(Part::new_());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = w.join(a, 3, 1, "Web");
  sy_add(a, "Top");
  const std::size_t steps = a.shared->replica.undo_stack.size();
  a.synced("you", "again");  // nothing changed since
  EXPECT_EQ(a.shared->replica.undo_stack.size(), steps);
  EXPECT_EQ(steps, 1u);

  // A frame that lands nothing leaves a stuck design stuck; one that lands a change frees it.
  for (const auto& f : std::exchange(a.shared->replica.outbox, {})) EXPECT_FALSE(b.sync_receive(f));
  ASSERT_TRUE(b.land_remote());
  EXPECT_EQ(sy_names(b.part()), (std::vector<std::string>{"Top"}));
  // Set by hand, so that the two deliveries below show which kind of frame clears it.
  b.shared->stuck = true;
  a.shared->replica.hello();
  const auto hello = std::exchange(a.shared->replica.outbox, {});
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_FALSE(b.sync_receive(hello.front()));
  EXPECT_TRUE(b.shared->stuck);
  EXPECT_TRUE(b.shared->applied.empty());
  sy_add(a, "Side");
  for (const auto& f : std::exchange(a.shared->replica.outbox, {})) EXPECT_FALSE(b.sync_receive(f));
  EXPECT_FALSE(b.shared->stuck);
  // The change is received but still waits here, because land_remote has not been called since.
  EXPECT_EQ(b.shared->applied.size(), 1u);

  // Another design's frame: the sentence, and nothing applied.
  DesignDoc& other = w.make(Part::new_());
  ASSERT_TRUE(other.share(5, 0, "Mac"));
  other.shared->replica.hello();
  const auto applied = b.shared->applied;
  std::optional<std::string> sentence;
  for (const auto& f : std::exchange(other.shared->replica.outbox, {})) sentence = b.sync_receive(f);
  EXPECT_EQ(sentence, std::optional<std::string>("The other side has another design open"));
  EXPECT_EQ(b.shared->applied, applied);

  // An unshared design takes no frames.
  DesignDoc& plain = w.make(Part::new_());
  // The empty result means no sentence to show, not that the frame was used: the document stays
  // unshared.
  EXPECT_FALSE(plain.sync_receive(hello.front()));
  EXPECT_FALSE(plain.shared);
}

// Empties the sender's outbox towards one side only. With three documents the third never gets
// these frames, so a test that needs them everywhere must deliver them some other way.
void sy_deliver(DesignDoc& from, DesignDoc& to) {
  for (const auto& f : std::exchange(from.shared->replica.outbox, {})) {
    const auto refused = to.sync_receive(f);
    EXPECT_FALSE(refused) << *refused;
  }
}

// restore records the put-back design for the peers but leaves it off this side's undo stack. The
// peer gets it as a step labelled "Put back", while undo on this side finds nothing to take back.
TEST(SyncBinding, APutBackDesignIsAStepThatUndoDoesNotTakeBack) {
  SyDocs w;
  DesignDoc& a = w.make(Part::new_());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = w.join(a, 3, 1, "Web");
  Part back = a.part();
  back.add("Kept", FeatureKind(FeatureKind::Datum{}));
  a.restore(back.detached());
  EXPECT_EQ(a.shared->last_text, sync::text_of(a.part()));
  EXPECT_TRUE(a.shared->replica.undo_stack.empty());
  sy_deliver(a, b);
  ASSERT_TRUE(b.land_remote());
  EXPECT_EQ(sy_names(b.part()), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(b.part().undo.back().label, std::optional<std::string>("Put back"));
  EXPECT_EQ(a.undo(), std::nullopt);
  EXPECT_EQ(sy_names(a.part()), (std::vector<std::string>{"Kept"}));
}

TEST(SyncInstall, APeerChangeIsAnUndoStepByItsAuthorAndUndoTakesBackOwnStepsOnly) {
  SyDocs w;
  DesignDoc& a = w.make(sy_with_history());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = w.join(a, 3, 1, "Web");
  DesignDoc& c = w.join(a, 5, 2, "Phone");
  a.shared->replica.outbox.clear();

  sy_add(b, "Front");
  sy_deliver(b, a);
  const auto landed = a.land_remote();
  ASSERT_TRUE(landed && *landed);
  ASSERT_EQ((*landed)->changes.size(), 1u);
  ASSERT_FALSE(a.part().undo.empty());
  EXPECT_EQ(a.part().undo.back().label, std::optional<std::string>("Add Front"));
  EXPECT_EQ(a.part().undo.back().detail, std::optional<std::string>("Web"));
  EXPECT_EQ(sy_names(a.part()), (std::vector<std::string>{"Base", "Rib", "Front"}));
  EXPECT_FALSE(a.land_remote());  // nothing more to land

  // Landed in one frame: the count, and the authors with neighbours that repeat told once.
  struct Case {
    // The order of delivery matters: Web, Web, Phone folds to "Web, Phone", but Web, Phone, Web
    // stays as three names, because only neighbours are folded.
    std::vector<DesignDoc*> by;
    const char* authors;
  };
  const Case cases[] = {{{&b, &b, &c}, "Web, Phone"}, {{&b, &c, &b}, "Web, Phone, Web"}};
  int k = 0;
  for (const Case& cs : cases) {
    for (DesignDoc* d : cs.by) {
      sy_add(*d, "P" + std::to_string(k++));
      sy_deliver(*d, a);
    }
    // Landing waits until all three frames are in, so they become one step with a count. A single
    // change keeps its own label, as "Add Front" did above.
    const auto three = a.land_remote();
    ASSERT_TRUE(three && *three);
    EXPECT_EQ(a.part().undo.back().label, std::optional<std::string>("3 changes"));
    EXPECT_EQ(a.part().undo.back().detail, std::optional<std::string>(cs.authors));
  }

  // This side's own step is undone; the peers' features stay.
  const std::size_t before = a.part().state.features.size();
  sy_add(a, "Mine");
  EXPECT_EQ(a.undo(), std::optional<std::string>("Add Mine"));
  EXPECT_EQ(a.part().state.features.size(), before);
  // A shared undo adds to this side's list instead of shortening it: taking back "Add Mine" is
  // itself a step.
  EXPECT_EQ(a.part().undo.back().label, std::optional<std::string>("Undo Add Mine"));
  EXPECT_EQ(a.redo(), std::optional<std::string>("Add Mine"));
  EXPECT_EQ(a.part().state.features.size(), before + 1);
}

TEST(SyncInstall, APeerChangeOfTheLastFeatureRebuildsOnlyIt) {
  // The peer lives in a second SyDocs with its own script, so w.script counts only the evaluations
  // of the design under test.
  SyDocs w, peers;
  Part p = Part::new_();
  for (int i = 0; i < 5; ++i) p.add("D" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  DesignDoc& a = w.make(std::move(p));
  a.rebuild();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(a, [&] { return a.adopted; }));
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = peers.join(a, 3, 1, "Web");
  const auto last = b.part().state.features[4].id;
  ASSERT_TRUE(sy_edit(b, "you", "Offset", [&](Part& q) {
    (void)q.modify(last, [](auto& f) { std::get<FeatureKind::Datum>(f.kind.value).offset = 2.5; });
  }));
  // Read after the first full build, so the five evaluations that it needed don't count.
  const int before = w.script->evaluated();
  sy_deliver(b, a);
  ASSERT_TRUE(a.land_remote());
  EXPECT_EQ(std::get<FeatureKind::Datum>(a.part().state.features[4].kind.value).offset, 2.5);
  ASSERT_TRUE(tarnel_fe::testing::poll_until(a, [&] { return a.adopted; }));
  // One evaluation rather than five: the changed feature is the last, so the results of the four
  // before it carry over.
  EXPECT_EQ(w.script->evaluated() - before, 1);
  // The results carried over count: the design is fully built again.
  EXPECT_TRUE(tarnel_fe::engine::facts::fully_built(a.part()));
}

// undo lands waiting frames even when it has no step of its own to take back. Its return value has
// no room for the peers' sentences, so they are left in messages.
TEST(SyncInstall, SharedUndoWithNothingToUndoStillLandsAndKeepsTheSentences) {
  SyDocs w;
  DesignDoc& a = w.make(Part::new_());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = w.join(a, 3, 1, "Web");
  sy_add(b, "Front");
  sy_deliver(b, a);
  EXPECT_EQ(a.undo(), std::nullopt);
  EXPECT_EQ(sy_names(a.part()), (std::vector<std::string>{"Front"}));
  EXPECT_EQ(a.shared->messages, (std::vector<std::string>{"Web: Add Front"}));
  EXPECT_TRUE(a.shared->applied.empty());

  DesignDoc& plain = w.make(Part::new_());
  EXPECT_EQ(plain.shared_step(false).kind, DesignDoc::SharedStep::Kind::NotShared);
}

TEST(SyncInstall, EqualDesignsMakeNoStepRecentKeeps64AndSentencesAreToldOnce) {
  SyDocs w;
  DesignDoc& a = w.make(sy_with_history());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  // This comes from the document's own replica, so installing it brings no change; only the notes
  // added below have something to tell.
  const auto made = a.shared->replica.materialize(sync::reads);
  ASSERT_TRUE(made);
  rp::Materialized noted = *made;
  // Notes name their record by its key. "F 1" resolves to the feature Base and "V width" to the
  // parameter, which is how the sentences below get their names.
  noted.notes.push_back(rp::Note{"F 1", rp::Note::Kind::Stayed, {}});
  noted.notes.push_back(rp::Note{"V width", rp::Note::Kind::SetAside, "Line 4: no"});

  const std::uint64_t revision = a.part().revision;
  const auto first = a.install(noted, "Same", "Web");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (std::vector<std::string>{"Base stayed: another side changed it as it was deleted",
                                               "width is set aside: Line 4: no"}));
  // The same design: no undo step, the counter kept.
  EXPECT_TRUE(a.part().undo.empty());
  EXPECT_EQ(a.part().revision, revision);
  const auto again = a.install(noted, "Same", "Web");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());

  for (std::uint64_t i = 0; i < 70; ++i) {
    // Set by hand so that the kept designs can be told apart. The revisions run from 1000 to 1069,
    // and with 64 kept the oldest six are gone, leaving 1006 to 1069.
    a.doc.part.revision = 1000 + i;
    ASSERT_TRUE(a.install(*made, "", "you"));
  }
  ASSERT_EQ(a.shared->recent.size(), 64u);
  EXPECT_EQ(a.shared->recent.front().revision, 1006u);
  EXPECT_EQ(a.shared->recent.back().revision, 1069u);

  // A text that doesn't read leaves the design as it was.
  rp::Materialized broken = *made;
  broken.text = "PART 2\nF x\n";
  const auto no = a.install(broken, "Broken", "Web");
  EXPECT_FALSE(no);
  EXPECT_EQ(a.part().revision, 1069u);
}

TEST(SyncInstall, RecordsAreNamedByTheirFeatureOrParameter) {
  Part p = Part::new_();
  const auto sketch = p.add("Sketch 1", FeatureKind(FeatureKind::Datum{}));
  const std::string s = std::to_string(sketch);
  struct Case {
    std::string natural;
    const char* named;
  };
  // A key with a part after the \x01 still names its feature. The escape ends at L because that is
  // no hex digit; a letter from A to F there would be read as part of it. A feature that doesn't
  // exist, or a record of another kind, falls back to "A setting".
  const Case cases[] = {{"F " + s + "\x01L 3", "Sketch 1"}, {"F " + s, "Sketch 1"}, {"V width", "width"},
                        {"F 999", "A setting"},           {"U", "A setting"},      {"N 3 Top", "A setting"}};
  for (const Case& c : cases) EXPECT_EQ(sync::named(p, c.natural), c.named) << c.natural;
  EXPECT_EQ(sync::author_label("you", "Mac"), "Mac");
  EXPECT_EQ(sync::author_label("agent", "Mac"), "agent on Mac");
  EXPECT_EQ(sync::shape("PART 2\r\nNEXT 4\nF 1 datum\r\nI 9\n"), (std::vector<std::string>{"PART 2", "F 1 datum"}));
}

TEST(SyncInstall, TheHistoryWalkCrossesIntoTheDesignsKeptBeforeEachInstall) {
  SyDocs w;
  DesignDoc& a = w.make(sy_with_history());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = w.join(a, 3, 1, "Web");
  sy_add(b, "Front");
  sy_deliver(b, a);
  ASSERT_TRUE(a.land_remote());
  sy_add(a, "Mine");
  // The walk is given just the live part and the designs kept in recent. The three oldest steps
  // are from before the install, so it has to go on into the kept design to reach them.
  sync::Walk walk(a.part(), a.shared->recent);
  std::vector<std::string> seen;
  // step only looks and back moves, so back must come first in the loop's increment; without it
  // the loop would stay on the newest step for good.
  for (auto step = walk.step(); step; walk.back(), step = walk.step())
    seen.push_back(step->label + " by " + step->author.value_or("-"));
  EXPECT_EQ(seen, (std::vector<std::string>{"Add Mine by you", "Add Front by Web", "width = 10 by Claude",
                                            "Add Rib by you", "Add Base by you"}));
  // Asking again without stepping back gives the same step.
  sync::Walk still(a.part(), a.shared->recent);
  EXPECT_EQ(still.step()->label, "Add Mine");
  EXPECT_EQ(still.step()->label, "Add Mine");
}

TEST(SyncInstall, ASharedUndoWhoseDesignWontGoInSaysSoAndKeepsTheDesign) {
  SyDocs w;
  DesignDoc& a = w.make(Part::new_());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  ASSERT_TRUE(sy_add(a, "Mine"));
  // A header no design reads: materialising the undone step fails.
  auto& lanes = a.shared->replica.state.records["~lanes"];
  lanes.fields["header"].value = "NOT A DESIGN";
  const std::vector<std::string> names = sy_names(a.part());
  // The label comes back although nothing was installed, so a caller can't take it as proof that
  // the design changed; the message tells of the failure.
  EXPECT_EQ(a.undo(), std::optional<std::string>("Add Mine"));
  EXPECT_EQ(sy_names(a.part()), names);
  ASSERT_EQ(a.shared->messages.size(), 1u);
  EXPECT_TRUE(a.shared->messages[0].starts_with("Undo Add Mine couldn't go in: ")) << a.shared->messages[0];
}

TEST(SyncInstall, TheDesignsKeptForTheHistoryHoldNoBodies) {
  SyDocs w;
  Part p = Part::new_();
  p.add("D", FeatureKind(FeatureKind::Datum{}));
  DesignDoc& a = w.make(std::move(p));
  a.rebuild();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(a, [&] { return a.adopted; }));
  // Without results at this point, the check for empty results at the end would pass without
  // showing anything.
  ASSERT_FALSE(a.part().results.empty());
  ASSERT_TRUE(a.share(1, 0, "Mac"));
  DesignDoc& b = w.join(a, 3, 1, "Web");
  sy_add(b, "Front");
  sy_deliver(b, a);
  ASSERT_TRUE(a.land_remote());
  ASSERT_EQ(a.shared->recent.size(), 1u);
  EXPECT_TRUE(a.shared->recent[0].results.empty());
  // The kept design is the one from before the install, so it has D but not the peer's Front.
  EXPECT_EQ(sy_names(a.shared->recent[0]), (std::vector<std::string>{"D"}));
}

}  // namespace engine_sync_test
