// Part labels, freedom chips and the words of mates and conflicts.
#include <algorithm>
#include <string>

#include "ombric_assembly/sentences.hpp"
#include "tarnel_fe/engine/asm.hpp"

namespace tarnel_fe::engine::asm_ {

namespace am = ombric_assembly::model;

std::string label_of(std::span<const am::Instance> instances, std::uint64_t id) {
  const auto at = std::ranges::find(instances, id, &am::Instance::id);
  if (at == instances.end()) return {};
  // The ordinal always shows, and a base name holding ":" keeps it.
  return ombric_assembly::assembly::base_name(*at) + " · " + std::to_string(at->ordinal);
}

std::optional<std::string> chip_words(std::uint64_t free, bool slide, bool rotate) {
  if (free == 0) return std::nullopt;
  std::string out = std::to_string(free) + " free";
  if (free == 6 || (!slide && !rotate)) return out;
  out += " · ";
  if (slide) out += "slide";
  if (slide && rotate) out += ", ";
  if (rotate) out += "rotate";
  return out;
}

std::string mate_words(std::span<const am::Instance> instances, const ombric_assembly::resolve::Library& library,
                       const ombric_assembly::resolve::Resolved& resolved, const am::Mate& mate) {
  std::string said = ombric_assembly::sentences::mate_name(library, resolved, mate);
  if (!mate.name.empty() || mate.a.path.size() != 1 || mate.b.path.size() != 1) return said;
  const std::string db = resolved.occurrence_display(mate.b.path);
  if (!said.starts_with(db)) return said;
  std::string rest = said.substr(db.size());
  const std::string da = " " + resolved.occurrence_display(mate.a.path);
  if (const auto at = rest.find(da); at != std::string::npos)
    rest.replace(at, da.size(), " " + label_of(instances, mate.a.path.front()));
  return label_of(instances, mate.b.path.front()) + rest;
}

std::string conflict_words(const ombric_assembly::assembly::Assembly& assembly,
                           const ombric_assembly::resolve::Library& library,
                           const ombric_assembly::resolve::Resolved& resolved,
                           const ombric_assembly::sentences::MateConflict& conflict) {
  std::string text = conflict.text;
  const auto& mates = assembly.state.mates;
  for (const std::uint64_t id : conflict.others) {
    const auto mate = std::ranges::find(mates, id, &am::Mate::id);
    if (mate == mates.end()) continue;
    const std::string name = ombric_assembly::sentences::mate_name(library, resolved, *mate);
    if (const auto at = text.find(name); !name.empty() && at != std::string::npos)
      text.replace(at, name.size(), mate_words(assembly.state.instances, library, resolved, *mate));
  }
  return text;
}

}  // namespace tarnel_fe::engine::asm_
