// The agent's feature edits: fields found by name or alias, formulas and unlinking, sketch dimensions, the
// sentences of each change, and a block built and deepened through agent lines weighed by the kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "support/agent_part.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/agent.hpp"

namespace engine_agent_edit_test {
namespace {

namespace agent = tarnel_fe::engine::agent;
namespace fk = ombric_part::feature;
using agent::Invocation;
using agent_support::line;
using agent_support::volume;
using agent::Item;
using command_support::near;
using ombric_part::part::Part;
using C = ombric_sketch::model::Constraint;

// A 60 × 40 rectangle on the top plane whose bottom line is dimensioned, made into a block by agent lines;
// r7 names one of its top edges and r1 its top face.
struct Rig {
  Part part = Part::new_();
  // Feature ids of the sketch and the block, and the constraint id of the sketch's one dimension;
  // edit() takes the first two, while width becomes a field name such as d5.
  std::uint64_t sketch = 0, block = 0, width = 0;
  // The words an agent line may use for picked geometry, each paired with its item. run() builds a
  // resolver from this table on every call, so an entry has to be here before a line names it.
  std::vector<std::pair<std::string, Item>> known;
  Rig() {
    ombric_sketch::model::Sketch s;
    const auto bottom = s.add_line(0, 0, 60, 0);
    s.add_line(60, 0, 60, 40);
    s.add_line(60, 40, 0, 40);
    s.add_line(0, 40, 0, 0);
    // The only constraint in the sketch, so the 60 mm side is the one size that can be edited by a
    // d name.
    width = *s.add_constraint(C::Length{bottom, 60});
    sketch = part.add_sketch("", std::move(s), ombric_core::form::StandardPlane::placement(1));
    const auto made = run(line("part.extrude", {{"profile", f(sketch)}, {"depth", "10 mm"}}));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and can't
    // be used in a constructor. The next line therefore falls back to id 0 when the extrude is
    // refused.
    EXPECT_TRUE(made) << made.error();
    block = made ? made->feature.value_or(0) : 0;
    part.rebuild();
    const auto& body = (*part.results.back().bodies)[0];
    const auto top = command_support::edges_where(body, [](cadkernel::math::Vec3 p) { return near(p.z, 10); });
    // at() throws if no edge lies at z 10, so a block of another depth stops the rig here instead
    // of naming a wrong edge.
    known.emplace_back("r7", command_support::edge_item(*part.edge_ref(0, top.at(0))));
    for (std::size_t face = 0; face < body.faces.size(); ++face) {
      // A face counts as the top when the middle of each of its edges is at z 10. A side face
      // shares one edge with the top, but its upright edges have their middles at z 5, which rules
      // it out.
      bool all = true;
      for (const auto& loop : body.faces[face].loops)
        for (const auto& co : loop) {
          const auto& e = body.edges[co.edge];
          all = all && near(e.curve.eval(0.5 * (e.t0 + e.t1)).z, 10);
        }
      if (all) known.emplace_back("r1", command_support::face_item(*part.face_ref(0, face)));
    }
  }
  agent::Outcome run(const Invocation& l) {
    return agent::apply(part, l, agent_support::table_resolver(known));
  }
  agent::Outcome edit(std::uint64_t id, std::vector<std::pair<std::string, std::string>> args) {
    // The id goes in front and the edits keep the order they were given in, which the test with
    // two edits in one line relies on.
    args.insert(args.begin(), {"id", f(id)});
    return run(line("feature.edit", std::move(args)));
  }
  static std::string f(std::uint64_t id) { return "f" + std::to_string(id); }
  std::string label(std::uint64_t id) const { return part.feature_label(id); }
};

TEST(AgentEdit, ABlockBuiltByAgentLinesIsDeepenedToFortyEightThousandCubicMillimetres) {
  Rig rig;
  EXPECT_NEAR(volume(rig.part), 60 * 40 * 10, 1e-6);
  const auto done = rig.edit(rig.block, {{"depth", "20 mm"}});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->feature, rig.block);
  // The unit stands once, after the new value, joined to it by a no-break space; a plain space
  // here would fail the comparison.
  EXPECT_EQ(done->reply, rig.label(rig.block) + " Depth 10 \u2192 20\u00a0mm");
  EXPECT_NEAR(volume(rig.part), 48000, 1e-6);
}

TEST(AgentEdit, AliasesFindTheFieldAndBlendsNameTheirSize) {
  Rig rig;
  const auto fillet = rig.run(line("part.fillet", {{"edges", "r7"}, {"radius", "2 mm"}}));
  ASSERT_TRUE(fillet) << fillet.error();
  const auto radius = rig.edit(*fillet->feature, {{"radius", "3 mm"}});
  ASSERT_TRUE(radius) << radius.error();
  EXPECT_EQ(radius->reply, rig.label(*fillet->feature) + " Radius 2 \u2192 3\u00a0mm");
  // The fillet is still the last feature at this point; once the shell below is added, back()
  // would be a different one.
  EXPECT_DOUBLE_EQ(rig.part.state.features.back().kind.as<fk::FeatureKind::Blend>()->size, 3.0);
  const auto shell = rig.run(line("part.shell", {{"faces", "r1"}, {"thickness", "1 mm"}}));
  ASSERT_TRUE(shell) << shell.error();
  const auto wall = rig.edit(*shell->feature, {{"wall", "2 mm"}});
  ASSERT_TRUE(wall) << wall.error();
  EXPECT_EQ(wall->reply, rig.label(*shell->feature) + " Thickness 1 \u2192 2\u00a0mm");
  // Two edits in one line: two sentences; an alias whose field is missing names the key as typed.
  const auto both = rig.edit(rig.block, {{"distance", "12 mm"}, {"Distance", "14 mm"}});
  ASSERT_TRUE(both) << both.error();
  // Both spellings reach the same field and the edits apply in turn, so the second sentence starts
  // from 12, the result of the first, and not from 10.
  EXPECT_EQ(both->reply, rig.label(rig.block) + " Depth 10 \u2192 12\u00a0mm, " + rig.label(rig.block) +
                             " Depth 12 \u2192 14\u00a0mm");
  const auto missing = rig.edit(rig.block, {{"wall", "2 mm"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), rig.label(rig.block) + " has no value wall \u00b7 its values: " +
                                 agent::values_of(rig.part, rig.block) + " \u00b7 next: ombric show f" +
                                 std::to_string(rig.block));
}

TEST(AgentEdit, NoValueListsWhatTheFeatureHas) {
  Rig rig;
  // unlink only modifies an edit and is no value itself, so a line with nothing else is refused.
  const auto none = rig.edit(rig.block, {{"unlink", "true"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "feature.edit needs a value: " + agent::values_of(rig.part, rig.block));
  EXPECT_NE(agent::values_of(rig.part, rig.block).find("distance"), std::string::npos);
  // An id that no feature has gives a sentence, not a failure.
  EXPECT_EQ(agent::values_of(rig.part, 9999), "none (ombric show lists what it has)");
}

TEST(AgentEdit, AFieldThatFollowsAFormulaIsKeptUnlessUnlinked) {
  Rig rig;
  ASSERT_TRUE(rig.part.set_param("Depth", "10 mm"));
  ASSERT_TRUE(rig.part.set_param("Extra", "2 mm"));
  // The key is the alias of the block's field, while the capitalised value is the parameter set
  // above, so the field now follows a formula.
  ASSERT_TRUE(rig.edit(rig.block, {{"depth", "Depth"}}));
  const auto before = rig.part.state;
  const auto refused = rig.edit(rig.block, {{"depth", "15 mm"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "distance of " + rig.label(rig.block) +
                                 " follows Depth \u00b7 next: ombric set 'Depth=...' (moves all it drives), or add "
                                 "unlink=true to set distance alone");
  // The whole state is compared, so a refusal may not leave a half-made change behind.
  EXPECT_EQ(rig.part.state, before);
  // A new formula rebinds; unlink=true sets a number alone.
  ASSERT_TRUE(rig.edit(rig.block, {{"depth", "Depth + Extra"}}));
  // Depth 10 plus Extra 2 gives a block 12 deep.
  EXPECT_NEAR(volume(rig.part), 60 * 40 * 12, 1e-6);
  const auto alone = rig.edit(rig.block, {{"depth", "15 mm"}, {"unlink", "true"}});
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_NEAR(volume(rig.part), 60 * 40 * 15, 1e-6);
  ASSERT_TRUE(rig.part.set_param("Depth", "30 mm"));
  // Had the link survived, the block would now be 30 + 2 = 32 deep with a volume of 76800; it
  // stays at 36000.
  EXPECT_NEAR(volume(rig.part), 60 * 40 * 15, 1e-6);
}

TEST(AgentEdit, SketchDimensions) {
  Rig rig;
  // A sketch dimension is addressed by d and its constraint id.
  const std::string d = "d" + std::to_string(rig.width);
  const auto wider = rig.edit(rig.sketch, {{d, "80 mm"}});
  ASSERT_TRUE(wider) << wider.error();
  EXPECT_EQ(wider->feature, rig.sketch);
  bool set = false;
  // The new size is read back through the sketch's field values, so the edit is checked in what is
  // stored and not just in the reply.
  for (const auto& field : rig.part.field_values(rig.sketch)) set = set || (field.field.name == d && near(field.field.value, 80));
  EXPECT_TRUE(set);
  const auto zero = rig.edit(rig.sketch, {{d, "0 mm"}});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error(), d + " of " + rig.label(rig.sketch) + " takes a length above 0, not 0 mm \u00b7 next: ombric do "
                          "'feature.edit id=f" + std::to_string(rig.sketch) + " " + d + "=10 mm'");
  const auto missing = rig.edit(rig.sketch, {{"d999", "5 mm"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(rig.label(rig.sketch) + " has no value d999")) << missing.error();
}

}  // namespace
}  // namespace engine_agent_edit_test
