// The reference walks over feature values and feature kinds, each in its fixed order.
#include <type_traits>
#include <variant>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/refs_mut.hpp"

namespace ombric_part {

using refs_mut::RefMut;
using refs_mut::RefMuts;

namespace {

using namespace feature;
using FK = FeatureKind;

void append(RefMuts& out, RefMuts more) { out.insert(out.end(), more.begin(), more.end()); }

template <class T>
void each(RefMuts& out, std::vector<T>& values) {
  for (auto& v : values) out.push_back({&v});
}

template <class T, class K>
constexpr bool is = std::is_same_v<T, K>;

// Handles of one feature kind's fields.
struct KindWalk {
  RefMuts& out;
  void id(std::uint64_t& v) { out.push_back({&v}); }
  void face(FaceRef& v) { out.push_back({&v}); }

  template <class K>
  void operator()(K& k) {
    if constexpr (is<K, FK::Sketch>) {
      append(out, k.placement.refs_mut());
    } else if constexpr (is<K, FK::Sketch3D>) {
      for (auto& link : k.links) {
        std::visit(
            [&](auto& s) {
              using S = std::remove_cvref_t<decltype(s)>;
              if constexpr (is<S, Link3Source::Vertex>)
                out.push_back({&s.vertex});
              else if constexpr (is<S, Link3Source::Edge>)
                out.push_back({&s.edge});
              else
                out.push_back({&s.face});
            },
            link.source.kind);
      }
    } else if constexpr (is<K, FK::ExtrudeEnds> || is<K, FK::ThinExtrude>) {
      id(k.sketch);
      append(out, refs_mut::extent_refs(k.forward));
      if (k.backward) append(out, refs_mut::extent_refs(*k.backward));
    } else if constexpr (is<K, FK::ExtrudeUpTo>) {
      id(k.sketch);
      face(k.target);
    } else if constexpr (is<K, FK::Extrude> || is<K, FK::TwistExtrude> || is<K, FK::Revolve> ||
                         is<K, FK::RevolveEnds> || is<K, FK::Rib> || is<K, FK::PlanarSurface> ||
                         is<K, FK::SurfaceExtrude> || is<K, FK::SurfaceRevolve> || is<K, FK::BaseFlange> ||
                         is<K, FK::Jog> || is<K, FK::SketchedBend>) {
      id(k.sketch);
    } else if constexpr (is<K, FK::Sweep>) {
      id(k.profile.sketch);
      id(k.path);
    } else if constexpr (is<K, FK::AxisSweep>) {
      id(k.profile.sketch);
      id(k.path);
      if (k.axis) append(out, k.axis->refs_mut());
    } else if constexpr (is<K, FK::Loft>) {
      for (auto& s : k.sections) id(s.sketch);
    } else if constexpr (is<K, FK::LoftGuided>) {
      for (auto& s : k.sections) id(s.sketch);
      each(out, k.guides);
      if (k.centreline) id(*k.centreline);
    } else if constexpr (is<K, FK::Dome> || is<K, FK::MoveFace>) {
      face(k.face);
    } else if constexpr (is<K, FK::Teardrop> || is<K, FK::Offset> || is<K, FK::DeleteFace>) {
      each(out, k.faces);
    } else if constexpr (is<K, FK::Wrap>) {
      id(k.sketch);
      face(k.face);
    } else if constexpr (is<K, FK::Hole>) {
      append(out, k.placement.refs_mut());
      if (k.up_to) face(*k.up_to);
    } else if constexpr (is<K, FK::SketchHole>) {
      id(k.sketch);
      if (k.up_to) face(*k.up_to);
    } else if constexpr (is<K, FK::ModelledThread> || is<K, FK::CosmeticThread> || is<K, FK::EdgeFlange> ||
                         is<K, FK::Hem>) {
      out.push_back({&k.edge});
    } else if constexpr (is<K, FK::Blend> || is<K, FK::Chamfer>) {
      each(out, k.edges);
    } else if constexpr (is<K, FK::FullRound>) {
      each(out, k.side1);
      each(out, k.centre);
      each(out, k.side2);
    } else if constexpr (is<K, FK::FaceFillet>) {
      each(out, k.a);
      each(out, k.b);
    } else if constexpr (is<K, FK::VariableFillet>) {
      out.push_back({&k.edge});
      out.push_back({&k.from});
    } else if constexpr (is<K, FK::VertexChamfer>) {
      out.push_back({&k.vertex});
    } else if constexpr (is<K, FK::Shell>) {
      each(out, k.open);
    } else if constexpr (is<K, FK::ShellMulti>) {
      each(out, k.open);
      for (auto& f : k.faces) face(f.first);
    } else if constexpr (is<K, FK::Draft>) {
      each(out, k.faces);
      append(out, k.neutral.refs_mut());
    } else if constexpr (is<K, FK::PartingDraft>) {
      each(out, k.edges);
      append(out, k.pull.refs_mut());
    } else if constexpr (is<K, FK::ReplaceFace>) {
      each(out, k.faces);
      face(k.with);
    } else if constexpr (is<K, FK::Pattern>) {
      each(out, k.seeds);
      if (auto* m = std::get_if<feature::Pattern::Mirror>(&k.pattern.kind)) append(out, m->plane.refs_mut());
    } else if constexpr (is<K, FK::PointPattern> || is<K, FK::FillPattern>) {
      each(out, k.seeds);
      id(k.sketch);
    } else if constexpr (is<K, FK::TablePattern>) {
      each(out, k.seeds);
      append(out, k.plane.refs_mut());
    } else if constexpr (is<K, FK::GridPattern>) {
      each(out, k.seeds);
    } else if constexpr (is<K, FK::CurvePattern>) {
      each(out, k.seeds);
      id(k.path);
    } else if constexpr (is<K, FK::VariablePattern>) {
      each(out, k.seeds);
      for (auto& row : k.rows)
        for (auto& o : row) id(o.feature);
    } else if constexpr (is<K, FK::Datum>) {
      append(out, k.base.refs_mut());
    } else if constexpr (is<K, FK::PlaneThrough>) {
      for (auto& p : k.points) out.push_back({&p});
    } else if constexpr (is<K, FK::PlaneAngled>) {
      append(out, k.base.refs_mut());
      append(out, k.axis.refs_mut());
    } else if constexpr (is<K, FK::PlaneMid>) {
      append(out, k.first.refs_mut());
      append(out, k.second.refs_mut());
    } else if constexpr (is<K, FK::PlaneTangent>) {
      face(k.face);
      append(out, k.parallel.refs_mut());
    } else if constexpr (is<K, FK::CoordinateSystem>) {
      append(out, k.origin.refs_mut());
      if (k.z) append(out, k.z->refs_mut());
      if (k.x) append(out, k.x->refs_mut());
    } else if constexpr (is<K, FK::PathPlane>) {
      id(k.path);
    } else if constexpr (is<K, FK::PlaneNormal>) {
      out.push_back({&k.edge});
      out.push_back({&k.at});
    } else if constexpr (is<K, FK::PlaneParallel>) {
      append(out, k.parallel.refs_mut());
      out.push_back({&k.through});
    } else if constexpr (is<K, FK::Axis>) {
      append(out, k.through.refs_mut());
    } else if constexpr (is<K, FK::Point>) {
      append(out, k.at.refs_mut());
    } else if constexpr (is<K, FK::Helix>) {
      append(out, k.axis.refs_mut());
    } else if constexpr (is<K, FK::SurfaceLoft>) {
      each(out, k.sections);
    } else if constexpr (is<K, FK::SurfaceSweep>) {
      id(k.profile);
      id(k.path);
    } else if constexpr (is<K, FK::Sew> || is<K, FK::DeleteBody> || is<K, FK::BodyPattern> || is<K, FK::Scale>) {
      each(out, k.bodies);
    } else if constexpr (is<K, FK::ThickenSheet>) {
      face(k.sheet);
    } else if constexpr (is<K, FK::Combine>) {
      face(k.target);
      each(out, k.tools);
    } else if constexpr (is<K, FK::Indent>) {
      face(k.target);
      face(k.tool);
    } else if constexpr (is<K, FK::Split> || is<K, FK::PrintSplit>) {
      append(out, k.plane.refs_mut());
    } else if constexpr (is<K, FK::MoveBody>) {
      each(out, k.bodies);
      if (auto* r = std::get_if<Motion::Rotate>(&k.motion.kind))
        append(out, r->axis.refs_mut());
      else if (auto* m = std::get_if<Motion::Mirror>(&k.motion.kind))
        append(out, m->plane.refs_mut());
    } else {
      static_assert(is<K, FK::Import> || is<K, FK::Derived>, "every kind is walked");
    }
  }
};

}  // namespace

namespace feature {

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

RefMuts FeatureKind::refs_mut() {
  RefMuts out;
  std::visit(KindWalk{out}, value);
  return out;
}

}  // namespace feature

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

std::vector<std::uint64_t> refs_mut::features_of(const RefMuts& refs) {
  std::vector<std::uint64_t> ids;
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
            for (const auto& f : p->faces) ids.push_back(f.feature);
          }
        },
        r.kind);
  }
  return ids;
}

}  // namespace ombric_part
