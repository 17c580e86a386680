// Parameters, configurations, the design table, part settings, colours and units of the front design.
#include "tarnel_fe/state/design/settings.hpp"

#include <algorithm>
#include <cmath>

#include "base/white_space.hpp"
#include "ombric_core/document.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis/materials.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::design {

namespace {

namespace ac = action;
using ombric_part::part::Part;
using ombric_part::part::Rgb;
using Item = ombric_core::selection::item::Item;

constexpr std::string_view FINISH_FIRST = "Finish what is open first";
constexpr std::string_view UNITS[] = {"mm", "cm", "m", "in"};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string trimmed(std::string_view text) { return std::string(base::trim(text)); }

std::string finish_first_of(const AppState& state) { return command::finish_first(state); }

bool in_sketch(const document::Document& doc) { return doc.mode == document::Mode::Sketch; }

// Nothing armed and not sketching: the tab is free for a settings edit.
bool free_tab(const document::Document& doc) { return !doc.armed && !in_sketch(doc); }

// Sessions are keyed by document id. Callers test this together with in_sketch, so sketch mode
// alone does not open the sketch route: in new_param a sketch tab with no session is refused.
bool has_session(const AppState& state, const document::Document& doc) {
  return state.sketches.sessions.contains(doc.id);
}

// Null when design() yields no engine. The pointer borrows the engine's own part, so the functions
// below read labels, names and old values through it before stepped runs, and do not touch it
// afterwards.
const Part* front_part(const AppState& state) {
  const DesignDoc* engine = design(state);
  return engine ? &engine->part() : nullptr;
}

bool has_param(const Part& part, std::string_view name) { return part.state.params->contains(name); }

// One design edit step on the front tab; a refusal is shown as a notice. True when it did not refuse.
bool stepped(AppState& state, std::string label, const Edit& edit, std::optional<std::string> notice = std::nullopt) {
  EditStep step;
  step.label = std::move(label);
  step.notice = std::move(notice);
  auto done = edit_part(state, step, edit);
  // The error text moves into the toast. The false result lets callers return before they reset
  // their editor fields, so a refused entry leaves its field open with the user still in it.
  if (!done) {
    state.toast(std::move(done.error()));
    return false;
  }
  return true;
}

void drop_param_items(document::Document& doc, const auto& gone) {
  // Selection items hold parameters by name, so a deleted name would otherwise stay picked. Items
  // of other kinds are kept, even when picked alongside a deleted parameter.
  std::erase_if(doc.selection, [&](const Item& item) {
    const auto* p = std::get_if<Item::Parameter>(&item.value);
    return p != nullptr && std::find(gone.begin(), gone.end(), p->name) != gone.end();
  });
}

// Only the first three components are carried over; Rgb has no place for a further one.
Rgb rgb_of(const ac::Rgba& c) { return Rgb{c[0], c[1], c[2]}; }

std::optional<Rgb> rgb_of(const std::optional<ac::Rgba>& c) {
  // An empty option stays empty and means "no colour of its own", which the colour setters below
  // treat as a value to set.
  if (!c) return std::nullopt;
  return rgb_of(*c);
}

// Letters A to Z folded to lower case; every other byte as it is.
bool same_folded(std::string_view a, std::string_view b) {
  // The loop indexes b by a's length, so unequal sizes must leave here first. Folding works byte
  // by byte: 'L' becomes 76 - 65 + 97 = 108, which is 'l', so "LID" matches "Lid".
  if (a.size() != b.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string_view make_word(ombric_part::parts::Make make) {
  switch (make) {
    case ombric_part::parts::Make::Machine: return "Machine";
    case ombric_part::parts::Make::Buy: return "Buy";
    // Print doubles as the fallback, so any value other than Machine or Buy is worded as Print.
    default: return "Print";
  }
}

}  // namespace

// ---- parameters ----

std::string key_label(std::string_view name, bool key) {
  return std::string(name) + (key ? " is a key parameter" : " is no longer a key parameter");
}

void toggle_params(AppState& state) {
  Editors& ed = state.design_editors;
  if (const auto* doc = state.front_doc()) {
    // This case has to come before the next test, which refuses every sketch tab. A sketch with a
    // session and nothing armed flips the new-parameter field instead of the panel; the same
    // sketch with something armed drops through to the refusal.
    if (in_sketch(*doc) && !doc->armed && has_session(state, *doc)) {
      new_param(state, !ed.new_param);
      return;
    }
    if (doc->armed || in_sketch(*doc)) {
      state.refuse("Type a parameter's name into the field");
      return;
    }
    // Only picks that are not parameters block the toggle. An empty selection or two picked
    // parameters give false here and the panel flips; one parameter plus one face gives true and
    // shows the prompt instead.
    const bool other = std::any_of(doc->selection.begin(), doc->selection.end(), [](const Item& item) {
      return !std::holds_alternative<Item::Parameter>(item.value);
    });
    if (other) {
      state.run(ac::FlashPrompt{"= shows the parameters with nothing picked \u00b7 esc lets go of the pick"});
      return;
    }
  }
  // The flag lives in the shared editor state and not in a document, so it also flips when no tab
  // is in front.
  ed.params_shown = !ed.params_shown;
}

void new_param(AppState& state, bool open) {
  Editors& ed = state.design_editors;
  auto* doc = state.front_doc();
  // Closing works in any mode. Opening needs both a design engine and a front document; lacking
  // either, the field is closed without a message.
  if (!open || design(state) == nullptr || doc == nullptr) {
    ed.new_param = false;
    return;
  }
  if (in_sketch(*doc) && has_session(state, *doc)) {
    // An open sketch keeps its selection.
  } else if (free_tab(*doc)) {
    doc->selection.clear();
  } else {
    state.refuse(finish_first_of(state));
    return;
  }
  // The value editor and the new-parameter field are not left open together: opening this one ends
  // the other.
  ed.editing_param.reset();
  ed.new_param = true;
}

void add_part_param(AppState& state, const std::string& name, const std::string& text) {
  Editors& ed = state.design_editors;
  auto* doc = state.front_doc();
  // Inside an open sketch the parameter belongs to the sketch route, so neither the part nor its
  // edit step is touched. The field closes only when the seam is set and reports success.
  if (doc != nullptr && in_sketch(*doc) && has_session(state, *doc)) {
    if (state.seams.sketch.sketch_add_param && state.seams.sketch.sketch_add_param(state, name, text))
      ed.new_param = false;
    return;
  }
  const Part* part = front_part(state);
  if (part == nullptr) return;
  // The part is only read here. What set_param later stores is the formula that comes back, not
  // the typed text, and a refusal at this point costs no edit step.
  auto added = engine::params::added(*part, name, text);
  if (!added) {
    state.refuse(std::move(added.error()));
    return;
  }
  const std::string formula = added->formula;
  if (!stepped(state, "Added parameter " + added->sentence,
               [&](Part& p) -> std::expected<void, std::string> { return p.set_param(name, formula); }))
    return;
  ed.new_param = false;
  // The front document is looked up again after the step, and its whole selection is replaced by
  // the new parameter.
  if (auto* front = state.front_doc()) front->selection = {Item{Item::Parameter{name}}};
}

void edit_param(AppState& state, const std::optional<std::string>& name) {
  Editors& ed = state.design_editors;
  // No name means stop editing. A name the part does not hold is ignored further down, which
  // leaves whatever editor was open as it was.
  if (!name) {
    ed.editing_param.reset();
    return;
  }
  const Part* part = front_part(state);
  if (part == nullptr || !has_param(*part, *name)) return;
  auto* doc = state.front_doc();
  if (doc != nullptr && free_tab(*doc)) {
    // The edited parameter also becomes the sole selection, so the pick and the open editor name
    // the same thing.
    doc->selection = {Item{Item::Parameter{*name}}};
    ed.editing_param = *name;
    return;
  }
  state.refuse(finish_first_of(state));
}

void set_part_param(AppState& state, const std::string& name, const std::string& text) {
  Editors& ed = state.design_editors;
  const Part* part = front_part(state);
  if (part == nullptr) return;
  // The text is read according to the kind the parameter already has, and every later test works
  // on the formula that results.
  auto read = engine::params::entry_as(*part, name, text, engine::params::kind(*part, name));
  if (!read) {
    state.refuse(std::move(read.error()));
    return;
  }
  const std::string formula = *read;
  // Confirming a value that changes nothing closes the editor without an edit step, so no empty
  // step is made.
  if (engine::params::unchanged(*part, name, formula)) {
    ed.editing_param.reset();
    return;
  }
  // The label is worked out before the write, while the part still holds the old value. When no
  // wording comes back, a parameter named width gives "Set 'width'"; with a configuration named
  // Large active it becomes "Large: Set 'width'".
  std::string label = engine::params::step(*part, name, formula).value_or("Set " + quoted(name));
  if (part->state.active_config) label = *part->state.active_config + ": " + label;
  if (!stepped(state, label,
               [&](Part& p) -> std::expected<void, std::string> { return engine::params::write(p, name, formula); },
               label))
    return;
  ed.editing_param.reset();
  // Reached only after an accepted step, so a refused or unchanged entry leaves the previous
  // timing record in place.
  if (const auto* doc = state.front_doc()) state.design_records.timing = Timing{label, doc->id, state.now};
}

// Previews a value while it is being dragged. Each call with a value sends a changed copy of the
// part to the rebuild worker, and a call without one ends the drag and rebuilds from the document
// itself. No edit step is made on either path; set_part_param is what makes a value stick.
void scrub_part_param(AppState& state, const std::string& name, std::optional<double> value) {
  DesignDoc* engine = design_mut(state);
  if (engine == nullptr) return;
  if (value) {
    // A value that is not a number never reaches the rebuild.
    if (!std::isfinite(*value)) return;
    auto entry = engine::params::scrub_entry(engine->part(), name, *value);
    if (!entry) {
      state.refuse(std::move(entry.error()));
      return;
    }
    // The write goes to a detached copy, so the engine's own part keeps its value throughout the
    // drag. The ending branch relies on this to put the old shape back.
    Part copy = engine->part().detached();
    if (auto written = engine::params::write(copy, name, *entry); !written) {
      state.refuse(std::move(written.error()));
      return;
    }
    // Taken only once the entry has been read and written, so a refused value leaves the
    // generation, the flags and the queue untouched.
    const std::uint64_t generation = ombric_core::document::next_generation();
    engine->scrubbing = true;
    engine->stopping.reset();
    engine->stopped_at.reset();
    auto& worker = engine->rebuild_worker;
    // A worker that has panicked is handed the job even if it still counts as busy; waiting on it
    // could leave the job queued.
    if (!worker.busy || worker.panicked()) {
      // An older waiting value must go before this newer one is submitted, or it could run
      // afterwards and show a stale shape.
      engine->queued.reset();
      worker.submit(generation, ombric_core::rebuild::RebuildJob{engine->doc.identity, std::move(copy)});
    } else {
      // The queue is a single slot and emplace replaces its content. If 10, 11 and 12 arrive while
      // the worker is busy, only 12 is left waiting.
      engine->queued.emplace(generation, engine->doc.identity, std::move(copy));
    }
    return;
  }
  engine->scrubbing = false;
  // The waiting preview is dropped before the document is submitted, so a leftover drag value
  // cannot follow the real one.
  engine->queued.reset();
  engine->stopping.reset();
  engine->stopped_at.reset();
  ombric_core::rebuild::submit_doc(engine->rebuild_worker, engine->doc);
  if (const auto stays = engine::params::stays(engine->part(), name)) state.toast("Put back \u00b7 " + *stays);
}

void set_param_key(AppState& state, const std::string& name, bool key) {
  const Part* part = front_part(state);
  if (part == nullptr || !has_param(*part, name)) return;
  const auto keys = part->key_params();
  const bool is_key = std::find(keys.begin(), keys.end(), name) != keys.end();
  // Asking for the state the parameter already has ends here, so no edit step is made for it.
  if (is_key == key) return;
  const std::string label = key_label(name, key);
  stepped(state, label, [&](Part& p) -> std::expected<void, std::string> { return p.set_param_key(name, key); },
          label);
}

void delete_part_param(AppState& state, const std::string& name) {
  const Part* part = front_part(state);
  if (part == nullptr) return;
  const auto usage = part->param_usage(name);
  // One entry in either list is enough to refuse, because removal would leave that user pointing
  // at a missing name.
  if (!usage.used_by.empty() || !usage.features.empty()) {
    state.refuse(name + " \u00b7 In use \u00b7 delete what uses it first");
    return;
  }
  if (!stepped(state, "Delete " + quoted(name),
               [&](Part& p) -> std::expected<void, std::string> { return p.remove_param(name); }))
    return;
  if (auto* doc = state.front_doc()) drop_param_items(*doc, std::vector<std::string>{name});
  state.design_editors.editing_param.reset();
}

void delete_unused_params(AppState& state) {
  const Part* part = front_part(state);
  // The names are copied out before the step, since they drive the removals and are needed again
  // to clean the selection. With no design in front the list is empty and the refusal below ends
  // the call.
  const std::vector<std::string> names = part ? part->unused_params() : std::vector<std::string>{};
  if (names.empty()) {
    state.refuse("Every parameter is in use \u00b7 nothing to delete");
    return;
  }
  const std::string label =
      names.size() == 1 ? "Delete " + quoted(names[0]) : "Delete " + std::to_string(names.size()) + " unused parameters";
  if (!stepped(state, label, [&](Part& p) -> std::expected<void, std::string> {
        // All removals share one edit step, so they appear under one label. The first failure ends
        // the loop and becomes the refusal of the whole step.
        for (const auto& n : names) {
          if (auto done = p.remove_param(n); !done) return done;
        }
        return {};
      }))
    return;
  if (auto* doc = state.front_doc()) drop_param_items(*doc, names);
  state.design_editors.editing_param.reset();
}

// ---- configurations and the design table ----

void new_config(AppState& state, bool open) {
  Editors& ed = state.design_editors;
  auto* doc = state.front_doc();
  if (!open || design(state) == nullptr || doc == nullptr) {
    ed.new_config = false;
    return;
  }
  if (!free_tab(*doc)) {
    state.refuse(finish_first_of(state));
    return;
  }
  // As with a new parameter, the pick is let go when the field opens.
  doc->selection.clear();
  ed.new_config = true;
}

void edit_config_name(AppState& state, const std::optional<std::string>& name) {
  Editors& ed = state.design_editors;
  const Part* part = front_part(state);
  // An unknown name or a missing design is treated like no name at all: the rename field closes
  // silently.
  if (!name || part == nullptr || !part->state.configs->contains(*name)) {
    ed.renaming_config.reset();
    return;
  }
  const auto* doc = state.front_doc();
  if (doc != nullptr && free_tab(*doc)) {
    ed.renaming_config = *name;
    // Renaming and adding exclude each other, so opening the rename field closes the one for a new
    // configuration.
    ed.new_config = false;
    return;
  }
  state.refuse(finish_first_of(state));
}

void add_config(AppState& state, const std::string& name) {
  const std::string clean = trimmed(name);
  const Part* part = front_part(state);
  if (part == nullptr) return;
  // Default is not looked up among the stored configurations; it is the label for having none
  // active, as activate_config shows, so its name must be held back here. The comparison is exact
  // after trimming: " Default " is refused.
  if (clean == "Default" || part->state.configs->contains(clean)) {
    state.refuse(clean + " is a configuration already \u00b7 pick another name");
    return;
  }
  if (!stepped(state, "Add configuration " + quoted(clean), [&](Part& p) -> std::expected<void, std::string> {
        // Creating and activating share one step, and an error from either refuses it. The new
        // configuration starts from an empty value and is the active one afterwards.
        if (auto made = p.set_config(clean, {}); !made) return made;
        return p.activate_config(clean);
      }))
    return;
  state.design_editors.new_config = false;
}

void rename_config(AppState& state, const std::string& from, const std::string& to) {
  Editors& ed = state.design_editors;
  const std::string clean = trimmed(to);
  // The comparison uses the trimmed name, so turning "Large" into " Large " only closes the field
  // and makes no step.
  if (clean == from) {
    ed.renaming_config.reset();
    return;
  }
  if (clean == "Default") {
    state.refuse("Default is a configuration already \u00b7 pick another name");
    return;
  }
  if (!stepped(state, "Rename configuration " + quoted(from) + " \u2192 " + quoted(clean),
               [&](Part& p) -> std::expected<void, std::string> { return p.rename_config(from, clean); }))
    return;
  ed.renaming_config.reset();
}

void activate_config(AppState& state, const std::optional<std::string>& name) {
  const Part* part = front_part(state);
  // Both sides are optionals, with empty standing for Default. Choosing Default while nothing is
  // active therefore compares equal and does nothing.
  if (part == nullptr || part->state.active_config == name) return;
  const std::string label = "Configuration \u00b7 " + name.value_or("Default");
  stepped(state, label, [&](Part& p) -> std::expected<void, std::string> {
    return p.activate_config(name ? std::optional<std::string_view>(*name) : std::nullopt);
  });
}

void open_design_table(AppState& state) {
  const Part* part = front_part(state);
  if (part == nullptr) {
    state.open_design_table.reset();
    return;
  }
  state.open_design_table = part->design_table();
}

void apply_design_table(AppState& state, const std::string& text) {
  const Part* part = front_part(state);
  // The text is compared with a freshly produced table, so applying it unedited just closes the
  // table. After a refused edit the early return below leaves the table open.
  if (part != nullptr && part->design_table() == text) {
    state.open_design_table.reset();
    return;
  }
  if (!stepped(state, "Design table",
               [&](Part& p) -> std::expected<void, std::string> { return p.set_design_table(text); }))
    return;
  state.open_design_table.reset();
}

// ---- part settings, colours and units ----

std::optional<std::string> name_free(const Part& part, ombric_part::feature::BodyKey key, const ac::PartSet& change) {
  const auto* rename = std::get_if<ac::PartSet::Rename>(&change.kind);
  // The result is the reason the name cannot be used. Empty means no objection, which also covers
  // changes that are not renames and renames that clear the name.
  if (rename == nullptr || !rename->name) return std::nullopt;
  const std::string clean = trimmed(*rename->name);
  for (const auto& info : part.parts()) {
    // The part's own name is skipped, so changing only its case, such as "lid" to "Lid", is not
    // reported as a clash with itself.
    if (info.key == key) continue;
    if (same_folded(info.name, clean)) return clean + " is taken by another part \u00b7 pick another name";
  }
  return std::nullopt;
}

// Applies one change to the given part and returns the reason for a refusal, so an empty result
// means success. The name check is made here as well as in set_part, which keeps the rule for
// callers that use this function directly.
std::optional<std::string> part_set(Part& part, ombric_part::feature::BodyKey key, const ac::PartSet& change) {
  if (auto taken = name_free(part, key, change)) return taken;
  const auto refused = [](const std::expected<void, std::string>& done) -> std::optional<std::string> {
    if (done) return std::nullopt;
    return done.error();
  };
  return std::visit(
      [&]<class K>(const K& k) -> std::optional<std::string> {
        if constexpr (std::is_same_v<K, ac::PartSet::Rename>) {
          const std::string clean = k.name ? trimmed(*k.name) : std::string();
          // A missing name and one of only blanks are the same request: the set name is removed
          // and the default one applies again.
          if (clean.empty()) return refused(part.set_part_name(key, std::nullopt));
          return refused(part.set_part_name(key, clean));
        } else if constexpr (std::is_same_v<K, ac::PartSet::Colour>) {
          return refused(part.set_body_color(key, k.colour));
        } else if constexpr (std::is_same_v<K, ac::PartSet::Make>) {
          return refused(part.set_part_make(key, k.make));
        } else {
          // A material can bring its own colour, applied only after the material itself is
          // accepted. Clearing the material, or choosing one with no known appearance, leaves the
          // body's colour as it is.
          const auto colour = k.material ? analysis::material_appearance(k.material->name) : std::nullopt;
          if (auto why = refused(part.set_part_material(key, k.material))) return why;
          if (colour) return refused(part.set_body_color(key, colour));
          return std::nullopt;
        }
      },
      change.kind);
}

std::pair<std::string, std::string> part_set_words(const Part& part, ombric_part::feature::BodyKey key,
                                                   const ac::PartSet& change) {
  // Must be read before the edit, because both texts quote the old name. Renaming "Lid" to "Base"
  // gives the label "Rename 'Lid' · Base" and the notice "Renamed Lid to Base"; a blank name gives
  // "Renamed Lid to its default name".
  const std::string current = part.part_name(key);
  std::string label;
  if (const auto* rename = std::get_if<ac::PartSet::Rename>(&change.kind)) {
    label = "Rename " + quoted(current) + " \u00b7 " + rename->name.value_or("");
    const std::string clean = rename->name ? trimmed(*rename->name) : std::string();
    return {label, "Renamed " + current + " to " + (clean.empty() ? std::string("its default name") : clean)};
  }
  if (std::holds_alternative<ac::PartSet::Colour>(change.kind)) {
    label = "Colour \u00b7 " + current;
  } else if (const auto* m = std::get_if<ac::PartSet::Material>(&change.kind)) {
    label = "Material \u00b7 " + current + " \u00b7 " + (m->material ? m->material->name : std::string("none"));
  } else {
    label = "Make \u00b7 " + current + " \u00b7 " + std::string(make_word(std::get<ac::PartSet::Make>(change.kind).make));
  }
  return {label, news(label)};
}

void set_part(AppState& state, ombric_part::feature::BodyKey key, const ac::PartSet& change) {
  const Part* part = front_part(state);
  if (part == nullptr) return;
  // Tested before the step so that a clash is shown as a toast without an edit being started.
  if (auto taken = name_free(*part, key, change)) {
    state.toast(std::move(*taken));
    return;
  }
  auto [label, notice] = part_set_words(*part, key, change);
  stepped(
      state, std::move(label),
      [&](Part& p) -> std::expected<void, std::string> {
        // part_set reports trouble as a filled optional, while an edit reports it as an unexpected
        // value, so the reason is carried across here.
        if (auto why = part_set(p, key, change)) return std::unexpected(std::move(*why));
        return {};
      },
      std::move(notice));
}

void set_face_colour(AppState& state, const ombric_part::feature::FaceRef& face, std::optional<Rgb> colour) {
  const Item item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{face}}}};
  const auto name = pick_label(state, item);
  // A face that yields no label is left alone without a message.
  if (!name) return;
  const Part* part = front_part(state);
  if (part == nullptr) return;
  const auto& colours = part->state.face_colours;
  const auto at = colours.find({face.feature, face.tag});
  // A face with no entry in the map counts as having no colour. Clearing an uncoloured face, or
  // setting the colour it already has, therefore makes no step.
  const std::optional<Rgb> now = at == colours.end() ? std::nullopt : std::optional<Rgb>(at->second);
  if (now == colour) return;
  const std::string label = "Colour \u00b7 " + *name;
  stepped(state, label, [&](Part& p) -> std::expected<void, std::string> { return p.set_face_color(face, colour); },
          label);
}

