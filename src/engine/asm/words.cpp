// Part labels, freedom chips, the words of mates and conflicts, and the call and kind words of agent lines.
#include <algorithm>
#include <array>
#include <string>

#include "base/casemap.hpp"
#include "ombric_assembly/model/kind.hpp"
#include "tarnel_fe/engine/agent.hpp"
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

// An id that is not in the list gives an empty string, not an error.
std::string label_of(std::span<const am::Instance> instances, std::uint64_t id) {
  const auto at = std::ranges::find(instances, id, &am::Instance::id);
  return at == instances.end() ? std::string() : label_for(*at);
}

// For example, "Pin:2 on Leaf:1" with `db` "Pin:2" and `da` "Leaf:1" becomes "Pin · 2 on Leaf ·
// 1", given those two labels. End b is handled first because the sentence must start with it.
std::string reworded(std::string said, std::string_view db, std::string_view da, std::string_view label_b,
                     std::string_view label_a) {
  if (!said.starts_with(db)) return said;
  std::string out(label_b);
  // A view into `said`, which must therefore stay unchanged until the last append.
  std::string_view rest = std::string_view(said).substr(db.size());
  // The leading space keeps the name from matching in the middle of a longer word.
  const std::string spaced = " " + std::string(da);
  const auto at = rest.find(spaced);
  // Without a's name in the rest, only b's name has been replaced and the remainder follows as it
  // was.
  if (at == std::string_view::npos) return out.append(rest);
  out.append(rest.substr(0, at)).append(" ").append(label_a);
  return out.append(rest.substr(at + spaced.size()));
}

// No chip for a part with nothing free. Two free with both flags gives "2 free · slide, rotate",
// and with slide alone "2 free · slide".
std::optional<std::string> chip_words(std::uint64_t free, bool slide, bool rotate) {
  if (free == 0) return std::nullopt;
  std::string out = std::to_string(free) + " free";
  // Six free is complete freedom, so naming the motions would add nothing. With neither flag set
  // there is nothing to name.
  if (free == 6 || (!slide && !rotate)) return out;
  out += " · ";
  if (slide) out += "slide";
  if (slide && rotate) out += ", ";
  if (rotate) out += "rotate";
  return out;
}

// Builds the library's sentence for the mate, then swaps the display names of both ends for the
// part labels used elsewhere in the engine.
std::string mate_words(std::span<const am::Instance> instances, const ombric_assembly::resolve::Library& library,
                       const ombric_assembly::resolve::Resolved& resolved, const am::Mate& mate) {
  std::string said = ombric_assembly::sentences::mate_name(library, resolved, mate);
  // A mate with its own name keeps its words. The rest is reworded only when each path holds
  // exactly one id, which can be looked up among the top instances; the test also keeps front()
  // below from being called on an empty path.
  if (!mate.name.empty() || mate.a.path.size() != 1 || mate.b.path.size() != 1) return said;
  return reworded(std::move(said), resolved.occurrence_display(mate.b.path), resolved.occurrence_display(mate.a.path),
                  label_of(instances, mate.b.path.front()), label_of(instances, mate.a.path.front()));
}

// Replaces the names of the other mates in a conflict's text by their mate_words(), so that they
// read as they do elsewhere. For each listed mate only the first match is replaced.
std::string conflict_words(const ombric_assembly::assembly::Assembly& assembly,
                           const ombric_assembly::resolve::Library& library,
                           const ombric_assembly::resolve::Resolved& resolved,
                           const ombric_assembly::sentences::MateConflict& conflict) {
  std::string text = conflict.text;
  const auto& mates = assembly.state.mates;
  for (const std::uint64_t id : conflict.others) {
    const auto mate = std::ranges::find(mates, id, &am::Mate::id);
    // The conflict may list a mate that the assembly does not hold; its name then stays in the
    // text as it was.
    if (mate == mates.end()) continue;
    // Must be the library's name, not mate_words(), because that is what is searched for in the
    // text.
    const std::string name = ombric_assembly::sentences::mate_name(library, resolved, *mate);
    // The check for an empty name matters: find() would report it at position 0 and the words
    // would be put in front of the text.
    if (const auto at = text.find(name); !name.empty() && at != std::string::npos)
      text.replace(at, name.size(), mate_words(assembly.state.instances, library, resolved, *mate));
  }
  return text;
}

}  // namespace tarnel_fe::engine::asm_

