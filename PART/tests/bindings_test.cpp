// Bound values: binding feature numbers and sketch dimensions, the bound-number lookup, settling on every
// commit, and sketch formulas in the part's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/interface/units.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/value.hpp"
#include "part_fixture.hpp"
#include "refused.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;
using feature::LengthUnit;
using ombric_sketch::model::Constraint;

// Searches the feature's own field list, so a test sees the stored number that settling left
// behind, not the bound text. An unknown name records a failure and gives NaN, which equals
// nothing, so the comparison in the caller fails as well.
double field(const Part& part, std::size_t index, std::string_view name) {
  for (const auto& f : part.state.features[index].kind.fields())
    if (f.name == name) return f.value;
  ADD_FAILURE() << "no field " << name;
  return std::nan("");
}

// The check inside is an EXPECT because an ASSERT returns without a value and does not compile in
// a function that returns a Part.
Part in_units(LengthUnit unit) {
  auto part = Part::new_();
  EXPECT_TRUE(part.transact([&](State& s) { s.meta.units = unit; }));
  return part;
}

// A sketch with a length dimension 7 (20 mm) and an angle dimension 9 (30 degrees).
ombric_sketch::model::Sketch dimensioned() {
  ombric_sketch::model::Sketch sketch;
  // The key is what a slot name refers to: this dimension is bound as d7 and the next as d9. The
  // angle is held in radians.
  sketch.constraints.insert(7, Constraint::Length{1, 20});
  sketch.constraints.insert(9, Constraint::Angle{1, 2, std::numbers::pi / 6});
  return sketch;
}

// Parameter texts as a file may hold them, failing ones included.
void put_params(Part& part, std::initializer_list<std::pair<const char*, const char*>> texts) {
  // The texts go into a copy of the State and are committed once, so they settle together. A text
  // that fails to evaluate stays stored as written, which lets the tests below build parameters
  // that read missing ones.
  State next = part.state;
  for (const auto& [name, text] : texts) next.params.insert_or_assign(name, text);
  part.commit(std::move(next));
}

// The feature at this index must be a sketch, since the result of the kind lookup is dereferenced
// unchecked. The reference points into the part's State, so call this again after a commit instead
// of keeping it.
const ombric_sketch::model::Sketch& sketch_of(const Part& part, std::size_t index) {
  return *part.state.features[index].kind.as<FeatureKind::Sketch>()->sketch;
}

TEST(Bind, RefusalsLeaveThePartAlone) {
  auto part = Part::new_();
  const auto s = part.add_sketch("", dimensioned(), {});
  const auto e = part.add("", extrude(s));
  const auto h = part.add("", hole(5.0, 10.0, 1));
  ASSERT_TRUE(part.set_param("w", "4"));
  // Makes the callable that expect_refused runs on the part. The lambda copies views, not
  // characters, so the name and text must outlive it; the string literals passed below do.
  const auto slot = [](std::uint64_t id, std::string_view name, std::string_view text) {
    return [=](Part& p) { return p.bind(id, name, text); };
  };
  expect_refused(part, slot(e, "distance", "30 deg"),
                 "distance = 30 deg: this needs a length, but the expression gives an angle; check its units");
  // The failing text is quoted with its leading space, while an accepted text is stored trimmed.
  // With w = 4 as a plain number, w * 1 mm * 1 mm has the dimension of an area.
  expect_refused(part, slot(h, "diameter", " w * 1 mm * 1 mm"),
                 "diameter =  w * 1 mm * 1 mm: this needs a length, but the expression gives an area; check its units");
  expect_refused(part, slot(99, "distance", "1"), "no feature #99");
  expect_refused(part, slot(e, "distance", "2 +"), "unexpected end of expression");
  expect_refused(part, slot(e, "radius", "2"), "this feature has no value radius to bind");
  // The digits must run to the end of the slot name. The next row is well formed, but the sketch
  // has no constraint 8; both get the same sentence.
  expect_refused(part, slot(s, "d7x", "2"), "d7x is not a sketch dimension");
  expect_refused(part, slot(s, "d8", "2"), "d8 is not a sketch dimension");
  // A sketch formula refuses a missing parameter at once. A feature field accepts one and keeps
  // the text, as the next test shows.
  expect_refused(part, slot(s, "d7", "nope"), "No parameter named \u2018nope\u2019.");
  expect_refused(
      part, [](Part& p) { return p.unbind(99, "distance"); }, "no feature #99");
  // Also shows that the refused binds above left nothing behind: neither the distance nor d7 has a
  // text to remove.
  expect_refused(
      part, [&](Part& p) { return p.unbind(e, "distance"); }, "distance is not bound to a parameter");
  expect_refused(
      part, [&](Part& p) { return p.unbind(s, "d7"); }, "d7 has no expression");
}

