// The structural check of a state: ids unique, references to existing items that fit, numbers in range.
// Rules run in a fixed order and the first fault is the answer.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "base/white_space.hpp"
#include "ids.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/params.hpp"

namespace ombric_assembly::assembly {

namespace {

using Fault = std::expected<void, std::string>;

// Lengths of unit vectors and the dot of axes may stray this far.
constexpr double UNIT_SLACK = 1e-6;

// Wraps the sentence as the error side of Fault. A rule that passes returns `{}`, the value side,
// so callers test the result with `!ok`.
Fault fault(std::string sentence) { return std::unexpected(std::move(sentence)); }

// Empty text passes, so callers that also need some text test `empty()` themselves.
bool one_line(std::string_view text) { return text.find_first_of("\n\r") == std::string_view::npos; }

// Within UNIT_SLACK of 1; NaN is not.
bool unit_length(const model::Vec3& v) { return std::abs(v.length() - 1.0) <= UNIT_SLACK; }

// For directions that need not be unit vectors: (0, 0, 5) passes, (0, 0, 0) fails, and so does a
// vector whose length is NaN or infinite.
bool nonzero_finite_length(const model::Vec3& v) {
  const double len = v.length();
  return std::isfinite(len) && len > 0.0;
}

// The sign is free: -5.0 passes, while 0.0, NaN and the infinities fail.
bool finite_nonzero(double v) { return std::isfinite(v) && v != 0.0; }

// Writes a path for a message: 4, 1, 7 gives "[4, 1, 7]" and an empty path gives "[]".
std::string path_text(const model::Path& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("{}", path[i]);
  }
  return out + "]";
}

// Sources that share ordinals: design parts by document id and body key, other sources by document id.
using SourceKey = std::tuple<bool, std::string_view, std::uint64_t, std::uint32_t>;
// The leading flag keeps a design part apart from another source with the same document id. The
// text in the key is a view, so a key may be used only while the source it came from is alive.
SourceKey source_key(const model::Source& source) {
  if (const auto* d = std::get_if<model::Source::DesignPart>(&source.kind))
    return {true, d->id, d->part.feature, d->part.index};
  return {false, source.id(), 0, 0};
}

// Has three outcomes: null for a source kind without a configuration, a pointer to an empty
// optional when none is chosen, and a pointer to the name otherwise. Callers must test both levels
// before reading the name.
const std::optional<std::string>* source_config(const model::Source& source) {
  if (const auto* p = std::get_if<model::Source::Part>(&source.kind)) return &p->config;
  if (const auto* d = std::get_if<model::Source::DesignPart>(&source.kind)) return &d->config;
  return nullptr;
}

// "mate 5", made only when a rule fails.
struct ItemLabel {
  // A view, not a copy; the labels in these rules are built from string literals, which outlive
  // them.
  std::string_view kind;
  std::uint64_t id;
  std::string str() const { return fmt::format("{} {}", kind, id); }
};

// The lists the rules look items up in.
struct Lookups {
  // Each index turns an id into a position in the matching list of the state, or ids::NONE. The
  // positions hold only while those lists keep their items and order, which the const state
  // ensures during a check.
  ids::IdIndex instances;
  ids::IdIndex patterns;
  ids::IdIndex mates;
};

// All item lists share one id space, so instance 3 and mate 3 clash just as two mates would.
// Sorting brings equal ids side by side, and the smallest repeated id is the one reported.
Fault check_ids(const State& s) {
  std::vector<std::uint64_t> all;
  all.reserve(s.instances.size() + s.mates.size() + s.explode_steps.size() + s.patterns.size() + s.cuts.size() +
              s.motion_studies.size() + s.groups.size() + s.kept_checks.size());
  // A new kind of item joins the uniqueness rule only when its ids are pushed here; the sum above
  // merely sizes the buffer.
  for (const auto& i : s.instances) all.push_back(i.id);
  for (const auto& m : s.mates) all.push_back(m.id);
  for (const auto& e : s.explode_steps) all.push_back(e.id);
  for (const auto& p : s.patterns) all.push_back(p.id);
  for (const auto& c : s.cuts) all.push_back(c.id);
  for (const auto& m : s.motion_studies) all.push_back(m.id);
  for (const auto& g : s.groups) all.push_back(g.id);
  for (const auto& k : s.kept_checks) all.push_back(k.id);
  std::ranges::sort(all);
  const auto repeated = std::ranges::adjacent_find(all);
  if (repeated != all.end()) return fault(fmt::format("duplicate id {}", *repeated));
  return {};
}

// Covers the instance's own placement and the frames of its flexible positions. With no flexible
// positions the second test passes, since all_of is true on an empty range.
bool finite_placement(const model::Instance& instance) {
  if (!cadkernel::math::finite(instance.placement)) return false;
  return std::ranges::all_of(instance.flex, [](const auto& e) { return cadkernel::math::finite(e.second); });
}

// Needs two passes: the first counts each pair of source and ordinal, the second judges the
// instances. When two instances of one source are both number 2, the count is already 2 at the
// earlier one, so that one is named.
Fault check_instances(const State& s) {
  std::map<std::pair<SourceKey, std::uint32_t>, std::size_t> numbered;
  for (const auto& i : s.instances) ++numbered[{source_key(i.source), i.ordinal}];
  for (const auto& i : s.instances) {
    // The tests go from the pointer to the optional to the name; each makes the next dereference
    // valid. A source without a chosen configuration passes.
    if (const auto* config = source_config(i.source); config != nullptr && *config &&
                                                      !ombric_part::params::is_name(**config))
      return fault(fmt::format("instance {}: configuration `{}` needs an identifier name", i.id, **config));
    const auto& path = i.source.path();
    if (path.empty() || !one_line(path)) return fault(fmt::format("instance {}: invalid path", i.id));
    if (!valid_token(i.source.id())) return fault(fmt::format("instance {}: invalid source id", i.id));
    // The first loop entered every instance's key, so this lookup finds an existing count of at
    // least 1.
    if (i.ordinal < 1 || numbered[{source_key(i.source), i.ordinal}] > 1)
      return fault(fmt::format("instance {}: its number {} is not unique for its source", i.id, i.ordinal));
    if (!i.flex.empty()) {
      const auto* sub = std::get_if<model::Source::Sub>(&i.source.kind);
      bool ok = sub != nullptr && sub->flexible;
      // Strictly increasing paths rule out repeats as well as disorder. The first entry has no
      // predecessor and needs only a non-empty path.
      for (std::size_t k = 0; ok && k < i.flex.size(); ++k)
        ok = !i.flex[k].first.empty() && (k == 0 || i.flex[k - 1].first < i.flex[k].first);
      if (!ok)
        return fault(
            fmt::format("instance {}: flexible positions need a flexible sub-assembly, sorted by path", i.id));
    }
    // Finite frames are settled here, before check_groups compares placements for equality, where
    // a NaN would not even equal itself.
    if (!finite_placement(i)) return fault(fmt::format("instance {}: its placement must be finite", i.id));
  }
  return {};
}

// Counts memberships over all groups first, so a part listed in two groups is already refused at
// the earlier group. Within a group the order of the tests matters, because later ones index by
// what earlier ones found.
Fault check_groups(const State& s, const Lookups& at) {
  std::map<std::uint64_t, std::size_t> memberships;
  for (const auto& g : s.groups)
    for (const auto m : g.members) ++memberships[m];
  for (const auto& g : s.groups) {
    const ItemLabel label{"group", g.id};
    // Must precede the lookups below: a missing member would give ids::NONE, which is no position
    // in the instance list.
    for (const auto m : g.members)
      if (!at.instances.contains(m)) return fault(fmt::format("{}: no instance {}", label.str(), m));
    // Keeps front() below from being called on an empty list.
    if (g.members.empty()) return fault(fmt::format("{}: no members", label.str()));
    const auto& first = s.instances[at.instances.find(g.members.front())];
    const auto* design = std::get_if<model::Source::DesignPart>(&first.source.kind);
    // Starts false for a single member or a first member that is not a design part, and the loop
    // is then skipped.
    bool one_design = g.members.size() >= 2 && design != nullptr;
    for (std::size_t k = 0; one_design && k < g.members.size(); ++k) {
      const auto* d = std::get_if<model::Source::DesignPart>(&s.instances[at.instances.find(g.members[k])].source.kind);
      // Document id and path must agree, but the body key is not compared, so different bodies of
      // one design may form a group.
      one_design = d != nullptr && d->id == design->id && d->path == design->path;
    }
    if (!one_design) return fault(fmt::format("{}: a group holds two or more parts of one design", label.str()));
    // The counts cover repeats within this group as well as other groups.
    for (const auto m : g.members)
      if (memberships[m] > 1) return fault(fmt::format("{}: a part is in one group, once", label.str()));
    // The comparison has no tolerance. canonical() meets it by copying the first member's
    // placement onto the others, so code that moves one member must move them all to exactly the
    // same frame.
    for (const auto m : g.members)
      if (!(s.instances[at.instances.find(m)].placement == first.placement))
        return fault(fmt::format("{}: its parts sit as designed, at one placement", label.str()));
  }
  return {};
}

// Looks at the whole table before answering, because one sentence covers a zero number, a key that
// is no single word and a repeated number.
Fault check_item_numbers(const State& s) {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(s.item_numbers.size());
  bool ok = true;
  for (const auto& [key, number] : s.item_numbers) {
    ok = ok && number >= 1 && valid_token(key);
    numbers.push_back(number);
  }
  // Sorting makes repeats adjacent. Gaps are allowed: 1, 3, 4 passes and 2, 2 fails.
  std::ranges::sort(numbers);
  if (!ok || std::ranges::adjacent_find(numbers) != numbers.end())
    return fault("BOM item numbers must be positive and different");
  return {};
}

// True for kinds where a value is optional as well as those where it is required. canonical() uses
// the same condition to decide which formula bindings stay.
bool takes_value(model::MateKind kind) { return model::info(kind).value_use != model::ValueUse::None; }

Fault check_motion_studies(const State& s, const Lookups& at) {
  for (const auto& study : s.motion_studies) {
    const ItemLabel label{"motion study", study.id};
    // The finite test refuses an infinite length, and a NaN fails too.
    if (!(std::isfinite(study.length) && study.length > 0.0))
      return fault(fmt::format("{}: its length must be positive", label.str()));
    for (const auto& track : study.tracks) {
      const auto mate = at.mates.find(track.mate);
      if (mate == ids::NONE) return fault(fmt::format("{}: no mate {}", label.str(), track.mate));
      if (!takes_value(s.mates[mate].kind))
        return fault(fmt::format("{}: mate {} has no value to drive", label.str(), track.mate));
      // A track without keys fails at once, and the loop stops at the first bad key.
      bool ok = !track.keys.empty();
      for (std::size_t k = 0; ok && k < track.keys.size(); ++k) {
        const auto [time, value] = track.keys[k];
        // With a study length of 5, keys at times 0, 2, 5 pass. Times 0, 2, 2 fail because the
        // increase is strict, and a key at 6 lies beyond the end.
        ok = std::isfinite(time) && time >= 0.0 && std::isfinite(value) && time <= study.length &&
             (k == 0 || track.keys[k - 1].first < time);
      }
      if (!ok) return fault(fmt::format("{}: mate {}'s keys need increasing times within the study", label.str(), track.mate));
    }
    // Strictly increasing mate ids give both order and uniqueness: tracks for mates 3, 7 pass,
    // while 7, 3 and 3, 3 fail. Studies with no track or one track skip the loop.
    for (std::size_t k = 1; k < study.tracks.size(); ++k)
      if (!(study.tracks[k - 1].mate < study.tracks[k].mate))
        return fault(fmt::format("{}: one track per mate, by mate id", label.str()));
  }
  return {};
}

// State::anchor through the pattern lookup.
std::uint64_t anchor_of(const Lookups& at, const model::Path& path) {
  // Zero stands for no anchor. check_mates calls this after check_mate_end has refused empty
  // paths, so it does not meet this case there.
  if (path.empty()) return 0;
  return path.size() >= 3 && at.patterns.contains(path[0]) ? path[2] : path[0];
}

// Checks one connector end. The path starts either at an instance or at a pattern copy, and
// whatever follows that start leads inside a sub-assembly.
Fault check_mate_end(const State& s, const Lookups& at, const ItemLabel& label, const model::ConnRef& end) {
  const auto& path = end.path;
  if (path.empty()) return fault(fmt::format("{}: empty instance path", label.str()));
  std::size_t anchor_length = 1;
  std::uint64_t anchor = path.front();
  // With pattern 9 and seed 4, the path [9, 2, 4, 11] means copy 2 of instance 4, then item 11
  // inside it. The anchor becomes 4 and its length 3.
  if (const auto pattern = at.patterns.find(path.front()); pattern != ids::NONE) {
    const auto& seeds = s.patterns[pattern].seeds;
    // The size test comes first because the others read path[1] and path[2].
    if (path.size() < 3 || path[1] < 1 || std::ranges::find(seeds, path[2]) == seeds.end())
      return fault(fmt::format("{}: a pattern copy is [pattern, k \u2265 1, seed, \u2026]", label.str()));
    anchor_length = 3;
    anchor = path[2];
  }
  const auto instance = at.instances.find(anchor);
  if (instance == ids::NONE) return fault(fmt::format("{}: no instance {}", label.str(), anchor));
  // A path longer than its anchor reaches into the instance. [4, 11] therefore needs instance 4 to
  // be a sub-assembly, while [4] and the copy path [9, 2, 4] fit a part too.
  if (path.size() != anchor_length && !s.instances[instance].source.is_sub())
    return fault(fmt::format("{}: instance {} is a part, not a sub-assembly", label.str(), anchor));
  if (const auto* named = std::get_if<model::Target::Named>(&end.target.kind);
      named != nullptr && !ombric_part::params::is_name(named->name))
    return fault(fmt::format("{}: connector `{}` needs an identifier name", label.str(), named->name));
  // The saved text keeps what a lost reference was on one line of its own.
  if (const auto* lost = std::get_if<model::Target::Lost>(&end.target.kind);
      lost != nullptr && (lost->what.empty() || !one_line(lost->what)))
    return fault(fmt::format("{}: a lost reference is text on one line", label.str()));
  return {};
}

// Sorts kinds by how they use a range: limit kinds must have one, joints with limits may have one,
// and the rest must have none.
Fault check_mate_limits(const model::Mate& m, const ItemLabel& label) {
  const auto& row = model::info(m.kind);
  const auto word = ombric_part::feature::name(m.kind);
  // Reads m.range without testing it, so every call has to come after a test that the range is
  // set. Equal ends pass.
  const auto finite_ordered = [&m] {
    return std::isfinite(m.range->first) && std::isfinite(m.range->second) && m.range->first <= m.range->second;
  };
  if (row.limit) {
    if (!m.range || !finite_ordered()) return fault(fmt::format("{}: a limit needs a finite range with min \u2264 max", label.str()));
    return {};
  }
  // Past the limit kinds a range is optional, so its absence ends the check. All the code below
  // may read it.
  if (!m.range) return {};
  if (m.kind == model::MateKind::Revolute) {
    if (!finite_ordered() || m.range->first < -cadkernel::math::PI || m.range->second > cadkernel::math::PI)
      return fault(fmt::format("{}: a {} mate's limits need min \u2264 max, within \u00b1180\u00b0", label.str(), word));
    return {};
  }
  if (row.joint_limits) {
    if (!finite_ordered()) return fault(fmt::format("{}: a {} mate's limits need a finite min \u2264 max", label.str(), word));
    return {};
  }
  // A range is refused from here on in any case; the family only chooses the sentence.
  if (row.family == 3)
    return fault(fmt::format("{}: a {} mate takes no limits (only Revolute, Slider and Cylindrical do)", label.str(), word));
  return fault(fmt::format("{}: only limits take a range", label.str()));
}

// Checks the number of ends, then each end, then what the mate joins, and last its numbers and
// formula. The anchors can be compared only once every end is known to have a valid path.
Fault check_mates(const State& s, const Lookups& at) {
  for (const auto& m : s.mates) {
    const ItemLabel label{"mate", m.id};
    const auto& row = model::info(m.kind);
    const auto word = ombric_part::feature::name(m.kind);
    // The 2 stands for ends a and b, so a kind with three slots needs exactly one extra end.
    if (2 + m.extra_ends.size() != row.slots.size())
      return fault(fmt::format("{}: {} joins {} connectors", label.str(), word, row.slots.size()));
    if (auto ok = check_mate_end(s, at, label, m.a); !ok) return ok;
    if (auto ok = check_mate_end(s, at, label, m.b); !ok) return ok;
    for (const auto& end : m.extra_ends)
      if (auto ok = check_mate_end(s, at, label, end); !ok) return ok;
    // At least one end must have another anchor than a. Paths [4, 11] and [4, 12] both anchor to
    // instance 4, so a mate between them is refused even though they name different items inside
    // it.
    const auto first = anchor_of(at, m.a.path);
    const bool moves = anchor_of(at, m.b.path) != first ||
                       std::ranges::any_of(m.extra_ends, [&](const auto& e) { return anchor_of(at, e.path) != first; });
    if (!moves) return fault(fmt::format("{}: every end moves with instance {}", label.str(), first));
    if (auto ok = check_mate_limits(m, label); !ok) return ok;
    // A kind that takes no value refuses one and a kind that requires a value insists on it; for
    // other kinds it may be present or absent. A value that is present must be finite.
    if (row.value_use == model::ValueUse::None && m.value) return fault(fmt::format("{}: {} takes no value", label.str(), word));
    if (row.value_use == model::ValueUse::Required && !m.value)
      return fault(fmt::format("{}: {} needs a value", label.str(), word));
    if (m.value && !std::isfinite(*m.value)) return fault(fmt::format("{}: value must be finite", label.str()));
    if (!std::isfinite(m.clocking)) return fault(fmt::format("{}: clocking must be finite", label.str()));
    if (const auto bound = s.mate_exprs.find(m.id);
        bound != s.mate_exprs.end() && (bound->second.empty() || !one_line(bound->second)))
      return fault(fmt::format("{}: its formula is text on one line", label.str()));
  }
  return {};
}

// Only the first id is looked up, as an instance or a pattern. The emptiness test guards front().
Fault check_hidden(const State& s, const Lookups& at) {
  for (const auto& path : s.hidden)
    if (path.empty() || !(at.instances.contains(path.front()) || at.patterns.contains(path.front())))
      return fault(fmt::format("hidden occurrence {} is not in the assembly", path_text(path)));
  return {};
}

Fault check_cuts(const State& s, const Lookups& at) {
  for (const auto& cut : s.cuts) {
    const ItemLabel label{"cut", cut.id};
    // all_of is true for an empty list, so a cut without targets needs its own test.
    if (cut.targets.empty() || !std::ranges::all_of(cut.targets, [&](auto id) { return at.instances.contains(id); }))
      return fault(fmt::format("{}: needs existing target instances", label.str()));
    const auto& p = cut.plane;
    // The dot test is written as a negated comparison so that a NaN fails it. The y axis is not
    // examined; canonical() derives it from z and x. A negative distance is accepted.
    if (!unit_length(p.z) || !unit_length(p.x) || !(std::abs(p.z.dot(p.x)) < UNIT_SLACK) ||
        !cadkernel::math::finite(p.o) || !finite_nonzero(cut.distance))
      return fault(fmt::format("{}: needs a non-zero finite distance and an orthonormal plane", label.str()));
  }
  return {};
}

// A sketch, feature or curve pattern takes its lead from an instance that must exist, be a part
// and not be a seed. With seeds 4 and 5, following part 6 is fine and following part 4 is not.
bool follows_a_part(const State& s, const Lookups& at, const model::ComponentPattern& p, std::uint64_t instance) {
  const auto i = at.instances.find(instance);
  return i != ids::NONE && !s.instances[i].source.is_sub() && std::ranges::find(p.seeds, instance) == p.seeds.end();
}

// Each kind has its own branch, and the others are discarded at compile time. A kind added without
// a branch would make the lambda return nothing for it, which std::visit rejects because its
// result types must agree.
bool pattern_parameters_fit(const State& s, const Lookups& at, const model::ComponentPattern& p) {
  using K = model::PatternKind;
  return std::visit(
      [&](const auto& k) {
        using T = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Linear>)
          return nonzero_finite_length(k.direction) && finite_nonzero(k.spacing) && k.count >= 2;
        // Unlike the plane of a cut, the axis need not have unit length, and a negative angle is
        // accepted.
        if constexpr (std::is_same_v<T, K::Circular>)
          return nonzero_finite_length(k.axis) && cadkernel::math::finite(k.origin) && finite_nonzero(k.angle) &&
                 k.count >= 2;
        if constexpr (std::is_same_v<T, K::Mirror>)
          return nonzero_finite_length(k.normal) && cadkernel::math::finite(k.origin);
        if constexpr (std::is_same_v<T, K::Sketch> || std::is_same_v<T, K::Feature>)
          return follows_a_part(s, at, p, k.instance);
        if constexpr (std::is_same_v<T, K::Curve>)
          return follows_a_part(s, at, p, k.instance) && finite_nonzero(k.spacing) && k.count >= 2;
      },
      p.kind.kind);
}

