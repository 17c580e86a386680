// The way from one assembly to another: records by id, configurations by name, and whole sections.
#include "ombric_assembly/diff.hpp"

#include <fmt/format.h>

#include "assembly/ids.hpp"
#include "assembly/records_text.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly::diff {

namespace {

// Shown in place of an optional value that is not set.
constexpr std::string_view DIFF_ABSENT = "\u2013";

std::string number(double v) { return params::value_words(2, v); }
std::string yes_no(bool v) { return v ? "yes" : "no"; }

std::string colour(const std::optional<model::Color>& c) {
  if (!c) return std::string(DIFF_ABSENT);
  return fmt::format("[{}, {}, {}]", c->r, c->g, c->b);
}

std::string orientation(const model::Frame& f) { return fmt::format("z {} x {}", point(f.z), point(f.x)); }

// The value is worded by its own mate's kind, so when the kind changes, the before and after texts
// may be worded differently.
std::string mate_value(const model::Mate& m) {
  if (!m.value) return std::string(DIFF_ABSENT);
  return params::value_words(static_cast<std::uint8_t>(model::info(m.kind).value_kind), *m.value);
}

std::string limits(const std::optional<std::pair<double, double>>& r) {
  if (!r) return std::string(DIFF_ABSENT);
  return fmt::format("{}..{}", number(r->first), number(r->second));
}

std::string ends(const model::Mate& m) {
  // The extra ends stand in brackets after the first two, so a mate without any ends in "[]".
  std::string extra = "[";
  for (std::size_t i = 0; i < m.extra_ends.size(); ++i) {
    if (i > 0) extra += ", ";
    extra += debug::conn_ref(m.extra_ends[i]);
  }
  extra += "]";
  return fmt::format("{} {} {}", debug::conn_ref(m.a), debug::conn_ref(m.b), extra);
}

// An exact comparison without tolerance: two unset values are equal, a set and an unset one
// differ, and so do 0.3 and 0.1 + 0.2.
bool same_optional(const std::optional<double>& a, const std::optional<double>& b) { return a == b; }

std::string instance_label(const model::Instance& i) {
  // Base name and ordinal, so a base name "bolt" with ordinal 2 gives "bolt:2".
  return fmt::format("{}:{}", assembly::base_name(i), i.ordinal);
}

std::string mate_label(const model::Mate& m) {
  // An unnamed mate is labelled with the title of its kind.
  return m.name.empty() ? std::string(model::info(m.kind).title) : m.name;
}

// One section of records compared by id: b's records first (added or changed), then a's removed ones.
template <class T, class Label, class Fields>
void compare_records(const std::vector<T>& a, const std::vector<T>& b, ItemKind kind, Label&& label, Fields&& fields,
                     std::vector<ItemChange>& out) {
  // The indexes turn an id into a position in its list, which spares a scan of the other list for
  // each record. Ids must be unique within a list for the pairing to hold.
  const auto in_a = assembly::ids::IdIndex::of(a, &T::id);
  const auto in_b = assembly::ids::IdIndex::of(b, &T::id);
  // Records pair by id and not by position, so a list that was merely reordered gives no changes.
  for (const auto& record : b) {
    const auto at = in_a.find(record.id);
    if (at == assembly::ids::NONE) {
      out.push_back({ItemChange::Added{label(record), record.id, kind}});
    } else if (!(a[at] == record)) {
      // Equality of the whole records decides that there is a change; fields then words it, with
      // a's record as before and b's as after. The label is taken from b's record, so a renamed
      // item appears under its new name.
      out.push_back({ItemChange::Changed{label(record), fields(a[at], record), record.id, kind}});
    }
  }
  for (const auto& record : a)
    if (!in_b.contains(record.id)) out.push_back({ItemChange::Removed{label(record), record.id, kind}});
}

}  // namespace

std::string point(const model::Vec3& v) { return fmt::format("({}, {}, {})", number(v.x), number(v.y), number(v.z)); }

// Gives one row per property that differs, a being the earlier state and b the later. Several rows
// may share a key, as both placement rows do; the label tells them apart.
std::vector<FieldChange> component_fields(const model::Instance& a, const model::Instance& b) {
  std::vector<FieldChange> out;
  const auto row = [&out](std::string before, std::string after, std::string_view key, std::string_view label) {
    out.push_back({std::move(before), std::move(after), key, label});
  };
  if (a.name != b.name) row(a.name, b.name, "name", "Name");
  // At most one source row appears. Differing paths are shown as they are; if the paths match but
  // the sources still differ, as with another configuration of the same part, the debug text of
  // both is shown.
  if (a.source.path() != b.source.path())
    row(a.source.path(), b.source.path(), "source", "Part");
  else if (!(a.source == b.source))
    row(debug::source(a.source), debug::source(b.source), "source", "Source");
  // Position and orientation are compared apart, so a component that was moved and turned gets two
  // rows, and one that was just moved gets one.
  if (!(a.placement.o == b.placement.o)) row(point(a.placement.o), point(b.placement.o), "placement", "Position");
  if (!(a.placement.z == b.placement.z) || !(a.placement.x == b.placement.x))
    row(orientation(a.placement), orientation(b.placement), "placement", "Orientation");
  if (a.fixed != b.fixed) row(yes_no(a.fixed), yes_no(b.fixed), "fixed", "Fixed");
  if (a.suppressed != b.suppressed) row(yes_no(a.suppressed), yes_no(b.suppressed), "suppressed", "Suppressed");
  if (a.color != b.color) row(colour(a.color), colour(b.color), "color", "Colour");
  if (a.keep_accents != b.keep_accents)
    row(yes_no(a.keep_accents), yes_no(b.keep_accents), "keep_accents", "Keep face colours");
  if (a.follow_source != b.follow_source)
    row(yes_no(a.follow_source), yes_no(b.follow_source), "follow_source", "Follows its source's colours");
  if (a.ordinal != b.ordinal) row(fmt::format("{}", a.ordinal), fmt::format("{}", b.ordinal), "ordinal", "Number");
  // Any difference in the flexible positions gives a row, but its texts are the numbers of
  // entries: going from 2 entries to 3 shows "2" and "3".
  if (!(a.flex == b.flex))
    row(fmt::format("{}", a.flex.size()), fmt::format("{}", b.flex.size()), "flex", "Flexible positions");
  return out;
}

