// Differences of two versions of a part: form values of features, the features kept in place, field
// changes with their one-line text, and parameter changes.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numtext.hpp"
#include "diff/kept.hpp"
#include "ombric_part/diff.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::diff {

namespace {

constexpr double DIFF_DEGREES_PER_RADIAN = 57.29577951308232;

// The expression a sketch keeps for the dimension a field "d<id>" names.
const std::string* diff_dimension_expression(const feature::Feature& f, std::string_view field) {
  const auto* sketch = f.kind.as<feature::FeatureKind::Sketch>();
  if (sketch == nullptr || !sketch->sketch || field.size() < 2 || field[0] != 'd') return nullptr;
  std::uint64_t id = 0;
  const char* end = field.data() + field.size();
  const auto [at, error] = std::from_chars(field.data() + 1, end, id);
  // The rest of the name must be digits to the end: "d12" gives 12, while "d12x" and "depth" are
  // not dimensions.
  if (error != std::errc{} || at != end) return nullptr;
  return sketch->sketch->expressions.get(id);
}

// A missing value is shown as a dash and radians are turned into degrees, so pi/2 reads 90. Picks
// show just their count, so replacing one pick by another gives the same text on both sides.
std::string diff_value_text(const std::optional<Value>& value) {
  if (!value) return "\u2013";
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Value::Text> || std::is_same_v<T, Value::Expression>) {
          return v.text;
        } else if constexpr (std::is_same_v<T, Value::Choice>) {
          return v.word;
        } else if constexpr (std::is_same_v<T, Value::Toggle>) {
          return v.on ? "on" : "off";
        } else if constexpr (std::is_same_v<T, Value::Number>) {
          return base::display(v.unit == feature::Unit::Radians ? v.value * DIFF_DEGREES_PER_RADIAN : v.value);
        } else {
          return std::to_string(v.refs.size()) + " picked";
        }
      },
      value->kind);
}

// Empty for anything but a number with a length or angle unit. The length unit brings its own
// leading space; the degree sign follows the number directly. Radians get that sign as well, since
// diff_value_text has converted them.
std::string diff_unit_word(const std::optional<Value>& value, feature::LengthUnit unit) {
  const auto* number = value ? std::get_if<Value::Number>(&value->kind) : nullptr;
  if (number == nullptr) return {};
  switch (number->unit) {
    case feature::Unit::Length:
      return " " + std::string(feature::name(unit));
    case feature::Unit::Radians:
    case feature::Unit::Degrees:
      return "\u00b0";
    default:
      return {};
  }
}

// The pointer refers into the given vector and is good only while that vector is unchanged.
const FormValue* form_value_keyed(const std::vector<FormValue>& values, std::string_view key) {
  for (const auto& v : values) {
    if (v.key == key) return &v;
  }
  return nullptr;
}

std::vector<FieldChange> diff_field_changes(const feature::Feature& a, const feature::Feature& b) {
  std::vector<FieldChange> out;
  // Equal features skip the building of both value lists.
  if (&a == &b || a == b) return out;
  const auto old_values = form_values(a);
  const auto new_values = form_values(b);
  // At least one of the two pointers must be non-null, since the label comes from the new value
  // or, failing that, the old one.
  const auto compare = [&out](std::string_view key, const FormValue* was, const FormValue* now) {
    std::optional<Value> old_value;
    std::optional<Value> new_value;
    if (was != nullptr) old_value = was->value;
    if (now != nullptr) new_value = now->value;
    if (old_value == new_value) return;
    out.push_back(
        {std::string(key), now != nullptr ? now->label : was->label, std::move(old_value), std::move(new_value)});
  };
  for (const auto& now : new_values) compare(now.key, form_value_keyed(old_values, now.key), &now);
  // Keys present on both sides were compared in the first loop, so this one adds just those that
  // have disappeared, after the others.
  for (const auto& was : old_values) {
    if (form_value_keyed(new_values, was.key) == nullptr) compare(was.key, &was, nullptr);
  }
  // The features are known to differ here, so a difference that no form value shows still yields
  // one entry and the change is not lost.
  if (out.empty()) out.push_back({"settings", "settings", std::nullopt, std::nullopt});
  return out;
}

// Walks both lists together, which needs them sorted by name in ascending order. For names a, c
// against b, c it reports a as removed, b as added, and c only if its value differs.
std::vector<ParamChange> diff_param_changes(const params::Params& a, const params::Params& b) {
  std::vector<ParamChange> out;
  auto ia = a.begin();
  auto ib = b.begin();
  while (ia != a.end() || ib != b.end()) {
    if (ib == b.end() || (ia != a.end() && ia->first < ib->first)) {
      out.push_back({ia->first, ia->second, std::nullopt});
      ++ia;
    } else if (ia == a.end() || ib->first < ia->first) {
      out.push_back({ib->first, std::nullopt, ib->second});
      ++ib;
    } else {
      if (ia->second != ib->second) out.push_back({ia->first, ia->second, ib->second});
      ++ia;
      ++ib;
    }
  }
  return out;
}

}  // namespace

