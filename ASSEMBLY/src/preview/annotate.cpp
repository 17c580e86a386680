// Preview words: the summary, the sentence about the proposed mate, the references drawn with it, the
// pattern copies it moves; and which failing mates block a mate.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "base/casemap.hpp"
#include "base/numtext.hpp"
#include "common.hpp"
#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::preview {

namespace {

using model::MateKind;
using namespace common;

// The kind's key word with its underscores read as blanks: "limit distance".
std::string spaced_key(MateKind kind) {
  std::string out(ombric_part::feature::name(kind));
  std::ranges::replace(out, '_', ' ');
  return out;
}

// The wording for the first three kinds ignores `previous`. For the others it decides the verb:
// none gives "Add", the same kind "Update" and another kind "Change it to".
std::string action_of(const model::Mate& first, std::optional<MateKind> previous) {
  switch (first.kind) {
    case MateKind::Coincident:
      return first.flip ? "Bring these faces into one plane, facing the same way"
                        : "Bring these faces together, facing each other";
    case MateKind::Concentric:
      return "Align these axes";
    case MateKind::Distance:
      // A distance mate without a value is worded as 0 apart.
      return fmt::format("Keep these faces {} apart", first.value ? base::display(*first.value) : std::string("0"));
    default:
      break;
  }
  const auto key = spaced_key(first.kind);
  if (!previous) return fmt::format("Add a {} mate", key);
  if (*previous == first.kind) return fmt::format("Update the {} mate", key);
  return fmt::format("Change it to a {} mate", key);
}

// The word naming what a mate's value measures; none for kinds without one.
std::optional<std::string_view> value_word(MateKind kind) {
  switch (kind) {
    case MateKind::Distance:
    case MateKind::Tangent:
      return "Distance";
    case MateKind::Angle:
      return "Angle";
    case MateKind::Gear:
    case MateKind::LinearCoupler:
      return "Ratio";
    case MateKind::RackPinion:
      return "Pitch radius";
    case MateKind::Screw:
      return "Lead per turn";
    case MateKind::Cam:
      return "Follower radius";
    case MateKind::ProfileCentre:
    case MateKind::Fastened:
    case MateKind::Revolute:
    case MateKind::Planar:
    case MateKind::Ball:
      return "Offset";
    default:
      return std::nullopt;
  }
}

// The entry of the top-level instance with freedom left.
const solver::InstanceDof* free_entry(std::span<const solver::InstanceDof> freedom, std::uint64_t instance) {
  // Parts inside a sub-assembly have longer paths and are passed over. Null means either fully
  // held or not listed, and callers treat both alike.
  for (const auto& d : freedom)
    if (d.path.size() == 1 && d.path.front() == instance && d.dof != 0) return &d;
  return nullptr;
}

// Names the motion after the connector's own axis when it can: one turn, one slide, or one of
// each, along that axis. Anything else is worded without a direction, so two slides and a turn
// read "slide, rotate".
std::string motions_words(const resolve::Library& library, const resolve::Resolved& after, const model::ConnRef& end,
                          const solver::InstanceDof& entry) {
  std::optional<Frame> frame;
  if (const auto shape = library.connector_shape(after, end)) frame = shape->first;
  // "axis" is the fallback when the picked feature has no word of its own in round_word.
  std::string word = "axis";
  if (const auto p = readings::picked(library, after, end))
    if (const auto w = sentences::round_word(p->feature)) word = std::string(*w);
  std::vector<solver::Axis> turns;
  std::vector<solver::Axis> slides;
  for (const auto& axis : entry.axes()) (axis.turn ? turns : slides).push_back(axis);
  if (turns.size() == 1 && slides.empty() && sentences::along_axis(frame, turns[0])) return "rotate about the " + word;
  if (turns.empty() && slides.size() == 1 && sentences::along_axis(frame, slides[0])) return "slide along the " + word;
  if (turns.size() == 1 && slides.size() == 1 && sentences::along_axis(frame, turns[0]) &&
      sentences::along_axis(frame, slides[0]))
    return "slide along and rotate about the " + word;
  std::string out;
  if (!slides.empty()) out = "slide";
  if (!turns.empty()) out += out.empty() ? "rotate" : ", rotate";
  return out;
}

std::string quoted_mate(const resolve::Library& library, const resolve::Resolved& resolved, const model::Mate& mate) {
  return fmt::format("\"{} ({})\"", sentences::mate_name(library, resolved, mate),
                     base::lower(model::info(mate.kind).title));
}

// The sentence about the proposal's own mate.
std::string subject_sentence(const assembly::Assembly& committed, const resolve::Library& library,
                             const resolve::Resolved& after, const Preview& p, const model::Mate& subject) {
  // The sentence speaks of one instance. End b is preferred; a is chosen only when b's instance
  // has no freedom left and a's still has some.
  const auto top_a = committed.state.anchor(subject.a);
  const auto top_b = committed.state.anchor(subject.b);
  const bool use_a = free_entry(p.freedom, top_b) == nullptr && free_entry(p.freedom, top_a) != nullptr;
  const auto& end = use_a ? subject.a : subject.b;
  const std::uint64_t top[] = {use_a ? top_a : top_b};
  const auto label = after.occurrence_display(top);

  // Failure is answered before freedom: a count of free motions would mislead when the mate itself
  // doesn't hold.
  if (const auto* status = own_status(p.solution, subject.id); status != nullptr && is_failing(status->state)) {
    const auto blocked = blocked_by(committed, p.solution, subject.id);
    std::vector<std::string> waits;
    // Starts at 1 because blocked_by puts the asked mate first. When that list is empty the loop
    // doesn't run and the general sentence is used.
    for (std::size_t i = 1; i < blocked.size(); ++i)
      if (const auto* m = find_mate(committed.state, blocked[i])) waits.push_back(quoted_mate(library, after, *m));
    switch (waits.size()) {
      case 0:
        return label + " isn't held: its mates don't hold together.";
      case 1:
        return fmt::format("{} isn't held: this mate waits on {}.", label, waits[0]);
      case 2:
        return fmt::format("{} isn't held: this mate waits on {} and {}.", label, waits[0], waits[1]);
      // Three or more waits are given as a number to keep the sentence short.
      default:
        return fmt::format("{} isn't held: this mate waits on {} mates that can't hold.", label, waits.size());
    }
  }
  if (const auto word = value_word(subject.kind)) {
    // A formula that no longer matches the value is reported before "fully held", which would
    // otherwise hide it.
    for (const auto& [id, text] : committed.stale_bindings())
      if (id == subject.id) return fmt::format("{} isn't held as its formula says: its {} {}.", label, *word, text);
  }
  // Looked up with the instance chosen above, so the label, the count and the motion words all
  // speak of the same one.
  const auto* entry = free_entry(p.freedom, top[0]);
  if (entry == nullptr) return label + " is fully held.";
  return fmt::format("{} keeps {} free motion{}: {}.", label, entry->dof, entry->dof == 1 ? "" : "s",
                     motions_words(library, after, end, *entry));
}

}  // namespace