namespace tarnel_fe::engine::asm_::agent {

namespace {

// The 17 assembly call words with what each takes and an example line, in table order.
constexpr std::array<engine::agent::Usage, 17> kAgentCalls = {{
    {"asm.group", "ids name: parts held as one, as designed (they move together)",
     "asm.group ids=c2,c3 name=Hinge leaf"},
    {"asm.insert", "design (a path, or an open design's name) [at=x,y,z] [fixed=true] [name]: the first is fixed",
     "asm.insert design=pin.part at=0,0,20"},
    {"asm.mate", "a b (r ids: find --of c2) [kind] [value] [flip=true] [limits=lo,hi] [c d]",
     "asm.mate a=r3 b=r9 kind=revolute"},
    {"asm.edit", "id (a mate) [value] [flip] [limits] [kind]", "asm.edit id=m3 value=5 mm"},
    {"asm.fix", "ids [on=false]: fixed in place, or floating again", "asm.fix ids=c2"},
    {"asm.suppress", "ids (parts, mates) [on=false]", "asm.suppress ids=m3"},
    {"asm.move", "id to=x,y,z | by=dx,dy,dz [turn=Z:90]: its mates may hold it", "asm.move id=c2 by=0,0,10"},
    {"asm.pattern", "ids type=linear direction=X spacing count | type=circular axis=Z count [angle=360]",
     "asm.pattern ids=c2 type=linear direction=X spacing=20 mm count=3"},
    {"asm.pattern.mirror", "ids plane=Top|Front|Right", "asm.pattern.mirror ids=c2 plane=Right"},
    {"asm.replace", "id design: the part placed there becomes another design",
     "asm.replace id=c2 design=pin-long.part"},
    {"asm.delete", "ids (parts with their mates, mates, explode steps)", "asm.delete ids=m3"},
    {"asm.explode",
     "ids direction=X|Y|Z|x,y,z distance: one explode step | auto=true: steps for every part, along its mates",
     "asm.explode ids=c2 direction=Z distance=40 mm"},
    {"asm.hide", "ids (placed parts)", "asm.hide ids=c2,c3"},
    {"asm.show", "ids | all=true", "asm.show all=true"},
    {"asm.isolate", "id: show only this part, hide the others", "asm.isolate id=c2"},
    {"asm.rename", "id name", "asm.rename id=c2 name=Left leaf"},
    {"asm.ungroup", "id (a group: tree, or asm.group's answer)", "asm.ungroup id=g7"},
}};

// Taken from the table at compile time, so calls() and runs() list the same words as usage(). The
// size is written in both arrays: a longer table needs both changed, or the new words are left out
// here.
constexpr std::array<std::string_view, 17> kCallWords = [] {
  std::array<std::string_view, 17> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kAgentCalls[i].call;
  return out;
}();

}  // namespace

// The span points at static data and stays valid for the whole run.
std::span<const std::string_view> calls() { return kCallWords; }

// Compares the whole word and its case: "asm.pattern" and "asm.pattern.mirror" are separate calls.
bool runs(std::string_view call) { return std::ranges::find(kCallWords, call) != kCallWords.end(); }

// Returns a copy of the table row, or nullopt for a word that is not in the table.
std::optional<engine::agent::Usage> usage(std::string_view call) {
  const auto at = std::ranges::find(kAgentCalls, call, &engine::agent::Usage::call);
  if (at == kAgentCalls.end()) return std::nullopt;
  return *at;
}

// Lists the kind words in enum order. The loop casts each number below MATE_KIND_COUNT to a kind,
// so it relies on the values running from 0 without gaps.
std::vector<std::string> kinds() {
  std::vector<std::string> out;
  out.reserve(ombric_assembly::model::MATE_KIND_COUNT);
  for (std::size_t k = 0; k < ombric_assembly::model::MATE_KIND_COUNT; ++k) {
    // The words come from the display titles, so changing a title changes the word too. A title of
    // the form "Two Words" becomes "two_words".
    std::string word = base::lower(ombric_assembly::model::info(static_cast<ombric_assembly::model::MateKind>(k)).title);
    std::ranges::replace(word, ' ', '_');
    out.push_back(std::move(word));
  }
  return out;
}

}  // namespace tarnel_fe::engine::asm_::agent
