// The reference walks over feature values and feature kinds, each in its fixed order.
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "feature/descriptor.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part {

using refs_mut::RefMut;
using refs_mut::RefMuts;

namespace {

using namespace feature;

// Copies handles, not references: each one still points at the field it was taken from.
void append(RefMuts& out, RefMuts more) { out.insert(out.end(), more.begin(), more.end()); }

// Handles of the references one feature kind holds, from its descriptor: every pick slot and held value
// that holds references, in the descriptor's order.
struct KindWalk : descriptor::Ignore {
  // Handles go straight into the caller's list, which must outlive the walk.
  RefMuts& out;
  explicit KindWalk(RefMuts& out_) : out(out_) {}

  // The slot name is ignored and the field's type alone selects an add overload. A field type with
  // no matching overload stops the build, so a new kind of reference cannot be skipped silently.
  template <class T>
  void pick(std::string_view, T& field) {
    add(field);
  }
  // Being no template, this overload wins over the one above for a Line, which therefore adds no
  // handle.
  void pick(std::string_view, descriptor::Line) {}
  template <class T>
  void held(T& field) {
    add(field);
  }

  // Any plain 64-bit integer the descriptor passes in is taken as a feature id, so other numbers
  // of that type must not be presented as picks or held values.
  void add(std::uint64_t& v) { out.push_back({&v}); }
  void add(FaceRef& v) { out.push_back({&v}); }
  void add(EdgeRef& v) { out.push_back({&v}); }
  void add(VertexRef& v) { out.push_back({&v}); }
  void add(Placement& v) { append(out, v.refs_mut()); }
  void add(AxisRef& v) { append(out, v.refs_mut()); }
  void add(interface::Connector& v) { append(out, v.refs_mut()); }
  void add(Section& v) { out.push_back({&v.sketch}); }
  // Only the face is a reference; the number paired with it is passed over.
  void add(std::pair<FaceRef, double>& v) { out.push_back({&v.first}); }
  void add(Override& v) { out.push_back({&v.feature}); }
  // The last branch takes every source other than a vertex or an edge to have a face member, and a
  // new source without one does not compile.
  void add(Link3& link) {
    std::visit(
        [&](auto& s) {
          using S = std::remove_cvref_t<decltype(s)>;
          if constexpr (std::is_same_v<S, Link3Source::Vertex>)
            out.push_back({&s.vertex});
          else if constexpr (std::is_same_v<S, Link3Source::Edge>)
            out.push_back({&s.edge});
          else
            out.push_back({&s.face});
        },
        link.source.kind);
  }
  // Values without references: regions, sketch axes and directions.
  void add(region::RegionKey&) {}
  void add(Axis&) {}
  void add(Vec3&) {}
  // An unset optional adds nothing, so the number of handles varies with the value and not only
  // with the kind.
  template <class T>
  void add(std::optional<T>& v) {
    if (v) add(*v);
  }
  // Handles point at the vector's elements, so adding or removing elements afterwards can leave
  // them dangling.
  template <class T>
  void add(std::vector<T>& values) {
    for (auto& v : values) add(v);
  }
  template <class T, std::size_t N>
  void add(std::array<T, N>& values) {
    for (auto& v : values) add(v);
  }
};

}  // namespace

namespace feature {

// The order is part of the result: a vertex placement gives its vertex first, then parallel_to.
// Alternatives not tested here give an empty list.
RefMuts Placement::refs_mut() {
  RefMuts out;
  if (auto* f = std::get_if<Face>(&kind)) {
    out.push_back({&f->face});
  } else if (auto* d = std::get_if<Datum>(&kind)) {
    out.push_back({&d->feature});
  } else if (auto* v = std::get_if<Vertex>(&kind)) {
    out.push_back({&v->vertex});
    out.push_back({&v->parallel_to});
  }
  return out;
}

// Nested values are walked in place, so an axis from two planes lists all handles of the first
// plane before those of the second. A normal axis lists its plane's handles before the point it
// passes through.
RefMuts AxisRef::refs_mut() {
  RefMuts out;
  if (auto* d = std::get_if<Datum>(&kind)) {
    out.push_back({&d->feature});
  } else if (auto* a = std::get_if<Along>(&kind)) {
    out = a->connector.refs_mut();
  } else if (auto* p = std::get_if<Planes>(&kind)) {
    out = p->first.refs_mut();
    append(out, p->second.refs_mut());
  } else if (auto* n = std::get_if<Normal>(&kind)) {
    out = n->plane.refs_mut();
    out.push_back({&n->through});
  } else if (auto* pts = std::get_if<Points>(&kind)) {
    out.push_back({&pts->first});
    out.push_back({&pts->second});
  }
  return out;
}

// The descriptor drives the walk by calling pick and held on the walker, which fills out through
// its reference. The handles point into value and end with it, or when another kind is assigned to
// it.
RefMuts FeatureKind::refs_mut() {
  RefMuts out;
  KindWalk walk{out};
  descriptor::describe(value, walk);
  return out;
}

}  // namespace feature

// Yields at most one direct handle, or whatever the connector's plane holds; other kinds give an
// empty list.
RefMuts interface::Connector::refs_mut() {
  RefMuts out;
  if (auto* f = std::get_if<Face>(&kind))
    out.push_back({&f->face});
  else if (auto* e = std::get_if<Edge>(&kind))
    out.push_back({&e->edge});
  else if (auto* v = std::get_if<Vertex>(&kind))
    out.push_back({&v->vertex});
  else if (auto* p = std::get_if<Plane>(&kind))
    out = p->plane.refs_mut();
  return out;
}

// Handles only the extents that end at picked geometry; the rest return an empty list.
RefMuts refs_mut::extent_refs(feature::Extent& extent) {
  RefMuts out;
  using E = feature::Extent;
  if (auto* v = std::get_if<E::UpToVertex>(&extent.kind))
    out.push_back({&v->vertex});
  else if (auto* o = std::get_if<E::OffsetFrom>(&extent.kind))
    out.push_back({&o->face});
  else if (auto* b = std::get_if<E::UpToBody>(&extent.kind))
    out.push_back({&b->face});
  else if (auto* f = std::get_if<E::UpToFace>(&extent.kind))
    out.push_back({&f->face});
  return out;
}

// Ids follow the order of the handles and repeats are kept. An id 5 followed by a vertex whose
// faces come from features 2, 2 and 7 gives 5, 2, 2, 7.
std::vector<std::uint64_t> refs_mut::features_of(const RefMuts& refs) {
  std::vector<std::uint64_t> ids;
  // A starting size only, since an edge or vertex adds one id for each of its faces.
  ids.reserve(refs.size());
  for (const auto& r : refs) {
    std::visit(
        [&](auto* p) {
          using P = std::remove_cvref_t<decltype(*p)>;
          if constexpr (std::is_same_v<P, std::uint64_t>) {
            ids.push_back(*p);
          } else if constexpr (std::is_same_v<P, feature::FaceRef>) {
            ids.push_back(p->feature);
          } else {
            // Edges and vertices have no feature id of their own here; they depend on the features
            // that made their faces.
            for (const auto& f : p->faces) ids.push_back(f.feature);
          }
        },
        r.kind);
  }
  return ids;
}

}  // namespace ombric_part
