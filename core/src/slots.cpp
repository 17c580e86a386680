// Filling a command's slots from the selection, scoring the alternatives, the notes of left-over items, and
// what a part design's slots accept.
#include "ombric_core/slots.hpp"

#include <string>
#include <tuple>
#include <variant>

#include "form/internal.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_core::slots {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using commands::NeedKind;
using PT = ombric_part::schema::PickType;
using Tag = NeedKind::Tag;

// Distributes selected items over the slots of a command and reports what did not fit. Each
// alternative of the command is filled on its own by a first-fit pass, scored, and the best one
// becomes the Fill, whose active slot then tells where the next item belongs. Which item suits
// which need is left to an Accepts callable; the one for part designs is built here and looks up
// results, bodies and sketches in the part. A slot without a maximum has room for any number of
// items.
bool has_room(const Slot& slot) { return !slot.need.count.max || slot.items.size() < *slot.need.count.max; }

// Slots one alternative makes of the selection, and the indices of the items left over.
struct Placed {
  std::vector<Slot> slots;
  std::vector<std::size_t> left;
  // Complete, items used, rank: compared in this order.
  std::tuple<bool, std::size_t, int> score;
};

// Breaks ties between alternatives that are equally complete and use equally many items: a sketch
// pick beats a plane need, which beats a plane pick, which beats the rest.
int rank(const NeedKind& kind) {
  if (kind.tag == Tag::Plane) return 2;
  if (kind.tag != Tag::Pick) return 0;
  if (kind.pick == PT::Sketch) return 3;
  return kind.pick == PT::Plane ? 1 : 0;
}

Placed place(commands::Alternative needs, const std::vector<std::pair<Item, By>>& selection, const Accepts& accepts) {
  Placed placed;
  placed.slots.reserve(needs.size());
  for (const auto& need : needs) placed.slots.push_back({{}, need});
  // Greedy and in selection order: an item goes to the first slot that has room and accepts it,
  // and is not moved later. With two one-item slots that both take faces, the first face fills the
  // first slot and the second face the second.
  for (std::size_t i = 0; i < selection.size(); ++i) {
    bool taken = false;
    for (auto& slot : placed.slots) {
      if (!has_room(slot) || !accepts(slot.need.kind, selection[i].first)) continue;
      slot.items.push_back(selection[i]);
      taken = true;
      break;
    }
    if (!taken) placed.left.push_back(i);
  }
  bool complete = true;
  int best_rank = 0;
  for (const auto& slot : placed.slots) {
    // A slot with a minimum of zero may stay empty without making the alternative incomplete.
    if (slot.items.size() < slot.need.count.min) complete = false;
    if (!slot.items.empty()) best_rank = std::max(best_rank, rank(slot.need.kind));
  }
  // Completeness outweighs the rest: (true, 1, 0) beats (false, 3, 3).
  placed.score = {complete, selection.size() - placed.left.size(), best_rank};
  return placed;
}

// "Fillet needs edges or faces · still selected: 1 face": table words and the item's kind word only.
std::string note(std::string_view title, std::string_view takes, const Item& item) {
  std::string text(title);
  text += " needs ";
  for (std::size_t at = 0; at < takes.size();) {
    const auto bar = takes.find(" | ", at);
    // For the last word bar is npos, and substr cuts the oversized count at the end of the text.
    // "edges | faces" becomes "edges or faces".
    text += takes.substr(at, bar - at);
    if (bar == std::string_view::npos) break;
    text += " or ";
    at = bar + 3;
  }
  text += " \u00b7 still selected: 1 ";
  text += selection::item::singular(item.kind());
  return text;
}

const pp::FeatureResult* result_of(const pp::Part& part, std::uint64_t id) { return form::detail::result_of(part, id); }

bool is_sketch_feature(const pp::Part& part, std::uint64_t id) {
  for (const auto& feature : part.state.features)
    if (feature.id == id) return feature.kind.as<fk::FeatureKind::Sketch>() != nullptr;
  return false;
}

// A feature without a result counts as having no axis.
bool carries_axis(const pp::Part& part, std::uint64_t id) {
  const auto* result = result_of(part, id);
  return result != nullptr && result->axis.has_value();
}

// Whether a Pick need of the type takes the item; by the item's reference kind unless the table says more.
bool pick_accepts(const pp::Part& part, PT type, const Item& item) {
  const auto* feature = std::get_if<Item::Feature>(&item.value);
  const auto* sketch = std::get_if<Item::Sketch>(&item.value);
  const auto* pick = std::get_if<Item::Pick>(&item.value);
  // A case that returns has the final say; one that breaks leaves the decision to item.fits at the
  // end.
  switch (type) {
    case PT::Sketch:
      // Other feature rows are refused here outright, without asking item.fits.
      if (feature != nullptr) return is_sketch_feature(part, feature->id);
      return sketch != nullptr;
    case PT::Plane:
      // A picked face counts only if a plane can be found for it on the final bodies, so a curved
      // face is refused.
      if (pick != nullptr)
        if (const auto* face = std::get_if<selection::Pick::Face>(&pick->pick.value))
          return ombric_part::refs::face_plane(form::detail::final_bodies(part), face->face).has_value();
      if (std::holds_alternative<Item::Plane>(item.value)) return true;
      if (feature != nullptr || sketch != nullptr) {
        const auto* result = result_of(part, feature != nullptr ? feature->id : sketch->id);
        return result != nullptr && result->plane.has_value();
      }
      break;
    case PT::Axis:
      // Only edge picks are decided here; a picked face or vertex goes on to item.fits.
      if (pick != nullptr && std::holds_alternative<selection::Pick::Edge>(pick->pick.value))
        return form::PickedAxis::of(part, pick->pick).has_value();
      if (feature != nullptr) return carries_axis(part, feature->id);
      if (const auto* entity = std::get_if<Item::SketchEntity>(&item.value)) return sketch_line(part, entity->entity);
      if (std::holds_alternative<Item::Axis>(item.value)) return true;
      break;
    case PT::Direction:
      if (feature != nullptr) return carries_axis(part, feature->id);
      break;
    case PT::Point:
      // A point slot takes a point at any picked face, edge or vertex, as the form turns picks into points.
      if (pick != nullptr) return true;
      break;
    case PT::Feature:
      // A feature that carries an axis is kept out of feature slots, though axis and direction
      // slots take it.
      if (feature != nullptr && carries_axis(part, feature->id)) return false;
      break;
    case PT::Region:
    case PT::Section:
      if (std::holds_alternative<Item::Region>(item.value)) return true;
      break;
    default:
      break;
  }
  return item.fits(part, type);
}

}  // namespace

