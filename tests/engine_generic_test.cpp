// Schema kinds as commands: the rows and how each is armed, methods, reopening, choosing, the command of a
// form with its values and formulas, default names and feature calls; feature looks and display names;
// dimension names of a sketch.
#include <gtest/gtest.h>


#include <algorithm>
#include <set>
#include <thread>
#include <tuple>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/sketch/dimension_names.hpp"

namespace engine_generic_test {

namespace generic = tarnel_fe::engine::generic;
namespace look = tarnel_fe::navigator::look;
namespace fk = ombric_part::feature;
using command_support::FilletedBox;
using ombric_core::selection::item::Item;
using generic::Reach;
using ombric_part::part::Part;

// Finds a row by comparing each row's key, and reports the key on a miss so that a failure in one
// of the long lists below can be traced.
const generic::Row& row_of(std::string_view key) {
  const auto rows = generic::rows();
  const auto found = std::ranges::find(rows, key, &generic::Row::key);
  EXPECT_NE(found, rows.end()) << key;
  return *found;
}

// The optional from template_ is dereferenced without a check, so this is for keys known to have a
// template. The loop over rows further down calls template_ itself because a row may have none.
fk::FeatureKind kind_of(std::string_view key) { return *fk::FeatureKind::template_(key); }

// A row's reach says how its command is armed: refused with a sentence, preset on another command,
// as a schema form, or owned by a verb of its own.
TEST(GenericRows, EverySchemaKindButTwoInOrderWithItsReach) {
  const auto rows = generic::rows();
  ASSERT_EQ(rows.size(), 73u);
  // The schema's rows in order, without the teardrop and the printing split.
  std::vector<std::string_view> expected;
  // The expected keys are filtered from the schema and not typed out, so a kind that is added or
  // moved there without a matching row fails here.
  for (const auto& info : ombric_part::schema::rows())
    if (info.key != "teardrop" && info.key != "print_split") expected.push_back(info.key);
  std::vector<std::string_view> keys;
  for (const auto& row : rows) keys.push_back(row.key);
  EXPECT_EQ(keys, expected);

  // A refused row carries the full sentence with it, so the reason is part of the table and
  // differs from row to row.
  EXPECT_EQ(row_of("import").reach, (Reach{Reach::Refused{"Import\u2026 is in the File menu (\u21e7\u2318I)"}}));
  EXPECT_EQ(row_of("derived").reach, (Reach{Reach::Refused{"Derived parts come in a later build"}}));
  // Circular and grid patterns share one verb and one command, and only the last number tells them
  // apart: 1 for circular and 2 for grid.
  EXPECT_EQ(row_of("pattern.circular").reach, (Reach{Reach::Preset{"Pattern", "pattern", 1}}));
  EXPECT_EQ(row_of("grid_pattern").reach, (Reach{Reach::Preset{"Pattern", "pattern", 2}}));
  for (const auto key : {"plane_mid", "plane_angled", "plane_normal", "plane_through", "sweep", "axis", "sketch3d"})
    EXPECT_EQ(row_of(key).reach, Reach{Reach::Schema{}}) << key;
  // Several schema keys can lead to one verb. The kind keyed blend.fillet is armed as Fillet, and
  // sketch_hole further down as Hole.
  EXPECT_EQ(row_of("blend.fillet").reach, Reach{Reach::Own{"Fillet"}});
  EXPECT_EQ(row_of("datum").reach, Reach{Reach::Own{"Plane"}});
  EXPECT_EQ(row_of("sketch_hole").reach, Reach{Reach::Own{"Hole"}});

  const auto& extrude = row_of("extrude");
  EXPECT_EQ(extrude.title, "Extrude");
  EXPECT_EQ(extrude.group, "Features");
  EXPECT_FALSE(extrude.help.empty());
  EXPECT_EQ(row_of("sketch").group, "Sketch");
  // The groups form a closed set. A row with a new or misspelt group fails even though nothing
  // else compares its text.
  const std::set<std::string_view> words{"Sketch",  "Features",    "Modify", "Pattern", "Reference",
                                         "Surface", "Sheet Metal", "Body",   "Insert",  "More"};
  for (const auto& row : rows) EXPECT_TRUE(words.contains(row.group)) << row.key << " " << row.group;
}

// Covers the lookups between keys and titles, and the families of kinds that a form can switch
// between.
TEST(GenericRows, VerbsKeysAndMethods) {
  struct OwnCase {
    std::string_view key;
    std::optional<std::string_view> verb;
  };
  // A verb here does not have to match the row's reach. plane_mid answers "Plane" although its
  // reach is a schema form, while plane_tangent has the same kind of family and no verb.
  for (const auto& c : std::initializer_list<OwnCase>{{"sketch", "Sketch"},
                                                      {"sketch_hole", "Hole"},
                                                      {"blend.chamfer", "Chamfer"},
                                                      {"chamfer", "Chamfer"},
                                                      {"grid_pattern", "Pattern"},
                                                      {"pattern.mirror", "Mirror"},
                                                      {"plane_mid", "Plane"},
                                                      {"plane_tangent", std::nullopt},
                                                      {"sweep", std::nullopt},
                                                      {"variable_fillet", std::nullopt}})
    EXPECT_EQ(generic::own_verb(c.key), c.verb) << c.key;

  // Extrude has no key to look up by title, while titles such as "Sweep" do.
  EXPECT_EQ(generic::key_for("Extrude"), std::nullopt);
  EXPECT_EQ(generic::key_for("Move/Copy body"), "move_body");
  EXPECT_EQ(generic::key_for("Sweep"), "sweep");
  EXPECT_EQ(generic::key_for("Split"), "split");
  // The lookup is by title and is case-sensitive, so the key "sweep" finds nothing although the
  // title "Sweep" does.
  EXPECT_EQ(generic::key_for("sweep"), std::nullopt);

  using Methods = std::vector<std::pair<std::string_view, std::string_view>>;
  // A kind without a family and a key that does not exist both give an empty list, so callers
  // cannot tell the two apart by this result.
  EXPECT_EQ(generic::methods("hole"), Methods{});
  EXPECT_EQ(generic::methods("linear_pattern"), Methods{});
  EXPECT_EQ(generic::methods("nothing"), Methods{});
  // The order of a family is part of the contract, because choosing a method passes an index into
  // this list. Inserting an entry would shift the ones after it.
  EXPECT_EQ(generic::methods("fillet"), (Methods{{"variable_fillet", "Variable size"},
                                                 {"face_fillet", "Between faces"},
                                                 {"full_round", "Full round"}}));
  EXPECT_EQ(generic::methods("chamfer"), (Methods{{"vertex_chamfer", "Corner"}}));
  EXPECT_EQ(generic::methods("shell"), (Methods{{"shell_multi", "Per-face thickness"}}));
  // This family contains the kind it is asked for, unlike the ones for fillet, chamfer and shell,
  // which list only the alternatives.
  EXPECT_EQ(generic::methods("sweep"),
            (Methods{{"sweep", "Follow the path"}, {"axis_sweep", "Keep normal to an axis"}}));
  EXPECT_EQ(generic::methods("plane"), (Methods{{"plane_through", "Through three points"},
                                                {"plane_angled", "At an angle"},
                                                {"plane_mid", "Midway"},
                                                {"plane_tangent", "Tangent to a round face"},
                                                {"path_plane", "Normal to a path"},
                                                {"plane_normal", "Normal to an edge"},
                                                {"plane_parallel", "Parallel through a point"}}));
}

TEST(GenericRows, WhichKindsReopenInASchemaForm) {
  // Reopening is refused for different reasons here: some kinds belong to a verb, plane_mid among
  // them, and import and derived are refused outright.
  for (const auto key : {"sketch", "import", "derived", "blend.fillet", "plane_mid", "extrude", "hole"})
    EXPECT_FALSE(generic::reopens_kind(kind_of(key))) << key;
  // The teardrop has no row in the command list and still reopens in a schema form, so the rule
  // cannot be read from the rows alone.
  for (const auto key : {"sweep", "loft", "variable_fillet", "plane_tangent", "rib", "teardrop"})
    EXPECT_TRUE(generic::reopens_kind(kind_of(key))) << key;
  // A kind reopens exactly when its row is armed as a schema form or is a plane method, save the refused.
  for (const auto& row : generic::rows()) {
    const auto kind = fk::FeatureKind::template_(row.key);
    // Rows whose key has no template are passed over, since reopens_kind needs an actual kind to
    // judge.
    if (!kind) continue;
    // A kind counts as owned if its reach is Own or Preset or if it has a verb. The third test is
    // needed for kinds such as plane_mid, whose reach alone says Schema.
    const bool own = std::holds_alternative<Reach::Own>(row.reach.value) ||
                     std::holds_alternative<Reach::Preset>(row.reach.value) || generic::own_verb(row.key);
    EXPECT_EQ(generic::reopens_kind(*kind), !own && row.key != "import" && row.key != "derived") << row.key;
  }
}

// The calls are derived from the rows, so this checks the count, the id format, the reserved ids
// and the order against the rows themselves.
TEST(GenericRows, FeatureCallsAreTheSchemaFormsButTheReservedOnce) {
  const auto calls = generic::feature_calls();
  // Counts the rows armed as a schema form, leaving out sketch3d, which has a schema form but gets
  // no feature call.
  std::size_t schema_rows = 0;
  for (const auto& row : generic::rows())
    if (std::holds_alternative<Reach::Schema>(row.reach.value) && row.key != "sketch3d") ++schema_rows;
  EXPECT_EQ(calls.size(), schema_rows);
  // These ids are taken by other calls with the same dotted form. A kind keyed "edit", for
  // example, would produce "feature.edit" and clash.
  const std::set<std::string> reserved{"param.set",      "param.add",      "param.delete",
                                       "feature.edit",   "feature.rename", "feature.delete",
                                       "print.down_face", "feature.suppress", "feature.unsuppress"};
  for (const auto& [key, id] : calls) {
    EXPECT_NE(key, "sketch3d");
    // The id is the key with a fixed prefix, so sweep becomes "feature.sweep". Renaming a key
    // therefore also changes the id that callers use.
    EXPECT_EQ(id, "feature." + std::string(key));
    EXPECT_FALSE(reserved.contains(id));
    EXPECT_EQ(row_of(key).reach, Reach{Reach::Schema{}});
  }
  // In row order.
  std::vector<std::string_view> order;
  // The rows that have a call are gathered in row order, which gives the sequence that the calls
  // must follow.
  for (const auto& row : generic::rows())
    if (std::ranges::find(calls, row.key, &std::pair<std::string_view, std::string>::first) != calls.end())
      order.push_back(row.key);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].first, order[i]);
  // Readers on two threads see the one list.
  const void* a = nullptr;
  const void* b = nullptr;
  // Each thread notes the address of the list's storage. Equal addresses show that both reached
  // the same list and not a copy built for their own call.
  std::thread one([&a] { a = generic::feature_calls().data(); });
  std::thread two([&b] { b = generic::feature_calls().data(); });
  // Both threads are joined before a and b are read, so the comparisons below cannot race with the
  // writes.
  one.join();
  two.join();
  EXPECT_EQ(a, calls.data());
  EXPECT_EQ(b, calls.data());
}

