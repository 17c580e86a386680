// Pick slots of the multi-step tools: the slot table, filling slots from the selection, clicks and keys,
// re-picking the offset chain, and the selection that mirrors what the slots hold.
#include "ombric_sketch/editor/slots.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Entity;
using model::Vec2;
using slots::PickKind;
using slots::SlotItem;
using slots::SlotSpec;

namespace slots {

namespace {

using K = PickKind;

// Slots keep a view of these arrays as their accepts list, so the arrays must outlive the specs;
// at namespace scope they last for the whole run. The order matters too: slot_kind_words joins the
// kinds in array order when it builds a note.
constexpr std::array<K, 5> slot_curves{K::Line, K::Arc, K::Circle, K::Ellipse, K::Spline};
constexpr std::array<K, 6> slot_curves_text{K::Line, K::Arc, K::Circle, K::Ellipse, K::Spline, K::Text};
constexpr std::array<K, 6> slot_points_curves{K::Point, K::Line, K::Arc, K::Circle, K::Ellipse, K::Spline};
constexpr std::array<K, 1> slot_position{K::Position};
constexpr std::array<K, 1> slot_point{K::Point};
constexpr std::array<K, 1> slot_line{K::Line};

// Neither slot is many, yet the chain slot can still hold several picks: for this tool toggle_pick
// replaces the slot's content with every member of the clicked curve's chain.
constexpr std::array<SlotSpec, 2> offset_slots{{
    {"Chain", slot_curves, "Click a line, arc or circle to take its chain", false},
    {"Side and distance", slot_position, "Click on the side and at the distance to offset", false},
}};
constexpr std::array<SlotSpec, 2> mirror_slots{{
    {"Entities to mirror", slot_curves, "Click the sketch curves to mirror", true},
    {"Mirror line", slot_line, "Click a sketch line", false},
}};
// The name "From" is more than a label: sync_selection finds the base point by comparing the slot
// name with it, so renaming it here alone would stop the base point from reaching clicks.
constexpr std::array<SlotSpec, 3> linear_slots{{
    {"Entities to pattern", slot_curves_text, "Click the sketch geometry to pattern", true},
    {"From", slot_position, "Click the base point", false},
    {"To", slot_position, "Click where the first copy goes", false},
}};
// The centre takes a Point and not a Position, so slot_click never hands an empty-space click over
// to it; the centre has to be clicked while its own slot is active.
constexpr std::array<SlotSpec, 2> circular_slots{{
    {"Entities to pattern", slot_curves, "Click the sketch curves to pattern", true},
    {"Center", slot_point, "Click the origin or a sketch point", false},
}};
constexpr std::array<SlotSpec, 3> move_slots{{
    {"Entities to move", slot_curves_text, "Click the sketch geometry to move", true},
    {"From", slot_position, "Click the base point", false},
    {"To", slot_position, "Click where the base point goes", false},
}};
// Because the first slot accepts points, a click on the end of a picked line is itself a pick
// here. slot_click therefore skips its hand-over to "From" for this tool, and the user moves on by
// key.
constexpr std::array<SlotSpec, 3> stretch_slots{{
    {"Points and curves to move", slot_points_curves, "Click the points and curves to stretch", true},
    {"From", slot_position, "Click the base point", false},
    {"To", slot_position, "Click where the base point goes", false},
}};

// Indexed by the numeric value of PickKind, so the words must stay in the enum's order; a kind
// past the end reads as "that".
constexpr std::array<std::string_view, 9> pick_words{"point", "line",  "arc",      "circle", "ellipse",
                                                     "spline", "text", "position", "that"};

}  // namespace

std::string_view pick_word(PickKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  return k < pick_words.size() ? pick_words[k] : std::string_view("that");
}

bool SlotSpec::takes(PickKind kind) const { return std::ranges::find(accepts, kind) != accepts.end(); }

// The spans point at static tables and stay valid after the call. A tool without slots gets an
// empty span, which the Editor methods use as their test for "not a slot tool".
std::span<const SlotSpec> slot_specs(Tool tool) {
  switch (tool) {
    case Tool::Offset:
      return offset_slots;
    case Tool::Mirror:
      return mirror_slots;
    case Tool::LinearPattern:
      return linear_slots;
    case Tool::CircularPattern:
      return circular_slots;
    case Tool::Move:
      return move_slots;
    case Tool::Stretch:
      return stretch_slots;
    default:
      return {};
  }
}

std::string_view slot_tool_label(Tool tool) {
  switch (tool) {
    case Tool::Offset:
      return "Offset";
    case Tool::Mirror:
      return "Mirror";
    case Tool::LinearPattern:
      return "Linear Pattern";
    case Tool::CircularPattern:
      return "Circular Pattern";
    case Tool::Move:
      return "Move";
    case Tool::Stretch:
      return "Stretch";
    default:
      return {};
  }
}

}  // namespace slots

