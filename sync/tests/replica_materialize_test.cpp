// Materialising merged replicas into design texts the part reader takes: one record per number, points a line
// still uses brought back, a feature's newest whole line, records set aside by the line a failure names, and the
// design's counters; checked against the part and sketch readers themselves.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sync/replica.hpp"
#include "replica_fixture.hpp"

namespace {

namespace replica = ombric_sync::replica;
namespace state = ombric_sync::state;
using Kind = replica::Note::Kind;
using Pair = std::pair<std::string, Kind>;
using ombric_part::part::Part;

// S gives the number of lines that follow it in the sketch, here SKETCH, I, four P, four L and one
// K. An edit that adds or removes a line must change it too. Points, lines and K share one
// numbering, so a bare number is enough to name one of them.
const std::string mt_square =
    "S 11\nSKETCH 1\nI 10\nP 1 0 0\nP 2 10 0\nP 3 10 10\nP 4 0 10\nL 5 1 2\nL 6 2 3\nL 7 3 4\nL 8 4 1\n"
    "K 9 length 5 10\n";
const std::string mt_sketch = "F 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\n";
const std::string mt_extrude = "F 13 extrude forward=blind mode=add distance=10 sketch=1 regions=5,6,7,8\n";
// The sketch's lines have to follow its F line directly, because they belong to the feature above
// them: that is how L 7 gets the name "F 1\x01L 7".
const std::string mt_base = "PART 2\nNEXT 100\n" + mt_sketch + mt_square + mt_extrude + "U mm\n";

// The check handed to materialize. Its sense is the reverse of a bool: an empty result means the
// text reads, and a value is the reader's error. With whole set the text is a full design,
// otherwise one sketch alone.
std::optional<std::string> mt_reads(bool whole, std::string_view text) {
  if (whole) {
    const auto p = Part::from_text(text);
    return p ? std::nullopt : std::optional<std::string>(p.error());
  }
  const auto s = ombric_sketch::model::Sketch::from_text(text);
  return s ? std::nullopt : std::optional<std::string>(s.error());
}

// Uses EXPECT because a fatal ASSERT can't be used in a function that returns a value.
replica::Replica mt_make(std::uint64_t id, std::uint16_t lane, const std::string& text = mt_base) {
  auto r = replica::Replica::new_(id, lane, false, text);
  EXPECT_TRUE(r) << r.error();
  return std::move(*r);
}

// A newcomer from the first one's snapshot, holding the design it materialises, as a joining window does.
replica::Replica mt_join(const replica::Replica& from, std::uint64_t id, std::uint16_t lane) {
  // The snapshot is taken here, so what the first replica commits later reaches the newcomer only
  // through frames. Tests that need concurrent edits therefore join before either side commits.
  // installed returns an error or nothing, hence the EXPECT_FALSE below.
  auto r = replica::Replica::from_snapshot(id, lane, false, from.design, from.version, from.snapshot());
  EXPECT_TRUE(r) << r.error();
  const auto m = r->materialize(mt_reads);
  EXPECT_TRUE(m) << m.error();
  EXPECT_FALSE(r->installed(m->names, m->text));
  return std::move(*r);
}

// Each outbox is emptied before its frames are delivered, so answers queued during delivery go
// into a fresh list. The limit of 64 rounds keeps an endless exchange from hanging the test. A
// failed ASSERT leaves this helper only, and the caller runs on.
void mt_settle(replica::Replica& a, replica::Replica& b) {
  for (int round = 0; round < 64 && (!a.outbox.empty() || !b.outbox.empty()); ++round) {
    for (const auto& f : std::exchange(a.outbox, {})) ASSERT_TRUE(b.receive(f));
    for (const auto& f : std::exchange(b.outbox, {})) ASSERT_TRUE(a.receive(f));
  }
}

// The first assert checks that the commit succeeded, the second that it yielded a step, so an edit
// that produced nothing can't pass for a change.
void mt_commit(replica::Replica& r, const std::string& text) {
  const auto step = r.commit("you", "edit", text);
  ASSERT_TRUE(step) << step.error();
  ASSERT_TRUE(*step);
}

// Keeps the order of the notes, so comparing with a literal list also fails on an extra, missing
// or reordered note.
std::vector<Pair> mt_kinds(const replica::Materialized& m) {
  std::vector<Pair> out;
  for (const auto& n : m.notes) out.emplace_back(n.name, n.kind);
  return out;
}

// Replaces the first match only, so the searched text must be specific enough to hit the right
// line. If it is absent the test is marked failed and the text returned unchanged.
std::string mt_replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Materialize, AFreshReplicaWritesItsDesignBackAsThePartReaderReadsIt) {
  const replica::Replica r = mt_make(1, 0);
  const auto m = r.materialize(mt_reads);
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->notes.empty());
  const auto back = Part::from_text(m->text);
  ASSERT_TRUE(back) << back.error();
  // Compares the designs as the part reader understands them, so a difference in wording alone
  // doesn't count.
  EXPECT_TRUE(back->state == Part::from_text(mt_base)->state) << m->text;
  // Every record written has its id under its natural name.
  EXPECT_EQ(m->names.at("F 13"), "F 13@0");
  EXPECT_EQ(m->names.at("F 1\x01L 7"), "F 1@0\x01L 7@0");
  // "~lanes" lives among the state's records but holds counters and the header, so it has no line
  // and no name in the design.
  EXPECT_FALSE(m->names.contains("~lanes"));
}

