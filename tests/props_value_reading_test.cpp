// Reading typed values in the three scopes, the formula a commit keeps, the Tab order, the parameter picker's
// rows and ranking, and the scrub's prompt line.
#include <gtest/gtest.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/props/fields/value.hpp"

namespace value_reading_test {

namespace fl = tarnel_fe::props::fields;
namespace ex = tarnel_fe::props::expr;
using ombric_part::feature::LengthUnit;

// Sets the shared length unit for one scope and puts the old one back at the end. The unit
// outlives a single test, so a test that assigned it directly would change how later tests read
// and write lengths.
struct UnitFor {
  // Initialised before the constructor body runs, so it holds the unit from before the assignment.
  LengthUnit before = ombric_core::sketch_mode::LENGTH;
  explicit UnitFor(LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  // Runs on an early return from a failed ASSERT too. Nested guards unwind in reverse order, so
  // the outermost one restores the first unit.
  ~UnitFor() { ombric_core::sketch_mode::LENGTH = before; }
  // A copy would carry the same old unit and restore it a second time, possibly while another
  // guard is still in force.
  UnitFor(const UnitFor&) = delete;
  UnitFor& operator=(const UnitFor&) = delete;
};

// Builds a parameter for the list scope, which takes values as numbers; the part and assembly
// scopes below take formulas as text.
tarnel_fe::model::Param param(std::string name, double value,
                              tarnel_fe::model::ParamMeasure m = tarnel_fe::model::ParamMeasure::Length) {
  tarnel_fe::model::Param p;
  p.name = std::move(name);
  p.value = value;
  p.measure = m;
  return p;
}

// Builds a field whose key is "k:" plus its label, so "Depth" gets "k:Depth", the form the Tab
// test puts in focus_next.
fl::ValueSpec spec_of(std::string label, ex::Kind kind, double value = 0) {
  fl::ValueSpec s;
  // Has to come before the move on the next line, which leaves label with unspecified content.
  s.key = "k:" + label;
  s.label = std::move(label);
  s.kind = kind;
  s.value = value;
  return s;
}

// Returns the refusal sentence, or "reads <value>" when the text was accepted. A wrongly accepted
// text then fails the comparison and shows its value, and error() is not touched on a result that
// has none.
std::string error_of(const fl::ValueSpec& spec, std::string_view text, const fl::Scope& scope) {
  const auto r = fl::ValueSpec::evaluate(spec, text, scope);
  return r ? std::string("reads ") + std::to_string(r->value) : r.error();
}

// The limit is held in millimetres while the value stays in the document's unit. With metres set,
// 1000 is 1 000 000 mm and passes, while 1001 is 1 001 000 mm and is refused. The result still
// reads 1000, not the converted number.
TEST(ValueFieldReading, SizeCheckCountsMillimetres) {
  const UnitFor metres(LengthUnit::Meter);
  const std::vector<tarnel_fe::model::Param> none;
  const fl::Scope scope{fl::Scope::List{none}};
  const fl::ValueSpec depth = spec_of("Depth", ex::Kind::Length);
  EXPECT_EQ(error_of(depth, "1001", scope), ex::too_long("1001"));
  const auto ok = fl::ValueSpec::evaluate(depth, "1000", scope);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->value, 1000);
  EXPECT_FALSE(ok->formula);
  // A negative length counts by its size; angles are never checked.
  EXPECT_EQ(error_of(depth, "-1001", scope), ex::too_long("-1001"));
  // 2000000 is above the millimetre limit, so it would be refused if angles went through the same
  // check.
  EXPECT_TRUE(fl::ValueSpec::evaluate(spec_of("Turn", ex::Kind::Angle), "2000000", scope));
}

// A formula is refused when it names something that already depends on the field, since following
// it would close a circle.
TEST(ValueFieldReading, ListScopeRefusesLoops) {
  const UnitFor mm(LengthUnit::Millimeter);
  const std::vector<tarnel_fe::model::Param> params{param("w", 10), param("b", 4)};
  const fl::Scope scope{fl::Scope::List{params}};
  struct Row {
    // The field's own parameter name. Without one the sentence says "this value" instead.
    std::optional<std::string> own;
    // The names that already follow this field; a formula may not use them.
    std::vector<std::string> dependents;
    const char* text;
    const char* sentence;
  };
  // In the third row the field's own name is among its dependents, which gives the "can't follow
  // itself" sentence rather than the loop one. In the last row w comes first in dependents but b
  // comes first in the text, and b is the one named.
  const Row rows[] = {
      {"w", {"b"}, "b*2", "b already follows w: that would loop"},
      {std::nullopt, {"b"}, "b*2", "b already follows this value: that would loop"},
      {"w", {"w"}, "w*2", "w can't follow itself. Type a number, or another name"},
      // The first name of the formula that follows wins.
      {"w", {"w", "b"}, "b + w", "b already follows w: that would loop"},
  };
  for (const Row& row : rows) {
    fl::ValueSpec s = spec_of("Width", ex::Kind::Length);
    s.own_name = row.own;
    s.dependents = row.dependents;
    EXPECT_EQ(error_of(s, row.text, scope), row.sentence) << row.text;
  }
  // Having dependents does not block formulas as such: b follows this field, but the text names w,
  // so it reads 10 * 2 = 20.
  fl::ValueSpec s = spec_of("Width", ex::Kind::Length);
  s.dependents = {"b"};
  const auto fine = fl::ValueSpec::evaluate(s, "w*2", scope);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->value, 20);
  EXPECT_TRUE(fine->formula);
}