namespace {

// The words of the kinds, joined.
std::string slot_kind_words(std::span<const PickKind> kinds, std::string_view joint) {
  // Two kinds with the joint " or " give "line or arc"; one kind gives its word alone, and no
  // kinds give an empty string.
  std::string out;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k > 0) out += joint;
    out += slots::pick_word(kinds[k]);
  }
  return out;
}

std::string slot_lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Null for an item that holds a position. The pointer reaches into the item, so it must not be
// used after the list that owns the item changes.
const Selection* slot_pick(const SlotItem& item) { return std::get_if<Selection>(&item.kind); }

bool slot_holds(const std::vector<SlotItem>& list, const Selection& item) {
  return std::ranges::any_of(list, [&](const SlotItem& s) {
    const Selection* p = slot_pick(s);
    return p != nullptr && *p == item;
  });
}

// The point a snapped pointer names: the origin, a sketch point or a centre.
std::optional<std::uint64_t> slot_anchor_point(const Anchor& a) {
  // Id 0 stands for the origin, so a caller has to test whether the optional is set and not
  // whether the id is nonzero.
  if (std::holds_alternative<Anchor::Origin>(a.kind)) return 0;
  if (const auto* p = std::get_if<Anchor::Point>(&a.kind)) return p->id;
  if (const auto* c = std::get_if<Anchor::Center>(&a.kind)) return c->id;
  return std::nullopt;
}

// Whether the point is an end of a line or arc, or the centre of a circle, among the slot's picks.
bool slot_base_point(const model::Sketch& sketch, const std::vector<SlotItem>& list, std::uint64_t point) {
  for (const SlotItem& item : list) {
    const Selection* p = slot_pick(item);
    if (p == nullptr || !p->is_entity()) continue;
    const Entity* e = sketch.entities.get(p->id);
    if (e == nullptr) continue;
    // An arc counts by its ends only, while a circle, which has no ends, counts by its centre. An
    // arc's centre is not a base point here.
    if (const auto* l = e->as<Entity::Line>(); l != nullptr && (l->start == point || l->end == point)) return true;
    if (const auto* a = e->as<Entity::Arc>(); a != nullptr && (a->start == point || a->end == point)) return true;
    if (const auto* c = e->as<Entity::Circle>(); c != nullptr && c->center == point) return true;
  }
  return false;
}

}  // namespace

// Anything that is not an entity counts as a point, the origin included. An entity id no longer in
// the sketch gives Missing, which no slot accepts, so stale picks are refused without a separate
// check.
slots::PickKind Editor::pick_kind(const Selection& item) const {
  if (!item.is_entity()) return PickKind::Point;
  const Entity* e = sketch.entities.get(item.id);
  if (e == nullptr) return PickKind::Missing;
  // Listed in the order of the alternatives of Entity::Kind, since the variant's index selects the
  // entry. The assertion below checks only the count, so reordering the alternatives needs the
  // same change here.
  static constexpr std::array<PickKind, 6> by_variant{PickKind::Line,   PickKind::Circle,  PickKind::Arc,
                                                      PickKind::Spline, PickKind::Ellipse, PickKind::Text};
  static_assert(std::variant_size_v<Entity::Kind> == by_variant.size());
  return by_variant[e->kind.index()];
}

bool Editor::slots_filled() const {
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  // The test for empty specs is needed because none_of is true for an empty list, which would make
  // a tool without slots count as filled.
  return !specs.empty() && slots.picks.size() == specs.size() &&
         std::ranges::none_of(slots.picks, [](const std::vector<SlotItem>& list) { return list.empty(); });
}

// Searches from the slot after the active one, wraps round, and stops short of the active slot
// itself. With three slots, slot 1 active and only slot 0 empty, it tries 2 and then settles on 0.
// If every other slot has picks, the active slot stays as it is.
void Editor::advance_slot() {
  const std::size_t n = slots.picks.size();
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t j = (slots.active + k) % n;
    if (slots.picks[j].empty()) {
      slots.active = j;
      return;
    }
  }
}

void Editor::set_slot_note(std::size_t slot, std::string text) { slots.note = slots::SlotNote{slot, std::move(text)}; }

// Keeps the order of candidates, so the front item, which slot_click takes, is the first candidate
// that the active slot accepts.
std::vector<Selection> Editor::allowed_at(double x, double y) const {
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  if (slots.active >= specs.size()) return {};
  std::vector<Selection> found = candidates({x, y}, false);
  std::erase_if(found, [&](const Selection& s) { return !specs[slots.active].takes(pick_kind(s)); });
  return found;
}