// Seeds are checked before the parameters, and the skip list comes last.
Fault check_patterns(const State& s, const Lookups& at) {
  for (const auto& p : s.patterns) {
    const ItemLabel label{"pattern", p.id};
    if (p.seeds.empty()) return fault(fmt::format("{}: has no seeds", label.str()));
    for (const auto seed : p.seeds)
      if (!at.instances.contains(seed)) return fault(fmt::format("{}: no instance {}", label.str(), seed));
    if (!pattern_parameters_fit(s, at, p)) return fault(fmt::format("{}: invalid parameters", label.str()));
    // Testing the first number is enough for the lower bound, because the loop makes every later
    // one larger: 1, 3, 4 passes, while 0, 2 and 3, 3 fail.
    bool sorted = p.skip.empty() || p.skip.front() >= 1;
    for (std::size_t k = 1; sorted && k < p.skip.size(); ++k) sorted = p.skip[k - 1] < p.skip[k];
    if (!sorted) return fault(fmt::format("{}: skipped copies are numbered from 1, sorted, once each", label.str()));
  }
  return {};
}

// The direction must have unit length here, but a zero or negative distance passes as long as it
// is finite.
Fault check_explode_steps(const State& s, const Lookups& at) {
  for (const auto& step : s.explode_steps) {
    const ItemLabel label{"explode step", step.id};
    if (step.instances.empty()) return fault(fmt::format("{}: moves nothing", label.str()));
    for (const auto id : step.instances)
      if (!at.instances.contains(id)) return fault(fmt::format("{}: no instance {}", label.str(), id));
    // A NaN direction has no length near 1 and fails here.
    if (!std::isfinite(step.distance) || !unit_length(step.direction))
      return fault(fmt::format("{}: needs a direction and a finite distance", label.str()));
  }
  return {};
}

