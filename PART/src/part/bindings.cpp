// Bound values: binding feature numbers and sketch dimensions to texts, the bound-number lookup, and the
// settling of every bound number that each commit runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_part/interface/units.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"
#include "part/bound_numbers.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

using SketchKind = feature::FeatureKind::Sketch;

std::string not_a_sketch(std::uint64_t id) { return fmt::format("feature #{} is not a sketch", id); }

// For example "depth = 2 * w: unknown parameter w".
std::string binding_sentence(std::string_view slot, std::string_view text, std::string_view why) {
  return fmt::format("{} = {}: {}", slot, text, why);
}

// The pointer leads into the given vector, so callers hold the field list in a local for as long
// as they use the result.
const feature::Field* field_named(const std::vector<feature::Field>& fields, std::string_view name) {
  const auto it = std::ranges::find(fields, name, &feature::Field::name);
  return it == fields.end() ? nullptr : &*it;
}

// Gives a stored number the dimension its unit implies, length exponent first and angle second.
// Degrees are converted, so 90 becomes about 1.5708; counts and ratios stay without a dimension.
params::Quantity as_quantity(double value, feature::Unit unit) {
  switch (unit) {
    case feature::Unit::Length:
      return {value, params::Dim{1, 0}};
    case feature::Unit::Radians:
      return {value, params::Dim{0, 1}};
    case feature::Unit::Degrees:
      return {value * ombric_expr::quantity::RADIANS_PER_DEGREE, params::Dim{0, 1}};
    case feature::Unit::Count:
    case feature::Unit::Ratio:
      break;
  }
  return {value, std::nullopt};
}

// A sketch formula's number against evaluated parameters, read as plain numbers in the part's unit.
template <class Set>
std::expected<double, std::string> formula_value(feature::LengthUnit unit, bool angle, std::string_view formula,
                                                 const Set& values) {
  const ombric_sketch::value::ParameterLookup lookup = [&values](std::string_view name) -> std::optional<double> {
    const auto it = values.find(name);
    // A missing parameter and one that failed look the same to the formula: neither has a number.
    if (it == values.end() || !it->second) return std::nullopt;
    if constexpr (std::is_same_v<Set, params::Values>)
      return *it->second;
    else
      return it->second->value;
  };
  return interface::Units::sketch_value(unit, formula, angle, lookup);
}

// The kind with every bound slot of the feature set, nothing when it binds none, or the first failure. With
// `remember`, the feature is the State's own at `at` and later references read its values from the lookup.
std::expected<std::optional<feature::FeatureKind>, FeatureError> bound_kind_of(BoundNumbers& numbers, std::size_t at,
                                                                               const feature::Feature& f,
                                                                               bool remember) {
  if (f.bindings.empty()) return std::nullopt;
  feature::FeatureKind kind = f.kind;
  // Read from the feature's own kind, not from the copy being changed, so each unit checked below
  // is that of the feature as it was passed in.
  const auto fields = f.kind.fields();
  for (const auto& [slot, text] : f.bindings) {
    // The remembered route looks the slot up by position in the State, so it fits only when `f` is
    // the State's feature at `at`. The other route evaluates the text handed in.
    const auto q = remember ? numbers.slot(at, slot) : numbers.evaluate(text, at);
    std::optional<std::string> why;
    if (!q) {
      why = q.error();
    } else {
      // The dimension is checked before the number is set, so a length bound to an angle is
      // reported as such. A slot with no matching field skips this check and is left to
      // `set_field`.
      if (const auto* field = field_named(fields, slot)) why = fits(field->unit, q->dim);
      if (!why) why = kind.set_field(slot, q->value);
    }
    if (why) {
      FeatureError error;
      error.message = binding_sentence(slot, text, *why);
      error.note = slot;
      error.kind = FailureKind::BadValue;
      return std::unexpected(std::move(error));
    }
  }
  return kind;
}

}  // namespace

BoundNumbers::BoundNumbers(const State& state, const params::Quantities& quantities)
    : state_(state), quantities_(quantities), unit_(feature::mm_per_unit(state.meta.units)) {}