// Each text is typed into the rib's first number, and the command must list it by label as a
// value, and as a formula too when it uses a parameter.
TEST(GenericCommand, NumbersBecomeValuesAndFormulasByLabel) {
  FilletedBox f;
  // With a set to 4, the text "a*2" has to come out as 8 and " a + 1 " as 5.
  ASSERT_TRUE(f.part.set_param("a", "4"));
  auto form = generic::start(f.part, "rib", {});
  ASSERT_TRUE(form);
  auto& numbers = form->schema->numbers;
  ASSERT_EQ(numbers.size(), 2u);  // thickness, draft
  // An empty value or formula means that the command has no entry under the label at all, not an
  // entry of zero or an empty text.
  struct TypedCase {
    std::string text;
    std::optional<double> value;
    std::optional<std::string> formula;
  };
  // A plain number gives only a value. A formula gives its result as well as its trimmed text, and
  // a text that cannot be evaluated leaves the field out of both lists.
  for (const auto& c : std::initializer_list<TypedCase>{{"10", 10.0, std::nullopt},
                                                        {" 2.5 ", 2.5, std::nullopt},
                                                        {"a*2", 8.0, "a*2"},
                                                        {" a + 1 ", 5.0, "a + 1"},
                                                        {"nonsense +", std::nullopt, std::nullopt}}) {
    // The form is copied for each case, so a text typed in one case cannot carry over into the
    // next.
    auto typed = *form;
    typed.schema->numbers[0].text = c.text;
    const auto made = generic::command(f.part, typed);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, "Rib");
    // The form inside the command keeps the text exactly as typed, blanks included, even though
    // the formula list has it trimmed.
    EXPECT_EQ(made->form->schema->numbers[0].text, c.text);
    const auto value = std::ranges::find(made->values, std::string("Thickness"), &std::pair<std::string, double>::first);
    // A label missing from the values is turned into nullopt, so one comparison covers both the
    // number and the absence of an entry.
    EXPECT_EQ(value != made->values.end() ? std::optional(value->second) : std::nullopt, c.value) << c.text;
    const auto formula =
        std::ranges::find(made->formulas, std::string("Thickness"), &std::pair<std::string, std::string>::first);
    EXPECT_EQ(formula != made->formulas.end() ? std::optional(formula->second) : std::nullopt, c.formula) << c.text;
    // The draft is typed as a plain number in degrees.
    EXPECT_TRUE(std::ranges::any_of(made->values, [](const auto& v) { return v.first == "Draft"; }));
  }
  // A hand-built form has no schema command.
  EXPECT_FALSE(generic::command(f.part, ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude)));
}

