// STEP export of solids and assemblies: the checks before writing, the product and placement entities,
// bodies as boundary representations with voids found by containment, and the occurrences.
#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "lists.hpp"

namespace cadkernel::io::step {
namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;

// Sampling tolerance of polyline edges: this fraction of the vertices' box diagonal, never below the floor.
constexpr double POLY_CHORD_SCALE = 1e-5;
constexpr double POLY_CHORD_FLOOR = tol::LINEAR;

// ---------------------------------------------------------------------------------------------------------
// Checks before writing: every number written must have a STEP text.

// The first non-finite number's kind ("coordinate", "radius", ...), or none.
struct Finite {
  // Points at a string literal, so nothing is owned. Each check tests it first, so a later bad
  // number never replaces the one found first.
  const char* bad = nullptr;

  void real(double v, const char* what) {
    if (!bad && !std::isfinite(v)) bad = what;
  }
  void vec(Vec3 v) {
    if (!bad && !math::finite(v)) bad = "coordinate";
  }
  void frame(const Frame& f) {
    if (!bad && !math::finite(f)) bad = "coordinate";
  }

  void surface(const Surface& s) {
    if (const auto* k = s.as<Surface::Plane>()) frame(k->f);
    if (const auto* k = s.as<Surface::Cylinder>()) {
      frame(k->f);
      real(k->r, "radius");
    }
    if (const auto* k = s.as<Surface::Cone>()) {
      frame(k->f);
      real(k->r, "radius");
      real(k->a, "angle");
    }
    if (const auto* k = s.as<Surface::Sphere>()) {
      frame(k->f);
      real(k->r, "radius");
    }
    if (const auto* k = s.as<Surface::Torus>()) {
      frame(k->f);
      real(k->major, "radius");
      real(k->minor, "radius");
    }
    if (const auto* k = s.as<Surface::Nurbs>()) {
      for (const double t : k->s->knots_u()) real(t, "knot");
      for (const double t : k->s->knots_v()) real(t, "knot");
      for (const auto& row : k->s->ctrl())
        for (const Vec3& p : row) vec(p);
      for (const auto& row : k->s->weights())
        for (const double w : row) real(w, "weight");
    }
  }

  void curve(const Curve& c) {
    if (const auto* k = c.as<Curve::Line>()) {
      vec(k->o);
      vec(k->d);
    }
    if (const auto* k = c.as<Curve::Circle>()) {
      frame(k->f);
      real(k->r, "radius");
    }
    if (const auto* k = c.as<Curve::Ellipse>()) {
      frame(k->f);
      real(k->a, "radius");
      real(k->b, "radius");
    }
    if (const auto* k = c.as<Curve::Poly>()) {
      for (const Vec3& p : k->c->pts) vec(p);
      // These two surfaces are not written with the edge, but Writer::curve fits the
      // intersection's cubic against them, so their numbers must be finite as well.
      if (k->c->on) {
        surface(k->c->on->first);
        surface(k->c->on->second);
      }
    }
    if (const auto* k = c.as<Curve::Nurbs>()) {
      for (const double t : k->c->knots) real(t, "knot");
      for (const Vec3& p : k->c->ctrl) vec(p);
      for (const double w : k->c->weights) real(w, "weight");
    }
  }