TEST(Bind, FreeValuesAndMissingNamesAreAccepted) {
  auto part = Part::new_();
  const auto e = part.add("", extrude(0, 10.0));
  ASSERT_TRUE(part.bind(e, "distance", "  2 * 3  "));
  EXPECT_EQ(part.state.features[0].bindings.at("distance"), "2 * 3");
  EXPECT_EQ(field(part, 0, "distance"), 6.0);  // written by the commit's settling
  // A missing parameter is stored; the number keeps its last value until the binding evaluates.
  ASSERT_TRUE(part.bind(e, "distance", "width/2"));
  // The text width/2 replaced 2 * 3, but settling could not evaluate it, so the 6 from the earlier
  // text stays.
  EXPECT_EQ(field(part, 0, "distance"), 6.0);
  const auto& f = part.state.features[0];
  // Settling passes over a failing binding in silence; bound evaluates the same text on request
  // and reports why it fails. The parameter values are handed in, so they must be taken again
  // after a parameter changes.
  auto failed = part.bound(0, f, part.param_quantities());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "distance = width/2: unknown parameter width");
  // Now width exists but its own text fails one level further down, so the message gains the name
  // of the parameter in between.
  put_params(part, {{"width", "wall * 2"}});
  // The feature is looked up anew because f refers to the State as it was before the commit.
  failed = part.bound(0, part.state.features[0], part.param_quantities());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "distance = width/2: parameter width: unknown parameter wall");
  ASSERT_TRUE(part.set_param("wall", "5"));
  // With wall = 5, width is 10 and width/2 is 5: the new parameter reaches the field through
  // another parameter.
  EXPECT_EQ(field(part, 0, "distance"), 5.0);
  ASSERT_TRUE(part.unbind(e, "distance"));
  EXPECT_TRUE(part.state.features[0].bindings.empty());
  // Unbinding drops the text and keeps the last number as a plain value.
  EXPECT_EQ(field(part, 0, "distance"), 5.0);
  EXPECT_EQ(part.unbind(e, "distance").error(), "distance is not bound to a parameter");
}

TEST(Bound, FailuresAreBadValuesNamingTheSlot) {
  auto part = Part::new_();
  put_params(part, {{"width", "wall + 1"}});
  const auto p = part.add("", FeatureKind::CurvePattern{{}, 0, 3, {}});
  const auto h = part.add("", hole(5.0, 10.0, 1));
  ASSERT_TRUE(part.bind(h, "depth", "width*2"));
  // Accepted although a count must be whole: the text gives a plain number, and the value 2.5
  // itself is turned down only when the binding is evaluated.
  ASSERT_TRUE(part.bind(p, "count", "2.5"));  // the trial write uses 1
  EXPECT_EQ(field(part, 0, "count"), 3.0);    // settling failed and kept the number
  const auto quantities = part.param_quantities();
  struct Case {
    std::size_t index;
    const char* message;
    const char* note;
  };
  const Case cases[] = {{1, "depth = width*2: parameter width: unknown parameter wall", "depth"},
                        {0, "count = 2.5: count must be a whole number, not 2.5", "count"}};
  for (const auto& c : cases) {
    const auto out = part.bound(c.index, part.state.features[c.index], quantities);
    ASSERT_FALSE(out.has_value()) << c.message;
    const FeatureError& e = out.error();
    EXPECT_EQ(e.message, c.message);
    // The note holds the bare slot name, so a reader of the error can find the field without
    // taking the message apart.
    EXPECT_EQ(e.note, std::optional<std::string>(c.note));
    EXPECT_EQ(e.kind, FailureKind::BadValue);
    EXPECT_FALSE(e.upstream || e.largest || e.detail);
    EXPECT_TRUE(e.dependents.empty() && e.culprits.empty());
  }
  // Without bindings the feature comes back borrowed.
  const auto plain = part.add("", extrude(0));
  const auto& f = part.state.features[2];
  ASSERT_EQ(f.id, plain);
  const auto same = part.bound(2, f, quantities);
  ASSERT_TRUE(same.has_value());
  // Borrowed means that the result refers to the feature passed in and makes no copy, so it is
  // good only as long as that feature is. The address check below proves it; the first star opens
  // the expected, the second the holder.
  EXPECT_TRUE(same->borrowed());
  EXPECT_EQ(&**same, &f);
}