// with_values works the other way round from command: it takes lists of values and formulas by
// label and writes them into the number fields as text.
TEST(GenericCommand, ValuesCopiedBackIntoTheForm) {
  FilletedBox f;
  auto form = *generic::start(f.part, "rib", {});
  // Thickness comes twice, and the later 2.5 replaces the 3. "Other" is no field of the rib and is
  // expected to be ignored.
  const std::vector<std::pair<std::string, double>> values{{"Thickness", 3}, {"Thickness", 2.5}, {"Other", 9}};
  const std::vector<std::pair<std::string, std::string>> formulas{{"Draft", "b"}, {"Draft", "c/2"}};
  // The result is a new form. The one passed in stays as it was, and the last check relies on that
  // when it compares the draft text.
  const auto copied = generic::with_values(form, values, formulas);
  EXPECT_EQ(copied.schema->numbers[0].text, "2.5");
  EXPECT_EQ(copied.schema->numbers[1].text, "c/2");
  // Round trip: a command of the copied form gives the values back.
  const auto again = generic::with_values(form, std::vector<std::pair<std::string, double>>{{"Thickness", 0.1}}, {});
  // 0.1 has no exact binary form, so the exact comparison shows that writing the value as text and
  // reading it back loses nothing.
  EXPECT_EQ(generic::command(f.part, again)->values.front(), (std::pair<std::string, double>{"Thickness", 0.1}));
  // A field that neither list mentions keeps the text it had and is not cleared.
  EXPECT_EQ(again.schema->numbers[1].text, form.schema->numbers[1].text);
}