TEST(Materialize, TwoFeaturesUnderOneNumberKeepTheOlderAndDropTheOthersSketch) {
  replica::Replica a = mt_make(1, 0);
  replica::Replica b = mt_join(a, 3, 0);  // one lane: both hand out feature 100
  mt_commit(a, mt_replace(mt_base, "U mm\n",
                          "F 100 extrude forward=blind mode=add distance=3 sketch=1 regions=5\nU mm\n"));
  mt_commit(b, mt_replace(mt_base, "U mm\n",
                          "F 100 sketch placement=basis|0|0|5|1|0|0|0|1|0|0|0|1\nS 5\nSKETCH 1\nI 3\nP 1 0 0\n"
                          "P 2 4 0\nL 3 1 2\nU mm\n"));
  mt_settle(a, b);
  // Convergence comes first: if the states differed, comparing the two materialised designs would
  // prove nothing about materialize.
  ASSERT_EQ(a.state, b.state);
  const auto ma = a.materialize(mt_reads);
  const auto mb = b.materialize(mt_reads);
  ASSERT_TRUE(ma) << ma.error();
  ASSERT_TRUE(mb) << mb.error();
  // a wrote first (same clock, the smaller replica id): its extrude stands, b's sketch and lines are left out.
  EXPECT_EQ(mt_kinds(*ma), (std::vector<Pair>{{"F 100", Kind::TwoMade}}));
  EXPECT_NE(ma->text.find("F 100 extrude"), std::string::npos) << ma->text;
  EXPECT_EQ(ma->text.find("F 100 sketch"), std::string::npos) << ma->text;
  // The loser's children must go with it. Left in, they would stand under the winning extrude,
  // which is no sketch.
  EXPECT_EQ(ma->text.find("P 2 4 0"), std::string::npos) << ma->text;
  EXPECT_EQ(ma->names.at("F 100"), "F 100@1");
  // Both sides write the same design.
  ASSERT_TRUE(Part::from_text(ma->text)) << ma->text;
  EXPECT_TRUE(Part::from_text(mb->text)->state == Part::from_text(ma->text)->state);
}