void set_feature_colour(AppState& state, std::uint64_t feature, std::optional<Rgb> colour) {
  const Part* part = front_part(state);
  if (part == nullptr || !part->state.find(feature)) return;
  const std::string label = "Colour \u00b7 " + part->row_name(feature);
  stepped(state, label,
          [&](Part& p) -> std::expected<void, std::string> { return p.set_feature_color(feature, colour); }, label);
}

void show_appearance(AppState& state, const Item& item) {
  if (auto* doc = state.front_doc()) doc->selection = {item};
  state.ui.card_open = true;
  // A standing note: it carries no time, so it does not pass.
  state.flash_prompt = "Appearance \u00b7 its colours are in its card";
  state.ui.flash_time.reset();
}

void set_units(AppState& state, ombric_part::feature::LengthUnit to) {
  // Codes past the four units would read past the unit factors.
  const auto unit = static_cast<std::uint8_t>(to);
  if (unit > 3) return;
  const Part* part = front_part(state);
  if (part == nullptr) return;
  const auto old = static_cast<std::uint8_t>(part->state.meta.units);
  if (old == unit) return;
  // A single feature is enough to lock the units. The count is taken from the front part before
  // any step begins.
  if (const std::size_t n = part->state.features.size(); n > 0) {
    state.refuse("Units are chosen before a design's first feature \u00b7 this one has " + std::to_string(n) +
                 ", whose sizes would change with them");
    return;
  }
  // The old code is checked before it indexes the table and falls back to the first entry; the new
  // one is already known to be at most 3. Going from code 0 to code 3 reads "Units mm → in".
  const std::string label = "Units " + std::string(UNITS[old < 4 ? old : 0]) + " \u2192 " + std::string(UNITS[unit]);
  if (!stepped(
          state, label,
          [&](Part& p) -> std::expected<void, std::string> {
            // The change is made and checked on a copy of the state, so a failed check leaves the
            // part as it was and commit only receives a state that passed.
            ombric_part::part::State next = p.state;
            next.meta.units = to;
            if (auto why = next.meta.check()) return std::unexpected(std::move(*why));
            p.commit(std::move(next));
            return {};
          },
          label))
    return;
  // Runs only after the step is accepted, so a refused change leaves the rest of the state on the
  // old units.
  follow_units(state);
}

