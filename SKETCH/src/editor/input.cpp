// Host events: the modifiers they latch, the positions they guard, the selection pruned of gone geometry,
// and the handler each kind goes to; the dwell, wheel and entry keys handled here.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "ombric_sketch/editor.hpp"
#include "typed_value.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Vec2;
using Named = KeyCode::Named;

constexpr double DWELL_ORIGIN_PX = 9.0;
constexpr std::size_t RECENT_LIMIT = 3;
// With the exponent held to ±1 below, a delta of 25 already gives the largest step, a factor of e.
constexpr double WHEEL_RATE = 0.04;
constexpr double SCALE_MIN = 0.1;
constexpr double SCALE_MAX = 80.0;
constexpr double LIST_WHEEL_TOP = 679.0;
constexpr double LIST_WHEEL_RIGHT = 284.0;


// The character as UTF-8; none for a named key or a code that is no character.
std::optional<std::string> key_text(KeyCode key) {
  if (key.is_named() || key.code >= KeyCode::NAMED_BASE || (key.code >= 0xD800 && key.code <= 0xDFFF)) {
    return std::nullopt;
  }
  std::string out;
  base::utf8_append(out, key.code);
  return out;
}

// Backspace or Delete in a text that the next typing replaces when fresh.
template <class Entry>
void erase_back(Entry& entry) {
  if (entry.fresh) {
    entry.text.clear();
    entry.fresh = false;
    return;
  }
  pop_typed_character(entry.text);
}

}  // namespace

void Editor::input(const InputEvent& event) {
  using E = InputEvent;
  // Modifiers are latched before the position is checked, so a press that is then dropped still
  // updates them.
  if (const auto* press_event = std::get_if<E::Press>(&event.kind)) {
    shift = press_event->modifiers.shift;
    cmd = press_event->modifiers.command;
    alt = press_event->modifiers.alt;
  } else if (const auto* key_event = std::get_if<E::Key>(&event.kind)) {
    shift = key_event->modifiers.shift;
    cmd = key_event->modifiers.command;
    alt = key_event->modifiers.alt;
  }
  if (const auto* p = std::get_if<E::Press>(&event.kind)) {
    // A position that is not finite drops the whole event before any state but the modifiers
    // changes.
    if (!p->at.is_finite()) return;
    pointer_away = false;
  } else if (const auto* m = std::get_if<E::Move>(&event.kind)) {
    if (!m->at.is_finite()) return;
    pointer_away = false;
  } else if (const auto* s = std::get_if<E::Scroll>(&event.kind)) {
    if (!s->at.is_finite() || !std::isfinite(s->delta)) return;
  } else if (std::holds_alternative<E::Dwell>(event.kind)) {
    pointer_away = false;
  }
  // Done before the handlers run, so they do not meet ids of deleted geometry. Point 0, the
  // origin, is kept without being looked up among the points.
  std::erase_if(selection, [this](const Selection& item) {
    if (item.is_point()) return item.id != 0 && !sketch.points.contains(item.id);
    return !sketch.entities.contains(item.id);
  });

  if (const auto* p = std::get_if<E::Press>(&event.kind)) {
    press_input(p->at);
  } else if (const auto* m = std::get_if<E::Move>(&event.kind)) {
    move_input(m->at);
  } else if (std::holds_alternative<E::Release>(event.kind)) {
    release_input();
  } else if (std::holds_alternative<E::Abandon>(event.kind)) {
    // The open value entry is lifted out around cancel_gesture and put back, so abandoning a
    // gesture does not lose typed text. The reset is needed because a moved-from optional still
    // holds a value.
    std::optional<ValueEdit> typing = std::move(value_edit);
    value_edit.reset();
    cancel_gesture();
    value_edit = std::move(typing);
  } else if (const auto* t = std::get_if<E::Text>(&event.kind)) {
    // Text goes to the grid panel first, then to an open value entry, and to the draw values when
    // neither is open.
    if (grid_panel) insert_grid_text(t->text);
    else if (value_edit) insert_dimension_text(t->text);
    else draw_type(t->text);
  } else if (const auto* s = std::get_if<E::Scroll>(&event.kind)) {
    wheel(s->delta, s->at);
  } else if (const auto* d = std::get_if<E::Dwell>(&event.kind)) {
    dwell_at(d->at);
  } else if (std::holds_alternative<E::Leave>(event.kind)) {
    pointer_away = true;
  } else if (const auto* k = std::get_if<E::Key>(&event.kind)) {
    // The open entries get the key first; the bindings see it when entry_key returns false.
    if (!entry_key(*k)) key_binding(*k);
  }
}

