// Filling a verb command's slots from a list of selected items, and the default name of the verb's next
// feature.
#include <algorithm>

#include "ombric_core/form/values.hpp"
#include "ombric_part/part.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_fill {

using ombric_core::commands::NeedKind;
using ombric_core::selection::Pick;
using ombric_core::slots::By;
using ombric_core::slots::Fill;
using ombric_part::part::Part;
using ombric_part::schema::PickType;

constexpr std::string_view HOLE_NEEDS = "Hole needs a flat face, or a sketch with points";

// Null for an item that is no pick as well as for a pick that is no face, so it doubles as the
// test in is_face.
const Pick::Face* face_of(const Item& item) {
  const auto* pick = reads::pick_in(item);
  return pick != nullptr ? std::get_if<Pick::Face>(&pick->value) : nullptr;
}
bool is_face(const Item& item) { return face_of(item) != nullptr; }
bool is_edge(const Item& item) {
  const auto* pick = reads::pick_in(item);
  return pick != nullptr && std::holds_alternative<Pick::Edge>(pick->value);
}
bool is_vertex(const Item& item) {
  const auto* pick = reads::pick_in(item);
  return pick != nullptr && std::holds_alternative<Pick::Vertex>(pick->value);
}
std::optional<std::uint64_t> sketch_of(const Item& item) {
  const auto* sketch = std::get_if<Item::Sketch>(&item.value);
  return sketch != nullptr ? std::optional(sketch->id) : std::nullopt;
}

// Why the verb refuses the item before any slot sees it; none when it does not.
std::optional<std::string_view> refusal(const Part& part, std::string_view title, const Item& item) {
  if (title == "Pattern" && std::holds_alternative<Item::Body>(item.value))
    return "Pattern repeats features · pick the part's features in the tree";
  // Only whole sketches are examined from here on; regions, faces and other items are left for the
  // slots to judge.
  const auto sketch = sketch_of(item);
  if (!sketch) return std::nullopt;
  if (title == "Extrude" || title == "Revolve") {
    // Solving is tested first, so that a broken sketch is reported as unsolved and not as lacking
    // regions or points.
    if (unsolved(part, *sketch)) return "The sketch doesn't solve · ⏎ opens it to fix it";
    const auto* result = reads::result_of(part, *sketch);
    // A sketch without any result is not refused here; only a result known to hold no region is.
    if (result != nullptr && result->regions.empty())
      return "The sketch has no closed region · draw a closed profile in it, or Trim curves where they cross";
  } else if (title == "Hole") {
    if (unsolved(part, *sketch)) return "The sketch doesn't solve · ⏎ opens it to fix it";
    if (sketch_points(part, *sketch).empty())
      return "The sketch has no points for holes · draw points (P) in it, or pick a flat face";
  }
  return std::nullopt;
}

// Whether the verb's need takes the one item with nothing refused, by the standard acceptance.
bool taken_cleanly(std::string_view id, const Item& item, const ombric_core::slots::Accepts& accepts) {
  // The item is tried alone, so what else is selected cannot affect the answer. A note means it
  // was turned away, and no fill at all counts as not taken.
  const auto fill = ombric_core::slots::fill_asked(id, {{item, By::Selected}}, accepts);
  return fill && fill->notes.empty();
}

bool in(PickType pick, std::initializer_list<PickType> types) {
  return std::find(types.begin(), types.end(), pick) != types.end();
}

