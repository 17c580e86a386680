// Settling references written under the older inside-face naming.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/inside_names.hpp"
#include "ombric_part/part/state.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::inside_names {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using cadkernel::topo::naming::inside_tag;
using cadkernel::topo::naming::salted_tag;
using feature::FeatureKind;

// Tells whether the feature has a thin wall, which adds one more older tag in Legacy::tags. The
// two kinds with ends count only when their thin option is set, ThinExtrude counts by its kind
// alone, and a null state or an unknown id counts as not thin.
bool legacy_thin(const part::State* state, std::uint64_t id) {
  if (state == nullptr) return false;
  const auto at = state->find(id);
  if (!at) return false;
  const auto& kind = state->features[*at].kind;
  if (const auto* e = kind.as<FeatureKind::ExtrudeEnds>()) return e->thin.has_value();
  if (const auto* r = kind.as<FeatureKind::RevolveEnds>()) return r->thin.has_value();
  return kind.as<FeatureKind::ThinExtrude>() != nullptr;
}

bool legacy_holds(const std::vector<std::uint64_t>& list, std::uint64_t tag) {
  return std::ranges::find(list, tag) != list.end();
}

// A candidate element: its distance point and the face tags around it.
struct LegacyCandidate {
  // The point compared with the reference's hint: the face's hint point, the edge's point at
  // mid-parameter or the vertex position.
  Vec3 at;
  std::vector<std::uint64_t> tags;
};

// The one candidate, or the nearest to the hint among several; none otherwise.
const LegacyCandidate* legacy_pick(const std::vector<LegacyCandidate>& found, const std::optional<Vec3>& hint) {
  // A single match is taken even without a hint and however far from it. Several matches without a
  // hint are ambiguous, so the reference is left as it was.
  if (found.size() == 1) return &found.front();
  if (found.empty() || !hint) return nullptr;
  const LegacyCandidate* best = &found.front();
  double best_distance = (best->at - *hint).length();
  for (const auto& c : found) {
    const double d = (c.at - *hint).length();
    // The strict comparison keeps the earliest candidate in body order when two are equally near.
    if (d < best_distance) {
      best = &c;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

Legacy Legacy::of(const part::State& state) {
  Legacy out;
  // Only the address is kept, so the State must outlive this object: tags looks the feature up in
  // it later.
  out.state = &state;
  for (const auto& f : state.features) {
    if (f.kind.as<FeatureKind::Shell>() != nullptr || f.kind.as<FeatureKind::ShellMulti>() != nullptr)
      out.shells.push_back(f.id);
  }
  return out;
}

// Lists the tags a face of the feature may carry: the plain salted tag first, then one per shell,
// then one more for a thin feature. With two shells in the part, a face of a thin extrude gets 1 +
// 2 + 1 = 4. The order matters, since settle stops at the first tag that fits.
std::vector<std::uint64_t> Legacy::tags(std::uint64_t feature, std::uint64_t tag) const {
  const std::uint64_t plain = salted_tag(tag, feature);
  std::vector<std::uint64_t> out{plain};
  // The order of marking differs between the two cases. For a shell the inside mark goes onto the
  // tag already salted with the feature, followed by the salts 0 and the shell's id; for a thin
  // feature the raw tag is marked first and salted afterwards.
  for (const std::uint64_t shell : shells) out.push_back(salted_tag(salted_tag(inside_tag(plain), 0), shell));
  if (legacy_thin(state, feature)) out.push_back(salted_tag(inside_tag(tag), feature));
  return out;
}

// Finds the elements whose face tags fit the reference under any of its possible tags, picks one
// and rewrites the reference's face names from the name map. With no clear pick nothing is
// changed. Hints are read but not updated.
void Legacy::settle(std::span<const Solid> bodies, const part::NameMap& names,
                    const refs_mut::RefMut& reference) const {
  const auto rename = [&](std::span<feature::FaceRef> faces, const LegacyCandidate& found) {
    for (auto& face : faces) {
      // The list is built once before the loop starts, so rewriting the face's feature and tag
      // inside it doesn't disturb the search.
      for (const std::uint64_t t : tags(face.feature, face.tag)) {
        if (!legacy_holds(found.tags, t)) continue;
        if (const auto entry = names.find(t); entry != names.end()) {
          face.feature = entry->second.feature;
          face.tag = entry->second.tag;
        }
        // The search ends at the first tag the element carries, even if the name map has no entry
        // for it; the face then keeps its old name.
        break;
      }
    }
  };
  // The reference is changed in place through the pointer held in the handle. A kind that matches
  // none of the three branches is left alone.
  std::visit(
      [&](auto* ref) {
        using R = std::remove_cvref_t<decltype(*ref)>;
        std::vector<LegacyCandidate> found;
        if constexpr (std::is_same_v<R, feature::FaceRef>) {
          const auto list = tags(ref->feature, ref->tag);
          for (const auto& body : bodies) {
            for (std::size_t f = 0; f < body.faces.size(); ++f) {
              if (legacy_holds(list, body.faces[f].tag))
                found.push_back({refs::face_hint(body, f), {body.faces[f].tag}});
            }
          }
          // The single face is passed as a span of one, so that faces, edges and vertices share
          // the same renaming.
          if (const auto* c = legacy_pick(found, ref->hint)) rename({ref, 1}, *c);
        } else if constexpr (std::is_same_v<R, feature::EdgeRef>) {
          const auto la = tags(ref->faces[0].feature, ref->faces[0].tag);
          const auto lb = tags(ref->faces[1].feature, ref->faces[1].tag);
          for (const auto& body : bodies) {
            const auto uses = body.edge_faces();
            for (std::size_t e = 0; e < body.edges.size(); ++e) {
              // An edge reference names two faces, so only edges used exactly twice can be
              // compared with it.
              if (uses[e].size() != 2) continue;
              const std::uint64_t ta = body.face(uses[e][0].face).tag, tb = body.face(uses[e][1].face).tag;
              // The edge may list its faces in the opposite order from the reference, so both
              // pairings are tried.
              if (!(legacy_holds(la, ta) && legacy_holds(lb, tb)) && !(legacy_holds(la, tb) && legacy_holds(lb, ta)))
                continue;
              const auto& edge = body.edges[e];
              found.push_back({edge.curve.eval((edge.t0 + edge.t1) / 2.0), {ta, tb}});
            }
          }
          if (const auto* c = legacy_pick(found, ref->hint)) rename(ref->faces, *c);
        } else if constexpr (std::is_same_v<R, feature::VertexRef>) {
          std::vector<std::uint64_t> lists[3];
          for (std::size_t i = 0; i < 3; ++i) lists[i] = tags(ref->faces[i].feature, ref->faces[i].tag);
          for (const auto& body : bodies) {
            const auto vertex_names = body.vertex_names();
            for (std::size_t v = 0; v < vertex_names.size(); ++v) {
              const auto& name = vertex_names[v].tags;
              // A list meets the vertex when at least one of its tags is among the vertex's tags;
              // the vertex may carry further tags besides. All three lists must meet it.
              const auto meets = [&](const std::vector<std::uint64_t>& list) {
                return std::ranges::any_of(list, [&](std::uint64_t t) { return legacy_holds(name, t); });
              };
              if (meets(lists[0]) && meets(lists[1]) && meets(lists[2])) found.push_back({body.vertex(v), name});
            }
          }
          if (const auto* c = legacy_pick(found, ref->hint)) rename(ref->faces, *c);
        }
      },
      reference.kind);
}

}  // namespace ombric_part::inside_names