// Works for any item type with a name and an id. Unnamed items pass, since empty text counts as
// one line.
template <class T>
Fault names_on_one_line(const std::vector<T>& items, std::string_view kind) {
  for (const auto& item : items)
    if (!one_line(item.name)) return fault(fmt::format("{} {}: a name is text on one line", kind, item.id));
  return {};
}

// Names are written as one line of the saved text; configuration and display-state names as one word.
Fault check_names(const State& s) {
  if (!one_line(s.name)) return fault("the assembly's name is text on one line");
  // The id (empty in an empty state) and the design names are written as single words of their records.
  if (!s.id.empty() && !valid_token(s.id)) return fault("the assembly's id is one word without white space");
  for (const auto& [name, file] : s.named_designs) {
    if (!valid_token(name)) return fault(fmt::format("design name `{}` is one word without white space", name));
    if (file.empty() || !one_line(file)) return fault(fmt::format("design name `{}`: invalid path", name));
  }
  // Every call in the list runs before the loop starts. The loop then returns the first failure,
  // so the order of the list decides which kind is reported.
  for (auto ok : {names_on_one_line(s.instances, "instance"), names_on_one_line(s.groups, "group"),
                  names_on_one_line(s.motion_studies, "motion study"), names_on_one_line(s.mates, "mate"),
                  names_on_one_line(s.cuts, "cut"), names_on_one_line(s.patterns, "pattern"),
                  names_on_one_line(s.explode_steps, "explode step")})
    if (!ok) return ok;
  for (const auto& [name, overrides] : s.configurations)
    if (!ombric_part::params::is_name(name))
      return fault(fmt::format("configuration `{}` needs an identifier name", name));
  for (const auto& [name, display] : s.display_states) {
    if (!ombric_part::params::is_name(name))
      return fault(fmt::format("display state `{}` needs an identifier name", name));
    // An empty path names no occurrence, and its saved line could not be read back.
    if (display.hidden.contains(model::Path{}))
      return fault(fmt::format("display state `{}` hides an empty occurrence path", name));
  }
  return {};
}

}  // namespace