  // Vertices come before edges and edges before faces. With several bad numbers in one solid, this
  // order decides which kind the error names.
  void solid(const topo::Solid& s) {
    for (const Vec3& p : s.vertices) vec(p);
    for (const topo::Edge& e : s.edges) {
      curve(e.curve);
      real(e.t0, "edge parameter");
      real(e.t1, "edge parameter");
    }
    for (const topo::Face& f : s.faces) surface(f.surface);
  }
};

Error refuse(const std::string& sentence) { return Error::invalid_input("STEP: " + sentence); }

bool finite(const math::Transform& t) {
  for (const auto& row : t.r)
    for (const double v : row)
      if (!std::isfinite(v)) return false;
  return math::finite(t.t);
}

// The placement of an instance: origin the translation, axis the matrix's third column, reference direction
// its first column, made orthonormal (scaling and mirroring are not carried).
Frame instance_frame(const math::Transform& t) {
  // The matrix is indexed row first, so a column takes one entry from each row. A quarter turn
  // about z, with rows (0,-1,0), (1,0,0), (0,0,1), gives axis (0,0,1) and reference direction
  // (0,1,0).
  return Frame::new_(t.t, {t.r[0][2], t.r[1][2], t.r[2][2]}, {t.r[0][0], t.r[1][0], t.r[2][0]});
}

// Returns the first problem found, products before instances. It has to run before any entity is
// written, because real() panics on a non-finite number; here the caller gets an ordinary error
// instead.
Result<void> check(const StepAssembly& a) {
  for (const StepProduct& p : a.products) {
    for (const topo::Solid& s : p.solids) {
      Finite f;
      f.solid(s);
      if (f.bad) return std::unexpected(refuse(fmt::format("product `{}` has a non-finite {}", p.name, f.bad)));
    }
  }
  for (const StepInstance& i : a.instances) {
    // Both numbers later index the definition, origin and representation arrays without another
    // test.
    for (const std::size_t k : {i.parent, i.child})
      if (k >= a.products.size())
        return std::unexpected(refuse(fmt::format("instance `{}` refers to missing product {}", i.name, k)));
    if (!finite(i.transform))
      return std::unexpected(refuse(fmt::format("instance `{}` has a non-finite transform", i.name)));
    // A finite matrix does not guarantee a finite frame. This builds the same frame that is
    // written later as the instance's placement, so what passes here has a text there.
    if (!math::finite(instance_frame(i.transform)))
      return std::unexpected(refuse(fmt::format("instance `{}` has a transform without an axis", i.name)));
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Bodies

const char* sense(bool b) { return b ? ".T." : ".F."; }

// One face with its bounds; none when the export is cancelled (then nothing is written).
std::optional<std::size_t> write_face(Writer& w, const topo::Face& face, std::span<const std::size_t> edge_ids,
                                      bool inverted) {
  // Once set, the flag stays set, so every later face returns here at once. write_assembly_with
  // reads it at the end and drops the text.
  if (w.cancelled || w.control.cancelled()) {
    w.cancelled = true;
    return std::nullopt;
  }
  const std::size_t surface = w.surface(face.surface);
  std::vector<std::size_t> bounds, edges;
  for (std::size_t l = 0; l < face.loops.size(); ++l) {
    edges.clear();
    for (const topo::Coedge c : face.loops[l]) {
      // Faces refer to edges by their index in the solid, and edge_ids runs parallel to that list.
      // A number past its end means broken topology, not bad user input, hence the panic.
      if (c.edge >= edge_ids.size()) base::panic(fmt::format("STEP export: coedge of missing edge {}", c.edge));
      edges.push_back(w.add(fmt::format("ORIENTED_EDGE('',*,*,#{},{})", edge_ids[c.edge], sense(c.fwd))));
    }
    const std::size_t loop = w.add(fmt::format("EDGE_LOOP('',({}))", ref_list(edges)));
    // The outer bound is known by position alone: the first loop of the face. For an inverted face
    // every bound's sense flips together with the face's own sense below.
    bounds.push_back(
        w.add(fmt::format("{}('',#{},{})", l == 0 ? "FACE_OUTER_BOUND" : "FACE_BOUND", loop, sense(!inverted))));
  }
  // The sense is true when both flags agree. In an ordinary shell an unreversed face gets .T. and
  // a reversed one .F.; in a void shell it is the other way round.
  const std::size_t id =
      w.add(fmt::format("ADVANCED_FACE('',({}),#{},{})", ref_list(bounds), surface, sense(face.reversed == inverted)));
  ++w.done;
  w.control.report(w.done, w.total, STAGE_WRITE_FACES);
  return id;
}

// After a cancel the list comes back short or empty. Callers go on and write entities with it,
// which does no harm since the whole text is then dropped.
std::vector<std::size_t> write_faces(Writer& w, const topo::Solid& s, std::span<const std::size_t> faces,
                                     std::span<const std::size_t> edge_ids, bool inverted) {
  std::vector<std::size_t> ids;
  for (const std::size_t f : faces)
    if (const auto id = write_face(w, s.face(f), edge_ids, inverted)) ids.push_back(*id);
  return ids;
}

}  // namespace

// One product and no instances, with the product as root, so write_assembly_with also names the
// file after it.
StepAssembly StepAssembly::part(std::string name, std::vector<topo::Solid> solids) {
  StepAssembly a;
  a.products.push_back({std::move(name), std::move(solids)});
  a.root = 0;
  a.unit = 6;
  return a;
}

// Gathers the edge number of each coedge in the shell and sorts them, so that equal numbers form
// runs. Uses 4, 7, 4, 9, 7 become 4, 4, 7, 7, 9, and the lone 9 is a free border: the shell is
// open. An edge used twice by one face, such as a seam, counts as joined. A shell without edges
// counts as closed.
bool open_shell(std::span<const topo::Face> faces, std::span<const std::size_t> shell) {
  std::vector<std::size_t> uses;
  for (const std::size_t f : shell)
    for (const auto& loop : faces[f].loops)
      for (const topo::Coedge c : loop) uses.push_back(c.edge);
  std::sort(uses.begin(), uses.end());
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i + 1;
    while (j < uses.size() && uses[j] == uses[i]) ++j;
    if (j - i == 1) return true;
    i = j;
  }
  return false;
}

SolidItems write_solid(Writer& w, const topo::Solid& s, std::string_view name) {
  const std::string q = quoted(name);
  // A body with a box diagonal of 200 gets 200 * 1e-5 = 0.002, unless the floor is larger.
  const double chord = std::max(POLY_CHORD_SCALE * s.size(), POLY_CHORD_FLOOR);

  std::vector<std::size_t> vertex_ids;
  vertex_ids.reserve(s.vertices.size());
  for (const Vec3& p : s.vertices) {
    const std::size_t pt = w.point(p);
    // Vertices at equal coordinates share one point entity but keep a VERTEX_POINT each, so
    // vertex_ids stays parallel to s.vertices.
    vertex_ids.push_back(w.add(fmt::format("VERTEX_POINT('',#{})", pt)));
  }
  std::vector<std::size_t> edge_ids;
  edge_ids.reserve(s.edges.size());
  for (const topo::Edge& e : s.edges) {
    const std::size_t c = w.curve(e.curve, e.t0, e.t1, chord);
    if (e.v0 >= vertex_ids.size() || e.v1 >= vertex_ids.size()) base::panic("STEP export: edge of a missing vertex");
    // The sense is always .T. here; a face that runs the edge backwards says so in its
    // ORIENTED_EDGE.
    edge_ids.push_back(w.add(fmt::format("EDGE_CURVE('',#{},#{},#{},.T.)", vertex_ids[e.v0], vertex_ids[e.v1], c)));
  }

  // Shells and voids: a closed shell of negative (or undefined) volume inside a closed shell of positive
  // volume is a void of the smallest such shell, the earlier one on equal volumes. With fewer than two closed
  // shells there is no void, and the volumes are not needed.
  const auto shells = s.shells();
  const std::size_t n = shells.size();
  std::vector<bool> closed(n);
  std::size_t closed_count = 0;
  for (std::size_t k = 0; k < n; ++k) {
    closed[k] = !open_shell(s.faces, shells[k]);
    closed_count += closed[k];
  }
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  // parent[k] is the shell that holds void k, or NONE for a shell that is written as an item of
  // its own.
  std::vector<std::size_t> parent(n, NONE);
  if (closed_count >= 2) {
    const auto lumps = s.lumps();
    // From here on lumps[k] is read as the body of shells[k], so the two lists must match one to
    // one.
    if (lumps.size() != n) base::panic("STEP export: shells and lumps differ in number");
    std::vector<double> volume(n, 0.0);
    for (std::size_t k = 0; k < n; ++k)
      if (closed[k]) volume[k] = integrate::solid_integrals_about(lumps[k], {}).volume;
    std::vector<std::optional<query::SolidIndex>> index(n);  // built once per shell, on first need
    for (std::size_t k = 0; k < n; ++k) {
      // A closed shell of exactly zero volume passes neither this test nor the one for holders
      // below, so it is written as a solid of its own.
      if (!closed[k] || !(volume[k] < 0.0 || std::isnan(volume[k]))) continue;
      // One vertex stands for the whole shell, which is enough as long as shells do not cross.
      const Vec3 probe = lumps[k].vertices.empty() ? Vec3{} : lumps[k].vertices.front();
      for (std::size_t j = 0; j < n; ++j) {
        // Only shells of positive volume can be holders, and those never get a parent themselves.
        // So voids do not nest, and the writing loop below reaches each void through exactly one
        // holder.
        if (!closed[j] || !(volume[j] > 0.0)) continue;
        // With holders of volume 1000, 200 and 200 around the probe, parent goes to the first,
        // then to the second, and the third is passed over. Testing volume before containment also
        // avoids building an index for a shell that could not win.
        if (parent[k] != NONE && !(volume[j] < volume[parent[k]])) continue;
        if (!index[j]) index[j] = query::SolidIndex::new_(lumps[j]);
        if (index[j]->classify(probe) == topo::facepoly::Loc::In) parent[k] = j;
      }
    }
  }

  SolidItems out;
  for (std::size_t k = 0; k < n; ++k) {
    // A void is written together with its holder, further down in this loop.
    if (parent[k] != NONE) continue;
    const auto faces = write_faces(w, s, shells[k], edge_ids, false);
    if (!closed[k]) {
      const std::size_t shell = w.add(fmt::format("OPEN_SHELL('',({}))", ref_list(faces)));
      out.items.push_back(w.add(fmt::format("SHELL_BASED_SURFACE_MODEL({},(#{}))", q, shell)));
      out.sheet = true;
      continue;
    }
    const std::size_t shell = w.add(fmt::format("CLOSED_SHELL('',({}))", ref_list(faces)));
    std::vector<std::size_t> voids;
    for (std::size_t v = 0; v < n; ++v) {
      if (parent[v] != k) continue;
      // The faces go out inverted and the ORIENTED_CLOSED_SHELL around them carries .F., so the
      // two reversals cancel and the void keeps the orientation it has in the model.
      const auto void_faces = write_faces(w, s, shells[v], edge_ids, true);
      const std::size_t inner = w.add(fmt::format("CLOSED_SHELL('',({}))", ref_list(void_faces)));
      voids.push_back(w.add(fmt::format("ORIENTED_CLOSED_SHELL('',*,#{},.F.)", inner)));
    }
    if (voids.empty()) {
      out.items.push_back(w.add(fmt::format("MANIFOLD_SOLID_BREP({},#{})", q, shell)));
    } else {
      out.items.push_back(w.add(fmt::format("BREP_WITH_VOIDS({},#{},({}))", q, shell, ref_list(voids))));
    }
  }
  return out;
}

Result<std::string> write_assembly_with(const StepAssembly& a, const control::Control& control) {
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  BASE_TRY(check(a));
  std::uint64_t total = 0;
  for (const StepProduct& p : a.products)
    for (const topo::Solid& s : p.solids) total += s.faces.size();

  Writer w(control, total);
  // The literal references #1 to #8 below rely on these entities being the first ones added, in
  // this order: units are #5, #6 and #7, the uncertainty #8. Inserting or moving one means
  // renumbering the references.
  w.add("APPLICATION_CONTEXT('automotive design')");
  w.add("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#1)");
  w.add("PRODUCT_CONTEXT('',#1,'mechanical')");
  w.add("PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design')");
  w.add("( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )");
  w.add("( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) )");
  w.add("( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() )");
  w.add("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-6),#5,'distance_accuracy_value','')");
  const std::size_t context = w.add(
      "( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#8)) "
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#5,#6,#7)) REPRESENTATION_CONTEXT('Context3D','3D Context') )");

  const std::size_t np = a.products.size();
  std::vector<std::string> names;
  std::vector<std::size_t> definition(np), origin(np), representation(np);
  // All definitions, origins and placements are written before any representation, since an
  // instance may link any two products whatever their order in the list.
  for (std::size_t p = 0; p < np; ++p) {
    names.push_back(quoted(a.products[p].name));
    const std::size_t product = w.add(fmt::format("PRODUCT({0},{0},'',(#3))", names[p]));
    const std::size_t formation = w.add(fmt::format("PRODUCT_DEFINITION_FORMATION('','',#{})", product));
    definition[p] = w.add(fmt::format("PRODUCT_DEFINITION('design','',#{},#4)", formation));
  }
  for (std::size_t p = 0; p < np; ++p) origin[p] = w.axis(Frame{});
  std::vector<std::size_t> placement;
  // Runs parallel to a.instances. Each placement is used twice: as an item of the parent's
  // representation and as the target of the instance's transformation.
  for (const StepInstance& i : a.instances) placement.push_back(w.axis(instance_frame(i.transform)));

  for (std::size_t p = 0; p < np; ++p) {
    std::vector<std::size_t> items;
    bool solids = false, sheets = false;
    for (const topo::Solid& s : a.products[p].solids) {
      const SolidItems written = write_solid(w, s, a.products[p].name);
      items.insert(items.end(), written.items.begin(), written.items.end());
      (written.sheet ? sheets : solids) = true;
    }
    items.push_back(origin[p]);
    for (std::size_t i = 0; i < a.instances.size(); ++i)
      if (a.instances[i].parent == p) items.push_back(placement[i]);
    // Equal flags mean either both kinds of body or none, as in a product that only groups others;
    // both cases take the general representation. The specific kinds need bodies of one sort only.
    const char* kind = solids == sheets ? "SHAPE_REPRESENTATION"
                       : solids         ? "ADVANCED_BREP_SHAPE_REPRESENTATION"
                                        : "MANIFOLD_SURFACE_SHAPE_REPRESENTATION";
    representation[p] = w.add(fmt::format("{}({},({}),#{})", kind, names[p], ref_list(items), context));
    const std::size_t shape = w.add(fmt::format("PRODUCT_DEFINITION_SHAPE('','',#{})", definition[p]));
    w.add(fmt::format("SHAPE_DEFINITION_REPRESENTATION(#{},#{})", shape, representation[p]));
  }

  for (std::size_t i = 0; i < a.instances.size(); ++i) {
    const StepInstance& inst = a.instances[i];
    // The occurrence's identifier is the instance's index, so it stays unique when instances share
    // a name.
    const std::size_t usage = w.add(fmt::format("NEXT_ASSEMBLY_USAGE_OCCURRENCE('{}',{},'',#{},#{},$)", i,
                                                quoted(inst.name), definition[inst.parent], definition[inst.child]));
    const std::size_t shape = w.add(fmt::format("PRODUCT_DEFINITION_SHAPE('','',#{})", usage));
    const std::size_t transformation =
        w.add(fmt::format("ITEM_DEFINED_TRANSFORMATION('','',#{},#{})", origin[inst.child], placement[i]));
    // The child comes before the parent here, just as its origin comes before the placement in the
    // transformation. The two orders must stay matched, or the placement would be read the wrong
    // way round.
    const std::size_t relation = w.add(
        fmt::format("( REPRESENTATION_RELATIONSHIP('','',#{},#{}) REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#{}) "
                    "SHAPE_REPRESENTATION_RELATIONSHIP() )",
                    representation[inst.child], representation[inst.parent], transformation));
    w.add(fmt::format("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#{},#{})", relation, shape));
  }
  // Only the flag set by write_face counts here. A cancel request that arrives after the last face
  // was started no longer stops the export.
  if (w.cancelled) return std::unexpected(Error::cancelled());

  // The file name is a string literal of its own: the quoted name with ".step" inside the quotes.
  std::string file = a.root < np ? names[a.root] : quoted("assembly");
  // Inserts before the closing quote: 'gear' becomes 'gear.step'. A root that is no product's
  // index is not an error and gives 'assembly.step'.
  file.insert(file.size() - 1, ".step");
  std::string text;
  text.reserve(w.out.size() + 512);
  text += "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('cadkernel export'),'2;1');\n";
  text += fmt::format("FILE_NAME({},'',(''),(''),'cadkernel','cadkernel','');\n", file);
  text += "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n";
  text += w.out;
  text += "ENDSEC;\nEND-ISO-10303-21;\n";
  return text;
}

}  // namespace cadkernel::io::step