TEST(Materialize, APointDeletedOnOneSideComesBackForALineDrawnOnItOnTheOther) {
  replica::Replica a = mt_make(1, 0);
  replica::Replica b = mt_join(a, 3, 1);
  // a deletes corner 4 with both sides that end there.
  std::string without = mt_replace(mt_base, "S 11\n", "S 8\n");
  without = mt_replace(without, "P 4 0 10\n", "");
  without = mt_replace(without, "L 7 3 4\nL 8 4 1\n", "");
  without = mt_replace(without, "regions=5,6,7,8", "regions=5,6");
  // With the sketch's I 10 as floor, lane 1 starts at 10 + 64 = 74. The added line raises the
  // count from 11 to 12.
  mt_commit(a, without);
  // b draws a diagonal from corner 4, numbered in its lane.
  mt_commit(b, mt_replace(mt_replace(mt_base, "S 11\n", "S 12\n"), "L 8 4 1\n", "L 8 4 1\nL 74 4 2\n"));
  mt_settle(a, b);
  const auto m = a.materialize(mt_reads);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(mt_kinds(*m), (std::vector<Pair>{{"F 1\x01P 4", Kind::KeptPoint}}));
  // b never changed P 4, so its old coordinates have to come from the record a deleted. A deletion
  // must therefore leave a record's values in the merged state.
  EXPECT_NE(m->text.find("P 4 0 10\n"), std::string::npos) << m->text;
  EXPECT_NE(m->text.find("L 74 4 2\n"), std::string::npos) << m->text;
  // The sides a deleted stay deleted: no line uses their numbers.
  EXPECT_EQ(m->text.find("L 7 3 4"), std::string::npos) << m->text;
  EXPECT_TRUE(Part::from_text(m->text)) << m->text;
}

TEST(Materialize, AFeatureDeletedWhileAPeerChangedItStays) {
  replica::Replica a = mt_make(1, 0);
  replica::Replica b = mt_join(a, 3, 1);
  mt_commit(a, mt_replace(mt_base, mt_extrude, ""));
  // Neither side has seen the other's commit. The change wins over the deletion, and the feature
  // returns with b's new distance rather than the 10 that a deleted.
  mt_commit(b, mt_replace(mt_base, "distance=10", "distance=12"));
  mt_settle(a, b);
  const auto m = a.materialize(mt_reads);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(mt_kinds(*m), (std::vector<Pair>{{"F 13", Kind::Stayed}}));
  EXPECT_NE(m->text.find("distance=12"), std::string::npos) << m->text;
}

