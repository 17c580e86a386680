// The scene painter: lit faces back to front through the partition tree, feathered edges and highlights,
// the wireframe, the sketch grid and the plane chips, all in one mesh.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "base/hash.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/datum_paint.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/plane_chips.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::renderer {
namespace {

namespace sel = ombric_core::selection;
using sel::item::Item;
using P3 = std::array<double, 3>;

// Keeps divisors above zero and sets the smallest squared length that line still draws.
constexpr float PAINT_EPS = 1.1920929e-7f;
// Tangent of 15 degrees, half of the 30 degree vertical view angle that Projector uses.
constexpr double TAN15 = 0.2679492;

double dot3(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P3 sub3(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 of_f3(scene::F3 p) { return {p[0], p[1], p[2]}; }

template <class T>
bool holds(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Clamps before rounding half up, so highlights that push a channel past 1 saturate instead of
// wrapping: 0.5 gives 128 and 1.2 gives 255.
std::uint8_t byte_of(double unit) {
  const double c = std::clamp(unit, 0.0, 1.0) * 255.0;
  return static_cast<std::uint8_t>(std::floor(c + 0.5));
}

// Scales alpha together with the colour, as a premultiplied colour requires when it fades.
Rgba8 scaled(Rgba8 c, float f) {
  const auto m = [f](std::uint8_t v) { return byte_of(v / 255.0 * f); };
  return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// A lit vertex colour: the base shaded by `amount`, then the tint over it; premultiplied by the base's alpha.
Rgba8 lit_colour(Colour base, double intensity, double high, double rim, double amount,
                 const std::optional<Colour>& tint) {
  double ch[3] = {base.r / 255.0, base.g / 255.0, base.b / 255.0};
  const double t[3] = {tint ? tint->r / 255.0 : 0, tint ? tint->g / 255.0 : 0, tint ? tint->b / 255.0 : 0};
  std::uint8_t out[3];
  for (int i = 0; i < 3; ++i) {
    const double shaded = ch[i] * intensity + high + rim;
    // An amount of 0 keeps the flat base and 1 gives full shading. With a base of 0.5, a shaded
    // value of 0.7 and an amount of 0.35 the channel becomes 0.57.
    double v = ch[i] + amount * (shaded - ch[i]);
    // The tint's alpha is its weight over the shaded colour; the result's opacity still comes from
    // the base alone.
    if (tint) v = v + (t[i] - v) * tint->a / 255.0;
    out[i] = byte_of(v);
  }
  return premultiplied({out[0], out[1], out[2], base.a});
}

// How a polygon is coloured: the base, how strongly the lighting acts on it, and a highlight tint
// laid over the lit colour.
struct PolyPaint {
  Colour base;
  double amount = 1;
  std::optional<Colour> tint;
};

}  // namespace

// ---- the cache of moved parts ----

namespace {

// Hashes the parts of the model that stand for its content in the moved_by cache. Lengths go in
// ahead of strings and lists so that adjacent items cannot run together, as "ab", "c" and "a",
// "bc" otherwise would. Numbers are hashed by their bits, so the slightest change gives a new key.
// A new model field that affects moved_by must be added here, or stale results will be returned.
std::uint64_t model_content_key(const model::Model& m) {
  base::SipHash13 h;
  h.u64(reinterpret_cast<std::uintptr_t>(m.builder));
  h.u64(m.rollback);
  h.u64(m.params.size());
  for (const auto& p : m.params) {
    h.u64(p.name.size());
    h.bytes(p.name.data(), p.name.size());
    h.u64(std::bit_cast<std::uint64_t>(p.value));
    h.u64(std::bit_cast<std::uint64_t>(p.min));
    h.u64(std::bit_cast<std::uint64_t>(p.max));
  }
  h.u64(m.features.size());
  for (const auto& f : m.features) {
    h.u8(static_cast<std::uint8_t>(f.kind));
    h.u8(static_cast<std::uint8_t>(f.state));
    h.u64(f.parts.size());
    for (std::size_t p : f.parts) h.u64(p);
    h.u64(f.values.size());
    for (const auto& [k, v] : f.values) {
      h.u64(k.size());
      h.bytes(k.data(), k.size());
      h.u64(std::bit_cast<std::uint64_t>(v));
    }
  }
  return h.finish();
}

struct MovedEntry {
  std::uint64_t key = 0;
  std::string name;
  std::vector<std::size_t> parts;
};

// Cache and counter exist once per thread, so they need no lock, and results are not shared
// between threads.
thread_local std::vector<MovedEntry> moved_cache;
thread_local std::uint64_t moved_count = 0;
constexpr std::size_t MOVED_CACHE_SIZE = 16;

}  // namespace

// Returns a copy of the parts, from the cache when both the content key and the name match. The
// key is recomputed on each call, so an edited model misses the cache without being announced.
std::vector<std::size_t> moved_by_cached(const model::Model& model, std::string_view name) {
  const std::uint64_t key = model_content_key(model);
  for (const auto& e : moved_cache) {
    if (e.key == key && e.name == name) return e.parts;
  }
  ++moved_count;
  MovedEntry e{key, std::string(name), model.moved_by(name)};
  // At 16 entries the oldest one goes. A hit does not move its entry, so age counts from insertion
  // and not from last use.
  if (moved_cache.size() >= MOVED_CACHE_SIZE) moved_cache.erase(moved_cache.begin());
  moved_cache.push_back(e);
  return e.parts;
}

// Counts cache misses on the calling thread since the thread began.
std::uint64_t moved_by_computations() { return moved_count; }

// ---- marks ----

void Lit::add(const state::document::Document& document, const Item& item) {
  const model::Model& m = document.model;
  // Part indices are checked against this count, so picks on parts that no longer exist add no
  // mark. Tags and indices are also checked against 32 bits before being narrowed, since a
  // truncated number could mark something else.
  const std::uint64_t n_parts = m.parts.size();
  if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
    if (const auto* f = std::get_if<sel::Pick::Face>(&pick->pick.value)) {
      if (f->face.feature < n_parts && f->face.tag <= 0xFFFFFFFFull)
        faces.emplace_back(static_cast<std::uint32_t>(f->face.feature), static_cast<std::uint32_t>(f->face.tag));
    } else if (const auto* e = std::get_if<sel::Pick::Edge>(&pick->pick.value)) {
      const auto& a = e->edge.faces[0];
      // An edge is marked only when both its faces belong to the same part; the first face's tag
      // then serves as the edge's id.
      if (a.feature == e->edge.faces[1].feature && a.feature < n_parts && a.tag <= 0xFFFFFFFFull)
        edges.emplace_back(static_cast<std::uint32_t>(a.feature), static_cast<std::uint32_t>(a.tag));
    }
  } else if (const auto* p = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* s = std::get_if<sel::item::PlaneItem::Standard>(&p->plane.value)) {
      if (const auto k = scene::plane_of_item(static_cast<std::uint8_t>(s->plane.value))) planes.push_back(*k);
    }
  } else if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
    // A feature marks the parts it lists, and an id past the end of the feature list marks
    // nothing.
    if (f->id < m.features.size()) {
      for (std::size_t part : m.features[f->id].parts)
        if (part <= 0xFFFFFFFFull) parts.push_back(static_cast<std::uint32_t>(part));
    }
  } else if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    if (b->key.feature < n_parts) parts.push_back(static_cast<std::uint32_t>(b->key.feature));
  } else if (const auto* q = std::get_if<Item::Parameter>(&item.value)) {
    const bool known = std::any_of(m.params.begin(), m.params.end(), [&](const auto& x) { return x.name == q->name; });
    // Unknown names stop here, before they could cost a computation and push a useful entry out of
    // the cache.
    if (!known) return;
    for (std::size_t part : moved_by_cached(m, q->name))
      if (part <= 0xFFFFFFFFull) parts.push_back(static_cast<std::uint32_t>(part));
  }
}

