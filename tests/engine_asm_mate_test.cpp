// Mates from picks in the assembly engine: the rules by kind, the candidate list stepped through (against
// stepping one entry at a time), the draft's values put onto a mate, the words of picks and ends, the
// inspector's measuring rows; and, on a small assembly of boxes and a shaft, drafts of existing mates,
// staging new and edited mates with their refusals, fights and ghosts, the commit, suggestions, readouts and
// measurements (against distances worked out from the placements).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/fixed.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/readings.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/mate_parts.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/asm/mate.hpp"

namespace engine_asm_mate_test {

namespace asm_ = tarnel_fe::engine::asm_;
namespace mate = tarnel_fe::engine::asm_::mate;
namespace am = ombric_assembly::model;
namespace rs = ombric_assembly::resolve;
using am::MateKind;
using asm_::AsmDoc;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::interface::Connector;
using ombric_part::part::Part;

// ---- kinds ----

TEST(AsmMateKinds, TakesTheTypedValueExactlyForItsKinds) {
  // The numbers are the places of the kinds in MateKind, so inserting or moving a kind shifts them
  // and this set has to follow. The loop runs to MATE_KIND_COUNT, so an added kind is checked as
  // well and counts as taking no value until its number is listed here.
  const std::set<int> taking = {2, 3, 6, 12, 13, 16, 17, 19, 20, 22, 23, 26, 27};
  for (int k = 0; k < static_cast<int>(am::MATE_KIND_COUNT); ++k)
    EXPECT_EQ(mate::takes_value(static_cast<MateKind>(k)), taking.contains(k)) << k;
  EXPECT_EQ(mate::title(MateKind::RackPinion), "Rack and pinion");
  EXPECT_EQ(mate::title(MateKind::Universal), "Universal joint");
}

// ---- candidate lists ----

ombric_assembly::readings::Reading reading(MateKind kind) {
  // Only the kind, the mate's kind and the label are filled in, which is enough for the list
  // functions under test. Everything else keeps its default.
  ombric_assembly::readings::Reading r;
  r.kind = kind;
  r.mate.kind = kind;
  const auto& row = am::info(kind);
  // A kind without motion words still gets the separator, so its label ends in " · ". That is why
  // the tests below expect "Concentric · " but "Slider · slide".
  r.label = std::string(row.title) + " · " + std::string(row.motion.value_or(""));
  return r;
}

std::vector<ombric_assembly::readings::Reading> readings_of(std::initializer_list<MateKind> kinds) {
  std::vector<ombric_assembly::readings::Reading> out;
  for (const auto k : kinds) out.push_back(reading(k));
  return out;
}

TEST(AsmMateCandidates, ANewMateStepsThroughItsCandidatesAndWraps) {
  const auto two = readings_of({MateKind::Concentric, MateKind::Coincident});
  // Each pair is a cycle and the entry it lands on. With two candidates the entry is the cycle
  // modulo 2, so cycle 2 is back at entry 0 and cycle 3 at entry 1.
  const std::pair<std::uint64_t, std::size_t> steps[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  for (const auto& [cycle, chosen] : steps) {
    const auto list = mate::new_list(two, cycle);
    EXPECT_EQ(list.chosen, chosen) << cycle;
    EXPECT_EQ(list.names, (std::vector<std::string>{"Concentric · ", "Coincident · "}));
    // In a new mate's list the entries are plain candidate indices, so position and index agree.
    // An edited mate's list can differ, as the next test shows.
    EXPECT_EQ(list.entries[list.chosen], chosen);
  }
}

TEST(AsmMateCandidates, AnEditedKindNoCandidateHasComesFirst) {
  // Neither candidate is Coincident, so the list gains an entry for the mate's present kind. It
  // stands in front, and its nullopt says that no candidate backs it.
  const auto list = mate::edited_list(readings_of({MateKind::Concentric, MateKind::Distance}), MateKind::Coincident, 0);
  EXPECT_EQ(list.names, (std::vector<std::string>{"Coincident · ", "Concentric · ", "Distance · "}));
  EXPECT_EQ(list.chosen, 0u);
  EXPECT_EQ(list.entries[0], std::nullopt);
  // The extra entry shifts the candidates by one: cycle 1 lands on position 1, which holds
  // candidate index 0. Code that used the position as a candidate index would pick Distance here
  // instead of Concentric.
  const auto stepped = mate::edited_list(readings_of({MateKind::Concentric, MateKind::Distance}), MateKind::Coincident, 1);
  EXPECT_EQ(stepped.chosen, 1u);
  EXPECT_EQ(stepped.entries[1], 0u);  // the Concentric candidate
  // A joint kind's entry carries its motion words.
  const auto joint = mate::edited_list(readings_of({MateKind::Planar}), MateKind::Slider, 0);
  // The Slider entry is made for the edited kind and not copied from a candidate, yet it has to
  // read like the candidates' labels.
  EXPECT_EQ(joint.names.front(), "Slider · slide");
}

TEST(AsmMateCandidates, SteppingStartsFromTheEditedKind) {
  // Distance is already candidate 2, so no entry is added and the list stays at three. Cycle 0
  // rests on 2, and cycle 1 gives (2 + 1) % 3 = 0.
  const auto three = readings_of({MateKind::Planar, MateKind::Fastened, MateKind::Distance});
  EXPECT_EQ(mate::edited_list(three, MateKind::Distance, 0).chosen, 2u);
  EXPECT_EQ(mate::edited_list(three, MateKind::Distance, 1).chosen, 0u);
  EXPECT_EQ(mate::edited_list(three, MateKind::Distance, 0).names.size(), 3u);
}

// Against stepping one entry at a time from the first entry of the edited kind.
TEST(AsmMateCandidates, EditedListsAgreeWithSteppingOneAtATime) {
  // The fixed seed makes each run draw the same 400 trials, so a trial number in a failure message
  // can be found again.
  std::mt19937_64 rng(245);
  // Both bounds are inclusive, and 27 is written out instead of being taken from MATE_KIND_COUNT.
  // A kind added at the end is not drawn until this bound is raised.
  std::uniform_int_distribution<int> kind(0, 27);
  // Size 0 is drawn on purpose of coverage: with no candidates the list holds only the edited
  // kind, and every cycle stays on entry 0.
  std::uniform_int_distribution<int> size(0, 5);
  std::uniform_int_distribution<std::uint64_t> cycles(0, 40);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<ombric_assembly::readings::Reading> candidates;
    const int n = size(rng);
    for (int i = 0; i < n; ++i) candidates.push_back(reading(static_cast<MateKind>(kind(rng))));
    const auto edited = static_cast<MateKind>(kind(rng));
    const std::uint64_t cycle = cycles(rng);
    // The entries written out by hand: the edited kind's own entry unless a candidate has it.
    std::vector<MateKind> kinds;
    // Candidates may repeat a kind, since they are drawn independently. One match is enough to
    // leave out the extra entry.
    bool had = false;
    for (const auto& c : candidates) had = had || c.kind == edited;
    if (!had) kinds.push_back(edited);
    for (const auto& c : candidates) kinds.push_back(c.kind);
    // The search needs no bounds check, because the edited kind is in the list either as a
    // candidate or as the entry added above. When it occurs more than once, the first occurrence
    // is the start.
    std::size_t at = 0;
    while (kinds[at] != edited) ++at;
    // Stepping one at a time keeps the expected answer independent of the modular sum that it
    // checks. Cycles reach 40 and lists hold at most six entries, so most trials go round several
    // times.
    for (std::uint64_t s = 0; s < cycle; ++s) at = (at + 1) % kinds.size();
    const auto list = mate::edited_list(candidates, edited, cycle);
    ASSERT_EQ(list.entries.size(), kinds.size());
    EXPECT_EQ(list.chosen, at) << trial;
    const auto& entry = list.entries[list.chosen];
    // An empty entry stands for the edited kind itself, and a filled one has to be looked up among
    // the candidates. Comparing kinds checks the entry's index as well as its position.
    EXPECT_EQ(entry ? candidates[*entry].kind : edited, kinds[at]) << trial;
  }
  // The largest cycle does not wrap the sum.
  const auto three = readings_of({MateKind::Planar, MateKind::Fastened, MateKind::Distance});
  const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
  // The remainder is taken before adding. The largest 64-bit value is divisible by 3, so the
  // answer is (2 + 0) % 3 = 2, while 2 + big would wrap round to 1 and choose entry 1.
  EXPECT_EQ(mate::edited_list(three, MateKind::Distance, big).chosen, (2 + big % 3) % 3);
  EXPECT_EQ(mate::new_list(three, big).chosen, big % 3);
}

// ---- shaped ----

TEST(AsmMateShaped, TheDraftGoesOntoTheMateAsItsKindTakesIt) {
  // The draft's value and limits differ from those the mate starts with, so each check can tell a
  // field that was overwritten from one that was kept. Clocking is left out of the draft, so a
  // Fastened mate has to show its own 0.25.
  mate::MateDraft draft;
  draft.value = 4.0;
  draft.limits = std::pair{1.0, 2.0};
  for (int k = 0; k < static_cast<int>(am::MATE_KIND_COUNT); ++k) {
    const auto kind = static_cast<MateKind>(k);
    am::Mate m;
    m.kind = kind;
    m.value = 9.0;
    m.range = std::pair{-5.0, 5.0};
    m.clocking = 0.25;
    mate::MateView view;
    // A leftover value in the view: shaped has to replace it with 0.25 for Fastened and clear it
    // for the other kinds, so 7.0 may not survive for any kind.
    view.clocking = 7.0;
    mate::shaped(m, draft, view);
    EXPECT_EQ(view.kind_title, std::string(am::info(kind).title)) << k;
    EXPECT_EQ(m.value, mate::takes_value(kind) ? 4.0 : 9.0) << k;
    EXPECT_EQ(view.takes_value, mate::takes_value(kind)) << k;
    // The view shows the draft's value even for kinds that do not take it. Only the mate's own
    // value depends on the kind.
    EXPECT_EQ(view.value, 4.0) << k;
    // These three kinds take their range from the draft. The others keep -5 to 5, even where, as
    // with LimitDistance, the range means something to the kind.
    const bool joint = kind == MateKind::Revolute || kind == MateKind::Slider || kind == MateKind::Cylindrical;
    EXPECT_EQ(m.range, joint ? draft.limits : std::optional(std::pair{-5.0, 5.0})) << k;
    // This has three outcomes: true when the limits are angles (Revolute), false when they are
    // lengths (Slider and Cylindrical), and no value when the kind takes no limits from the draft.
    EXPECT_EQ(view.angle_limits, kind == MateKind::Revolute ? std::optional(true)
                                 : joint                    ? std::optional(false)
                                                            : std::nullopt)
        << k;
    EXPECT_EQ(view.fastened, kind == MateKind::Fastened) << k;
    EXPECT_EQ(view.clocking, kind == MateKind::Fastened ? std::optional(0.25) : std::nullopt) << k;
  }
}

TEST(AsmMateShaped, AbsentDraftValuesClearOrKeep) {
  const mate::MateDraft empty;
  struct Case {
    MateKind kind;
    std::optional<double> value;
    std::optional<std::pair<double, double>> range;
  };
  // Each mate starts with value 3 and range 0 to 1, and the draft is empty. An empty field clears
  // what the kind takes from the draft and leaves the rest, so Distance loses its value and Slider
  // its range, but not the other way round.
  const Case cases[] = {
      {MateKind::Coincident, 3.0, std::pair{0.0, 1.0}},    // keeps its own value
      {MateKind::Distance, std::nullopt, std::pair{0.0, 1.0}},  // loses it
      {MateKind::Slider, 3.0, std::nullopt},               // limits cleared
      {MateKind::LimitDistance, 3.0, std::pair{0.0, 1.0}},  // limits kept
  };
  for (const auto& c : cases) {
    am::Mate m;
    m.kind = c.kind;
    m.value = 3.0;
    m.range = std::pair{0.0, 1.0};
    mate::MateView view;
    mate::shaped(m, empty, view);
    EXPECT_EQ(m.value, c.value) << mate::title(c.kind);
    EXPECT_EQ(m.range, c.range) << mate::title(c.kind);
  }
  // A Fastened mate without draft clocking shows its own; with one it takes it.
  am::Mate fastened;
  fastened.kind = MateKind::Fastened;
  fastened.clocking = 0.5;
  mate::MateView view;
  mate::shaped(fastened, empty, view);
  EXPECT_EQ(view.clocking, 0.5);
  // The clocking given in the draft has to reach both the mate and the view, replacing the 0.5
  // that the mate still carries from above.
  mate::MateDraft turned;
  turned.clocking = 1.5;
  mate::shaped(fastened, turned, view);
  EXPECT_EQ(fastened.clocking, 1.5);
  EXPECT_EQ(view.clocking, 1.5);
}

// ---- words of numbers and measurements ----

TEST(AsmMateWords, DiametersDropTrailingZeros) {
  // The argument is a radius and the text a diameter, so 6.25 reads "12.5". Negative zero must not
  // show a sign, and radius 0.001 gives 0.002, which rounds away to "0".
  const std::pair<double, const char*> cases[] = {{6.25, "12.5"}, {5.0, "10"},   {0.0, "0"},     {-0.0, "0"},
                                                  {0.125, "0.25"}, {50.05, "100.1"}, {1.5, "3"}, {0.001, "0"}};
  for (const auto& [radius, text] : cases) EXPECT_EQ(mate::diameter_text(radius), text) << radius;
}

// Rows are taken by value so their labels can be moved out. Each row is marked as a length, angles
// included, so the results expected in MeasureRows have to come from the labels and not from the
// row kind.
ombric_part::measure::Measurement measurement(std::vector<std::pair<std::string, double>> rows,
                                              std::optional<bool> parallel = std::nullopt) {
  ombric_part::measure::Measurement m;
  for (auto& [label, value] : rows) m.rows.push_back({std::move(label), value, ombric_part::measure::RowKind::Length});
  m.parallel = parallel;
  return m;
}

TEST(AsmMateWords, MeasureRows) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  const double pi = std::numbers::pi;
  // A centre distance takes the place of the plain distance: the 3 is dropped and only the 20 is
  // shown.
  EXPECT_EQ(mate::measure_rows(measurement({{"Distance", 3}, {"Centre distance", 20}})),
            (Rows{{"Centre to centre", "20.00 mm"}}));
  EXPECT_EQ(mate::measure_rows(measurement({{"Distance", 12.5}})), (Rows{{"Distance", "12.50 mm"}}));
  // Angles come in radians and are folded to at most 90 degrees, as an axis has no direction: 2π/3
  // is 120°, shown as 60.0°, the same as π/3 in the next check. By the same rule π shows as 0.0°
  // below.
  EXPECT_EQ(mate::measure_rows(measurement({{"Angle", 2 * pi / 3}})), (Rows{{"Axes", "60.0°"}}));
  EXPECT_EQ(mate::measure_rows(measurement({{"Angle", pi / 3}})), (Rows{{"Axes", "60.0°"}}));
  EXPECT_EQ(mate::measure_rows(measurement({{"Angle", 0}}, true)), (Rows{{"Axes", "parallel · 0.0°"}}));
  EXPECT_EQ(mate::measure_rows(measurement({{"Angle", pi}}, true)), (Rows{{"Axes", "parallel · 0.0°"}}));
  // Only the first row of each label counts, so the 9 and the second angle are ignored.
  EXPECT_EQ(mate::measure_rows(measurement({{"Distance", 4}, {"Distance", 9}, {"Angle", pi / 2}, {"Angle", 0}})),
            (Rows{{"Distance", "4.00 mm"}, {"Axes", "90.0°"}}));
  // A label that the function does not know gives no row at all.
  EXPECT_EQ(mate::measure_rows(measurement({{"Area", 4}})), Rows{});
}

