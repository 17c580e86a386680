// The open assembly's words: part labels, freedom chips, mate words, the facts every view takes its
// sentences about parts and mates from, and the small questions asked of assembly files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombric_assembly/model.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/params.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::asm_ {

using Occurrence = std::vector<std::uint64_t>;

// ---- labels, chips and mate words ----

// "Bracket · 2": the instance's base name and ordinal; empty for an id no instance has.
std::string label_of(std::span<const ombric_assembly::model::Instance> instances, std::uint64_t id);
// "3 free · slide, rotate"; none for no free degree. Six free degrees show no axis words.
std::optional<std::string> chip_words(std::uint64_t free, bool slide, bool rotate);
// The mate's sentence name with the display names of its two top-level parts replaced by their labels.
std::string mate_words(std::span<const ombric_assembly::model::Instance> instances,
                       const ombric_assembly::resolve::Library& library,
                       const ombric_assembly::resolve::Resolved& resolved, const ombric_assembly::model::Mate& mate);
// The conflict's sentence with the name of each mate it names replaced by that mate's words.
std::string conflict_words(const ombric_assembly::assembly::Assembly& assembly,
                           const ombric_assembly::resolve::Library& library,
                           const ombric_assembly::resolve::Resolved& resolved,
                           const ombric_assembly::sentences::MateConflict& conflict);

// ---- facts ----

struct PartFact {
  // The first group holding the instance.
  std::optional<std::uint64_t> group;
  Occurrence path;  // [id]
  std::string label;
  std::string name;    // its own name as stored
  std::string design;  // the stem of its design file
  // The file name of its design while the design can't be resolved ("Shaft.part").
  std::optional<std::string> waits_on;
  std::optional<std::string> unheld;
  std::optional<std::string> stale;
  std::uint64_t id = 0;
  std::uint64_t free = 0;
  std::uint64_t mate_count = 0;
  bool fixed = false;
  bool hidden = false;
  bool suppressed = false;
  bool can_slide = false;
  bool can_rotate = false;
  bool new_ = false;

  // Its freedom chip, or "Held where its formula left it", then its stale sentence; none when not stale.
  std::optional<std::string> stale_words() const;

  friend bool operator==(const PartFact&, const PartFact&) = default;
};

// One reference of a mate; no geometry for a named connector or a lost reference.
struct EndFact {
  Occurrence path;
  std::optional<ombric_part::interface::Connector> geometry;

  friend bool operator==(const EndFact&, const EndFact&) = default;
};

struct MateFact {
  std::string words;
  std::string kind;  // "rack and pinion"
  // The anchors of its references, consecutive repeats dropped.
  std::vector<std::uint64_t> parts;
  std::vector<std::uint64_t> conflicting;
  // Ends a, b, then its first two extra references.
  std::vector<EndFact> ends;
  std::optional<std::string> problem;
  std::optional<std::string> waiting;
  std::optional<std::string> value;
  std::optional<std::string> broken;
  std::optional<std::string> stale;
  std::uint64_t id = 0;
  bool suppressed = false;
  bool new_ = false;
  bool held_by_limits = false;

  // "revolute · held by its limits", then the stale sentence.
  std::string kind_words() const;

  friend bool operator==(const MateFact&, const MateFact&) = default;
};

struct ParamFact {
  std::string design;  // the name its part document holds
  std::string name;
  ombric_part::params::QuantityResult value;
  bool key = false;

  friend bool operator==(const ParamFact&, const ParamFact&) = default;
};

struct AsmFacts {
  std::vector<PartFact> parts;
  std::vector<ParamFact> params;
  std::vector<ombric_assembly::model::Group> groups;
  std::vector<MateFact> mates;
  // (design file stem, unit) of each placed design not in millimetres.
  std::vector<std::pair<std::string, ombric_part::feature::LengthUnit>> off_unit;
  std::uint64_t tally = 0;

  const PartFact* part(std::span<const std::uint64_t> path) const;
  // What keeps the part from being moved by hand; none when it is free to move or unknown.
  std::optional<std::string> holds(std::uint64_t id) const;
  // The nearest fixed part reached from `start` through groups and mates without passing `away`.
  std::optional<std::uint64_t> fixed_from(std::uint64_t start, std::uint64_t away) const;

  friend bool operator==(const AsmFacts&, const AsmFacts&) = default;
};

// The facts of the document as it stands; solves nothing and never fails. Owns every string it holds.
AsmFacts facts_of(const ombric_core::assembly_doc::AssemblyDocument& doc);

// ---- assembly files ----

// None when the file reads as an assembly, else why not (naming the file, not its folder).
std::optional<std::string> readable(const std::string& path);
// The design paths the assembly file's instances place, as written, each once in first-seen order; empty
// when the file doesn't read as an assembly.
std::vector<std::string> placed_in(const std::string& path);
// (real path, placed path) of each design file the open assembly places.
std::vector<std::pair<std::string, std::string>> placed_of(const ombric_core::assembly_doc::AssemblyDocument& doc);

}  // namespace tarnel_fe::engine::asm_