bool handle(AppState& state, const ac::Action& a) {
  // Each case label is the index of the action type it then fetches, so get_if matches and its
  // result is dereferenced without a test. A new case must name the same type in both places.
  switch (a.index()) {
    case ac::kind_index<ac::RefineMesh>:
      refine_view(state, ac::get_if<ac::RefineMesh>(&a)->size);
      return true;
    case ac::kind_index<ac::ToggleParams>:
      toggle_params(state);
      return true;
    case ac::kind_index<ac::NewParam>: {
      const auto& k = *ac::get_if<ac::NewParam>(&a);
      new_param(state, k.on);
      return true;
    }
    case ac::kind_index<ac::AddPartParam>: {
      const auto& k = *ac::get_if<ac::AddPartParam>(&a);
      add_part_param(state, k.name, k.text);
      return true;
    }
    case ac::kind_index<ac::EditParam>: {
      const auto& k = *ac::get_if<ac::EditParam>(&a);
      edit_param(state, k.name);
      return true;
    }
    case ac::kind_index<ac::SetPartParam>: {
      const auto& k = *ac::get_if<ac::SetPartParam>(&a);
      set_part_param(state, k.name, k.text);
      return true;
    }
    case ac::kind_index<ac::ScrubPartParam>: {
      const auto& k = *ac::get_if<ac::ScrubPartParam>(&a);
      scrub_part_param(state, k.name, k.value);
      return true;
    }
    case ac::kind_index<ac::SetParamKey>: {
      const auto& k = *ac::get_if<ac::SetParamKey>(&a);
      set_param_key(state, k.name, k.on);
      return true;
    }
    case ac::kind_index<ac::DeletePartParam>: {
      const auto& k = *ac::get_if<ac::DeletePartParam>(&a);
      delete_part_param(state, k.name);
      return true;
    }
    case ac::kind_index<ac::DeleteUnusedParams>:
      delete_unused_params(state);
      return true;
    case ac::kind_index<ac::NewConfig>: {
      const auto& k = *ac::get_if<ac::NewConfig>(&a);
      new_config(state, k.on);
      return true;
    }
    case ac::kind_index<ac::EditConfigName>: {
      const auto& k = *ac::get_if<ac::EditConfigName>(&a);
      edit_config_name(state, k.name);
      return true;
    }
    case ac::kind_index<ac::AddConfig>: {
      const auto& k = *ac::get_if<ac::AddConfig>(&a);
      add_config(state, k.name);
      return true;
    }
    case ac::kind_index<ac::RenameConfig>: {
      const auto& k = *ac::get_if<ac::RenameConfig>(&a);
      rename_config(state, k.from, k.to);
      return true;
    }
    case ac::kind_index<ac::ActivateConfig>: {
      const auto& k = *ac::get_if<ac::ActivateConfig>(&a);
      activate_config(state, k.name);
      return true;
    }
    case ac::kind_index<ac::OpenDesignTable>:
      open_design_table(state);
      return true;
    case ac::kind_index<ac::ApplyDesignTable>: {
      const auto& k = *ac::get_if<ac::ApplyDesignTable>(&a);
      apply_design_table(state, k.table);
      return true;
    }
    case ac::kind_index<ac::SetPart>: {
      const auto& k = *ac::get_if<ac::SetPart>(&a);
      set_part(state, k.body, k.change);
      return true;
    }
    case ac::kind_index<ac::SetFaceColour>: {
      const auto& k = *ac::get_if<ac::SetFaceColour>(&a);
      // The optional overload of rgb_of is used here, so an action without a colour arrives as a
      // request to clear it.
      set_face_colour(state, k.face, rgb_of(k.colour));
      return true;
    }
    case ac::kind_index<ac::SetFeatureColour>: {
      const auto& k = *ac::get_if<ac::SetFeatureColour>(&a);
      set_feature_colour(state, k.feature, rgb_of(k.colour));
      return true;
    }
    case ac::kind_index<ac::Appearance>: {
      const auto& k = *ac::get_if<ac::Appearance>(&a);
      show_appearance(state, k.item);
      return true;
    }
    case ac::kind_index<ac::SetUnits>: {
      const auto& k = *ac::get_if<ac::SetUnits>(&a);
      set_units(state, k.unit);
      return true;
    }
    default:
      // False means only that the kind of action is not handled here. An action that was refused
      // or had no effect still returns true above.
      return false;
  }
}

}  // namespace tarnel_fe::state::design