TEST(Bound, FeatureReferences) {
  auto part = Part::new_();
  ASSERT_TRUE(part.set_param("w", "3"));
  const auto s = part.add_sketch("Profile", dimensioned(), {});  // index 0
  const auto a = part.add("", extrude(s, 10.0));                 // index 1
  part.add("", datum(0));                                        // index 2
  const auto b = part.add("", extrude(s, 1.0));                  // index 3
  const auto h = part.add("Drill", hole(5.0, 7.0, 1));           // index 4
  ASSERT_TRUE(part.bind(a, "distance", "w * 2"));
  EXPECT_EQ(field(part, 1, "distance"), 6.0);
  const auto id = [](std::uint64_t v) { return std::to_string(v); };
  struct Case {
    std::string text;
    std::string answer;  // an error sentence, or empty when `value` is expected
    double value;
    std::optional<params::Dim> dim;
  };
  // The reader stands at index 3, so the extrude at 1 and the sketch at 0 can be read. A later
  // feature, the reader itself and an unknown id share one sentence. A wrong value name is
  // answered with the feature's label, Profile or Extrude. The spelling d07 is not taken in a
  // reference, though bind accepts it as a slot. Dim{1, 0} is a length and Dim{0, 1} an angle.
  const std::vector<Case> cases{
      {"#" + id(a) + ".distance", "", 6.0, params::Dim{1, 0}},
      {"#" + id(h) + ".depth", "#" + id(h) + ".depth must be the value of a feature before this one", 0, {}},
      {"#" + id(b) + ".distance", "#" + id(b) + ".distance must be the value of a feature before this one", 0, {}},
      {"#77.distance", "#77.distance must be the value of a feature before this one", 0, {}},
      {"#" + id(a) + ".radius", "Extrude has no value radius", 0, {}},
      {"#" + id(s) + ".d7", "", 20.0, params::Dim{1, 0}},
      {"#" + id(s) + ".d9", "", std::numbers::pi / 6, params::Dim{0, 1}},
      {"#" + id(s) + ".d07", "Profile has no value d07", 0, {}},
  };
  const auto quantities = part.param_quantities();
  for (const auto& c : cases) {
    // Feature b (index 3) reads the text.
    auto probe = part.state.features[3];
    // The text is put straight into a copy, so bind's own checks do not come first and the part
    // stays as it was.
    probe.bindings["distance"] = c.text;
    const auto out = part.bound(3, probe, quantities);
    if (!c.answer.empty()) {
      ASSERT_FALSE(out.has_value()) << c.text;
      EXPECT_EQ(out.error().message, "distance = " + c.text + ": " + c.answer);
      continue;
    }
    if (c.dim != params::Dim{1, 0}) {
      // An angle cannot go into a length slot; read it through the part instead.
      const auto q = part.eval_quantity(c.text);
      ASSERT_TRUE(q.has_value()) << c.text;
      EXPECT_NEAR(q->value, c.value, 1e-15) << c.text;
      EXPECT_EQ(q->dim, c.dim) << c.text;
      continue;
    }
    ASSERT_TRUE(out.has_value()) << c.text << ": " << out.error().message;
    EXPECT_FALSE(out->borrowed());
    EXPECT_EQ(field(part, 3, "distance"), 1.0);  // the part is not changed
    // The helper field reads from a Part, but this result is a lone feature, so its list is
    // searched here. Starting from 0 makes a missing field fail, as the expected lengths are 6 and
    // 20.
    double v = 0;
    for (const auto& f : (*out)->kind.fields())
      if (f.name == "distance") v = f.value;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(Bound, ABoundFieldIsReadFromItsTextAndASketchFormulaFromItsFormula) {
  auto part = Part::new_();
  ASSERT_TRUE(part.set_param("w", "3"));
  const auto s = part.add_sketch("", dimensioned(), {});
  const auto a = part.add("", extrude(s, 10.0));
  const auto b = part.add("", extrude(s, 1.0));
  ASSERT_TRUE(part.bind(s, "d7", "w * 4"));
  // A bound sketch dimension keeps its text among the sketch's expressions, under the constraint's
  // number.
  EXPECT_EQ(sketch_of(part, 0).expressions[7], "w * 4");
  ASSERT_TRUE(part.bind(a, "distance", "w * 2"));
  ASSERT_TRUE(part.bind(b, "distance", "#" + std::to_string(a) + ".distance + #" + std::to_string(s) + ".d7"));
  // With w = 3 the extrude gives 3 * 2 = 6 and the sketch formula 3 * 4 = 12.
  EXPECT_EQ(field(part, 2, "distance"), 6.0 + 12.0);
  // A stale stored number is not read: the bound text is evaluated afresh.
  State stale = part.state;
  (void)stale.features.edit(1).kind.set_field("distance", 100.0);
  // The copy now stores 100 for the first extrude while its text still gives 6. Reading the stored
  // number would make the sum 112 instead of 18.
  Part copy = Part::from_state(stale, part.next_id);
  const auto out = copy.bound(2, copy.state.features[2], copy.param_quantities());
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)->kind.fields()[0].value, 18.0);
  // A failing formula or binding upstream is the answer.
  put_params(part, {{"w", "v"}});
  const auto failed = part.bound(2, part.state.features[2], part.param_quantities());
  ASSERT_FALSE(failed.has_value());
  // The failure arises in the upstream feature but is reported under the reader's slot, with the
  // reader's whole text in front.
  EXPECT_EQ(failed.error().message, "distance = #2.distance + #1.d7: parameter w: unknown parameter v");
  EXPECT_EQ(field(part, 2, "distance"), 18.0);  // settling kept it
  // The first extrude now has a plain 6, which leaves the sketch formula as the one failing term.
  // Its error comes in the sketch's wording, hence the different sentence below.
  ASSERT_TRUE(part.unbind(a, "distance"));
  const auto formula = part.bound(2, part.state.features[2], part.param_quantities());
  ASSERT_FALSE(formula.has_value());
  EXPECT_EQ(formula.error().message, "distance = #2.distance + #1.d7: No parameter named \u2018w\u2019.");
  // The slot name is read as a number here too, so d07 removes the formula stored for 7.
  ASSERT_TRUE(part.unbind(s, "d07"));
  EXPECT_TRUE(sketch_of(part, 0).expressions.empty());
}