// A check that reads as the part reader does but refuses the first line the test names, giving its number the
// way the part reader does.
replica::ReadsCheck mt_refusing(std::function<bool(std::string_view)> bad, std::string prefix = "") {
  // The check outlives this call, so both arguments are moved into the lambda instead of being
  // captured by reference.
  return [bad = std::move(bad), prefix = std::move(prefix)](bool whole,
                                                            std::string_view text) -> std::optional<std::string> {
    // A sketch on its own goes to the real reader, since the test's condition is about lines of
    // the whole design.
    if (!whole) return mt_reads(false, text);
    std::size_t n = 1;
    for (std::string_view rest = text; !rest.empty(); ++n) {
      const auto lf = rest.find('\n');
      if (bad(rest.substr(0, lf))) return prefix + "Line " + std::to_string(n) + ": that won't do";
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    // Even when no line is refused the text must pass the real reader, so materialize can't
    // succeed with a design that satisfies the test's condition alone.
    return mt_reads(true, text);
  };
}

TEST(Materialize, WordsFromTwoSidesThatDontReadTogetherGiveTheNewestWholeLineThenSetTheFeatureAside) {
  replica::Replica a = mt_make(1, 0);
  replica::Replica b = mt_join(a, 3, 1);
  mt_commit(a, mt_replace(mt_base, "distance=10", "distance=4"));
  mt_commit(b, mt_replace(mt_base, "mode=add", "mode=cut"));
  mt_settle(a, b);
  // Matches just the merged line that neither side wrote: a changed the distance, b the mode, and
  // the merge takes both words.
  const auto together = [](std::string_view l) {
    return l.find("distance=4") != std::string_view::npos && l.find("mode=cut") != std::string_view::npos;
  };
  const auto m = a.materialize(mt_refusing(together));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(mt_kinds(*m), (std::vector<Pair>{{"F 13", Kind::Newest}}));
  // b's stamp is the newer (same clock, larger id): its whole line stands.
  EXPECT_NE(m->text.find("mode=cut distance=10"), std::string::npos) << m->text;

  // When the whole line does not read either, the feature is set aside; the sketch stays.
  const auto m2 = a.materialize(mt_refusing([](std::string_view l) { return l.starts_with("F 13 "); }));
  ASSERT_TRUE(m2) << m2.error();
  EXPECT_EQ(mt_kinds(*m2), (std::vector<Pair>{{"F 13", Kind::Newest}, {"F 13", Kind::SetAside}}));
  EXPECT_TRUE(m2->notes.back().error.ends_with(": that won't do"));
  EXPECT_EQ(m2->text.find("F 13 "), std::string::npos);
  // The names must match the text that was written: a record set aside has no line, so it has no
  // entry either.
  EXPECT_FALSE(m2->names.contains("F 13"));
  EXPECT_TRUE(Part::from_text(m2->text)) << m2->text;

  // A sketch set aside takes its lines with it.
  const auto m3 = a.materialize(mt_refusing([](std::string_view l) { return l.starts_with("F 1 "); }));
  ASSERT_TRUE(m3) << m3.error();
  EXPECT_EQ(m3->text.find("SKETCH"), std::string::npos) << m3->text;
  EXPECT_FALSE(m3->names.contains("F 1\x01P 1"));
}

TEST(Materialize, ErrorsThatNameNoRecordAndDesignsThatNeverReadFail) {
  const replica::Replica r = mt_make(1, 0);
  // Nine writes, each refused on its third line, a feature's each time: then it gives up.
  const replica::Replica datums =
      mt_make(1, 0, "PART 2\nNEXT 9\nF 1 datum\nF 2 datum\nF 3 datum\nF 4 datum\nF 5 datum\nF 6 datum\nU mm\n");
  int checks = 0;
  const auto never = datums.materialize([&](bool whole, std::string_view) -> std::optional<std::string> {
    // Counts whole designs only; the separate sketch check is let through and not counted.
    checks += whole ? 1 : 0;
    return whole ? std::optional<std::string>("Line 3: no") : std::nullopt;
  });
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error(), "The design wouldn't read after setting aside what didn't");
  EXPECT_EQ(checks, 9);
  for (const char* error : {"nothing reads here", "Line 999: beyond the text", "Line 1: the header",
                            "Line 2: the counter", "Spline 3 is off"}) {
    const auto got = r.materialize([&](bool whole, std::string_view) -> std::optional<std::string> {
      return whole ? std::optional<std::string>(error) : std::nullopt;
    });
    ASSERT_FALSE(got) << error;
    EXPECT_EQ(got.error(), error);
  }
}