// One call, choose, serves toggles, choices and the special name "method", with an index whose
// meaning depends on the field.
TEST(GenericCommand, ChoosingMethodsChoicesAndToggles) {
  FilletedBox f;
  auto dome = *generic::start(f.part, "dome", {});
  // The index sets the toggle and does not flip it: 1 turns it on and 0 turns it off. The final 2
  // comes while it is on and turns it off as well.
  for (const auto& [index, on] : std::initializer_list<std::pair<std::size_t, bool>>{{1, true}, {0, false}, {1, true}, {2, false}}) {
    generic::choose(f.part, dome, "reverse", index);
    EXPECT_EQ(dome.schema->kind.toggle("reverse"), on) << index;
  }
  // Unknown names and choices out of range change nothing.
  auto rib = *generic::start(f.part, "wrap", {});
  // The three calls that follow are checked together against this copy, so any one of them
  // changing the form would fail.
  const auto before = rib;
  generic::choose(f.part, rib, "mode", 99);
  generic::choose(f.part, rib, "no such field", 0);
  generic::choose(f.part, rib, "method", 0);  // wrap has no family
  EXPECT_EQ(rib, before);
  generic::choose(f.part, rib, "mode", 1);
  // Confirms that index 1 does change the mode, so the unchanged form above is due to the bad
  // arguments and not to a field that never reacts.
  EXPECT_NE(rib.schema->kind.choice("mode"), before.schema->kind.choice("mode"));

  // The method is an index into the family's methods.
  auto fillet = *generic::start(f.part, "variable_fillet", {});
  generic::choose(f.part, fillet, "method", 1);
  EXPECT_EQ(fillet.schema->kind.key(), "face_fillet");
  // The family has three methods, so 3 is one past the end and the form stays on face_fillet. The
  // next call uses 2, the last valid index.
  generic::choose(f.part, fillet, "method", 3);
  EXPECT_EQ(fillet.schema->kind.key(), "face_fillet");
  generic::choose(f.part, fillet, "method", 2);
  EXPECT_EQ(fillet.schema->kind.key(), "full_round");
  // A hand-built form is left alone.
  auto blank = ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude);
  generic::choose(f.part, blank, "method", 0);
  EXPECT_EQ(blank, ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude));
}