// The index is built on first use and sorted by id. Settling edits features in place, which keeps
// ids and positions valid; adding, removing or moving features while this object is in use would
// not. Searching from position 0 finds the earliest feature if an id occurs twice.
std::optional<std::size_t> BoundNumbers::index_of(std::uint64_t id) {
  if (by_id_.empty() && state_.features.size() > 0) {
    by_id_.reserve(state_.features.size());
    std::size_t i = 0;
    for (const auto& f : state_.features) by_id_.emplace_back(f.id, i++);
    std::ranges::sort(by_id_);
  }
  const auto it = std::ranges::lower_bound(by_id_, std::pair{id, std::size_t{0}});
  if (it == by_id_.end() || it->first != id) return std::nullopt;
  return it->second;
}

// Answers one name for a text belonging to the feature at `at`. Plain names come from the
// evaluated parameters. A reference takes the bound value if the field is bound, the formula's
// value if it is a sketch dimension with a formula, and otherwise the stored number. A bound value
// not yet known is reported through `missing`.
params::QuantityResult BoundNumbers::answer(std::string_view name, std::size_t at, std::optional<Key>& missing) {
  const auto ref = params::feature_ref(name);
  if (!ref) {
    const auto it = quantities_.find(name);
    if (it == quantities_.end()) return std::unexpected("unknown parameter " + std::string(name));
    return it->second;
  }
  const auto& [id, field] = *ref;
  const auto j = index_of(id);
  // The feature itself is excluded as well as later ones: a text at position 2 can read positions
  // 0 and 1. `settle` depends on this to terminate.
  if (!j || *j >= at)
    return std::unexpected(fmt::format("#{}.{} must be the value of a feature before this one", id, field));
  const feature::Feature& f = state_.features[*j];
  const auto fields = f.kind.fields();
  const auto* slot = field_named(fields, field);
  if (slot == nullptr) {
    const std::string label = f.name.empty() ? std::string(f.kind.info().label) : f.name;
    return std::unexpected(fmt::format("{} has no value {}", label, field));
  }
  // The number stored in the feature may predate the current parameters, so a bound field is never
  // answered from it.
  if (f.bindings.contains(field)) {
    Key key{*j, field};
    if (const auto k = known_.find(key); k != known_.end()) return k->second;
    missing = std::move(key);
    return std::unexpected(std::string());  // a stand-in: the caller evaluates the field first
  }
  double value = slot->value;
  const auto* sketch = f.kind.as<SketchKind>();
  const auto constraint = dimension_slot_id(field);
  if (sketch != nullptr && sketch->sketch && constraint) {
    // A dimension's formula is evaluated anew against the current parameters, for the same reason:
    // the stored number may be older than they are.
    if (const auto* formula = sketch->sketch->expressions.get(*constraint)) {
      const auto* c = sketch->sketch->constraints.get(*constraint);
      // A formula whose constraint is not found is read as a length.
      const bool angle = c != nullptr && c->as<ombric_sketch::model::Constraint::Angle>() != nullptr;
      const auto v = formula_value(state_.meta.units, angle, *formula, quantities_);
      if (!v) return std::unexpected(v.error());
      value = *v;
    }
  }
  return as_quantity(value, slot->unit);
}

// One pass over a text. If `missing` is set afterwards, the returned error is only the
// placeholder, so callers must test `missing` before using the value.
params::QuantityResult BoundNumbers::once(std::string_view text, std::size_t at, std::optional<Key>& missing) {
  const params::Lookup lookup = [this, at, &missing](std::string_view name) { return answer(name, at, missing); };
  return params::eval_quantity(text, lookup, unit_);
}

