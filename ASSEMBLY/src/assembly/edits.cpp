// The edits of an assembly document: each one change to a copy of the state, then the transaction.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ids.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/debug.hpp"
#include "ombric_part/part.hpp"
#include "records_text.hpp"

namespace ombric_assembly::assembly {

namespace {

using Done = std::expected<void, std::string>;

std::string no_item(std::string_view kind, std::uint64_t id) { return fmt::format("no {} {}", kind, id); }

// Hands out the current counter value and then raises it: with next at 12 the caller gets 12 and
// next becomes 13.
std::uint64_t take_id(std::uint64_t& next) { return next++; }

// What an ad-hoc end was, for the end that lost it.
std::string lost_text(const ombric_part::interface::Connector& c) {
  using C = ombric_part::interface::Connector;
  return std::visit(
      [&c](const auto& v) -> std::string {
        using T = std::remove_cvref_t<decltype(v)>;
        // Faces, edges and vertices have their own display text; a plane has none here and falls
        // back to the structural text of the whole connector.
        if constexpr (std::is_same_v<T, C::Face>) return v.face.display();
        if constexpr (std::is_same_v<T, C::Edge>) return v.edge.display();
        if constexpr (std::is_same_v<T, C::Vertex>) return v.vertex.display();
        if constexpr (std::is_same_v<T, C::Plane>) return debug::connector(c);
      },
      c.kind);
}

// Only the first id of the path is looked at, so an end deep inside a replaced instance is lost
// too. Named targets are kept. The text is built before the assignment destroys the connector it
// is read from.
void lose_adhoc(model::ConnRef& end, const std::set<std::uint64_t>& replaced) {
  if (end.path.empty() || !replaced.contains(end.path.front())) return;
  if (const auto* adhoc = std::get_if<model::Target::Adhoc>(&end.target.kind))
    end.target = model::Target::Lost{lost_text(adhoc->connector)};
}

// Calls f on every end of the mate: a, b, then the extra ends.
template <class M, class F>
void each_end(M& mate, F&& f) {
  f(mate.a);
  f(mate.b);
  for (auto& e : mate.extra_ends) f(e);
}

std::string trimmed(std::string_view text) { return std::string(base::trim(text)); }

// The list s.instances must not hold the new instance yet: both the ordinal and the fixed flag are
// worked out from what is already there.
model::Instance new_instance(std::uint64_t id, std::string_view name, model::Source source,
                             const model::Frame& placement, const State& s) {
  model::Instance i;
  i.id = id;
  i.name = trimmed(name);
  // Has to come before the source is moved from on the next line.
  i.ordinal = next_ordinal(s.instances, source);
  i.source = std::move(source);
  i.placement = placement;
  // The first instance of an empty assembly is fixed; later ones start free.
  i.fixed = s.instances.empty();
  return i;
}

}  // namespace

namespace {

// The flag is chosen by member pointer, which lets set_fixed and set_suppressed share the lookup
// and its error.
Done set_instance_flag(State& s, std::uint64_t id, bool model::Instance::* flag, bool value) {
  const auto at = instance_index(s, id);
  if (!at) return std::unexpected(at.error());
  s.instances[*at].*flag = value;
  return {};
}

}  // namespace

// The result is a position, not an id, and holds only until an instance is inserted before it or
// erased.
std::expected<std::size_t, std::string> instance_index(const State& state, std::uint64_t id) {
  const auto it = std::ranges::find(state.instances, id, &model::Instance::id);
  if (it == state.instances.end()) return std::unexpected(no_item("instance", id));
  return static_cast<std::size_t>(it - state.instances.begin());
}

// Goes by the largest ordinal, not by the count, so gaps are not filled: ordinals 1 and 3 give 4.
// With no instance of the same source the result is 1.
std::uint32_t next_ordinal(std::span<const model::Instance> instances, const model::Source& source) {
  std::uint32_t largest = 0;
  for (const auto& i : instances)
    if (i.source.same_source(source)) largest = std::max(largest, i.ordinal);
  return largest + 1;
}

// An instance without a name takes the stem of its source path; if the path has no stem either,
// the result is empty.
std::string base_name(const model::Instance& instance) {
  if (!instance.name.empty()) return instance.name;
  const auto stem = params::file_stem(instance.source.path());
  return stem ? base::utf8_lossy(*stem) : std::string();
}

// The ordinal is left out only for the first instance of a design part. A design part named Plate
// reads "Plate" for ordinal 1 and "Plate · 2" for ordinal 2, while other kinds of source show the
// 1 as well.
std::string display_label(const model::Instance& instance) {
  auto name = base_name(instance);
  if (instance.ordinal == 1 && std::holds_alternative<model::Source::DesignPart>(instance.source.kind)) return name;
  return fmt::format("{} \u00b7 {}", name, instance.ordinal);
}

// The source is moved into the new instance, so the edit function can do its work only once per
// call.
std::expected<std::uint64_t, std::string> Assembly::insert(std::string_view name, model::Source source,
                                                           const model::Frame& placement) {
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<std::uint64_t, std::string> {
    const auto id = take_id(ids);
    s.instances.push_back(new_instance(id, name, std::move(source), placement, s));
    return id;
  });
}

