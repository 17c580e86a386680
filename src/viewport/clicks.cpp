// The click handler of the 3D view.
#include "tarnel_fe/viewport/clicks.hpp"

#include <algorithm>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/menu.hpp"

namespace tarnel_fe::viewport {
namespace {

namespace ac = state::action;
namespace sel = ombric_core::selection;
using ombric_core::selection::item::Item;

// ⌘ is the platform's command key.
bool command_held(const keys::Mods& m) { return m.cmd || m.command; }

// The whole-body item of the front model's part the item stands for: a body, a face on it, or an edge
// whose two sides lie on it.
std::optional<Item> part_fallback(const state::document::Document& doc, const Item& item) {
  std::optional<std::uint64_t> part;
  if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    part = b->key.feature;
  } else if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (const auto* f = std::get_if<sel::Pick::Face>(&p->pick.value)) part = f->face.feature;
    if (const auto* e = std::get_if<sel::Pick::Edge>(&p->pick.value)) {
      // An edge between faces of part 3 gives part 3; one between parts 3 and 5 gives none.
      if (e->edge.faces[0].feature == e->edge.faces[1].feature) part = e->edge.faces[0].feature;
    }
  }
  // The feature number is used as an index into the parts, so one past their end has no body to
  // offer.
  if (!part || *part >= doc.model.parts.size()) return std::nullopt;
  return Item{Item::Body{ombric_part::feature::BodyKey{*part, 0}}};
}

// Without a ray the point and direction keep their defaults.
ac::Action place_hole(const std::optional<PickRay>& ray) {
  ac::PlaceHole h;
  if (ray) {
    h.point = ray->origin;
    h.dir = ray->dir;
  }
  return h;
}

}  // namespace

// Double is tested first because such a click also has clicked set. A third click in a row counts
// as Primary again.
ClickKind classify_click(const CanvasInput& in) {
  if (in.clicked && in.click_count == 2) return ClickKind::Double;
  if (in.clicked) return ClickKind::Primary;
  if (in.secondary_clicked) return ClickKind::Secondary;
  return ClickKind::None;
}

// Turns one click into queued actions; only the menu is set directly. The order of the tests
// decides which meaning wins, and without a front document nothing happens.
void pressed(state::AppState& app, ViewState& view, const std::optional<Item>& item, const keys::Mods& mods,
             ClickKind kind, const std::optional<PickRay>& ray, float x, float y) {
  state::document::Document* doc = app.front_doc();
  if (doc == nullptr) return;
  switch (kind) {
    case ClickKind::Primary: {
      // Insert places the design that follows the pointer where the ray meets the assembly.
      if (ray) {
        const state::asm_insert::Insert* insert = state::asm_insert::active(app);
        // Placing an insert comes before any use of the item, so the click leaves the selection
        // alone.
        if (insert != nullptr && insert->placing) {
          app.queue_action(ac::InsertPlace{ray->origin, ray->dir});
          return;
        }
      }
      if (item) {
        if (app.seams.command.places_hole && app.seams.command.places_hole(app, *item)) {
          app.queue_action(place_hole(ray));
          return;
        }
        // Any modifier rules out starting a hole, so that shift and command clicks still edit the
        // selection.
        if (!mods.any() && !mods.command && app.seams.command.starts_holes &&
            app.seams.command.starts_holes(app, *item)) {
          // The select is queued ahead of the hole, so it is handled with the face already chosen.
          app.queue_action(ac::select(*item));
          app.queue_action(place_hole(ray));
          return;
        }
      }
      if (!item) {
        // A click on empty space with shift or command held keeps the selection, so a near miss
        // does not lose it.
        if (!mods.shift && !command_held(mods)) app.queue_action(ac::ClearSelection{});
      } else if (command_held(mods)) {
        // Command is tested before shift, so holding both toggles.
        app.queue_action(ac::ToggleSelect{*item});
      } else if (mods.shift) {
        app.queue_action(ac::AddSelect{*item});
      } else {
        app.queue_action(ac::select(*item));
      }
      return;
    }
    case ClickKind::Double: {
      if (!item) return;
      const std::optional<Item> fallback = part_fallback(*doc, *item);
      if (const auto feature = menu::made_by(app, *item)) {
        std::optional<ac::Action> refusal =
            app.seams.command.edit_refusal ? app.seams.command.edit_refusal(app, *feature) : std::nullopt;
        // A refusal is queued in place of the edit, never along with it.
        app.queue_action(refusal ? std::move(*refusal) : ac::Action(ac::EditItem{*feature}));
      } else if (fallback) {
        app.queue_action(ac::select(*fallback));
      }
      // Queued last, after the edit, refusal or select, and also when none of them applied.
      app.queue_action(ac::OpenCard{});
      return;
    }
    case ClickKind::Secondary: {
      if (!item) {
        if (app.seams.command.commit) {
          if (const auto control = app.seams.command.commit(app)) {
            // A control with a note does not finish the command, yet the click is still used up
            // and no menu opens.
            if (!control->note) app.queue_action(ac::Done{});
            return;
          }
        }
      } else if (!doc->armed && std::find(doc->selection.begin(), doc->selection.end(), *item) == doc->selection.end()) {
        // An item outside the selection is selected first; one already in it keeps the whole
        // selection. An armed document's selection is left as it is.
        app.queue_action(ac::select(*item));
      }
      view.menu = menu::open_at(app, item, {}, {x, y});
      return;
    }
    case ClickKind::None:
      return;
  }
}

}  // namespace tarnel_fe::viewport
