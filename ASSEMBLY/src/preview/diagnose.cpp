// Why a proposal does not hold: the fewest existing mates whose suppression lets it hold, found by a
// bounded number of trial solves, worded as a headline, advice and how the part was held before.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::preview {

namespace {

using namespace common;

// One trial solve fewer than this does work per diagnosis.
constexpr std::size_t TRIAL_BUDGET = 32;

// "the Distance mate on Bracket:1 and Base:1", merged: "the 2 Coincident mates on Bracket:1 and Base:1".
// The mate with the id, looked up through an index of the state's mates; null when there is none.
const model::Mate* indexed_mate(const assembly::State& state, const assembly::ids::IdIndex& mates, std::uint64_t id) {
  const auto at = mates.find(id);
  return at == assembly::ids::NONE ? nullptr : &state.mates[at];
}

// Each id is worded from the mate's own name in quotes, or else its kind's title, followed by the
// labels of its references that have one. Equal wordings are merged with a count in order of first
// appearance, so the result can be shorter than the ids: two Coincident mates on the same parts
// give one entry.
std::vector<std::string> diagnosis_names(const assembly::Assembly& c, const assembly::ids::IdIndex& mates,
                                         const resolve::Resolved& resolved, std::span<const std::uint64_t> ids) {
  std::vector<std::pair<std::string, std::size_t>> merged;
  for (const auto id : ids) {
    std::string name;
    if (const auto* m = indexed_mate(c.state, mates, id)) {
      std::vector<std::string> labels;
      for (const auto* r : references_of(*m))
        if (auto label = resolved.occurrence_label(r->path); !label.empty()) labels.push_back(std::move(label));
      const auto base = m->name.empty() ? fmt::format("{} mate", model::info(m->kind).title)
                                        : fmt::format("\"{}\" mate", m->name);
      name = fmt::format("{} on {}", base, and_list(labels));
    }
    const auto at = std::ranges::find(merged, name, &std::pair<std::string, std::size_t>::first);
    if (at == merged.end())
      merged.emplace_back(std::move(name), 1);
    else
      ++at->second;
  }
  std::vector<std::string> out;
  for (auto& [name, count] : merged) {
    if (count == 1) {
      out.push_back("the " + name);
      continue;
    }
    // The plural is made only in the merged case, by swapping the first " mate on", eight
    // characters long, for " mates on". The text searched for therefore has to match the format
    // used to build the name above.
    if (const auto at = name.find(" mate on"); at != std::string::npos) name.replace(at, 8, " mates on");
    out.push_back(fmt::format("the {} {}", count, name));
  }
  return out;
}

// Holds-without: the scratch with the mates suppressed has nothing failing; false once the budget is spent.
struct Trials {
  const assembly::Assembly& scratch;
  resolve::Library& library;
  std::size_t budget = TRIAL_BUDGET;
  std::size_t* tests = nullptr;

  // The budget is lowered before it is tested, so with 32 the first 31 calls solve and later ones
  // answer false without solving. A false answer can thus mean "not tried", and callers must only
  // act on true. The suppression happens in a fresh copy, so trials don't affect each other or the
  // scratch.
  bool holds_without(std::span<const std::uint64_t> ids) {
    if (budget > 0) --budget;
    if (budget == 0) return false;
    if (tests != nullptr) ++*tests;
    auto trial = scratch.without_history();
    if (!suppress_each(trial, ids)) return false;
    return solver::failing(trial, library).empty();
  }
};

// Tries each candidate alone first, since a single mate is the shortest answer; the first that
// works wins, in candidate order. Null means that no set was found within the budget, not that
// none exists.
std::optional<std::vector<std::uint64_t>> culprit_set(Trials& trials, const std::vector<std::uint64_t>& candidates) {
  for (const auto c : candidates) {
    const std::uint64_t one[] = {c};
    if (trials.holds_without(one)) return std::vector<std::uint64_t>{c};
  }
  // With one candidate the loop above already gave the answer. With more, suppressing all of them
  // must help before it makes sense to look for a smaller set.
  if (candidates.size() < 2 || !trials.holds_without(candidates)) return std::nullopt;
  std::vector<std::uint64_t> kept = candidates;
  // Puts the candidates back one at a time and leaves out of the set those that aren't needed. The
  // set kept is one whose trial held, even when the budget runs out midway. With 15 candidates the
  // whole search costs at most 15 + 1 + 15 = 31 trials and just fits; with 31, the single tries
  // use up everything and the result is null.
  for (const auto c : candidates) {
    std::vector<std::uint64_t> without;
    for (const auto k : kept)
      if (k != c) without.push_back(k);
    if (trials.holds_without(without)) kept = std::move(without);
  }
  return kept;
}

// Solves a copy in which the proposed mates are suppressed and reads the remaining motions of one
// instance. Returns an empty string when there is no free instance or a proposed mate isn't in the
// assembly.
std::string before_words(const assembly::Assembly& c, resolve::Library& library, const resolve::Resolved& resolved,
                         std::span<const model::Mate> proposed, std::optional<std::uint64_t> free) {
  if (!free) return {};
  auto clone = c.without_history();
  std::vector<std::uint64_t> ids;
  for (const auto& m : proposed) ids.push_back(m.id);
  if (!suppress_each(clone, ids)) return {};
  const auto solution = solver::solve(clone, library);
  std::vector<solver::InstanceDof> entries;
  for (const auto& d : solution.dofs)
    if (d.instance == *free) entries.push_back(d);
  const auto kinds = motion_kinds(entries);
  // An instance with no motion above the threshold, or with no entry at all, reads as fully
  // positioned.
  const char* word = kinds.turns ? (kinds.slides ? "could still slide and turn" : "could only turn")
                                 : (kinds.slides ? "could only slide" : "was already fully positioned");
  const std::uint64_t path[] = {*free};
  return fmt::format("Before this mate, {} {}", resolved.occurrence_label(path), word);
}

}  // namespace

