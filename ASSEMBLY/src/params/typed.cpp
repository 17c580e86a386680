// Design parameters as an assembly sees them, and the reading of values typed for mates.
#include <algorithm>
#include <charconv>
#include <numbers>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/params.hpp"
#include "scan.hpp"

namespace ombric_assembly::assembly {

namespace {

using params::DesignParam;

// ASCII letters folded, every other byte compared as it is.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Setting bit 0x20 turns "A" (0x41) into "a" (0x61). The letter test is needed because the bit
  // would change other bytes too.
  const auto lower = [](char c) { return base::is_ascii_letter(c) ? static_cast<char>(c | 0x20) : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

std::vector<std::string> params_of_design(const std::vector<DesignParam>& ds, std::string_view design) {
  std::vector<std::string> out;
  for (const auto& d : ds)
    if (d.design == design) out.push_back(d.param);
  return out;
}

constexpr std::string_view DOT = "\u00b7";

// Calls f(record, design name) for every taken record whose file is placed, in record order.
template <class F>
void each_named_param(const std::optional<params::Taken>& taken, const State& in, F&& f) {
  if (!taken) return;
  // Labels are worked out from the state passed in, so the same taken records can be read under
  // another state's names.
  const auto names = in.design_names();
  // Records come grouped by file: look a file up once per run.
  const std::pair<std::string, std::string>* named = nullptr;
  for (const auto& p : taken->params) {
    // A run of records for one file costs one search. For a file that isn't placed the pointer
    // stays null, so its records are skipped. The pointer is good for the whole loop because
    // `names` doesn't change.
    if (named == nullptr || named->first != p.file) {
      const auto it = std::ranges::find(names, p.file, &std::pair<std::string, std::string>::first);
      named = it == names.end() ? nullptr : &*it;
    }
    if (named != nullptr) f(p, named->second);
  }
}

// design_values_in kept to the references of one formula: the same entries for every key looked up.
params::Quantities design_values_for(const std::optional<params::Taken>& taken, const State& in,
                                     std::span<const params::QualifiedRef> refs) {
  // Cost follows the references in the formula, not all design parameters. The keys are the
  // references as written, which is the form with_designs looks up.
  params::Quantities out;
  if (refs.empty()) return out;
  // Each reference split at its dot once; the references of one design found once per run of its records.
  std::vector<std::pair<std::string_view, std::string_view>> split;
  for (const auto& ref : refs) {
    const std::string_view text = ref.text;
    const auto dot = text.find('.');
    split.emplace_back(text.substr(0, dot), text.substr(dot + 1));
  }
  std::vector<std::size_t> of_design;
  const char* current = nullptr;
  each_named_param(taken, in, [&](const DesignParam& p, std::string_view design) {
    // Compares addresses, not text: each_named_param passes the same label string for a whole run,
    // so a new address means another design and the list of its references is rebuilt.
    if (design.data() != current) {
      current = design.data();
      of_design.clear();
      for (std::size_t i = 0; i < split.size(); ++i)
        if (split[i].first == design) of_design.push_back(i);
    }
    for (const auto i : of_design) {
      if (split[i].second == p.param) {
        // Assigning, and not merely inserting, lets a later record of the same key win, as
        // design_values_in does.
        out.insert_or_assign(refs[i].text, p.value);
        // A reference written twice has the same key both times, so one entry serves both.
        break;
      }
    }
  });
  return out;
}

}  // namespace

// Returns copies of the taken records with `design` and `qualified` filled in from the labels of
// the given state.
std::vector<params::DesignParam> Assembly::design_params_in(const State& in) const {
  std::vector<DesignParam> out;
  if (taken) out.reserve(taken->params.size());
  each_named_param(taken, in, [&out](const DesignParam& p, std::string_view design) {
    auto& d = out.emplace_back(p);
    d.design = design;
    d.qualified = fmt::format("{}.{}", design, p.param);
  });
  return out;
}

params::Quantities Assembly::design_values_in(const State& in) const {
  // In record order a later record of one key replaces an earlier one, as in key order after a stable sort.
  params::Quantities out;
  each_named_param(taken, in, [&out](const DesignParam& p, std::string_view design) {
    out.insert_or_assign(fmt::format("{}.{}", design, p.param), p.value);
  });
  return out;
}

// Tries the closest guess first: the whole reference in other letter case, then the design alone,
// then an unknown design, and last a known design without that parameter. "plate.width" is
// answered with "Did you mean Plate.Width?". It also takes a bare design name, which read_typed
// passes for a dangling dot.
std::string Assembly::no_design_param(std::string_view reference) const {
  const auto ds = design_params_in(state);
  const auto dot = reference.find('.');
  const auto design = reference.substr(0, dot);
  const auto param = dot == std::string_view::npos ? std::string_view{} : reference.substr(dot + 1);
  for (const auto& d : ds)
    if (same_ignoring_ascii_case(d.qualified, reference)) return fmt::format("Did you mean {}?", d.qualified);
  for (const auto& d : ds)
    if (d.design != design && same_ignoring_ascii_case(d.design, design))
      return fmt::format("Did you mean {}? It has {}", d.design, params::a_few(params_of_design(ds, d.design)));
  const auto has = params_of_design(ds, design);
  if (has.empty() && ds.empty()) return fmt::format("No placed design is called {}", design);
  if (has.empty())
    return fmt::format("No placed design is called {} {} a design's parameter is written Design.Parameter, as {}",
                       design, DOT, ds.front().qualified);
  return fmt::format("{} has no parameter {} {} it has {}", design, param, DOT, params::a_few(has));
}

// Changes nothing in the assembly; the entry returned says what would be stored, defined and
// replaced. The steps run from the form of the text to its value, so the first message is about
// the most basic mistake.
std::expected<params::ValueEntry, std::string> Assembly::read_typed(std::uint8_t kind,
                                                                    std::span<const std::uint64_t> mates,
                                                                    std::string_view text) const {
  namespace pp = ombric_part::params;
  // 1. "Name = formula" or a formula, after any leading "=".
  auto typed = base::trim(text);
  while (!typed.empty() && typed.front() == '=') typed.remove_prefix(1);
  typed = base::trim(typed);
  std::optional<std::string_view> name;
  std::string_view raw = typed;
  // Splits at the first "=" left after the leading ones are removed: "= w = 12" gives the name "w"
  // and the formula "12", while "= 12" gives no name at all.
  if (const auto eq = typed.find('='); eq != std::string_view::npos) {
    name = base::trim(typed.substr(0, eq));
    raw = base::trim(typed.substr(eq + 1));
  }
  auto checked = params::check_expr(raw);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::string formula = std::move(*checked);

  // Reads the shared values; no configuration's own values are applied.
  const auto scope = state.param_quantities(std::nullopt);
  const auto refs = params::qualified_refs(formula);
  // Only the referenced entries of design_values_in are ever looked up.
  const auto designs = design_values_for(taken, state, refs);

  if (name) {
    if (!pp::is_name(*name))
      return std::unexpected(
          fmt::format("{} can't name a parameter: start with a letter, then letters, digits or _", *name));
    if (pp::reserved(*name))
      return std::unexpected(fmt::format("{} is a function or unit name; pick another name", *name));
    // Assembly parameters are evaluated from the parameter map alone, without design values, so a
    // definition that refers to a design couldn't be worked out later.
    if (!refs.empty())
      return std::unexpected(fmt::format("{} can't follow {} {} type {} in the value itself", *name, refs.front().text,
                                         DOT, refs.front().text));
    // With "Width" present, "width" is refused as too alike, while typing "Width" again is allowed
    // and gives it a new formula.
    for (const auto& [existing, _] : state.params)
      if (existing != *name && same_ignoring_ascii_case(existing, *name))
        return std::unexpected(fmt::format("{} is taken by another parameter; pick another name", existing));
    // Catches a formula that reads its own name directly, such as "w = w + 1". A loop through a
    // second parameter isn't looked for here.
    if (const auto reads = pp::names(formula); std::ranges::find(reads, *name) != reads.end())
      return std::unexpected(
          fmt::format("{} can't follow itself {} type a number, or a formula of other names", *name, DOT));
  }

  // qualified_refs stops after two words, so "Plate.Width.x" would otherwise go on as a reference
  // followed by stray text.
  for (const auto& ref : refs)
    if (ref.end < formula.size() && formula[ref.end] == '.')
      return std::unexpected(
          fmt::format("{} {} a design's parameter is written Design.Parameter, as {}", formula, DOT, ref.text));

  // Must come before the rewrite, which doesn't see "Plate." as a reference and would leave it for
  // the evaluator to complain about.
  if (const auto design = params::scan::dangling_design(formula)) {
    const auto has = params_of_design(design_params_in(state), *design);
    if (has.empty()) return std::unexpected(no_design_param(*design));
    return std::unexpected(fmt::format("{} has {} {} type one after the dot", *design, params::a_few(has), DOT));
  }

  // The error here is just the reference that has no value; no_design_param turns it into a
  // sentence.
  auto rewritten = params::with_designs(formula, scope, designs);
  if (!rewritten) return std::unexpected(no_design_param(rewritten.error()));
  const auto quantity = pp::eval_quantity_with(rewritten->text, rewritten->scope);
  // Taken from the rewritten text, where a design reference shows up under its temporary name and
  // so counts as a name that is used.
  const auto used = pp::names(rewritten->text);
  if (!quantity) {
    // Looks for a name without a value to explain the failure better. If some design has a
    // parameter of that name, as when "Width" is typed for "Plate.Width", the message gives the
    // full form to write.
    const auto missing = std::ranges::find_if(used, [&](const auto& n) { return !rewritten->scope.contains(n); });
    if (missing != used.end()) {
      const auto ds = design_params_in(state);
      const auto owner = std::ranges::find(ds, *missing, &DesignParam::param);
      if (owner != ds.end())
        return std::unexpected(
            fmt::format("{} is {}'s parameter {} write it {}", *missing, owner->design, DOT, owner->qualified));
    }
    // The evaluator saw temporary names, so they are changed back before the user reads its
    // message.
    return std::unexpected(fmt::format("{}: {}", typed, params::named(quantity.error(), rewritten->pairs)));
  }

  // 9. What is stored: a plain number takes the value's unit.
  double value = quantity->value;
  std::string stored;
  // A zero dimension and a missing one both mean a plain number and are folded into one case.
  const auto dim = quantity->dim && *quantity->dim != params::Dim{} ? quantity->dim : std::nullopt;
  if (!dim && kind <= 1) {
    const std::string_view unit = kind == 0 ? "mm" : "deg";
    // "12" is stored as "12 mm", but "2 + 3" as "(2 + 3) mm": without the brackets the unit would
    // attach to the last number alone.
    stored = base::is_plain_decimal(formula) ? fmt::format("{} {}", formula, unit) : fmt::format("({}) {}", formula, unit);
    // Angles are held in radians while a bare number is read as degrees, so 90 becomes about
    // 1.571. A bare length is already in mm and needs no factor.
    if (kind == 1) value *= std::numbers::pi / 180.0;
  } else {
    stored = formula;
    // Anything that carries a dimension must match the kind exactly, so an angle is refused for a
    // length. Kinds above 1 take plain numbers alone.
    const bool fits = kind == 0 ? dim == params::Dim{1, 0} : kind == 1 ? dim == params::Dim{0, 1} : !dim;
    if (!fits)
      return std::unexpected(
          fmt::format("{} is {}; this value takes {}", formula, pp::dim_name(dim), model::value_kind_word(kind)));
  }

  params::ValueEntry entry;
  // A named value is bound to its name, and an unnamed formula that reads names is bound to its
  // stored text, so both can follow later changes. A formula without names leaves the binding
  // unset and gives just a value.
  if (name)
    entry.binding = std::string(*name);
  else if (!used.empty())
    entry.binding = stored;
  // Collects the formulas these mates would lose. One equal to the new binding isn't a loss and is
  // left out.
  for (const auto id : mates) {
    const auto bound = state.mate_exprs.find(id);
    if (bound != state.mate_exprs.end() && bound->second != entry.binding) entry.replaces.push_back(bound->second);
  }
  // Sorting comes first because unique removes only neighbouring duplicates.
  std::ranges::sort(entry.replaces);
  entry.replaces.erase(std::ranges::unique(entry.replaces).begin(), entry.replaces.end());
  if (name) {
    entry.defines.emplace(std::string(*name), std::move(stored));
    // False when the name exists already, in which case `defines` carries a new formula for it.
    entry.is_new = !state.params.contains(*name);
  }
  entry.value = value;
  entry.kind = kind;
  return entry;
}

// One typed text is read once for all the mates, so each must exist, take a value and have the
// same value kind as the first.
std::expected<params::ValueEntry, std::string> Assembly::read_mate_value(std::span<const std::uint64_t> mates,
                                                                         std::string_view text) const {
  if (mates.empty()) return std::unexpected(std::string("pick a mate to give it a value"));
  std::optional<model::ValueKind> first;
  for (const auto id : mates) {
    const auto mate = std::ranges::find(state.mates, id, &model::Mate::id);
    if (mate == state.mates.end()) return std::unexpected(fmt::format("no mate {}", id));
    const auto& info = model::info(mate->kind);
    if (info.value_use == model::ValueUse::None)
      return std::unexpected(fmt::format("a {} mate takes no value", info.title));
    // The first mate sets the kind that the others are compared with.
    if (!first) first = info.value_kind;
    if (info.value_kind != *first)
      return std::unexpected(fmt::format("these mates' values aren't alike: one is {}, another {}",
                                         model::value_kind_word(static_cast<std::uint8_t>(*first)),
                                         model::value_kind_word(static_cast<std::uint8_t>(info.value_kind))));
  }
  // `first` is set by now: the list isn't empty and the loop returns on each failure.
  return read_typed(static_cast<std::uint8_t>(*first), mates, text);
}

}  // namespace ombric_assembly::assembly