// Joins with commas and a final "and": three texts give "a, b and c", two give "a and b", and none
// gives an empty string.
std::string and_list(std::span<const std::string> texts) {
  if (texts.empty()) return {};
  std::string out = texts.front();
  for (std::size_t i = 1; i < texts.size(); ++i) out += (i + 1 == texts.size() ? " and " : ", ") + texts[i];
  return out;
}

// The first case that applies wins: a diagnosis, then the number of failures, then the action with
// the motion left.
std::string summary(std::span<const model::Mate> proposed, std::size_t count, std::optional<MateKind> previous,
                    std::span<const solver::InstanceDof> freedom, std::size_t failures,
                    const std::optional<Diagnosis>& diagnosis) {
  if (diagnosis) return diagnosis->headline + ".";
  if (failures == 1) return "1 mate can't all hold.";
  if (failures > 1) return fmt::format("{} mates can't all hold.", failures);
  // With nothing proposed there is no mate to describe, so the text falls back to "Solve". `count`
  // includes the first mate, hence 3 mates read "(and 2 more)".
  std::string action = count == 0 || proposed.empty() ? std::string("Solve") : action_of(proposed.front(), previous);
  if (count > 1) action += fmt::format(" (and {} more)", count - 1);
  const auto kinds = motion_kinds(freedom);
  const char* word = kinds.turns ? (kinds.slides ? "sliding and rotation remain" : "rotation remains")
                                 : (kinds.slides ? "sliding remains" : "fully positioned");
  return fmt::format("{}; {}.", action, word);
}