// Every part of the design becomes an instance of its own at the same placement. A design without
// parts is refused before the edit starts, and the title used in that error falls back to the file
// stem when the design has no name.
std::expected<InsertedDesign, std::string> Assembly::insert_design(const ombric_part::part::Part& design,
                                                                   std::string_view path,
                                                                   const model::Frame& placement) {
  const auto& meta = design.state.meta;
  const auto parts = design.parts();
  const std::string title = meta.name.empty() ? base::utf8_lossy(params::file_stem(path).value_or("")) : meta.name;
  if (parts.empty()) return std::unexpected(fmt::format("{} has no parts to place", title));
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<InsertedDesign, std::string> {
    InsertedDesign out;
    for (const auto& part : parts) {
      const auto id = take_id(ids);
      // Each part is appended before the next is built, so in an empty assembly only the first
      // part comes out fixed.
      s.instances.push_back(new_instance(
          id, part.name, model::Source::DesignPart{meta.id, std::string(path), part.key, std::nullopt}, placement, s));
      out.instances.push_back(id);
    }
    // A lone part gets no group and takes no further id. With three parts and the counter at 10,
    // the instances are 10, 11 and 12 and the group is 13.
    if (out.instances.size() >= 2) {
      const auto group = take_id(ids);
      s.groups.push_back(model::Group{trimmed(title), out.instances, group});
      out.group = group;
    }
    return out;
  });
}

