// The facts of an open assembly: one record per placed part and per mate with the sentences the views
// show, and the questions the drag and the panels ask of them.
#include <algorithm>
#include <array>
#include <span>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "base/casemap.hpp"
#include "base/decimal.hpp"
#include "base/fixed.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/preview.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/sentences.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "words.hpp"

namespace tarnel_fe::engine::asm_ {

namespace {

namespace am = ombric_assembly::model;
namespace ar = ombric_assembly::resolve;
using MS = ombric_assembly::solver::MateState;

constexpr std::string_view kFactsFormulaHeld = "Held where its formula left it";
constexpr std::string_view kFactsNotHeld = "Not held by its mates";
constexpr std::string_view kFactsStayed = "its parts stay where they were";
constexpr std::string_view kFactsNoConverge = "The solve didn't converge from where the parts are";
constexpr double kFactsDegreesPerRadian = 57.29577951308232;

// Ends a, b, then the first two extra references; null where the mate has none.
std::array<const am::ConnRef*, 4> facts_refs(const am::Mate& mate) {
  // The pointers borrow from the mate, so the array must not outlive it. The order a, b, extras
  // decides which end gets named, since facts_state stops at the first end that fits. Callers must
  // skip the null slots.
  return {&mate.a, &mate.b, mate.extra_ends.empty() ? nullptr : &mate.extra_ends[0],
          mate.extra_ends.size() < 2 ? nullptr : &mate.extra_ends[1]};
}

// Reads `words`, so it may be called only once facts_of has filled them, as the pass over the
// finished mates does.
std::string facts_quoted(const MateFact& mate) { return "\"" + mate.words + "\""; }

// Everything facts_of looks up by id, indexed once.
struct FactsIndex {
  // Position in `state.instances`, and equally in `labels`. The index mostly holds pointers into
  // the document, so it serves one facts_of call and must not be kept past a change to the
  // document.
  std::unordered_map<std::uint64_t, std::size_t> instance;
  // Top-level occurrences the resolved tree leaves unresolved: the first entry of each.
  std::unordered_map<std::uint64_t, const ar::Node*> unresolved;
  // Solver entries whose path is a single step; entries for parts deeper in a sub-assembly are
  // left out.
  std::unordered_map<std::uint64_t, const ombric_assembly::solver::InstanceDof*> dof;
  // Member id to group id. A member listed in two groups keeps the first.
  std::unordered_map<std::uint64_t, std::uint64_t> group;
  std::unordered_map<std::uint64_t, const MS*> status;
  // Points into the report list that facts_of holds as a local. This map and `stale` stay empty
  // until facts_of fills them, after the parts are done.
  std::unordered_map<std::uint64_t, const ar::Broken*> broken;
  std::unordered_map<std::uint64_t, std::string> stale;
  // The display names of the top-level occurrences.
  std::unordered_map<std::uint64_t, const std::string*> display;
  std::vector<std::string> labels;  // by instance position
};

const am::Instance* facts_instance(const FactsIndex& index, const ombric_assembly::assembly::State& state,
                                   std::uint64_t id) {
  // An id that is no top-level instance gives null, and callers test for it.
  const auto at = index.instance.find(id);
  return at == index.instance.end() ? nullptr : &state.instances[at->second];
}

std::string facts_label(const FactsIndex& index, std::uint64_t id) {
  const auto at = index.instance.find(id);
  return at == index.instance.end() ? std::string() : index.labels[at->second];
}

// mate_words through the indexes: the display names and labels of its two parts looked up, not searched.
std::string facts_words(const FactsIndex& index, const ombric_core::assembly_doc::AssemblyDocument& doc,
                        const am::Mate& mate) {
  // A mate with its own name keeps this sentence as it is. So does one with an end that reaches
  // below the top level, because the index has display names for paths of one step only.
  std::string said = ombric_assembly::sentences::mate_name(doc.library, doc.resolved, mate);
  if (!mate.name.empty() || mate.a.path.size() != 1 || mate.b.path.size() != 1) return said;
  // Gives a view into the document's resolved nodes, or an empty view for an id that has no such
  // node.
  const auto display = [&](std::uint64_t id) -> std::string_view {
    const auto at = index.display.find(id);
    return at == index.display.end() ? std::string_view() : std::string_view(*at->second);
  };
  const std::uint64_t a = mate.a.path.front(), b = mate.b.path.front();
  return reworded(std::move(said), display(b), display(a), facts_label(index, b), facts_label(index, a));
}

// The part has no design to place: its occurrence is unresolved, or it is a part with no leaf.
bool facts_missing(const FactsIndex& index, const ombric_core::assembly_doc::AssemblyDocument& doc,
                   std::uint64_t id) {
  // An unresolved occurrence counts as missing whether it is a part or a sub-assembly. Past this
  // test a sub-assembly, or an id with no instance, counts as present; a part must also have a
  // leaf in the resolved tree.
  if (index.unresolved.contains(id)) return true;
  const auto* instance = facts_instance(index, doc.assembly.state, id);
  if (instance == nullptr || instance->source.is_sub()) return false;
  const std::uint64_t path[] = {id};
  return doc.resolved.leaf(path) == nullptr;
}

// "Can't find the face on Bracket · 1 it was on", and the part of a parenthesised tail naming what is missing.
std::string facts_broken(const am::Mate& mate, const ar::Broken& report,
                         const ombric_assembly::assembly::State& state) {
  const am::ConnRef* ref = mate.end(report.end);
  // The default word stands for a named face, for connector kinds other than vertex and edge, and
  // for a report whose end the mate doesn't have.
  std::string_view word = "face";
  std::string label;
  if (ref != nullptr) {
    if (std::holds_alternative<am::Target::Named>(ref->target.kind)) {
      word = "mate connector";
    } else if (const auto* adhoc = std::get_if<am::Target::Adhoc>(&ref->target.kind)) {
      if (std::holds_alternative<ombric_part::interface::Connector::Vertex>(adhoc->connector.kind)) word = "point";
      if (std::holds_alternative<ombric_part::interface::Connector::Edge>(adhoc->connector.kind)) word = "edge";
    }
    // The label is that of the instance the path is anchored to, not of the part deep inside it.
    label = label_of(state.instances, state.anchor(ref->path));
  }
  std::string out = "Can't find the " + std::string(word) + " on " + label + " it was on";
  const std::string_view reason = report.message;
  // Searching from the back takes the last parenthesis, so brackets earlier in the message don't
  // confuse it.
  const auto open = reason.rfind(" (");
  if (reason.ends_with(')') && open != std::string_view::npos) {
    // Drops the " (" in front and the ")" at the end. For "lost (missing: E4)", 18 characters long
    // with `open` at 4, this takes 11 characters from position 6: "missing: E4".
    const std::string_view inside = reason.substr(open + 2, reason.size() - open - 3);
    out += " · ";
    if (const auto at = inside.find("missing: "); at != std::string_view::npos) out += inside.substr(at);
  }
  return out;
}

// An Error message "end b on instance 7/3: why" as "Shaft · 1: why"; none for any other form.
std::optional<std::string> facts_end_error(std::string_view message, std::span<const am::Instance> instances) {
  // Each piece of the form is tested in turn, and the first one absent returns none, so that
  // facts_state can fall back to the raw message.
  if (!message.starts_with("end ")) return std::nullopt;
  constexpr std::string_view on_instance = " on instance ";
  const std::string_view rest = message.substr(4);
  const auto on = rest.find(on_instance);
  if (on == std::string_view::npos) return std::nullopt;
  const std::string_view after = rest.substr(on + on_instance.size());
  const auto colon = after.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view id_text = after.substr(0, colon);
  // Keeps the top-level id only. "end b on instance 7/3: why" leaves "7/3" before the colon, and
  // the cut at the slash leaves "7". With no separator, find_first_of returns npos and the whole
  // text stays.
  id_text = id_text.substr(0, id_text.find_first_of(":/"));
  const auto id = base::parse_whole<std::uint64_t>(base::trim(id_text));
  return (id ? label_of(instances, *id) : std::string()) + ": " + std::string(after.substr(colon + 2));
}

// `problem`, `value` and `conflicting` from the mate's state.
void facts_state(MateFact& fact, const am::Mate& mate, const FactsIndex& index,
                 const ombric_core::assembly_doc::AssemblyDocument& doc) {
  // A mate with no status of its own at the top level leaves here with no problem and no value
  // set.
  const auto found = index.status.find(mate.id);
  if (found == index.status.end()) return;
  const auto& assembly = doc.assembly;
  const auto& state = assembly.state;
  const auto& kind = found->second->kind;
  if (std::holds_alternative<MS::Conflicting>(kind)) {
    // The search for the conflicting mates can come back empty; the general sentence then stands
    // in and `conflicting` stays as it was.
    const auto conflict =
        ombric_assembly::preview::conflict_in(assembly, doc.library, doc.resolved, doc.solution, mate.id);
    if (conflict) {
      fact.problem = conflict_words(assembly, doc.library, doc.resolved, *conflict);
      fact.conflicting = conflict->others;
    } else {
      fact.problem = "Can't hold with the other mates";
    }
  } else if (std::holds_alternative<MS::Unsatisfied>(kind)) {
    // The sentence names the second entry of this list. Fewer than two entries, or an id that no
    // mate in the state carries, both end at `end()` and give the general "Not solved" sentence.
    const auto blockers = ombric_assembly::preview::blocked_by(assembly, doc.solution, mate.id);
    const auto second = blockers.size() >= 2 ? std::ranges::find(state.mates, blockers[1], &am::Mate::id)
                                             : state.mates.end();
    if (second != state.mates.end())
      fact.problem = "Waits on \"" + mate_words(state.instances, doc.library, doc.resolved, *second) + "\" · " +
                     std::string(kFactsStayed);
    else
      fact.problem = "Not solved · " + std::string(kFactsStayed);
  } else if (std::holds_alternative<MS::Unsolved>(kind)) {
    fact.problem = std::string(kFactsNoConverge);
    // Advises moving the first end, in the order a, b, extras, whose part is known and not fixed.
    // A fixed part is passed over because it is meant to stay put. If no end qualifies, the plain
    // sentence remains.
    for (const auto* ref : facts_refs(mate)) {
      if (ref == nullptr) continue;
      const std::uint64_t anchor = state.anchor(ref->path);
      const auto* instance = facts_instance(index, state, anchor);
      if (instance == nullptr || instance->fixed) continue;
      *fact.problem += " · try moving " + label_of(state.instances, anchor) + " nearer where this mate puts it";
      break;
    }
  } else if (std::holds_alternative<MS::Driven>(kind)) {
    // A driven mate reports a measurement and no problem. Without a measurement `value` stays
    // unset.
    if (const auto value = doc.library.mate_value(doc.resolved, mate)) {
      const bool angle = mate.kind == am::MateKind::Angle || mate.kind == am::MateKind::LimitAngle;
      // The library gives angles in radians: 1.5 becomes 85.94 degrees and is shown as "85.9°".
      // Other kinds are shown as millimetres with two decimals.
      fact.value = angle ? base::fixed(*value * kFactsDegreesPerRadian, 1) + "°" : base::fixed(*value, 2) + " mm";
    }
  } else if (const auto* error = std::get_if<MS::Error>(&kind)) {
    // The sentence about a lost face, edge or point is more exact than the solver's message, so it
    // wins. facts_of must therefore set `broken` before it calls this function.
    if (fact.broken) {
      fact.problem = fact.broken;
      return;
    }
    // Next comes a design that can't be placed: the first end whose anchor is missing explains the
    // error, and the search stops there.
    for (const auto* ref : facts_refs(mate)) {
      if (ref == nullptr) continue;
      const std::uint64_t anchor = state.anchor(ref->path);
      if (!facts_missing(index, doc, anchor)) continue;
      const auto* instance = facts_instance(index, state, anchor);
      const auto file = doc.source_file(anchor);
      // A source file that is known and that files::taken accepts is reported as unreadable;
      // otherwise the sentence says it can't be found.
      const bool unreadable = file && files::taken(*file);
      fact.problem = std::string(unreadable ? "Can't read " : "Can't find ") +
                     (instance ? files::name_of(instance->source.path()) : std::string()) + " for " +
                     label_of(state.instances, anchor);
      return;
    }
    // The last resort: the message with its instance id turned into a label, or the message
    // unchanged when it has another form.
    fact.problem = facts_end_error(error->message, state.instances).value_or(error->message);
  }
}

// Uses try_emplace throughout, so when an id occurs twice the first entry wins, as it would in a
// search from the front.
FactsIndex facts_index(const ombric_core::assembly_doc::AssemblyDocument& doc) {
  FactsIndex index;
  const auto& state = doc.assembly.state;
  // The position and the label are stored in the same step. That keeps `labels[i]` in line with
  // `instances[i]`, which facts_label relies on.
  for (std::size_t i = 0; i < state.instances.size(); ++i) {
    index.instance.try_emplace(state.instances[i].id, i);
    index.labels.push_back(label_for(state.instances[i]));
  }
  for (const auto& node : doc.resolved.nodes)
    if (node.path.size() == 1) index.display.try_emplace(node.path.front(), &node.display);
  // The binding is a reference, so `&node` points into the document's own list and stays valid
  // after the loop.
  for (const auto& [node, why] : doc.resolved.failed)
    if (node.path.size() == 1) index.unresolved.try_emplace(node.path.front(), &node);
  for (const auto& dof : doc.solution.dofs)
    if (dof.path.size() == 1) index.dof.try_emplace(dof.path.front(), &dof);
  for (const auto& group : state.groups)
    for (const std::uint64_t member : group.members) index.group.try_emplace(member, group.id);
  // Only statuses with an empty owner are indexed, because the lookups go by the ids of the mates
  // in this assembly's own state.
  for (const auto& status : doc.solution.statuses)
    if (status.owner.empty()) index.status.try_emplace(status.mate, &status.state);
  return index;
}

}  // namespace

// The order of the passes matters. Mates are counted before the parts are filled, broken ends and
// stale bindings are indexed before the mates are described, and the parts learn what leaves them
// unheld only when every mate has its sentences.
AsmFacts facts_of(const ombric_core::assembly_doc::AssemblyDocument& doc) {
  const auto& state = doc.assembly.state;
  FactsIndex index = facts_index(doc);
  AsmFacts facts;

  // P: the parts.
  std::unordered_map<std::uint64_t, std::uint64_t> mate_counts;
  // Counts a mate once for each different part it touches, however many of its ends lie on that
  // part. Ends anchored at 7, 3, 7 add one to part 7 and one to part 3. Suppressed mates are
  // counted too.
  for (const auto& mate : state.mates) {
    std::array<std::uint64_t, 4> seen{};
    std::size_t n = 0;
    for (const auto* ref : facts_refs(mate)) {
      if (ref == nullptr) continue;
      const std::uint64_t anchor = state.anchor(ref->path);
      // Searches only the slots already filled. The rest of the array is zero and would otherwise
      // look like an id of 0 seen before.
      const auto counted = std::span(seen).first(n);
      if (std::ranges::find(counted, anchor) != counted.end()) continue;
      seen[n++] = anchor;
      ++mate_counts[anchor];
    }
  }
  facts.parts.reserve(state.instances.size());
  for (const auto& instance : state.instances) {
    PartFact& part = facts.parts.emplace_back();
    part.id = instance.id;
    part.path = {instance.id};
    // A part without a solver entry keeps the default freedom and the default flags.
    if (const auto dof = index.dof.find(instance.id); dof != index.dof.end()) {
      part.free = dof->second->dof;
      // Sorts each free axis into turning or sliding, so a part with both kinds gets both flags.
      // chip_words later takes these flags together with `free`.
      for (const auto& axis : dof->second->axes()) (axis.turn ? part.can_rotate : part.can_slide) = true;
    }
    part.label = facts_label(index, instance.id);
    part.name = instance.name;
    part.design = files::title_of(instance.source.path());
    part.fixed = instance.fixed;
    part.suppressed = instance.suppressed;
    part.hidden = state.hidden.contains(part.path);
    if (const auto count = mate_counts.find(instance.id); count != mate_counts.end()) part.mate_count = count->second;
    if (const auto group = index.group.find(instance.id); group != index.group.end()) part.group = group->second;
    if (const auto node = index.unresolved.find(instance.id); node != index.unresolved.end())
      part.waits_on = files::name_of(node->second->source.path());
  }

  // S: the broken ends and the stale bindings, once.
  const auto broken = doc.library.broken(doc.assembly, doc.resolved);
  // Keeps the first report for each mate. The pointers lead into `broken`, which must stay alive
  // until the mates below are done.
  for (const auto& report : broken) index.broken.try_emplace(report.mate, &report);
  for (auto& [mate, text] : doc.assembly.stale_bindings()) index.stale.try_emplace(mate, std::move(text));

  // M: the mates.
  facts.mates.reserve(state.mates.size());
  // Facts are added in the order of the state's mates, so "first" in later searches means first in
  // the document.
  for (const auto& mate : state.mates) {
    MateFact& fact = facts.mates.emplace_back();
    for (const auto* ref : facts_refs(mate)) {
      if (ref == nullptr) continue;
      const std::uint64_t anchor = state.anchor(ref->path);
      // Drops a repeat only when it follows directly: anchors 7, 7, 3 give 7, 3, while 7, 3, 7
      // keeps all three. Code that walks `parts` must allow for an id turning up twice. `ends`
      // still gets an entry for every reference.
      if (fact.parts.empty() || fact.parts.back() != anchor) fact.parts.push_back(anchor);
      EndFact& end = fact.ends.emplace_back();
      end.path = ref->path;
      if (const auto* adhoc = std::get_if<am::Target::Adhoc>(&ref->target.kind)) end.geometry = adhoc->connector;
    }
    // The first unresolved part explains the wait. A waiting mate gets no `broken` sentence, since
    // its missing design is already the reason.
    for (const std::uint64_t id : fact.parts) {
      const auto node = index.unresolved.find(id);
      if (node == index.unresolved.end()) continue;
      fact.waiting = "waiting for " + files::name_of(node->second->source.path());
      break;
    }
    if (!fact.waiting)
      if (const auto report = index.broken.find(mate.id); report != index.broken.end())
        fact.broken = facts_broken(mate, *report->second, state);
    // Must come after `parts`, `waiting` and `broken` are set, as it reads `broken` to choose the
    // problem.
    facts_state(fact, mate, index, doc);
    fact.words = facts_words(index, doc, mate);
    fact.kind = base::lower(am::info(mate.kind).title);
    if (const auto stale = index.stale.find(mate.id); stale != index.stale.end()) fact.stale = "Offset " + stale->second;
    fact.id = mate.id;
    fact.suppressed = mate.suppressed;
    const bool joint =
        mate.kind == am::MateKind::Revolute || mate.kind == am::MateKind::Slider || mate.kind == am::MateKind::Cylindrical;
    // A range with no width leaves the joint nothing to move through: limits of 5 and 5 count as
    // held, 5 and 8 don't. Other mate kinds are never marked this way.
    fact.held_by_limits = joint && mate.range && mate.range->second <= mate.range->first;
  }

  // U: what leaves each part unheld, or held by a stale formula.
  std::unordered_map<std::uint64_t, const MateFact*> failing;
  // Both maps point into `facts.mates`. That is sound because the vector is complete and no longer
  // grows.
  std::unordered_map<std::uint64_t, const MateFact*> stale;
  for (const auto& mate : facts.mates) {
    // A suppressed mate is not in force, so its problems and stale formula are kept away from its
    // parts.
    if (mate.suppressed) continue;
    for (const std::uint64_t id : mate.parts) {
      // try_emplace keeps the first failing mate for a part, so a part with several failures names
      // the earliest one.
      if (mate.waiting || mate.problem) failing.try_emplace(id, &mate);
      if (mate.stale) stale.try_emplace(id, &mate);
    }
  }
  for (auto& part : facts.parts) {
    // A named failing mate explains more than the general sentence, so it is tried first. If that
    // mate is both waiting and in trouble, the wait is what gets shown.
    if (const auto at = failing.find(part.id); at != failing.end()) {
      const MateFact& mate = *at->second;
      part.unheld = std::string(kFactsNotHeld) + " · " + facts_quoted(mate) + ": " + (mate.waiting ? *mate.waiting : *mate.problem);
    } else if (doc.held_elsewhere(part.id)) {
      part.unheld = std::string(kFactsNotHeld) + " · they hold it elsewhere";
    }
    // The stale formula is mentioned only for a part that is otherwise held; an unheld part
    // already has a weightier sentence.
    if (part.unheld) continue;
    if (const auto at = stale.find(part.id); at != stale.end())
      part.stale = facts_quoted(*at->second) + ": " + *at->second->stale;
  }

  // G, O, Q: the groups, the designs not in millimetres and the designs' parameters.
  facts.groups = state.groups;
  for (const auto& [file, design] : doc.designs()) {
    if (design.state.meta.units != ombric_part::feature::LengthUnit::Millimeter)
      facts.off_unit.emplace_back(files::title_of(file), design.state.meta.units);
    // The key parameters are fetched once per design, and each parameter is then marked by whether
    // its name is among them.
    const auto keys = design.key_params();
    for (auto& [name, value] : design.param_quantities())
      facts.params.push_back({design.state.meta.name, name, std::move(value), std::ranges::find(keys, name) != keys.end()});
  }

  // T.
  facts.tally = doc.solution.total_dof;
  return facts;
}

const PartFact* AsmFacts::part(std::span<const std::uint64_t> path) const {
  // Compares whole paths, so a part is found by its full path and not by its last id. The pointer
  // leads into `parts` and lasts only while that vector is unchanged.
  const auto at = std::ranges::find_if(parts, [&](const PartFact& p) { return std::ranges::equal(p.path, path); });
  return at == parts.end() ? nullptr : &*at;
}

// Tests run from the strongest reason to the weakest, and the first that applies answers. None
// means the id is unknown or the part can still move with nothing wrong to report.
std::optional<std::string> AsmFacts::holds(std::uint64_t id) const {
  const std::uint64_t path[] = {id};
  const PartFact* held = part(path);
  if (held == nullptr) return std::nullopt;
  if (held->fixed) return "Fixed in place";
  std::vector<const MateFact*> on;
  for (const auto& mate : mates)
    if (!mate.suppressed && std::ranges::find(mate.parts, id) != mate.parts.end()) on.push_back(&mate);
  // Any problem among the part's active mates comes before the plain account of what holds it.
  for (const auto* mate : on)
    if (mate->problem) return "Its mates can't all hold · " + facts_quoted(*mate) + ": " + *mate->problem;
  if (held->unheld) return held->unheld;
  // From here on the part has no freedom left, so the remaining branches only have to say what
  // takes it away.
  if (held->free > 0) return std::nullopt;
  const auto fixed_part = [&](std::uint64_t other) -> const PartFact* {
    const std::uint64_t other_path[] = {other};
    const PartFact* found = part(other_path);
    return found != nullptr && found->fixed ? found : nullptr;
  };
  // A fixed member of the same group is a more direct reason than a mate, so the group is looked
  // at first.
  if (held->group) {
    if (const auto group = std::ranges::find(groups, *held->group, &ombric_assembly::model::Group::id);
        group != groups.end()) {
      for (const std::uint64_t member : group->members) {
        if (member == id) continue;
        if (const auto* fixed = fixed_part(member)) return "Held in its group with " + fixed->label + " (fixed)";
      }
    }
  }
  // No freedom, no fixed group member and no active mate: nothing else is left to name.
  if (on.empty()) return "Fixed in place";
  const MateFact& first = *on.front();
  std::string out = "Held by " + base::upper_first(first.kind);
  // The first mate speaks for all. For parts 7 and 3 asked about 7, this finds 3; a mate with all
  // its ends on one part finds none and the sentence names no partner.
  const auto other_id = std::ranges::find_if(first.parts, [&](std::uint64_t p) { return p != id; });
  const PartFact* other = nullptr;
  if (other_id != first.parts.end()) {
    const std::uint64_t other_path[] = {*other_id};
    other = part(other_path);
  }
  if (other != nullptr) out += " to " + other->label + (other->fixed ? " (fixed)" : "");
  // The first mate is already named, so three mates read "and 2 more".
  if (on.size() > 1) out += " and " + std::to_string(on.size() - 1) + " more";
  if (other != nullptr) {
    // Looks beyond the partner for the fixed part the chain ends at, without going back through
    // the part being asked about. If the partner is itself fixed, "(fixed)" already says so and
    // nothing is added.
    const auto reached = fixed_from(other->id, id);
    if (reached && *reached != other->id) {
      const std::uint64_t reached_path[] = {*reached};
      // part() can't return null here: fixed_from returns only ids it found among parts with a
      // path of one step.
      out += " · " + part(reached_path)->label + " (fixed)";
    }
  }
  return out;
}

// A breadth-first walk over shared groups and active mates, starting at `start`. It returns the
// fixed part reached in the fewest steps, which may be `start` itself, or none.
std::optional<std::uint64_t> AsmFacts::fixed_from(std::uint64_t start, std::uint64_t away) const {
  // Indexed once per call, so the search stays linear in parts and mates.
  std::unordered_map<std::uint64_t, const PartFact*> by_id;
  for (const auto& p : parts)
    if (p.path.size() == 1) by_id.try_emplace(p.path.front(), &p);
  std::unordered_map<std::uint64_t, std::vector<const MateFact*>> mates_of;
  for (const auto& mate : mates) {
    if (mate.suppressed) continue;
    for (std::size_t i = 0; i < mate.parts.size(); ++i) {
      auto& list = mates_of[mate.parts[i]];
      // A mate's `parts` can repeat an id, so this check keeps the same mate from being listed
      // twice for one part.
      if (list.empty() || list.back() != &mate) list.push_back(&mate);
    }
  }
  // Marking `away` as seen from the outset bars the walk from entering it, so a route that exists
  // only through that part is not reported.
  std::unordered_set<std::uint64_t> seen{away, start};
  std::deque<std::uint64_t> queue{start};
  const auto visit = [&](std::uint64_t next) {
    if (seen.insert(next).second) queue.push_back(next);
  };
  while (!queue.empty()) {
    const std::uint64_t w = queue.front();
    queue.pop_front();
    const auto found = by_id.find(w);
    // An id with no top-level part is a dead end: it is neither tested nor expanded.
    if (found == by_id.end()) continue;
    const PartFact& p = *found->second;
    // Tested when taken from the queue, so nearer parts are judged before those further away.
    if (p.fixed) return w;
    if (p.group)
      if (const auto group = std::ranges::find(groups, *p.group, &ombric_assembly::model::Group::id);
          group != groups.end())
        for (const std::uint64_t member : group->members) visit(member);
    if (const auto list = mates_of.find(w); list != mates_of.end())
      for (const MateFact* mate : list->second)
        for (const std::uint64_t next : mate->parts) visit(next);
  }
  return std::nullopt;
}

// Builds the text from the kind, then the limits, then the stale offset, leaving out whichever
// doesn't apply.
std::string MateFact::kind_words() const {
  std::string out = kind;
  if (held_by_limits) out += " · held by its limits";
  if (stale) out += " · " + *stale;
  return out;
}

std::optional<std::string> PartFact::stale_words() const {
  if (!stale) return std::nullopt;
  // A fixed part has no freedom worth describing, so it gets the general sentence. So does a part
  // for which chip_words has nothing to say.
  const std::string head =
      fixed ? std::string(kFactsFormulaHeld) : chip_words(free, can_slide, can_rotate).value_or(std::string(kFactsFormulaHeld));
  return head + " · " + *stale;
}

}  // namespace tarnel_fe::engine::asm_