// evaluate and binding answer different questions. The formula flag says the text was more than a
// plain number; binding says whether there is a text worth keeping because it names a parameter.
TEST(ValueFieldReading, ListBindingKeepsOnlyFormulasWithNames) {
  const UnitFor mm(LengthUnit::Millimeter);
  const std::vector<tarnel_fe::model::Param> params{param("w", 10)};
  const fl::Scope scope{fl::Scope::List{params}};
  const fl::ValueSpec s = spec_of("Depth", ex::Kind::Length);
  const auto six = fl::ValueSpec::evaluate(s, "2*3", scope);
  ASSERT_TRUE(six);
  EXPECT_EQ(six->value, 6);
  EXPECT_TRUE(six->formula);
  // "2*3" is a formula, but with no name in it nothing could change its result later, so the 6 is
  // kept and the text is dropped.
  EXPECT_EQ(fl::binding("2*3", six->formula, scope, s.kind), std::nullopt);
  // The kept text is the one ex::pretty writes, not the raw typing, so comparisons with a stored
  // formula have to use that form.
  EXPECT_EQ(fl::binding("w*2", true, scope, s.kind), ex::pretty("w*2"));
  EXPECT_EQ(fl::binding("12", false, scope, s.kind), std::nullopt);
}

// Covers what the equals sign means in an assembly field: a name before it would define a
// parameter and is refused, while a leading one is skipped.
TEST(ValueFieldReading, AssemblyFieldsMakeNoParameters) {
  const UnitFor mm(LengthUnit::Millimeter);
  ombric_assembly::assembly::Assembly a = ombric_assembly::assembly::Assembly::new_();
  // Assembly parameters are stored as text and worked out when read, so this is the string "5",
  // not a number.
  a.state.params["Gap"] = "5";
  const fl::Scope scope{fl::Scope::Assembly{&a, {}}};
  const fl::ValueSpec offset = spec_of("Offset", ex::Kind::Length);
  EXPECT_EQ(error_of(offset, "x = 5", scope), "A field can't make a new parameter \u00b7 type a value for Offset");
  // The leading "=" does not make a formula: the text counts as the plain number 5, and binding
  // keeps nothing for it further down.
  const auto five = fl::ValueSpec::evaluate(offset, "= 5", scope);
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(five->value, 5);
  EXPECT_FALSE(five->formula);
  // The multiplication sign is read like "*", so Gap at 5 gives 10. The name in the text is what
  // makes it bind.
  const auto gap = fl::ValueSpec::evaluate(offset, "Gap \u00d7 2", scope);
  ASSERT_TRUE(gap) << gap.error();
  EXPECT_EQ(gap->value, 10);
  EXPECT_TRUE(gap->formula);
  EXPECT_TRUE(fl::binding("Gap \u00d7 2", true, scope, offset.kind).has_value());
  EXPECT_EQ(fl::binding("= 5", false, scope, offset.kind), std::nullopt);
  // An angle field reads degrees, not millimetres.
  const auto turn = fl::ValueSpec::evaluate(spec_of("Angle", ex::Kind::Angle), "30", scope);
  ASSERT_TRUE(turn) << turn.error();
  EXPECT_NEAR(turn->value, 30, 1e-9);
}