// Works off an explicit stack instead of recursing, so a long chain of references does not deepen
// the call stack. If #3.h reads #2.h and that reads #1.h, the three are stacked in that order;
// #1.h is settled first, then #2.h is tried again, then #3.h.
void BoundNumbers::settle(Key key) {
  std::vector<Key> stack;
  stack.push_back(std::move(key));
  while (!stack.empty()) {
    if (known_.contains(stack.back())) {
      stack.pop_back();
      continue;
    }
    const auto [at, slot] = stack.back();
    const auto& bindings = state_.features[at].bindings;
    const auto text = bindings.find(slot);
    // Keys come from `answer`, which has just seen the binding, or from `slot`, whose caller must
    // pass a bound slot.
    if (text == bindings.end()) base::panic("bound-number lookup: " + slot + " is not bound");
    std::optional<Key> missing;
    // A pass reports one missing value, so a text with two unsettled references is evaluated three
    // times: once for each of them and once to finish.
    auto value = once(text->second, at, missing);
    if (missing) {
      // References point to earlier features only, so the stack cannot cycle.
      stack.push_back(std::move(*missing));
      continue;
    }
    // Errors are remembered like values, so a failing binding is worked out once and each reader
    // gets the same error.
    known_.emplace(std::move(stack.back()), std::move(value));
    stack.pop_back();
  }
}

// Evaluates a text that need not belong to the State. Each round settles one more referenced value
// until none is missing. The text's own result is not remembered, since it has no key.
params::QuantityResult BoundNumbers::evaluate(std::string_view text, std::size_t at) {
  while (true) {
    std::optional<Key> missing;
    auto value = once(text, at, missing);
    if (!missing) return value;
    settle(std::move(*missing));
  }
}

params::QuantityResult BoundNumbers::slot(std::size_t at, const std::string& slot) {
  Key key{at, slot};
  if (const auto k = known_.find(key); k != known_.end()) return k->second;
  // The key is passed as a copy because it is needed again for the read below.
  settle(key);
  return known_.at(key);
}

// Compares what the evaluated quantities depend on: the parameters, the configurations with the
// active one, and the unit. Other differences between the two States do not count.
bool same_parameters(const State& a, const State& b) {
  return a.params == b.params && a.configs == b.configs && a.active_config == b.active_config &&
         a.meta.units == b.meta.units;
}

namespace {

// A '#' anywhere in a binding's text counts as a reference, without parsing it.
bool reads_features(const feature::Feature& f) {
  return std::ranges::any_of(f.bindings, [](const auto& b) { return b.second.find('#') != std::string::npos; });
}

// Settles the feature at i; true when its kind or name changed.
bool settle_one(State& state, BoundNumbers& numbers, std::size_t i, const feature::Feature& f, bool every_name) {
  bool changed = false;
  if (!f.bindings.empty()) {
    // A failing binding keeps the numbers last settled; the rebuild reports it.
    auto kind = bound_kind_of(numbers, i, f, true);
    // Equal kinds are not written back. A write would count as a change and may replace the list's
    // node, which would defeat the address comparison in `settle_state`.
    if (kind && *kind && !(**kind == f.kind)) {
      state.features.edit(i).kind = std::move(**kind);
      changed = true;
    }
  }
  // Reads the feature through the State again, because the edit above may have replaced the node
  // that `f` refers to.
  if ((changed || every_name) && state.features[i].name_unsettled(nullptr)) {
    state.features.edit(i).settle_name_after(nullptr);
    changed = true;
  }
  return changed;
}

params::Quantities quantities_of(const State& state) {
  return params::evaluate_quantities(*state.effective_params(), feature::mm_per_unit(state.meta.units));
}

}  // namespace

// Settles features from first to last and reports the lowest changed position, whether any feature
// is bound and whether any text reads another feature. With `every_name`, unbound features are
// visited too, for their names. `settled` may be null, and then nothing is skipped.
Settled settle_state(State& state, bool every_name, const State* settled) {
  Settled out;
  for (const auto& f : state.features) {
    out.bound = out.bound || !f.bindings.empty();
    out.refs = out.refs || reads_features(f);
  }
  // With nothing bound and no names asked for, the parameters are not evaluated at all.
  if (!out.bound && !every_name) return out;
  params::Quantities quantities;
  if (out.bound) quantities = quantities_of(state);
  BoundNumbers numbers(state, quantities);
  // A feature carried unchanged from a settled State with the same parameters, whose texts read no other
  // feature, would settle to what it holds.
  const bool same = settled != nullptr && same_parameters(*settled, state);
  // Recognises an unchanged feature by its address, which it shares with the settled State. The
  // neighbouring positions cover one insertion or removal: after an insertion at 0, the feature
  // now at 4 was at 3 before. A feature shifted further is simply settled again.
  const auto carried = [&](std::size_t i, const feature::Feature& f) {
    if (!same || reads_features(f)) return false;
    const auto& before = settled->features;
    return (i < before.size() && &before[i] == &f) || (i > 0 && i - 1 < before.size() && &before[i - 1] == &f) ||
           (i + 1 < before.size() && &before[i + 1] == &f);
  };
  auto it = state.features.begin();
  for (std::size_t i = 0; it != state.features.end(); ++it, ++i) {
    const feature::Feature& f = *it;
    if ((f.bindings.empty() && !every_name) || carried(i, f)) continue;
    if (settle_one(state, numbers, i, f, every_name)) {
      out.first = std::min(out.first, i);
      it = state.features.iterator_at(i);  // writing may replace the list's nodes
    }
  }
  return out;
}