// Gives the instance a path hangs on: [9, 1, 4] gives 4 when 9 is a pattern, [4, 11] gives 4, and
// an empty path gives 0. This scans the pattern list on each call; anchor_of applies the same rule
// through an index, and the two must stay in step.
std::uint64_t State::anchor(std::span<const std::uint64_t> path) const {
  if (path.empty()) return 0;
  if (path.size() >= 3 && std::ranges::find(patterns, path[0], &model::ComponentPattern::id) != patterns.end())
    return path[2];
  return path[0];
}

std::uint64_t State::anchor(const model::ConnRef& end) const { return anchor(end.path); }

// Empty text is refused, so a caller that allows it, such as the assembly's id in check_names, has
// to test for that first.
bool valid_token(std::string_view text) { return !text.empty() && !base::has_white_space(text); }

// Ids come first because the indexes built next look items up by id and need one item for each.
// The indexes are then shared by the rules that follow references.
std::expected<void, std::string> check(const State& state) {
  if (auto ok = check_ids(state); !ok) return ok;
  const Lookups at{ids::IdIndex::of(state.instances, &model::Instance::id),
                   ids::IdIndex::of(state.patterns, &model::ComponentPattern::id),
                   ids::IdIndex::of(state.mates, &model::Mate::id)};
  if (auto ok = check_instances(state); !ok) return ok;
  if (auto ok = check_groups(state, at); !ok) return ok;
  if (auto ok = check_item_numbers(state); !ok) return ok;
  if (auto ok = check_motion_studies(state, at); !ok) return ok;
  if (auto ok = check_mates(state, at); !ok) return ok;
  if (auto ok = check_hidden(state, at); !ok) return ok;
  if (auto ok = check_cuts(state, at); !ok) return ok;
  if (auto ok = check_patterns(state, at); !ok) return ok;
  if (auto ok = check_explode_steps(state, at); !ok) return ok;
  if (auto ok = kept::check_structure(state); !ok) return ok;
  if (auto ok = check_names(state); !ok) return ok;
  return params::check_structure(state);
}

}  // namespace ombric_assembly::assembly