TEST(Settle, EveryCommitSettlesBoundNumbersAndGeneratedNames) {
  auto part = Part::new_();
  ASSERT_TRUE(part.set_param("d", "5"));
  const auto h = part.add("", hole(5.0, 10.0, 1));
  const auto n = part.add("Named", hole(5.0, 10.0, 1));
  ASSERT_TRUE(part.bind(h, "diameter", "d"));
  ASSERT_TRUE(part.bind(n, "diameter", "d * 2"));
  // The name is generated from the settled diameter and the depth, so it must follow a change of
  // the parameter. The second hole was given a name and keeps it.
  EXPECT_EQ(part.state.features[0].name, "\u23005 \u21a710");
  const auto undo = part.undo.size();
  const auto revision = part.revision;
  ASSERT_TRUE(part.set_param("d", "6.5"));
  // Settling belongs to the same commit as the parameter edit. If it made a commit of its own, one
  // edit would take two undo steps and raise the revision twice.
  EXPECT_EQ(part.undo.size(), undo + 1);
  EXPECT_EQ(part.revision, revision + 1);
  EXPECT_EQ(field(part, 0, "diameter"), 6.5);
  EXPECT_EQ(part.state.features[0].name, "\u23006.5 \u21a710");
  EXPECT_EQ(field(part, 1, "diameter"), 13.0);
  EXPECT_EQ(part.state.features[1].name, "Named");
  // Undo brings back the State as it was settled then.
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(field(part, 0, "diameter"), 5.0);
  // Activating a configuration settles too.
  const std::pair<std::string, std::string> big[] = {{"d", "8"}};
  ASSERT_TRUE(part.set_config("big", big));
  // Storing the configuration comes first; activating it puts d = 8 in force, and both the number
  // and the generated name follow.
  ASSERT_TRUE(part.activate_config("big"));
  EXPECT_EQ(field(part, 0, "diameter"), 8.0);
  EXPECT_EQ(part.state.features[0].name, "\u23008 \u21a710");
}