// ---- a small assembly ----

using tarnel_fe::testing::mate_box;
using tarnel_fe::testing::mate_shaft;

// Base (fixed) at the origin, Bracket and Plate beside it, a 12.5 mm and a 10 mm shaft further on.
struct MateRig : ::testing::Test {
  // The directory is declared before the engine, so it exists when the engine is given its path
  // and is removed only after the engine is destroyed.
  TempDir dir;
  AsmDoc engine = AsmDoc::new_(dir.path().string(), "Gearbox");
  std::uint64_t base = 0, bracket = 0, plate = 0, shaft = 0, pin = 0;

  // Stages one part and returns the id of its instance. The checks here are EXPECT, since a fatal
  // ASSERT cannot be used in a function that returns a value; on failure the id is 0 and the test
  // carries on.
  std::uint64_t put(const Part& part, const std::string& name, asm_::Seat seat) {
    const asm_::Placing placing{part, std::nullopt, name, dir / (name + ".part"), {}};
    const auto added = engine.stage(placing, seat, false);
    EXPECT_TRUE(added && added->size() == 1) << (added ? "" : added.error());
    return added && !added->empty() ? added->front() : 0;
  }
  void SetUp() override {
    base = put(mate_box("Base"), "Base", {asm_::Seat::Origin{}});
    bracket = put(mate_box("Bracket"), "Bracket", {asm_::Seat::At{{30, 0, 0}}});
    plate = put(mate_box("Plate"), "Plate", {asm_::Seat::At{{0, 30, 0}}});
    // Shaft and Pin stand 30 apart along x, at 60 and 90. The centre distance of 30.00 mm expected
    // in the measuring test follows from these two places.
    shaft = put(mate_shaft("Shaft", 6.25), "Shaft", {asm_::Seat::At{{60, 0, 0}}});
    pin = put(mate_shaft("Pin", 5), "Pin", {asm_::Seat::At{{90, 0, 0}}});
    // The five parts are staged one after another and committed together. The tests then begin
    // with nothing staged and no mates.
    ASSERT_TRUE(engine.commit_staged("Insert"));
  }
  auto& doc() { return *engine.doc; }
  // Finds the part behind a top-level instance, as the path holds a single id. It gives null when
  // the path leads to no leaf or the library has no part for the leaf's key.
  const Part* built(std::uint64_t id) {
    const std::uint64_t path[] = {id};
    const auto* leaf = doc().resolved.leaf(path);
    return leaf == nullptr ? nullptr : doc().library.part(leaf->key);
  }
  // The first body of the part's last feature result. It dereferences built(id) unchecked, so the
  // finders below test their part pointer first in the loop condition, before the call to solid.
  const cadkernel::topo::Solid& solid(std::uint64_t id) { return (*built(id)->results.back().bodies)[0]; }
  // Resolves a pick to its frame and shape in the assembly as it now stands. A failure becomes an
  // empty optional, so the finders simply pass over that element.
  std::optional<rs::EndShape> shape_of(const mate::Pick& pick) {
    const auto shape = doc().library.connector_shape(doc().resolved, pick.end());
    return shape ? std::optional(*shape) : std::nullopt;
  }
  // The flat face of the placed part facing along the normal.
  mate::Pick face(std::uint64_t id, Vec3 normal = {0, 0, 1}) {
    const auto* part = built(id);
    if (part == nullptr) ADD_FAILURE() << "instance " << id << " is not built";
    for (std::size_t f = 0; part != nullptr && f < solid(id).faces.size(); ++f) {
      const auto ref = part->face_ref(0, f);
      if (!ref) continue;
      mate::Pick pick{{id}, Connector::Face{*ref}};
      const auto shape = shape_of(pick);
      // The shape must be flat, and its z axis must lie within about 2.6° of the wanted direction
      // (cosine above 0.999). The normal has to have length 1, or the dot product no longer
      // measures the angle.
      if (shape && std::holds_alternative<rs::Shape::Flat>(shape->second.kind) && shape->first.z.dot(normal) > 0.999)
        return pick;
    }
    // A failed search records a failure and hands back an empty pick, so the test goes on and
    // later checks may fail as a result. The first failure is the one to read.
    ADD_FAILURE() << "no face of instance " << id << " faces that way";
    return {};
  }
  // An edge, a round face or a corner of the part, the first of its kind.
  mate::Pick round_edge(std::uint64_t id) {
    const auto* part = built(id);
    for (std::size_t e = 0; part != nullptr && e < solid(id).edges.size(); ++e) {
      const auto ref = part->edge_ref(0, e);
      if (!ref) continue;
      mate::Pick pick{{id}, Connector::Edge{*ref}};
      const auto shape = shape_of(pick);
      // Straight edges resolve to another shape and are passed over, so the pick has a diameter
      // for the words to show.
      if (shape && std::holds_alternative<rs::Shape::Round>(shape->second.kind)) return pick;
    }
    ADD_FAILURE() << "no round edge on " << id;
    return {};
  }
  mate::Pick round_face(std::uint64_t id) {
    const auto* part = built(id);
    for (std::size_t f = 0; part != nullptr && f < solid(id).faces.size(); ++f) {
      const auto ref = part->face_ref(0, f);
      if (!ref) continue;
      mate::Pick pick{{id}, Connector::Face{*ref}};
      const auto shape = shape_of(pick);
      // This asks for a round shape where face() asks for a flat one, so flat faces of a shaft are
      // never returned.
      if (shape && std::holds_alternative<rs::Shape::Round>(shape->second.kind)) return pick;
    }
    ADD_FAILURE() << "no round face on " << id;
    return {};
  }
  // The corner of the part at its design's origin.
  mate::Pick corner(std::uint64_t id) {
    const auto* part = built(id);
    for (std::size_t v = 0; part != nullptr && v < solid(id).vertices.size(); ++v) {
      // Vertices are compared in the part's own design coordinates, so the same corner is found
      // wherever the instance stands. In the assembly that corner lies at the origin of the
      // instance's placement, which the distance test relies on.
      if (solid(id).vertices[v].length() > 1e-9) continue;
      if (const auto ref = part->vertex_ref(0, v)) return mate::Pick{{id}, Connector::Vertex{*ref}};
    }
    ADD_FAILURE() << "no corner at the origin of " << id;
    return {};
  }
  // The face pick with its tag moved off every face: gone from its part.
  static mate::Pick gone(mate::Pick pick) {
    // Works for face picks only: std::get throws for an edge or a vertex. The pick is taken by
    // value, so the caller's own pick keeps its tag.
    std::get<Connector::Face>(pick.reference.kind).face.tag += 100000;
    return pick;
  }
  // Puts a mate into the assembly directly, without staging or an undo step of the engine's own.
  // Tests use it to set up the mates that were there beforehand; the redraw then lets the engine
  // catch up with the change.
  std::uint64_t add(MateKind kind, const mate::Pick& a, const mate::Pick& b, std::optional<double> value = {}) {
    am::Mate m;
    m.kind = kind;
    m.a = a.end();
    m.b = b.end();
    m.value = value;
    const auto id = doc().assembly.add_mate(m);
    // The error is read only if the check fails, since the macro evaluates what is streamed into
    // it only then.
    EXPECT_TRUE(id) << id.error();
    engine.redraw();
    return id.value_or(0);
  }
  // The pointer leads into the mates vector and is good only until that vector changes. Tests
  // therefore look the mate up afresh after each staging, commit or undo, and null means the mate
  // is gone.
  const am::Mate* mate_of(std::uint64_t id) {
    for (const auto& m : doc().assembly.state.mates)
      if (m.id == id) return &m;
    return nullptr;
  }
  // The whole assembly as text. Comparing two of these shows that a refused or cancelled staging
  // left nothing behind.
  std::string text() { return doc().assembly.to_text(); }
  // Stages a draft for a new mate, as draft.mates stays empty. The fixed 10.0 is what the 10.1
  // expected of the preview in the ghost test is reckoned from.
  mate::MateView stage(std::vector<mate::Pick> picks, std::uint64_t cycle = 0,
                       mate::WayOut way = mate::WayOut::None) {
    mate::MateDraft draft;
    draft.picks = std::move(picks);
    draft.cycle = cycle;
    draft.way_out = way;
    return engine.stage_mate(draft, 10.0);
  }
};

