// The canvas menu's entries, validity and choice, and the view cube's menu rows.
#include "tarnel_fe/viewport/menu.hpp"

#include <algorithm>

#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::viewport::menu {
namespace {

namespace ac = state::action;
namespace sel = ombric_core::selection;

Entry entry_of(std::string_view label, ac::Action action, std::optional<std::string_view> key = std::nullopt) {
  return Entry::item(label, key, std::move(action));
}

Entry dimmed(std::string_view label, std::string reason, const std::optional<std::string>& key) {
  return Entry::dimmed(label, key, std::move(reason));
}

// Adds nothing to an empty list, so a menu never opens with a separator.
void separate(std::vector<Entry>& list) {
  if (!list.empty()) list.push_back(Entry::separator());
}

// A held label hides the verb when it is the verb's name, or begins with it and a blank.
bool named_by(std::string_view label, std::string_view verb) {
  // "Edit Sketch" is named by "Edit", but "Editing" is not. The size test comes first and keeps
  // the index inside the label.
  if (label == verb) return true;
  return label.size() > verb.size() && label.starts_with(verb) && label[verb.size()] == ' ';
}

// The seam may be unset, and then there are no verbs.
std::vector<opbar::verbs::Verb> verbs_of(const state::AppState& app) {
  return app.seams.bar.selection_verbs ? app.seams.bar.selection_verbs(app) : std::vector<opbar::verbs::Verb>{};
}

// Gives nothing in sketch mode even when a command is armed, so still_valid does not notice a
// change of command there.
std::optional<std::string> armed_title(const state::AppState& app) {
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr || doc->mode == state::document::Mode::Sketch || !doc->armed) return std::nullopt;
  return doc->armed->command;
}

// The standard planes show: the setting is on, or automatic while the design has no features.
bool planes_shown(const state::AppState& app) {
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr) return false;
  if (doc->camera.plane_mode == nav::PlaneMode::On) return true;
  if (doc->camera.plane_mode != nav::PlaneMode::Auto) return false;
  // A document without a design engine counts as one without features, so automatic mode shows the
  // planes.
  const engine::design::DesignDoc* engine = state::design::design(app);
  return engine == nullptr || engine->part().state.features.empty();
}

}  // namespace

// Finds the feature behind a picked face, edge, vertex or datum plane. An edge or vertex goes by
// the first of its faces. Other items, features and sketches among them, give nothing.
std::optional<Item> made_by(const state::AppState& app, const Item& item) {
  std::optional<std::uint64_t> id;
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (const auto* f = std::get_if<sel::Pick::Face>(&p->pick.value)) id = f->face.feature;
    if (const auto* e = std::get_if<sel::Pick::Edge>(&p->pick.value)) id = e->edge.faces[0].feature;
    if (const auto* v = std::get_if<sel::Pick::Vertex>(&p->pick.value)) id = v->vertex.faces[0].feature;
  } else if (const auto* pl = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* d = std::get_if<sel::item::PlaneItem::Datum>(&pl->plane.value)) id = d->feature;
  }
  if (!id) return std::nullopt;
  const engine::design::DesignDoc* engine = state::design::design(app);
  if (engine == nullptr) return std::nullopt;
  const auto& part = engine->part();
  // The lookup gives a position in the feature list, or nothing when the id is no longer there.
  const auto at = part.state.find(*id);
  if (!at) return std::nullopt;
  // A sketch gets its own kind of item, so callers can tell it from other features.
  if (part.state.features[*at].kind.template as<ombric_part::feature::FeatureKind::Sketch>() != nullptr)
    return Item{Item::Sketch{*id}};
  return Item{Item::Feature{*id}};
}