// Visits only the given positions, and settles a name only where the kind changed. `bound` is set
// for any non-empty list without looking at the bindings, and `refs` speaks for the listed
// features alone.
Settled settle_some(State& state, std::span<const std::size_t> indices) {
  Settled out;
  if (indices.empty()) return out;
  out.bound = true;
  const auto quantities = quantities_of(state);
  BoundNumbers numbers(state, quantities);
  for (const std::size_t i : indices) {
    const feature::Feature& f = state.features[i];
    // Taken before settling, since a write in `settle_one` may replace the node behind `f`.
    out.refs = out.refs || reads_features(f);
    if (settle_one(state, numbers, i, f, false)) out.first = std::min(out.first, i);
  }
  return out;
}

// Reads slots such as "d12" or "d+12" as constraint 12. A bare "d" has no digits and "depth" fails
// at its second letter, so both are ordinary field names.
std::optional<std::uint64_t> dimension_slot_id(std::string_view slot) {
  if (slot.empty() || slot[0] != 'd') return std::nullopt;
  slot.remove_prefix(1);
  if (!slot.empty() && slot[0] == '+') slot.remove_prefix(1);
  if (slot.empty()) return std::nullopt;
  std::uint64_t id = 0;
  for (const char c : slot) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // An oversized number is refused before it can wrap round to the id of some other constraint.
    if (id > (UINT64_MAX - d) / 10) return std::nullopt;
    id = id * 10 + d;
  }
  return id;
}

// The flag says whether the constraint exists in that feature's sketch. The number is meaningful
// only when the flag is true: it is 0 for a slot of another form, but is also filled in when the
// constraint was not found.
std::pair<bool, std::uint64_t> sketch_dimension(const FeatureList& features, std::uint64_t id, std::string_view slot) {
  const auto constraint = dimension_slot_id(slot);
  if (!constraint) return {false, 0};
  for (const auto& f : features) {
    if (f.id != id) continue;
    const auto* sketch = f.kind.as<SketchKind>();
    const bool found = sketch != nullptr && sketch->sketch && sketch->sketch->constraints.contains(*constraint);
    return {found, *constraint};
  }
  return {false, *constraint};
}

// Gives nothing both for an unknown name and for a parameter whose evaluation failed.
std::optional<double> Part::feature_value(const params::Values& values, std::string_view name) {
  const auto it = values.find(name);
  if (it == values.end() || !it->second) return std::nullopt;
  return *it->second;
}