// The result starts with the mate itself, followed by the failing mates linked to it through
// instances that can move, in the order they were reached. It is empty when the mate has no status
// of its own or isn't conflicting, unsatisfied or unsolved.
std::vector<std::uint64_t> blocked_by(const assembly::Assembly& assembly, const solver::Solution& solution,
                                      std::uint64_t mate) {
  using S = solver::MateState;
  const auto statuses = assembly::ids::IdIndex::of(solution.statuses, &solver::MateStatus::mate);
  const auto state_of = [&](std::uint64_t id) -> const S* {
    // A status with an owner is passed over, so one that shares the id isn't taken for the
    // assembly's own mate.
    for (const auto& [m, at] : statuses.all(id))
      if (solution.statuses[at].owner.empty()) return &solution.statuses[at].state;
    return nullptr;
  };
  const auto* own = state_of(mate);
  if (own == nullptr) return {};
  const auto& k = own->kind;
  const bool unsatisfied = std::holds_alternative<S::Unsatisfied>(k);
  if (!std::holds_alternative<S::Conflicting>(k) && !unsatisfied && !std::holds_alternative<S::Unsolved>(k)) return {};

  const auto instances = assembly::ids::IdIndex::of(assembly.state.instances, &model::Instance::id);
  struct Peer {
    std::uint64_t id;
    std::vector<std::uint64_t> moves;
    bool taken = false;
  };
  std::vector<Peer> peers;
  std::vector<std::uint64_t> set;
  for (const auto& m : assembly.state.mates) {
    if (m.id == mate) {
      // The search grows from the instances that the asked mate can move; if there are none, no
      // peer can meet the set and the mate stands alone.
      if (set.empty()) set = free_tops(assembly.state, instances, m);
      continue;
    }
    const auto* status = state_of(m.id);
    if (status == nullptr) continue;
    const auto& pk = status->kind;
    // An unsatisfied mate may be linked with any of the three failing states. A conflicting or
    // unsolved one is linked with mates in the same state or with unsatisfied ones.
    const bool peer = unsatisfied ? (std::holds_alternative<S::Conflicting>(pk) ||
                                     std::holds_alternative<S::Unsatisfied>(pk) || std::holds_alternative<S::Unsolved>(pk))
                                  : (pk.index() == k.index() || std::holds_alternative<S::Unsatisfied>(pk));
    if (peer) peers.push_back({m.id, free_tops(assembly.state, instances, m)});
  }

  std::vector<std::uint64_t> out{mate};
  const auto meets = [&set](const std::vector<std::uint64_t>& ids) {
    return std::ranges::any_of(ids, [&set](std::uint64_t id) { return std::ranges::find(set, id) != set.end(); });
  };
  // Each round takes the first peer, in the assembly's order, that shares a moving instance with the set.
  for (bool found = true; found;) {
    found = false;
    for (auto& p : peers) {
      if (p.taken || !meets(p.moves)) continue;
      p.taken = true;
      for (const auto id : p.moves)
        if (std::ranges::find(set, id) == set.end()) set.push_back(id);
      out.push_back(p.id);
      found = true;
      break;
    }
  }
  return out;
}

// Answers for a conflicting mate alone; an unsatisfied or unsolved one gives nothing, even though
// blocked_by would list its peers.
std::optional<sentences::MateConflict> conflict_in(const assembly::Assembly& assembly, const resolve::Library& library,
                                                   const resolve::Resolved& resolved, const solver::Solution& solution,
                                                   std::uint64_t mate) {
  const auto* own = own_status(solution, mate);
  if (own == nullptr || !std::holds_alternative<solver::MateState::Conflicting>(own->state.kind)) return std::nullopt;
  const auto blocked = blocked_by(assembly, solution, mate);
  const auto mine = moved_by(assembly, mate);
  // Starts with the whole chain and narrows it to a pair when possible: the first linked mate that
  // moves an instance this mate also moves. Mates linked only through others leave the full list
  // in place.
  std::vector<std::uint64_t> culprits = blocked;
  for (std::size_t i = 1; i < blocked.size(); ++i) {
    const auto theirs = moved_by(assembly, blocked[i]);
    if (std::ranges::any_of(theirs, [&](std::uint64_t id) { return std::ranges::find(mine, id) != mine.end(); })) {
      culprits = {mate, blocked[i]};
      break;
    }
  }
  return sentences::conflict(assembly, library, resolved, culprits);
}

