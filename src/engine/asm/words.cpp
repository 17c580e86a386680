// Part labels, freedom chips, the words of mates and conflicts, and the call and kind words of agent lines.
#include <algorithm>
#include <array>
#include <string>

#include "base/casemap.hpp"
#include "ombric_assembly/model/kind.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"

#include "ombric_assembly/sentences.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "words.hpp"

namespace tarnel_fe::engine::asm_ {

namespace am = ombric_assembly::model;

std::string label_for(const am::Instance& instance) {
  // The ordinal always shows, and a base name holding ":" keeps it.
  return ombric_assembly::assembly::base_name(instance) + " · " + std::to_string(instance.ordinal);
}

std::string label_of(std::span<const am::Instance> instances, std::uint64_t id) {
  const auto at = std::ranges::find(instances, id, &am::Instance::id);
  return at == instances.end() ? std::string() : label_for(*at);
}

std::string reworded(std::string said, std::string_view db, std::string_view da, std::string_view label_b,
                     std::string_view label_a) {
  if (!said.starts_with(db)) return said;
  std::string out(label_b);
  std::string_view rest = std::string_view(said).substr(db.size());
  const std::string spaced = " " + std::string(da);
  const auto at = rest.find(spaced);
  if (at == std::string_view::npos) return out.append(rest);
  out.append(rest.substr(0, at)).append(" ").append(label_a);
  return out.append(rest.substr(at + spaced.size()));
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
  return reworded(std::move(said), resolved.occurrence_display(mate.b.path), resolved.occurrence_display(mate.a.path),
                  label_of(instances, mate.b.path.front()), label_of(instances, mate.a.path.front()));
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

namespace tarnel_fe::engine::asm_::agent {

namespace {

constexpr std::array<std::string_view, 17> kAgentCalls = {
    "asm.group",   "asm.insert",  "asm.mate",   "asm.edit", "asm.fix",     "asm.suppress",
    "asm.move",    "asm.pattern", "asm.pattern.mirror",     "asm.replace", "asm.delete",
    "asm.explode", "asm.hide",    "asm.show",   "asm.isolate", "asm.rename", "asm.ungroup"};

}  // namespace

std::span<const std::string_view> calls() { return kAgentCalls; }

bool runs(std::string_view call) { return std::ranges::find(kAgentCalls, call) != kAgentCalls.end(); }

std::vector<std::string> kinds() {
  std::vector<std::string> out;
  out.reserve(ombric_assembly::model::MATE_KIND_COUNT);
  for (std::size_t k = 0; k < ombric_assembly::model::MATE_KIND_COUNT; ++k) {
    std::string word = base::lower(ombric_assembly::model::info(static_cast<ombric_assembly::model::MateKind>(k)).title);
    std::ranges::replace(word, ' ', '_');
    out.push_back(std::move(word));
  }
  return out;
}

}  // namespace tarnel_fe::engine::asm_::agent