// Selected parameters count as lit, not picked, because they point at the parts they move. The
// hovered item is lit too, so an item both selected and hovered is in both sets, and look_of then
// lets the picked tint win.
Marks Marks::of(const state::document::Document& document) {
  Marks out;
  for (const Item& item : document.selection) {
    (std::holds_alternative<Item::Parameter>(item.value) ? out.lit : out.picked).add(document, item);
  }
  if (document.hovered) out.lit.add(document, *document.hovered);
  return out;
}

// First whether the part is picked, then whether it is lit.
std::pair<bool, bool> Marks::part(std::uint32_t p) const { return {holds(picked.parts, p), holds(lit.parts, p)}; }

// ---- projection ----

Projector::Projector(const nav::Camera& camera, const layout::Rect& rect) {
  // Builds the view axes from the angles: d points from the target towards the eye, r to the right
  // and u up. With both angles 0, d is (0, -1, 0), r is (1, 0, 0) and u is (0, 0, 1).
  const double a = double(camera.azimuth) * M_PI / 180.0, b = double(camera.elevation) * M_PI / 180.0;
  target = {camera.target.x, camera.target.y, camera.target.z};
  d = {std::sin(a) * std::cos(b), -std::cos(a) * std::cos(b), std::sin(b)};
  r = {std::cos(a), std::sin(a), 0.0};
  u = {-std::sin(a) * std::sin(b), std::cos(a) * std::sin(b), std::cos(b)};
  // The distance at which the camera's height just fills the view: a height of 100 gives 50 /
  // 0.2679492, about 186.6.
  distance = (double(camera.height) / 2.0) / TAN15;
  orthographic = camera.orthographic;
  // In an orthographic view the eye is a direction and not a position, so code that uses it as a
  // point must check the flag first.
  eye = orthographic ? d : P3{target[0] + distance * d[0], target[1] + distance * d[1], target[2] + distance * d[2]};
  // Pixels per world unit at the target's depth; the lower bound on the height avoids a division
  // by zero.
  k = double(rect.height()) / std::max(double(camera.height), double(PAINT_EPS));
  cx = double(rect.x0) + double(rect.width()) / 2.0;
  cy = double(rect.y0) + double(rect.height()) / 2.0;
}

V2 Projector::at(const P3& p, double* depth) const {
  const P3 v = sub3(p, target);
  // Depth relative to the target, positive away from the eye.
  const double z = -dot3(d, v);
  if (depth) *depth = z;
  // Perspective scale, 1 at the target and one half at twice its distance from the eye. The floor
  // keeps the divisor positive for points at or behind the eye, whose screen positions mean
  // little; project uses the depth to refuse them.
  const double s = orthographic ? 1.0 : distance / std::max(distance + z, 0.001 * distance);
  // Screen y grows downwards, hence the minus before the up axis.
  return {static_cast<float>(cx + dot3(r, v) * k * s), static_cast<float>(cy - dot3(u, v) * k * s)};
}

