// Mate previews: the proposal on a scratch copy, pre-placed and solved, its new failures, what moved and
// the freedom left; edits, driven and replacing previews; the commit and its fingerprint check.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "common.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::preview {

namespace {

using model::MateKind;
using namespace common;

bool is_flat(const resolve::Shape& s) { return std::holds_alternative<resolve::Shape::Flat>(s.kind); }
bool is_axis(const resolve::Shape& s) {
  return std::holds_alternative<resolve::Shape::Round>(s.kind) || std::holds_alternative<resolve::Shape::Straight>(s.kind);
}

// The end may be turned and moved onto its partner: a free top-level instance that no other live mate holds.
bool pre_placeable(const assembly::Assembly& live, const model::ConnRef& end,
                   const std::unordered_set<std::uint64_t>& proposed) {
  // A path of one id names a top-level instance. This also guarantees the front element that
  // pre_place reads.
  if (end.path.size() != 1) return false;
  const auto id = end.path.front();
  const auto* instance = find_instance(live.state, id);
  if (instance == nullptr || instance->fixed) return false;
  for (const auto& m : live.state.mates) {
    // Proposed ids are passed over because an edited mate is already in the live assembly and
    // would otherwise count as holding its own end.
    if (m.suppressed || m.driven || proposed.contains(m.id)) continue;
    for (const auto* r : references_of(m))
      if (live.state.anchor(*r) == id) return false;
  }
  return true;
}

// Turns the free end's instance to face (or line up with) the other end and brings the two together.
void pre_place(assembly::Assembly& clone, resolve::Library& library, const model::Mate& mate,
               const model::ConnRef& mine, const model::ConnRef& other) {
  // Resolved anew on every call, so that a second proposed mate sees the placement the first one
  // has just set.
  const auto resolved = library.resolve(clone);
  const auto a = library.connector_shape(resolved, mine);
  const auto b = library.connector_shape(resolved, other);
  if (!a || !b) return;
  const bool coincident = mate.kind == MateKind::Coincident;
  // Coincident needs two flat shapes and the other kind two axes; other pairings are left for the
  // solver to place from where they stand.
  if (coincident ? !(is_flat(a->second) && is_flat(b->second)) : !(is_axis(a->second) && is_axis(b->second))) return;
  const Frame& f = a->first;
  const Frame& g = b->first;
  // Flat faces meet with opposed normals unless the mate is flipped. For axes, the direction of
  // g.z nearer to f.z is taken, so the turn is never more than 90 degrees.
  Vec3 target = g.z;
  if (coincident) {
    if (!mate.flip) target = -g.z;
  } else if (g.z.dot(f.z) < 0) {
    target = -g.z;
  }
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
  // clamp prevents that.
  const double angle = std::acos(std::clamp(f.z.dot(target), -1.0, 1.0));
  const Vec3 turn = f.z.cross(target);
  // Parallel or opposed directions have a zero cross product and so no axis of their own. Example:
  // f.z and target opposed give an angle of pi, and the half turn is made about f.x.
  const Vec3 axis = turn.length() > 1e-6 ? turn.unit() : f.x;
  const auto rotation = cadkernel::math::Transform::rotation(f.o, axis, angle);
  // The rotation is about f.o and leaves that point in place, so this offset still holds after the
  // turn.
  const Vec3 d = g.o - f.o;
  const Vec3& n = g.z;
  const Vec3 along = n * n.dot(d);
  cadkernel::math::Transform shift;
  // Coincident closes only the gap along the normal, axes only the gap across it. With g.z =
  // (0,0,1) and d = (3,4,5), the shift is (0,0,5) for Coincident and (3,4,0) for axes.
  shift.t = coincident ? along : d - along;
  const auto* instance = find_instance(clone.state, mine.path.front());
  if (instance == nullptr) return;
  // The rotation has to come first: its centre is the end's position before the shift.
  const auto placement = instance->placement.transform(rotation).transform(shift);
  (void)clone.set_placement(instance->id, placement);
}

bool same_owner_and_mate(const solver::MateStatus& a, const solver::MateStatus& b) {
  return a.mate == b.mate && a.owner == b.owner;
}

}  // namespace

// Hashes the assembly's text form, so only a change that shows in that text changes the result.
std::uint64_t fingerprint(const assembly::Assembly& assembly) {
  base::SipHash13 h(0, 0);
  const auto text = assembly.to_text();
  h.bytes(text.data(), text.size());
  h.u8(0xFF);
  return h.finish();
}

