// Edits of a part's parameter table: new names and values, changes and their sentences, writes into the
// table or the active configuration, and what a parameter drives.
#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "base/white_space.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "units.hpp"

namespace tarnel_fe::engine::params {

namespace pp = ombric_part::params;
using ombric_part::part::Part;

namespace {

// Any count but one takes a plain "s", so zero gives "0 features"; only nouns with a regular
// plural fit here.
std::string counted(std::size_t n, std::string_view noun) {
  return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

// The new text of a change sentence: the value, or the formula with its value.
std::string new_text(ombric_part::feature::LengthUnit unit, Kind k, std::optional<std::string_view> formula,
                     double value) {
  std::string shown_value = shown(unit, k, value).display();
  // A formula in which pp::names finds nothing is shown as its value alone; only one that refers
  // to names is written out, with the value in parentheses after it.
  if (formula && !pp::names(*formula).empty()) return shown_formula(*formula) + " (" + shown_value + ")";
  return shown_value;
}

}  // namespace

// The checks run in order and the first failure is the sentence returned, so a name already in the
// table is reported as taken before its spelling is looked at.
Done new_name(const Part& part, std::string_view name) {
  if (name.empty()) return std::unexpected(std::string("Name the parameter first"));
  if (part.state.params->contains(name))
    return std::unexpected(std::string(name) + " \u00b7 that name is taken \u00b7 pick another");
  if (!pp::is_name(name))
    return std::unexpected("\u201c" + std::string(name) +
                           "\u201d \u00b7 a name starts with a letter or _ and has only letters, digits and _");
  if (pp::reserved(name))
    return std::unexpected(std::string(name) + " \u00b7 that is a function or unit name \u00b7 pick another");
  return {};
}

// Checks a new parameter and words its sentence without touching the part, which is const here.
// The caller gets the text to store and still has to write it.
std::expected<Added, std::string> added(const Part& part, std::string_view name, std::string_view text) {
  if (auto ok = new_name(part, name); !ok) return std::unexpected(std::move(ok.error()));
  if (base::trim(text).empty()) return std::unexpected(std::string("Type its value: a number with its unit, or a formula"));
  // The kinds are tried as Length, then Angle, then Any, and the first that accepts the text wins.
  // The Length error stays in stored until another kind succeeds, so text that no kind accepts is
  // refused with the message for a length.
  auto stored = entry_as(part, name, text, Kind::Length);
  if (!stored) {
    for (const Kind k : {Kind::Angle, Kind::Any}) {
      if (auto other = entry_as(part, name, text, k)) {
        stored = std::move(other);
        break;
      }
    }
  }
  if (!stored) return std::unexpected(std::move(stored.error()));
  const auto value = part.eval_quantity(*stored);
  if (!value) return std::unexpected(value.error());
  std::string shown_value;
  if (!pp::names(*stored).empty()) {
    shown_value = shown_formula(*stored);
  } else {
    // The evaluator works in document units while shown takes millimetres or degrees, hence the
    // conversion: in a centimetre document a length of 2 is passed on as 20.
    shown_value =
        shown(part.state.meta.units, units::kind_of(*value), units::to_grammar(*value, units::factor_of(part)))
            .display();
  }
  return Added{*stored, std::string(name) + " = " + shown_value};
}

// Equal text, ignoring outer white space, settles it at once. Otherwise both sides must evaluate
// to the same dimension and nearly the same value, and neither may refer to a parameter.
bool unchanged(const Part& part, std::string_view name, std::string_view formula) {
  if (const auto now = expr_now(part.state, name); now && base::trim(*now) == base::trim(formula)) return true;
  const auto values = part.param_quantities();
  const auto current = values.find(name);
  if (current == values.end() || !current->second) return false;
  const auto next = part.eval_quantity(formula);
  if (!next || current->second->dim != next->dim) return false;
  const double a = current->second->value, b = next->value;
  // The tolerance is relative: 1000 and 1000.0000005 count as equal, while 0 and 1e-12 do not.
  // Written as a negated <=, the test also treats a NaN as a change.
  if (!(std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)))) return false;
  // Equal numbers are not enough once a reference is involved: replacing a formula that gives 20
  // with a plain 20 cuts its link to the other parameter, so that is a change.
  return part.param_usage(name).uses.empty() && pp::names(formula).empty();
}

// Gives no sentence, rather than an error, when the parameter is unknown, has no value now, or the
// new formula does not evaluate.
std::optional<std::string> step(const Part& part, std::string_view name, std::string_view formula) {
  const auto values = part.param_quantities();
  const auto current = values.find(name);
  if (current == values.end() || !current->second) return std::nullopt;
  const auto next = part.eval_quantity(formula);
  if (!next) return std::nullopt;
  const double factor = units::factor_of(part);
  return change(part, name, formula, units::kind_of(*current->second), units::to_grammar(*current->second, factor),
                units::to_grammar(*next, factor));
}