// Copies the instances first, then the mates and groups that lie wholly among them. The map
// copy_of, from original id to copy id, drives the later two steps and must be complete before
// they start.
std::expected<Duplicated, std::string> Assembly::duplicate(std::span<const std::uint64_t> ids_to_copy,
                                                           const model::Vec3& offset) {
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<Duplicated, std::string> {
    Duplicated out;
    // Every id is looked up before any copy is made: a copy's new id must not answer for a missing one.
    std::vector<std::size_t> sources;
    for (const auto original : ids_to_copy) {
      const auto at = instance_index(s, original);
      if (!at) return std::unexpected(fmt::format("no part {} here to duplicate", original));
      sources.push_back(*at);
    }
    std::map<std::uint64_t, std::uint64_t> copy_of;
    for (std::size_t k = 0; k < ids_to_copy.size(); ++k) {
      const auto original = ids_to_copy[k];
      // An id listed twice is copied once: {4, 4} gives a single copy.
      if (copy_of.contains(original)) continue;
      // Taken by value, since the push_back at the end of the loop may move the list's storage.
      auto copy = s.instances[sources[k]];
      copy.id = take_id(ids);
      // Earlier copies are already in the list, so two copies of one source get different
      // ordinals: with 1 and 2 present, the copies become 3 and 4.
      copy.ordinal = next_ordinal(s.instances, copy.source);
      copy.fixed = false;
      copy.placement.o += offset;
      if (s.envelopes.contains(original)) s.envelopes.insert(copy.id);
      copy_of.emplace(original, copy.id);
      out.copies.emplace_back(original, copy.id);
      s.instances.push_back(std::move(copy));
    }
    const auto on_copied = [&](const model::ConnRef& e) { return !e.path.empty() && copy_of.contains(e.path.front()); };
    // The count is fixed before the loop appends, so the new mates are not visited themselves.
    const auto mate_count = s.mates.size();
    for (std::size_t m = 0; m < mate_count; ++m) {
      // This reference is good only until the push_back at the end of the loop body, so nothing
      // may read it after that.
      const auto& mate = s.mates[m];
      std::size_t copied_ends = 0, ends = 0;
      each_end(mate, [&](const model::ConnRef& e) {
        ++ends;
        copied_ends += on_copied(e) ? 1 : 0;
      });
      // A mate is copied only when all its ends sit on copied instances. If its ends are on 4 and
      // 9 and only 4 is duplicated, one end of two matches and it is counted in left_out; with
      // neither copied it is passed over uncounted.
      if (copied_ends == 0) continue;
      if (copied_ends < ends) {
        ++out.left_out;
        continue;
      }
      auto copy = mate;
      copy.id = take_id(ids);
      // The first path id is replaced and the rest stays, so the end points at the same place
      // inside the copy. Every end was found in copy_of above, so at() finds its id.
      each_end(copy, [&](model::ConnRef& e) { e.path.front() = copy_of.at(e.path.front()); });
      // A mate driven by an expression passes the same expression on to its copy.
      if (const auto bound = s.mate_exprs.find(mate.id); bound != s.mate_exprs.end())
        s.mate_exprs.emplace(copy.id, bound->second);
      out.mates.push_back(copy.id);
      s.mates.push_back(std::move(copy));
    }
    const auto group_count = s.groups.size();
    for (std::size_t g = 0; g < group_count; ++g) {
      // An empty group needs its own test below, because all_of is true for an empty list.
      const auto& group = s.groups[g];
      if (group.members.empty() ||
          !std::ranges::all_of(group.members, [&](std::uint64_t m) { return copy_of.contains(m); }))
        continue;
      auto copy = group;
      copy.id = take_id(ids);
      for (auto& m : copy.members) m = copy_of.at(m);
      s.groups.push_back(std::move(copy));
    }
    return out;
  });
}

// Takes the instance out together with what refers to it. The overrides come last because they are
// checked against the lists that remain.
std::expected<void, std::string> Assembly::remove(std::uint64_t id) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    const auto at = instance_index(s, id);
    if (!at) return std::unexpected(at.error());
    s.instances.erase(s.instances.begin() + static_cast<std::ptrdiff_t>(*at));
    std::erase_if(s.hidden, [id](const model::Path& p) { return !p.empty() && p.front() == id; });
    // One end anchored on the instance is enough to drop the whole mate, extra ends included.
    std::erase_if(s.mates, [&](const model::Mate& m) {
      bool touches = false;
      each_end(m, [&](const model::ConnRef& e) { touches = touches || s.anchor(e) == id; });
      return touches;
    });
    // Steps, patterns and cuts first lose the id and are dropped only if nothing is left: removing
    // 4 turns a step over {4, 9} into {9} and deletes a step over {4}. The same two passes follow
    // for the others.
    for (auto& step : s.explode_steps) std::erase(step.instances, id);
    std::erase_if(s.explode_steps, [](const model::ExplodeStep& e) { return e.instances.empty(); });
    for (auto& pattern : s.patterns) std::erase(pattern.seeds, id);
    std::erase_if(s.patterns, [](const model::ComponentPattern& p) { return p.seeds.empty(); });
    for (auto& cut : s.cuts) std::erase(cut.targets, id);
    std::erase_if(s.cuts, [](const model::AsmCut& c) { return c.targets.empty(); });
    // Gathers the ids of the remaining instances, mates and cuts, the things an override may
    // target here. The bases keep positions apart, though only contains() is asked, and finish()
    // must run before it because the lookup needs sorted entries.
    auto items = ids::IdIndex::of(s.instances, &model::Instance::id);
    items.add(s.mates, &model::Mate::id, s.instances.size());
    items.add(s.cuts, &model::AsmCut::id, s.instances.size() + s.mates.size());
    items.finish();
    for (auto& [name, overrides] : s.configurations)
      std::erase_if(overrides, [&](const model::Override& o) { return !items.contains(o.target()); });
    return {};
  });
}

