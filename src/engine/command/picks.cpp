// Picks around a command's slots: the pick taken as the command's extra input, picks carried back onto the
// model before a reopened feature, what a pick stands for in a form, and the slots written into the feature.
#include <algorithm>
#include <set>

#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_picks {

namespace fk = ombric_part::feature;
using ombric_core::form::FormKind;
using ombric_core::selection::Pick;
using ombric_part::interface::Connector;
using ombric_part::part::Part;
using ombric_part::refs::Found;
using Solids = std::span<const cadkernel::topo::Solid>;

// How far an edge may lie from the middle point, in model units, and still be taken as the same
// edge.
constexpr double EDGE_MATCH = 1e-6;

using reads::current_bodies;
using reads::pick_in;

// The span doesn't own the bodies, so the pointer passed in must be kept alive while it is used. A
// null pointer gives an empty span.
Solids of(const ombric_part::part::Bodies& bodies) {
  if (!bodies) return {};
  return *bodies;
}

using reads::satisfied;

bool direction_slot(const ombric_core::slots::Slot& slot) {
  return slot.need.kind.tag == ombric_core::commands::NeedKind::Tag::Pick &&
         slot.need.kind.pick == ombric_part::schema::PickType::Direction;
}

// Whether the feature with the id stands before the position in the part's list.
bool stands_before(const Part& part, std::uint64_t feature, std::size_t position) {
  const auto at = part.index(feature);
  // A feature that isn't in the list gives false, which makes pick_before search by position
  // instead of relying on the reference.
  return at && *at < position;
}

// The element the pick names on the bodies; none for a pick of another kind or one that does not resolve.
std::optional<Found> resolved(Solids bodies, const Pick& pick) {
  if (const auto* face = std::get_if<Pick::Face>(&pick.value)) {
    auto found = ombric_part::refs::resolve_face(bodies, face->face);
    return found ? std::optional<Found>(*found) : std::nullopt;
  }
  if (const auto* edge = std::get_if<Pick::Edge>(&pick.value)) {
    auto found = ombric_part::refs::resolve_edge(bodies, edge->edge);
    return found ? std::optional<Found>(*found) : std::nullopt;
  }
  return std::nullopt;
}

// Where a face of the current model lies among the bodies before: the first face holding its centroid.
std::optional<Found> face_by_centre(const Part& part, const ombric_part::part::Bodies& before, const fk::FaceRef& ref) {
  const auto now = part.resolve(ref);
  const Solids current = current_bodies(part);
  if (!now || now->body >= current.size()) return std::nullopt;
  const auto centre = ombric_part::refs::face_centre(current[now->body], now->index);
  for (std::size_t b = 0; b < before->size(); ++b) {
    const auto index = cadkernel::query::SolidIndex::new_(before.share(b));
    if (const auto face = index.face_at(centre)) return Found{b, *face};
  }
  return std::nullopt;
}

// Where an edge of the current model lies among the bodies before: the first edge through its middle.
std::optional<Found> edge_by_middle(const Part& part, Solids before, const fk::EdgeRef& ref) {
  const auto now = part.resolve_edge(ref);
  const Solids current = current_bodies(part);
  if (!now || now->body >= current.size()) return std::nullopt;
  const auto& edge = current[now->body].edge(now->index);
  // The middle of the parameter range, not of the length: with t0 = 0 and t1 = 4 the curve is
  // evaluated at 2.
  const auto middle = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
  for (std::size_t b = 0; b < before.size(); ++b) {
    const auto& body = before[b];
    for (std::size_t e = 0; e < body.edges.size(); ++e)
      if (body.edges[e].dist(middle) <= EDGE_MATCH) return Found{b, e};
  }
  return std::nullopt;
}

}  // namespace command_picks

// Decides whether a pick goes to the command's extra input instead of a slot. While any slot is
// unsatisfied the answer is no, so the slots are filled first.
bool takes_extra(const ombric_part::part::Part& part, const Command& command, const Item& item) {
  using namespace command_picks;
  if (!std::ranges::all_of(command.fill.slots, satisfied)) return false;
  const Pick* pick = pick_in(item);
  if (command.title == "Plane")
    return command.fill.alternative == 0 && pick != nullptr && std::holds_alternative<Pick::Edge>(pick->value);
  if (command.title == "Extrude") {
    if (!command.on("Up to…")) return false;
    // Accepts a whole body, or any pick that isn't an edge.
    return std::holds_alternative<Item::Body>(item.value) ||
           (pick != nullptr && !std::holds_alternative<Pick::Edge>(pick->value));
  }
  if (command.title == "Hole") {
    if (!command.on("Up to…") || pick == nullptr || !std::holds_alternative<Pick::Face>(pick->value)) return false;
    // The face the holes are placed on sits in the first slot. Clicking it again must not make it
    // the face they run up to as well.
    if (!command.fill.slots.empty()) {
      const auto& first = command.fill.slots.front();
      if (first.need.kind.tag == ombric_core::commands::NeedKind::Tag::Pick &&
          first.need.kind.pick == ombric_part::schema::PickType::Plane && !first.items.empty() &&
          first.items.front().first == item)
        return false;
    }
    return true;
  }
  // Needs a first direction in its slot already; the extra pick must then be something direction
  // accepts.
  if (command.title == "Pattern") return command.choice("pattern") == 2 && along_of(command) != nullptr && direction(part, item);
  return false;
}