TEST_F(MateRig, PickWordsNameTheShapeAndItsDiameter) {
  const auto& r = doc().resolved;
  const auto& lib = doc().library;
  EXPECT_EQ(mate::pick_words(lib, r, round_edge(shaft).end()), "Edge ⌀12.5");
  EXPECT_EQ(mate::pick_words(lib, r, round_edge(pin).end()), "Edge ⌀10");
  EXPECT_EQ(mate::pick_words(lib, r, round_face(shaft).end()), "Face ⌀12.5");
  EXPECT_EQ(mate::pick_words(lib, r, corner(bracket).end()), "Point");
  EXPECT_EQ(mate::pick_words(lib, r, face(bracket).end()), "Face");
  // The words come from the kind of reference when the shape cannot be resolved, so a lost face
  // still reads "Face", without a diameter.
  EXPECT_EQ(mate::pick_words(lib, r, gone(face(bracket)).end()), "Face");
  const auto& assembly = doc().assembly;
  EXPECT_EQ(mate::end_words(r, assembly, lib, round_edge(shaft).end()), "Edge ⌀12.5 · Shaft · 1");
  EXPECT_EQ(mate::edited_end_words(r, assembly, lib, round_edge(shaft).end()), "Edge ⌀12.5 · Shaft · 1");
  // The same lost end is worded in two ways: edited_end_words says "Lost", while end_words on the
  // next line keeps "Face".
  EXPECT_EQ(mate::edited_end_words(r, assembly, lib, gone(face(bracket)).end()), "Lost · Bracket · 1");
  EXPECT_EQ(mate::end_words(r, assembly, lib, gone(face(bracket)).end()), "Face · Bracket · 1");
}