// Keeps the order of the verbs. A verb without an action, or one already named in held, is
// dropped; a refused or unavailable one stays as a dimmed row with its reason.
std::vector<Entry> verb_entries(const state::AppState& app, std::span<const opbar::verbs::Verb> verbs,
                                std::span<const Entry> held) {
  std::vector<Entry> out;
  // The bar's slots are fetched at the first verb that presses a slot and reused for the rest, so
  // a menu without such verbs never asks for them.
  std::optional<std::vector<commands::VerbDef>> bar;
  for (const auto& verb : verbs) {
    if (!verb.action) continue;
    const bool repeated = std::any_of(held.begin(), held.end(), [&](const Entry& e) {
      return e.label && named_by(*e.label, verb.name);
    });
    if (repeated) continue;
    if (const auto* r = ac::get_if<ac::Refuse>(&*verb.action)) {
      out.push_back(dimmed(verb.name, r->text, verb.key));
      continue;
    }
    if (const auto* press = ac::get_if<ac::PressSlot>(&*verb.action)) {
      if (!bar) bar = app.seams.bar.bar_slots ? app.seams.bar.bar_slots(app) : std::vector<commands::VerbDef>{};
      const auto def = std::find_if(bar->begin(), bar->end(), [&](const auto& d) { return d.slot == press->slot; });
      // A slot missing from the bar, or an unset seam, gives no reason to dim, and the verb stays
      // enabled.
      if (def != bar->end() && app.seams.bar.unavailable) {
        if (auto why = app.seams.bar.unavailable(app, *def)) {
          out.push_back(dimmed(verb.name, std::move(*why), verb.key));
          continue;
        }
      }
    }
    out.push_back(Entry{verb.name, std::nullopt, *verb.action, verb.key, true});
  }
  return out;
}

// With a commit control the menu is about finishing the command and the subject is ignored.
// Otherwise it is built from the subject, with the general view rows when that yields nothing.
std::vector<Entry> entries(const state::AppState& app, const std::optional<Item>& subject,
                           std::span<const Entry> extra) {
  std::vector<Entry> list;
  const state::document::Document* doc = app.front_doc();
  const std::optional<state::CommitControl> control =
      app.seams.command.commit ? app.seams.command.commit(app) : std::nullopt;
  if (control) {
    // A note means the command cannot finish yet: Done is dimmed with the note as its reason,
    // while Cancel stays available.
    if (control->note) {
      list.push_back(dimmed("Done", *control->note, control->done_key));
    } else {
      list.push_back(entry_of("Done", ac::Done{}, control->done_key));
    }
    list.push_back(entry_of("Cancel", control->cancel, control->cancel_key));
    if (!extra.empty()) {
      list.push_back(Entry::separator());
      list.insert(list.end(), extra.begin(), extra.end());
    }
    // Selection verbs join a running commit control only in a sketch with no armed command.
    if (doc != nullptr && doc->mode == state::document::Mode::Sketch && !doc->armed) {
      const auto verbs = verbs_of(app);
      auto more = verb_entries(app, verbs, extra);
      if (!more.empty()) {
        list.push_back(Entry::separator());
        list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
      }
    }
    return list;
  }

  const engine::design::DesignDoc* engine = state::design::design(app);
  if (subject) {
    const auto verbs = verbs_of(app);
    // The extra rows are passed as held, so a verb they already name is not listed twice.
    list = verb_entries(app, verbs, extra);
    if (const auto feature = made_by(app, *subject)) {
      const bool refused = app.seams.command.edit_refusal && app.seams.command.edit_refusal(app, *feature).has_value();
      if (!refused) {
        const std::optional<std::string> name = state::design::pick_label(app, *feature);
        const std::string label = "Edit " + name.value_or("");
        // A plain "Edit" verb is renamed in place and keeps its own action and key. Only when
        // there is none does a new row with EditItem go in.
        const auto held = std::find_if(list.begin(), list.end(), [](const Entry& e) { return e.label == "Edit"; });
        if (held != list.end()) {
          held->label = label;
        } else {
          separate(list);
          list.push_back(entry_of(label, ac::EditItem{*feature}));
        }
      }
    }
    const auto* pick = std::get_if<Item::Pick>(&subject->value);
    if (engine != nullptr && pick != nullptr && std::holds_alternative<sel::Pick::Face>(pick->pick.value)) {
      separate(list);
      list.push_back(entry_of("Appearance\u2026", ac::Appearance{*subject}));
    }
    // A feature, sketch or datum plane shows or hides as its tree row does.
    if (engine != nullptr) {
      // Read from the subject itself and not from made_by, so a picked face does not offer to hide
      // the feature that made it.
      std::optional<std::uint64_t> id;
      if (const auto* f = std::get_if<Item::Feature>(&subject->value)) id = f->id;
      if (const auto* s = std::get_if<Item::Sketch>(&subject->value)) id = s->id;
      if (const auto* p = std::get_if<Item::Plane>(&subject->value)) {
        if (const auto* d = std::get_if<sel::item::PlaneItem::Datum>(&p->plane.value)) id = d->feature;
      }
      if (id) {
        if (auto eye = navigator::design::visibility(engine->part(), *id)) {
          separate(list);
          list.push_back(std::move(*eye));
        }
      }
    }
  }
  // Extra rows are not in the list yet, so they do not prevent this fallback. A subject without
  // any rows of its own gets it too.
  if (list.empty()) {
    list.push_back(entry_of("Fit All", ac::Fit{}, "F"));
    list.push_back(entry_of("Home View", ac::View{nav::ViewRequest{nav::ViewRequest::Home{}}}, "\u21e70"));
    list.push_back(Entry::separator());
    const bool shown = planes_shown(app);
    // The action carries the state wanted, the opposite of the one now shown.
    list.push_back(entry_of(shown ? "Hide Origin" : "Show Origin", ac::ShowOrigin{!shown}));
  }
  // The extra rows go on top. The list is not empty at this point, so the separator always has
  // rows below it.
  if (!extra.empty()) {
    std::vector<Entry> out(extra.begin(), extra.end());
    out.push_back(Entry::separator());
    out.insert(out.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    return out;
  }
  return list;
}

// The label counts from one and the action from zero: index 0 reads "Delete Hole 1" and removes
// hole 0. A hole that belongs to a sketch is dimmed and has no such action.
Entry hole_entry(std::size_t index, bool of_sketch) {
  const std::string label = "Delete Hole " + std::to_string(index + 1);
  if (of_sketch) return dimmed(label, std::string(HOLE_OF_SKETCH), "\u232b");
  return entry_of(label, ac::RemoveHole{index}, "\u232b");
}

// Records the mode and the armed command at opening, which still_valid later compares. Without a
// document the mode falls back to Part, but such a menu is never valid.
Open open_at(const state::AppState& app, std::optional<Item> subject, std::vector<Entry> extra,
             std::array<float, 2> at) {
  const state::document::Document* doc = app.front_doc();
  return Open{std::move(subject), std::move(extra), doc != nullptr ? doc->mode : state::document::Mode::Part, armed_title(app),
              at, std::nullopt, std::nullopt};
}

bool still_valid(const state::AppState& app, const Open& open) {
  const state::document::Document* doc = app.front_doc();
  return doc != nullptr && doc->mode == open.mode && armed_title(app) == open.command;
}

// Builds the menu again and matches by label, so the action returned fits the present state and
// not the one at opening. A label that has gone or changed, as when "Hide Origin" has become "Show
// Origin", gives nothing.
std::optional<state::action::Action> chosen(const state::AppState& app, const Open& open, const Entry& entry) {
  if (entry.is_separator()) return std::nullopt;
  if (!still_valid(app, open)) return std::nullopt;
  const std::vector<Entry> now = entries(app, open.subject, open.extra);
  const auto same = std::find_if(now.begin(), now.end(), [&](const Entry& e) { return e.label == entry.label; });
  if (same == now.end()) return std::nullopt;
  return same->action;
}

}  // namespace tarnel_fe::viewport::menu