// Looks at the first direction slot alone: if that one is empty the result is null, even when a
// later one holds an item. The pointer goes into the command's slots and is good only until they
// change.
const Item* along_of(const Command& command) {
  if (command.title != "Pattern") return nullptr;
  for (const auto& slot : command.fill.slots) {
    if (!command_picks::direction_slot(slot)) continue;
    return slot.items.empty() ? nullptr : &slot.items.front().first;
  }
  return nullptr;
}

// An origin axis always gives a direction. A face or an edge does so if its connector resolves on
// the current bodies, and a vertex does not.
bool direction(const ombric_part::part::Part& part, const Item& item) {
  using namespace command_picks;
  if (std::holds_alternative<Item::Axis>(item.value)) return true;
  const Pick* pick = pick_in(item);
  if (pick == nullptr) return false;
  Connector connector;
  if (const auto* face = std::get_if<Pick::Face>(&pick->value))
    connector = Connector::Face{face->face};
  else if (const auto* edge = std::get_if<Pick::Edge>(&pick->value))
    connector = Connector::Edge{edge->edge};
  else
    return false;
  return part.resolve_connector(current_bodies(part), connector).has_value();
}

// Restates a pick made on the finished model as one on the model the feature starts from,
// preferring an item from candidates so that a click on something already listed compares equal to
// it. None means the element has no counterpart there.
std::optional<Item> pick_before(const ombric_part::part::Part& part, std::uint64_t feature, const Item& item,
                                std::span<const Item> candidates) {
  using namespace command_picks;
  const Pick* pick = pick_in(item);
  if (pick == nullptr || std::holds_alternative<Pick::Vertex>(pick->value)) return item;
  if (std::ranges::find(candidates, item) != candidates.end()) return item;
  const auto before = part.bodies_before(feature);
  const auto position = part.index(feature);
  if (!before || !position) return std::nullopt;
  // An empty list stands in for null bodies, so the dereferences below hold for a feature with
  // nothing built before it; lookups on it find nothing.
  const ombric_part::part::Bodies bodies =
      *before ? *before : std::make_shared<const std::vector<cadkernel::topo::Solid>>();
  const bool is_face = std::holds_alternative<Pick::Face>(pick->value);

  std::optional<Found> at = resolved(*bodies, *pick);
  if (is_face) {
    const auto& ref = std::get<Pick::Face>(pick->value).face;
    // Resolving on the earlier bodies isn't enough. If the reference names a feature that comes at
    // or after this one, the match is set aside and the face is looked up by its centre.
    if (!at || !stands_before(part, ref.feature, *position)) at = face_by_centre(part, bodies, ref);
  } else {
    const auto& ref = std::get<Pick::Edge>(pick->value).edge;
    // An edge is named by its two faces, so both of their features must come earlier for the
    // reference to count.
    const bool made_before =
        stands_before(part, ref.faces[0].feature, *position) && stands_before(part, ref.faces[1].feature, *position);
    if (!at || !made_before) at = edge_by_middle(part, *bodies, ref);
  }
  if (!at) return std::nullopt;

  for (const auto& candidate : candidates) {
    const Pick* other = pick_in(candidate);
    // The variant index keeps faces with faces and edges with edges; body and index numbers alone
    // could match between a face and an edge.
    if (other == nullptr || other->value.index() != pick->value.index()) continue;
    if (resolved(*bodies, *other) == at) return candidate;
  }
  if (is_face) {
    // No candidate names the element, so a reference is made from its place on the earlier bodies.
    if (auto ref = part.face_ref_before(feature, at->body, at->index)) return Item{Item::Pick{Pick::Face{*ref}}};
  } else {
    if (auto ref = part.edge_ref_before(feature, at->body, at->index)) return Item{Item::Pick{Pick::Edge{*ref}}};
  }
  return std::nullopt;
}

// Checks whether a stored pick still finds its element on the bodies before the feature. When
// those bodies can't be had the pick is reported as not lost, whereas null bodies resolve nothing
// and so count as lost.
bool pick_lost(const ombric_part::part::Part& part, std::uint64_t feature, const Item& item) {
  using namespace command_picks;
  const Pick* pick = pick_in(item);
  if (pick == nullptr || std::holds_alternative<Pick::Vertex>(pick->value)) return false;
  const auto before = part.bodies_before(feature);
  if (!before) return false;
  return !resolved(of(*before), *pick);
}