// A direction alone does not say what it was picked from. The test stores that origin with the
// feature and expects the reopened form to give back the face it came from.
TEST(GenericCommand, ReopenedFeatureKnowsWhereItsDirectionCameFrom) {
  FilletedBox f;
  // The box is 10 high, so the face found at z = 10 is the top one, whose outward direction
  // matches the (0, 0, 1) set below.
  const auto top = f.face_where([](command_support::Vec3 p) { return command_support::near(p.z, 10); });
  ASSERT_TRUE(top);
  const auto face = *f.part.face_ref(0, *top);
  auto kind = kind_of("teardrop");
  const std::array<ombric_part::form::Ref, 1> up{ombric_part::form::Ref{ombric_part::form::Ref::Direction{{0, 0, 1}}}};
  // The pick stores only the bare vector. A nullopt result means that the kind accepted it.
  ASSERT_EQ(kind.set_picks("up", up), std::nullopt);
  fk::Feature feature;
  feature.name = "Drop";
  feature.kind = kind;
  // The origin is filed under the name of the slot, "up", which has to match the slot the pick was
  // set on for the form to connect the two.
  feature.directions.emplace("up", fk::AxisRef::Along{ombric_part::interface::Connector::Face{face}});
  const auto state_before = f.part.state;
  auto next = f.part.state;
  // The feature goes in through commit and not through add, so the test must take the next free id
  // itself and move the counter on afterwards. Otherwise a later add could hand out the same id.
  feature.id = f.part.next_id;
  // The features are copied into a plain vector, extended and assigned back as a whole, which
  // leaves the part unchanged until commit.
  next.features = [&] {
    auto list = std::vector<fk::Feature>(next.features.begin(), next.features.end());
    list.push_back(feature);
    return list;
  }();
  f.part.next_id += 1;
  f.part.commit(next);
  const std::uint64_t id = feature.id;

  const auto form = generic::reopen(f.part, id);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->editing, id);
  EXPECT_EQ(form->name, "Drop");
  // source turns the direction back into a pick of the face, which shows that the stored axis was
  // translated and not merely kept.
  EXPECT_EQ(form->schema->source(up[0]), (ombric_core::selection::Pick{ombric_core::selection::Pick::Face{face}}));
  // Kinds a verb owns, and missing features, do not reopen here.
  EXPECT_FALSE(generic::reopen(f.part, f.fillet));
  EXPECT_FALSE(generic::reopen(f.part, f.sketch));
  EXPECT_FALSE(generic::reopen(f.part, 999));
}

// feature builds what a preview would show from the form without adding it to the part. The name
// is expected to be empty for a new feature and filled in for a reopened one.
TEST(GenericCommand, PreviewedFeatureIsNamedOnlyWhenEditing) {
  FilletedBox f;
  auto form = *generic::start(f.part, "plane_parallel", {});
  using ombric_core::selection::item::PlaneItem;
  ASSERT_TRUE(generic::take(f.part, form, Item{Item::Plane{PlaneItem::Standard{ombric_core::form::StandardPlane::Front}}}));
  ASSERT_TRUE(generic::take(f.part, form, command_support::vertex_item(*f.part.vertex_ref(0, 0))));
  // The result holds either a feature or an error text, which is printed if the build fails.
  const auto fresh = generic::feature(f.part, form);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->name, "");
  EXPECT_EQ(fresh->kind.key(), "plane_parallel");
  // The name is set only after the fresh feature was checked, so the empty name above is that of a
  // form nobody has named yet.
  form.name = "Through corner";
  // apply is the step that puts the feature into the part and returns its id. The rebuild and the
  // reopening below both depend on it.
  const auto id = form.apply(f.part);
  ASSERT_TRUE(id) << id.error();
  f.part.rebuild();
  const auto reopened = generic::reopen(f.part, *id);
  ASSERT_TRUE(reopened);
  const auto edited = generic::feature(f.part, *reopened);
  ASSERT_TRUE(edited) << edited.error();
  // The edited feature keeps its id, so it stands for the same feature in the part and not for a
  // second one.
  EXPECT_EQ(edited->id, *id);
  EXPECT_EQ(edited->name, "Through corner");
  // A form that cannot build says why.
  EXPECT_FALSE(generic::feature(f.part, *generic::start(f.part, "plane_parallel", {})));
}