TEST_F(MateRig, RelabellingReplacesOnlyALeadingDisplayName) {
  const std::uint64_t path[] = {bracket};
  const auto display = doc().resolved.occurrence_display(path);
  const auto& instances = doc().assembly.state.instances;
  // An empty display name would begin any text, and the checks below would then prove nothing.
  ASSERT_FALSE(display.empty());
  EXPECT_EQ(mate::relabelled(display + " keeps 1 free motion.", bracket, doc().resolved, instances),
            "Bracket · 1 keeps 1 free motion.");
  // The name must be followed by a space and more words. The bare name, the name run on into "s
  // keep" and the name further inside the sentence are all left alone.
  EXPECT_EQ(mate::relabelled(display, bracket, doc().resolved, instances), std::nullopt);
  EXPECT_EQ(mate::relabelled(display + "s keep", bracket, doc().resolved, instances), std::nullopt);
  EXPECT_EQ(mate::relabelled("Then " + display + " moves", bracket, doc().resolved, instances), std::nullopt);
}

TEST_F(MateRig, NothingWithoutADocument) {
  AsmDoc opening = AsmDoc::idle("Gearbox", asm_::AsmWorker::unstarted(
                                              "assembly",
                                              [](std::uint64_t, asm_::Work, std::atomic<bool>&) {
                                                return std::optional<asm_::Done>{};
                                              },
                                              [] {}));
  mate::MateDraft draft;
  // The picks are made with the rig's own engine and are good ones, so the empty answers below
  // come from the missing document and not from the picks.
  draft.picks = {face(bracket), face(base)};
  EXPECT_EQ(opening.stage_mate(draft, 1.0), mate::MateView{});
  const std::uint64_t ids[] = {1};
  EXPECT_EQ(opening.mate_draft(ids), std::nullopt);
  EXPECT_EQ(opening.suggest(draft.picks), std::nullopt);
  EXPECT_EQ(opening.measure(draft.picks), (std::vector<std::pair<std::string, std::string>>{}));
  // Without a document the outer optional is empty. Picks that cannot be measured give a filled
  // optional holding an error instead, as a later test shows.
  EXPECT_FALSE(opening.measured(draft.picks).has_value());
  EXPECT_EQ(opening.pick_readout(std::vector<std::uint64_t>{bracket}, face(bracket).reference), std::nullopt);
  EXPECT_FALSE(opening.commit_mate_following("Mate", {}, std::nullopt));
}