// The shared core of the previews: `live` is the baseline for failures, movement and fingerprint,
// while `scratch` already contains the proposed mates. It works on its own copy, so pre-placement
// touches neither.
Preview solved(const assembly::Assembly& live, resolve::Library& library, const assembly::Assembly& scratch,
               std::span<const model::Mate> proposed, std::size_t count, std::optional<MateKind> previous) {
  auto clone = scratch.without_history();
  std::unordered_set<std::uint64_t> proposed_ids;
  for (const auto& m : proposed) proposed_ids.insert(m.id);

  for (const auto& m : proposed) {
    if (m.kind != MateKind::Coincident && m.kind != MateKind::Concentric) continue;
    // One end at most is moved for each mate, the first by preference. Whether it is free is
    // judged on the live assembly, not on the copy being changed.
    if (pre_placeable(live, m.a, proposed_ids))
      pre_place(clone, library, m, m.a, m.b);
    else if (pre_placeable(live, m.b, proposed_ids))
      pre_place(clone, library, m, m.b, m.a);
  }

  Preview out;
  out.solution = solver::solve(clone, library);
  const auto& statuses = out.solution.statuses;

  // The live assembly is checked for earlier failures only when something fails now, which spares
  // that work for a proposal that holds.
  if (std::ranges::any_of(statuses, [](const solver::MateStatus& s) { return is_failing(s.state); })) {
    const auto earlier = solver::failing(live, library);
    bool any_new = false;
    for (const auto& s : statuses) {
      if (!is_failing(s.state)) continue;
      const bool before = std::ranges::any_of(earlier, [&](const auto& e) { return same_owner_and_mate(e, s); });
      const bool mine = proposed_ids.contains(s.mate);
      const bool unsatisfied = std::holds_alternative<solver::MateState::Unsatisfied>(s.state.kind);
      // A failure counts as new if it wasn't there before, except that a proposed mate that is
      // merely Unsatisfied does not count. A proposed mate that failed before, as in an edit,
      // counts again when its state is anything but Unsatisfied. The owner is tested too because
      // mate ids alone don't tell owners apart.
      if ((!before && (!s.owner.empty() || !mine || !unsatisfied)) ||
          (before && s.owner.empty() && mine && !unsatisfied)) {
        any_new = true;
        break;
      }
    }
    // One new failure brings the whole list, old failures included; without one the list stays
    // empty even if old failures persist.
    if (any_new)
      for (const auto& s : statuses)
        if (is_failing(s.state)) out.failures.push_back(s);
  }

  const auto live_instances = assembly::ids::IdIndex::of(live.state.instances, &model::Instance::id);
  for (const auto& [id, frame] : out.solution.placements) {
    // An instance unknown to the live assembly has no earlier placement to compare with and is not
    // reported as moved.
    const auto at = live_instances.find(id);
    if (at == assembly::ids::NONE) continue;
    const auto& was = live.state.instances[at].placement;
    if (frame_moved(was, frame)) out.moved.push_back({{id}, was, frame});
  }
  if (!out.solution.flexible.empty()) {
    const auto before = library.resolve(live);
    for (const auto& [path, frame] : out.solution.flexible) {
      const auto was = before.flex_placement(path);
      if (was && frame_moved(*was, frame)) out.moved.push_back({path, *was, frame});
    }
  }

  // Freedom is reported only for the instances the proposed mates refer to, including every extra
  // end, and for the top instance of whatever moved.
  std::unordered_set<std::uint64_t> involved;
  for (const auto& m : proposed) {
    involved.insert(clone.state.anchor(m.a));
    involved.insert(clone.state.anchor(m.b));
    for (const auto& r : m.extra_ends) involved.insert(clone.state.anchor(r));
  }
  for (const auto& m : out.moved) involved.insert(m.path.front());
  for (const auto& d : out.solution.dofs)
    if (involved.contains(d.instance)) out.freedom.push_back(d);

  if (!out.failures.empty()) {
    out.diagnosis = diagnose(clone, library, proposed, out.failures);
    if (out.diagnosis) {
      const auto resolved = library.resolve(clone);
      out.conflict = sentences::conflict(clone, library, resolved, out.diagnosis->culprits);
    }
  }
  out.summary = summary(proposed, count, previous, out.freedom, out.failures.size(), out.diagnosis);
  out.fingerprint = fingerprint(live);
  return out;
}

