// The agent's part lines: dispatch and the small calls on a dimensioned block with parameters, the feature
// id word, the rewording of interface sentences, the id words an agent names things with, and usage rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace engine_agent_test {
namespace {

namespace agent = tarnel_fe::engine::agent;
namespace fk = ombric_part::feature;
using agent::Invocation;
using agent::Item;
using ombric_core::form::StandardPlane;
using ombric_part::part::Part;
using C = ombric_sketch::model::Constraint;

// Wraps an origin plane as the Item that agent::item should give for Front, Top or Right, so the
// table of id words can compare whole items with ==.
Item standard(StandardPlane::Value plane) {
  using ombric_core::selection::item::PlaneItem;
  return Item{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane{plane}}}}};
}

// The arguments stay a list of pairs in written order, not a map, so a test can give the keys in
// either order or give one key twice, as FeatureIdWords does with two id= entries.
Invocation line(std::string id, std::vector<std::pair<std::string, std::string>> args = {}) {
  return Invocation{.id = std::move(id), .args = std::move(args), .actor = {}};
}

// Words the resolver was handed, each answered as "resolved <word>".
struct Resolver {
  // Words in the order they were asked. A word the agent settles by itself must not appear here,
  // which is how a test proves the resolver was not consulted.
  std::vector<std::string> asked;
  // Words that do get an item. The list is searched from the front, so the first entry for a word
  // wins; while it is empty, each word is refused with the "resolved" sentence.
  std::vector<std::pair<std::string, Item>> known;
  // The returned function captures this, so the Resolver must outlive it and stay in place. In
  // return, entries added to known after fn() was called are still found, and asked keeps growing
  // across calls.
  agent::Resolver fn() {
    return [this](const Part&, std::string_view word) -> std::expected<Item, std::string> {
      asked.emplace_back(word);
      for (const auto& [w, item] : known)
        if (w == word) return item;
      return std::unexpected("resolved " + std::string(word));
    };
  }
};

// A 40 × 30 rectangle on the top plane with its bottom dimensioned, extruded 10 with its depth bound to the
// parameter Depth; Wall is free, Inner reads Wall.
struct Block {
  Part part = Part::new_();
  // sketch and block are feature ids of the part, while dimension is the id of a constraint inside
  // that sketch. The number spaces differ, so dimension must not be used with an f word.
  std::uint64_t sketch = 0, block = 0, dimension = 0;
  Resolver resolver;
  // Built in two passes, because the extrude needs region keys that exist only once the sketch has
  // been rebuilt. The parameters come next, Wall before Inner whose formula names it, then the
  // binding, then a second rebuild so that results hold the block's body.
  Block() {
    ombric_sketch::model::Sketch s;
    const auto bottom = s.add_line(0, 0, 40, 0);
    s.add_line(40, 0, 40, 30);
    s.add_line(40, 30, 0, 30);
    s.add_line(0, 30, 0, 0);
    // The line is drawn 40 long and the dimension also says 40, so solving has no reason to move
    // the corners. The id is taken now because the sketch is moved into the part below.
    dimension = *s.add_constraint(C::Length{bottom, 40});
    sketch = part.add_sketch("", std::move(s), StandardPlane::placement(1));
    // Without this rebuild there would be no result to read the regions from.
    part.rebuild();
    std::vector<ombric_part::region::RegionKey> regions;
    for (const auto& r : part.results.back().regions) regions.push_back(r.key);
    block = part.add("", fk::FeatureKind::Extrude{sketch, regions, 10.0, fk::Mode::NewBody});
    // These are EXPECT and not ASSERT because a fatal GoogleTest assertion returns from its
    // function and cannot be used in a constructor.
    EXPECT_TRUE(part.set_param("Depth", "10 mm"));
    EXPECT_TRUE(part.set_param("Wall", "3 mm"));
    EXPECT_TRUE(part.set_param("Inner", "Wall * 2"));
    // This binding is what makes Depth a parameter used by a feature, as opposed to Wall, which is
    // read by another parameter alone; the param.delete test needs one of each.
    EXPECT_TRUE(part.bind(block, "distance", "Depth"));
    part.rebuild();
  }
  // Makes a new resolver function for each line, but all of them share the one Resolver, so asked
  // and known carry over from line to line.
  agent::Outcome run(const Invocation& l) { return agent::apply(part, l, resolver.fn()); }
  // The word a user would type for the bottom dimension: a dimension id of 5 gives "d5".
  std::string dim() const { return "d" + std::to_string(dimension); }
};