TEST(Materialize, TheFailingLineIsTakenFromTheWordLineOnly) {
  // "Spline 2" in the sentence names no line: the record on the line after "Line" is the one set aside.
  const replica::Replica r = mt_make(1, 0);
  // The error begins with "Spline 2, Line ". Were the 2 taken, it would point to the NEXT line,
  // which is no record, and materialize would fail.
  const auto m = r.materialize(mt_refusing([](std::string_view l) { return l.starts_with("F 13 "); }, "Spline 2, "));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(mt_kinds(*m), (std::vector<Pair>{{"F 13", Kind::Newest}, {"F 13", Kind::SetAside}}));
  EXPECT_NE(m->text.find("F 1 sketch"), std::string::npos);

  struct Case {
    const char* error;
    std::optional<std::uint64_t> line;
  };
  const Case cases[] = {{"Line 7: x", 7},           {"line 0 is odd", 0},          {"Spline 3 broke", std::nullopt},
                        {"Spline 3 on Line 5", 5},  {"Pipeline 4", std::nullopt},  {"Line x then line 12.", 12},
                        {"Outline 3", std::nullopt}, {"(line 4)", 4},              {"Line", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(replica::line_named(c.error), c.line) << c.error;
}

TEST(Materialize, TheDesignCounterFollowsTheFloorAndTheLane) {
  struct Case {
    std::optional<std::string> floor;
    std::uint16_t lane;
    const char* next;
  };
  // A floor that is 0, absent or unreadable counts as 1. Lane 1 with floor 100 gives 100 + 64 =
  // 164.
  const Case cases[] = {{"+5", 0, "NEXT 5\n"}, {"0", 0, "NEXT 1\n"},          {"x", 0, "NEXT 1\n"},
                        {"7", 0, "NEXT 7\n"},  {std::nullopt, 0, "NEXT 1\n"}, {"100", 1, "NEXT 164\n"}};
  for (const Case& c : cases) {
    replica::Replica r = mt_make(1, c.lane, "PART 2\nNEXT 3\nU mm\n");
    // Writes the floor straight into the state, past commit and apply, so that values no design
    // text would give can be tried. The design has no features, so no existing number pushes the
    // counter above the floor.
    r.state.records.at("~lanes").fields.at("floor").value = c.floor;
    const auto m = r.materialize([](bool, std::string_view) { return std::optional<std::string>(); });
    ASSERT_TRUE(m);
    EXPECT_NE(m->text.find(c.next), std::string::npos) << c.floor.value_or("absent") << "\n" << m->text;
  }
}

TEST(Materialize, RecordsWithoutAPositionComeFirstAndEqualPositionsGoByID) {
  replica::Replica r = mt_make(1, 0, "PART 2\nNEXT 9\nF 1 datum\nF 2 datum\nF 3 datum\nU mm\n");
  // Clock 5 has to be newer than the stamp the field got when the design was read, or the old
  // position would stand. F 3 now ties with F 1 and follows it because "F 1@0" sorts before "F
  // 3@0".
  r.state.apply({state::Op::Set{"F 3@0", "pos", "00000001"}}, {5, 1});  // F 1's own position
  r.state.apply({state::Op::Set{"F 2@0", "pos", std::nullopt}}, {5, 1});
  const auto m = r.materialize(mt_reads);
  ASSERT_TRUE(m) << m.error();
  EXPECT_NE(m->text.find("F 2 datum\nF 1 datum\nF 3 datum\n"), std::string::npos) << m->text;
}

// A random edit of the square sketch that the part reader takes: a corner deleted with what uses it, a line
// drawn between two corners in this replica's lane, or a corner moved. None when the edit would not read.
std::optional<std::string> mt_sketch_edit(std::mt19937_64& rng, const replica::Replica& r, const std::string& now) {
  auto doc = ombric_sync::text::parse(false, now);
  if (!doc) return std::nullopt;
  auto& recs = doc->recs;
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (recs[i].path.size() == 2 && recs[i].path[0] == "F 1" && recs[i].path[1].starts_with("P ")) points.push_back(i);
  if (points.empty()) return std::nullopt;
  const auto number = [](const ombric_sync::text::Rec& rec) { return std::string(rec.path[1].substr(2)); };
  // Every word of the value is compared, a point's coordinate as well as a reference: with 4 in
  // the set, a point at "4 7" matches too.
  const auto uses = [](const ombric_sync::text::Rec& rec, const std::set<std::string>& gone) {
    const auto v = rec.fields.find("v");
    if (v == rec.fields.end()) return false;
    for (const auto w : ombric_sync::text::words(v->second))
      if (gone.contains(std::string(w))) return true;
    return false;
  };
  switch (rng() % 3) {
    case 0: {
      std::set<std::string> gone{number(recs[points[rng() % points.size()]])};
      // The second pass catches records that name something removed in the first, wherever they
      // stand. Deleting point 1 takes L 5 and L 8, which end there, and then K 9, which names 5.
      for (int pass = 0; pass < 2; ++pass)
        for (const auto& rec : recs)
          if (rec.path.size() == 2 && rec.path[0] == "F 1" && uses(rec, gone)) {
            const auto sp = rec.path[1].find(' ');
            gone.insert(rec.path[1].substr(sp + 1));
          }
      std::erase_if(recs, [&](const ombric_sync::text::Rec& rec) {
        if (rec.path.size() != 2 || rec.path[0] != "F 1") return false;
        const auto sp = rec.path[1].find(' ');
        return gone.contains(rec.path[1].substr(sp + 1));
      });
      break;
    }
    case 1: {
      const auto owner = r.names.find("F 1");
      if (owner == r.names.end()) return std::nullopt;
      // Adding up to 2 leaves gaps in the numbering but stays inside the lane's block of 64,
      // because the last offset handed out is 56. The other side, in another lane, can't pick the
      // same number.
      const std::string n = std::to_string(r.sketch_next(owner->second) + rng() % 3);
      const std::string p = number(recs[points[rng() % points.size()]]);
      const std::string q = number(recs[points[rng() % points.size()]]);
      // A line needs two different ends, so drawing the same corner twice makes no edit.
      if (p == q) return std::nullopt;
      recs.push_back({{"F 1", "L " + n}, {{"v", p + " " + q}}, 1});
      break;
    }
    default:
      recs[points[rng() % points.size()]].fields["v"] = std::to_string(rng() % 20) + " " + std::to_string(rng() % 20);
  }
  const auto written = ombric_sync::text::write(
      false, doc->head, recs, doc->next.value_or(1),
      [&](const ombric_sync::text::Rec& o) {
        // The sketch's counter comes from the replica rather than the parsed text, and a sketch it
        // has no name for starts at 1.
        const auto id = r.names.find(ombric_sync::text::join(o.path));
        return id == r.names.end() ? std::uint64_t{1} : r.sketch_next(id->second);
      },
      [](std::size_t) { return false; });
  // A value here is an error, so an edit the part reader refuses is dropped before it can be
  // committed.
  if (mt_reads(true, written.text)) return std::nullopt;
  return written.text;
}

// Installs what the replica materialises, which must read.
void mt_install(replica::Replica& r, std::string& now) {
  const auto m = r.materialize(mt_reads);
  ASSERT_TRUE(m) << m.error();
  ASSERT_FALSE(mt_reads(true, m->text)) << m->text;
  ASSERT_FALSE(r.installed(m->names, m->text));
  now = m->text;
}

TEST(Materialize, ConcurrentSketchEditsAlwaysMaterialiseToADesignThePartReaderReads) {
  // Totals over all seeds, checked at the end so that the test can't pass by doing next to
  // nothing.
  std::size_t notes = 0, edits = 0;
  for (std::uint64_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    // The second side joins a separate replica built from the same arguments, so both start from
    // equal records and differ in id and lane.
    replica::Replica sides[2] = {mt_make(1, 0), mt_join(mt_make(1, 0), 3, 1)};
    std::string now[2] = {mt_base, {}};
    // mt_join has already installed this design; the call is repeated to fill in the side's
    // current text.
    mt_install(sides[1], now[1]);
    for (int step = 0; step < 24; ++step) {
      const std::size_t k = rng() % 2;
      if (rng() % 3 != 0) {
        if (const auto edited = mt_sketch_edit(rng, sides[k], now[k])) {
          const auto made = sides[k].commit("you", "edit", *edited);
          ASSERT_TRUE(made) << made.error();
          now[k] = *edited;
          ++edits;
        }
        // A refused edit still uses up its step, so the number of commits varies with the seed.
        continue;
      }
      // The other side's changes arrive and are installed.
      for (const auto& f : std::exchange(sides[1 - k].outbox, {})) ASSERT_TRUE(sides[k].receive(f));
      // Materialised here as well as in mt_install, because that helper doesn't hand back the
      // notes to be counted.
      const auto m = sides[k].materialize(mt_reads);
      ASSERT_TRUE(m) << m.error();
      notes += m->notes.size();
      mt_install(sides[k], now[k]);
    }
    mt_settle(sides[0], sides[1]);
    ASSERT_EQ(sides[0].state, sides[1].state);
    std::string a, b;
    mt_install(sides[0], a);
    mt_install(sides[1], b);
    EXPECT_EQ(replica_fixture::laneless(a), replica_fixture::laneless(b));
  }
  // 25 seeds of 24 steps make 600 steps, about 400 of them tries at an edit, and more than half of
  // those must be taken.
  EXPECT_GT(edits, 200u);
  EXPECT_GT(notes, 5u);  // the merges had to decide something
}

}  // namespace
