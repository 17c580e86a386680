// One feature turned into its result: suppression and upstream checks, bound numbers and direction links,
// the feature operation, combination with the part, validity, body keys and warnings, and on failure a
// readable sentence with the largest blend that fits.
#include "ombric_part/part/evaluate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/combine.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/follow.hpp"
#include "ombric_part/part/import.hpp"
#include "ombric_part/part/modify.hpp"
#include "ombric_part/rebind.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::topo::Solid;
using feature::FeatureKind;
using feature::Mode;

// Boxes meet when they overlap on every axis within this, in the part's length unit.
constexpr double REACH_SLACK = 0.000001;

// The seed list of the kinds that pattern other features.
const std::vector<std::uint64_t>* seeds_of(const FeatureKind& kind) {
  // The pointer refers into the given kind, so it lasts only as long as that kind does. Callers
  // read null as "this feature is not a pattern"; a pattern with no seeds still gives a non-null
  // pointer to an empty list.
  return std::visit(
      [](const auto& k) -> const std::vector<std::uint64_t>* {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (std::is_same_v<K, FeatureKind::PointPattern> || std::is_same_v<K, FeatureKind::TablePattern> ||
                      std::is_same_v<K, FeatureKind::CurvePattern> || std::is_same_v<K, FeatureKind::GridPattern> ||
                      std::is_same_v<K, FeatureKind::FillPattern> ||
                      std::is_same_v<K, FeatureKind::VariablePattern> || std::is_same_v<K, FeatureKind::Pattern>) {
          return &k.seeds;
        } else {
          return nullptr;
        }
      },
      kind.value);
}

// The scan goes in list order and returns a pointer into the span, or null when the id has no
// result. The pointer must not outlive the results it was taken from.
const FeatureResult* first_result_of(std::span<const FeatureResult> results, std::uint64_t id) {
  for (const FeatureResult& r : results) {
    if (r.feature_id == id) return &r;
  }
  return nullptr;
}

// The box is grown body by body, so an empty list hands back the default box untouched.
cadkernel::math::BBox box_of(std::span<const Solid> solids) {
  cadkernel::math::BBox b;
  for (const Solid& s : solids) b.grow(s.bbox());
  return b;
}

bool boxes_meet(const cadkernel::math::BBox& a, const cadkernel::math::BBox& b) {
  if (a.is_empty() || b.is_empty()) return false;
  // The slack is added on both sides of each axis, so boxes that merely touch, or miss by
  // rounding, still meet: a.max.x = 10 and b.min.x = 10.0000005 pass, because 10.000001 >=
  // 10.0000005.
  return a.min.x <= b.max.x + REACH_SLACK && a.max.x + REACH_SLACK >= b.min.x && a.min.y <= b.max.y + REACH_SLACK &&
         a.max.y + REACH_SLACK >= b.min.y && a.min.z <= b.max.z + REACH_SLACK && a.max.z + REACH_SLACK >= b.min.z;
}

bool box_within(const cadkernel::math::BBox& inner, const cadkernel::math::BBox& outer) {
  // Unlike boxes_meet, an empty box passes here. warn_removes_nothing therefore tests the outer
  // box for emptiness itself before it relies on this function.
  if (inner.is_empty()) return true;
  return inner.min.x >= outer.min.x - REACH_SLACK && inner.max.x <= outer.max.x + REACH_SLACK &&
         inner.min.y >= outer.min.y - REACH_SLACK && inner.max.y <= outer.max.y + REACH_SLACK &&
         inner.min.z >= outer.min.z - REACH_SLACK && inner.max.z <= outer.max.z + REACH_SLACK;
}

bool is_open(const Solid& body) {
  for (const auto& uses : body.edge_faces()) {
    // An edge used by exactly one face is a free border, and one such edge is enough to call the
    // body open. The run passes this to the validity check, which needs to know whether borders
    // are expected.
    if (uses.size() == 1) return true;
  }
  return false;
}