std::vector<FormValue> form_values(const feature::Feature& f) {
  const schema::FeatureInfo& info = f.kind.info();
  std::vector<FormValue> out;
  out.push_back({"name", "Name", Value::Text{f.name}});
  out.push_back({"suppressed", "Suppressed", Value::Toggle{f.suppressed}});
  for (const auto& toggle : info.toggles) {
    // A toggle or choice for which the feature gives no value is left out of the list.
    if (const auto on = f.kind.toggle(toggle.name)) {
      out.push_back({std::string(toggle.name), std::string(toggle.label), Value::Toggle{*on}});
    }
  }
  for (const auto& choice : info.choices) {
    if (const auto word = f.kind.choice(choice.name)) {
      out.push_back({std::string(choice.name), std::string(choice.label), Value::Choice{std::string(*word)}});
    }
  }
  for (auto& field : f.kind.fields()) {
    // The field's own name serves as label when the schema has no number of that name.
    std::string label = field.name;
    for (const auto& number : info.numbers) {
      if (number.name == field.name) {
        label = std::string(number.label);
        break;
      }
    }
    std::optional<Value> value;
    // An expression takes precedence over the number it produces: first the feature's binding,
    // then a sketch dimension's expression, and the plain value last.
    if (const auto bound = f.bindings.find(field.name); bound != f.bindings.end()) {
      value = Value::Expression{bound->second};
    } else if (const std::string* formula = diff_dimension_expression(f, field.name)) {
      value = Value::Expression{*formula};
    } else {
      value = Value::Number{field.value, field.unit};
    }
    // The name is moved only now, after the label, binding and expression lookups that read it.
    out.push_back({std::move(field.name), std::move(label), std::move(*value)});
  }
  for (const auto& slot : info.picks) {
    out.push_back({std::string(slot.name), std::string(slot.prompt), Value::Picks{f.kind.picks(slot.name)}});
  }
  return out;
}

// The old unit is written only if it differs from the new one: a length going from 5 to 8 shows
// its unit once, after the 8. If a number turns into an expression, the unit stays with the old
// number.
std::string FieldChange::text(feature::LengthUnit unit) const {
  const std::string old_unit = diff_unit_word(old, unit);
  const std::string new_unit = diff_unit_word(new_, unit);
  std::string out = label + " " + diff_value_text(old);
  if (old_unit != new_unit) out += old_unit;
  out += " \u2192 " + diff_value_text(new_) + new_unit;
  return out;
}

