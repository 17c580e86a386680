// STEP shells into one body: faces in file order, the builder's check, the rework of faces set aside, the
// tidy-up of unused elements and of polylines between different surfaces, the gap and, for several shells,
// healing.
#include "base/try.hpp"
#include "cadkernel/ops/heal.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/validate.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using geom::curve::PolyCurve;

namespace {

// The shell an ORIENTED_CLOSED_SHELL chain ends at.
Result<std::uint64_t> plain_shell(const Reader& r, std::uint64_t id) {
  for (int links = 0;; ++links) {
    if (links > MAX_LINKS) return std::unexpected(chain_error(id));
    BASE_ASSIGN_OR_RETURN(const Entity* e, r.ent(id));
    if (e->parts.empty() || e->parts[0].name != "ORIENTED_CLOSED_SHELL") return id;
    BASE_ASSIGN_OR_RETURN(id, detail::ref_at(r, id, 2));
  }
}

// Polylines between faces on different surfaces carry both surfaces.
void attach_surfaces(topo::Solid& s) {
  const auto uses = s.edge_faces();
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    if (uses[i].size() != 2) continue;
    const auto* poly = s.edges[i].curve.as<Curve::Poly>();
    if (!poly || poly->c->on) continue;
    const auto& a = s.faces[uses[i][0].face].surface;
    const auto& b = s.faces[uses[i][1].face].surface;
    if (a.same_as(b)) continue;
    s.edges[i].curve =
        Curve::Poly{std::make_shared<const PolyCurve>(PolyCurve::new_(poly->c->pts, poly->c->closed, std::pair{a, b}))};
  }
}

}  // namespace

Result<topo::Solid> read_shells(const Reader& r, std::span<const std::uint64_t> shells, FaceProgress& progress,
                                Units units) {
  Assembly a;
  for (const std::uint64_t given : shells) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t shell, plain_shell(r, given));
    BASE_ASSIGN_OR_RETURN(const Arg* faces_arg, r.arg(shell, 1));
    BASE_ASSIGN_OR_RETURN(const auto faces, list(*faces_arg));
    std::vector<std::uint64_t> ids;
    ids.reserve(faces.size());
    for (const Arg& f : faces) {
      BASE_ASSIGN_OR_RETURN(const std::uint64_t id, reference(f));
      ids.push_back(id);
    }
    for (const std::uint64_t id : ids) {
      if (progress.control.cancelled()) return std::unexpected(Error::cancelled());
      BASE_TRY(r.face(id, a, units));
      progress.face_done();
    }
  }
  std::vector<std::size_t> set_aside = std::move(a.set_aside);
  BASE_ASSIGN_OR_RETURN(topo::Solid solid, std::move(a.builder).checked());
  VertexBox box;
  for (const std::size_t f : set_aside) {
    if (progress.control.cancelled()) return std::unexpected(Error::cancelled());
    BASE_TRY(rework_face(solid, box, f));
  }
  solid.compact();
  attach_surfaces(solid);
  const double gap = topo::validate::measure_gap(solid);
  solid.gap = gap > tol::SECOND ? gap : 0.0;
  if (shells.size() >= 2) return ops::heal::heal(solid).first;
  return solid;
}

}  // namespace cadkernel::io::step_read