// Works on a copy without history, so the given assembly stays as it was and can be compared with
// the committed state. If the proposal can't be committed, the preview comes back without
// references or pattern moves.
Preview annotate(const assembly::Assembly& assembly, resolve::Library& library, Preview p) {
  // Set before the commit so that the early return below still carries a reason. The conflict's
  // own text is preferred to the summary.
  if (!p.failures.empty()) p.explanation = p.conflict ? p.conflict->text : p.summary;
  auto committed = assembly.without_history();
  if (!commit(committed, p)) return p;
  const auto before = library.resolve(assembly);
  const auto after = library.resolve(committed);

  // An edited mate comes before newly proposed ones; with neither there is no subject sentence.
  const model::Mate* subject = p.edited ? &*p.edited : (p.mates.empty() ? nullptr : &p.mates.front());
  // The test on failures keeps the explanation set above from being overwritten.
  if (subject != nullptr && p.failures.empty()) p.explanation = subject_sentence(committed, library, after, p, *subject);

  std::vector<Reference> references;
  // Holds pointers into p, so p.mates and p.edited must not change until the loop below is done.
  std::vector<const model::Mate*> drawn;
  for (const auto& m : p.mates) drawn.push_back(&m);
  if (p.edited) drawn.push_back(&*p.edited);
  for (const auto* m : drawn) {
    const auto refs = references_of(*m);
    // The index is stored with the reference to tell which end of the mate it belongs to. An end
    // without a shape in the committed state is left out, and the other is still drawn.
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const auto shape = library.connector_shape(after, *refs[i]);
      if (!shape) continue;
      references.push_back({library.reference_label(after, *refs[i]), m->id, static_cast<std::uint8_t>(i),
                            shape->first.o, shape->first.z});
    }
  }
  p.references = std::move(references);

  // Holds pointers to the placements in `before`, which must stay alive and unchanged while this
  // map is read.
  std::unordered_map<model::Path, const Frame*, resolve::PathHash> was;
  for (const auto& n : before.nodes)
    if (n.path.size() >= 3) was.emplace(n.path, &n.placement);
  for (const auto& pattern : committed.state.patterns) {
    std::vector<Moved> copies;
    for (const auto& n : after.nodes) {
      // The first path element is compared with the pattern's id, and shorter paths are skipped
      // here just as they were when `was` was filled.
      if (n.path.size() < 3 || n.path.front() != pattern.id) continue;
      const auto at = was.find(n.path);
      // A node that had no earlier placement isn't a move, so copies that are new after the commit
      // aren't listed.
      if (at != was.end() && frame_moved(*at->second, n.placement)) copies.push_back({n.path, *at->second, n.placement});
    }
    if (copies.empty()) continue;
    if (!pattern.name.empty()) {
      p.notes.push_back(fmt::format("The {} pattern will also move.", pattern.name));
    } else {
      // A pattern without a name is described by its seeds, each as name and ordinal, for example
      // "Bolt:1, Nut:2 will also move." A seed that isn't found is left out.
      std::string seeds;
      for (const auto id : pattern.seeds)
        if (const auto* instance = find_instance(assembly.state, id))
          seeds += fmt::format("{}{}:{}", seeds.empty() ? "" : ", ", assembly::base_name(*instance), instance->ordinal);
      p.notes.push_back(seeds + " will also move.");
    }
    // Moves from all patterns share one list, while the notes stay one per pattern.
    p.pattern_moves.insert(p.pattern_moves.end(), copies.begin(), copies.end());
  }
  return p;
}

}  // namespace ombric_assembly::preview
