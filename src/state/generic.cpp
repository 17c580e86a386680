// Schema-driven commands: arming one by its schema key and the edits of its form.
#include "tarnel_fe/state/generic.hpp"

#include <algorithm>

#include "ombric_core/schema_form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::generic {

namespace {

using ombric_core::form::Form;
namespace eg = engine::generic;

// Pairs a command name as the front end knows it with the key of its feature in the schema.
struct SchemaKeyOf {
  std::string_view command, key;
};
// A command missing from this table has no schema key, so key_for gives nullopt for it. The key
// need not resemble the name: "Move/Copy body" maps to "move_body".
constexpr SchemaKeyOf kSchemaKeys[] = {
    {"Axis", "axis"},   {"Sweep", "sweep"}, {"Loft", "loft"},       {"Draft", "draft"},
    {"Rib", "rib"},     {"Split", "split"}, {"Combine", "combine"}, {"Move/Copy body", "move_body"},
};

// The front tab's design and armed form, or nulls.
struct Armed {
  document::Document* doc = nullptr;
  const engine::design::DesignDoc* design = nullptr;
};
// Both pointers are set or both are null, so callers test doc alone. With doc set, doc->armed and
// doc->armed->generic both hold a value and can be dereferenced without another check.
Armed armed_form(AppState& state) {
  auto* doc = state.front_doc();
  const auto* dd = design::design(state);
  if (doc == nullptr || dd == nullptr || !doc->armed || !doc->armed->generic) return {};
  return {doc, dd};
}

// Copy the form, change the copy, install it with what it holds.
template <class F>
void edit_form(AppState& state, F&& change) {
  const auto at = armed_form(state);
  if (at.doc == nullptr) return;
  // The change works on a copy because the held items must be worked out from the changed form
  // before either is installed. With nothing armed the edit is dropped above and the selection
  // stays as it was.
  Form copy = *at.doc->armed->generic;
  change(*at.design, copy);
  auto held = eg::held(at.design->doc.part, copy);
  set_generic(state, std::move(copy), std::move(held));
}

}  // namespace

// Matches the whole name, case included. The returned view points at a string literal in the
// table, so it may be kept.
std::optional<std::string_view> key_for(std::string_view command) {
  for (const auto& k : kSchemaKeys) {
    if (k.command == command) return k.key;
  }
  return std::nullopt;
}

// Results count as good up to the first changed feature or the end of the results, whichever comes
// first. With 5 results, first_changed 3 and 5 active features, 3 < 5 means the rebuild is still
// running; with first_changed 5 it has landed.
bool still_rebuilding(const ombric_part::part::Part& part) {
  return std::min(part.results.size(), part.first_changed) < engine::facts::active_count(part);
}

// An unknown key or no front document ends quietly, while the conditions a user can act on are
// told through refuse. The form, its values and its preselected items are built first and the
// document is written last.
void arm_generic(AppState& state, std::string_view key) {
  const auto* info = ombric_part::schema::feature(key);
  auto* doc = state.front_doc();
  if (info == nullptr || doc == nullptr) return;
  const std::string title(info->label);
  if (const auto why = state.not_a_design_of(doc->id)) {
    state.refuse(title + " \u00b7 " + *why);
    return;
  }
  if (doc->mode != document::Mode::Part) {
    state.refuse(command::finish_first(state));
    return;
  }
  const auto* dd = design::design(state);
  if (dd == nullptr) return;
  if (still_rebuilding(dd->part())) {
    state.refuse(title + " \u00b7 the design is still rebuilding \u00b7 try again when it lands");
    return;
  }
  // The 3D sketch mode sets aside what is armed itself, once it knows it can open.
  if (key == "sketch3d") {
    if (const auto& e = state.seams.command.engine; e && e->sketch3_open) e->sketch3_open(state);
    return;
  }
  // The refusals above come before this line so that a refused command leaves the one already
  // armed alone.
  command::set_aside(state);
  doc = state.front_doc();
  auto form = eg::start(dd->doc.part, key, doc->selection);
  if (!form) return;
  auto built = eg::command(dd->doc.part, *form);
  if (!built) return;
  document::Armed armed;
  armed.command = title;
  armed.values = built->values;
  armed.since = state.now;
  armed.name = eg::next_name(dd->doc.part, key);
  // Taken from the form before it is moved into armed below, and counted in preselected before the
  // items themselves move into the selection.
  auto held = eg::held(dd->doc.part, *form);
  armed.preselected = held.size();
  // The opened copy keeps the form as it was at arming, beside the live one that the edits
  // replace.
  armed.opened = *form;
  armed.generic = std::move(*form);
  doc->selection = std::move(held);
  doc->armed = std::move(armed);
}

