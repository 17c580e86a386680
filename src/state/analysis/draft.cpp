// The draft analysis of Inspect: the pull, the face classes kept in the findings under their key, the
// readout of how many faces fall in each class, and the least draft angle.
#include <cmath>

#include "ombric_core/analysis.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace tarnel_fe::state::analysis {

namespace {

constexpr std::string_view kUp = "Up (+Z) \u00b7 pick a plane or flat face to pull square to it";

// An open Inspect with its own angle decides; with no Inspect, or one whose angle is unset, the
// least draft is 1°.
double draft_deg_of(const AppState& state) {
  const Inspect* open = inspecting(state);
  return open != nullptr && open->draft_deg ? *open->draft_deg : 1.0;
}

}  // namespace

// Walks the selection in order and takes the first item that has both a plane and a name; later
// items have no say. The direction is the second half of what `plane_at` gives. With no design, or
// no such item, the pull falls back to +Z and the label that asks for a pick.
Pull pull(const AppState& state) {
  const auto* doc = state.front_doc();
  const auto* dd = design::design(state);
  if (doc != nullptr && dd != nullptr) {
    for (const auto& item : doc->selection) {
      const auto plane = plane_at(*dd, item);
      if (!plane) continue;
      std::optional<std::string> name;
      if (const auto* p = std::get_if<document::Item::Plane>(&item.value)) {
        if (const auto* s = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&p->plane.value)) {
          static constexpr std::string_view kNames[] = {"Front plane", "Top plane", "Right plane"};
          // The standard plane's value is the index here, so the order of `kNames` has to follow
          // those values.
          name = std::string(kNames[s->plane.value]);
        }
      }
      if (!name) name = design::pick_label(state, item);
      if (!name) continue;
      return Pull{plane->second, "Square to " + *name};
    }
  }
  return Pull{{0, 0, 1}, std::string(kUp)};
}

// The findings hold one result, filed under pull direction and angle. A new selection that turns
// the pull, or a new angle, misses the key and classifies again.
std::pair<DraftKey, Classes> draft_classes(AppState& state) {
  const DraftKey key{pull(state).direction, draft_deg_of(state)};
  // `held` is a copy, so moving out of it leaves the findings intact.
  if (auto held = found(state)->draft; held && held->first == key) return std::move(*held);
  const auto* dd = design::design(state);
  // Returned without being stored, so the next call tries again once there is a scene.
  if (dd == nullptr || !dd->scene) return {key, Classes{}};
  const auto made = ombric_core::analysis::classify_in(dd->part(), *dd->scene, false,
                                                       {key.pull[0], key.pull[1], key.pull[2]}, std::nullopt,
                                                       key.degrees);
  Classes classes;
  if (made) {
    std::vector<std::pair<std::size_t, std::uint8_t>> list;
    list.reserve(made->size());
    for (const auto& [face, c] : *made) list.emplace_back(face, static_cast<std::uint8_t>(c));
    classes = std::move(list);
  } else {
    // A failure is stored as its text and is not run again while the key stays the same.
    classes = made.error();
  }
  found(state)->draft = std::pair{key, classes};
  return {key, std::move(classes)};
}

std::optional<Draft> draft(AppState& state) {
  if (!inspect_on(state, "Draft analysis")) return std::nullopt;
  auto [key, classes] = draft_classes(state);
  Draft out;
  out.pull = pull(state).label;
  out.degrees = key.degrees;
  if (const auto* why = std::get_if<std::string>(&classes)) {
    out.counts = *why;
  } else {
    // Each slot's position equals its class number, which lets `c` index it directly; a class of 4
    // or more is left out of the counts.
    std::array<std::pair<std::uint8_t, std::size_t>, 4> counts{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    for (const auto& [face, c] : std::get<0>(classes)) {
      if (c < 4) ++counts[c].second;
    }
    out.counts = counts;
  }
  return out;
}

void set_draft_deg(AppState& state, double degrees) {
  // Written as a negated range so that NaN is refused too: 0 passes, 90 does not.
  if (!(degrees >= 0 && degrees < 90)) {
    state.refuse("Draft analysis \u00b7 the least draft is 0\u00b0 or more, under 90\u00b0");
    return;
  }
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->inspect) return;
  // The stored Inspect is shared and const, so a changed copy replaces it; whoever still holds the
  // old pointer sees the old angle.
  Inspect open = *doc->inspect;
  open.draft_deg = degrees;
  doc->inspect = std::make_shared<const Inspect>(std::move(open));
}

}  // namespace tarnel_fe::state::analysis