// Both values must already be in millimetres or degrees, as step converts them; nothing is
// converted here.
std::string change(const Part& part, std::string_view name, std::optional<std::string_view> formula, Kind kind,
                   double old_value, double new_value) {
  const auto unit = part.state.meta.units;
  return std::string(name) + " " + shown(unit, kind, old_value).text + " \u2192 " +
         new_text(unit, kind, formula, new_value);
}

// Without an active configuration the formula goes into the table itself. Otherwise it becomes an
// override in that configuration; one with no entry yet starts from an empty set.
Done write(Part& part, std::string_view name, std::string_view formula) {
  if (!part.state.active_config) return part.set_param(name, formula);
  const std::string& config = *part.state.active_config;
  pp::Params overrides;
  if (const auto it = part.state.configs->find(config); it != part.state.configs->end()) overrides = it->second;
  // A plain insert would keep an existing override and lose the edit. The other overrides are
  // carried along so that set_config receives the full list.
  overrides.insert_or_assign(std::string(name), std::string(formula));
  std::vector<std::pair<std::string, std::string>> pairs(overrides.begin(), overrides.end());
  return part.set_config(config, pairs);
}

std::optional<std::string> stays(const Part& part, std::string_view name) {
  auto value = value_text(part, name);
  if (!value) return std::nullopt;
  return std::string(name) + " stays " + *value;
}

std::optional<std::string> set_to(const Part& part, std::string_view name) {
  auto value = value_text(part, name);
  if (!value) return std::nullopt;
  return std::string(name) + " = " + *value;
}

// Searches breadth first through the parameters that use this one. If w is used only by h, and h
// by feature 7, then driven for w gives 7. Features come in the order they are found.
std::vector<std::uint64_t> driven(const Part& part, std::string_view name) {
  std::vector<std::uint64_t> out;
  std::set<std::uint64_t> found;
  std::vector<std::string> queue{std::string(name)};
  // Marking names when they are queued visits a parameter reached by two paths once, and ends the
  // search even if references form a loop.
  std::set<std::string, std::less<>> queued{std::string(name)};
  // The queue grows inside the loop, so it is walked by index; push_back could invalidate
  // iterators.
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const auto usage = part.param_usage(queue[next]);
    for (const auto& [id, field] : usage.features) {
      if (found.insert(id).second) out.push_back(id);
    }
    for (const std::string& user : usage.used_by) {
      if (queued.insert(user).second) queue.push_back(user);
    }
  }
  return out;
}

// Features reached through other parameters count too, as in "drives 3 features in 1 part". Only
// when there are none does the sentence fall back to the parameters that use this one directly.
std::optional<std::string> drives(const Part& part, std::string_view name) {
  if (const auto features = driven(part, name); !features.empty()) {
    const auto parts = driven_parts(part, name);
    return "drives " + counted(features.size(), "feature") + " in " + counted(parts.size(), "part");
  }
  const auto users = part.param_usage(name).used_by;
  if (users.empty()) return std::nullopt;
  if (users.size() == 1) return users.front() + " follows it";
  return counted(users.size(), "parameter") + " follow it";
}

// Starts from the driven features, adds their children at every depth, then gathers the bodies
// those features made or changed.
std::vector<ombric_part::feature::BodyKey> driven_parts(const Part& part, std::string_view name) {
  std::vector<std::uint64_t> ids = driven(part, name);
  // Seeding the set with the driven features keeps one that is also a child of another from being
  // listed twice.
  std::set<std::uint64_t> listed(ids.begin(), ids.end());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (const std::uint64_t child : part.children(ids[i])) {
      if (listed.insert(child).second) ids.push_back(child);
    }
  }
  std::vector<ombric_part::feature::BodyKey> out;
  std::set<ombric_part::feature::BodyKey> taken;
  for (const std::uint64_t id : ids) {
    const auto at = part.state.find(id);
    // The results can be shorter than the feature list; a feature without a result adds no bodies.
    if (!at || *at >= part.results.size()) continue;
    const auto& result = part.results[*at];
    for (const auto* list : {&result.new_keys, &result.changed_keys}) {
      for (const auto& key : *list) {
        // A body made by one feature and changed by a later one is counted once.
        if (taken.insert(key).second) out.push_back(key);
      }
    }
  }
  return out;
}

}  // namespace tarnel_fe::engine::params
