// The part's parameters: setting, renaming with every use, removing, key flags, evaluation in the part's
// context and the lists of where each is used.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <utility>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part/bound_numbers.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

std::string no_parameter(std::string_view name) { return "there is no parameter called " + std::string(name); }

// The refusal of a name a parameter cannot take, if any.
std::optional<std::string> refused_param_name(std::string_view name) {
  if (!params::is_name(name))
    return std::string(name) + " is not a valid parameter name: start with a letter, then letters, digits or _";
  if (params::reserved(name)) return std::string(name) + " is a function or unit name; pick another parameter name";
  return std::nullopt;
}

// Folds just the letters A to Z and compares other bytes as they are, so "Width" matches "wIDTH"
// while accented letters must be identical.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

// Each text of the map rewritten from `old` to `new_`; the entry `old` moved to `new_` first.
void rename_in(params::Params& texts, std::string_view old, std::string_view new_) {
  if (const auto it = texts.find(old); it != texts.end()) {
    // The text is moved out before the entry is erased, since erasing destroys it. An entry
    // already under the new name is replaced.
    std::string text = std::move(it->second);
    texts.erase(it);
    texts.insert_or_assign(std::string(new_), std::move(text));
  }
  for (auto& [name, text] : texts) text = params::rename(text, old, new_);
}

// Goes by the names that params::names finds in the text instead of searching for a substring, so
// a longer name that merely contains this one is not taken for it.
bool reads(std::string_view text, std::string_view name) {
  const auto read = params::names(text);
  return std::ranges::find(read, name) != read.end();
}

}  // namespace

// Nothing is cached here: each call evaluates the effective texts again, with the part's own
// length unit as the scale.
params::Quantities Part::param_quantities() const {
  return params::evaluate_quantities(*state.effective_params(), feature::mm_per_unit(state.meta.units));
}

params::Values Part::param_values() const {
  return params::evaluate(*state.effective_params(), feature::mm_per_unit(state.meta.units));
}

// The change is made on a copy of the state and committed at the end, so a refusal at any step
// leaves the part as it was. The other editing methods here work the same way.
Done Part::set_param(std::string_view name, std::string_view text) {
  if (auto refusal = refused_param_name(name)) return std::unexpected(std::move(*refusal));
  if (auto refusal = multi_line(text)) return std::unexpected(std::move(*refusal));
  State next = state;
  next.params.insert_or_assign(std::string(name), std::string(trim(text)));
  // The base texts, not the active configuration's; other parameters that now fail do not refuse it.
  auto values = params::evaluate_quantities(*next.params, feature::mm_per_unit(next.meta.units));
  // The new text must evaluate by itself. The lookup is not checked, as the name was inserted
  // above and the evaluation is relied on to give a result for each text.
  if (auto& own = values.find(name)->second; !own) return std::unexpected(std::move(own.error()));
  commit(std::move(next));
  return {};
}

Done Part::rename_param(std::string_view old_name, std::string_view new_name) {
  if (!state.params.contains(old_name)) return std::unexpected(no_parameter(old_name));
  // An unchanged name succeeds before any check on it and commits nothing.
  if (new_name == old_name) return {};
  if (auto refusal = refused_param_name(new_name)) return std::unexpected(std::move(*refusal));
  for (const auto& [name, text] : state.params) {
    // The parameter's own entry is left out of the comparison, so "width" may become "Width". The
    // same change is refused when another parameter is already called "WIDTH".
    if (name != old_name && same_ignoring_ascii_case(name, new_name))
      return std::unexpected(name + " is taken by another parameter; pick another name");
  }
  State next = state;
  rename_in(next.params.edit(), old_name, new_name);
  // Configurations hold texts of their own that can both define and read the parameter, so they
  // need the same rewrite as the base texts.
  if (!next.configs.empty()) {
    for (auto& [config, values] : next.configs.edit()) rename_in(values, old_name, new_name);
  }
  // The note moves along with its parameter. `insert_or_assign` makes it replace a note still
  // stored under the new name, where a plain insert would keep the old one and drop this.
  if (auto note = next.param_notes.extract(std::string(old_name))) {
    note.key() = std::string(new_name);
    next.param_notes.insert_or_assign(std::move(note.key()), std::move(note.mapped()));
  }
  for (std::size_t i = 0; i < next.features.size(); ++i) {
    // Only features whose texts change are written, so the others stay shared.
    const feature::Feature& f = next.features[i];
    const auto* sketch = f.kind.as<feature::FeatureKind::Sketch>();
    // A text counts as changed when rewriting it would give a different string, so this test
    // cannot disagree with the rewriting below.
    const auto changes = [&](const std::string& text) { return params::rename(text, old_name, new_name) != text; };
    const bool bound = std::ranges::any_of(f.bindings, [&](const auto& b) { return changes(b.second); });
    const bool formulas =
        sketch != nullptr && sketch->sketch && std::ranges::any_of(sketch->sketch->expressions.values, changes);
    if (!bound && !formulas) continue;
    // From here on the writable feature is used. The sketch is fetched from it again because
    // `sketch` and `f` were taken before the edit and are read-only.
    feature::Feature& edited = next.features.edit(i);
    for (auto& [slot, text] : edited.bindings) text = params::rename(text, old_name, new_name);
    if (auto* s = edited.kind.as<feature::FeatureKind::Sketch>(); s != nullptr && s->sketch) {
      for (auto& text : s->sketch->expressions.values) text = params::rename(text, old_name, new_name);
    }
  }
  commit(std::move(next));
  return {};
}