// Adds the mates one by one to a scratch copy; a refused mate doesn't stop the ones after it.
Preview mates_only(const assembly::Assembly& assembly, resolve::Library& library, std::span<const model::Mate> mates) {
  auto scratch = assembly.without_history();
  std::vector<model::Mate> added;
  std::vector<solver::MateStatus> refused;
  for (const auto& m : mates) {
    auto id = scratch.add_mate(m);
    if (id) {
      // The mate is read back from the scratch because the copy there carries the id that the
      // solver's statuses use.
      added.push_back(*find_mate(scratch.state, *id));
    } else {
      refused.push_back({{}, solver::MateState::Error{std::move(id.error())}, 0, std::nan("")});
    }
  }
  auto out = solved(assembly, library, scratch, added, added.size(), std::nullopt);
  // The first refusal takes over the diagnosis, and clearing the conflict means preview_replace
  // has nothing to offer for this preview.
  if (!refused.empty()) {
    const auto& first = std::get<solver::MateState::Error>(refused.front().state.kind).message;
    out.diagnosis = Diagnosis{first, {}, {}, {}, {}};
    out.conflict.reset();
  }
  out.failures.insert(out.failures.begin(), refused.begin(), refused.end());
  // Worded again because the refusals have raised the failure count and may have replaced the
  // diagnosis.
  out.summary = summary(added, added.size(), std::nullopt, out.freedom, out.failures.size(), out.diagnosis);
  out.mates = std::move(added);
  return out;
}

Preview preview_mates(const assembly::Assembly& assembly, resolve::Library& library,
                      std::span<const model::Mate> mates) {
  return annotate(assembly, library, mates_only(assembly, library, mates));
}

namespace {

// The edit preview made on a given scratch, worded against the live assembly.
std::expected<Preview, std::string> edit_on(const assembly::Assembly& live, assembly::Assembly scratch,
                                            resolve::Library& library, std::uint64_t id, model::Mate mate) {
  // The kind is read from the live mate, since the scratch is about to lose it.
  std::optional<MateKind> previous;
  if (const auto* m = find_mate(live.state, id)) previous = m->kind;
  mate.id = id;
  if (auto done = replace_mate(scratch, id, mate); !done) return std::unexpected(std::move(done.error()));
  const model::Mate one[] = {mate};
  auto out = solved(live, library, scratch, one, 1, previous);
  // Setting `edited` while `mates` stays empty makes commit replace the existing mate instead of
  // adding another.
  out.edited = std::move(mate);
  return annotate(live, library, std::move(out));
}

bool mates_preview(const Preview& p) { return !p.insertion && !p.replacement; }

}  // namespace

std::expected<Preview, std::string> preview_edit_mate(const assembly::Assembly& assembly, resolve::Library& library,
                                                      std::uint64_t id, const model::Mate& mate) {
  return edit_on(assembly, assembly.without_history(), library, id, mate);
}

std::expected<Preview, std::string> preview_driven(const assembly::Assembly& assembly, resolve::Library& library,
                                                   const Preview& preview) {
  if (!mates_preview(preview)) return std::unexpected(std::string("only a mate's preview keeps its mates driven"));
  // The preview is solved again from the assembly rather than patched, because its solution,
  // movement and freedom were worked out with the mates not driven.
  if (preview.edited) {
    auto mate = *preview.edited;
    mate.driven = true;
    return preview_edit_mate(assembly, library, mate.id, mate);
  }
  auto mates = preview.mates;
  for (auto& m : mates) m.driven = true;
  return preview_mates(assembly, library, mates);
}

std::expected<Preview, std::string> preview_replace(const assembly::Assembly& assembly, resolve::Library& library,
                                                    const Preview& preview) {
  if (!preview.conflict || preview.conflict->others.empty())
    return std::unexpected(std::string("nothing to replace: no one mate fights this one"));
  if (!mates_preview(preview)) return std::unexpected(std::string("only a mate's preview replaces the mates it fights"));
  // The mates in the way are taken out first, and this reduced copy then serves as the baseline,
  // so failures and movement are judged as if they had never been there.
  auto scratch = assembly.without_history();
  const auto& removes = preview.conflict->others;
  for (const auto id : removes)
    if (auto done = scratch.remove_mate(id); !done) return std::unexpected(std::move(done.error()));
  std::expected<Preview, std::string> out;
  if (preview.edited) {
    out = edit_on(scratch, scratch, library, preview.edited->id, *preview.edited);
  } else {
    out = annotate(scratch, library, mates_only(scratch, library, preview.mates));
  }
  if (!out) return out;
  out->removes = removes;
  // The inner preview holds the fingerprint of the reduced copy. apply_preview compares with the
  // full assembly, so without this line it would refuse the preview.
  out->fingerprint = fingerprint(assembly);
  return out;
}