TEST(AgentDispatch, MissingArgumentsAreNamedInOrderAndWriteNothing) {
  Block b;
  // State and revision are kept separately, so a refused call that bumped the revision while
  // leaving an equal state would still fail the test.
  const auto before = b.part.state;
  const std::uint64_t revision = b.part.revision;
  // With no arguments at all param.set asks for name= and not value=, which fixes the order of the
  // checks. The two feature.rename rows give one argument each, so each of the two missing keys
  // gets its own sentence.
  const struct {
    Invocation line;
    std::string refusal;
  } cases[] = {
      {line("param.set"), "param.set needs name="},
      {line("param.set", {{"name", "Wall"}}), "param.set needs value="},
      // Keys are exact: another case is another key.
      {line("param.set", {{"Name", "Wall"}, {"value", "4 mm"}}), "param.set needs name="},
      {line("param.add", {{"value", "1 mm"}}), "param.add needs name="},
      {line("param.delete"), "param.delete needs name="},
      {line("feature.rename", {{"id", "f1"}}), "feature.rename needs name="},
      {line("feature.rename", {{"name", "Lid"}}), "feature.rename needs id="},
      {line("feature.delete"), "feature.delete needs id="},
      {line("feature.suppress"), "feature.suppress needs id="},
      // The sketch session takes these words before the dispatcher would.
      {line("part.sketch", {{"on", "Top"}}), "no verb part.sketch"},
      {line("part.frobnicate"), "no verb part.frobnicate"},
  };
  // All rows run on one Block. That works because none of them may write, and the comparison after
  // the loop covers them together.
  for (const auto& c : cases) {
    const auto out = b.run(c.line);
    ASSERT_FALSE(out) << c.refusal;
    EXPECT_EQ(out.error(), c.refusal);
  }
  EXPECT_EQ(b.part.state, before);
  EXPECT_EQ(b.part.revision, revision);
}

TEST(AgentDispatch, ParamSetWritesTheValueAndRefusesSketchDimensions) {
  Block b;
  const auto set = b.run(line("param.set", {{"name", "Wall"}, {"value", "4 mm"}}));
  ASSERT_TRUE(set) << set.error();
  // A parameter belongs to no feature, so the outcome carries a reply but no feature id.
  EXPECT_EQ(set->feature, std::nullopt);
  EXPECT_NE(set->reply.find("Wall"), std::string::npos);
  EXPECT_NE(set->reply.find("4"), std::string::npos);
  const auto values = b.part.param_quantities();
  ASSERT_TRUE(values.at("Inner").has_value());
  // Inner is Wall * 2, so 8 here shows that the new 4 mm was stored and that what depends on it is
  // worked out again.
  EXPECT_DOUBLE_EQ(values.at("Inner")->value, 8.0);

  // The parameter's own quantity: an angle for a length is refused as the reading says, nothing written.
  const auto wrong = b.run(line("param.set", {{"name", "Wall"}, {"value", "30 deg"}}));
  EXPECT_FALSE(wrong);
  // Still the 4 mm of the first call, not the earlier 3 mm: the refused angle neither wrote its
  // own value nor undid the last good one.
  EXPECT_DOUBLE_EQ(b.part.param_quantities().at("Wall")->value, 4.0);

  // The name of one sketch's dimension: the feature.edit hint with that sketch.
  const auto dim = b.run(line("param.set", {{"name", b.dim()}, {"value", "45 mm"}}));
  ASSERT_FALSE(dim);
  const std::string f = "f" + std::to_string(b.sketch);
  // The hint is a whole command that can be run as it stands: it repeats the feature word, the
  // dimension name and the value exactly as typed, here 45 mm.
  EXPECT_EQ(dim.error(), b.dim() + " is a dimension of " + f + " " + b.part.feature_label(b.sketch) +
                             ", not a parameter · next: ombric do 'feature.edit id=" + f + " " + b.dim() +
                             "=45 mm'");

  // Two sketches holding that name: the unknown-parameter sentence instead.
  const auto* first = b.part.state.features[0].kind.as<fk::FeatureKind::Sketch>();
  ASSERT_TRUE(first != nullptr && first->sketch);
  // The copied sketch brings its constraint ids with it, so the same d word now fits two sketches
  // and no single feature can be suggested. The pointer first reaches into the feature list and is
  // not used again once this call has added to that list.
  b.part.add_sketch("", *first->sketch, StandardPlane::placement(0));
  const auto two = b.run(line("param.set", {{"name", b.dim()}, {"value", "45 mm"}}));
  ASSERT_FALSE(two);
  // In alphabetical order, although the parameters were made as Depth, Wall, Inner.
  const std::vector<std::string> names = {"Depth", "Inner", "Wall"};
  EXPECT_EQ(two.error(), tarnel_fe::engine::params::unknown(b.dim(), names));
}