// Tests whether the plane n · p = e shows its front. A perspective view compares the eye's
// position with the plane; an orthographic one compares directions and ignores e.
bool Projector::in_front(const P3& n, double e) const { return orthographic ? 0 < dot3(n, d) : e < dot3(n, eye); }

// ---- lines ----

void line(Mesh& mesh, Rgba8 c, bool round_caps, V2 a, V2 b, float w, float f) {
  // Builds a strip of eight vertices, four across at each end: clear, solid, solid, clear.
  // Interpolation between them gives soft edges without multisampling.
  float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len2 = dx * dx + dy * dy;
  // Drops lines too short to have a direction, and the negated test drops NaN along with them.
  if (!(len2 >= PAINT_EPS) || !std::isfinite(len2)) return;
  const float len = std::sqrt(len2);
  dx /= len;
  dy /= len;
  const V2 s{dy, -dx};
  // Half the solid core. With w = 3.5 and f = 1 it is 1.25, and the fade reaches 2.25, so half
  // strength falls at 1.75, the nominal edge.
  const float h = std::max(w - f, 0.0f) / 2.0f;
  // Thin lines grow by half a feather at both ends, and they get no round caps further down.
  if (w <= 1.0f) {
    a = {a[0] - dx * f / 2, a[1] - dy * f / 2};
    b = {b[0] + dx * f / 2, b[1] + dy * f / 2};
  }
  const Rgba8 clear{0, 0, 0, 0};
  mesh.begin_piece();
  const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
  const float offs[4] = {h + f, h, -h, -(h + f)};
  for (const V2& p : {a, b}) {
    for (int i = 0; i < 4; ++i)
      mesh.vertices.push_back({p[0] + offs[i] * s[0], p[1] + offs[i] * s[1], 0, 0, (i == 0 || i == 3) ? clear : c});
  }
  // Three bands, fade, core and fade, of two triangles each; the second end's vertices sit 4 after
  // the first end's.
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::uint32_t q[6] = {base + i, base + i + 1, base + 4 + i + 1, base + i, base + 4 + i + 1, base + 4 + i};
    mesh.indices.insert(mesh.indices.end(), q, q + 6);
  }
  if (!round_caps || w <= 1.0f) return;
  for (const V2& p : {a, b}) {
    // Each cap is a whole disc with its own piece: a solid twelve-sided core of radius h and a
    // ring that fades to clear at h + f.
    mesh.begin_piece();
    const std::uint32_t centre = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back({p[0], p[1], 0, 0, c});
    for (int k = 0; k < 12; ++k) {
      const double ang = k * M_PI / 6.0;
      const float cx = static_cast<float>(std::cos(ang)), sy = static_cast<float>(std::sin(ang));
      mesh.vertices.push_back({p[0] + h * cx, p[1] + h * sy, 0, 0, c});
      mesh.vertices.push_back({p[0] + (h + f) * cx, p[1] + (h + f) * sy, 0, 0, clear});
    }
    for (std::uint32_t k = 0; k < 12; ++k) {
      const std::uint32_t in0 = centre + 1 + 2 * k, out0 = in0 + 1;
      // The remainder by 12 joins the last sector to the first one.
      const std::uint32_t in1 = centre + 1 + 2 * ((k + 1) % 12), out1 = in1 + 1;
      const std::uint32_t q[9] = {centre, in0, in1, in0, out0, out1, in0, out1, in1};
      mesh.indices.insert(mesh.indices.end(), q, q + 9);
    }
  }
}

void Mesh::clear() {
  vertices.clear();
  indices.clear();
  pieces.clear();
}

// Records where a piece starts. Indices added after it may refer only to vertices added after it,
// because ImGuiPainter::mesh splits batches at these marks and rebases each batch on its own first
// vertex. An empty piece does no harm.
void Mesh::begin_piece() {
  pieces.emplace_back(static_cast<std::uint32_t>(vertices.size()), static_cast<std::uint32_t>(indices.size()));
}

// ---- the painter ----

namespace {

// The parts the scene was built from: the given model's, else the document's.
const std::vector<model::Part>& part_list(const PaintInputs& in) {
  return in.model != nullptr ? in.model->parts : in.document.model.parts;
}

// Working state of a single paint_mesh call. It holds references, so its inputs must outlive it,
// and its methods append to the shared mesh, where a later primitive covers an earlier one.
struct SceneLook {
  const PaintInputs& in;
  const Projector& view;
  float feather;
  Mesh& mesh;
  const layout::Rect& rect;

  const std::vector<model::Part>& parts() const { return part_list(in); }

  bool edge_lit_by_parts(std::uint32_t p) const {
    return holds(in.marks.picked.parts, p) || holds(in.marks.lit.parts, p);
  }

  // True when at least one adjoining plane faces away from the eye. Segments of part faces come
  // from front-facing polygons, so this marks the outline of a rounded shape.
  bool silhouette(const scene::SceneEdge& e) const {
    return std::any_of(e.planes.begin(), e.planes.end(),
                       [&](const auto& pl) { return !view.in_front({pl[0], pl[1], pl[2]}, pl[3]); });
  }