TEST_F(MateRig, PicksThatMakeNoMateAreRefused) {
  const auto before = text();
  struct Case {
    std::vector<mate::Pick> picks;
    std::optional<std::string> moving, staying, refusal;
  };
  // Fewer or more than two picks word only the first one and give no refusal. Two picks on one
  // part are refused after the first is worded, and two parts with a lost face are refused with
  // both ends worded.
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, std::nullopt},
      {{face(bracket)}, "Face · Bracket · 1", std::nullopt, std::nullopt},
      {{round_edge(shaft), face(base), face(plate)}, "Edge ⌀12.5 · Shaft · 1", std::nullopt, std::nullopt},
      {{face(bracket), face(bracket, {0, 0, -1})}, "Face · Bracket · 1", std::nullopt, "Pick on two different parts"},
      {{gone(face(bracket)), face(base)}, "Face · Bracket · 1", "Face · Base · 1",
       "These picks make no mate · pick a round edge, a face or a point on each"},
  };
  for (const auto& c : cases) {
    // The cases run one after another on the same engine, so each also has to leave nothing staged
    // for the next.
    const auto view = stage(c.picks);
    EXPECT_EQ(view.moving_words, c.moving) << c.picks.size();
    EXPECT_EQ(view.staying_words, c.staying) << c.picks.size();
    EXPECT_EQ(view.refusal, c.refusal) << c.picks.size();
    EXPECT_FALSE(view.staged);
    EXPECT_TRUE(view.readings.empty());
    EXPECT_EQ(view.kind_title, std::nullopt);
    EXPECT_FALSE(engine.staged);
    EXPECT_FALSE(engine.preview);
    EXPECT_EQ(text(), before);
  }
  // Picks with no mate still say which part moves.
  EXPECT_EQ(stage({gone(face(bracket)), face(base)}).moving, (std::vector<std::uint64_t>{bracket}));
  // With both picks on one part there is no other part to move against, so no moving part is
  // named.
  EXPECT_EQ(stage({face(bracket), face(bracket, {0, 0, -1})}).moving, std::nullopt);
}

TEST_F(MateRig, ANewMateIsStagedInPlaceOfTheLastOne) {
  // This is a copy, not a reference, so it keeps the assembly as it was while stagings change the
  // document.
  const auto before = doc().assembly;
  const auto mates = before.state.mates.size();
  const auto first = stage({face(bracket, {0, 0, -1}), face(base)});
  ASSERT_TRUE(first.staged) << first.refusal.value_or("") << first.freedom.value_or("");
  const auto first_text = text();
  EXPECT_EQ(first.moving_words, "Face · Bracket · 1");
  EXPECT_EQ(first.staying_words, "Face · Base · 1");
  EXPECT_EQ(first.moving, (std::vector<std::uint64_t>{bracket}));
  // Stepping to entry 1 below needs a second candidate.
  ASSERT_GE(first.readings.size(), 2u);
  EXPECT_EQ(first.reading, 0u);
  EXPECT_EQ(first.kind_title, "Planar");
  EXPECT_TRUE(first.takes_value);
  EXPECT_TRUE(first.words.has_value());
  EXPECT_TRUE(first.freedom.has_value());
  ASSERT_TRUE(engine.staged);
  EXPECT_EQ(engine.staged->before.to_text(), before.to_text());
  EXPECT_EQ(engine.staged->mates, 1u);
  EXPECT_EQ(doc().assembly.state.mates.size(), mates + 1);
  EXPECT_EQ(doc().assembly.state.mates.back().kind, MateKind::Planar);
  // The first pick is the part that moves and becomes end b; the second stays and becomes end a.
  // Drafts of existing mates list their picks in the same order, b before a.
  EXPECT_EQ(doc().assembly.state.mates.back().b.path, (std::vector<std::uint64_t>{bracket}));

  // Stepping on: the next candidate replaces the first, and the list wraps.
  const auto second = stage({face(bracket, {0, 0, -1}), face(base)}, first.readings.size() + 1);
  // The cycle was the number of readings plus one, so it goes once round and stops at 1.
  EXPECT_EQ(second.reading, 1u);
  EXPECT_EQ(second.kind_title, std::string(mate::title(MateKind::Fastened)));
  EXPECT_EQ(second.readings, first.readings);
  // Still one mate more than at the start: the earlier staging is taken back before the next goes
  // in. The saved state in staged->before likewise stays the one from before the first staging.
  EXPECT_EQ(doc().assembly.state.mates.size(), mates + 1);
  EXPECT_EQ(doc().assembly.state.mates.back().kind, MateKind::Fastened);
  EXPECT_EQ(engine.staged->before.to_text(), before.to_text());

  // Back to the first candidate: the same view and the same assembly as the first time.
  const auto again = stage({face(bracket, {0, 0, -1}), face(base)}, first.readings.size());
  EXPECT_EQ(again, first);
  EXPECT_EQ(text(), first_text);

  // Cancelling puts the assembly back.
  engine.cancel_staged();
  EXPECT_EQ(text(), before.to_text());
}

TEST_F(MateRig, GhostsOnlyWhenSomethingMoved) {
  const auto moved = stage({face(bracket, {0, 0, -1}), face(base)});
  ASSERT_TRUE(moved.staged);
  ASSERT_TRUE(engine.preview);
  EXPECT_FALSE(engine.preview->first.empty());
  EXPECT_DOUBLE_EQ(engine.preview->second, 10.1);
  // Base is fixed and the other parts have no mate, so only Bracket leaves a ghost.
  for (const auto& ghost : engine.preview->first) EXPECT_EQ(ghost.path.front(), bracket);
  engine.cancel_staged();
  // A mate that already holds where the parts stand moves nothing.
  (void)doc().assembly.set_placement(plate, [] {
    Frame f;
    // Raised by 10, Plate's underside is level with Base's top. Its y of 30 does not matter, as
    // the planar mate leaves sliding in the plane free.
    f.o = {0, 30, 10};
    return f;
  }());
  engine.redraw();
  const auto still = stage({face(plate, {0, 0, -1}), face(base)});
  ASSERT_TRUE(still.staged);
  EXPECT_FALSE(engine.preview);
  // A refused staging leaves no ghosts behind either.
  (void)stage({face(bracket, {0, 0, -1}), face(base)});
  // Ghosts have to be there first, or their absence after the single pick below would show
  // nothing.
  ASSERT_TRUE(engine.preview);
  (void)stage({face(bracket)});
  EXPECT_FALSE(engine.preview);
  EXPECT_FALSE(engine.staged);
}