TEST(AgentDispatch, ParamAddAndDeleteGuardUsedParameters) {
  Block b;
  const auto added = b.run(line("param.add", {{"name", "Gap"}, {"value", "0.4 mm"}}));
  ASSERT_TRUE(added) << added.error();
  // The value as shown: a no-break space before the unit.
  EXPECT_EQ(added->reply, "Added parameter Gap = 0.4\u00a0mm");
  EXPECT_TRUE(b.part.param_quantities().contains("Gap"));
  // A name already taken is refused by the naming check, as it says.
  const auto again = b.run(line("param.add", {{"name", "Gap"}, {"value", "1 mm"}}));
  EXPECT_FALSE(again);

  // Used by a feature, and used only by another parameter: both refused alike.
  for (const std::string name : {"Depth", "Wall"}) {
    // Depth is held by the block's bound distance and Wall by the formula of Inner. Neither delete
    // may go through, or the other would be left naming a parameter that is gone.
    const auto used = b.run(line("param.delete", {{"name", name}}));
    ASSERT_FALSE(used) << name;
    EXPECT_EQ(used.error(), name + " · In use · delete what uses it first");
  }
  const auto deleted = b.run(line("param.delete", {{"name", "Gap"}}));
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(deleted->reply, "Deleted Gap");
  EXPECT_FALSE(b.part.param_quantities().contains("Gap"));
  // A second delete finds no Gap and is refused, so deleting is not silently repeatable.
  EXPECT_FALSE(b.run(line("param.delete", {{"name", "Gap"}})));
}

TEST(AgentDispatch, FeatureIdWords) {
  Block b;
  const std::string f = std::to_string(b.block);
  // A row with an id must be accepted and its refusal is ignored; a row without one must give
  // exactly its refusal. The bare number of the block, with or without a plus, gets a hint to
  // write the f, while words that name nothing get the "no feature" sentence.
  const struct {
    std::string value;
    std::optional<std::uint64_t> id;
    std::string refusal;
  } cases[] = {
      {"f" + f, b.block, ""},
      {"f+" + f, b.block, ""},
      {f, std::nullopt, "id=" + f + ": write a feature as f" + f},
      {"+" + f, std::nullopt, "id=+" + f + ": write a feature as f+" + f},
      {"f", std::nullopt, "no feature f on this design"},
      {"f+", std::nullopt, "no feature f+ on this design"},
      {"f-2", std::nullopt, "no feature f-2 on this design"},
      {"F" + f, std::nullopt, "no feature F" + f + " on this design"},
      {"f99", std::nullopt, "no feature f99 on this design"},
      {"-2", std::nullopt, "no feature -2 on this design"},
      // 2^64 + the block's id would wrap onto the block.
      {"f1844674407370955161" + std::to_string(6 + b.block), std::nullopt,
       "no feature f1844674407370955161" + std::to_string(6 + b.block) + " on this design"},
  };
  // For a block id of 2 the last row reads f18446744073709551618, which is 2^64 + 2 and would come
  // out as 2 in wrapping 64-bit arithmetic. Gluing the sum on as the last digit gives that number
  // only while 6 plus the id is a single digit, so up to an id of 3.
  for (const auto& c : cases) {
    // feature_arg is called directly, so nothing is deleted despite the call word, and one Block
    // serves the whole table.
    const auto got = agent::feature_arg(b.part.state.features, line("feature.delete", {{"id", c.value}}));
    if (c.id) {
      ASSERT_TRUE(got) << c.value << ": " << got.error();
      EXPECT_EQ(*got, *c.id);
    } else {
      ASSERT_FALSE(got) << c.value;
      EXPECT_EQ(got.error(), c.refusal);
    }
  }
  // The first id= counts.
  EXPECT_TRUE(agent::feature_arg(b.part.state.features, line("x", {{"id", "f" + f}, {"id", "5"}})));
}