void Editor::dwell_at(Vec2 at) {
  const double d = to_screen({0.0, 0.0}).distance(at);
  const std::vector<Selection> found = candidates(at, false);
  // 0 is the origin, used when no point is found but the origin is near. When the front candidate
  // is not a point and the origin is out of range, nothing is recorded.
  std::uint64_t id = 0;
  if (!found.empty() && found.front().is_point()) id = found.front().id;
  else if (!(d < DWELL_ORIGIN_PX)) return;
  // Erasing before appending keeps each id once, latest last. With 4, 7, 9 held, dwelling on 7
  // gives 4, 9, 7, and then 5 gives 9, 7, 5.
  std::erase(recent_points, id);
  recent_points.push_back(id);
  if (recent_points.size() > RECENT_LIMIT) {
    recent_points.erase(recent_points.begin(),
                        recent_points.begin() + static_cast<std::ptrdiff_t>(recent_points.size() - RECENT_LIMIT));
  }
}

void Editor::wheel(double delta, Vec2 at) {
  if (grid_panel || value_edit || drag || label_drag || delta == 0.0) return;
  // The dimension list takes the wheel over its own band: on a canvas 1000 wide, from x 716
  // rightwards and below the top limit.
  if (panels && at.y > LIST_WHEEL_TOP && at.x >= std::max(canvas.x - LIST_WHEEL_RIGHT, 0.0)) {
    dimension_list_wheel(at, delta);
    return;
  }
  if (!in_canvas(at.x, at.y) || hosted) return;
  // Must be read before scale changes: the origin is then set so that this model point stays under
  // the pointer. It uses the clamped scale, so the view does not drift at the zoom limits.
  const Vec2 under = to_model(at);
  const double factor = std::exp(std::clamp(delta * WHEEL_RATE, -1.0, 1.0));
  scale = std::clamp(scale * factor, SCALE_MIN, SCALE_MAX);
  origin.x = at.x - under.x * scale;
  origin.y = (at.y - VIEW_TOP) + under.y * scale;
}

// Returns true when the key is used up. An open grid panel takes every key, even those it has no
// use for, so no shortcut fires behind it.
bool Editor::entry_key(const InputEvent::Key& key) {
  const std::optional<Named> named = key.key.as_named();
  const bool with_command = key.modifiers.command;
  const auto select_all = [&] {
    const std::optional<std::string> text = key_text(key.key);
    return text && (*text == "a" || *text == "A");
  };
  if (grid_panel) {
    if (grid_entry) {
      if (named == Named::Escape) {
        grid_entry.reset();
      } else if (named == Named::Enter) {
        commit_grid_value();
      } else if (named == Named::Backspace || named == Named::Delete) {
        erase_back(*grid_entry);
      } else if (!named && with_command) {
        // Select-all marks the entry fresh, so the next typing replaces the text. Other command
        // chords are swallowed.
        if (select_all()) grid_entry->fresh = true;
      } else if (!named) {
        if (const auto text = key_text(key.key)) insert_grid_text(*text);
      }
    } else if (named == Named::Escape || named == Named::Enter) {
      grid_panel = false;
    } else if (!named && !with_command) {
      const auto text = key_text(key.key);
      if (text && (*text == "g" || *text == "G")) grid_snap = !grid_snap;
    }
    return true;
  }
  const bool arrow = named == Named::Left || named == Named::Right || named == Named::Up || named == Named::Down;
  if (arrow && (tool == Tool::Line || tool == Tool::Centerline) && !clicks.empty() && !value_edit) {
    const std::uint8_t lock = (named == Named::Left || named == Named::Right) ? 1 : 0;
    // Left or right locks to 1, up or down to 0; the same axis again sets 2, which is neither.
    axis_lock = axis_lock == lock ? 2 : lock;
    return true;
  }
  if (named == Named::Escape && !value_edit && tool == Tool::SmartDimension && !selection.empty()) {
    // Takes back one pick at a time, and the tool stays active.
    selection.pop_back();
    status = hint();
    return true;
  }
  if (!value_edit) return false;
  if (named == Named::Escape) {
    cancel_value();
  } else if (named == Named::Enter) {
    commit_value(false);
  } else if (named == Named::Backspace || named == Named::Delete) {
    // Any edit of the text withdraws the failure shown for the earlier value.
    value_edit->clear_failure();
    erase_back(*value_edit);
  } else if (!named && with_command) {
    if (select_all()) value_edit->fresh = true;
  } else if (!named) {
    if (const auto text = key_text(key.key)) insert_dimension_text(*text);
  }
  return true;
}

}  // namespace ombric_sketch::editor