TEST_F(MateRig, AFightingMateStagesOnlyByAWayOut) {
  // This holds Bracket's underside 5 from Base's top, the same two faces the new planar mate wants
  // to bring together, so both cannot hold.
  const auto held = add(MateKind::Distance, face(base), face(bracket, {0, 0, -1}), 5.0);
  const auto before = text();
  const auto fought = stage({face(bracket, {0, 0, -1}), face(base)}, 0, mate::WayOut::None);
  EXPECT_FALSE(fought.staged);
  EXPECT_FALSE(engine.staged);
  EXPECT_EQ(text(), before);
  ASSERT_TRUE(fought.conflict);
  // When a mate fights, the line that would otherwise tell the freedom carries the conflict's
  // headline.
  EXPECT_EQ(fought.freedom, fought.conflict->headline);
  EXPECT_TRUE(fought.removed.empty());

  const auto replaced = stage({face(bracket, {0, 0, -1}), face(base)}, 0, mate::WayOut::Replace);
  ASSERT_TRUE(replaced.staged) << replaced.freedom.value_or("");
  EXPECT_EQ(replaced.conflict, std::nullopt);
  ASSERT_EQ(replaced.removed.size(), 1u);
  // The removed mate is no longer in the document, so its expected words are made from the copy in
  // staged->before.
  EXPECT_EQ(replaced.removed.front(),
            asm_::mate_words(doc().assembly.state.instances, doc().library, doc().resolved,
                             *std::ranges::find(engine.staged->before.state.mates, held, &am::Mate::id)));
  EXPECT_EQ(mate_of(held), nullptr);

  // This staging starts again from the saved state, so the mate removed by Replace is back. Driven
  // keeps it and marks the new mate as driven instead.
  const auto driven = stage({face(bracket, {0, 0, -1}), face(base)}, 0, mate::WayOut::Driven);
  ASSERT_TRUE(driven.staged) << driven.freedom.value_or("");
  EXPECT_NE(mate_of(held), nullptr);
  EXPECT_TRUE(doc().assembly.state.mates.back().driven);
}

TEST_F(MateRig, TheCommitFollowsTheTypedValue) {
  // Nothing is staged yet, so there is nothing to commit and the call answers with a request for
  // picks.
  EXPECT_EQ(engine.commit_mate_following("Mate", {}, std::nullopt),
            std::unexpected(std::string("Pick an edge or face on each of two parts")));
  const auto view = stage({face(bracket, {0, 0, -1}), face(base)});
  ASSERT_TRUE(view.staged);
  // The mate has its id while it is only staged and keeps it through the commit, so the same id
  // serves to set the value and to look the mate up afterwards.
  const std::uint64_t id = doc().assembly.state.mates.back().id;
  const std::uint64_t ids[] = {id};
  // A text that does not read refuses and leaves the mate staged.
  EXPECT_FALSE(engine.commit_mate_following("Mate", ids, "three"));
  EXPECT_TRUE(engine.staged);
  ASSERT_TRUE(engine.commit_mate_following("Mate", ids, "3 mm"));
  EXPECT_FALSE(engine.staged);
  EXPECT_FALSE(engine.preview);
  ASSERT_NE(mate_of(id), nullptr);
  EXPECT_EQ(mate_of(id)->value, 3.0);
  // Staging, typed value and commit make one step under the given name, so a single undo removes
  // the mate altogether and does not just reset its value.
  EXPECT_EQ(engine.undo(false), "Mate");
  EXPECT_EQ(mate_of(id), nullptr);
  EXPECT_EQ(doc().assembly.state.mates.size(), 0u);
}

TEST_F(MateRig, DraftsOfExistingMates) {
  const auto five = add(MateKind::Distance, face(base), face(bracket, {0, 0, -1}), 5.0);
  const auto seven = add(MateKind::Distance, face(base), face(plate, {0, 0, -1}), 7.0);
  const auto other = add(MateKind::Distance, face(base, {1, 0, 0}), face(plate, {-1, 0, 0}), 5.0);
  // The expression is written straight into the state, for the first mate only, so that the draft
  // has a binding to report.
  doc().assembly.state.mate_exprs[five] = "Gap";
  const std::uint64_t one[] = {five};
  const auto draft = engine.mate_draft(one);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->picks, (std::vector<mate::Pick>{face(bracket, {0, 0, -1}), face(base)}));
  EXPECT_EQ(draft->value, 5.0);
  EXPECT_EQ(draft->binding, "Gap");
  EXPECT_EQ(draft->mates, (std::vector<std::uint64_t>{five}));
  EXPECT_EQ(draft->limits, std::nullopt);
  EXPECT_EQ(draft->clocking, std::nullopt);

  // Id 999 belongs to no mate. It is passed over when values are compared, yet stays in the
  // draft's list. Both real mates have 5.0, so the value is shared, but only one has an expression
  // and the binding is dropped.
  const std::uint64_t alike[] = {five, 999, other};
  EXPECT_EQ(engine.mate_draft(alike)->value, 5.0);
  EXPECT_EQ(engine.mate_draft(alike)->binding, std::nullopt);
  EXPECT_EQ(engine.mate_draft(alike)->mates, (std::vector<std::uint64_t>{five, 999, other}));
  const std::uint64_t differ[] = {five, seven};
  EXPECT_EQ(engine.mate_draft(differ)->value, std::nullopt);
  // The first id has to exist, since here a missing one gives no draft, although the same id in
  // second place did no harm above.
  const std::uint64_t missing[] = {999, five};
  EXPECT_EQ(engine.mate_draft(missing), std::nullopt);
  EXPECT_EQ(engine.mate_draft(std::span<const std::uint64_t>{}), std::nullopt);

  // Fastened clockings agree or not; a named end is not a pick.
  am::Mate f;
  f.kind = MateKind::Fastened;
  f.a = face(base).end();
  f.b = am::ConnRef{{pin}, am::Target::Named{"top"}};
  f.clocking = 0.5;
  // The ids are set by hand because these mates go straight into the state without add_mate.
  // push_back copies f, so the same variable is changed and used again for the next one.
  f.id = 500;
  doc().assembly.state.mates.push_back(f);
  f.id = 501;
  doc().assembly.state.mates.push_back(f);
  f.id = 502;
  f.clocking = 0.75;
  doc().assembly.state.mates.push_back(f);
  // The Distance mate between the two Fastened ones has no say in the clocking: both Fastened
  // mates have 0.5, so that is the answer.
  const std::uint64_t same[] = {500, five, 501};
  EXPECT_EQ(engine.mate_draft(same)->clocking, 0.5);
  // Picks come from the first mate, 500. Its end b is a named target and is left out, which leaves
  // only the face on Base.
  EXPECT_EQ(engine.mate_draft(same)->picks, (std::vector<mate::Pick>{face(base)}));
  const std::uint64_t turned[] = {500, 502};
  EXPECT_EQ(engine.mate_draft(turned)->clocking, std::nullopt);
}