// A default name is the display word followed by the next number in that word's series. name_for
// starts from a kind and next_name from a key, and both must agree.
TEST(GenericNames, CountedByDisplayWord) {
  FilletedBox f;
  const auto fillet = kind_of("blend.fillet");
  EXPECT_EQ(generic::name_for(f.part, fillet), "Fillet 2");
  // Adds a second fillet by reusing the kind of the existing one, which moves the next number from
  // 2 to 3.
  f.part.add("", f.part.state.features[*f.part.state.find(f.fillet)].kind);
  EXPECT_EQ(generic::name_for(f.part, fillet), "Fillet 3");
  EXPECT_EQ(generic::next_name(f.part, "blend.fillet"), "Fillet 3");
  // A key without a known kind is used as its own word, and its count starts at 1.
  EXPECT_EQ(generic::next_name(f.part, "no_such_kind"), "no_such_kind 1");
  // Every plane kind but the path plane shares one series.
  EXPECT_EQ(generic::next_name(f.part, "plane_mid"), "Plane 1");
  // The fixture already holds one extrude, the box itself, so the next one is number 2.
  EXPECT_EQ(generic::next_name(f.part, "extrude"), "Extrude 2");
}

// The look of a kind is a word and an icon. The word also decides which series a feature is
// numbered in.
TEST(FeatureLook, WordsIconsAndDisplayNames) {
  // An empty word in a case means that the kind has no fixed word and the schema's label is
  // expected instead.
  struct LookCase {
    std::string_view key;
    std::string_view word;
    std::string_view icon;
  };
  for (const auto& c : std::initializer_list<LookCase>{{"sketch", "Sketch", "i01-sketch"},
                                                       {"sketch3d", "3D Sketch", "i01-sketch"},
                                                       {"extrude", "Extrude", "i17-extrude"},
                                                       {"revolve", "Revolve", "i19-revolve"},
                                                       {"sketch_hole", "Hole", "i26-hole"},
                                                       {"blend.chamfer", "Chamfer", "i24-chamfer"},
                                                       {"shell_multi", "Shell", "i25-shell"},
                                                       {"grid_pattern", "Pattern", "i30-linear-pattern"},
                                                       {"pattern.circular", "Pattern", "i31-circular-pattern"},
                                                       {"plane_parallel", "Plane", "i36-plane"},
                                                       {"point", "Point", "n-point"},
                                                       {"coordinate_system", "Coordinate System", "n-origin"},
                                                       {"sweep", "Sweep", "i21-sweep"},
                                                       {"split", "Split", "i34-split"},
                                                       {"variable_pattern", "", "m-part"},
                                                       {"path_plane", "", "m-part"}}) {
    const auto seen = look::look(kind_of(c.key));
    // Kinds without a fixed word read their schema title.
    const std::string_view word = c.word.empty() ? ombric_part::schema::feature(c.key)->label : c.word;
    EXPECT_EQ(seen, (look::Look{word, c.icon})) << c.key;
  }
  // The mode changes both word and icon, so one kind can have two looks. set_choice returns
  // nullopt when it accepts the choice.
  auto cut = kind_of("extrude");
  ASSERT_EQ(cut.set_choice("mode", "cut"), std::nullopt);
  EXPECT_EQ(look::look(cut), (look::Look{"Cut", "i18-cut"}));
  auto revolve_cut = kind_of("revolve");
  ASSERT_EQ(revolve_cut.set_choice("mode", "cut"), std::nullopt);
  EXPECT_EQ(look::look(revolve_cut), (look::Look{"Revolve cut", "i20-revolve-cut"}));

  // Extrudes and cuts are numbered apart; a name the user gave is kept, a generated one is not.
  Part part = Part::new_();
  // Extrudes and cuts are added in turn so that a single shared counter would be noticed: it would
  // number them 1 to 4 instead of 1, 1, 2, 2.
  const auto e1 = part.add("", kind_of("extrude"));
  const auto c1 = part.add("", cut);
  const auto e2 = part.add("", kind_of("extrude"));
  const auto c2 = part.add("", cut);
  const auto base = part.add("Base", kind_of("extrude"));
  EXPECT_EQ(look::name(part, e1), "Extrude 1");
  EXPECT_EQ(look::name(part, c1), "Cut 1");
  EXPECT_EQ(look::name(part, e2), "Extrude 2");
  EXPECT_EQ(look::name(part, c2), "Cut 2");
  EXPECT_EQ(look::name(part, base), "Base");
  EXPECT_EQ(look::name(part, 999), std::nullopt);
  auto state = part.state;
  auto list = std::vector<fk::Feature>(state.features.begin(), state.features.end());
  // Base was added last, so it is the last entry. Marking its name as generated makes it count as
  // the third extrude instead of reading "Base".
  list.back().name_generated = true;
  state.features = list;
  part.commit(state);
  EXPECT_EQ(look::name(part, base), "Extrude 3");
}