// The result comes back in the document's unit, not in millimetres: 25 mm with centimetres set is
// 2.5. The tolerance leaves room for rounding in the conversion.
TEST(ValueFieldReading, AssemblyLengthsInTheDocumentUnit) {
  const UnitFor cm(LengthUnit::Centimeter);
  ombric_assembly::assembly::Assembly a = ombric_assembly::assembly::Assembly::new_();
  const fl::Scope scope{fl::Scope::Assembly{&a, {}}};
  const auto r = fl::ValueSpec::evaluate(spec_of("Offset", ex::Kind::Length), "25 mm", scope);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NEAR(r->value, 2.5, 1e-12);
}

// Builds a part from name and formula pairs, set in the order given.
ombric_part::part::Part part_of(std::initializer_list<std::pair<const char*, const char*>> params) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  for (const auto& [name, formula] : params) {
    // A function that returns a value can't use ASSERT, so a refused parameter is thrown instead;
    // gtest reports the exception as a failure of the calling test.
    if (auto done = part.set_param(name, formula); !done) throw std::runtime_error(done.error());
  }
  return part;
}

// Evaluates a text and passes the resulting flag straight on to binding, with one row for each
// combination the two can give here.
TEST(ValueFieldReading, PartScopeFormulaFlagAndBinding) {
  const UnitFor mm(LengthUnit::Millimeter);
  const ombric_part::part::Part part = part_of({{"wall", "2 mm"}});
  const fl::Scope scope{fl::Scope::Part{&part}};
  const fl::ValueSpec s = spec_of("Depth", ex::Kind::Length);
  struct Row {
    const char* text;
    double value;
    bool formula;
    bool bound;
  };
  // A number with its unit, "12 mm", is still no formula. "wall*3" and "2*3" both read 6 and both
  // count as formulas, so the last column differs only because of the name wall.
  const Row rows[] = {{"12", 12, false, false}, {"12 mm", 12, false, false}, {"wall*3", 6, true, true},
                      {"2*3", 6, true, false}};
  for (const Row& row : rows) {
    const auto r = fl::ValueSpec::evaluate(s, row.text, scope);
    ASSERT_TRUE(r) << row.text << ": " << r.error();
    EXPECT_NEAR(r->value, row.value, 1e-12) << row.text;
    EXPECT_EQ(r->formula, row.formula) << row.text;
    EXPECT_EQ(fl::binding(row.text, r->formula, scope, s.kind).has_value(), row.bound) << row.text;
  }
  // An unknown name makes the whole text fail; it is not read as zero.
  EXPECT_FALSE(fl::ValueSpec::evaluate(s, "nope*2", scope));
}