TEST_F(MateRig, EditingAMateWithALostEnd) {
  am::Mate m;
  m.kind = MateKind::Distance;
  m.a = face(base).end();
  m.b = gone(face(bracket, {0, 0, -1})).end();
  m.value = 5.0;
  m.id = 700;
  doc().assembly.state.mates.push_back(m);
  engine.redraw();
  const auto before = text();
  mate::MateDraft draft;
  // No picks are given, so the mate's own ends are used, and the lost one is noticed there.
  draft.mates = {700};
  const auto view = engine.stage_mate(draft, 1.0);
  EXPECT_TRUE(view.moving_lost);
  EXPECT_FALSE(view.staying_lost);
  EXPECT_EQ(view.moving_words, "Lost · Bracket · 1");
  EXPECT_EQ(view.staying_words, "Face · Base · 1");
  EXPECT_EQ(view.refusal, "Pick its face on Bracket · 1 again");
  // The mate can still be described while it cannot be staged.
  EXPECT_TRUE(view.words.has_value());
  EXPECT_FALSE(view.staged);
  EXPECT_EQ(text(), before);
  // Picking the face again on the same part re-points end b.
  draft.picks = {face(bracket, {0, 0, -1})};
  // The new pick is matched to an end by its part: it is on Bracket, so it replaces end b, and end
  // a keeps its face on Base.
  const auto again = engine.stage_mate(draft, 1.0);
  EXPECT_FALSE(again.moving_lost);
  EXPECT_EQ(again.refusal, std::nullopt);
  EXPECT_EQ(again.moving_words, "Face · Bracket · 1");
  EXPECT_TRUE(again.staged) << again.freedom.value_or("");
  EXPECT_EQ(mate_of(700)->b, face(bracket, {0, 0, -1}).end());
  EXPECT_EQ(mate_of(700)->a, face(base).end());
}

TEST_F(MateRig, EditingSeveralMatesWithOneValue) {
  const auto five = add(MateKind::Distance, face(base), face(bracket, {0, 0, -1}), 5.0);
  const auto seven = add(MateKind::Distance, face(base), face(plate, {0, 0, -1}), 7.0);
  mate::MateDraft draft;
  draft.mates = {five, seven};
  const auto mixed = engine.stage_mate(draft, 1.0);
  // The values are 5 and 7 and the draft has none of its own, so there is no single value to show.
  // The words and the freedom are left out for several mates, and the moving part is that of the
  // first.
  EXPECT_TRUE(mixed.mixed);
  EXPECT_EQ(mixed.value, std::nullopt);
  EXPECT_EQ(mixed.freedom, std::nullopt);
  EXPECT_EQ(mixed.words, std::nullopt);
  EXPECT_EQ(mixed.moving, (std::vector<std::uint64_t>{bracket}));

  draft.value = 6.0;
  // The typed 6.0 goes onto both mates. They hold different parts, Bracket and Plate, so the two
  // do not fight.
  const auto typed = engine.stage_mate(draft, 1.0);
  EXPECT_FALSE(typed.mixed);
  EXPECT_EQ(typed.value, 6.0);
  EXPECT_EQ(typed.freedom, std::nullopt);
  ASSERT_TRUE(typed.staged) << (typed.conflict ? typed.conflict->headline : "");
  EXPECT_EQ(mate_of(five)->value, 6.0);
  EXPECT_EQ(mate_of(seven)->value, 6.0);
  // With no ids and no text the values already staged are committed as they stand.
  ASSERT_TRUE(engine.commit_mate_following("Edit mates", {}, std::nullopt));
  EXPECT_EQ(mate_of(five)->value, 6.0);
  // Both mates were changed in one step, so one undo brings back 5 and 7 together.
  EXPECT_EQ(engine.undo(false), "Edit mates");
  EXPECT_EQ(mate_of(five)->value, 5.0);
  EXPECT_EQ(mate_of(seven)->value, 7.0);
}

TEST_F(MateRig, EditingOneMateStepsFromItsOwnKind) {
  const auto five = add(MateKind::Distance, face(base), face(bracket, {0, 0, -1}), 5.0);
  mate::MateDraft draft;
  draft.mates = {five};
  const auto kept = engine.stage_mate(draft, 1.0);
  ASSERT_FALSE(kept.readings.empty());
  EXPECT_EQ(kept.readings.front(), "Distance · ");
  EXPECT_EQ(kept.reading, 0u);
  EXPECT_EQ(kept.kind_title, "Distance");
  // The draft carries no value, yet the mate's own 5.0 is shown and kept. An absent value in an
  // edit does not clear it here.
  EXPECT_EQ(kept.value, 5.0);
  EXPECT_FALSE(kept.mixed);
  EXPECT_EQ(kept.moving_words, "Face · Bracket · 1");
  EXPECT_TRUE(kept.words.has_value());
  EXPECT_TRUE(kept.staged) << kept.freedom.value_or("");
  EXPECT_EQ(mate_of(five)->kind, MateKind::Distance);

  draft.cycle = 1;
  const auto changed = engine.stage_mate(draft, 1.0);
  EXPECT_EQ(changed.reading, 1u);
  // The list stays in the same order although the mate has been staged in between, so a cycle
  // number keeps meaning the same entry.
  EXPECT_EQ(changed.readings, kept.readings);
  EXPECT_EQ(changed.kind_title, "Planar");
  ASSERT_NE(mate_of(five), nullptr);
  // The kind changes on the same mate: its id still finds it and the count stays at one.
  EXPECT_EQ(mate_of(five)->kind, MateKind::Planar);
  EXPECT_EQ(doc().assembly.state.mates.size(), 1u);
}

TEST_F(MateRig, AnEditThatFightsStagesOnlyByAWayOut) {
  const auto five = add(MateKind::Distance, face(base), face(bracket, {0, 0, -1}), 5.0);
  // A second mate with the same faces and the same 5.0 agrees with the first, so both can stand
  // until one of them is changed.
  const auto twin = add(MateKind::Distance, face(base), face(bracket, {0, 0, -1}), 5.0);
  const auto before = text();
  mate::MateDraft draft;
  draft.mates = {five};
  draft.value = 7.0;
  const auto fought = engine.stage_mate(draft, 1.0);
  EXPECT_FALSE(fought.staged);
  EXPECT_EQ(text(), before);
  ASSERT_TRUE(fought.conflict);
  EXPECT_EQ(fought.freedom, fought.conflict->headline);
  // The refused value stays in the view, so it shows what was typed and not the 5.0 still in the
  // assembly.
  EXPECT_EQ(fought.value, 7.0);

  draft.way_out = mate::WayOut::Replace;
  const auto replaced = engine.stage_mate(draft, 1.0);
  ASSERT_TRUE(replaced.staged) << replaced.freedom.value_or("");
  EXPECT_EQ(replaced.conflict, std::nullopt);
  EXPECT_EQ(replaced.removed.size(), 1u);
  // Replace takes away the mate in the way and never the one being edited, which now has 7.0.
  EXPECT_EQ(mate_of(twin), nullptr);
  ASSERT_NE(mate_of(five), nullptr);
  EXPECT_EQ(mate_of(five)->value, 7.0);
  engine.cancel_staged();
  EXPECT_EQ(text(), before);
}