// The texts around a feature build on one another: the title adds the word to a name the user
// gave, the detail reads its main size, and the called form is meant for sentences.
TEST(FeatureLook, TitlesStepsSentenceNamesAndDetails) {
  namespace ex = tarnel_fe::props::expr;
  auto cut = kind_of("extrude");
  ASSERT_EQ(cut.set_choice("mode", "cut"), std::nullopt);
  Part part = Part::new_();
  part.add("", kind_of("extrude"));
  part.add("", kind_of("extrude"));
  part.add("", cut);
  // Two extrudes and one cut come before this cut. It is number 2 because only cuts count in its
  // series, and its title is the same as its name.
  const auto second_cut = part.add("", cut);
  EXPECT_EQ(look::name(part, second_cut), "Cut 2");
  EXPECT_EQ(look::title(part, second_cut), "Cut 2");
  EXPECT_EQ(look::look(cut).icon, "i18-cut");
  const auto base = part.add("Base", kind_of("extrude"));
  // A user's name does not say what the feature is, so the word goes in front. The numbered names
  // above already begin with it and stay as they are.
  EXPECT_EQ(look::title(part, base), "Extrude \u00b7 Base");
  // The named extrude has no detail, unlike the unnamed ones further down.
  EXPECT_EQ(look::detail(part, base), std::nullopt);
  EXPECT_EQ(look::called(part, base), "Base");
  // A path plane is not in the planes' series: its own title and the part icon.
  const auto path_plane = part.add("", kind_of("path_plane"));
  EXPECT_EQ(look::look(kind_of("path_plane")), (look::Look{"Plane Normal to Path", "m-part"}));
  EXPECT_EQ(look::title(part, path_plane), "Plane Normal to Path 1");

  // Step labels: a name led by the word (then a blank or its end) stays; a longer word does not lead.
  for (const auto& [word, name, label] : std::initializer_list<std::tuple<std::string_view, std::string_view, std::string_view>>{
           {"Extrude", "Extrude 4", "Extrude 4"},
           {"Extrude", "Extrude", "Extrude"},
           {"Extrude", "Extruded", "Extrude 'Extruded'"},
           {"Extrude", "Base", "Extrude 'Base'"},
           {"Cut", "", "Cut ''"}}) {
    // "Extruded" starts with the same letters as the word but goes on with another letter, so it
    // is treated like any other name and quoted after the word.
    EXPECT_EQ(look::step(word, name), label) << name;
  }

  // The forward end of an unnamed extrude reads as its depth, "through all" or "up to".
  auto ends = kind_of("extrude");
  // The template of an extrude holds its two ends separately, so the forward end is reached
  // through this type and not through the plain Extrude that the tables test builds directly.
  auto* forward = ends.as<fk::FeatureKind::ExtrudeEnds>();
  ASSERT_NE(forward, nullptr);
  // The pointer reaches into ends, so each assignment sets the extent used by the next add, and
  // one kind serves for three features.
  forward->forward = fk::Extent::Blind{12.5};
  const auto blind = part.add("", ends);
  EXPECT_EQ(look::detail(part, blind), ex::with_unit(ex::Kind::Length, 12.5));
  forward->forward = fk::Extent::ThroughAll{};
  const auto through = part.add("", ends);
  EXPECT_EQ(look::detail(part, through), "through all");
  forward->forward = fk::Extent::UpToFace{};
  const auto up_to = part.add("", ends);
  EXPECT_EQ(look::detail(part, up_to), "up to");
  EXPECT_EQ(look::detail(part, part.add("", kind_of("sketch"))), std::nullopt);
  // Other kinds read their first numeric field with its unit.
  const auto fillet_kind = kind_of("blend.fillet");
  const auto fields = fillet_kind.fields();
  ASSERT_FALSE(fields.empty());
  // The unit is checked first because the expected text below is formatted as a length, which
  // would be wrong for a field in another unit.
  ASSERT_EQ(fields.front().unit, fk::Unit::Length);
  EXPECT_EQ(look::detail(part, part.add("", fillet_kind)), ex::with_unit(ex::Kind::Length, fields.front().value));

  // A feature gone from the part: no name or title, and the part's deleted wording in sentences.
  ASSERT_TRUE(part.remove(through).has_value());
  EXPECT_EQ(look::name(part, through), std::nullopt);
  EXPECT_EQ(look::title(part, through), std::nullopt);
  EXPECT_EQ(look::detail(part, through), std::nullopt);
  // For a removed feature, called falls back on the part's own label, so a sentence can still
  // refer to something that no longer has a name.
  EXPECT_EQ(look::called(part, through), part.feature_label(through));
  // This id once belonged to a feature, so the label still has something to say after "deleted ".
  // The id 99999 below was never given out and gets the general wording.
  EXPECT_TRUE(look::called(part, through).starts_with("deleted ")) << look::called(part, through);
  EXPECT_EQ(look::called(part, 99999), "a deleted feature");
}

