// Mate previews: proposed or edited mates solved on a scratch copy of an assembly, what moved and what
// freedom is left, the failures the proposal brings and why, worded for people; and the commit of a
// preview as one undo step while the assembly is as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_assembly/sentences.hpp"
#include "ombric_assembly/solver/solution.hpp"

namespace ombric_assembly::preview {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;

// An occurrence whose placement the preview changes.
struct Moved {
  model::Path path;
  Frame before;
  Frame after;

  friend bool operator==(const Moved&, const Moved&) = default;
};

// One reference of a proposed mate, labelled and placed for drawing; end 0 to 3 is a, b, c, d.
struct Reference {
  std::string label;
  std::uint64_t mate = 0;
  std::uint8_t end = 0;
  Vec3 point;
  Vec3 direction;

  friend bool operator==(const Reference&, const Reference&) = default;
};

// Why a proposal does not hold: the subject mate's id first in `culprits`, then the fewest mates that
// fight it.
struct Diagnosis {
  std::string headline;
  std::string before;
  std::string advice;
  std::vector<std::uint64_t> culprits;
  std::vector<std::pair<std::uint64_t, std::string>> also_failing;

  friend bool operator==(const Diagnosis&, const Diagnosis&) = default;
};

// A component replaced on commit.
struct Replacement {
  model::Path path;
  model::Source source;

  friend bool operator==(const Replacement&, const Replacement&) = default;
};

// An instance inserted on commit, before the mates.
struct Insertion {
  std::string name;
  model::Source source;
  Frame placement;

  friend bool operator==(const Insertion&, const Insertion&) = default;
};

// A solved proposal; owns everything it holds.
struct Preview {
  std::optional<model::Mate> edited;
  std::vector<model::Mate> mates;
  solver::Solution solution;
  std::vector<Moved> moved;
  std::vector<solver::InstanceDof> freedom;
  std::vector<Reference> references;
  std::vector<Moved> pattern_moves;
  std::vector<std::string> notes;
  std::vector<solver::MateStatus> failures;
  std::string summary;
  std::string explanation;
  std::vector<std::uint64_t> removes;
  std::optional<Replacement> replacement;
  std::optional<Insertion> insertion;
  std::optional<Diagnosis> diagnosis;
  std::optional<sentences::MateConflict> conflict;
  std::uint64_t fingerprint = 0;

  friend bool operator==(const Preview&, const Preview&) = default;
};

// SipHash-1-3 with zero keys over the saved text and the byte 0xFF.
std::uint64_t fingerprint(const assembly::Assembly& assembly);

// The mates proposed, solved and worded.
Preview preview_mates(const assembly::Assembly& assembly, resolve::Library& library,
                      std::span<const model::Mate> mates);
// The same before wording: no references, notes or explanation.
Preview mates_only(const assembly::Assembly& assembly, resolve::Library& library, std::span<const model::Mate> mates);
// The mate with the id as it would be after the edit; "no mate {}" when it is gone.
std::expected<Preview, std::string> preview_edit_mate(const assembly::Assembly& assembly, resolve::Library& library,
                                                      std::uint64_t id, const model::Mate& mate);
// The preview again with its mates driven.
std::expected<Preview, std::string> preview_driven(const assembly::Assembly& assembly, resolve::Library& library,
                                                   const Preview& preview);
// The preview again without the mates its conflict names.
std::expected<Preview, std::string> preview_replace(const assembly::Assembly& assembly, resolve::Library& library,
                                                    const Preview& preview);
// The solve of a scratch copy already holding the proposal, compared with the live assembly.
Preview solved(const assembly::Assembly& live, resolve::Library& library, const assembly::Assembly& scratch,
               std::span<const model::Mate> proposed, std::size_t count, std::optional<model::MateKind> previous);
// The preview's edits made as one undo step, without the fingerprint check: the new mates' ids, then the
// edited one's.
std::expected<std::vector<std::uint64_t>, std::string> commit(assembly::Assembly& assembly, const Preview& preview);
// "Distance between Bracket:1 and Base:1", or with the mate's name quoted before its kind.
std::string mate_between(const model::Mate& mate, const resolve::Resolved& resolved);
// The top instances of the mate's references that are not fixed; empty when no mate has the id.
std::vector<std::uint64_t> moved_by(const assembly::Assembly& assembly, std::uint64_t mate);

// The references, pattern moves, notes and explanation of a preview.
Preview annotate(const assembly::Assembly& assembly, resolve::Library& library, Preview preview);
// The one-line summary.
std::string summary(std::span<const model::Mate> proposed, std::size_t count, std::optional<model::MateKind> previous,
                    std::span<const solver::InstanceDof> freedom, std::size_t failures,
                    const std::optional<Diagnosis>& diagnosis);
// "a", "a and b", "a, b and c".
std::string and_list(std::span<const std::string> texts);
// The failing mate first, then the failing mates that keep it from holding, in the order found.
std::vector<std::uint64_t> blocked_by(const assembly::Assembly& assembly, const solver::Solution& solution,
                                      std::uint64_t mate);
// The conflict sentence of a conflicting mate; none for any other.
std::optional<sentences::MateConflict> conflict_in(const assembly::Assembly& assembly, const resolve::Library& library,
                                                   const resolve::Resolved& resolved, const solver::Solution& solution,
                                                   std::uint64_t mate);
// Why the failures of a solved proposal happen, worked out on the scratch copy: at most 31 trial solves;
// `tests`, when given, counts the ones that did work.
std::optional<Diagnosis> diagnose(const assembly::Assembly& scratch, resolve::Library& library,
                                  std::span<const model::Mate> proposed, std::span<const solver::MateStatus> failures,
                                  std::size_t* tests = nullptr);

}  // namespace ombric_assembly::preview