// Marks the positions of a that belong to one longest common subsequence with b; the unmarked ones
// count as moved. For 1 2 3 4 against 1 3 2 4 the ends match, the middle keeps 3, and 2 is the one
// that moved.
std::vector<bool> kept_in_place(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  std::vector<bool> kept(a.size(), false);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) kept[prefix++] = true;
  std::size_t suffix = 0;
  // The bounds leave out the prefix, so no element is counted at both ends. For 1 1 against 1 the
  // prefix takes the one id of b and the suffix stays 0.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    kept[a.size() - 1 - suffix] = true;
    ++suffix;
  }
  const auto x = a.subspan(prefix, a.size() - prefix - suffix);
  const auto y = b.subspan(prefix, b.size() - prefix - suffix);
  // Besides saving work, this guarantees that x and y each have an element, so a row has at least
  // one word below.
  if (x.empty() || y.empty()) return kept;

  // The table of subsequence lengths of the rests, L(i, j) for x[i..] and y[j..], held one bit a cell: row k
  // runs over the reversed y after the last k ids of x, a clear bit at l marking a step of one between the
  // first l and l + 1 ids (the bit-parallel recurrence of Allison and Dix). L(i, j) is the number of clear
  // bits of row n - i below m - j.
  const std::size_t n = x.size();
  const std::size_t m = y.size();
  const std::size_t words = (m + 63) / 64;
  std::vector<std::pair<std::uint64_t, std::size_t>> where;  // (id, position in the reversed y)
  where.reserve(m);
  // Sorting by id puts equal ids side by side, so a binary search finds where an id of x occurs in
  // y.
  for (std::size_t j = 0; j < m; ++j) where.emplace_back(y[j], m - 1 - j);
  std::sort(where.begin(), where.end());
  // Row 0 is all set bits, a length of 0 for no ids of x. Every row is kept because the walk at
  // the end reads them: 1000 ids on both sides take 1001 rows of 16 words, about 128 KB.
  std::vector<std::uint64_t> rows((n + 1) * words, ~std::uint64_t{0});
  std::vector<std::uint64_t> match(words, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const auto id = x[n - 1 - k];
    const auto lo = std::lower_bound(where.begin(), where.end(), std::pair{id, std::size_t{0}});
    auto hi = lo;
    for (; hi != where.end() && hi->first == id; ++hi) match[hi->second / 64] |= std::uint64_t{1} << (hi->second % 64);
    const std::uint64_t* v = &rows[k * words];
    std::uint64_t* next = &rows[(k + 1) * words];
    std::uint64_t carry = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t u = v[w] & match[w];
      // For x = 2 3 and y = 3 2, id 3 sits at reversed position 1. Adding that bit to a row of
      // ones and merging back the unmatched bits leaves bit 1 clear, so the two lowest bits count
      // one common id.
      const std::uint64_t sum = v[w] + u;
      const std::uint64_t total = sum + carry;
      // The row is one long number, so the carry must pass from word to word. Either addition can
      // overflow, but not both for the same word.
      carry = static_cast<std::uint64_t>(sum < v[w]) | static_cast<std::uint64_t>(total < sum);
      next[w] = total | (v[w] & ~match[w]);
    }
    // Clears just the words set for this id, leaving match all zero for the next one.
    for (auto it = lo; it != hi; ++it) match[it->second / 64] = 0;
  }
  // Common length of x[i..] and y[j..]: the clear bits among the lowest m - j of the row. It is 0
  // when either rest is empty.
  const auto rest = [&](std::size_t i, std::size_t j) {
    const std::uint64_t* row = &rows[(n - i) * words];
    const std::size_t length = m - j;
    std::size_t set = 0;
    for (std::size_t w = 0; w < length / 64; ++w) set += static_cast<std::size_t>(std::popcount(row[w]));
    // Skipped when the length is a multiple of 64; with m = 64 and j = 0 the index would otherwise
    // lie past the end of the row.
    if (length % 64 != 0) {
      const std::uint64_t low = (std::uint64_t{1} << (length % 64)) - 1;
      set += static_cast<std::size_t>(std::popcount(row[length / 64] & low));
    }
    return length - set;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n && j < m) {
    // Taking an equal pair at once never shortens the best result. Otherwise the walk drops the id
    // whose loss leaves the longer rest, and on a tie the one from x.
    if (x[i] == y[j]) {
      kept[prefix + i] = true;
      ++i;
      ++j;
    } else if (rest(i + 1, j) >= rest(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return kept;
}

}  // namespace ombric_part::diff

namespace ombric_part::part {

// Compares this part, as the earlier version, with later. Features are paired by id, so a renamed
// one counts as changed, not as removed and added.
diff::PartDiff Part::diff(const Part& later) const {
  const auto& a = state.features;
  const auto& b = later.state.features;
  std::unordered_map<std::uint64_t, std::size_t> in_a;
  std::unordered_map<std::uint64_t, std::size_t> in_b;
  in_a.reserve(a.size());
  in_b.reserve(b.size());
  for (std::size_t i = 0; i < a.size(); ++i) in_a.emplace(a[i].id, i);
  for (std::size_t k = 0; k < b.size(); ++k) in_b.emplace(b[k].id, k);

  std::vector<std::uint64_t> common_a;
  std::vector<std::uint64_t> common_b;
  // Features found in one version only are filtered out before the order is compared, so an
  // insertion or removal does not make its neighbours count as moved.
  for (const auto& f : a) {
    if (in_b.contains(f.id)) common_a.push_back(f.id);
  }
  for (const auto& f : b) {
    if (in_a.contains(f.id)) common_b.push_back(f.id);
  }
  const auto kept = diff::kept_in_place(common_a, common_b);
  std::unordered_map<std::uint64_t, bool> stays;
  stays.reserve(common_a.size());
  for (std::size_t i = 0; i < common_a.size(); ++i) stays.emplace(common_a[i], kept[i]);

  diff::PartDiff out;
  for (std::size_t k = 0; k < b.size(); ++k) {
    const auto& f = b[k];
    const auto found = in_a.find(f.id);
    if (found == in_a.end()) {
      out.features.push_back(diff::FeatureChange::Added{f.id, k});
      continue;
    }
    // The lookup cannot fail, since an id found in both versions is in common_a. The positions
    // reported are those in the full lists, and a feature can be reported as moved and as changed.
    if (!stays.at(f.id)) out.features.push_back(diff::FeatureChange::Moved{f.id, found->second, k});
    auto changes = diff::diff_field_changes(a[found->second], f);
    if (!changes.empty()) out.features.push_back(diff::FeatureChange::Changed{std::move(changes), f.id});
  }
  // Removed features have no place in the later order, so they follow the other entries, in their
  // old order.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!in_b.contains(a[i].id)) out.features.push_back(diff::FeatureChange::Removed{a[i].id, i});
  }
  out.params = diff::diff_param_changes(*state.params, *later.state.params);
  return out;
}

}  // namespace ombric_part::part
