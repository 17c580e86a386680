// The state of each pick of a feature against the bodies before it, and failures reworded to name the
// pick that broke.
#include <string>
#include <type_traits>
#include <variant>

#include "cadkernel/topo.hpp"
#include "ombric_part/edit_refs.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/rebind.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part {

namespace {

using edit_refs::PickState;

// Ok, or the worded failure of a face, edge or vertex that does not resolve.
template <class Words>
PickState status_of_resolution(const std::expected<refs::Found, std::string>& found, const Words& what) {
  // The kind of failure is read from the error's text, so the resolvers must keep the word
  // "ambiguous" in that case. Any other wording is reported as lost.
  if (found) return PickState::Ok{};
  if (found.error().find("ambiguous") != std::string::npos)
    return PickState::Ambiguous{what() + " matches several places and nothing says which: pick it again"};
  return PickState::Lost{what() + " is gone (a feature before this one removed it): replace it"};
}

// Gives null when there is no result for the id. The pointer refers into the span's storage.
const part::FeatureResult* status_result_of(std::span<const part::FeatureResult> results, std::uint64_t id) {
  for (const auto& r : results) {
    if (r.feature_id == id) return &r;
  }
  return nullptr;
}

}  // namespace

const std::string& edit_refs::PickState::text() const {
  // The function returns a reference, so the state without a text needs a string that outlives the
  // call. For the other states the reference is valid as long as the state itself.
  static const std::string none;
  return std::visit(
      [](const auto& k) -> const std::string& {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(k)>, Ok>) {
          return none;
        } else {
          return k.text;
        }
      },
      kind);
}