// When same_source holds, the new source is still stored, but the ordinal, the flexible positions
// and the mate ends are kept. Otherwise all three belong to the old component and are reset.
std::expected<void, std::string> Assembly::replace_component(std::span<const std::uint64_t> ids_to_replace,
                                                             const model::Source& source) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    std::set<std::uint64_t> replaced;
    for (const auto id : ids_to_replace) {
      const auto at = instance_index(s, id);
      if (!at) return std::unexpected(at.error());
      auto& instance = s.instances[*at];
      // Must be read before the assignment below, after which the comparison would be with the new
      // source itself.
      const bool same = instance.source.same_source(source);
      instance.source = source;
      if (same) continue;
      instance.ordinal = 0;  // not counted by next_ordinal
      instance.ordinal = next_ordinal(s.instances, source);
      instance.flex.clear();
      replaced.insert(id);
    }
    // Runs once after the loop, when the set of replaced ids is complete, so a mate between two
    // replaced instances loses its ad-hoc ends on both sides.
    for (auto& mate : s.mates) each_end(mate, [&](model::ConnRef& e) { lose_adhoc(e, replaced); });
    return {};
  });
}

// Moving one member of a group moves the group: each member receives this same frame, not an
// offset from its own. Only the first group that lists the id is used.
std::expected<void, std::string> Assembly::set_placement(std::uint64_t id, const model::Frame& placement) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    const auto at = instance_index(s, id);
    if (!at) return std::unexpected(at.error());
    const auto group = std::ranges::find_if(s.groups, [id](const model::Group& g) {
      return std::ranges::find(g.members, id) != g.members.end();
    });
    if (group == s.groups.end()) {
      s.instances[*at].placement = placement;
      return {};
    }
    for (auto& instance : s.instances)
      if (std::ranges::find(group->members, instance.id) != group->members.end()) instance.placement = placement;
    return {};
  });
}

// Unlike set_placement, groups are not consulted: just the listed instances move, and if an id is
// listed twice the last frame wins.
std::expected<void, std::string> Assembly::set_placements(
    std::span<const std::pair<std::uint64_t, model::Frame>> placements) {
  return edit([&](State& s, std::uint64_t&) { return assembly::set_placements(s.instances, placements); });
}

std::expected<void, std::string> Assembly::set_fixed(std::uint64_t id, bool fixed) {
  return edit([&](State& s, std::uint64_t&) { return set_instance_flag(s, id, &model::Instance::fixed, fixed); });
}

std::expected<void, std::string> Assembly::set_suppressed(std::uint64_t id, bool suppressed) {
  return edit(
      [&](State& s, std::uint64_t&) { return set_instance_flag(s, id, &model::Instance::suppressed, suppressed); });
}

// Takes a whole path, so an item inside a subassembly can be hidden alone. Hiding a hidden path,
// or showing a visible one, changes nothing.
std::expected<void, std::string> Assembly::set_hidden(const model::Path& path, bool hidden) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    if (hidden)
      s.hidden.insert(path);
    else
      s.hidden.erase(path);
    return {};
  });
}

std::expected<void, std::string> Assembly::set_name(std::string_view name) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    s.name = trimmed(name);
    return {};
  });
}

// The id in the mate passed in is ignored; the new one is taken from the document's counter and
// returned.
std::expected<std::uint64_t, std::string> Assembly::add_mate(const model::Mate& mate) {
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<std::uint64_t, std::string> {
    auto added = mate;
    added.id = take_id(ids);
    s.mates.push_back(std::move(added));
    return s.mates.back().id;
  });
}

std::expected<void, std::string> Assembly::remove_mate(std::uint64_t id) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    if (std::erase_if(s.mates, [id](const model::Mate& m) { return m.id == id; }) == 0)
      return std::unexpected(no_item("mate", id));
    // Overrides aimed at the mate go with it, in every configuration, so that none is left with a
    // missing target.
    for (auto& [name, overrides] : s.configurations)
      std::erase_if(overrides, [id](const model::Override& o) { return o.target() == id; });
    return {};
  });
}