namespace tarnel_fe::viewport::cube {

// Only the check on the last row depends on the argument. That row sends the same Projection
// request whether it is checked or not.
std::vector<MenuRow> menu_rows(bool orthographic) {
  using R = nav::ViewRequest;
  const auto row = [](R request, std::string key, std::string label) {
    return MenuRow{MenuRow::Kind::Entry, false, request, std::move(key), std::move(label)};
  };
  const auto standard = [](nav::StandardView view) { return R{R::Standard{view}}; };
  using enum nav::StandardView;
  return {row(R{R::Home{}}, "\u21e70", "Home"),
          row(R{R::Fit{}}, "F", "Fit All"),
          row(R{R::Previous{}}, "\u21e78", "Previous View"),
          MenuRow{MenuRow::Kind::Separator, false, std::nullopt, "", ""},
          row(standard(Front), "\u21e71", "Front"),
          row(standard(Back), "\u21e72", "Back"),
          row(standard(Left), "\u21e73", "Left"),
          row(standard(Right), "\u21e74", "Right"),
          row(standard(Top), "\u21e75", "Top"),
          row(standard(Bottom), "\u21e76", "Bottom"),
          row(standard(Isometric), "\u21e77", "Isometric"),
          MenuRow{MenuRow::Kind::Separator, false, std::nullopt, "", ""},
          MenuRow{MenuRow::Kind::Check, orthographic, R{R::Projection{}}, "\u21e79", "Orthographic"}};
}

}  // namespace tarnel_fe::viewport::cube