TEST_F(MateRig, SuggestionsAskForTwoPicksOnTwoParts) {
  EXPECT_EQ(engine.suggest(std::vector{face(bracket, {0, 0, -1}), face(base)}), "Planar");
  EXPECT_EQ(engine.suggest(std::vector{round_face(shaft), round_face(pin)}),
            std::string(mate::title(MateKind::Cylindrical)));  // two long shafts side by side slide too
  EXPECT_EQ(engine.suggest(std::vector{face(bracket)}), std::nullopt);
  EXPECT_EQ(engine.suggest(std::vector{face(bracket), face(base), face(plate)}), std::nullopt);
  EXPECT_EQ(engine.suggest(std::vector{face(bracket), face(bracket, {0, 0, -1})}), std::nullopt);
  EXPECT_EQ(engine.suggest(std::vector{gone(face(bracket)), face(base)}), std::nullopt);
}

TEST_F(MateRig, ReadoutsOfFacesEdgesAndPoints) {
  const std::vector<std::uint64_t> at{shaft};
  const auto edge = engine.pick_readout(at, round_edge(shaft).reference);
  ASSERT_TRUE(edge);
  EXPECT_TRUE(edge->starts_with("Edge")) << *edge;
  const auto top = engine.pick_readout(std::vector<std::uint64_t>{bracket}, face(bracket).reference);
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->starts_with("Face")) << *top;
  EXPECT_TRUE(engine.pick_readout(std::vector<std::uint64_t>{bracket}, corner(bracket).reference));
  // A plane connector is neither a face, an edge nor a vertex, so there is no readout for it. The
  // next check gives the id of an instance that does not exist.
  const Connector plane{Connector::Plane{}};
  EXPECT_EQ(engine.pick_readout(std::vector<std::uint64_t>{bracket}, plane), std::nullopt);
  EXPECT_EQ(engine.pick_readout(std::vector<std::uint64_t>{4242}, face(bracket).reference), std::nullopt);
}

// Corner to corner of two boxes placed apart, against the distance between their placements.
TEST_F(MateRig, MeasuringCornersAgreesWithThePlacements) {
  std::mt19937_64 rng(2451);
  std::uniform_real_distribution<double> off(-80.0, 80.0);
  for (int i = 0; i < 4; ++i) {
    Frame f;
    f.o = {off(rng), off(rng), off(rng)};
    ASSERT_TRUE(doc().assembly.set_placement(bracket, f));
    engine.redraw();
    // Base stands at the origin and Bracket's corner lies at its placement's origin, so the
    // distance is the length of the offset. An offset of (3, 4, 0) would read "5.00 mm".
    const double want = f.o.length();
    const std::vector picks{corner(base), corner(bracket)};
    const auto rows = engine.measure(picks);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "Distance");
    EXPECT_EQ(rows[0].second, base::fixed(want, 2) + " mm");
    const auto lines = engine.measured(picks);
    // Two layers are checked: the optional, empty without a document or picks, and the result
    // inside, which may hold an error.
    ASSERT_TRUE(lines && *lines);
    EXPECT_FALSE((*lines)->lines.empty());
  }
}

TEST_F(MateRig, MeasuringTakesTwoPicksAndTheLastTwo) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(engine.measure(std::vector{corner(base)}), Rows{});
  // measure wants exactly two picks and gives no rows for three, while measured, further down,
  // takes the last two of however many there are.
  EXPECT_EQ(engine.measure(std::vector{corner(plate), corner(base), corner(bracket)}), Rows{});
  EXPECT_EQ(engine.measure(std::vector{gone(face(base)), corner(bracket)}), Rows{});
  EXPECT_EQ(engine.measure(std::vector{corner(base), mate::Pick{{bracket}, Connector{Connector::Plane{}}}}), Rows{});
  // The row about the axes comes after any distance, so it is read from the back.
  EXPECT_EQ(engine.measure(std::vector{face(base), face(plate)}).back(), (std::pair<std::string, std::string>{"Axes", "parallel · 0.0°"}));
  EXPECT_EQ(engine.measure(std::vector{face(base), face(bracket, {1, 0, 0})}).back(),
            (std::pair<std::string, std::string>{"Axes", "90.0°"}));

  // Two shafts standing 30 mm apart.
  const auto centres = engine.measure(std::vector{round_face(shaft), round_face(pin)});
  ASSERT_FALSE(centres.empty());
  EXPECT_EQ(centres.front(), (std::pair<std::string, std::string>{"Centre to centre", "30.00 mm"}));

  EXPECT_FALSE(engine.measured(std::vector<mate::Pick>{}).has_value());
  const auto three = engine.measured(std::vector{corner(plate), corner(base), corner(bracket)});
  const auto two = engine.measured(std::vector{corner(base), corner(bracket)});
  ASSERT_TRUE(three && *three && two && *two);
  EXPECT_EQ(**three, **two);
  // Base to Plate must measure differently from Base to Bracket, or the equality above would hold
  // whichever two of the three picks were used.
  EXPECT_NE(**three, **engine.measured(std::vector{corner(plate), corner(base)}));
  // One pick alone can be measured too, unlike with measure.
  const auto one = engine.measured(std::vector{face(base)});
  ASSERT_TRUE(one && *one);
  EXPECT_FALSE((*one)->lines.empty());
  const auto lost = engine.measured(std::vector{corner(base), gone(face(bracket))});
  ASSERT_TRUE(lost && !*lost);
  EXPECT_EQ(lost->error(), "Can't measure these picks · one is gone from its part");
  // Only the last two count: a gone first pick of three is not measured.
  EXPECT_TRUE(*engine.measured(std::vector{gone(face(bracket)), corner(base), corner(bracket)}));
}

TEST_F(MateRig, MeasuringPicksFindsTheirBodiesAndElements) {
  const std::vector picks{face(base), round_edge(shaft), corner(bracket)};
  const auto found = engine.asm_picks(picks);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 3u);
  namespace ms = ombric_assembly::measure;
  const auto* f = std::get_if<ms::AsmPick::Face>(&(*found)[0].value);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->path, (std::vector<std::uint64_t>{base}));
  // The body and index found are turned back into a reference and compared with the one picked, so
  // the test need not know how the part numbers its faces. The edge is checked the same way.
  EXPECT_EQ(built(base)->face_ref(f->body, f->index), std::get<Connector::Face>(picks[0].reference.kind).face);
  const auto* e = std::get_if<ms::AsmPick::Edge>(&(*found)[1].value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(built(shaft)->edge_ref(e->body, e->index), std::get<Connector::Edge>(picks[1].reference.kind).edge);
  const auto* v = std::get_if<ms::AsmPick::Vertex>(&(*found)[2].value);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(solid(bracket).vertices[v->index].length(), 0.0);
  // No picks give an empty list, which is a success. One pick that cannot be found makes the whole
  // answer empty, even when the others are good, so a result always matches its picks one to one.
  EXPECT_EQ(engine.asm_picks(std::vector<mate::Pick>{}), std::vector<ms::AsmPick>{});
  EXPECT_EQ(engine.asm_picks(std::vector{mate::Pick{{4242}, face(base).reference}}), std::nullopt);
  EXPECT_EQ(engine.asm_picks(std::vector{face(base), gone(face(base))}), std::nullopt);
}

}  // namespace engine_asm_mate_test