TEST(AgentDispatch, RenameSuppressAndDeleteFeatures) {
  Block b;
  const std::string f = "f" + std::to_string(b.block);
  // Read before the rename, because the reply quotes the label the feature had until then.
  const std::string label = b.part.feature_label(b.block);

  const auto renamed = b.run(line("feature.rename", {{"id", f}, {"name", "Lid block"}}));
  ASSERT_TRUE(renamed) << renamed.error();
  // The whole Done is compared, the feature id as well as the reply, so a right sentence about the
  // wrong feature would fail.
  EXPECT_EQ(*renamed, (agent::Done{b.block, "Renamed " + label + " to Lid block"}));
  EXPECT_EQ(b.part.feature_label(b.block), "Lid block");

  const auto suppressed = b.run(line("feature.suppress", {{"id", f}}));
  ASSERT_TRUE(suppressed) << suppressed.error();
  EXPECT_EQ(*suppressed, (agent::Done{b.block, "Suppressed Lid block"}));
  // Index 1 is the block: the constructor added the sketch first and the extrude second.
  EXPECT_TRUE(b.part.state.features[1].suppressed);
  const auto back = b.run(line("feature.unsuppress", {{"id", f}}));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, (agent::Done{b.block, "Unsuppressed Lid block"}));
  EXPECT_FALSE(b.part.state.features[1].suppressed);

  const auto deleted = b.run(line("feature.delete", {{"id", f}}));
  ASSERT_TRUE(deleted) << deleted.error();
  // The feature no longer exists, so the outcome names none; the reply still uses the label it had
  // when it was deleted.
  EXPECT_EQ(*deleted, (agent::Done{std::nullopt, "Deleted Lid block"}));
  const auto gone = b.run(line("feature.suppress", {{"id", f}}));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "no feature " + f + " on this design");
}

TEST(AgentDispatch, PrintDownFaceTakesFlatFacesOfBuiltBodies) {
  Block b;
  const std::size_t faces = b.part.results.back().bodies->front().faces.size();
  // The face and edge references below are taken at index 0 of body 0, so stop here if the body
  // has no faces.
  ASSERT_GT(faces, 0u);
  const auto ref = b.part.face_ref(0, 0);
  ASSERT_TRUE(ref);
  // r1 is a face and r2 an edge of the same body. Both words resolve, so a refusal of r2 must come
  // from the check on the kind of item and not from the lookup.
  b.resolver.known.emplace_back("r1", command_support::face_item(*ref));
  b.resolver.known.emplace_back("r2", command_support::edge_item(*b.part.edge_ref(0, 0)));
  const auto key = b.part.results.back().body_keys.front();

  const auto set = b.run(line("print.down_face", {{"face", "r1"}}));
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(*set, (agent::Done{std::nullopt, "Down face · " + b.part.body_label(key)}));
  // Taken after the accepted call, which may change the revision; the refusals that follow must
  // leave it alone.
  const std::uint64_t revision = b.part.revision;

  // An edge, a feature and an origin plane all resolve to an item of the wrong kind and share one
  // sentence. r9 resolves to nothing, and then the resolver's own refusal is passed on unchanged.
  const struct {
    std::string face, refusal;
  } cases[] = {
      {"r2", "face=r2: a flat face (r ids from find)"},
      {"f" + std::to_string(b.block), "face=f" + std::to_string(b.block) + ": a flat face (r ids from find)"},
      {"Top", "face=Top: a flat face (r ids from find)"},
      {"r9", "resolved r9"},
  };
  for (const auto& c : cases) {
    const auto out = b.run(line("print.down_face", {{"face", c.face}}));
    ASSERT_FALSE(out) << c.face;
    EXPECT_EQ(out.error(), c.refusal);
  }
  EXPECT_EQ(b.part.revision, revision);

  // Nothing built: no bodies to lie on.
  Part fresh = Part::from_state(b.part.state, b.part.next_id);
  // The part has the same state but has not been rebuilt. r1 still resolves, since the answer
  // comes from the table in the test, so the refusal is about the missing body and not about the
  // word.
  const auto unbuilt = agent::apply(fresh, line("print.down_face", {{"face", "r1"}}), b.resolver.fn());
  ASSERT_FALSE(unbuilt);
  EXPECT_EQ(unbuilt.error(), "face=r1 isn't flat: a part prints lying on a flat face");
}