// A sketch with a 40 × 30 rectangle: the bottom and right side lengths and a slanted line's length.
struct DimensionedSketch {
  // Two horizontal lengths, a vertical one and a slanted one give each quantity a dimension and
  // one quantity a repeat. The constraint ids are kept because names are stored and asked for by
  // id.
  ombric_sketch::model::Sketch s;
  std::uint64_t bottom = 0, top = 0, right = 0, slant = 0;
  DimensionedSketch() {
    const auto b = s.add_line(0, 0, 40, 0);
    const auto r = s.add_line(40, 0, 40, 30);
    const auto t = s.add_line(40, 30, 0, 30);
    s.add_line(0, 30, 0, 0);
    // The line runs 10 across and 7 up, so it is neither horizontal nor vertical, and its length
    // is about 12.2066.
    const auto d = s.add_line(5, 5, 15, 12);
    using C = ombric_sketch::model::Constraint;
    bottom = *s.add_constraint(C::Length{b, 40});
    top = *s.add_constraint(C::Length{t, 40});
    right = *s.add_constraint(C::Length{r, 30});
    // The dimension is computed from the line's own offsets, so it agrees with the geometry as
    // drawn and asks for no change.
    slant = *s.add_constraint(C::Length{d, std::hypot(10.0, 7.0)});
  }
};

// Names are worked out for a given list of ids, by the direction measured and by a count that
// follows the order of that list.
TEST(SketchDimensionNames, CountedByQuantityUnlessTheUserNamedThem) {
  using Names = std::vector<std::pair<std::optional<std::uint64_t>, std::string>>;
  DimensionedSketch d;
  const std::vector<std::uint64_t> ids{d.bottom, d.top, d.right, d.slant};
  namespace props = tarnel_fe::sketch::props;
  // Bottom and top both measure a horizontal side, so the second becomes "Width 2". The vertical
  // side is a Height, and the slanted line is just a Length.
  EXPECT_EQ(props::names_in(d.s, ids),
            (Names{{d.bottom, "Width"}, {d.top, "Width 2"}, {d.right, "Height"}, {d.slant, "Length"}}));
  // A name the user gave is kept and does not count; a stored automatic name is replaced.
  d.s.dimension_names.insert(d.bottom, "Flange");
  // "Height12" has the shape of an automatic name, a quantity word with a number, so it is not
  // kept and the dimension is counted afresh as "Height".
  d.s.dimension_names.insert(d.right, "Height12");
  // Flange no longer takes a place in the Width series, so top moves up from "Width 2" to "Width".
  EXPECT_EQ(props::names_in(d.s, ids),
            (Names{{d.bottom, "Flange"}, {d.top, "Width"}, {d.right, "Height"}, {d.slant, "Length"}}));
  // The dimension being placed comes last without an id; ids that are no dimension are left out.
  const ombric_sketch::model::Constraint width = *d.s.constraints.get(d.top);
  // Top now stands before bottom, so it is counted first. The id 9999 in between belongs to no
  // dimension and uses up no number.
  const std::vector<std::uint64_t> with_missing{d.top, 9999, d.bottom};
  // This replaces Flange with an automatic-looking name, which brings bottom back into the count.
  // It becomes "Width 2", and the stored 3 plays no part.
  d.s.dimension_names.insert(d.bottom, "Width3");
  // The dimension being placed is passed as a bare constraint because it has no id yet. It is
  // counted after the listed ones, so it becomes "Width 3".
  EXPECT_EQ(props::names_in(d.s, with_missing, &width),
            (Names{{d.top, "Width"}, {d.bottom, "Width 2"}, {std::nullopt, "Width 3"}}));
}

}  // namespace engine_generic_test