// tab_target steps through the keys in list order and wraps at both ends: forward from c gives a,
// back from a gives c.
TEST(ValueFieldTab, OrderWrapsBothWays) {
  const std::vector<std::string> keys{"a", "b", "c"};
  struct Row {
    std::vector<std::string> keys;
    const char* from;
    bool back;
    std::optional<std::string> to;
  };
  // The last three rows have nowhere to go: a lone field would only reach itself, x is not in the
  // list, and the list is empty. They give no target rather than the starting key.
  const Row rows[] = {
      {keys, "c", false, "a"}, {keys, "a", true, "c"}, {keys, "a", false, "b"}, {keys, "b", true, "a"},
      {{"a"}, "a", false, std::nullopt}, {keys, "x", false, std::nullopt}, {{}, "a", true, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(fl::tab_target(row.keys, row.from, row.back), row.to) << row.from;
}

// focus_next is a pending request that names a field by key. take_tab is called with a field and
// acts on the request when the key matches and the field can be edited.
TEST(ValueFieldTab, ArrivalOpensUnlessReadOnly) {
  fl::FieldMem mem;
  mem.focus_next = "k:Depth";
  // The sum is 0.30000000000000004 as a double, which tells the text shown apart from the value
  // kept.
  fl::ValueSpec depth = spec_of("Depth", ex::Kind::Length, 0.1 + 0.2);
  depth.read_only = true;
  fl::take_tab(depth, mem);
  EXPECT_FALSE(mem.edit);
  // A read-only field leaves the request pending, so the same field can still take it once it may
  // be edited.
  EXPECT_EQ(mem.focus_next, "k:Depth");
  depth.read_only = false;
  // A field with another key opens nothing and must leave the request for Depth in place; the next
  // call relies on it.
  fl::take_tab(spec_of("Other", ex::Kind::Length), mem);
  EXPECT_FALSE(mem.edit);
  fl::take_tab(depth, mem);
  EXPECT_FALSE(mem.focus_next);
  ASSERT_TRUE(mem.edit);
  // The edit opens with the short text "0.3" but carries the unrounded value beside it, so opening
  // a field does not change its number.
  EXPECT_EQ(*mem.edit, (fl::Edit{"k:Depth", "0.3", 0.1 + 0.2, 0, true, true}));
  // A field with a formula opens on its formula.
  depth.formula = "w * 2";
  mem.focus_next = "k:Depth";
  // An edit is still open from the call above; arriving again replaces its text.
  fl::take_tab(depth, mem);
  EXPECT_EQ(mem.edit->text, "w * 2");
}

// Gives the row names in order. A closed picker gives an empty list, so tests that care whether it
// opened check the optional itself.
std::vector<std::string> names_of(const std::optional<fl::Picker>& p) {
  std::vector<std::string> out;
  if (p)
    for (const auto& r : p->rows) out.push_back(r.name);
  return out;
}

// Eleven parameters against a list of eight rows. The key parameter width leads and the rest
// follow by name, the capital of Wall sorting before the small letters; theta, tow and zeta fall
// off the end.
TEST(ParameterPicker, PartScopeRanksAndCuts) {
  const UnitFor mm(LengthUnit::Millimeter);
  ombric_part::part::Part part = part_of({{"alpha", "1"}, {"beta", "2"}, {"gamma", "3 mm"}, {"delta", "4"},
                                          {"eps", "5"}, {"zeta", "6"}, {"eta", "7"}, {"theta", "8"},
                                          {"width", "9 mm"}, {"Wall", "1 mm"}, {"tow", "2"}});
  // Has to precede opening the picker: the mark is what lifts width above Wall and alpha.
  ASSERT_TRUE(part.set_param_key("width", true));
  const fl::Scope scope{fl::Scope::Part{&part}};
  const auto all = fl::picker_open("=", scope);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->start, 0u);
  EXPECT_EQ(all->typed, "");
  EXPECT_EQ(names_of(all), (std::vector<std::string>{"width", "Wall", "alpha", "beta", "delta", "eps", "eta", "gamma"}));
  EXPECT_TRUE(all->rows[0].key_mark);
  // The number and its unit are joined by a no-break space here, so a plain space in the expected
  // text would not match.
  EXPECT_EQ(all->rows[0].value, "9\u00a0mm");
  // Names holding w in any case, those starting with it first.
  EXPECT_EQ(names_of(fl::picker_open("=w", scope)), (std::vector<std::string>{"width", "Wall", "tow"}));

  struct Row {
    const char* text;
    bool opens;
  };
  // "=" opens the list where a value may begin: at the start, after an operator or after a
  // bracket. After a number or a name it does not. "2 * =zzz" stands in a good place but matches
  // no parameter, and gives no picker rather than an empty one.
  const Row rows[] = {{"10 + =", true}, {"10=", false}, {"x = wid", false}, {"(=w", true}, {"10 \u2212 =", true},
                      {"width", false}, {"2 * =zzz", false}};
  for (const Row& row : rows) EXPECT_EQ(fl::picker_open(row.text, scope).has_value(), row.opens) << row.text;
  // The "=" form stays open on an exact name.
  EXPECT_EQ(names_of(fl::picker_open("=width", scope)), std::vector<std::string>{"width"});
}

// In an assembly a bare word opens the picker without "=", as long as the word is not yet a
// complete name.
TEST(ParameterPicker, AssemblyWordsAndExactNames) {
  const UnitFor mm(LengthUnit::Millimeter);
  ombric_assembly::assembly::Assembly a = ombric_assembly::assembly::Assembly::new_();
  a.state.params["Gap"] = "5";
  a.state.params["Gate"] = "30 deg";
  a.state.params["Ratio"] = "0.00002";
  // The mark puts Gate before Gap, which plain name order would have the other way round.
  a.state.key_params.insert("Gate");
  const fl::Scope scope{fl::Scope::Assembly{&a, {}}};
  const auto g = fl::picker_open("2 * Ga", scope);
  ASSERT_TRUE(g);
  // The start is where the typed word begins, after the four characters of "2 * ", so a pick can
  // replace "Ga" and leave the rest.
  EXPECT_EQ(g->start, 4u);
  EXPECT_EQ(g->typed, "Ga");
  ASSERT_EQ(g->rows.size(), 2u);
  EXPECT_EQ(g->rows[0], (fl::PickerRow{"Gate", "30\u00b0", true}));
  EXPECT_EQ(g->rows[1], (fl::PickerRow{"Gap", "5", false}));  // a plain number
  EXPECT_EQ(fl::picker_open("Ratio", scope), std::nullopt);  // complete
  const auto r = fl::picker_open("Rat", scope);
  ASSERT_TRUE(r);
  // A small number is written out in full, neither rounded to 0 nor given an exponent.
  EXPECT_EQ(r->rows[0].value, "0.00002");
  // A unit after a number, a word starting with a digit.
  EXPECT_EQ(fl::picker_open("10 Gap", scope), std::nullopt);
  EXPECT_EQ(fl::picker_open("2Gap", scope), std::nullopt);
}

// Rows are written by each parameter's measure: a length with its unit, an angle with the degree
// sign, a count bare. They keep the list's own order, where sorting by name would put ang first.
TEST(ParameterPicker, ListValuesInTheirOwnKinds) {
  const UnitFor mm(LengthUnit::Millimeter);
  using M = tarnel_fe::model::ParamMeasure;
  const std::vector<tarnel_fe::model::Param> params{param("len", 12), param("ang", 30, M::Angle),
                                                    param("holes", 4, M::Count)};
  const fl::Scope scope{fl::Scope::List{params}};
  const auto p = fl::picker_open("=", scope);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->rows.size(), 3u);
  EXPECT_EQ(p->rows[0].value, "12 mm");
  EXPECT_EQ(p->rows[1].value, "30\u00b0");
  EXPECT_EQ(p->rows[2].value, "4");
  // A bare name never opens the list outside an assembly.
  EXPECT_EQ(fl::picker_open("le", scope), std::nullopt);
  // The scope hands out its names in the same unsorted order as the rows.
  EXPECT_EQ(fl::Scope::names(scope), (std::vector<std::string>{"len", "ang", "holes"}));
}