std::optional<Diagnosis> diagnose(const assembly::Assembly& scratch, resolve::Library& library,
                                  std::span<const model::Mate> proposed, std::span<const solver::MateStatus> failures,
                                  std::size_t* tests) {
  std::vector<std::uint64_t> blamed;
  // Failures with an owner belong to a mate outside the assembly's own list and can't be
  // suppressed here, so they are not blamed. If nothing else failed, there is no diagnosis.
  for (const auto& s : failures)
    if (s.owner.empty() && s.mate != 0) blamed.push_back(s.mate);
  if (blamed.empty()) return std::nullopt;

  const auto mates = assembly::ids::IdIndex::of(scratch.state.mates, &model::Mate::id);
  const std::uint64_t subject = proposed.empty() ? blamed.front() : proposed.front().id;
  std::string_view title;
  if (const auto* m = indexed_mate(scratch.state, mates, subject))
    title = model::info(m->kind).title;
  else if (!proposed.empty())
    title = model::info(proposed.front().kind).title;

  const auto resolved = library.resolve(scratch);
  // Instances the proposal could move, without duplicates and in reference order. The first one is
  // the part named in the headline and in the "before" sentence.
  std::vector<std::uint64_t> free;
  std::unordered_set<std::uint64_t> proposed_ids;
  for (const auto& m : proposed) {
    proposed_ids.insert(m.id);
    for (const auto* r : references_of(m)) {
      const auto top = scratch.state.anchor(*r);
      if (!is_fixed(scratch.state, top) && std::ranges::find(free, top) == free.end()) free.push_back(top);
    }
  }
  // Only mates that fail themselves, are not proposed and touch one of the free instances are put
  // on trial, which keeps the number of solves down.
  std::vector<std::uint64_t> candidates;
  for (const auto id : blamed) {
    if (proposed_ids.contains(id)) continue;
    const auto* m = indexed_mate(scratch.state, mates, id);
    if (m == nullptr) continue;
    const auto refs = references_of(*m);
    if (std::ranges::any_of(refs, [&](const model::ConnRef* r) {
          return std::ranges::find(free, scratch.state.anchor(*r)) != free.end();
        }))
      candidates.push_back(id);
  }

  Trials trials{scratch, library, TRIAL_BUDGET, tests};
  const auto minimal = culprit_set(trials, candidates);
  Diagnosis out;
  if (!minimal) {
    out.headline = fmt::format("This {} can't hold with the other mates", title);
    out.advice = fmt::format("Change this {}, or remove a mate it contradicts", title);
    out.culprits = {subject};
  } else {
    const auto names = diagnosis_names(scratch, mates, resolved, *minimal);
    std::string label;
    if (!free.empty()) {
      const std::uint64_t path[] = {free.front()};
      label = resolved.occurrence_label(path);
    }
    // The choice goes by merged wordings but the number shown counts mates: two alike Coincident
    // mates, a Distance and an Angle mate make three names and read "Conflicts with 4 mates on
    // Bracket:1".
    out.headline = names.size() >= 3 && !label.empty()
                       ? fmt::format("Conflicts with {} mates on {}", minimal->size(), label)
                       : "Conflicts with " + and_list(names);
    out.culprits = {subject};
    out.culprits.insert(out.culprits.end(), minimal->begin(), minimal->end());
    out.advice = fmt::format("Remove or change one of: this {}, {}", title, fmt::join(names, ", "));
  }
  out.before = before_words(scratch, library, resolved, proposed,
                            free.empty() ? std::nullopt : std::optional<std::uint64_t>(free.front()));
  // Whatever failed but isn't among the culprits is still reported, so no blamed mate drops out of
  // sight.
  for (const auto id : blamed) {
    if (std::ranges::find(out.culprits, id) != out.culprits.end()) continue;
    if (const auto* m = indexed_mate(scratch.state, mates, id)) out.also_failing.emplace_back(id, mate_between(*m, resolved));
  }
  return out;
}

}  // namespace ombric_assembly::preview
