// The per-kind field descriptors against the schema table, both ways: every pick slot, number, choice and
// toggle a row lists is described by the kinds of that key in some state reached through the row's own
// choices and toggles, and every described entry is one the row lists, with the row's unit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "feature/descriptor.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {
namespace {

using K = FeatureKind;

// The described entries of one kind or of several states: category letter and name, with a number's unit.
struct Entries {
  std::set<std::pair<char, std::string>> names;  // 'p' pick, 'n' number, 'c' choice, 't' toggle, 'f' flag
  std::map<std::string, std::set<Unit>> units;
};

struct Collect : descriptor::Ignore {
  Entries& out;
  explicit Collect(Entries& out_) : out(out_) {}
  void add(char category, std::string_view name) { out.names.emplace(category, std::string(name)); }
  void number(std::string_view name, Unit unit, double&) {
    add('n', name);
    out.units[std::string(name)].insert(unit);
  }
  void count(std::string_view name, std::uint64_t&) {
    add('n', name);
    out.units[std::string(name)].insert(Unit::Count);
  }
  template <class T>
  void pick(std::string_view name, T&&) {
    add('p', name);
  }
  template <class C>
  void choice(std::string_view name, const C&) {
    add('c', name);
  }
  template <class T>
  void toggle(std::string_view name, const T&) {
    add('t', name);
  }
  void flag(std::string_view name, bool&) { add('f', name); }
};

void collect(K kind, Entries& out) {
  Collect c{out};
  descriptor::describe(kind.value, c);
}

Entries listed(const schema::FeatureInfo& row) {
  Entries out;
  for (const auto& p : row.picks) out.names.emplace('p', std::string(p.name));
  for (const auto& n : row.numbers) {
    out.names.emplace('n', std::string(n.name));
    out.units[std::string(n.name)].insert(n.unit);
  }
  for (const auto& c : row.choices) out.names.emplace('c', std::string(c.name));
  for (const auto& t : row.toggles) out.names.emplace('t', std::string(t.name));
  return out;
}

// One change a row's form can make.
struct Setting {
  std::string_view name;
  std::string_view option;  // empty for a toggle
  bool on = false;
};

std::vector<Setting> settings_of(const schema::FeatureInfo& row) {
  std::vector<Setting> out;
  for (const auto& c : row.choices)
    for (const auto& o : c.options) out.push_back({c.name, o.value, false});
  for (const auto& t : row.toggles) {
    out.push_back({t.name, {}, true});
    out.push_back({t.name, {}, false});
  }
  return out;
}

K applied(K kind, const Setting& s) {
  if (s.option.empty())
    (void)kind.set_toggle(s.name, s.on);
  else
    (void)kind.set_choice(s.name, s.option);
  return kind;
}

// The entries of the key's template and of every state one or two form changes away from it.
Entries reachable(std::string_view key) {
  Entries out;
  const auto start = K::template_(key);
  if (!start) return out;
  const auto settings = settings_of(start->info());
  collect(*start, out);
  for (const auto& first : settings) {
    const K once = applied(*start, first);
    collect(once, out);
    for (const auto& second : settings) collect(applied(once, second), out);
  }
  return out;
}

std::string describe_names(const std::set<std::pair<char, std::string>>& names) {
  std::string out;
  for (const auto& [category, name] : names) out += std::string(1, category) + ":" + name + " ";
  return out;
}

// What differs between a row and the entries described for its key; empty when they agree.
std::string mismatch(const schema::FeatureInfo& row, const Entries& described) {
  const Entries schema_side = listed(row);
  std::set<std::pair<char, std::string>> missing;
  std::set<std::pair<char, std::string>> extra;
  for (const auto& e : schema_side.names)
    if (!described.names.contains(e)) missing.insert(e);
  for (const auto& e : described.names) {
    // A flag is a boolean the row does not show as a toggle.
    if (e.first == 'f' ? schema_side.names.contains({'t', e.second}) : !schema_side.names.contains(e)) extra.insert(e);
  }
  std::string out;
  if (!missing.empty()) out += "not described: " + describe_names(missing);
  if (!extra.empty()) out += "not in the schema: " + describe_names(extra);
  for (const auto& [name, units] : described.units)
    if (schema_side.units.contains(name) && units != schema_side.units.at(name)) out += "unit of " + name + " ";
  return out;
}

TEST(Descriptors, EverySchemaFieldIsDescribedAndNothingElse) {
  std::size_t rows = 0;
  for (const auto& row : schema::rows()) {
    ++rows;
    EXPECT_EQ(mismatch(row, reachable(row.key)), "") << row.key;
  }
  EXPECT_EQ(rows, 75u);
}

// The older extrude and revolve forms describe only what their key's row lists.
TEST(Descriptors, OlderFormsStayWithinTheirRow) {
  K::ThinExtrude both_ends;
  both_ends.forward = Extent::OffsetFrom{};
  both_ends.backward = Extent::UpToVertex{};
  both_ends.taper = Taper{};
  const std::vector<K> older = {K::Extrude{}, K::TwistExtrude{}, K::ThinExtrude{},
                                both_ends,    K::ExtrudeUpTo{},  K::Revolve{}};
  for (const auto& kind : older) {
    EXPECT_FALSE(kind.canonical() == kind);
    Entries described;
    collect(kind, described);
    const auto found = mismatch(kind.info(), described);
    EXPECT_EQ(found.find("not in the schema"), std::string::npos) << kind.key() << ": " << found;
  }
}

// The cross-check notices an entry missing from a descriptor, a renamed one and a wrong unit.
TEST(Descriptors, TheCrossCheckCatchesADroppedField) {
  const auto& row = *schema::feature("extrude");
  const Entries full = reachable("extrude");
  ASSERT_EQ(mismatch(row, full), "");

  Entries dropped = full;
  dropped.names.erase({'n', "distance2"});
  dropped.units.erase("distance2");
  EXPECT_EQ(mismatch(row, dropped), "not described: n:distance2 ");

  Entries renamed = full;
  renamed.names.erase({'p', "vertex2"});
  renamed.names.emplace('p', "vertex_2");
  EXPECT_EQ(mismatch(row, renamed), "not described: p:vertex2 not in the schema: p:vertex_2 ");

  Entries wrong_unit = full;
  wrong_unit.units["twist"] = {Unit::Length};
  EXPECT_EQ(mismatch(row, wrong_unit), "unit of twist ");
}

}  // namespace
}  // namespace ombric_part::feature
