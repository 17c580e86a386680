// Naming model elements by the faces features stamped, and finding references again in the part's bodies.
#include <algorithm>
#include <array>
#include <memory>

#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::part {

namespace {

// A null list reads as no bodies. The span owns nothing, so whoever calls this must keep the list
// alive while using it.
std::span<const cadkernel::topo::Solid> names_bodies_span(const Bodies& bodies) {
  return bodies ? std::span<const cadkernel::topo::Solid>(*bodies) : std::span<const cadkernel::topo::Solid>();
}

// The last result's bodies; none when nothing is built.
std::span<const cadkernel::topo::Solid> names_current_bodies(const Part& part) {
  return part.results.empty() ? std::span<const cadkernel::topo::Solid>()
                              : names_bodies_span(part.results.back().bodies);
}

// The name of the face tagged `tag`: the first result that stamped it, as tag_names would find it, without
// building the map. A result's stamped tags are sorted; the search through every tag only runs for a face no
// feature named (or results put together out of order).
std::optional<feature::FaceRef> stamped_face(std::span<const FeatureResult> results, std::uint64_t tag) {
  for (const auto& r : results) {
    // A stamped face carries its local tag salted with the feature's id. Taking the salt off again
    // with the right id gives back the value kept in `stamped`; the id of another feature gives a
    // number that its list is not expected to hold.
    const std::uint64_t local = cadkernel::topo::naming::unsalted_tag(tag, r.feature_id);
    if (std::binary_search(r.stamped.begin(), r.stamped.end(), local))
      return feature::FaceRef{r.feature_id, local, std::nullopt};
  }
  for (const auto& r : results) {
    const std::uint64_t local = cadkernel::topo::naming::unsalted_tag(tag, r.feature_id);
    if (std::find(r.stamped.begin(), r.stamped.end(), local) != r.stamped.end())
      return feature::FaceRef{r.feature_id, local, std::nullopt};
  }
  return std::nullopt;
}

std::optional<feature::FaceRef> face_ref_at(std::span<const FeatureResult> results,
                                            std::span<const cadkernel::topo::Solid> bodies, std::size_t body,
                                            std::size_t face) {
  if (body >= bodies.size() || face >= bodies[body].faces.size()) return std::nullopt;
  auto ref = stamped_face(results, bodies[body].faces[face].tag);
  // The hint comes from the body passed in, so a reference taken before a feature describes the
  // face as it was at that point.
  if (ref) ref->hint = refs::face_hint(bodies[body], face);
  return ref;
}

std::optional<feature::EdgeRef> edge_ref_in(const NameMap& names, std::span<const cadkernel::topo::Solid> bodies,
                                            std::size_t body, std::size_t edge) {
  if (body >= bodies.size() || edge >= bodies[body].edges.size()) return std::nullopt;
  const auto uses = bodies[body].edge_faces();
  return edge_ref_of(names, bodies[body], edge, uses[edge]);
}

}  // namespace

std::optional<feature::EdgeRef> edge_ref_of(const NameMap& names, const cadkernel::topo::Solid& body, std::size_t edge,
                                            std::span<const cadkernel::topo::EdgeUse> uses) {
  // A seam is used twice by one face: not nameable.
  if (uses.size() != 2 || uses[0].face == uses[1].face) return std::nullopt;
  // Both faces must carry a name; an edge beside one unnamed face gets no reference.
  const auto a = names.find(body.face(uses[0].face).tag);
  const auto b = names.find(body.face(uses[1].face).tag);
  if (a == names.end() || b == names.end()) return std::nullopt;
  const auto& e = body.edge(edge);
  // The point lies halfway in the curve's parameter, not in its length: with t0 = 2 and t1 = 6 the
  // curve is evaluated at 4.
  return feature::EdgeRef{{a->second, b->second}, e.curve.eval((e.t0 + e.t1) * 0.5)};
}

// A vertex is named by three of the faces that meet there, plus its position. Without tags there
// is nothing to name it by, and the filling step below needs at least one face to repeat.
std::optional<feature::VertexRef> vertex_ref_of(const NameMap& names, std::span<const cadkernel::math::Vec3> vertices,
                                                std::size_t vertex, std::span<const std::uint64_t> tags) {
  if (tags.empty() || vertex >= vertices.size()) return std::nullopt;
  std::array<feature::FaceRef, 3> faces;
  // The loop goes on past the third tag, so an unnamed fourth face still refuses the name although
  // just the first three are stored.
  for (std::size_t k = 0; k < tags.size(); ++k) {
    const auto it = names.find(tags[k]);
    if (it == names.end()) return std::nullopt;
    if (k < 3) faces[k] = it->second;
  }
  // Missing places repeat the last face: tags A, B become A, B, B, and a lone A becomes A, A, A.
  for (std::size_t k = tags.size(); k < 3; ++k) faces[k] = faces[k - 1];
  return feature::VertexRef{faces, vertices[vertex]};
}