// Form and selection are replaced together so that the selection shows what the form holds.
// Without an armed command just the selection is written, and the form is dropped.
void set_generic(AppState& state, Form form, std::vector<document::Item> held) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  if (doc->armed) {
    doc->armed->generic = std::move(form);
    doc->armed->taken.clear();
  }
  doc->selection = std::move(held);
}

// Beyond editing the form, a choice can change what the command is called, so title, values and
// name are brought in line afterwards.
void generic_choose(AppState& state, std::string_view key, std::size_t index) {
  edit_form(state, [&](const engine::design::DesignDoc& dd, Form& copy) { eg::choose(dd.doc.part, copy, key, index); });
  // Looked up after the edit, so the code below reads the form that was just installed and not the
  // one it replaced.
  const auto at = armed_form(state);
  if (at.doc == nullptr) return;
  auto& armed = *at.doc->armed;
  // A new method can bring other values, so title, values and formulas are built again from the
  // changed form. Other choices leave them alone.
  if (key == "method") {
    if (auto built = eg::command(at.design->doc.part, *armed.generic)) {
      armed.command = built->title;
      armed.values = built->values;
      armed.bound = built->formulas;
    }
  }
  // The choice may have changed the schema's kind, so a new feature is named after the kind it has
  // now. A feature being edited keeps its name.
  if (!armed.generic->editing && armed.generic->schema) {
    armed.name = engine::generic::name_for(at.design->part(), armed.generic->schema->kind);
  }
}

void generic_listed(AppState& state, std::size_t list, std::size_t entry) {
  edit_form(state, [&](const engine::design::DesignDoc& dd, Form& copy) {
    engine::generic::choose_listed(dd.part(), copy, list, entry);
  });
}

// A given index removes that row; nullopt adds one.
void generic_row(AppState& state, std::optional<std::size_t> remove) {
  edit_form(state, [&](const engine::design::DesignDoc&, Form& copy) {
    if (remove) {
      engine::generic::remove_row(copy, *remove);
    } else {
      engine::generic::add_row(copy);
    }
  });
}

void generic_cell(AppState& state, std::size_t row, std::size_t col, double value) {
  edit_form(state, [&](const engine::design::DesignDoc& dd, Form& copy) {
    engine::generic::set_cell(dd.part(), copy, row, col, value);
  });
}

// The open slot is written into the live form and the opened copy alike, so the two never come to
// differ through this call. It bypasses edit_form, so selection and taken picks stay. A slot past
// the schema's picks changes nothing.
void generic_slot(AppState& state, std::size_t slot) {
  const auto at = armed_form(state);
  if (at.doc == nullptr) return;
  for (auto* form : {&at.doc->armed->generic, &at.doc->armed->opened}) {
    if (!*form || !(*form)->schema) continue;
    auto& schema = *(*form)->schema;
    if (schema.info != nullptr && slot < schema.info->picks.size()) schema.open = slot;
  }
}

// The slot index is turned into the pick's name, which unpick works by, and the slot is then left
// open for a new pick. A slot out of range leaves the form as it was.
void generic_unpick(AppState& state, std::size_t slot, std::size_t pick) {
  edit_form(state, [&](const engine::design::DesignDoc&, Form& copy) {
    if (!copy.schema || copy.schema->info == nullptr || slot >= copy.schema->info->picks.size()) return;
    copy.schema->unpick(copy.schema->info->picks[slot].name, pick);
    copy.schema->open = slot;
  });
}

}  // namespace tarnel_fe::state::generic