// A commit settles what the edit reaches: the edited feature, and features reading an edited one.
TEST(Settle, EditsReachTheFeaturesThatReadThem) {
  auto part = Part::new_();
  ASSERT_TRUE(part.set_param("w", "4"));
  const auto a = part.add("", extrude(0, 10.0));
  const auto b = part.add("", extrude(0, 1.0));
  const auto c = part.add("", extrude(0, 1.0));
  ASSERT_TRUE(part.bind(c, "distance", "w + 1"));
  EXPECT_EQ(field(part, 2, "distance"), 5.0);
  // The text is written into the feature without bind, and the commit still settles it: 4 * 3 =
  // 12.
  ASSERT_TRUE(part.modify(c, [](feature::Feature& f) { f.bindings["distance"] = "w * 3"; }));
  EXPECT_EQ(field(part, 2, "distance"), 12.0);
  ASSERT_TRUE(part.bind(b, "distance", "#" + std::to_string(a) + ".distance * 2"));
  EXPECT_EQ(field(part, 1, "distance"), 20.0);
  // The edited extrude has no binding of its own. Its new plain number must still reach the
  // reader: 15 * 2 = 30.
  ASSERT_TRUE(part.modify(a, [](feature::Feature& f) { (void)f.kind.set_field("distance", 15.0); }));
  EXPECT_EQ(field(part, 1, "distance"), 30.0);
  // Moved after its reader, the read feature no longer stands before it: the reader keeps its number.
  ASSERT_TRUE(part.move_feature(a, 2));
  EXPECT_EQ(part.state.features[2].id, a);
  EXPECT_EQ(field(part, 0, "distance"), 30.0);
  EXPECT_FALSE(part.bound(0, part.state.features[0], part.param_quantities()).has_value());
  // Undoing the move restores the order a, b, c. Index 2 is c again, where w = 1 gives 1 * 3 = 3,
  // while b does not read w and stays at 30.
  ASSERT_TRUE(part.step(false));
  ASSERT_TRUE(part.set_param("w", "1"));
  EXPECT_EQ(field(part, 2, "distance"), 3.0);
  EXPECT_EQ(field(part, 1, "distance"), 30.0);
}

TEST(Settle, InPlaceAfterReadingLowersTheFirstChange) {
  auto part = Part::new_();
  ASSERT_TRUE(part.set_param("d", "4"));
  part.add("", hole(5.0, 10.0, 1));
  part.add("", hole(5.0, 10.0, 1));
  State read = part.state;
  read.features.edit(1).bindings["diameter"] = "d";
  read.features.edit(1).name = "";
  read.features.edit(1).name_generated = false;
  Part loaded = Part::from_state(read, 3);
  // An index of 2 lies past both features, so nothing counts as changed yet. Settling changes the
  // feature at index 1 and must lower the mark to it.
  loaded.first_changed = 2;
  // Called directly, not through a commit, so it works on the State in place and leaves no undo
  // step. The emptied name is replaced by a generated one and flagged as such.
  loaded.settle_bindings();
  EXPECT_EQ(field(loaded, 1, "diameter"), 4.0);
  EXPECT_EQ(loaded.state.features[1].name, "\u23004 \u21a710");
  EXPECT_TRUE(loaded.state.features[1].name_generated);
  EXPECT_EQ(loaded.first_changed, 1u);
  EXPECT_TRUE(loaded.undo.empty());
}

// Thousands of features each reading the one before: settled without a call frame per feature, and equal
// to the sum worked out here.
TEST(Settle, LongChainsOfFeatureReferences) {
  constexpr std::size_t COUNT = 20000;
  State state;
  state.params.insert_or_assign("step", "1");
  for (std::size_t i = 0; i < COUNT; ++i) {
    feature::Feature f;
    f.id = i + 1;
    f.kind = extrude(0, 0.0);
    // The feature with id 1 reads the parameter and each later one adds a step to the id before
    // it, so with step = 1 the distance equals the id: id 3 reads #2.distance + step, which is 3.
    f.bindings["distance"] = i == 0 ? "step" : "#" + std::to_string(i) + ".distance + step";
    state.features.push_back(std::move(f));
  }
  Part part = Part::from_state(std::move(state), COUNT + 1);
  part.settle_bindings();
  EXPECT_EQ(field(part, COUNT - 1, "distance"), static_cast<double>(COUNT));
  // A single lookup at the end walks the whole chain afresh.
  EXPECT_EQ(part.eval_quantity("#" + std::to_string(COUNT) + ".distance * 2")->value, 2.0 * COUNT);
  const auto out = part.bound(COUNT - 1, part.state.features[COUNT - 1], part.param_quantities());
  ASSERT_TRUE(out.has_value());
  // A change of the parameter reaches the last feature in the same commit.
  ASSERT_TRUE(part.set_param("step", "2"));
  EXPECT_EQ(field(part, COUNT - 1, "distance"), 2.0 * COUNT);
}

