// Picks on placed parts read out one at a time and measured two at a time.
#include "ombric_assembly/measure.hpp"

#include "ombric_core/selection/item.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace am = ombric_assembly::model;
namespace ms = ombric_assembly::measure;
using ombric_part::interface::Connector;

// Finds the part at the path and turns the reference into a selection pick that can describe
// itself. A path without a leaf, a leaf without a part, or a reference that is not a face, edge or
// vertex gives nothing.
std::optional<std::string> AsmDoc::pick_readout(std::span<const std::uint64_t> path, const Connector& reference) const {
  if (!doc) return std::nullopt;
  const auto* leaf = doc->resolved.leaf(path);
  const auto* part = leaf == nullptr ? nullptr : doc->library.part(leaf->key);
  if (part == nullptr) return std::nullopt;
  namespace sel = ombric_core::selection;
  std::optional<sel::Pick> pick;
  if (const auto* face = std::get_if<Connector::Face>(&reference.kind)) {
    pick = sel::Pick{sel::Pick::Face{face->face}};
  } else if (const auto* edge = std::get_if<Connector::Edge>(&reference.kind)) {
    pick = sel::Pick{sel::Pick::Edge{edge->edge}};
  } else if (const auto* vertex = std::get_if<Connector::Vertex>(&reference.kind)) {
    pick = sel::Pick{sel::Pick::Vertex{vertex->vertex}};
  }
  if (!pick) return std::nullopt;
  return sel::item::Item{sel::item::Item::Pick{std::move(*pick)}}.readout(*part);
}

// All or nothing: one pick that can't be found on its part empties the whole result. On success
// the output therefore matches the input in length and order.
std::optional<std::vector<ms::AsmPick>> AsmDoc::asm_picks(std::span<const mate::Pick> picks) const {
  if (!doc) return std::nullopt;
  std::vector<ms::AsmPick> out;
  out.reserve(picks.size());
  for (const auto& pick : picks) {
    // The placed leaf at exactly the pick's path, its bodies in part coordinates.
    const auto* leaf = doc->resolved.leaf(pick.path);
    const auto* part = leaf == nullptr ? nullptr : doc->library.part(leaf->key);
    if (part == nullptr) return std::nullopt;
    const auto bodies = doc->library.bodies(doc->resolved, *leaf);
    // The resolvers count bodies from the start of the list they are given, while a leaf may place
    // one body of its part. Adding that body's index turns the result into a part index: body 2 of
    // the part, found at 0 in the list, gives 2.
    const std::uint64_t first_body = leaf->key.body ? part->body_index(*leaf->key.body).value_or(0) : 0;
    const auto& kind = pick.reference.kind;
    if (const auto* face = std::get_if<Connector::Face>(&kind)) {
      const auto found = ombric_part::refs::resolve_face(bodies, face->face);
      if (!found) return std::nullopt;
      out.push_back({ms::AsmPick::Face{first_body + found->body, found->index, pick.path}});
    } else if (const auto* edge = std::get_if<Connector::Edge>(&kind)) {
      const auto found = ombric_part::refs::resolve_edge(bodies, edge->edge);
      if (!found) return std::nullopt;
      out.push_back({ms::AsmPick::Edge{first_body + found->body, found->index, pick.path}});
    } else if (const auto* vertex = std::get_if<Connector::Vertex>(&kind)) {
      const auto found = ombric_part::refs::resolve_vertex(bodies, vertex->vertex);
      if (!found) return std::nullopt;
      out.push_back({ms::AsmPick::Vertex{first_body + found->body, found->index, pick.path}});
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Needs exactly two picks. Fewer, more, a lost pick and a failed measurement all give an empty
// list, with no reason told; measured is the one that reports errors.
std::vector<std::pair<std::string, std::string>> AsmDoc::measure(std::span<const mate::Pick> picks) const {
  if (!doc) return {};
  const auto measuring = asm_picks(picks);
  if (!measuring || measuring->size() != 2) return {};
  const auto measurement = ms::measure(doc->library, doc->resolved, *measuring);
  if (!measurement) return {};
  return mate::measure_rows(*measurement);
}

// An empty optional means there is nothing to measure, while an error inside it is a message for
// the user. A single pick is passed on to the measurement as well.
std::optional<std::expected<AsmDoc::Measured, std::string>> AsmDoc::measured(std::span<const mate::Pick> picks) const {
  if (!doc || picks.empty()) return std::nullopt;
  // Keeps the two newest picks: of 5 picks the offset is 3, which leaves the fourth and fifth.
  // With one pick the offset is 0.
  const auto last = picks.subspan(picks.size() >= 2 ? picks.size() - 2 : 0);
  const auto measuring = asm_picks(last);
  if (!measuring)
    return std::unexpected(std::string("Can't measure these picks \xC2\xB7 one is gone from its part"));
  auto measurement = ms::measure(doc->library, doc->resolved, *measuring);
  if (!measurement) return std::unexpected(std::move(measurement.error()));
  // Braces evaluate from left to right, so the description is made before the points are moved
  // out.
  return Measured{measurement->describe("mm"), std::move(measurement->points)};
}

}  // namespace tarnel_fe::engine::asm_