// Removes the base text and the note. Texts that read the name and values in configurations are
// not touched or checked; param_usage tells which ones read it.
Done Part::remove_param(std::string_view name) {
  if (!state.params.contains(name)) return std::unexpected(no_parameter(name));
  State next = state;
  next.param_notes.erase(std::string(name));
  // The call to edit() is evaluated before the argument, so the iterator comes from the very map
  // it is erased from.
  next.params.edit().erase(next.params->find(name));
  commit(std::move(next));
  return {};
}

Done Part::set_param_key(std::string_view name, bool key) {
  if (!state.params.contains(name)) return std::unexpected(no_parameter(name));
  State next = state;
  auto note = next.param_notes.extract(std::string(name));
  if (note) {
    // A note is kept while it says something. Clearing the flag on a note with a comment keeps the
    // comment; clearing it on a note without one drops the whole entry, because the extracted node
    // is not put back.
    if (key || !note.mapped().comment.empty()) {
      note.mapped().key = key;
      next.param_notes.insert(std::move(note));
    }
  } else if (key) {
    next.param_notes.insert_or_assign(std::string(name), ParamNote{"", true});
  }
  commit(std::move(next));
  return {};
}

// The views point at the names stored in the state's notes, so they hold just until those notes
// change. A note whose name has no parameter is passed over.
std::vector<std::string_view> Part::key_params() const {
  std::vector<std::string_view> out;
  for (const auto& [name, note] : state.param_notes) {
    if (note.key && state.params.contains(name)) out.emplace_back(name);
  }
  return out;
}

params::QuantityResult Part::eval_quantity(std::string_view text) const {
  const auto quantities = param_quantities();
  BoundNumbers numbers(state, quantities);
  return numbers.evaluate(text, state.features.size());
}

// Lists one entry per use, in feature order, so a feature that reads the parameter in two places
// appears twice with different labels or the same one.
std::vector<std::pair<std::uint64_t, std::string>> Part::param_references(std::string_view name) const {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (const auto& f : state.features) {
    for (auto& [label, param] : f.parameter_uses()) {
      if (param == name) out.emplace_back(f.id, std::move(label));
    }
  }
  return out;
}

ParamUsage Part::param_usage(std::string_view name) const {
  ParamUsage usage;
  if (const auto it = state.params.find(name); it != state.params.end()) {
    usage.uses = params::names(it->second);
    const auto [first, last] = std::ranges::unique(usage.uses);
    usage.uses.erase(first, last);
  }
  const auto look = [&](const params::Params& texts) {
    for (const auto& [key, text] : texts) {
      // A text that reads its own name is not listed as a user of itself.
      if (key != name && reads(text, name)) usage.used_by.push_back(key);
    }
  };
  look(state.params);
  for (const auto& [config, values] : state.configs) look(values);
  // `unique` drops only neighbours that are equal, so the sort has to come first. A parameter that
  // reads the name in the base texts and in two configurations is collected three times and listed
  // once.
  std::ranges::sort(usage.used_by);
  const auto [first, last] = std::ranges::unique(usage.used_by);
  usage.used_by.erase(first, last);
  usage.features = param_references(name);
  return usage;
}

std::vector<std::string> Part::unused_params() const {
  // One pass over every text: a name is used when a text under another key, or a feature, reads it.
  std::set<std::string, std::less<>> used;
  const auto look = [&](const params::Params& texts) {
    for (const auto& [key, text] : texts) {
      for (auto& read : params::names(text)) {
        if (read != key) used.insert(std::move(read));
      }
    }
  };
  look(state.params);
  for (const auto& [config, values] : state.configs) look(values);
  for (const auto& f : state.features) {
    for (auto& [label, param] : f.parameter_uses()) used.insert(std::move(param));
  }
  // A name read just by another unused parameter still counts as used. If b reads a and nothing
  // reads b, the list holds b alone, and a joins it after b is removed. The order is that of the
  // parameter map.
  std::vector<std::string> out;
  for (const auto& [name, text] : state.params) {
    if (!used.contains(name)) out.push_back(name);
  }
  return out;
}

}  // namespace ombric_part::part