std::string without_backquotes(std::string text) {
  std::erase(text, '`');
  return text;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The explanation of a sweep failure by the first marker its message carries.
std::optional<std::string_view> sweep_explanation(std::string_view message) {
  // A row matches on either of its two markers; b is left empty when there is just one.
  struct Marker {
    std::string_view a;
    std::string_view b;
    std::string_view text;
  };
  // The rows are tried from top to bottom and the first match wins, so a message carrying two
  // markers gets the text of the upper row.
  static constexpr Marker MARKERS[] = {
      {"folds back", {},
       "the path doubles back on itself where two of its curves meet, so the sweep would run back into itself. "
       "Turn the path less sharply there, or round the corner with an arc"},
      {"section planes must face", "invalid solid",
       "the profile is too big for the path's tightest bend or corner, so the sweep would run into itself. Make "
       "the bend wider or the profile smaller"},
      {"extension left nothing", {},
       "at a sharp corner of the path the profile lies off the path. Round the corner with an arc, or draw the "
       "path through the profile"},
      {"sharp corners next to curved", {},
       "the path is closed and has a sharp corner next to a curve. Round that corner with an arc"},
      {"non-manifold", {},
       "the profile lies off the path where it turns a sharp corner next to a curve, so the two sides of the "
       "corner meet only along an edge. Draw the path through the profile's middle, or round that corner with "
       "an arc"},
      {"must start the path", {}, "the profile must sit where the path starts, across it. Draw the path from the profile"},
  };
  for (const Marker& m : MARKERS) {
    // The emptiness test on b is essential: searching for an empty string succeeds in any message,
    // so without it the first row would explain every failure.
    if (contains(message, m.a) || (!m.b.empty() && contains(message, m.b))) return m.text;
  }
  return std::nullopt;
}

bool is_sweep(const FeatureKind& kind) {
  return kind.as<FeatureKind::Sweep>() != nullptr || kind.as<FeatureKind::AxisSweep>() != nullptr ||
         kind.as<FeatureKind::SurfaceSweep>() != nullptr;
}

// The friendly sentence of a kernel failure, or nothing when the message carries no kernel prefix.
std::optional<std::string> friendly_sentence(const Part& part, const feature::Feature& feature,
                                             std::string_view message) {
  static constexpr std::string_view PREFIXES[] = {"operation failed: ", "invalid profile: ", "invalid input: ",
                                                  "non-manifold result: "};
  // A message without one of these prefixes was already worded for the reader. Returning nothing
  // tells plain_failure to keep that wording instead of replacing it with a general sentence.
  if (std::none_of(std::begin(PREFIXES), std::end(PREFIXES), [&](std::string_view p) { return contains(message, p); }))
    return std::nullopt;
  const std::string subject = part.subject(feature);
  const auto unit = part.state.meta.units;

  static constexpr std::string_view TOUCH = " can't tell whether it only touches ";
  static constexpr std::string_view OVERLAP = " or overlaps it";
  // The name of the other body is whatever stands between the two markers: "can't tell whether it
  // only touches Lid or overlaps it" yields "Lid". If the second marker is absent, the message
  // goes on to the tests below.
  if (const std::size_t t = message.find(TOUCH); t != std::string_view::npos) {
    const std::size_t from = t + TOUCH.size();
    if (const std::size_t o = message.find(OVERLAP, from); o != std::string_view::npos) {
      const std::string_view other = message.substr(from, o - from);
      return fmt::format(
          "{} can't be made: it can't tell whether it only touches {} or overlaps it (what they share where they "
          "meet couldn't be worked out), so it won't guess whether to change {}.",
          subject, other, other);
    }
  }
  // A sweep that failed while being combined with the part skips the sweep table, since its advice
  // concerns the path and profile. A "non-manifold" message from that step then gets the general
  // sentence about touching along an edge.
  if (is_sweep(feature.kind) && !contains(message, "combining with the parts: ")) {
    if (const auto why = sweep_explanation(message)) return fmt::format("{} can't be made: {}.", subject, *why);
  }
  // This stands after the sweep table because the same marker has a more specific explanation
  // there.
  if (contains(message, "non-manifold")) {
    return subject +
           " would leave shapes touching only along an edge, with no thickness there. Move or resize one so they "
           "overlap or stay apart.";
  }
  if (contains(message, "collapses")) {
    std::string word = "size";
    std::string value;
    // The first of these fields the feature has a value for names the quantity. If it has none,
    // the sentence still reads well with "size" and an empty value.
    for (const std::string_view w : {"thickness", "distance", "offset"}) {
      if (auto v = messages::field_value(unit, feature, w)) {
        word = w;
        value = std::move(*v);
        break;
      }
    }
    return fmt::format("{} can't be made: the {}{} is more than the part's shape allows here. Try a smaller {}.",
                       subject, word, value, word);
  }
  if (contains(message, "crosses the revolution axis")) {
    return subject +
           " can't be made: the profile crosses the axis it turns about. Pick an axis along the profile's edge or "
           "beside it.";
  }
  if (contains(message, "same number of segments")) {
    return subject +
           " can't be made: its sections have different numbers of edges. Give each section the same number of "
           "edges.";
  }
  // Either marker leads to the same advice. A missing size leaves an empty string, so the sentence
  // reads "the size is more than the faces next to the edge allow".
  if (contains(message, "blend") || contains(message, "exceeds the adjacent face")) {
    return fmt::format("{} can't be made: the size{} is more than the faces next to the edge allow. Try a smaller size.",
                       subject, messages::field_value(unit, feature, "size").value_or(""));
  }
  if (contains(message, "counterbore") || contains(message, "countersink")) {
    // When no seat sentence can be made, nothing is returned here and the message falls through to
    // the quoting of its own text below.
    if (auto seat = messages::hole_seat(unit, feature)) return subject + " can't be made: " + *seat;
  }
  // What follows the prefix is quoted as the reason: "invalid profile: the loop is open" ends as
  // "can't be made: the loop is open." Text before the prefix is dropped.
  for (const std::string_view prefix : {std::string_view("invalid input: "), std::string_view("invalid profile: ")}) {
    if (const std::size_t at = message.find(prefix); at != std::string_view::npos) {
      return fmt::format("{} can't be made: {}.", subject, message.substr(at + prefix.size()));
    }
  }
  // Messages with a kernel prefix but no known marker end here, so once the prefix test has passed
  // the function always gives a sentence.
  return subject + " can't be made with these values. Try other values or pick other references.";
}

// The evaluation of one feature: one object per call, holding what the steps share.
struct Evaluation {
  // These references and the two spans further down borrow from the caller and from the part's
  // results. They hold because the object lives only for the one call in Part::evaluate, which
  // does not change the part.
  const Part& part;
  std::size_t index;
  const feature::Feature& feature;
  const params::Quantities& params;
  const cadkernel::control::Control& context;
  std::span<const Solid> before;
  std::span<const feature::BodyKey> keys_before;
  // The result is filled step by step and moved out on return, so no member may be used after a
  // return from fail or run.
  FeatureResult result;

  Evaluation(const Part& p, std::size_t i, const feature::Feature& f, const params::Quantities& q,
             const cadkernel::control::Control& c)
      : part(p), index(i), feature(f), params(q), context(c) {
    // The result starts as a copy of the previous feature's outcome. A suppressed or failed
    // feature can thus return early and still hand the bodies and keys on unchanged to the feature
    // after it.
    result.feature_id = f.id;
    result.tools = std::make_shared<const std::vector<std::pair<Solid, Mode>>>();
    // The first feature has no predecessor, so both spans stay empty. For the others, the previous
    // result must already be stored, or at() throws.
    if (i > 0) {
      const FeatureResult& prev = p.results.at(i - 1);
      result.bodies = prev.bodies;
      result.body_keys = prev.body_keys;
      if (prev.bodies) before = *prev.bodies;
      keys_before = prev.body_keys;
    }
  }

  std::span<const FeatureResult> earlier() const {
    // The clamp matters when fewer results are stored than the index: asking a span for more
    // elements than it has is undefined behaviour.
    return std::span<const FeatureResult>(part.results).first(std::min(index, part.results.size()));
  }

  FeatureResult fail(FeatureError e) {
    // The error is put into plain words before it is stored, so the status and the error carry the
    // same message. The bodies need no resetting, because run replaces them only after its last
    // point of failure.
    FeatureError out = part.plain_failure(index, feature, params, std::move(e), context);
    // The validity check in run can fail after the tags were collected, so they have to be dropped
    // here.
    result.stamped.clear();
    result.status = Status::Error{out.message};
    result.error = std::move(out);
    return std::move(result);
  }

  FeatureResult fail_text(std::string text) { return fail(FeatureError::from_message(std::move(text))); }

  std::optional<std::uint64_t> suppressing_dependency(const std::vector<std::uint64_t>& deps) const {
    for (const std::uint64_t d : deps) {
      const FeatureResult* r = first_result_of(part.results, d);
      // A dependency with no result, or one that is not suppressed, does not stop this feature.
      if (r == nullptr || !std::holds_alternative<Status::Suppressed>(r->status.value)) continue;
      const auto at = part.state.find(d);
      // Only a feature standing earlier in the list can suppress this one; an id that is no longer
      // found is passed over as well.
      if (!at || *at >= index) continue;
      // The original cause is passed along the chain: if feature 3 is suppressed because of 1, and
      // 5 depends on 3, then 5 names 1. A dependency without such a cause is the cause itself.
      return r->suppressed_by.value_or(d);
    }
    return std::nullopt;
  }

  std::vector<feature::BodyKey> scope_of() const {
    // The feature's own scope wins outright. Only a pattern without one borrows the scopes of its
    // seeds.
    if (!feature.scope.empty()) return feature.scope;
    std::vector<feature::BodyKey> out;
    const auto* seeds = seeds_of(feature.kind);
    if (seeds == nullptr) return out;
    for (const std::uint64_t s : *seeds) {
      const auto at = part.state.find(s);
      if (!at) continue;
      for (const feature::BodyKey& k : part.state.features[*at].scope) {
        // A seed may have named bodies that earlier features have since used up; keys absent from
        // the list before this feature are left out.
        if (std::find(keys_before.begin(), keys_before.end(), k) != keys_before.end()) out.push_back(k);
      }
    }
    // Two seeds working on the same body bring its key twice. Sorting comes first because unique
    // removes only neighbouring equals.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // Each direction link turned into the pick it stands for; the first failure as its text.
  std::optional<std::string> link_directions(feature::Feature& f) const {
    // The picks are written into the feature passed in, which is why run gives this a private copy
    // and not the bound feature. The axis is located on the bodies before this feature, and the
    // pick is sought among earlier results.
    for (const auto& [slot, axis] : f.directions) {
      std::string failure;
      const auto frame = part.axis_frame(before, axis);
      if (!frame) {
        failure = frame.error();
      } else if (auto pick = Part::linked_ref(earlier(), f.kind, slot, *frame); !pick) {
        failure = pick.error();
      } else if (auto refused = f.kind.set_picks(slot, {&*pick, 1})) {
        failure = std::move(*refused);
      } else {
        // Success moves on to the next link; the other three branches fill in the failure and fall
        // to the return below, which puts the slot's name in front.
        continue;
      }
      return "the linked " + slot + ": " + part.readable_error(std::move(failure), f, before, index);
    }
    return std::nullopt;
  }

  // The lumps of the body at j that touch the seed body before it stay there as one body; the others
  // follow the last body, one body each.
  void separate_copies(std::vector<Solid>& bodies, const std::vector<feature::BodyKey>& scope) const {
    // The target is the first body, in list order, whose key lies in the scope. The same position
    // is then used in both lists, so the bodies before the feature must still lead the new list in
    // their old order.
    std::optional<std::size_t> j;
    for (std::size_t k = 0; k < keys_before.size(); ++k) {
      if (std::find(scope.begin(), scope.end(), keys_before[k]) != scope.end()) {
        j = k;
        break;
      }
    }
    // With no scoped body, or a position beyond either list, the bodies stay as they are.
    if (!j || *j >= before.size() || *j >= bodies.size()) return;
    std::vector<Solid> lumps = bodies[*j].lumps();
    if (lumps.size() < 2) return;
    // One vertex from each lump of the old body serves as a probe for where the original material
    // lies.
    std::vector<cadkernel::math::Vec3> seed_points;
    for (const Solid& lump : before[*j].lumps()) {
      if (!lump.vertices.empty()) seed_points.push_back(lump.vertices.front());
    }
    std::vector<std::size_t> touching;
    std::vector<std::size_t> apart_lumps;
    for (std::size_t l = 0; l < lumps.size(); ++l) {
      const auto lump_index = cadkernel::query::SolidIndex::new_(lumps[l]);
      const bool touches = std::any_of(seed_points.begin(), seed_points.end(), [&](cadkernel::math::Vec3 p) {
        // Anything but outside counts as touching, so a probe lying on the surface of the new lump
        // is enough. That is the usual case for a vertex that the feature left in place.
        return lump_index.classify(p) != cadkernel::topo::facepoly::Loc::Out;
      });
      (touches ? touching : apart_lumps).push_back(l);
    }
    // If no lump holds a probe point, there is no telling which is the original, so the body is
    // left whole.
    if (touching.empty()) return;
    // The touching lumps are gathered back into one body at its old position, so the bodies after
    // it don't shift. With lumps 0, 1 and 2, of which only 0 touches, body j becomes lump 0, and
    // lumps 1 and 2 go to the end of the list.
    Solid joined = lumps[touching.front()];
    for (std::size_t t = 1; t < touching.size(); ++t) joined = joined.merged(lumps[touching[t]]);
    bodies[*j] = std::move(joined);
    for (const std::size_t l : apart_lumps) bodies.push_back(std::move(lumps[l]));
  }

  // Tools of the seed features' results, when every one adds or cuts.
  std::optional<std::vector<const Solid*>> seed_tools(const std::vector<std::uint64_t>& seeds) const {
    // The pointers reach into tools owned by earlier results, so they must be used before those
    // results change.
    std::vector<const Solid*> out;
    for (const std::uint64_t s : seeds) {
      const FeatureResult* r = first_result_of(earlier(), s);
      // A seed without a result or tools is skipped, so the list can come back empty. That differs
      // from nothing, which means a seed used some other mode.
      if (r == nullptr || !r->tools) continue;
      for (const auto& [tool, mode] : *r->tools) {
        if (mode != Mode::Add && mode != Mode::Cut) return std::nullopt;
        out.push_back(&tool);
      }
    }
    return out;
  }

  void warn_missing_copies(const Eval& eval, const std::vector<std::pair<Solid, Mode>>& tools) {
    const auto* seeds = seeds_of(feature.kind);
    // The copy numbers run parallel to the tools, one per tool. If the lengths differ, a tool
    // can't be traced to its copy and no count is given.
    if (seeds == nullptr || eval.copy_numbers.size() != tools.size()) return;
    if (!seed_tools(*seeds)) return;
    const auto part_box = box_of(before);
    // Sets are used because a copy may bring several tools, yet counts once; it counts as reaching
    // as soon as one of them does.
    std::set<std::size_t> all;
    std::set<std::size_t> reaching;
    bool adds = false;
    for (std::size_t t = 0; t < tools.size(); ++t) {
      all.insert(eval.copy_numbers[t]);
      // This compares boxes, not shapes, so a copy whose box overlaps the part's box counts as
      // reaching even if the shape itself misses.
      if (boxes_meet(tools[t].first.bbox(), part_box)) reaching.insert(eval.copy_numbers[t]);
      adds = adds || tools[t].second == Mode::Add;
    }
    // The added one stands for the original, which is not among the copies. With four copies of
    // which two reach, k is 3 and n is 5, giving "3 of 5 copies".
    const std::size_t k = reaching.size() + 1;
    const std::size_t n = all.size() + 1;
    // When no copy reaches, k is 1 and this stays silent; likewise when all of them reach and k
    // equals n.
    if (k >= 2 && k < n) {
      result.warnings.push_back(fmt::format("{} {} {} of {} copies{}", part.subject(feature),
                                            "reaches the part with only", k, n,
                                            adds ? "; the copies off it are parts of their own" : ""));
    }
  }

  void warn_removes_nothing(const std::vector<std::pair<Solid, Mode>>& tools) {
    // The new and changed keys must be filled in before this runs, or every cut would look as if
    // it had done nothing.
    if (tools.empty() || !result.new_keys.empty() || !result.changed_keys.empty()) return;
    if (!std::all_of(tools.begin(), tools.end(), [](const auto& t) { return t.second == Mode::Cut; })) return;
    std::string_view reason = "it misses the part";
    if (const auto* seeds = seeds_of(feature.kind)) {
      reason = "its copies miss the part";
      if (feature.kind.as<FeatureKind::VariablePattern>() != nullptr) {
        cadkernel::math::BBox seed_box;
        if (const auto seed = seed_tools(*seeds)) {
          for (const Solid* s : *seed) seed_box.grow(s->bbox());
        }
        // A seed box that stayed empty says nothing about where the original cuts, so the plainer
        // reason is kept. Otherwise all the tools must fit inside the seeds' common box for the
        // copies to be blamed for repeating the original.
        if (!seed_box.is_empty() &&
            std::all_of(tools.begin(), tools.end(), [&](const auto& t) { return box_within(t.first.bbox(), seed_box); }))
          reason =
              "its copies cut where the original already cuts: vary a copy's position (a dimension of its position "
              "sketch) to move it";
      }
    }
    result.warnings.push_back(fmt::format("{} {}: {}", part.subject(feature), "removes nothing", reason));
  }

  FeatureResult run() {
    // Suppression is tested before anything that can fail, so a suppressed feature never shows an
    // error and passes on the bodies it received.
    if (part.state.is_suppressed(feature.id, feature.suppressed)) {
      result.status = Status::Suppressed{};
      return std::move(result);
    }
    const std::vector<std::uint64_t> deps = feature.dependencies();
    if (const auto by = suppressing_dependency(deps)) {
      result.status = Status::Suppressed{};
      result.suppressed_by = *by;
      return std::move(result);
    }
    for (const std::uint64_t d : deps) {
      // The first dependency with a problem ends the run, before any geometry is computed from its
      // result.
      if (auto up = part.upstream_detail(index, d); !up) return fail(std::move(up.error()));
    }
    const std::vector<feature::BodyKey> scope = scope_of();

    auto bound = part.bound(index, feature, params);
    if (!bound) return fail(std::move(bound.error()));
    // The bound feature is copied only when it has direction links, because resolving them
    // rewrites its picks. Both this and the bound value must stay alive to the end of the run,
    // since "ready" refers to one of them.
    std::optional<feature::Feature> linked;
    if (!(*bound)->directions.empty()) {
      linked = **bound;
      if (auto failure = link_directions(*linked)) return fail_text(std::move(*failure));
    }
    const feature::Feature& ready = linked ? *linked : **bound;

    auto computed = part.compute(index, ready, before, params, context);
    if (!computed) return fail_text(part.readable_error(std::move(computed.error()), ready, before, index));
    Eval& eval = *computed;

    bool joined = false;
    // Unless separate bodies were asked for, a pattern's new-body tools are added to the part
    // instead, so copies that touch fuse. Copies that end up apart are split off again by
    // separate_copies, which is why the change is remembered.
    if (seeds_of(feature.kind) != nullptr && !feature.separate_bodies) {
      for (auto& [tool, mode] : eval.tools) {
        if (mode == Mode::NewBody) {
          mode = Mode::Add;
          joined = true;
        }
      }
    }

    // Tools that only add bodies leave the list before them in place: the new list shares those bodies.
    std::optional<Bodies::Appended> appended;
    // The emptiness test is needed because all_of is true for an empty list, and a feature without
    // tools would otherwise count as one that adds bodies.
    const bool adds_only = !eval.tools.empty() && std::all_of(eval.tools.begin(), eval.tools.end(), [](const auto& t) {
      return t.second == Mode::NewBody;
    });
    if (adds_only) {
      auto pieces = combine_new_bodies(feature.id, before.size(), keys_before, scope, eval.tools, context);
      if (!pieces) return fail_text(std::move(pieces.error()));
      const Bodies& list = index > 0 ? part.results.at(index - 1).bodies : Bodies{};
      appended = list.appended(std::move(*pieces));
      // From here the appended list is the outcome. Clearing the computed bodies keeps the later
      // steps from splitting or storing them instead.
      eval.bodies.reset();
    } else if (!eval.tools.empty()) {
      auto combined = combine(feature.id, before, keys_before, scope, eval.tools, context);
      if (!combined) return fail_text(std::move(combined.error()));
      const bool removing = std::all_of(eval.tools.begin(), eval.tools.end(),
                                        [](const auto& t) { return t.second == Mode::Cut || t.second == Mode::Intersect; });
      // An empty outcome is refused only if there was material before and the tools all cut or
      // intersect.
      if (combined->empty() && !before.empty() && removing) {
        // The feature may not be in the stored list, and then it has no label to show.
        const std::string label = part.state.find(feature.id) ? part.feature_label(feature.id) : "This cut";
        return fail_text(label +
                         " would remove the whole part. Make the cut smaller, or move it so some material is left.");
      }
      eval.bodies = std::move(*combined);
    }

    // The split has to come before the shared list is built, since it edits the plain vector that
    // is moved into that list next.
    if (joined && eval.bodies) separate_copies(*eval.bodies, scope);
    // Left empty, this means the feature made no change to the bodies; the result then keeps those
    // copied in at the start.
    std::optional<Bodies> after_list;
    if (appended) {
      after_list = appended->bodies;
    } else if (eval.bodies) {
      after_list = Bodies::of(std::move(*eval.bodies));
    }

    // The tags the operation reported are joined by the tags of all tool faces, then sorted with
    // duplicates removed. This reads the tools, so it must come before they are moved into the
    // result.
    result.stamped = eval.new_tags;
    for (const auto& [tool, mode] : eval.tools) {
      for (const auto& face : tool.faces) result.stamped.push_back(face.tag);
    }
    std::sort(result.stamped.begin(), result.stamped.end());
    result.stamped.erase(std::unique(result.stamped.begin(), result.stamped.end()), result.stamped.end());

    if (after_list) {
      // New bodies leave the bodies before them as they were, each checked when it was made.
      const std::span<const Solid> after = **after_list;
      // With 5 bodies before and 7 after, an adding feature has only positions 5 and 6 checked. In
      // all other cases the check starts at 0, because existing bodies may have changed.
      const std::size_t first_made = adds_only ? std::min(before.size(), after.size()) : 0;
      for (std::size_t b = first_made; b < after.size(); ++b) {
        const Solid& body = after[b];
        // A body without faces is passed over.
        if (body.faces.empty()) continue;
        const auto problems = cadkernel::topo::validate::check(body, is_open(body));
        // One problem is enough to fail, and only the first is reported. Nothing of the new bodies
        // has been stored by then.
        if (!problems.empty()) return fail_text("kernel produced an invalid solid: " + problems.front());
      }
    }

    double gap = 0.0;
    if (feature.kind.as<FeatureKind::Import>() != nullptr && after_list) {
      for (const Solid& body : **after_list) {
        if (body.gap > gap) gap = body.gap;  // NaN never wins
      }
    }

    if (eval.plane) result.plane = bridge::frame_of(*eval.plane);
    result.axis = eval.axis;
    result.point = eval.point;
    result.regions = std::move(eval.regions);
    result.profile_edges = std::move(eval.profile_edges);
    result.path = std::move(eval.curve);
    result.profile_problem = std::move(eval.profile_problem);
    result.free_points = std::move(eval.points);
    result.sheet = std::move(eval.sheet);
    result.warnings = std::move(eval.warnings);
    // This warning is added after the operation's own warnings were moved in; the other way round,
    // that assignment would wipe it out.
    if (auto off = part.sweep_off_path(index, feature)) result.warnings.push_back(std::move(*off));
    result.notes = std::move(eval.notes);
    // A feature can use several regions of one sketch; the set makes sure each sketch is asked
    // about once.
    std::set<std::uint64_t> sketches;
    for (const auto& use : rebind::region_uses(feature)) sketches.insert(use.sketch);
    for (const std::uint64_t s : sketches) {
      auto found = part.rebound_regions(index, s);
      if (found.empty()) break;
      for (auto& r : found) result.rebound_regions.push_back(std::move(r));
    }
    if (!result.rebound_regions.empty()) {
      result.warnings.push_back("the sketch changed, so " + part.subject_within(feature) +
                                " now uses the profile found in its place: check the result");
    }

    if (after_list) {
      const std::span<const Solid> after = **after_list;
      const auto known = after_list->warnings();
      for (std::size_t b = 0; b < after.size(); ++b) {
        // Warnings already stored with the list are reused, one entry per body. Without them, each
        // body is examined now.
        const auto each = known ? (*known)[b] : cadkernel::topo::validate::validate_warnings(after[b]);
        for (const std::string& w : each) result.warnings.push_back(fmt::format("body {}: {}", b, w));
      }
      if (gap > 0.0) {
        result.notes.push_back(import_accuracy_note(gap, part.state.meta.units));
        result.import_gap = gap;
      }
      warn_missing_copies(eval, eval.tools);
      // When the new bodies are distinct, no sources were named and there is one key per old body,
      // the old keys still fit, and the number of added bodies is all that is needed. In other
      // cases the bodies before and after are compared to work out which key belongs where.
      Followed followed =
          appended && appended->distinct && !eval.body_sources && keys_before.size() == before.size()
              ? follow_appended(feature.id, keys_before, after.size() - before.size())
              : follow_bodies(feature.id, keys_before, before, after, eval.body_sources, result.body_notes);
      for (const auto& [copy, source] : eval.copy_pairs) {
        // Positions outside either key list are dropped, so each stored pair names a copy and a
        // source that exist.
        if (copy < followed.new_keys.size() && source < keys_before.size())
          result.copies.emplace_back(followed.new_keys[copy], keys_before[source]);
      }
      // A key that carries this feature's id belongs to a body it made. The loop has to read the
      // keys before they are moved into the result below.
      for (const feature::BodyKey& k : followed.new_keys) {
        if (k.feature == feature.id) result.new_keys.push_back(k);
      }
      result.changed_keys = std::move(followed.changed_keys);
      result.key_origins = std::move(followed.key_origins);
      result.body_keys = std::move(followed.new_keys);
      // The old bodies give way only here, past the last failure.
      result.bodies = std::move(*after_list);
      warn_removes_nothing(eval.tools);
    }
    // The tools go last because the warnings above still read them. They are stored with their
    // modes as changed above, and a later pattern of this feature finds them through seed_tools.
    result.tools = std::make_shared<const std::vector<std::pair<Solid, Mode>>>(std::move(eval.tools));
    return std::move(result);
  }
};

}  // namespace

double two_digits_down(double x) {
  // This is the place value of the second significant digit: for 3.47 it is 0.1, giving 34 steps
  // and 3.4; for 0.0876 it is 0.001, giving 0.087. The input must be above zero, as the logarithm
  // has no finite value otherwise.
  const double p = std::pow(10.0, std::floor(std::log10(x)) - 1.0);
  const double l = p * std::floor(x / p);
  // The number goes through its displayed text and back, so the value returned is the one a reader
  // sees. If the text can't be read as a number, the unformatted value stays.
  const std::string text = callout::shown(l);
  double back = l;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back;
}

std::optional<BlendFit> largest_blend(std::span<const Solid> bodies, const FeatureKind::Blend& blend,
                                      const cadkernel::control::Control& control) {
  const EdgeOp op = [&blend](const Solid& s, std::span<const std::size_t> edges, double size) {
    return blend.kind == feature::BlendKind::Fillet ? cadkernel::ops::blend::fillet(s, edges, size)
                                                    : cadkernel::ops::blend::chamfer(s, edges, size);
  };
  // A trial performs the whole blend and throws the shape away, keeping only whether it succeeded.
  // This makes each call costly, hence the cancellation tests between trials.
  const auto fits = [&](std::span<const feature::EdgeRef> edges, double size) {
    return modify_bodies(bodies, edges, op, size).has_value();
  };
  const double s = blend.size;
  std::optional<double> works;
  // The size is halved up to six times until one fits: from 10 the trials are 5, 2.5 and so on
  // down to 0.15625. If none fits, there is no useful size to suggest.
  double trial = s;
  for (int halving = 0; halving < 6 && !works; ++halving) {
    if (control.cancelled()) return std::nullopt;
    trial /= 2.0;
    if (fits(blend.edges, trial)) works = trial;
  }
  if (!works) return std::nullopt;
  double lo = *works;
  // Twice the working size is the trial before it, or the requested size itself, which the caller
  // has already seen fail. The search therefore starts between a size that fits and one that
  // doesn't.
  double hi = 2.0 * lo;
  // Each step halves the interval, and lo is always a size that was tried and fitted. Starting
  // from 2.5 and 5, eight steps leave a gap of about 0.01.
  for (int step = 0; step < 8; ++step) {
    if (control.cancelled()) return std::nullopt;
    const double mid = (lo + hi) / 2.0;
    (fits(blend.edges, mid) ? lo : hi) = mid;
  }
  BlendFit out;
  for (std::size_t e = 0; e < blend.edges.size(); ++e) {
    if (control.cancelled()) return std::nullopt;
    // Each edge is tried alone at the requested size to find those that can't take it.
    if (!fits({&blend.edges[e], 1}, s)) out.at_fault.push_back(e);
  }
  // If each edge fits alone, the failure comes from blending them together, so all are named.
  if (out.at_fault.empty()) {
    for (std::size_t e = 0; e < blend.edges.size(); ++e) out.at_fault.push_back(e);
  }
  out.fits = lo;
  // Rounding goes down because rounding up could suggest a size beyond the one that was proven to
  // fit.
  out.largest = two_digits_down(lo);
  return out;
}

FeatureResult Part::evaluate(std::size_t index, const feature::Feature& feature, const params::Quantities& params,
                             const cadkernel::control::Control& context) const {
  return Evaluation(*this, index, feature, params, context).run();
}

FeatureError Part::plain_failure(std::size_t index, const feature::Feature& feature, const params::Quantities& params,
                                 FeatureError e, const cadkernel::control::Control& context) const {
  // The feature is bound again so that messages show resolved numbers. Binding may be the very
  // thing that failed, and then the feature is shown as given.
  const auto bound_again = bound(index, feature, params);
  const feature::Feature& shown = bound_again ? **bound_again : feature;
  const std::string_view unit = messages::unit_word(state.meta.units);

  // The incoming values are kept unless a branch below finds better ones.
  std::optional<double> largest = e.largest;
  std::vector<feature::FaceRef> culprits = e.culprits;
  const auto* blend = shown.kind.as<feature::FeatureKind::Blend>();
  if (blend != nullptr && e.detail && contains(*e.detail, cadkernel::ops::blend::SMOOTH_EDGE)) {
    // The picked edges whose faces meet smoothly, named by their faces.
    std::span<const cadkernel::topo::Solid> before;
    // For the first feature the span stays empty.
    if (index > 0 && results.at(index - 1).bodies) before = *results.at(index - 1).bodies;
    const bool fillet = blend->kind == feature::BlendKind::Fillet;
    using cadkernel::ops::blend::Blend;
    const Blend kind = fillet ? Blend(Blend::Fillet{blend->size}) : Blend(Blend::Chamfer{blend->size});
    // By body: the picked edges' indices and the picks they came from.
    std::map<std::size_t, std::pair<std::vector<std::size_t>, std::vector<const feature::EdgeRef*>>> picked;
    for (const auto& ref : blend->edges) {
      // A pick that no longer resolves is left out of the search.
      if (const auto found = refs::resolve_edge(before, ref)) {
        picked[found->body].first.push_back(found->index);
        picked[found->body].second.push_back(&ref);
      }
    }
    std::vector<const feature::EdgeRef*> smooth;
    for (const auto& [body, edges] : picked) {
      const auto& [indices, refs_of] = edges;
      // The smooth ones come in pick order: each is found walking on from the last.
      std::size_t at = 0;
      for (const std::size_t edge : cadkernel::ops::blend::smooth_edges(before[body], indices, kind)) {
        while (indices[at] != edge) ++at;
        // Stepping past the match lets an edge listed twice lead to its second pick. With indices
        // 7, 3, 9 and smooth edges 7 and 9, the first match is at 0; the walk then skips 3 and
        // matches at 2. It relies on the smooth edges keeping the order of the indices.
        smooth.push_back(refs_of[at++]);
      }
    }
    // If no smooth edge can be traced to a pick, the message and culprits stay as they came.
    if (!smooth.empty()) {
      const std::string named = smooth.size() == 1
                                    ? label::between(face_label(smooth[0]->faces[0]), face_label(smooth[0]->faces[1]))
                                    : fmt::format("{} of its edges", smooth.size());
      e.message = fmt::format("{} can't be made: {} {} smooth, the faces meet with no corner to {}. Pick only sharp edges",
                              subject(shown), named, smooth.size() == 1 ? "is" : "are", fillet ? "round" : "bevel");
      culprits.clear();
      for (const auto* ref : smooth) culprits.insert(culprits.end(), ref->faces.begin(), ref->faces.end());
    }
  } else if (blend != nullptr && e.detail && contains(*e.detail, cadkernel::ops::blend::FREEFORM_FACE)) {
    // The kernel's "cannot blend edge N: <why>", said of the pick that resolves to edge N.
    static constexpr std::string_view LEAD = "cannot blend edge ";
    const std::string_view text = *e.detail;
    const std::size_t lead = text.find(LEAD);
    // Without the lead text the position is the end of the string, so the number parse sees an
    // empty range and reports an error instead of reading from a wrong place.
    const std::size_t at = lead == std::string_view::npos ? text.size() : lead + LEAD.size();
    std::size_t edge = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), edge);
    const std::size_t from = static_cast<std::size_t>(end - text.data());
    // From "cannot blend edge 12: the face is free" the parse gives 12 and stops at the colon, and
    // the reason starts two characters later. Any other form leaves the message alone.
    if (lead != std::string_view::npos && ec == std::errc() && text.substr(from, 2) == ": ") {
      std::string_view why = text.substr(from + 2);
      // Only the first line is quoted; with no line break, the whole rest is taken.
      why = why.substr(0, why.find('\n'));
      std::span<const cadkernel::topo::Solid> before;
      if (index > 0 && results.at(index - 1).bodies) before = *results.at(index - 1).bodies;
      const feature::EdgeRef* named = nullptr;
      for (const auto& ref : blend->edges) {
        const auto found = refs::resolve_edge(before, ref);
        if (found && found->index == edge) {
          named = &ref;
          break;
        }
      }
      const bool fillet = blend->kind == feature::BlendKind::Fillet;
      // When no pick matches the number, the sentence says "an edge" and the list of culprits ends
      // up empty.
      e.message = fmt::format(
          "{} can't be made: {} can't be {}: {}", subject(shown),
          named ? label::between(face_label(named->faces[0]), face_label(named->faces[1])) : std::string("an edge"),
          fillet ? "rounded" : "bevelled", why);
      culprits.clear();
      if (named) culprits.assign(named->faces.begin(), named->faces.end());
    }
  } else if (blend != nullptr && contains(e.message, "too big")) {
    std::span<const cadkernel::topo::Solid> before;
    if (index > 0 && results.at(index - 1).bodies) before = *results.at(index - 1).bodies;
    // This search repeats the blend many times, so it runs only for a size reported as too big. If
    // it is cancelled or finds nothing that fits, the original message stands.
    if (const auto fit = largest_blend(before, *blend, context)) {
      const std::size_t n = blend->edges.size();
      std::string named;
      // One edge at fault is named by its two faces, some of them by a count such as "2 of its 5
      // edges", and all of them as "its 5 edges".
      if (fit->at_fault.size() == 1) {
        const auto& edge = blend->edges[fit->at_fault.front()];
        named = label::between(face_label(edge.faces[0]), face_label(edge.faces[1]));
      } else if (fit->at_fault.size() < n) {
        named = fmt::format("{} of its {} edges", fit->at_fault.size(), n);
      } else {
        named = fmt::format("its {} edges", n);
      }
      e.message = fmt::format("A {} of {} {} is too large for {}; the largest that fits is {} {}",
                              blend->kind == feature::BlendKind::Fillet ? "fillet" : "chamfer",
                              callout::shown(blend->size), unit, named, callout::shown(fit->largest), unit);
      largest = fit->largest;
      culprits.clear();
      for (const std::size_t at : fit->at_fault) {
        culprits.push_back(blend->edges[at].faces[0]);
        culprits.push_back(blend->edges[at].faces[1]);
      }
    }
  }

  // The message tested here may already have been rewritten above. If it has no kernel prefix, it
  // passes through with its wording kept.
  const auto friendly = friendly_sentence(*this, shown, e.message);
  FeatureError out;
  out.message = readable_ids(without_backquotes(friendly ? *friendly : e.message));
  if (friendly) {
    // When a friendly sentence takes the message's place, the original text moves into the detail,
    // followed by the earlier detail on a new line, so the technical cause is not lost.
    out.detail = readable_ids(e.detail ? e.message + "\n" + *e.detail : e.message);
  } else if (e.detail) {
    out.detail = readable_ids(*e.detail);
  }
  out.upstream = e.upstream;
  out.note = std::move(e.note);
  out.kind = e.kind;
  out.largest = largest;
  out.culprits = std::move(culprits);
  out.dependents = dependents(feature.id);
  return out;
}

}  // namespace ombric_part::part