// The pattern starts with an empty name, and the seeds are stored as given, without a lookup here.
std::expected<std::uint64_t, std::string> Assembly::add_pattern(std::span<const std::uint64_t> seeds,
                                                                const model::PatternKind& kind) {
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<std::uint64_t, std::string> {
    const auto id = take_id(ids);
    s.patterns.push_back(model::ComponentPattern{id, "", {seeds.begin(), seeds.end()}, kind, {}});
    return id;
  });
}

std::expected<std::uint64_t, std::string> Assembly::add_explode_step(std::span<const std::uint64_t> instances,
                                                                     const model::Vec3& direction, double distance) {
  const double length = direction.length();
  // Guards the division below: a zero length, or an infinite or NaN one, would give a direction
  // that is not a unit vector.
  if (!std::isfinite(length) || length == 0.0)
    return std::unexpected(std::string("an explode step needs a non-zero direction"));
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<std::uint64_t, std::string> {
    const auto id = take_id(ids);
    // Only the direction is scaled to unit length: (0, 0, 2) with distance 10 is stored as (0, 0,
    // 1) and 10, not as a travel of 20.
    s.explode_steps.push_back(
        model::ExplodeStep{"", {instances.begin(), instances.end()}, id, direction / length, distance});
    return id;
  });
}

std::expected<void, std::string> Assembly::remove_explode_step(std::uint64_t id) {
  return edit([&](State& s, std::uint64_t&) -> Done {
    if (std::erase_if(s.explode_steps, [id](const model::ExplodeStep& e) { return e.id == id; }) == 0)
      return std::unexpected(no_item("explode step", id));
    return {};
  });
}

// Takes the members in the order given and does not look them up here; set_placement later moves
// them as one.
std::expected<std::uint64_t, std::string> Assembly::group_as_designed(std::string_view name,
                                                                      std::span<const std::uint64_t> members) {
  return edit([&](State& s, std::uint64_t& ids) -> std::expected<std::uint64_t, std::string> {
    const auto id = take_id(ids);
    s.groups.push_back(model::Group{trimmed(name), {members.begin(), members.end()}, id});
    return id;
  });
}

// Only the group goes; its instances stay where they are, and their ids are returned to the
// caller.
std::expected<std::vector<std::uint64_t>, std::string> Assembly::ungroup(std::uint64_t id) {
  return edit([&](State& s, std::uint64_t&) -> std::expected<std::vector<std::uint64_t>, std::string> {
    const auto group = std::ranges::find(s.groups, id, &model::Group::id);
    if (group == s.groups.end()) return std::unexpected(no_item("group", id));
    // The members have to be moved out before the erase, which destroys the group that holds them.
    auto members = std::move(group->members);
    s.groups.erase(group);
    return members;
  });
}

// One text is applied to all the listed mates. It is read before the edit starts, so text that
// can't be read returns its error without touching the state.
std::expected<params::ValueEntry, std::string> Assembly::set_mate_values(std::span<const std::uint64_t> mates,
                                                                         std::string_view text) {
  auto entry = read_mate_value(mates, text);
  if (!entry) return entry;
  return edit([&](State& s, std::uint64_t&) -> std::expected<params::ValueEntry, std::string> {
    // A text that defines a parameter stores it first, so the check at the end sees it along with
    // the bindings that use it. Only a newly made parameter is added to key_params.
    if (entry->defines) {
      s.params.insert_or_assign(entry->defines->first, entry->defines->second);
      if (entry->is_new) s.key_params.insert(entry->defines->first);
    }
    // A mate ends up either bound to an expression or holding a plain value. Setting a value
    // erases the old binding first, so that it does not go on driving the mate.
    for (const auto id : mates) {
      if (entry->binding) {
        s.mate_exprs.insert_or_assign(id, *entry->binding);
        continue;
      }
      s.mate_exprs.erase(id);
      for (auto& mate : s.mates)
        if (mate.id == id) mate.value = entry->value;
    }
    // Comes after all changes, so the parameters are checked as the edit would leave them.
    if (auto ok = params::check_params(s); !ok) return std::unexpected(ok.error());
    return *entry;
  });
}

}  // namespace ombric_assembly::assembly