// Seeds the first slot from the current selection, then lets sync_selection rewrite that selection
// from the slots, so refused items also leave the selection. A tool without slots returns early
// and keeps its selection. Offset gets the selected curves as they are, without the chain search
// that toggle_pick does.
void Editor::start_slots() {
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  slots = slots::Slots{};
  slots.picks.assign(specs.size(), {});
  if (specs.empty()) return;
  std::size_t left_out = 0;
  for (const Selection& item : selection) {
    if (specs.front().takes(pick_kind(item))) {
      slots.picks.front().push_back(SlotItem{item});
    } else {
      ++left_out;
    }
  }
  // With three lines and a point selected for Mirror, the lines fill the slot and the note says "1
  // item left out", followed by the kinds that the slot takes.
  if (left_out > 0) {
    const std::string count = left_out == 1 ? std::string("1 item") : fmt::format("{} items", left_out);
    set_slot_note(0, fmt::format("{} left out: {} takes {}.", count, slots::slot_tool_label(tool),
                                 slot_kind_words(specs.front().accepts, ", ")));
  }
  // A preselection counts as finishing the first slot, even a many-item one, whereas picks made by
  // clicking leave such a slot active.
  if (!slots.picks.front().empty()) advance_slot();
  sync_selection();
}

// Lets a click on another curve replace the chain while the distance slot is waiting. It gives
// nothing once a value has been typed, or when the first usable curve under the pointer already
// belongs to the chain; the click is then read as the side and distance.
std::optional<Selection> Editor::offset_repick(double x, double y) const {
  if (tool != Tool::Offset || slots.active != 1 || slots.picks.size() != 2 || slots.picks[0].empty()) {
    return std::nullopt;
  }
  if (!draw_entry.text.empty()) return std::nullopt;
  for (const Selection& s : candidates({x, y}, false)) {
    if (!s.is_entity()) continue;
    const PickKind kind = pick_kind(s);
    if (kind == PickKind::Text || kind == PickKind::Missing) continue;
    if (slot_holds(slots.picks[0], s)) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

// Tries the re-pick first, then settles which slot the click belongs to, and only then acts by
// what that slot accepts: a position, a point, or sketch geometry. A refused click leaves the
// picks unchanged and at most sets a note.
void Editor::slot_click(bool copy, double x, double y) {
  if (const std::optional<Selection> repick = offset_repick(x, y)) {
    slots.note.reset();
    toggle_pick(0, *repick);
    return;
  }
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  std::size_t m = slots.active;
  if (m >= specs.size() || slots.picks.size() != specs.size()) return;

  // A many-item slot with picks hands a click on its geometry's base point, or on empty space, to the
  // first empty position slot after it.
  if (specs[m].many && !slots.picks[m].empty() && !specs[m].takes(PickKind::Point)) {
    for (std::size_t j = m + 1; j < specs.size(); ++j) {
      // Only the first empty position slot is considered, hence the break. In Move with a line
      // picked, a click on the line's end fills "From" instead of toggling the line.
      if (!slots.picks[j].empty() || !specs[j].only(PickKind::Position)) continue;
      const Anchor a = anchor(x, y);
      const std::optional<std::uint64_t> point = slot_anchor_point(a);
      if ((point && slot_base_point(sketch, slots.picks[m], *point)) || candidates({x, y}, false).empty()) {
        m = j;
        slots.active = j;
      }
      break;
    }
  }
  slots.copy = copy;

  const SlotSpec& spec = specs[m];
  if (spec.only(PickKind::Position)) {
    const Anchor a = anchor(x, y);
    slots.note.reset();
    // The slot is filled before advance_slot runs, because that search looks for empty slots, and
    // m is made active so that the search starts from it. Applying comes last, when selection and
    // clicks already match the picks.
    slots.picks[m] = {SlotItem{a.at}};
    slots.active = m;
    advance_slot();
    sync_selection();
    if (auto_apply && slots_filled()) apply_slots();
    return;
  }
  if (spec.only(PickKind::Point)) {
    // Goes through the snapped anchor and not the candidates, so the origin and curve centres
    // count as points. A pointer snapped to a curve, the grid or nothing only sets the note.
    const std::optional<std::uint64_t> point = slot_anchor_point(anchor(x, y));
    if (!point) {
      set_slot_note(m, fmt::format("{} must be the origin or a sketch point.", spec.name));
      return;
    }
    slots.note.reset();
    toggle_pick(m, Selection::point(*point));
    return;
  }
  const std::vector<Selection> hits = allowed_at(x, y);
  if (!hits.empty()) {
    slots.note.reset();
    const Selection hit = hits.front();
    std::size_t target = m;
    // A construction line clicked while the first slot is active becomes the mirror line if there
    // is none yet. A second construction line then joins the entities to mirror, since slot 1 is
    // no longer empty.
    if (tool == Tool::Mirror && m == 0 && slots.picks[1].empty() && hit.is_entity() &&
        pick_kind(hit) == PickKind::Line && sketch.construction.contains(hit.id)) {
      target = 1;
    }
    slots.last_slot_click = slots::SlotClick{{x, y}, target, 0};
    toggle_pick(target, hit);
    return;
  }
  // Reached when nothing acceptable lies under the pointer. Empty space stays silent; a circle
  // clicked for the mirror line gives "A circle can't be mirror line. Pick a line."
  const std::vector<Selection> under = candidates({x, y}, false);
  if (under.empty()) return;
  set_slot_note(m, fmt::format("A {} can't be {}. Pick a {}.", slots::pick_word(pick_kind(under.front())),
                               slot_lower(spec.name), slot_kind_words(spec.accepts, " or ")));
}

// Adds the item, or removes it if the slot already holds it. A single-pick slot is replaced and
// left for the next empty slot, and may trigger the automatic apply; a many-item slot stays active
// for further picks.
void Editor::toggle_pick(std::size_t slot, Selection item) {
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  if (slot >= specs.size() || slots.picks.size() != specs.size()) return;
  std::vector<SlotItem>& list = slots.picks[slot];
  if (slot_holds(list, item)) {
    if (tool == Tool::Offset) {
      // The chain was taken as one, so clicking any member drops all of it.
      list.clear();
    } else {
      std::erase(list, SlotItem{item});
    }
    sync_selection();
    return;
  }
  std::vector<Selection> added;
  if (tool == Tool::Offset && item.is_entity()) {
    // A spline or an ellipse joins no chain: it is offset alone.
    for (const std::uint64_t id : sketch.chain_from(item.id, true)) added.push_back(Selection::entity(id));
  }
  // Covers the other tools as well as an Offset curve for which the chain search found nothing.
  if (added.empty()) added.push_back(item);
  if (!specs[slot].many) list.clear();
  for (const Selection& s : added) list.push_back(SlotItem{s});
  sync_selection();
  if (specs[slot].many) return;
  slots.active = slot;
  advance_slot();
  sync_selection();
  if (auto_apply && slots_filled()) apply_slots();
}

// Rebuilds clicks and selection from the picks, so it must run after each change to them. clicks
// ends up with the base point at most, as a free anchor. Positions are left out of the selection,
// and an item held by two slots, such as a line that is both mirrored and the mirror line, appears
// once.
void Editor::sync_selection() {
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  if (specs.empty() || slots.picks.size() != specs.size()) return;
  clicks.clear();
  for (std::size_t s = 0; s < specs.size(); ++s) {
    if (specs[s].name != "From") continue;
    if (!slots.picks[s].empty()) {
      if (const auto* at = std::get_if<Vec2>(&slots.picks[s].front().kind)) clicks.push_back(Anchor{Anchor::Free{}, *at});
    }
    break;
  }
  selection.clear();
  for (const std::vector<SlotItem>& list : slots.picks) {
    for (const SlotItem& item : list) {
      const Selection* p = slot_pick(item);
      if (p != nullptr && std::ranges::find(selection, *p) == selection.end()) selection.push_back(*p);
    }
  }
}

// Applies when asked and complete. Otherwise complete slots are stepped through in turn, from slot
// 2 of three back to slot 0, because advance_slot would find no empty slot to stop at. Incomplete
// slots go to the next empty one, even when applying was asked for. The check for zero slots also
// guards the modulo.
void Editor::slot_key(bool apply) {
  const std::size_t n = slots::slot_specs(tool).size();
  if (n == 0 || slots.picks.size() != n) return;
  if (apply && slots_filled()) {
    apply_slots();
    return;
  }
  if (slots_filled()) {
    slots.active = (slots.active + 1) % n;
    return;
  }
  advance_slot();
}

// Builds one row per slot as a snapshot: the items are copied and the numbers start at 1. It gives
// no rows while the picks do not match the tool's slots in number.
std::vector<slots::PickSlot> Editor::pick_slots() const {
  const std::span<const SlotSpec> specs = slots::slot_specs(tool);
  std::vector<slots::PickSlot> rows;
  if (slots.picks.size() != specs.size()) return rows;
  rows.reserve(specs.size());
  for (std::size_t s = 0; s < specs.size(); ++s) {
    slots::PickSlot row;
    row.accepts.assign(specs[s].accepts.begin(), specs[s].accepts.end());
    row.items = slots.picks[s];
    if (slots.note && slots.note->slot == s) row.note = slots.note->text;
    row.name = specs[s].name;
    row.prompt = specs[s].prompt;
    row.number = s + 1;
    row.many = specs[s].many;
    row.active = slots.active == s;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace ombric_sketch::editor