// Random references between features, each bound text a sum of earlier fields and a parameter, against
// values worked out in feature order here.
TEST(Settle, RandomReferenceGraphsMatchADirectSum) {
  // The seed is fixed, so each run tests the same graphs.
  std::mt19937_64 random(83);
  for (int round = 0; round < 20; ++round) {
    const std::size_t count = 2 + random() % 60;
    std::vector<double> expected(count);
    std::vector<bool> bound(count);
    State state;
    state.params.insert_or_assign("p", "0.5");
    for (std::size_t i = 0; i < count; ++i) {
      feature::Feature f;
      // The ids run 10, 13, 16 and never equal the feature's index, so mixing up the two gives a
      // wrong or missing reference.
      f.id = 10 + 3 * i;
      const double own = static_cast<double>(random() % 100);
      f.kind = extrude(0, own);
      expected[i] = own;
      // The first feature is never bound. It has nothing before it to read, and the remainder by i
      // below would divide by zero.
      bound[i] = i > 0 && random() % 3 != 0;
      if (bound[i]) {
        const std::size_t j = random() % i;
        const std::size_t k = random() % i;
        f.bindings["distance"] =
            "#" + std::to_string(10 + 3 * j) + ".distance + #" + std::to_string(10 + 3 * k) + ".distance / 2 + p";
        // Both terms are already final because j and k are below i; they may be the same feature.
        // The operations run in the order of the text, so rounding falls alike on both sides and
        // exact equality can be asked for.
        expected[i] = expected[j] + expected[k] / 2 + 0.5;
      }
      state.features.push_back(std::move(f));
    }
    Part part = Part::from_state(std::move(state), 10 + 3 * count);
    part.settle_bindings();
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(field(part, i, "distance"), expected[i]) << "round " << round << " feature " << i;
      const auto q = part.eval_quantity("#" + std::to_string(10 + 3 * i) + ".distance");
      ASSERT_TRUE(q.has_value());
      EXPECT_EQ(q->value, expected[i]);
    }
  }
}

TEST(SketchDimension, SlotNames) {
  auto part = Part::new_();
  const auto s = part.add_sketch("", dimensioned(), {});
  const auto e = part.add("", extrude(s));
  struct Case {
    std::uint64_t id;
    const char* slot;
    bool dimension;
    std::uint64_t constraint;
  };
  // A leading zero or plus sign is accepted; a minus sign, a missing number or trailing characters
  // are not. The long number is 2 to the power 64, one more than the id type can hold. The last
  // rows ask for d7 on an extrude and on an unknown id.
  const Case cases[] = {{s, "d7", true, 7},   {s, "d07", true, 7},  {s, "d+7", true, 7},
                        {s, "d8", false, 8},  {s, "d", false, 0},   {s, "d+", false, 0},
                        {s, "d-7", false, 0}, {s, "d7x", false, 0}, {s, "d18446744073709551616", false, 0},
                        {e, "d7", false, 7},  {99, "d7", false, 7}};
  for (const auto& c : cases) {
    const auto [dimension, constraint] = sketch_dimension(part.state.features, c.id, c.slot);
    EXPECT_EQ(dimension, c.dimension) << c.slot;
    // The number is compared only for real dimensions, so the last column of the refused rows has
    // no effect.
    if (c.dimension) {
      EXPECT_EQ(constraint, c.constraint) << c.slot;
    }
  }
}

