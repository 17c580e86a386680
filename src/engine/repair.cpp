// Repair rows and choices from a feature's repair plan, replacing its picks as one step, readable names of faces, and "was deleted" sentences naming the
// deleted feature the way the last healthy part called it.
#include "tarnel_fe/engine/repair.hpp"

#include <algorithm>
#include <map>

#include "command/reads.hpp"
#include "ombric_core/browser.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/receipts.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"

namespace tarnel_fe::engine::repair {

// Edits a copy of the state in the given order and commits it once, so all the picks change as one
// step. An error return can still come with a changed part: if the third of three replacements is
// refused, the first two are committed.
std::expected<std::vector<std::pair<std::string, std::size_t>>, std::string> replace(
    ombric_part::part::Part& part, std::uint64_t feature, std::span<const Replacement> replacements) {
  const auto at = part.index(feature);
  // An unknown feature is the one failure that returns before the commit and leaves the part as it
  // was.
  if (!at) return std::unexpected("no feature #" + std::to_string(feature));
  auto next = part.state;
  auto& kind = next.features.edit(*at).kind;
  std::vector<std::pair<std::string, std::size_t>> done;
  std::optional<std::string> refused;
  for (const auto& [slot, index, ref] : replacements) {
    if (auto why = kind.replace_pick(slot, index, ref)) {
      // The refusal is kept and reported after the commit; returning from inside the loop would
      // drop the replacements already made.
      refused = std::move(*why);
      break;
    }
    done.emplace_back(slot, index);
  }
  // What was replaced before a refusal stays.
  part.commit(std::move(next));
  if (refused) return std::unexpected(std::move(*refused));
  return done;
}

// Takes the part's own label for the face and rewrites two pieces of it: the feature's row name at
// the front, and the instance in parentheses.
std::string called(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face) {
  std::string label = part.instance_face_label(face);
  // The row name is looked up only for a feature the part still has. It is replaced only at the
  // very start of the label, so the same words further on stay.
  if (part.index(face.feature)) {
    const std::string row = part.row_name(face.feature);
    if (label.starts_with(row))
      label.replace(0, row.size(), navigator::look::name(part, face.feature).value_or(part.feature_label(face.feature)));
  }
  if (const auto instance = part.face_instance(face)) {
    const std::string from = "(" + instance->text() + ")";
    const std::string number = std::to_string(instance->index);
    // An instance with index 3 turns into "(copy 3)" if it is a copy and "#3" if not. A label
    // without the parenthesised text is left alone.
    if (const auto at = label.find(from); at != std::string::npos)
      label.replace(at, from.size(), instance->copy ? "(copy " + number + ")" : "#" + number);
  }
  return label;
}

// Looks at each feature the healthy part has and the live one lacks, and swaps its kept name for
// its healthy name. If the kept name is "Cut 2" and the healthy one "Slot", "Cut 2 was deleted"
// becomes "Slot was deleted". Without a healthy part the text comes back unchanged.
std::string deleted_by_tree(const design::DesignDoc& design, std::string text) {
  if (!design.healthy) return text;
  const auto& healthy = *design.healthy;
  const auto& live = design.part();
  constexpr std::string_view DELETED = " was deleted";
  for (const auto& feature : healthy.state.features) {
    if (live.index(feature.id)) continue;
    const auto kept = live.state.deleted_names->find(feature.id);
    // An empty kept name would match every " was deleted".
    if (kept == live.state.deleted_names->end() || kept->second.empty()) continue;
    // Matching the name together with " was deleted" leaves other mentions of the same name in the
    // text alone.
    const std::string from = kept->second + std::string(DELETED);
    const std::string to = navigator::look::name(healthy, feature.id).value_or(healthy.feature_label(feature.id)) +
                           std::string(DELETED);
    // The result is built in a second string and the search resumes after each match. Replacing in
    // place and searching again from the start would never end when the new name contains the old,
    // as with "Hole" and "Big Hole".
    std::string out;
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
      out.append(text, start, found - start).append(to);
      start = found + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
  }
  return text;
}

namespace {

using ombric_part::receipts::RefStatus;
using ombric_part::receipts::RepairItem;

// Shared by choose and apply for a missing healthy part, a pick no longer in the plan and a
// candidate number out of range.
constexpr std::string_view CHOICE_GONE = "That choice is gone \u00b7 the design changed since";

// The item's state: a pick the user repaired whatever the plan says, then changed, then lost or ambiguous.
State state_of(const design::DesignDoc& design, std::uint64_t feature, const RepairItem& item) {
  if (design.is_repaired(feature, item.slot, item.index)) return State::Repaired;
  if (item.status == RefStatus::Changed) return State::Check;
  if (item.status == RefStatus::Lost || item.status == RefStatus::Ambiguous) return State::Lost;
  return State::Fine;
}

// Relies on the order of RefStatus: Changed and every status declared after it count as waiting
// for a repair.
bool waits(RefStatus status) { return status >= RefStatus::Changed; }

// The feature's tree row puts its failure on an earlier feature.
bool blamed_earlier(const design::DesignDoc& design, std::uint64_t feature) {
  const auto at = std::ranges::find(design.facts.rows, feature, &facts::FeatureRow::id);
  // A feature without a row is not blamed on another; the end test has to come before the row is
  // read.
  return at != design.facts.rows.end() &&
         std::holds_alternative<ombric_core::browser::RowState::BrokenUpstream>(at->state.value);
}

// The plan of the feature against the design's healthy part; none when there is nothing to repair against.
std::optional<std::vector<RepairItem>> plan_of(const design::DesignDoc& design, std::uint64_t feature) {
  // With no plan, rows returns an empty list and needs returns false, so a feature whose row
  // blames an earlier one offers no repairs of its own.
  if (!design.healthy || blamed_earlier(design, feature)) return std::nullopt;
  auto plan = design.part().repair_plan(feature, *design.healthy);
  if (!plan) return std::nullopt;
  return std::move(*plan);
}

// Gives nothing when the reference does not resolve. The body and face numbers found are valid
// only for the bodies passed in.
std::optional<cadkernel::geom::surface::Surface> surface_of(std::span<const cadkernel::topo::Solid> bodies,
                                                            const ombric_part::feature::FaceRef& face) {
  const auto found = ombric_part::refs::resolve_face(bodies, face);
  if (!found) return std::nullopt;
  return bodies[found->body].faces[found->index].surface;
}

// The healthy part's name of a feature: its navigator name, else its label.
std::string healthy_name(const ombric_part::part::Part& healthy, std::uint64_t feature) {
  return navigator::look::name(healthy, feature).value_or(healthy.feature_label(feature));
}

}  // namespace

// Pairs the face's label with its surface in the part's current bodies. Both rows and choose take
// this key from the healthy part, so they agree on which picks share a face.
FaceKey face_key(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face) {
  return FaceKey{part.instance_face_label(face), surface_of(command::reads::current_bodies(part), face)};
}

// Picks whose lost face has the same key share one row, in order of first appearance: three picks
// on two faces give two rows. A row speaks for its whole group but takes its offers from a single
// pick.
std::vector<Row> rows(const design::DesignDoc& design, std::uint64_t feature) {
  const auto plan = plan_of(design, feature);
  if (!plan) return {};
  const auto& healthy = *design.healthy;
  const auto& live = design.part();
  struct Group {
    FaceKey key;
    // These point into the plan, which must stay alive and unmodified until the rows are built.
    std::vector<std::pair<const RepairItem*, State>> items;
  };
  std::vector<Group> groups;
  for (const RepairItem& item : *plan) {
    FaceKey key = face_key(healthy, item.face);
    const State state = state_of(design, feature, item);
    const auto at = std::ranges::find(groups, key, &Group::key);
    if (at != groups.end()) {
      at->items.emplace_back(&item, state);
    } else {
      groups.push_back(Group{std::move(key), {{&item, state}}});
    }
  }
  std::vector<Row> out;
  out.reserve(groups.size());
  for (const Group& g : groups) {
    // The pick with the highest State represents the group, so the order of that enum matters
    // here. The strict comparison keeps the first among equals.
    const auto* chosen = &g.items.front();
    for (const auto& entry : g.items)
      if (entry.second > chosen->second) chosen = &entry;
    const RepairItem& item = *chosen->first;
    Row row;
    row.lost = ombric_part::form::Ref::Face{g.items.front().first->face};
    row.state = chosen->second;
    if (row.state == State::Check) row.check_value = item.area_ratio.value_or(0.0);
    for (const auto& [it, state] : g.items) row.picks.emplace_back(std::string(it->slot), it->index);
    row.called = called(healthy, g.items.front().first->face);
    const std::uint64_t maker = g.items.front().first->face.feature;
    // Marks a maker that only the healthy part still has, right after its name: "Slot side"
    // becomes "Slot (deleted) side". An empty name would match at the front of the text, so it is
    // ruled out.
    if (!live.index(maker) && healthy.index(maker)) {
      const std::string name = healthy_name(healthy, maker);
      if (const auto at = row.called.find(name); !name.empty() && at != std::string::npos)
        row.called.insert(at + name.size(), " (deleted)");
    }
    // The three lists are filled together, so one position means the same suggestion in each.
    for (const auto& s : item.suggestions) {
      row.offers.emplace_back(called(live, s.face), s.reason());
      row.candidates.push_back(s.pick);
      row.faces.push_back(s.face);
    }
    // This names the pick whose suggestions fill the offers. An offer's position is thus the
    // candidate number that choose looks up under the same slot and index.
    row.slot = {std::string(item.slot), item.index};
    out.push_back(std::move(row));
  }
  // Rows that read alike are numbered in order.
  std::map<std::string, std::size_t> alike;
  // All rows are counted before the first is renamed: "Top", "Side", "Top" become "Top (1)",
  // "Side", "Top (2)".
  for (const Row& row : out) ++alike[row.called];
  std::map<std::string, std::size_t> seen;
  for (Row& row : out) {
    if (alike[row.called] < 2) continue;
    // The number is taken under the unnumbered text, so it must be read before the suffix is
    // added.
    const std::size_t n = ++seen[row.called];
    row.called += " (" + std::to_string(n) + ")";
  }
  return out;
}

// Uses the same state_of as rows, so a pick the user repaired is judged as Repaired and not by its
// status in the plan.
bool needs(const design::DesignDoc& design, std::uint64_t feature) {
  const auto plan = plan_of(design, feature);
  if (!plan) return false;
  return std::ranges::any_of(*plan, [&](const RepairItem& item) { return state_of(design, feature, item) >= State::Check; });
}

// Plans the repair afresh, since the design may have changed after the rows were made, and finds
// the pick by slot, index and lost face together. The choice then spreads to other waiting picks
// on that face.
std::expected<std::vector<Replacement>, std::string> choose(const ombric_part::part::Part& live,
                                                            const ombric_part::part::Part& healthy,
                                                            std::uint64_t feature, std::string_view slot,
                                                            std::size_t index,
                                                            const ombric_part::feature::FaceRef& lost,
                                                            std::size_t candidate) {
  auto planned = live.repair_plan(feature, healthy);
  // A plan that fails counts as empty and so ends in the same refusal as a vanished pick.
  const std::vector<RepairItem> plan = planned ? std::move(*planned) : std::vector<RepairItem>{};
  const FaceKey key = face_key(healthy, lost);
  const auto same_face = [&](const RepairItem& item) { return face_key(healthy, item.face) == key; };
  const auto at = std::ranges::find_if(plan, [&](const RepairItem& item) {
    return item.slot == slot && item.index == index && same_face(item);
  });
  if (at == plan.end() || candidate >= at->suggestions.size()) return std::unexpected(std::string(CHOICE_GONE));
  const auto bodies = command::reads::current_bodies(live);
  const auto& picked = at->suggestions[candidate];
  const auto surface = surface_of(bodies, picked.face);
  std::vector<Replacement> out{{std::string(slot), index, picked.pick}};
  // Without a surface there is nothing to match the other picks by, so only the chosen one is
  // replaced.
  if (!surface) return out;
  for (const RepairItem& item : plan) {
    if (!waits(item.status) || (item.slot == slot && item.index == index) || !same_face(item)) continue;
    // Each further pick takes its own suggestion on the chosen surface, not the reference picked
    // for the first slot. A pick with no such suggestion is left out.
    const auto on = std::ranges::find_if(item.suggestions, [&](const auto& s) { return surface_of(bodies, s.face) == surface; });
    if (on != item.suggestions.end()) out.emplace_back(std::string(item.slot), item.index, on->pick);
  }
  return out;
}

// A refusal from choose leaves the live part untouched, as choose only reads it; a refusal from
// replace may come after some picks were committed.
std::expected<std::vector<Slot>, std::string> apply(const design::DesignDoc& design, ombric_part::part::Part& live,
                                                    std::uint64_t feature, std::string_view slot,
                                                    std::size_t index, const ombric_part::feature::FaceRef& lost,
                                                    std::size_t candidate) {
  if (!design.healthy) return std::unexpected(std::string(CHOICE_GONE));
  const auto chosen = choose(live, *design.healthy, feature, slot, index, lost, candidate);
  if (!chosen) return std::unexpected(chosen.error());
  return replace(live, feature, *chosen);
}

}  // namespace tarnel_fe::engine::repair