  bool visible_by_kind(const scene::SceneEdge& e) const {
    return e.kind == scene::EdgeKind::Sharp || (e.kind == scene::EdgeKind::Smooth && silhouette(e));
  }

  // The wide rim goes beneath the narrow bright line; round caps on the latter close the joints
  // between segments.
  void highlighted(V2 a, V2 b) {
    line(mesh, premultiplied(in.palette.hot_rim), false, a, b, 3.5f, feather);
    line(mesh, premultiplied(in.palette.hot), true, a, b, 1.5f, feather);
  }

  // The first matching case decides: reference plane, sketching, marked edge, marked part, marked
  // face, and last the plain edge of the display style. Reordering the cases changes which
  // highlight wins.
  void segment(const bsp::Segment& s) {
    if (s.id >= in.scene.edges.size()) return;
    const scene::SceneEdge& e = in.scene.edges[s.id];
    const V2 a = view.at(s.a), b = view.at(s.b);
    const Marks& mk = in.marks;
    if (const auto* plane = std::get_if<scene::RefPlane>(&e.owner)) {
      const scene::RefPlane k = *plane;
      if (holds(mk.picked.planes, k) || holds(mk.lit.planes, k)) highlighted(a, b);
      else line(mesh, premultiplied(in.palette.plane_edge), false, a, b, 1.0f, feather);
      return;
    }
    const std::uint32_t p = std::get<std::uint32_t>(e.owner);
    // While sketching, the model is a quiet backdrop: its edges are softened and marks on parts
    // are ignored.
    if (in.sketching) {
      if (visible_by_kind(e)) line(mesh, sketch_edge, false, a, b, 1.0f, feather);
      return;
    }
    if (e.id && (holds(mk.picked.edges, {p, *e.id}) || holds(mk.lit.edges, {p, *e.id}))) return highlighted(a, b);
    const bool by_kind = visible_by_kind(e);
    if (by_kind && edge_lit_by_parts(p)) return highlighted(a, b);
    const bool face_lit = std::any_of(e.faces.begin(), e.faces.end(), [&](std::uint32_t f) {
      return holds(mk.picked.faces, {p, f}) || holds(mk.lit.faces, {p, f});
    });
    if (face_lit) {
      // True when the edge separates two different faces; an edge inside a single face has the
      // same face on both sides and would show the triangulation if highlighted.
      const bool between = e.faces.size() >= 2 && std::any_of(e.faces.begin(), e.faces.end(),
                                                              [&](std::uint32_t f) { return f != e.faces[0]; });
      if ((e.kind == scene::EdgeKind::Smooth && silhouette(e)) || between) return highlighted(a, b);
    }
    using nav::DisplayStyle;
    const DisplayStyle style = in.camera.style;
    // A part index beyond the list has no colour to look up, so its plain edges are left out.
    if (by_kind && p < parts().size() && (style == DisplayStyle::ShadedEdges || style == DisplayStyle::HiddenLines)) {
      const auto pair = part_colours(in.palette, parts()[p].colour);
      line(mesh, premultiplied(pair.second), false, a, b, 1.0f, feather);
    }
  }

  PolyPaint look_of(const scene::Tag& tag) const {
    const Marks& mk = in.marks;
    if (const auto* plane = std::get_if<scene::RefPlane>(&tag.owner)) {
      const scene::RefPlane k = *plane;
      const Colour base = holds(mk.picked.planes, k) ? in.palette.picked_tint
                          : holds(mk.lit.planes, k)  ? in.palette.lit_tint
                                                     : in.palette.plane_fill;
      // An amount of 0 switches lighting off, so a reference plane looks the same from both sides.
      return {base, 0.0, std::nullopt};
    }
    const std::uint32_t p = std::get<std::uint32_t>(tag.owner);
    const model::PartColour kind = p < parts().size() ? parts()[p].colour : model::PartColour::First;
    if (in.sketching) return {in.palette.sketch_backdrop, 0.35, std::nullopt};
    PolyPaint out{part_colours(in.palette, kind).first, 1.0, std::nullopt};
    // Picked is tested before lit, so a selected part keeps its tint while hovered.
    if (holds(mk.picked.parts, p) || holds(mk.picked.faces, {p, tag.face})) out.tint = in.palette.picked_tint;
    else if (holds(mk.lit.parts, p) || holds(mk.lit.faces, {p, tag.face})) out.tint = in.palette.lit_tint;
    return out;
  }

  Rgba8 shade(std::array<float, 3> nf, bool flip, const PolyPaint& look) const {
    P3 n{nf[0], nf[1], nf[2]};
    if (flip) n = {-n[0], -n[1], -n[2]};
    // The normal in view axes: right, up and towards the eye. The lights are fixed to the camera
    // and turn with it, apart from the small n[2] term, which favours faces looking up in the
    // world. A level normal pointing straight at the eye gets an intensity of about 0.86.
    const double x = dot3(view.r, n), y = dot3(view.u, n), z = dot3(view.d, n);
    const double I = 0.56 + 0.44 * std::max(-0.5503 * x + 0.6003 * y + 0.5803 * z, 0.0) +
                     0.08 * std::max(0.7796 * x - 0.2999 * y + 0.5498 * z, 0.0) + 0.06 * n[2];
    // The 64th and 4th powers by squaring.
    double h = std::max(-0.3095 * x + 0.3377 * y + 0.8889 * z, 0.0);
    for (int k = 0; k < 6; ++k) h *= h;
    // Zero where the surface faces the eye and growing to 1 where it turns away, which brightens
    // the outline slightly.
    double rim = 1.0 - std::max(z, 0.0);
    rim *= rim;
    const double H = 0.06 * h;
    const double R = 0.04 * rim * rim;
    return lit_colour(look.base, I, H, R, look.amount, look.tint);
  }

