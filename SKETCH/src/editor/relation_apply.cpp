// Applying relations from the selection as one undo step, switching a round's radius and diameter
// dimensions, where a distance meets a circle, and the selection's arcs and group.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/dimension_names.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Constraint;
using model::Entity;
using model::Sketch;

namespace {

constexpr const char* apply_preserved = ". Existing geometry preserved.";
constexpr const char* radial_only = "Only a circle's or an arc's radius or diameter switches.";
constexpr const char* radial_too_long = "Dimension expression is too long.";

// A name the sketch gave the dimension: the role's word followed only by decimal digits.
bool radial_automatic_name(std::string_view name, std::string_view word) {
  if (!name.starts_with(word)) return false;
  // The digits may be absent: for the word "Radius", both "Radius12" and a bare "Radius" pass,
  // while "Radius1a" does not, since all_of holds for an empty rest.
  return std::ranges::all_of(name.substr(word.size()), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// All or nothing: the relations go into a copy that must accept each one, pass the edit check and
// solve. The sketch is replaced only after that, so an early return leaves it as it was.
void Editor::apply_relations(const std::vector<Constraint>& constraints) {
  cancel_gesture();
  refusal.reset();
  Sketch before = sketch;
  Sketch work = before;
  for (const Constraint& c : constraints) {
    // The first refusal ends the call. Relations added earlier in the loop exist only in the copy
    // and vanish with it.
    if (auto added = work.add_constraint(c); !added) {
      status = "Cannot apply: " + added.error() + apply_preserved;
      refuse(RefusalKind::Conflict, {});
      return;
    }
  }
  if (auto guarded = work.validate_user_edit(before); !guarded) {
    status = "Cannot apply: " + guarded.error() + apply_preserved;
    refuse(RefusalKind::Conflict, {});
    return;
  }
  work.rebase_dimension_positions(before);
  solver::SolveReport solved = solver::solve(work, EDIT_ITERATIONS, EDIT_TOLERANCE);
  if (!solved.solved()) {
    status = "Cannot apply: " + solved.message + apply_preserved;
    std::vector<std::uint64_t> named;
    for (const std::uint64_t id : solved.conflicting) {
      // The solver may blame relations that were just added to the copy. Their ids mean nothing in
      // the current sketch, so only ids known before the edit are passed on.
      if (before.constraints.contains(id)) named.push_back(id);
    }
    refuse(RefusalKind::Conflict, std::move(named));
    return;
  }
  // An empty list, or one that changes nothing, adds no undo step but still refreshes the report
  // and the status.
  if (work != before) {
    sketch = std::move(work);
    checkpoint(std::move(before));
  }
  report = std::move(solved);
  status = "Constraint applied.";
}

// Replaces the constraint under its own id, so the expression and name stored for that id stay
// attached. A radius of 5 becomes a diameter of 10, and switching again gives 5.
void Editor::toggle_radial(std::uint64_t dimension) {
  const Constraint* found = sketch.constraints.get(dimension);
  const auto* radius = found != nullptr ? found->as<Constraint::Radius>() : nullptr;
  const auto* diameter = found != nullptr ? found->as<Constraint::Diameter>() : nullptr;
  // A diameter is accepted as it stands; a radius must also belong to an entity that resolves to a
  // round.
  if ((radius == nullptr || !sketch.round(radius->entity)) && diameter == nullptr) {
    status = radial_only;
    return;
  }
  const bool to_diameter = radius != nullptr;
  // The formula grows with every switch; refuse before it outgrows what the sketch stores.
  std::optional<std::string> formula;
  if (const std::string* stored = sketch.expressions.get(dimension)) {
    // The brackets keep the formula's meaning: "w + 1" becomes "(w + 1) * 2", then "((w + 1) * 2)
    // / 2". Each switch adds six bytes.
    formula = "(" + *stored + (to_diameter ? ") * 2" : ") / 2");
    if (formula->size() > model::MAX_EXPRESSION_BYTES) {
      status = radial_too_long;
      return;
    }
  }
  // Copied by value because the edit overwrites the entry, and the old form is still needed
  // afterwards to find the role its name came from.
  const Constraint old = *found;
  const Constraint next = to_diameter ? Constraint(Constraint::Diameter{radius->entity, radius->value * 2.0})
                                      : Constraint(Constraint::Radius{diameter->round, diameter->value / 2.0});
  auto done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    // The new form is validated before it overwrites the entry; a failure leaves the copy's
    // constraint, expression and name alone.
    if (auto ok = work.validate_constraint(next); !ok) return ok;
    *work.constraints.get_mut(dimension) = next;
    if (formula) work.expressions.insert(dimension, *formula);
    if (const std::string* name = work.dimension_names.get(dimension)) {
      const dimension_names::Role role = work.role(old, dimension_names::Profile{});
      if (radial_automatic_name(*name, dimension_names::base_word(role))) {
        // An automatic name follows the old role, so it is dropped and made again from the new
        // form. A name that does not match the pattern is kept.
        work.dimension_names.retain([dimension](std::uint64_t id, const std::string&) { return id != dimension; });
        const std::uint64_t ids[] = {dimension};
        work.name_dimensions(ids);
      }
    }
    return {};
  });
  if (!done) {
    status = done.error();
    return;
  }
  status = to_diameter ? "Shown as a diameter." : "Shown as a radius.";
}

// No condition means the distance runs to the centre. The status changes only when the edit
// succeeds; an error goes back to the caller unreported here.
std::expected<void, std::string> Editor::set_arc_condition_on(std::uint64_t dimension, std::uint64_t round,
                                                              std::optional<model::ArcCondition> condition) {
  auto done = edit([&](Sketch& work) { return work.set_arc_condition_on(dimension, round, condition); });
  if (!done) return done;
  if (!condition) {
    status = "Measures to the centre.";
  } else {
    status = *condition == model::ArcCondition::Min ? "Measures to the near edge." : "Measures to the far edge.";
  }
  return {};
}

std::vector<std::uint64_t> Editor::selected_arcs() const {
  std::vector<std::uint64_t> out;
  for (const std::uint64_t id : selected_entities(selection)) {
    const Entity* e = sketch.entities.get(id);
    if (e == nullptr) continue;
    const auto* ellipse = e->as<Entity::Ellipse>();
    // An ellipse counts as an arc only when it has ends; a full ellipse and a full circle are left
    // out.
    if (e->as<Entity::Arc>() != nullptr || (ellipse != nullptr && ellipse->ends)) out.push_back(id);
  }
  return out;
}

// Gives a group only when every selected entity is in the same one. Selected points are ignored,
// and entities in groups 3, 3 and none give nothing.
std::optional<std::uint64_t> Editor::selected_group() const {
  const std::vector<std::uint64_t> ids = selected_entities(selection);
  if (ids.empty()) return std::nullopt;
  std::optional<std::uint64_t> shared = sketch.group_of(ids.front());
  if (!shared) return std::nullopt;
  for (const std::uint64_t id : ids) {
    // An ungrouped entity compares unequal to the shared group, so it also ends the search.
    if (sketch.group_of(id) != shared) return std::nullopt;
  }
  return shared;
}

}  // namespace ombric_sketch::editor