// A sketch dimension keeps its formula inside the sketch, while any other slot keeps its text in
// the feature's bindings. Both routes change a copy of the State and commit it last, so a refusal
// leaves the part as it was.
Done Part::bind(std::uint64_t id, std::string_view slot, std::string_view text) {
  if (auto refusal = multi_line(text)) return std::unexpected(std::move(*refusal));
  if (const auto [dimension, constraint] = sketch_dimension(state.features, id, slot); dimension) {
    const auto values = param_values();
    const auto at = index(id);
    if (!at) return std::unexpected(at.error());
    State next = state;
    auto* sketch = next.features.edit(*at).kind.as<SketchKind>();
    if (sketch == nullptr || !sketch->sketch) return std::unexpected(not_a_sketch(id));
    const auto unit = state.meta.units;
    // The sketch gets a callback that evaluates the formula with the part's parameters and unit,
    // reading it as an angle or a length according to the kind of dimension.
    auto done = sketch->sketch->set_expression_with(
        constraint, text, [&](std::string_view formula, ombric_sketch::value::DimensionKind kind) {
          return formula_value(unit, kind == ombric_sketch::value::DimensionKind::Angle, formula, values);
        });
    if (!done) return std::unexpected(std::move(done.error()));
    commit(std::move(next));
    return {};
  }
  // Checks the text with every name standing for 1, so a text that fails even then is refused
  // before any feature is looked up.
  if (auto error = params::check(text)) return std::unexpected(std::move(*error));
  const auto at = index(id);
  if (!at) return std::unexpected(at.error());
  const feature::Feature& f = state.features[*at];
  const auto quantities = param_quantities();
  BoundNumbers numbers(state, quantities);
  // An evaluation error does not refuse the binding: it fails at settling until its names exist.
  if (const auto q = numbers.evaluate(text, *at)) {
    const auto fields = f.kind.fields();
    // A slot without a field is not refused at this point; the trial below deals with it.
    if (const auto* field = field_named(fields, slot)) {
      if (auto why = fits(field->unit, q->dim)) return std::unexpected(binding_sentence(slot, text, *why));
    }
  }
  // Sets 1 on a throwaway copy to learn whether the slot accepts a number at all, since the
  // evaluation above may have failed and left that untested.
  feature::FeatureKind trial = f.kind;
  if (auto error = trial.set_field(slot, 1.0)) return std::unexpected(std::move(*error));
  State next = state;
  // Binding a slot again replaces its earlier text.
  next.features.edit(*at).bindings.insert_or_assign(std::string(slot), std::string(trim(text)));
  commit(std::move(next));
  return {};
}

// Removes only the formula or the binding. The number last settled stays in the feature as an
// ordinary value.
Done Part::unbind(std::uint64_t id, std::string_view slot) {
  const auto at = index(id);
  if (!at) return std::unexpected(at.error());
  State next = state;
  // The slot is looked up in `state` and edited in `next`; the position holds for both because the
  // copy has the same features.
  if (const auto [dimension, constraint] = sketch_dimension(state.features, id, slot); dimension) {
    auto* sketch = next.features.edit(*at).kind.as<SketchKind>();
    if (sketch == nullptr || !sketch->sketch) return std::unexpected(not_a_sketch(id));
    auto& formulas = sketch->sketch->expressions;
    if (!formulas.contains(constraint)) return std::unexpected(std::string(slot) + " has no expression");
    formulas.retain([c = constraint](std::uint64_t key, const std::string&) { return key != c; });
  } else {
    if (!state.features[*at].bindings.contains(std::string(slot)))
      return std::unexpected(std::string(slot) + " is not bound to a parameter");
    next.features.edit(*at).bindings.erase(std::string(slot));
  }
  commit(std::move(next));
  return {};
}

// A feature without bindings is handed back without being copied. Otherwise the numbers are set on
// a copy, leaving the given feature as it is. Its own texts are evaluated directly, not through
// the memo, while references to earlier features are answered from the part's State.
std::expected<BoundFeature, FeatureError> Part::bound(std::size_t index, const feature::Feature& feature,
                                                      const params::Quantities& quantities) const {
  if (feature.bindings.empty()) return BoundFeature::borrow(feature);
  BoundNumbers numbers(state, quantities);
  auto kind = bound_kind_of(numbers, index, feature, false);
  if (!kind) return std::unexpected(std::move(kind.error()));
  feature::Feature copy = feature;
  // The inner optional is empty only for a feature without bindings, which has already returned
  // above, so both dereferences hold.
  copy.kind = std::move(**kind);
  return BoundFeature::own(std::move(copy));
}

// Visits every feature, with no settled State to compare against. `first_changed` can only move
// towards the front, so an earlier change already noted is kept.
void Part::settle_bindings() { first_changed = std::min(first_changed, settle_state(state, true).first); }

}  // namespace ombric_part::part