// Empty slots give empty lists, so the outer index stays the slot index.
std::vector<std::vector<Item>> Fill::items() const {
  std::vector<std::vector<Item>> all;
  all.reserve(slots.size());
  for (const auto& slot : slots) {
    auto& list = all.emplace_back();
    list.reserve(slot.items.size());
    for (const auto& [item, by] : slot.items) list.push_back(item);
  }
  return all;
}

// Slots with too few or too many items come first, and only then slots that could take more. If
// slot 0 holds one item with no maximum and slot 1 still lacks its required one, the answer is 1,
// not 0. Nothing is returned once all slots are full.
std::optional<std::size_t> Fill::active() const {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto& count = slots[i].need.count;
    const std::size_t n = slots[i].items.size();
    if (n < count.min || (count.max && n > *count.max)) return i;
  }
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (has_room(slots[i])) return i;
  return std::nullopt;
}

std::optional<Fill> fill_asked(std::string_view id, std::vector<std::pair<Item, By>> selection, const Accepts& accepts) {
  const auto* row = commands::command(id);
  if (row == nullptr) return std::nullopt;
  const auto takes = commands::takes(id);
  // Besides refusing commands that take nothing, this guarantees that the loop below runs and best
  // is set when it is dereferenced.
  if (!takes || takes->needs.empty()) return std::nullopt;

  std::optional<Placed> best;
  std::size_t chosen = 0;
  for (std::size_t a = 0; a < takes->needs.size(); ++a) {
    auto placed = place(takes->needs[a], selection, accepts);
    // On equal scores the earlier alternative stays, so the order of the command table decides.
    if (best && placed.score <= best->score) continue;
    best = std::move(placed);
    chosen = a;
  }

  Fill made;
  made.slots = std::move(best->slots);
  made.notes.reserve(best->left.size());
  // The left-over indices point into selection, so the notes have to be built before it is moved
  // into picks.
  for (const std::size_t i : best->left)
    made.notes.emplace_back(selection[i].first, note(row->title, takes->text, selection[i].first));
  made.picks = std::move(selection);
  made.alternative = chosen;
  return made;
}

std::optional<Fill> fill(std::string_view id, std::span<const Item> items, const Accepts& accepts) {
  std::vector<std::pair<Item, By>> selection;
  selection.reserve(items.size());
  for (const auto& item : items) selection.emplace_back(item, By::Selected);
  return fill_asked(id, std::move(selection), accepts);
}

// True only for a pick of the whole entity, not of a point on it, and only if the sketch and the
// entity still exist and the entity is a line.
bool sketch_line(const pp::Part& part, const selection::item::SketchItem& entity) {
  const auto* whole = std::get_if<selection::item::SketchWhat::Entity>(&entity.what.value);
  if (whole == nullptr) return false;
  const auto* model = form::detail::sketch_named(part.state.features, entity.sketch);
  if (model == nullptr) return false;
  const auto* found = model->entities.get(whole->id);
  return found != nullptr && found->as<ombric_sketch::model::Entity::Line>() != nullptr;
}

// The callable holds a reference to the part, so it must not outlive it; each call reads the part
// as it is then.
Accepts part_accepts(const pp::Part& part) {
  return [&part](NeedKind kind, const Item& item) {
    const auto& v = item.value;
    switch (kind.tag) {
      case Tag::Pick:
        return pick_accepts(part, kind.pick, item);
      case Tag::Plane:
        return std::holds_alternative<Item::Plane>(v);
      case Tag::FeatureRow:
        // Same rule as for feature picks: a row that carries an axis is refused. Sketch items pass
        // as rows too.
        if (const auto* feature = std::get_if<Item::Feature>(&v)) return !carries_axis(part, feature->id);
        return std::holds_alternative<Item::Sketch>(v);
      case Tag::SketchPoint:
        if (const auto* entity = std::get_if<Item::SketchEntity>(&v))
          return std::holds_alternative<selection::item::SketchWhat::Point>(entity->entity.what.value);
        return false;
      case Tag::SketchEntity:
        return std::holds_alternative<Item::SketchEntity>(v);
      case Tag::Part:
      case Tag::Occurrence:
        return std::holds_alternative<Item::Occurrence>(v);
      case Tag::OccurrencePick:
        return std::holds_alternative<Item::OccurrencePick>(v);
      case Tag::MateRow:
        return std::holds_alternative<Item::Mate>(v);
      case Tag::View:
        return std::holds_alternative<Item::View>(v);
      case Tag::Dimension:
        return std::holds_alternative<Item::Annotation>(v);
      // Needs of any other kind take no item.
      default:
        return false;
    }
  };
}

}  // namespace ombric_core::slots