// Works in three stages: the items are rewritten into what the verb can use, offered to the slots
// under a widened acceptance, and the notes are then adjusted. Items refused outright skip the
// slots and come back as notes at the end.
std::optional<Fill> filled(const Part& part, std::string_view title, std::span<const Item> items,
                          std::optional<std::uint64_t> editing) {
  const OnKernel* row = verb(title);
  if (row == nullptr) return std::nullopt;

  // The work is done on a copy, because items are rewritten and moved from below while the closing
  // loop still needs the selection as the user made it.
  std::vector<Item> copied(items.begin(), items.end());
  if (title == "Pattern") {
    // With no feature or sketch selected, the first face stands for the feature that made it. Only
    // that one is swapped: of two picked faces the second stays a face and can still fill another
    // slot, such as a direction.
    const bool named = std::any_of(copied.begin(), copied.end(), [](const Item& i) {
      return std::holds_alternative<Item::Feature>(i.value) || std::holds_alternative<Item::Sketch>(i.value);
    });
    if (!named) {
      const auto first = std::find_if(copied.begin(), copied.end(), is_face);
      if (first != copied.end()) *first = Item{Item::Feature{face_of(*first)->face.feature}};
    }
  }

  const auto standard = ombric_core::slots::part_accepts(part);
  std::vector<Item> offered;
  offered.reserve(copied.size());
  for (auto& item : copied) {
    if (refusal(part, title, item)) continue;
    const auto sketch = sketch_of(item);
    if (!sketch) {
      offered.push_back(std::move(item));
      continue;
    }
    const auto* result = reads::result_of(part, *sketch);
    // A sketch is split into its regions only when the verb turns down the sketch itself but takes
    // a region; the first region is tested for all of them. A sketch with three regions then
    // offers three items in its place.
    if (result != nullptr && !result->regions.empty() && !taken_cleanly(row->id, item, standard) &&
        taken_cleanly(row->id, Item{Item::Region{*sketch, result->regions.front().key}}, standard)) {
      for (const auto& region : result->regions) offered.push_back(Item{Item::Region{*sketch, region.key}});
      continue;
    }
    if (title == "Hole") {
      // Each point of the sketch is offered as an item of its own, in place of the sketch.
      auto points = sketch_points(part, *sketch);
      if (!points.empty()) {
        for (auto& point : points) offered.push_back(std::move(point));
        continue;
      }
    }
    offered.push_back(std::move(item));
  }

  // Acceptance is only ever widened: what the standard takes is taken, and the rest adds cases for
  // picks. The closure refers to locals of this call and must not outlive it.
  const ombric_core::slots::Accepts accepts = [&](NeedKind kind, const Item& item) {
    if (standard(kind, item)) return true;
    if (kind.tag != NeedKind::Tag::Pick) return false;
    switch (kind.pick) {
      case PickType::Direction:
        if (std::holds_alternative<Item::Axis>(item.value)) return true;
        // An edge or face serves as a direction only if an axis can be found from it; a vertex is
        // excluded first.
        if (const auto* pick = reads::pick_in(item);
            pick != nullptr && !is_vertex(item) && ombric_core::form::PickedAxis::of(part, *pick))
          return true;
        break;
      case PickType::Line:
        if (is_edge(item)) return true;
        break;
      case PickType::Point:
        if (is_vertex(item)) return true;
        break;
      default:
        break;
    }
    // A plane's face slot also takes an origin plane item or a feature whose result is Ok. Sketch
    // features are left out, and so is an id the part no longer has.
    if (title == "Plane" && kind.pick == PickType::Face) {
      if (std::holds_alternative<Item::Plane>(item.value)) return true;
      if (const auto* feature = std::get_if<Item::Feature>(&item.value)) {
        const auto at = part.index(feature->id);
        if (at && !std::holds_alternative<ombric_part::feature::FeatureKind::Sketch>(
                      part.state.features[*at].kind.value)) {
          const auto* result = reads::result_of(part, feature->id);
          if (result != nullptr && std::holds_alternative<ombric_part::part::Status::Ok>(result->status.value))
            return true;
        }
      }
    }
    if (editing) {
      using P = PickType;
      // In a reopened feature a face or edge the tests above turned down gets one more chance, but
      // only in a slot kind that suits its shape; pick_lost then decides.
      const bool face_slot = is_face(item) && in(kind.pick, {P::Face, P::Plane, P::CylindricalFace, P::Body,
                                                             P::FaceThickness, P::Direction});
      const bool edge_slot =
          is_edge(item) && in(kind.pick, {P::Edge, P::StraightEdge, P::CircularEdge, P::Axis, P::Direction});
      if (face_slot || edge_slot) return pick_lost(part, *editing, item);
    }
    return false;
  };

  auto fill = ombric_core::slots::fill(row->id, offered, accepts);
  if (!fill) return std::nullopt;

  // Faces and edges the slots refused are put into the first slot marked Refilled, so they stay in
  // the command. They are copied before their notes are erased, since the notes hold the items;
  // notes on other items remain.
  if ((title == "Fillet" || title == "Chamfer") && !fill->slots.empty()) {
    auto& notes = fill->notes;
    auto& first = fill->slots.front().items;
    for (const auto& [item, why] : notes)
      if (is_face(item) || is_edge(item)) first.emplace_back(item, By::Refilled);
    std::erase_if(notes, [](const auto& note) { return is_face(note.first) || is_edge(note.first); });
  }
  if (title == "Hole")
    for (auto& [item, why] : fill->notes) {
      // Only the part before the separator is replaced, so a note "A · B" keeps its " · B" after
      // the Hole sentence. This must run before the refusals are added below, or their own
      // sentences would be overwritten too.
      const auto cut = why.find(" · ");
      why = cut == std::string::npos ? std::string(HOLE_NEEDS) : std::string(HOLE_NEEDS) + why.substr(cut);
    }
  for (const auto& item : items)
    if (const auto why = refusal(part, title, item)) fill->notes.emplace_back(item, std::string(*why));
  return fill;
}

}  // namespace command_fill

std::optional<ombric_core::slots::Fill> fill_edit(const ombric_part::part::Part& part, std::string_view title,
                                                  std::span<const Item> items, std::optional<std::uint64_t> editing) {
  return command_fill::filled(part, title, items, editing);
}

std::optional<std::string> next_name(const ombric_part::part::Part& part, std::string_view title, bool cut) {
  const OnKernel* row = verb(title);
  if (row == nullptr) return std::nullopt;
  // The number is a count and not the highest one in use: with two cuts in the part the next is
  // "Cut 3", and after one is deleted it is "Cut 2" again, even if that name is still taken.
  std::size_t count = 0;
  for (const auto& feature : part.state.features) {
    const std::string_view key = feature.kind.key();
    // These four keys are matched by hand, alongside the kinds that makes recognises through the
    // form, so that every variant of a verb shares one numbering.
    const bool counted = (key == "shell_multi" && title == "Shell") || (key == "plane_angled" && title == "Plane") ||
                         (key == "chamfer" && title == "Chamfer") || (key == "grid_pattern" && title == "Pattern") ||
                         makes(*row, ombric_core::form::FormKind::of(feature.kind));
    if (!counted) continue;
    const auto mode = feature.kind.choice("mode");
    // Cuts and the rest are counted apart, and a feature without a mode counts as no cut. Two
    // joined extrudes and one cut give "Extrude 3" or "Cut 2".
    if ((mode && *mode == "cut") == cut) ++count;
  }
  std::string word(title);
  if (cut && title == "Extrude") word = "Cut";
  if (cut && title == "Revolve") word = "Revolve cut";
  return word + " " + std::to_string(count + 1);
}

}  // namespace tarnel_fe::engine::command