TEST(AgentSketch3d, PointsJoinedInOrderAndClosedOnAsk) {
  // Three points give two lines, and a third when closed. Two points stay at one line even with
  // close=true, and close=yes does not close. The second row swaps the arguments and mixes tabs,
  // runs of blanks, a plus sign and an exponent: -8e1 is read as -80.
  const struct {
    std::vector<std::pair<std::string, std::string>> args;
    std::size_t points, lines;
    double last_z;
  } cases[] = {
      {{{"points", "0,0,0 0,0,50 40,0,80"}, {"close", "true"}}, 3, 3, 80},
      {{{"close", "true"}, {"points", "  0,0,0\t 0,+0,50  40,0,-8e1 "}}, 3, 3, -80},
      {{{"points", "0,0,0 0,0,50 40,0,80"}, {"close", "yes"}}, 3, 2, 80},
      {{{"points", "0,0,0 0,0,50"}, {"close", "true"}}, 2, 1, 50},
  };
  for (const auto& c : cases) {
    Block b;
    // Asked before the call, because the new feature then takes this name and a later question
    // would give another.
    const std::string next = tarnel_fe::engine::generic::next_name(b.part, "sketch3d");
    const auto made = b.run(line("feature.sketch3d", c.args));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->reply, next);
    ASSERT_TRUE(made->feature);
    const auto& feature = b.part.state.features.back();
    EXPECT_EQ(feature.id, *made->feature);
    const auto* kind = feature.kind.as<fk::FeatureKind::Sketch3D>();
    ASSERT_TRUE(kind != nullptr && kind->sketch);
    const auto& sketch = *kind->sketch;
    ASSERT_EQ(sketch.points.ids.size(), c.points);
    ASSERT_EQ(sketch.entities.ids.size(), c.lines);
    EXPECT_EQ(sketch.points.values.front(), (ombric_sketch::plane::Vec3{0, 0, 0}));
    EXPECT_EQ(sketch.points.values[1], (ombric_sketch::plane::Vec3{0, 0, 50}));
    EXPECT_EQ(sketch.points.values.back().z, c.last_z);
    // Each line runs from one point to the next, in the order given; a closing one back to the first.
    for (std::size_t i = 0; i < c.lines; ++i) {
      const auto* l = std::get_if<ombric_sketch::sketch3d::model::Entity3::Line>(&sketch.entities.values[i].kind);
      ASSERT_TRUE(l != nullptr);
      EXPECT_EQ(l->start, sketch.points.ids[i]);
      EXPECT_EQ(l->end, sketch.points.ids[(i + 1) % c.points]);
    }
  }

  Block b;
  const auto named = b.run(line("feature.sketch3d", {{"points", "0,0,0 1,1,1"}, {"name", "Rail"}}));
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->reply, "Rail");
  EXPECT_EQ(b.part.state.features.back().name, "Rail");

  // Counted after Rail was added; the refused lines below must leave exactly this many features.
  const auto count = b.part.state.features.size();
  // One point or none is too few. Otherwise the first bad word is quoted: too few or too many
  // numbers, an empty one, a unit, nan, and 1e400, which is beyond the largest double.
  const struct {
    std::string points, refusal;
  } refused[] = {
      {"0,0,0", "feature.sketch3d needs two points or more"},
      {"", "feature.sketch3d needs two points or more"},
      {"0,0,0 1,2", "\"1,2\" is not x,y,z"},
      {"0,0,0 1,2,3,4", "\"1,2,3,4\" is not x,y,z"},
      {"0,0,0 1,2,nan", "\"1,2,nan\" is not x,y,z"},
      {"0,0,0 1,2,1e400", "\"1,2,1e400\" is not x,y,z"},
      {"0,0,0 1,,2", "\"1,,2\" is not x,y,z"},
      {"0,0,0 1,2,3mm", "\"1,2,3mm\" is not x,y,z"},
  };
  for (const auto& c : refused) {
    const auto out = b.run(line("feature.sketch3d", {{"points", c.points}}));
    ASSERT_FALSE(out) << c.points;
    EXPECT_EQ(out.error(), c.refusal);
  }
  // Keys are matched by exact case, so Points counts as no points at all.
  const auto none = b.run(line("feature.sketch3d", {{"Points", "0,0,0 1,1,1"}}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "feature.sketch3d needs points=x,y,z x,y,z ...");
  EXPECT_EQ(b.part.state.features.size(), count);
}