// Replays the preview in one transaction and stops at the first step that fails. Removals come
// first and the solution last, once the instances and mates it was solved for are in place. The
// fingerprint isn't tested here; apply_preview does that before calling.
std::expected<std::vector<std::uint64_t>, std::string> commit(assembly::Assembly& assembly, const Preview& preview) {
  using Ids = std::expected<std::vector<std::uint64_t>, std::string>;
  return assembly.transaction_as(std::nullopt, std::nullopt, [&](assembly::Assembly& s) -> Ids {
    for (const auto id : preview.removes)
      if (auto done = s.remove_mate(id); !done) return std::unexpected(std::move(done.error()));
    if (preview.replacement)
      if (auto done = s.replace_component(preview.replacement->path, preview.replacement->source); !done)
        return std::unexpected(std::move(done.error()));
    if (preview.insertion)
      if (auto done = s.insert(preview.insertion->name, preview.insertion->source, preview.insertion->placement); !done)
        return std::unexpected(std::move(done.error()));
    if (preview.edited)
      if (auto done = replace_mate(s, preview.edited->id, *preview.edited); !done)
        return std::unexpected(std::move(done.error()));
    std::vector<std::uint64_t> ids;
    for (const auto& m : preview.mates) {
      auto id = s.add_mate(m);
      if (!id) return std::unexpected(std::move(id.error()));
      ids.push_back(*id);
    }
    if (auto done = s.apply(preview.solution); !done) return std::unexpected(std::move(done.error()));
    // The edited mate's id follows the added ones, so the caller gets every mate the preview put
    // in place.
    if (preview.edited) ids.push_back(preview.edited->id);
    return ids;
  });
}

// Example: a mate named Hinge of kind Coincident, with a named target "top" on its first end,
// reads "Hinge" (Coincident) between Bracket:1 (top) and Base:1. An unnamed mate shows the title
// alone.
std::string mate_between(const model::Mate& mate, const resolve::Resolved& resolved) {
  std::vector<std::string> labels;
  for (const auto* r : references_of(mate)) {
    auto label = resolved.occurrence_label(r->path);
    if (const auto* named = std::get_if<model::Target::Named>(&r->target.kind))
      label = fmt::format("{} ({})", label, named->name);
    labels.push_back(std::move(label));
  }
  std::string joined;
  for (std::size_t i = 0; i < labels.size(); ++i) joined += (i > 0 ? " and " : "") + labels[i];
  const auto title = model::info(mate.kind).title;
  const auto what = mate.name.empty() ? std::string(title) : fmt::format("\"{}\" ({})", mate.name, title);
  return fmt::format("{} between {}", what, joined);
}

// An unknown mate gives an empty list. An instance appears twice when two of the mate's references
// lead to it.
std::vector<std::uint64_t> moved_by(const assembly::Assembly& assembly, std::uint64_t mate) {
  const auto* m = find_mate(assembly.state, mate);
  if (m == nullptr) return {};
  return free_tops(assembly.state, assembly::ids::IdIndex::of(assembly.state.instances, &model::Instance::id), *m);
}

}  // namespace ombric_assembly::preview

namespace ombric_assembly::assembly {

// The fingerprint comes first: if the assembly has changed, the preview's failures and solution no
// longer describe it.
std::expected<std::vector<std::uint64_t>, std::string> Assembly::apply_preview(const preview::Preview& preview) {
  if (preview::fingerprint(*this) != preview.fingerprint)
    return std::unexpected(std::string("the assembly changed since this preview; preview again"));
  // A component replacement may go through with failing mates; other previews must have none.
  if (!preview.failures.empty() && !preview.replacement)
    return std::unexpected(fmt::format("the preview has {} conflicting mate(s)", preview.failures.size()));
  return preview::commit(*this, preview);
}

}  // namespace ombric_assembly::assembly