TEST(SketchDimension, BindingSetsTheFormulaInThePartUnit) {
  auto part = in_units(LengthUnit::Inch);
  ASSERT_TRUE(part.set_param("w", "2"));
  put_params(part, {{"broken", "nope"}});
  const auto s = part.add_sketch("", dimensioned(), {});
  ASSERT_TRUE(part.bind(s, "d07", " w "));
  EXPECT_EQ(sketch_of(part, 0).expressions[7], "w");
  // The scope shows 2 in as 50.8 mm; the value comes back in inches.
  EXPECT_EQ(sketch_of(part, 0).constraints[7].as<Constraint::Length>()->value, 2.0);
  // The parameter exists but its text does not evaluate, and a sketch formula sees such a
  // parameter as missing.
  expect_refused(
      part, [&](Part& p) { return p.bind(s, "d7", "broken"); }, "No parameter named \u2018broken\u2019.");
}

TEST(Units, SketchValue) {
  // The lookup gives plain numbers in the part's unit. The infinite one stands for a parameter
  // whose value cannot be used.
  const ombric_sketch::value::ParameterLookup lookup = [](std::string_view name) -> std::optional<double> {
    if (name == "w") return 2.0;
    if (name == "inf") return INFINITY;
    return std::nullopt;
  };
  using interface::Units;
  EXPECT_EQ(Units::sketch_value(LengthUnit::Inch, "25.4 mm", false, lookup).value(), 1.0);
  EXPECT_EQ(Units::sketch_value(LengthUnit::Inch, "w", false, lookup).value(), 2.0);
  // The bare 2 counts as 2 cm in a centimetre part, so it can be added to a length: 2 cm + 1 cm =
  // 3.
  EXPECT_EQ(Units::sketch_value(LengthUnit::Centimeter, "w + 1 cm", false, lookup).value(), 3.0);
  EXPECT_EQ(Units::sketch_value(LengthUnit::Meter, "w * 1", false, lookup).value(), 2.0);
  EXPECT_EQ(Units::sketch_value(LengthUnit::Inch, "inf", false, lookup).error(), "No parameter named \u2018inf\u2019.");
  // The comma is never a decimal mark.
  EXPECT_FALSE(Units::sketch_value(LengthUnit::Inch, "1,5", false, lookup).has_value());
  // Millimetres and angles are the sketch library's answer unchanged.
  for (const char* text : {"w * 3", "25.4 mm", "1 in", "nope", "2 +", "30 deg", "w"}) {
    for (const bool angle : {false, true}) {
      const auto kind =
          angle ? ombric_sketch::value::DimensionKind::Angle : ombric_sketch::value::DimensionKind::Length;
      // The whole results are compared, so for the failing texts the error must match too. An
      // angle does not depend on the length unit, which is why inches are held to the same answer
      // below.
      const auto direct = ombric_sketch::value::evaluate(text, kind, lookup);
      EXPECT_EQ(Units::sketch_value(LengthUnit::Millimeter, text, angle, lookup), direct) << text;
      if (angle) {
        EXPECT_EQ(Units::sketch_value(LengthUnit::Inch, text, angle, lookup), direct) << text;
      }
    }
  }
  // The scope answers lengths in millimetres and nothing for missing or non-finite numbers.
  const interface::InUnits scope(lookup, 25.4);
  EXPECT_EQ(std::get<ombric_expr::quantity::Quantity>(scope.get("w")).value, 50.8);
  EXPECT_TRUE(std::holds_alternative<ombric_expr::eval::Unknown>(scope.get("inf")));
  EXPECT_TRUE(std::holds_alternative<ombric_expr::eval::Unknown>(scope.get("x")));
}

TEST(Units, BoundNumbersAreInThePartUnit) {
  auto part = in_units(LengthUnit::Centimeter);
  const auto e = part.add("", extrude(0, 1.0));
  ASSERT_TRUE(part.bind(e, "distance", "2 in"));
  // The field stores part units: 2 in is 50.8 mm, or 5.08 cm.
  EXPECT_NEAR(field(part, 0, "distance"), 5.08, 1e-12);
  EXPECT_EQ(Part::feature_value(part.param_values(), "x"), std::nullopt);
  ASSERT_TRUE(part.set_param("x", "3 mm"));
  put_params(part, {{"y", "x + q"}});
  const auto values = part.param_values();
  EXPECT_NEAR(*Part::feature_value(values, "x"), 0.3, 1e-15);
  // The parameter y exists, but its text reads the missing q, so it has no value, just like an
  // unknown name. By contrast x = 3 mm comes back as 0.3 cm.
  EXPECT_EQ(Part::feature_value(values, "y"), std::nullopt);
}

}  // namespace
}  // namespace ombric_part::part