TEST(AgentWords, InterfaceSentencesRewordedForAgents) {
  // A trailing count is dropped when the text before "selected" is a whole number that fits 64
  // bits, with an optional plus. So 18446744073709551615, which is 2^64 - 1, is dropped, while the
  // next number up stays in the sentence, as do an empty, signed-only or negative count.
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"Pick an edge · still selected: a face (2 selected)", "name an edge, not a face"},
      {"Pick a face (+12 selected)", "name a face"},
      {"Pick a face ( selected)", "name a face ( selected)"},
      {"Pick a face (x selected)", "name a face (x selected)"},
      {"Pick a face (+ selected)", "name a face (+ selected)"},
      {"Pick a face (- selected)", "name a face (- selected)"},
      {"Pick a face (-2 selected)", "name a face (-2 selected)"},
      {"Pick a face (18446744073709551616 selected)", "name a face (18446744073709551616 selected)"},
      {"Pick a face (18446744073709551615 selected)", "name a face"},
      // Only the last " (" counts.
      {"Pick (a) face (3) (4 selected)", "name (a) face (3)"},
      {"Pick Pick an axis, then Pick a point", "name name an axis, then name a point"},
      {"Nothing to change", "Nothing to change"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(agent::agents_words(c.in), c.out) << c.in;
}

TEST(AgentIds, OriginFeatureAndBodyWordsAndTheResolver) {
  Block b;
  const auto body_key = b.part.parts().front().key;
  // The word for a body joins the id of a feature and an index with a point: feature 2, index 0
  // gives "b2.0".
  const std::string body = "b" + std::to_string(body_key.feature) + "." + std::to_string(body_key.index);
  // The same wrapping number as in FeatureIdWords. Here it does not count as a feature word, so it
  // must reach the resolver and not come out as the block.
  const std::string beyond = "f1844674407370955161" + std::to_string(6 + b.block);
  // A well-formed f or b word that names nothing, such as f12 or b9.0, is refused by the agent
  // itself. A word that does not parse, such as f, fx or bz, goes to the resolver, and so do x and
  // top, because the origin words are matched by exact case.
  const struct {
    std::string word;
    std::optional<Item> item;
    std::string refusal;  // with no item; "resolved …" when the resolver answered
  } cases[] = {
      {"X", Item{Item::Axis{ombric_core::form::WorldAxis::X}}, ""},
      {"Z", Item{Item::Axis{ombric_core::form::WorldAxis::Z}}, ""},
      {"x", std::nullopt, "resolved x"},
      {"Front", standard(StandardPlane::Front), ""},
      {"Top", standard(StandardPlane::Top), ""},
      {"Right", standard(StandardPlane::Right), ""},
      {"top", std::nullopt, "resolved top"},
      {"f" + std::to_string(b.sketch), Item{Item::Sketch{b.sketch}}, ""},
      {"f+" + std::to_string(b.block), Item{Item::Feature{b.block}}, ""},
      {"f12", std::nullopt, "no f12 on this design"},
      {"f", std::nullopt, "resolved f"},
      {"fx", std::nullopt, "resolved fx"},
      {beyond, std::nullopt, "resolved " + beyond},
      {body, Item{Item::Body{body_key}}, ""},
      {"b9.0", std::nullopt, "no part b9.0 on this design: ombric show parts lists them (or find <its name>)"},
      {"bz", std::nullopt, "resolved bz"},
      {"r7", std::nullopt, "resolved r7"},
      {"e7", std::nullopt, "resolved e7"},
      {"", std::nullopt, "resolved "},
  };
  for (const auto& c : cases) {
    const auto got = agent::item(b.part, c.word, b.resolver.fn());
    if (c.item) {
      ASSERT_TRUE(got) << c.word << ": " << got.error();
      EXPECT_EQ(*got, *c.item) << c.word;
    } else {
      ASSERT_FALSE(got) << c.word;
      EXPECT_EQ(got.error(), c.refusal) << c.word;
    }
  }
  // Exactly the rows with a "resolved" refusal, in table order, so no word the agent settles by
  // itself was also sent to the resolver.
  EXPECT_EQ(b.resolver.asked, (std::vector<std::string>{"x", "top", "f", "fx", beyond, "bz", "r7", "e7", ""}));

  // Before any rebuild the body word names nothing.
  Part fresh = Part::from_state(b.part.state, b.part.next_id);
  const auto unbuilt = agent::item(fresh, body, b.resolver.fn());
  ASSERT_FALSE(unbuilt);
  EXPECT_EQ(unbuilt.error(), "no part " + body + " on this design: ombric show parts lists them (or find <its name>)");
}