  // Screen corners of the current polygon, written by project and read by fill, so project must
  // succeed just before fill. Reusing the vector saves an allocation per polygon.
  std::vector<V2> screen;
  Rgba8 sketch_edge{};

  // The polygon's corners on screen; false when one lies behind the eye.
  bool project(const bsp::Poly<scene::Tag>& poly) {
    const std::size_t n = poly.points.size();
    screen.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      double z = 0;
      screen[i] = view.at(poly.points[i], &z);
      // Refuses the whole polygon when a corner comes within 5 percent of the eye distance, where
      // the perspective scale grows without use: at a distance of 200, anything nearer than 10.
      if (!view.orthographic && z < -0.95 * view.distance) return false;
    }
    return true;
  }

  void polygon(const bsp::Poly<scene::Tag>& poly) {
    const bool is_plane = std::holds_alternative<scene::RefPlane>(poly.tag.owner);
    const bool front = view.in_front(poly.normal, poly.d);
    // Part faces are drawn from the front only, while reference planes show both sides.
    if (!is_plane && !front) return;
    if (!project(poly)) return;
    const std::size_t n = poly.points.size();
    const PolyPaint look = look_of(poly.tag);
    // In the wireframe style part faces stay unfilled, but their segments still run so that
    // highlights appear. Edges follow their own fill, and nearer polygons painted later cover
    // them.
    if ((is_plane || in.camera.style != nav::DisplayStyle::Wireframe) && n >= 3) fill(poly, look, !front);
    for (const auto& s : poly.segments) segment(s);
  }

  // A piece of a datum plane, its tag's face the plane's index: filled flat, its share of the outline drawn.
  void datum_piece(const bsp::Poly<scene::Tag>& poly, const DatumQuad& q) {
    if (!project(poly)) return;
    // With an amount of 0 the lighting has no effect, so the side the plane is seen from does not
    // matter.
    if (poly.points.size() >= 3) fill(poly, PolyPaint{q.fill, 0.0, std::nullopt}, false);
    for (const auto& sg : poly.segments) line(mesh, premultiplied(q.edge), false, view.at(sg.a), view.at(sg.b), q.edge_width, feather);
  }

  void fill(const bsp::Poly<scene::Tag>& poly, const PolyPaint& look, bool flip) {
    const std::size_t n = poly.points.size();
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const V2& a = screen[i];
      const V2& b = screen[(i + 1) % n];
      // Twice the signed area; with y down, a positive sum means clockwise on screen. The sign
      // tells outward which side is outside.
      area += double(a[0]) * b[1] - double(b[0]) * a[1];
    }
    area /= 2;
    mesh.begin_piece();
    const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
    // Opaque polygons grow by half a feather so that neighbours overlap and no background shows
    // through the seam. Translucent ones keep their size, since an overlap would blend twice and
    // show as a line.
    const bool widen = look.base.a == 255 && std::abs(area) > PAINT_EPS;
    // Outward normal of the side a → b for this winding (y down).
    const float sign = area > 0 ? 1.0f : -1.0f;
    const auto outward = [&](const V2& a, const V2& b) {
      float ex = b[0] - a[0], ey = b[1] - a[1];
      const float l = std::sqrt(ex * ex + ey * ey);
      if (!(l > 0)) return V2{0, 0};
      return V2{sign * ey / l, -sign * ex / l};
    };
    for (std::size_t i = 0; i < n; ++i) {
      V2 p = screen[i];
      if (widen) {
        const V2 q1 = outward(screen[(i + n - 1) % n], p), q2 = outward(p, screen[(i + 1) % n]);
        const float pq = q1[0] * q2[0] + q1[1] * q2[1];
        // Moves the corner so that both its sides shift by half a feather. At a square corner with
        // outward normals (0, -1) and (1, 0) and a feather of 1, the offset is (0.5, -0.5).
        const float m = (feather / 2) / std::max(1.0f + pq, PAINT_EPS);
        float ox = (q1[0] + q2[0]) * m, oy = (q1[1] + q2[1]) * m;
        const float ol = std::sqrt(ox * ox + oy * oy);
        // At a sharp corner the offset would shoot far out, so its length is capped at one
        // feather.
        if (ol > feather) {
          ox *= feather / ol;
          oy *= feather / ol;
        }
        p = {p[0] + ox, p[1] + oy};
      }
      // Corner normals give smooth shading; a corner without one takes the polygon's own normal.
      const auto& nrm = i < poly.attrs.size() ? poly.attrs[i] : std::array<float, 3>{float(poly.normal[0]),
                                                                                     float(poly.normal[1]),
                                                                                     float(poly.normal[2])};
      mesh.vertices.push_back({p[0], p[1], 0, 0, shade(nrm, flip, look)});
    }
    // A fan from the first corner, n - 2 triangles, which covers the polygon correctly when it is
    // convex.
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
      mesh.indices.push_back(base);
      mesh.indices.push_back(base + i);
      mesh.indices.push_back(base + i + 1);
    }
  }
};