namespace part {

// Gives words only when all the faces belong to one feature and that feature is no longer in the
// tree. If the faces come from different features no single deletion explains the loss, so the
// caller falls back to naming the faces.
std::optional<std::string> Part::gone_from(std::span<const feature::FaceRef> faces, std::string_view what) const {
  if (faces.empty()) return std::nullopt;
  const std::uint64_t id = faces.front().feature;
  if (state.find(id)) return std::nullopt;
  for (const auto& f : faces) {
    if (f.feature != id) return std::nullopt;
  }
  return std::string(what) + " of " + feature_label(id);
}

// `position` is that of the feature holding the pick, and `bodies` are those from before it. The
// branch is chosen by the type the reference points to: a feature id is checked against the tree,
// a face, edge or vertex against the bodies.
PickState Part::ref_state(std::span<const cadkernel::topo::Solid> bodies, std::size_t position,
                          const refs_mut::RefMut& reference) const {
  return std::visit(
      [&](const auto* ref) -> PickState {
        using R = std::remove_cvref_t<decltype(*ref)>;
        if constexpr (std::is_same_v<R, std::uint64_t>) {
          if (const auto at = state.find(*ref)) {
            // A feature may refer only to earlier ones. At position 3, a reference to position 2
            // is fine, while one to position 3 or 4 is lost.
            if (*at < position) return PickState::Ok{};
            return PickState::Lost{feature_label(*ref) + " comes after this one; move it earlier or pick another"};
          }
          // The name of a deleted feature can no longer be read from the tree, so it comes from
          // the names kept at deletion, with a general wording if there is none.
          const auto kept = state.deleted_names.find(*ref);
          const std::string name = kept != state.deleted_names.end() ? kept->second : "a feature";
          return PickState::Lost{name + " was deleted: pick another"};
        } else if constexpr (std::is_same_v<R, feature::FaceRef>) {
          // Words are made only for a failure: most picks resolve.
          return status_of_resolution(refs::resolve_face(bodies, *ref), [&] {
            return gone_from({ref, 1}, "a face").value_or("the face " + instance_face_label(*ref));
          });
        } else if constexpr (std::is_same_v<R, feature::EdgeRef>) {
          return status_of_resolution(refs::resolve_edge(bodies, *ref), [&] {
            // The deleted feature is the clearer reason, so it is tried first. Otherwise the edge
            // is described by the two faces it lies between.
            return gone_from(ref->faces, "an edge")
                .value_or(label::between(face_label(ref->faces[0]), face_label(ref->faces[1])));
          });
        } else {
          return status_of_resolution(refs::resolve_vertex(bodies, *ref), [&] {
            return gone_from(ref->faces, "a corner").value_or("the corner of " + vertex_label(*ref));
          });
        }
      },
      reference.kind);
}

// Gives one row per picked value, in the order of the slots, with the value's index within its
// slot. A slot with nothing picked gives no row.
std::expected<std::vector<edit_refs::PickStatus>, std::string> Part::pick_status(std::uint64_t id) const {
  const auto bodies = bodies_before(id);
  if (!bodies) return std::unexpected(bodies.error());
  const auto position = state.find(id);
  if (!position) return std::unexpected(std::string("no such feature"));
  const auto& feature = state.features[*position];
  const std::span<const cadkernel::topo::Solid> before = **bodies;

  // Checks a profile in steps: a region with the same key in the built sketch is fine, a key found
  // among the rebound regions means a replacement took its place, and anything else is lost. The
  // key's own sketch is found through the feature's region uses.
  const auto region_state = [&](const region::RegionKey& key) -> PickState {
    for (const auto& use : rebind::region_uses(feature)) {
      if (*use.key != key) continue;
      const auto* sketch = status_result_of(results, use.sketch);
      // Without a result for the sketch there is nothing to compare with, so the pick is not
      // reported as broken.
      if (sketch == nullptr) return PickState::Ok{};
      for (const auto& r : sketch->regions) {
        if (r.key == key) return PickState::Ok{};
      }
      // Must follow the search for an exact match, so that a profile still present is not reported
      // as changed.
      for (const auto& r : rebound_regions(*position, use.sketch)) {
        if (r.key == key)
          return PickState::Changed{"the sketch changed, and a profile of the same shape took its place: check it"};
      }
      return PickState::Lost{"this profile is gone from the sketch: pick a profile to replace it"};
    }
    return PickState::Ok{};
  };

  std::vector<edit_refs::PickStatus> out;
  for (const auto& slot : feature.kind.info().picks) {
    const auto values = feature.kind.picks(slot.name);
    for (std::size_t index = 0; index < values.size(); ++index) {
      form::Ref value = values[index];
      PickState s = PickState::Ok{};
      if (const auto* region = std::get_if<form::Ref::Region>(&value.kind)) {
        s = region_state(region->key);
      } else if (const auto* section = std::get_if<form::Ref::Section>(&value.kind)) {
        s = region_state(section->key);
      } else {
        // The references point into the object they were taken from, so the walk uses a separate
        // copy and `value` can be moved into the row afterwards.
        form::Ref walked = value;
        for (const auto& ref : walked.refs_mut()) {
          s = ref_state(before, *position, ref);
          // A value can hold several references; the first broken one decides its state, and the
          // rest are not looked at.
          if (!s.ok()) break;
        }
      }
      out.push_back({std::move(s), std::move(value), slot.name, index});
    }
  }
  return out;
}

// Adds a readable first line to a failure and keeps the original message below it. The text is for
// the first broken pick found, in the order of the walk.
std::string Part::readable_error(std::string message, const feature::Feature& feature,
                                 std::span<const cadkernel::topo::Solid> bodies, std::size_t position) const {
  // Other failures have nothing to do with picks and pass through without the cost of resolving
  // the references.
  if (message.find("reference lost") == std::string::npos && message.find("reference ambiguous") == std::string::npos)
    return message;
  // `walked` holds pointers into this copy, so the copy must live until the loop below has ended.
  feature::Feature copy = feature;
  auto walked = copy.kind.refs_mut();
  // Axes linked to directions are stored apart from the picks, so their references are added by
  // hand. Without this a broken link would not be named.
  for (auto& [slot, axis] : copy.directions) {
    for (const auto& ref : axis.refs_mut()) walked.push_back(ref);
  }
  for (const auto& ref : walked) {
    const PickState s = ref_state(bodies, position, ref);
    if (const auto* lost = std::get_if<PickState::Lost>(&s.kind))
      return "reference lost: " + lost->text + "\n" + message;
    if (const auto* amb = std::get_if<PickState::Ambiguous>(&s.kind))
      return "reference ambiguous: " + amb->text + "\n" + message;
  }
  // All references resolve against these bodies, so there is no pick to name and the message stays
  // as it was.
  return message;
}

}  // namespace part
}  // namespace ombric_part