std::vector<FieldChange> mate_fields(const model::Mate& a, const model::Mate& b) {
  std::vector<FieldChange> out;
  const auto row = [&out](std::string before, std::string after, std::string_view key, std::string_view label) {
    out.push_back({std::move(before), std::move(after), key, label});
  };
  if (a.name != b.name) row(a.name, b.name, "name", "Name");
  if (a.kind != b.kind)
    row(std::string(model::info(a.kind).title), std::string(model::info(b.kind).title), "kind", "Type");
  // The row's label comes from the later mate's kind, though each value is worded by its own.
  if (!same_optional(a.value, b.value)) row(mate_value(a), mate_value(b), "value", model::info(b.kind).value_label);
  if (a.flip != b.flip) row(yes_no(a.flip), yes_no(b.flip), "flip", "Flipped");
  if (a.range != b.range) row(limits(a.range), limits(b.range), "range", "Limits");
  // A change in any end gives one row that lists all the ends of both mates.
  if (!(a.a == b.a) || !(a.b == b.b) || !(a.extra_ends == b.extra_ends)) row(ends(a), ends(b), "refs", "References");
  if (a.suppressed != b.suppressed) row(yes_no(a.suppressed), yes_no(b.suppressed), "suppressed", "Suppressed");
  if (a.driven != b.driven) row(yes_no(a.driven), yes_no(b.driven), "driven", "Driven");
  return out;
}

}  // namespace ombric_assembly::diff

namespace ombric_assembly::assembly {

// This assembly is the earlier side and other the later one. Both are read through their state, so
// what an assembly keeps outside it, such as last_paths and check_results, makes no difference
// here. Items come out grouped in the order instances, mates, patterns, cuts.
diff::AsmDiff Assembly::diff(const Assembly& other) const {
  const State& a = state;
  const State& b = other.state;
  ::ombric_assembly::diff::AsmDiff out;
  namespace d = ::ombric_assembly::diff;
  d::compare_records(a.instances, b.instances, d::ItemKind::Instance, d::instance_label, d::component_fields, out.items);
  d::compare_records(a.mates, b.mates, d::ItemKind::Mate, d::mate_label, d::mate_fields, out.items);
  // Patterns, like cuts below, have no property by property comparison: a changed one gives a
  // single row with the debug text of the whole record before and after.
  d::compare_records(
      a.patterns, b.patterns, d::ItemKind::Pattern, [](const model::ComponentPattern& p) { return p.name; },
      [](const model::ComponentPattern& x, const model::ComponentPattern& y) {
        return std::vector<d::FieldChange>{{debug::pattern(x), debug::pattern(y), "kind", "Pattern"}};
      },
      out.items);
  d::compare_records(
      a.cuts, b.cuts, d::ItemKind::Cut, [](const model::AsmCut& c) { return c.name; },
      [](const model::AsmCut& x, const model::AsmCut& y) {
        return std::vector<d::FieldChange>{{debug::cut(x), debug::cut(y), "cut", "Cut"}};
      },
      out.items);

  // A configuration has no id, so its name is its identity: renaming "A" to "B" is reported as "B"
  // added and "A" removed.
  for (const auto& [name, overrides] : b.configurations) {
    const auto was = a.configurations.find(name);
    if (was == a.configurations.end())
      out.configs.push_back({d::Change::Added, name});
    else if (!(was->second == overrides))
      out.configs.push_back({d::Change::Changed, name});
  }
  for (const auto& [name, overrides] : a.configurations)
    if (!b.configurations.contains(name)) out.configs.push_back({d::Change::Removed, name});

  // For the remaining parts of the state, just the name of a section that differs is listed,
  // without what changed in it.
  const auto section = [&out](bool differs, std::string_view name) {
    if (differs) out.sections.push_back(name);
  };
  section(!(a.explode_steps == b.explode_steps), "explode steps");
  section(!(a.motion_studies == b.motion_studies), "motion studies");
  section(a.item_numbers != b.item_numbers, "item numbers");
  section(a.hidden != b.hidden, "hidden components");
  section(a.active_configuration != b.active_configuration, "active configuration");
  // Switching the active display state counts as a change of this section even if the states
  // themselves are equal.
  section(!(a.display_states == b.display_states) || a.active_display_state != b.active_display_state,
          "display states");
  section(a.envelopes != b.envelopes, "envelopes");
  section(!(a.groups == b.groups), "groups");
  // Formulas, key parameters and values per configuration are reported together, so one name may
  // stand for a change in any of the three.
  section(a.params != b.params || a.key_params != b.key_params || a.config_params != b.config_params, "parameters");
  section(a.mate_exprs != b.mate_exprs, "mate values' expressions");
  section(!(a.kept_checks == b.kept_checks), "kept checks");
  section(a.id != b.id || a.name != b.name, "document");
  return out;
}

}  // namespace ombric_assembly::assembly