// Weighted brightness of the stored channel values, used to compare contrast against the canvas.
double luminance(Colour c) { return 0.2126 * c.r / 255.0 + 0.7152 * c.g / 255.0 + 0.0722 * c.b / 255.0; }

// The weight t belongs to the first colour: 1 gives a and 0 gives b.
Colour mix(Colour a, Colour b, double t) {
  const auto m = [t](std::uint8_t x, std::uint8_t y) { return byte_of((x * t + y * (1 - t)) / 255.0); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Draws edges straight from the part geometry with no hiding, so lines at the back show through.
void wireframe(SceneLook& look) {
  const PaintInputs& in = look.in;
  const double cl = luminance(in.palette.canvas);
  for (std::size_t p = 0; p < in.scene.geos.size(); ++p) {
    const auto& g = in.scene.geos[p];
    if (!g) continue;
    const auto& parts = part_list(in);
    const bool known = p < parts.size();
    const auto pair = known ? part_colours(in.palette, parts[p].colour)
                            : std::pair<Colour, Colour>{in.palette.ink, in.palette.ink};
    // Of the part's face and edge colours, the one whose brightness differs more from the canvas
    // is used.
    const Colour c = std::abs(luminance(pair.first) - cl) > std::abs(luminance(pair.second) - cl) ? pair.first
                                                                                                  : pair.second;
    const Rgba8 pc = premultiplied(c);
    const auto facing = [&](std::uint32_t t) {
      // A triangle index without data counts as facing away.
      if (t >= g->triangles.size() || t >= g->normals.size()) return false;
      const P3 n = of_f3(g->normals[t]);
      if (look.view.orthographic) return dot3(n, look.view.d) > 0;
      return dot3(n, sub3(look.view.eye, of_f3(g->positions[g->triangles[t][0]]))) > 0;
    };
    for (const auto& e : g->edges) {
      if (e.kind == scene::EdgeKind::Flat) continue;
      if (e.kind == scene::EdgeKind::Smooth) {
        bool any_front = false, any_back = false;
        for (std::uint32_t t : e.triangles) (facing(t) ? any_front : any_back) = true;
        // A smooth edge is drawn where the surface turns from front to back, so one bordered by a
        // single triangle is left out.
        if (!(any_front && any_back)) continue;
      }
      line(look.mesh, pc, false, look.view.at(g->positions[e.a]), look.view.at(g->positions[e.b]), 1.0f,
           look.feather);
    }
  }
}

// Draws marked edges again over the finished faces, so that polygons painted later cannot cover
// them in part.
void highlighted_edges(SceneLook& look) {
  const PaintInputs& in = look.in;
  for (const Lit* set : {&in.marks.picked, &in.marks.lit}) {
    for (const auto& [p, id] : set->edges) {
      if (p >= in.scene.geos.size() || !in.scene.geos[p]) continue;
      const auto& g = *in.scene.geos[p];
      for (const auto& e : g.edges) {
        if (e.id != id) continue;
        const auto& a = g.positions[e.a];
        const auto& b = g.positions[e.b];
        const scene::F3 mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
        // Visibility is tested at the midpoint alone, so an edge is drawn whole or not at all.
        if (pick::hidden(in.scene, in.camera, look.rect, mid)) continue;
        look.highlighted(look.view.at(a), look.view.at(b));
      }
    }
  }
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, and the grid snaps alike on both
// sides of zero.
double round_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

void sketch_grid(SceneLook& look) {
  const auto& sp = look.in.document.sketch_plane;
  const P3 O = of_f3(sp.origin), n = of_f3(sp.normal), up = of_f3(sp.up);
  // The x direction: up × normal.
  const P3 X{up[1] * n[2] - up[2] * n[1], up[2] * n[0] - up[0] * n[2], up[0] * n[1] - up[1] * n[0]};
  // X × n, which for a unit normal and a perpendicular up is the opposite of up.
  const P3 W{X[1] * n[2] - X[2] * n[1], X[2] * n[0] - X[0] * n[2], X[0] * n[1] - X[1] * n[0]};
  const double on = dot3(n, O);
  // The point of the plane nearest the world origin, given a unit normal. Grid coordinates count
  // from here and not from the sketch origin, so lines of parallel sketches line up.
  const P3 P0{on * n[0], on * n[1], on * n[2]};
  const P3 rel = sub3(O, P0);
  // The grid's centre is the sketch origin snapped to a multiple of 10: an offset of 37 gives 40.
  const double cu = round_away(dot3(X, rel) / 10) * 10, cv = round_away(dot3(W, rel) / 10) * 10;
  const auto point = [&](double a, double b) {
    return P3{P0[0] + X[0] * a + W[0] * b, P0[1] + X[1] * a + W[1] * b, P0[2] + X[2] * a + W[2] * b};
  };
  // Minor lines go first so that major lines lie on top where they cross.
  for (int pass = 0; pass < 2; ++pass) {
    const Rgba8 colour = premultiplied(pass == 0 ? look.in.palette.grid_minor : look.in.palette.grid_major);
    for (int fam = 0; fam < 2; ++fam) {
      for (int i = -30; i <= 30; ++i) {
        const double coord = (fam == 0 ? cv : cu) + 10.0 * i;
        // Coordinates are whole multiples of 10 and exact in a double, so comparing the remainder
        // with zero is reliable; 50 and -100 are major, 30 is not.
        const bool major = std::fmod(std::abs(coord), 50.0) == 0.0;
        if (major != (pass == 1)) continue;
        // A line of 600 is cut into 24 pieces of 25, because each line call takes one colour and
        // the fade needs many.
        for (int s = 0; s < 24; ++s) {
          const double t0 = -300 + 25.0 * s, t1 = t0 + 25.0;
          const double mid = (t0 + t1) / 2;
          // Along X for family 0 (fixed v), along W for family 1 (fixed u).
          const double du = fam == 0 ? mid : 10.0 * i, dv = fam == 0 ? 10.0 * i : mid;
          const double rho = std::sqrt(du * du + dv * dv);
          const double t = std::clamp((rho - 135.0) / 165.0, 0.0, 1.0);
          // Full strength up to 135 from the centre, then a smooth fall to nothing at 300;
          // halfway, at 217.5, it is 0.5.
          const double fade = 1.0 - t * t * (3 - 2 * t);
          if (fade <= 0) continue;
          const P3 a = fam == 0 ? point(cu + t0, coord) : point(coord, cv + t0);
          const P3 b = fam == 0 ? point(cu + t1, coord) : point(coord, cv + t1);
          line(look.mesh, scaled(colour, static_cast<float>(fade)), false, look.view.at(a), look.view.at(b), 1.0f,
               look.feather);
        }
      }
    }
  }
}

}  // namespace

namespace {

using Piece = bsp::Poly<scene::Tag>;

// A datum plane as a polygon of the tree's kind, its index in the tag's face, its outline as segments.
Piece datum_poly(const DatumQuad& q, std::uint32_t index) {
  Piece p;
  const auto& c = q.corners;
  const bsp::P3 u{c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
  const bsp::P3 w{c[3][0] - c[0][0], c[3][1] - c[0][1], c[3][2] - c[0][2]};
  bsp::P3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A datum with no area has no normal. The empty polygon returned here is dropped by paint_mesh,
  // which keeps those with three or more points.
  if (!(len > 0.0) || !std::isfinite(len)) return p;
  for (double& v : n) v /= len;
  p.normal = n;
  p.d = n[0] * c[0][0] + n[1] * c[0][1] + n[2] * c[0][2];
  // The owner is a placeholder. What counts is the face, which leads each piece back to its datum
  // after the tree has cut it.
  p.tag = scene::Tag{std::uint32_t{0}, index};
  for (std::size_t k = 0; k < 4; ++k) {
    p.points.push_back(c[k]);
    p.segments.push_back({c[k], c[(k + 1) % 4], 0});
  }
  return p;
}

}  // namespace

void paint_mesh(Mesh& mesh, float pixels_per_point, const layout::Rect& rect, const PaintInputs& in,
                std::span<const DatumQuad> datums) {
  const Projector view(in.camera, rect);
  const float feather = 1.0f / std::max(pixels_per_point, PAINT_EPS);
  SceneLook look{in, view, feather, mesh, rect, {}, {}};
  // Halfway between the plane edge and the canvas, worked out once for the softened edges of the
  // sketch view.
  look.sketch_edge = premultiplied(mix(in.palette.plane_edge, in.palette.canvas, 0.5));
  std::vector<Piece> planes;
  for (std::size_t k = 0; k < datums.size(); ++k) {
    Piece p = datum_poly(datums[k], static_cast<std::uint32_t>(k));
    if (p.points.size() >= 3) planes.push_back(std::move(p));
  }
  // Back to front: the tree's polygons, and the datum planes' pieces (true) cut by the node planes on the way
  // down and painted where they fall.
  std::vector<std::pair<const Piece*, bool>> order;
  // Held by pointer because order stores their addresses; pieces kept by value would move when the
  // vector grows.
  std::vector<std::unique_ptr<Piece>> pieces;
  order.reserve(static_cast<std::size_t>(in.scene.polygon_count) + planes.size());
  const auto keep = [&](std::vector<Piece>& list) {
    for (Piece& p : list) {
      pieces.push_back(std::make_unique<Piece>(std::move(p)));
      order.push_back({pieces.back().get(), true});
    }
  };
  // Nodes with the plane pieces that reach them, and markers for a node's own polygons and the pieces in its
  // plane.
  struct Step {
    // Null stands for a missing subtree that still has datum pieces to paint.
    const bsp::Node<scene::Tag>* node;
    bool marker;
    std::vector<Piece> planes;
  };
  // An explicit stack replaces recursion, so a deep, unbalanced tree cannot exhaust the call
  // stack.
  std::vector<Step> stack;
  if (in.scene.tree) {
    stack.push_back({in.scene.tree.get(), false, std::move(planes)});
  } else {
    // Without a tree there is nothing to sort against, and the datums are painted in the order
    // given.
    keep(planes);
  }
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    if (step.node == nullptr) {
      keep(step.planes);
      continue;
    }
    const bsp::Node<scene::Tag>& node = *step.node;
    if (step.marker) {
      for (const auto& p : node.polys) order.push_back({&p, false});
      keep(step.planes);
      continue;
    }
    std::vector<Piece> front, back, on;
    for (Piece& p : step.planes) {
      // Case 0 lies in the node's plane, 1 in front and 2 behind; a piece crossing the plane is
      // cut, and its halves join the front and back lists.
      switch (bsp::detail::spread(p, node.normal, node.d)) {
        case 0: on.push_back(std::move(p)); break;
        case 1: front.push_back(std::move(p)); break;
        case 2: back.push_back(std::move(p)); break;
        default: bsp::detail::cut(std::move(p), node.normal, node.d, front, back);
      }
    }
    const bool eye_front = view.in_front(node.normal, node.d);
    const auto* near = eye_front ? node.front.get() : node.back.get();
    const auto* far = eye_front ? node.back.get() : node.front.get();
    std::vector<Piece>& near_planes = eye_front ? front : back;
    std::vector<Piece>& far_planes = eye_front ? back : front;
    // The stack hands back the last push first, so near, node, far is pushed to paint far, node,
    // near. Swapping these pushes would let distant faces cover close ones.
    if (near != nullptr || !near_planes.empty()) stack.push_back({near, false, std::move(near_planes)});
    stack.push_back({&node, true, std::move(on)});
    if (far != nullptr || !far_planes.empty()) stack.push_back({far, false, std::move(far_planes)});
  }
  for (const auto& [p, datum] : order) {
    // The flag tells datum pieces from scene polygons, since both use the same tag type with a
    // different meaning for the face.
    if (datum) look.datum_piece(*p, datums[p->tag.face]);
    else look.polygon(*p);
  }
  // These overlays follow the sorted polygons and therefore lie on top. The sketch grid takes the
  // place of the edge highlights while sketching.
  if (in.camera.style == nav::DisplayStyle::Wireframe) wireframe(look);
  if (!in.sketching) highlighted_edges(look);
  if (in.sketching) sketch_grid(look);
}

void paint_mesh(Mesh& mesh, float pixels_per_point, const layout::Rect& rect, const PaintInputs& in) {
  paint_mesh(mesh, pixels_per_point, rect, in, {});
}

std::string_view plane_name(scene::RefPlane kind) { return scene::name_of(kind); }

layout::Rect plane_chip(Painter& painter, const layout::Rect& rect, const Projector& view, const scene::PlaneRect& pr) {
  // The anchor is a fixed corner of the plane's rectangle, placed in its own coordinate plane: z =
  // 0 for Top, y = 0 for Front and x = 0 for the remaining one.
  const scene::F3 anchor = pr.kind == scene::RefPlane::Top     ? scene::F3{pr.ua, pr.vb, 0}
                           : pr.kind == scene::RefPlane::Front ? scene::F3{pr.ua, 0, pr.vb}
                                          : scene::F3{0, pr.ub, pr.vb};
  const V2 at = view.at(anchor);
  const V2 size = painter.text_size(plane_name(pr.kind), PLANE_CHIP);
  // chip_rect pushes the chip back inside the view, so a name stays readable when its corner is
  // off screen.
  return chip_rect(rect, at[0], at[1], size[0]);
}

void plane_chips(Painter& painter, const layout::Rect& rect, const Projector& view,
                 std::span<const scene::PlaneRect> planes, const Marks& marks, const Palette& palette) {
  for (const auto& pr : planes) {
    const std::string_view text = plane_name(pr.kind);
    const bool hot = holds(marks.picked.planes, pr.kind) || holds(marks.lit.planes, pr.kind);
    const V2 size = painter.text_size(text, PLANE_CHIP);
    const layout::Rect chip = plane_chip(painter, rect, view, pr);
    painter.fill_rect(chip, 3, premultiplied(palette.chip_fill));
    if (hot) {
      // The same two touching rings as on the marks' chips, with a corner radius of 3.
      painter.stroke_rect({chip.x0 + 0.5f, chip.y0 + 0.5f, chip.x1 - 0.5f, chip.y1 - 0.5f}, 3, 1.0f,
                          premultiplied(palette.hot_rim));
      painter.stroke_rect({chip.x0 + 1.75f, chip.y0 + 1.75f, chip.x1 - 1.75f, chip.y1 - 1.75f}, 3, 1.5f,
                          premultiplied(palette.hot));
    }
    // The 5 on the left is half of the 10 that chip_rect adds to the text width, which centres the
    // name.
    painter.text(chip.x0 + 5, chip.y0 + (chip.height() - size[1]) / 2, text, PLANE_CHIP,
                 premultiplied(hot ? palette.ink : palette.plane_label));
  }
}

// The scene goes out as one mesh, and the chips follow because they must lie on top. The density
// comes from the painter, so soft edges stay one pixel wide on any display.
void paint(Painter& painter, const layout::Rect& rect, const PaintInputs& in, std::span<const DatumQuad> datums) {
  Mesh mesh;
  paint_mesh(mesh, painter.pixels_per_point(), rect, in, datums);
  painter.mesh(mesh);
  plane_chips(painter, rect, Projector(in.camera, rect), in.scene.planes, in.marks, in.palette);
}

void paint(Painter& painter, const layout::Rect& rect, const PaintInputs& in) { paint(painter, rect, in, {}); }

}  // namespace tarnel_fe::viewport::renderer
