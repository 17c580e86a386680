// Picks on placed parts turned into measurement items on their world-space bodies.
#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ombric_assembly/measure.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::measure {

namespace {

using ombric_part::measure::SolidItem;

std::string bracketed(const resolve::Path& path) { return fmt::format("[{}]", fmt::join(path, ", ")); }

// The body numbered `body` of the placed part at exactly `path`.
std::expected<const cadkernel::topo::Solid*, std::string> picked_body(std::span<const query::Placed> placed,
                                                                      const resolve::Path& path, std::uint64_t body) {
  const auto at = std::ranges::find_if(placed, [&](const query::Placed& p) { return p.path == path; });
  if (at == placed.end() || body < at->body_index || body - at->body_index >= at->bodies.size())
    return std::unexpected(fmt::format("nothing to measure at {} body {}", bracketed(path), body));
  return &at->bodies[body - at->body_index];
}

}  // namespace

std::expected<ombric_part::measure::Measurement, std::string> measure(const resolve::Library& library,
                                                                       const resolve::Resolved& resolved,
                                                                       std::span<const AsmPick> picks) {
  const auto placed = query::placed(library, resolved);
  std::vector<SolidItem> items;
  for (const auto& pick : picks) {
    if (const auto* face = std::get_if<AsmPick::Face>(&pick.value)) {
      const auto body = picked_body(placed, face->path, face->body);
      if (!body) return std::unexpected(body.error());
      if (face->index >= (*body)->faces.size()) return std::unexpected(std::string("no such face"));
      items.push_back({SolidItem::Face{static_cast<std::size_t>(face->index), *body}});
    } else if (const auto* edge = std::get_if<AsmPick::Edge>(&pick.value)) {
      const auto body = picked_body(placed, edge->path, edge->body);
      if (!body) return std::unexpected(body.error());
      if (edge->index >= (*body)->edges.size()) return std::unexpected(std::string("no such edge"));
      items.push_back({SolidItem::Edge{static_cast<std::size_t>(edge->index), *body}});
    } else if (const auto* vertex = std::get_if<AsmPick::Vertex>(&pick.value)) {
      const auto body = picked_body(placed, vertex->path, vertex->body);
      if (!body) return std::unexpected(body.error());
      if (vertex->index >= (*body)->vertices.size()) return std::unexpected(std::string("no such vertex"));
      items.push_back({SolidItem::Vertex{(*body)->vertices[vertex->index]}});
    } else {
      const auto& path = std::get<AsmPick::Occurrence>(pick.value).path;
      SolidItem::Body all;
      for (const auto& p : placed)
        if (p.path.size() >= path.size() && std::equal(path.begin(), path.end(), p.path.begin()))
          for (const auto& body : p.bodies) all.bodies.emplace_back(&body, p.density);
      if (all.bodies.empty()) return std::unexpected(fmt::format("nothing to measure in {}", bracketed(path)));
      items.push_back({std::move(all)});
    }
  }
  return ombric_part::measure::measure_solids(items, ombric_part::feature::LengthUnit::Millimeter);
}

}  // namespace ombric_assembly::measure