TEST(AgentIds, RunsAndUsageRows) {
  for (const std::string_view call : {"param.set", "feature.edit", "print.down_face", "part.pattern.mirror",
                                      "part.extrude.cut", "feature.sketch3d"})
    EXPECT_TRUE(agent::runs(call)) << call;
  const auto calls = tarnel_fe::engine::generic::feature_calls();
  // Both the names and their order are fixed here: a call that is added, dropped or moved must be
  // changed in this list too.
  const std::vector<std::string_view> expected = {
      "feature.sweep", "feature.axis_sweep", "feature.loft", "feature.loft_guided", "feature.dome", "feature.rib",
      "feature.wrap", "feature.thread", "feature.cosmetic_thread", "feature.full_round", "feature.face_fillet",
      "feature.variable_fillet", "feature.vertex_chamfer", "feature.shell_multi", "feature.draft",
      "feature.parting_draft", "feature.offset", "feature.move_face", "feature.replace_face",
      "feature.delete_face", "feature.point_pattern", "feature.table_pattern", "feature.curve_pattern",
      "feature.fill_pattern", "feature.variable_pattern", "feature.plane_through", "feature.plane_angled",
      "feature.plane_mid", "feature.plane_tangent", "feature.coordinate_system", "feature.path_plane",
      "feature.plane_normal", "feature.plane_parallel", "feature.axis", "feature.point", "feature.helix",
      "feature.surface", "feature.surface_extrude", "feature.surface_revolve", "feature.surface_loft",
      "feature.surface_sweep", "feature.sew", "feature.thicken", "feature.base_flange", "feature.edge_flange",
      "feature.jog", "feature.hem", "feature.sketched_bend", "feature.combine", "feature.delete_body",
      "feature.indent", "feature.split", "feature.move_body", "feature.body_pattern.linear",
      "feature.body_pattern.circular", "feature.scale"};
  // Stops on a different length, since the loop indexes both lists by the same i.
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, expected[i]) << i;
    // The first half of the pair is the call word without its "feature." prefix.
    EXPECT_EQ("feature." + std::string(calls[i].first), calls[i].second) << i;
  }
  for (const auto& [key, name] : calls) EXPECT_TRUE(agent::runs(name)) << name;
  // None of these is a part line: the extrude runs as part.extrude, and another case or a trailing
  // blank makes a different word.
  for (const std::string_view call : {"feature.extrude", "asm.mate", "status", "param.Set", "part.extrude "})
    EXPECT_FALSE(agent::runs(call)) << call;

  const auto edit = agent::described("feature.edit");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->usage, "id <name>=<value>... (names as show lists them: size, distance, d15)");
  EXPECT_EQ(edit->example, "feature.edit id=f5 size=4 mm");
  const auto trim = agent::described("sketch.trim.extend");
  ASSERT_TRUE(trim);
  EXPECT_EQ(trim->example, "sketch.trim.extend id=e7 at=60,0");
  // Every example starts with its own call word.
  for (const std::string_view call : {"param.set", "param.add", "param.delete", "feature.rename", "feature.delete",
                                      "print.down_face", "feature.suppress", "feature.unsuppress", "sketch.insert",
                                      "sketch.delete", "sketch.unlink", "sketch.tool"}) {
    const auto row = agent::described(call);
    ASSERT_TRUE(row) << call;
    // The blank after the call word makes sure that the example goes on to show arguments.
    EXPECT_TRUE(row->example.starts_with(std::string(call) + " ")) << call;
  }
  // Having a usage row and being runnable are separate: feature.sketch3d and the generic feature
  // calls run but have no row here.
  EXPECT_FALSE(agent::described("feature.sketch3d"));
  EXPECT_FALSE(agent::described(calls.front().second));
  EXPECT_FALSE(agent::described("Param.set"));
}

}  // namespace
}  // namespace engine_agent_test
