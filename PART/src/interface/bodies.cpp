// Parts made from bodies brought in from other programs: the placed solids of a STEP file or of a 3MF
// package, and a new part holding them in one import feature, named bodies recorded as parts.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/white_space.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/ops/faceted.hpp"
#include "ombric_part/interface.hpp"
#include "ombric_part/part.hpp"
#include "interface/threemf_bodies.hpp"

namespace ombric_part::part {

namespace {

// Gives the millimetres in one unit, used as a factor on the mesh positions: 2 inches become 50.8.
double threemf_unit_mm(cadkernel::io::threemf::Unit unit) {
  using U = cadkernel::io::threemf::Unit;
  switch (unit) {
    case U::Micron:
      return 0.001;
    case U::Millimeter:
      return 1.0;
    case U::Centimeter:
      return 10.0;
    case U::Inch:
      return 25.4;
    case U::Foot:
      return 304.8;
    case U::Meter:
      return 1000.0;
  }
  // Reached only by a value outside the enumerators, which is then taken as millimetres.
  return 1.0;
}

// Names compare with ASCII letters folded to lower case.
bool same_body_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside A to Z are compared exactly, so "Bolt" equals "BOLT", but accented letters in
  // different case stay different.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace

std::expected<NamedBodies, std::string> Part::step_solids(std::string_view bytes) {
  auto tree = cadkernel::io::step_structure::read_assembly_with(bytes, cadkernel::control::Control{});
  if (!tree) return std::unexpected(tree.error().display());
  std::vector<interface::PlacedSolid> placed;
  // The product count bounds the depth, so links that lead back to their own product still come to
  // an end.
  if (auto walked = interface::place(*tree, tree->root, cadkernel::math::Transform::identity(),
                                     tree->products.size(), placed);
      !walked)
    return std::unexpected(walked.error());
  NamedBodies out;
  out.reserve(placed.size());
  for (auto& p : placed) out.emplace_back(std::move(p.solid), std::move(p.name));
  return out;
}

std::expected<NamedBodies, std::string> Part::threemf_solids(std::span<const std::uint8_t> bytes) {
  const auto package = cadkernel::io::threemf::read_3mf(bytes);
  if (!package) return std::unexpected(package.error().display());
  return interface::threemf_bodies(*package);
}

}  // namespace ombric_part::part

namespace ombric_part::interface {

std::expected<part::NamedBodies, std::string> threemf_bodies(const cadkernel::io::threemf::Read3mf& package_read) {
  // Each placing becomes one solid, in item order, and an object placed twice gives two solids.
  // The first placing that fails ends the whole conversion, so no partial list is returned.
  const auto* package = &package_read;
  const double factor = part::threemf_unit_mm(package->unit);
  struct Placing {
    std::size_t object = 0;
    std::optional<std::string> name;
    cadkernel::math::Transform transform;
  };
  std::vector<Placing> placings;
  if (!package->items.empty()) {
    // With exactly this application text the item transforms are ignored and the mesh coordinates
    // are used as they stand, apart from the unit factor.
    const bool ours = package->application && *package->application == "OMBRIC";
    // An empty part number is turned into no name, so that the object's own name can be used
    // further down.
    for (const auto& item : package->items)
      placings.push_back({item.object,
                          item.partnumber && !item.partnumber->empty() ? item.partnumber : std::nullopt,
                          ours ? cadkernel::math::Transform::identity() : item.transform});
  } else {
    // A package without items still gives bodies: each object once, untransformed.
    for (std::size_t i = 0; i < package->objects.size(); ++i)
      placings.push_back({i, std::nullopt, cadkernel::math::Transform::identity()});
  }
  part::NamedBodies out;
  out.reserve(placings.size());
  for (const auto& placing : placings) {
    // The index comes from the file and must be checked before it is used on the object list.
    if (placing.object >= package->objects.size())
      return std::unexpected("an item places object " + std::to_string(placing.object) +
                             ", which the file doesn't hold");
    const auto& object = package->objects[placing.object];
    // A copy, because the positions are changed next and another item may place the same object.
    cadkernel::tess::Mesh mesh = object.mesh;
    // The transform is applied first, in the file's unit, and the factor afterwards, so the
    // translation is converted too: a shift of 1 inch ends as 25.4.
    for (auto& v : mesh.positions) v = placing.transform.apply(v) * factor;
    std::optional<std::string> name = placing.name;
    if (!name) {
      const auto trimmed = base::trim(object.name);
      if (!trimmed.empty()) name = std::string(trimmed);
    }
    auto solid = cadkernel::ops::faceted::faceted_solid(mesh);
    if (!solid) {
      // An unnamed object is reported by its position counted from 1, so index 0 reads as "object
      // 1".
      const std::string label = name ? *name : "object " + std::to_string(placing.object + 1);
      return std::unexpected(label + ": " + solid.error().display());
    }
    out.emplace_back(*std::move(solid), std::move(name));
  }
  return out;
}

}  // namespace ombric_part::interface

namespace ombric_part::part {

Part Part::from_named_bodies(std::string_view name, NamedBodies bodies) {
  std::vector<cadkernel::topo::Solid> solids;
  std::vector<std::optional<std::string>> names;
  solids.reserve(bodies.size());
  names.reserve(bodies.size());
  for (auto& [solid, body_name] : bodies) {
    solids.push_back(std::move(solid));
    names.push_back(std::move(body_name));
  }
  Part part = Part::new_();
  {
    State named = part.state;
    // Only the first line of the name goes into the metadata, without a trailing carriage return:
    // "Bracket\r\nrev B" gives "Bracket". Without a line break the whole name is kept.
    std::string_view first = name.substr(0, std::min(name.find('\n'), name.size()));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    named.meta.name = std::string(first);
    // check returns a refusal or nothing, so the name is committed only when it passes. Otherwise
    // the new part keeps the metadata it started with.
    if (!named.meta.check()) part.commit(std::move(named));
  }
  // The id returned here is needed for the keys of the part records below, so the import feature
  // has to be added first.
  const std::uint64_t id = part.add(std::string(name), feature::FeatureKind::import(std::string(name), std::move(solids)));
  State recorded = part.state;
  std::vector<std::string> given;
  // The index is the body's position in the import, and skipped names leave gaps in it; counting
  // only the named bodies would attach records to the wrong ones.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i]) continue;
    const std::string_view trimmed = base::trim(*names[i]);
    // Blank names and names with a line break inside get no record, but their bodies are still
    // imported.
    if (trimmed.empty() || trimmed.find_first_of("\r\n") != std::string_view::npos) continue;
    std::string chosen(trimmed);
    // A name already given, in any ASCII case, gets the first free number from 2 on. "Bolt",
    // "bolt", "Bolt" become "Bolt", "bolt (2)", "Bolt (3)", since "Bolt (2)" clashes with the
    // second.
    for (std::size_t k = 2; std::ranges::any_of(given, [&](const std::string& g) { return same_body_name(g, chosen); });
         ++k)
      chosen = std::string(trimmed) + " (" + std::to_string(k) + ")";
    parts::PartRecord record;
    record.name = chosen;
    recorded.part_records.edit()[{id, static_cast<std::uint32_t>(i)}] = std::move(record);
    given.push_back(std::move(chosen));
  }
  // With no name recorded the states are equal and the revision stays. Otherwise
  // lower_first_changed must run before the move, as it takes both the old and the new state.
  if (!(recorded == part.state)) {
    part.lower_first_changed(part.state, recorded);
    part.state = std::move(recorded);
    part.revision += 1;
  }
  // Comes last, so the rebuild runs on a state that already holds the import and the part records.
  part.rebuild_with(RebuildOptions{});
  return part;
}

Part Part::from_bodies(std::string_view name, std::vector<cadkernel::topo::Solid> solids) {
  NamedBodies bodies;
  bodies.reserve(solids.size());
  for (auto& s : solids) bodies.emplace_back(std::move(s), std::nullopt);
  return from_named_bodies(name, std::move(bodies));
}

}  // namespace ombric_part::part