// The prompt shows the value and the steps for the two modifier keys, which depend on the kind.
TEST(ScrubPrompt, StepsWrittenInTheKindsDecimals) {
  struct Row {
    LengthUnit unit;
    ex::Kind kind;
    double value;
    const char* prompt;
  };
  // A count's fine step is 1, since its values are whole, while an angle's large step is 15 rather
  // than 10.
  const Row rows[] = {
      {LengthUnit::Millimeter, ex::Kind::Length, 20,
       "Depth 20 mm \u00b7 **\u21e7** steps 10 \u00b7 **\u2325** steps 0.1 \u00b7 **esc** puts it back"},
      {LengthUnit::Millimeter, ex::Kind::Count, 3,
       "Depth 3 \u00b7 **\u21e7** steps 10 \u00b7 **\u2325** steps 1 \u00b7 **esc** puts it back"},
      {LengthUnit::Millimeter, ex::Kind::Angle, 45,
       "Depth 45\u00b0 \u00b7 **\u21e7** steps 15 \u00b7 **\u2325** steps 0.1 \u00b7 **esc** puts it back"},
      {LengthUnit::Millimeter, ex::Kind::Number, 0.5,
       "Depth 0.5 \u00b7 **\u21e7** steps 1 \u00b7 **\u2325** steps 0.01 \u00b7 **esc** puts it back"},
  };
  for (const Row& row : rows) {
    // Made anew in each pass, so the unit is back to its old value before the next row sets its
    // own.
    const UnitFor unit(row.unit);
    fl::Scrub s;
    s.label = "Depth";
    s.kind = row.kind;
    s.value = row.value;
    EXPECT_EQ(fl::scrub_prompt(s), row.prompt);
  }
  // Each unit's steps, written so that none shows as 0.
  for (const LengthUnit unit : {LengthUnit::Centimeter, LengthUnit::Meter, LengthUnit::Inch}) {
    const UnitFor u(unit);
    // The kind is left at its default, whose fine step has to be the Length one worked out below
    // for the search to succeed.
    fl::Scrub s;
    s.label = "Depth";
    const std::string prompt = fl::scrub_prompt(s);
    // The expected step comes from ex::step under the unit now set, so the guard has to be made
    // before this line.
    const std::string fine = ex::trimmed(12, ex::step(ex::Kind::Length, false, true));
    EXPECT_NE(prompt.find("steps " + fine + " \u00b7 **esc**"), std::string::npos) << prompt;
  }
}

}  // namespace value_reading_test