// Gives the items a form works with in place of one picked item. An empty result means the item
// could not be translated, and callers then simply get nothing for it; kinds without a rule here
// get the item back unchanged.
std::vector<Item> routed(const ombric_part::part::Part& part, const ombric_core::form::FormKind& kind,
                         const Item& item, bool editing, std::uint64_t editing_id) {
  using namespace command_picks;
  if (kind == FormKind::MirrorBody) {
    if (const auto* body = std::get_if<Item::Body>(&item.value)) {
      const auto index = part.body_index(body->key);
      if (!index) return {};
      // The whole body is stood for by a reference to its face 0.
      auto ref = part.face_ref(*index, 0);
      if (!ref) return {};
      return {Item{Item::Pick{Pick::Face{*ref}}}};
    }
  }
  const Pick* pick = pick_in(item);
  if ((kind == FormKind::Fillet || kind == FormKind::Chamfer) && pick != nullptr &&
      std::holds_alternative<Pick::Face>(pick->value)) {
    const auto& face = std::get<Pick::Face>(pick->value).face;
    ombric_part::part::Bodies held;
    // A reopened feature is measured on the bodies before it, as the blend may have altered or
    // removed the face's edges on the finished model.
    if (editing) {
      auto before = part.bodies_before(editing_id);
      if (!before) return {};
      held = *before;
    } else if (!part.results.empty()) {
      held = part.results.back().bodies;
    }
    const Solids bodies = of(held);
    const auto found = ombric_part::refs::resolve_face(bodies, face);
    if (!found) return {};
    // A set, because a face can run along one edge twice, as the side of a cylinder does at its
    // seam. It also puts the edges in ascending index order.
    std::set<std::size_t> edges;
    for (const auto& loop : bodies[found->body].face(found->index).loops)
      for (const auto& coedge : loop) edges.insert(coedge.edge);
    std::vector<Item> out;
    for (const std::size_t e : edges) {
      auto ref = editing ? part.edge_ref_before(editing_id, found->body, e) : part.edge_ref(found->body, e);
      if (ref) out.push_back(Item{Item::Pick{Pick::Edge{*ref}}});
    }
    return out;
  }
  return {item};
}

// Writes into the finished feature what comes from the slots: the bodies of a shell and the
// tangent seeds of a fillet. Features of other commands pass through unchanged.
ombric_part::feature::Feature Command::with_picks(ombric_part::feature::Feature built,
                                                  const ombric_part::part::Part& part) const {
  using namespace command_picks;
  if (title == "Shell") {
    std::vector<fk::BodyKey> keys;
    for (const auto& slot : fill.slots)
      for (const auto& [item, by] : slot.items)
        if (const auto* body = std::get_if<Item::Body>(&item.value)) keys.push_back(body->key);
    // A reopened shell with no body in its slots keeps the scope it had; a new one gets an empty
    // scope.
    if (!(editing && keys.empty())) built.scope = std::move(keys);
    return built;
  }
  if (title != "Fillet") return built;
  if (!on("Tangent chain")) {
    // With the option off, seeds left from an earlier edit must go, or the feature would still
    // carry the marks of a chain.
    built.tangent_seeds.clear();
    return built;
  }
  // With the picks untouched the stored seeds still belong to the stored edges, so they are left
  // alone.
  if (editing && !repicked) return built;
  const auto* blend = built.kind.as<fk::FeatureKind::Blend>();
  if (blend == nullptr) return built;
  ombric_part::part::Bodies held;
  if (editing) {
    if (auto before = part.bodies_before(*editing)) held = *before;
  }
  if (!held && !part.results.empty()) held = part.results.back().bodies;
  const Solids bodies = of(held);
  // Body and edge index together, since edge 4 may exist in several bodies.
  std::set<std::pair<std::size_t, std::size_t>> picked_edges;
  for (const auto& slot : fill.slots) {
    for (const auto& [item, by] : slot.items) {
      // Routed like the form's picks but not widened to chains, so this set holds what was picked
      // itself and not the edges a chain added.
      for (const auto& edge_item : routed(part, FormKind::Fillet, item, editing.has_value(), editing.value_or(0))) {
        const Pick* pick = pick_in(edge_item);
        if (pick == nullptr || !std::holds_alternative<Pick::Edge>(pick->value)) continue;
        if (const auto at = ombric_part::refs::resolve_edge(bodies, std::get<Pick::Edge>(pick->value).edge))
          picked_edges.emplace(at->body, at->index);
      }
    }
  }
  std::vector<std::uint64_t> seeds;
  // Seeds are positions in blend->edges, not edge indices. If the blend's edges resolve to 4, 7
  // and 9 of one body and 7 was picked, the seeds are {1}. An edge that doesn't resolve is passed
  // over but still counts as a position.
  for (std::size_t i = 0; i < blend->edges.size(); ++i) {
    const auto at = ombric_part::refs::resolve_edge(bodies, blend->edges[i]);
    if (at && picked_edges.contains({at->body, at->index})) seeds.push_back(i);
  }
  built.tangent_seeds = std::move(seeds);
  return built;
}

}  // namespace tarnel_fe::engine::command