// Maps each salted tag, as a face carries it, to the feature and local tag behind it.
// `try_emplace` keeps the first entry, so the earliest result wins when two give the same salted
// tag, in line with the search order of stamped_face.
NameMap Part::tag_names(std::span<const FeatureResult> results) {
  NameMap names;
  for (const auto& r : results) {
    for (const std::uint64_t local : r.stamped)
      names.try_emplace(cadkernel::topo::naming::salted_tag(local, r.feature_id),
                        feature::FaceRef{r.feature_id, local, std::nullopt});
  }
  return names;
}

std::optional<feature::FaceRef> Part::face_ref(std::size_t body, std::size_t face) const {
  return face_ref_at(results, names_current_bodies(*this), body, face);
}

std::optional<feature::EdgeRef> Part::edge_ref(std::size_t body, std::size_t edge) const {
  return edge_ref_in(tag_names(results), names_current_bodies(*this), body, edge);
}

std::optional<feature::VertexRef> Part::vertex_ref(std::size_t body, std::size_t vertex) const {
  const auto bodies = names_current_bodies(*this);
  if (body >= bodies.size() || vertex >= bodies[body].vertices.size()) return std::nullopt;
  // The tags passed on below are read from this local, so it has to stay alive until vertex_ref_of
  // returns.
  const auto names = bodies[body].vertex_names();
  return vertex_ref_of(tag_names(results), bodies[body].vertices, vertex, names[vertex].tags);
}

std::optional<feature::FaceRef> Part::face_ref_before(std::uint64_t id, std::size_t body, std::size_t face) const {
  const auto before = bodies_before(id);
  if (!before) return std::nullopt;
  // The face is looked up in the earlier bodies, but its name is searched for in all results.
  // `before` holds the list that the span points into.
  return face_ref_at(results, names_bodies_span(*before), body, face);
}

std::optional<feature::EdgeRef> Part::edge_ref_before(std::uint64_t id, std::size_t body, std::size_t edge) const {
  const auto before = bodies_before(id);
  if (!before) return std::nullopt;
  return edge_ref_in(tag_names(results), names_bodies_span(*before), body, edge);
}

std::expected<refs::Found, std::string> Part::resolve(const feature::FaceRef& ref) const {
  return refs::resolve_face(names_current_bodies(*this), ref);
}

std::expected<refs::Found, std::string> Part::resolve_edge(const feature::EdgeRef& ref) const {
  // The last list's tag index is kept with the list, so each call looks at the bodies holding the faces.
  if (!results.empty() && results.back().bodies) {
    const Bodies& bodies = results.back().bodies;
    return refs::resolve_edge(*bodies, bodies.tag_index(), ref);
  }
  // Reached when there are no results or the last one holds no bodies, so the lookup runs over an
  // empty list and there is no tag index to use.
  return refs::resolve_edge(names_current_bodies(*this), ref);
}

std::expected<refs::Found, std::string> Part::resolve_vertex(const feature::VertexRef& ref) const {
  return refs::resolve_vertex(names_current_bodies(*this), ref);
}

// Gives the bodies that the feature `id` starts from, which are those left by the result just
// before it. The results are searched by id first, so a feature that has been built is found at
// the place where it was built.
std::expected<Bodies, std::string> Part::bodies_before(std::uint64_t id) const {
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].feature_id == id) {
      at = i;
      break;
    }
  }
  if (!at) {
    const auto pos = state.find(id);
    // A feature without a result can still be answered when everything before it is built and
    // unchanged. With 5 results and `first_changed` at 3, position 3 is accepted because results 0
    // to 2 still hold, while position 4 is refused because result 3 is out of date.
    if (pos && *pos <= std::min(results.size(), first_changed)) at = pos;
  }
  if (!at) return std::unexpected("rebuild first, or roll forward to the feature");
  // Nothing stands before the first feature; a result without bodies left none.
  if (*at == 0 || !results[*at - 1].bodies) return std::make_shared<const std::vector<cadkernel::topo::Solid>>();
  return results[*at - 1].bodies;
}

}  // namespace ombric_part::part
