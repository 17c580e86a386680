// Putting content into the renderer: scene meshes with pick ids, instance slots, line groups and pictures.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

#include "base/hash.hpp"
#include "base/panic.hpp"
#include "layouts.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/tokens.hpp"
#include "matrix.hpp"
#include "ombric_render/renderer.hpp"

namespace ombric_render {

namespace {

using ombric_core::scene::F3;
using ombric_core::scene::Range;

// Turns scenes, line groups and pictures into the GPU buffers, textures and bind groups that the
// renderer draws from. A scene becomes a mesh of welded vertices carrying pick ids, plus a
// bounding box per face and edge; draw items then become fixed-stride slots in one instance
// buffer, with slot 0 kept for the identity. Positions and transforms are made relative to the
// renderer's origin in double precision before they are narrowed to float. Since instances,
// preview and overlay slots, lines and pictures all read that origin when written, it must be set
// first, and they need writing again after it changes.
struct FaceVertex {
  F3 position;
  F3 normal;
  F3 colour;
  std::uint32_t id;
};
// Vertices are uploaded as raw bytes, so the struct must match the stride of the pipeline layout
// exactly.
static_assert(sizeof(FaceVertex) == FACE_VERTEX_SIZE);

struct EdgeVertex {
  F3 position;
  // Scene edges carry their number with EDGE_BIT; free lines from line_groups carry 0.
  std::uint32_t id;
};
static_assert(sizeof(EdgeVertex) == EDGE_VERTEX_SIZE);

struct PictureVertex {
  F3 position;
  std::array<float, 2> uv;
  float opacity;
};
static_assert(sizeof(PictureVertex) == PICTURE_VERTEX_SIZE);

constexpr std::uint32_t VERTEX_USAGE = gpu::USAGE_VERTEX | gpu::USAGE_COPY_DST;

// An empty list gives no buffer at all, so callers may dereference the result only when they know
// there is a vertex.
template <class V>
std::optional<VertexBuf> vertex_buf(const gpu::Device& device, const char* label, const std::vector<V>& vs) {
  if (vs.empty()) return std::nullopt;
  return VertexBuf{device.create_buffer(label, vs.size() * sizeof(V), VERTEX_USAGE, std::as_bytes(std::span(vs))),
                   static_cast<std::uint32_t>(vs.size()), std::nullopt};
}

// Vertices equal in every bit are kept once, and each vertex given is named by its index in the order given:
// drawn through the indices, shared corners are shaded once and every triangle gets the same bits.
template <class V>
class Welded {
 public:
  static_assert(sizeof(V) % sizeof(std::uint32_t) == 0);

  // The table never grows, so n must bound the distinct vertices pushed: at no more than half
  // full, each probe reaches a match or a free slot. For n = 100 there are 256 slots and the shift
  // is 56, leaving the top 8 bits of a hash as the slot.
  explicit Welded(std::size_t n)
      : slots_(std::bit_ceil(std::max<std::size_t>(2 * n, 16)), EMPTY),
        shift_(64 - std::countr_zero(slots_.size())) {
    indices.reserve(n);
  }

  void push(const V& v) {
    // Works as a wrap-around because the slot count is a power of two.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slot_of(v);; at = (at + 1) & mask) {
      const std::uint32_t k = slots_[at];
      if (k == EMPTY) {
        // The size is read before the vertex is appended, so it is the index the vertex is about
        // to get.
        slots_[at] = static_cast<std::uint32_t>(vertices.size());
        indices.push_back(slots_[at]);
        vertices.push_back(v);
        return;
      }
      // Comparing bytes rather than floats keeps 0.0 and -0.0 apart and lets a NaN match its own
      // bit pattern.
      if (std::memcmp(&vertices[k], &v, sizeof(V)) == 0) {
        indices.push_back(k);
        return;
      }
    }
  }

  // The buffer of the vertices, indexed when any was shared.
  std::optional<VertexBuf> upload(const gpu::Device& device, const char* label) const {
    // Equal sizes mean no push found a match, so the indices would just count 0, 1, 2 and are left
    // out. Two empty lists also end here and give no buffer.
    if (vertices.size() == indices.size()) return vertex_buf(device, label, vertices);
    std::optional<VertexBuf> b = vertex_buf(device, label, vertices);
    // The count is in corners pushed, not in stored vertices, so spans of corners select the same
    // triangles whether or not the buffer is indexed.
    b->count = static_cast<std::uint32_t>(indices.size());
    b->indices = device.create_buffer(label, indices.size() * sizeof(std::uint32_t),
                                      gpu::USAGE_INDEX | gpu::USAGE_COPY_DST, std::as_bytes(std::span(indices)));
    return b;
  }

  std::vector<V> vertices;
  std::vector<std::uint32_t> indices;

 private:
  // Zero cannot mark a free slot, as it is the index of the first vertex.
  static constexpr std::uint32_t EMPTY = 0xffffffffu;

  std::size_t slot_of(const V& v) const {
    std::array<std::uint32_t, sizeof(V) / sizeof(std::uint32_t)> words;
    std::memcpy(words.data(), &v, sizeof(V));
    std::size_t h = 0;
    for (const std::uint32_t w : words) h = base::hash_combine(h, w);
    // The high bits of a Fibonacci product spread hashes whose low bits agree.
    return static_cast<std::size_t>((std::uint64_t{h} * 0x9e3779b97f4a7c15ull) >> shift_);
  }

  std::vector<std::uint32_t> slots_;
  // Declared after slots_ because its initialiser reads the size of that table.
  int shift_;
};

// Span over [r.first, r.end) of `points` (clamped to the points there are).
SpanBox span_box(Range r, const std::vector<F3>& points) {
  // The span keeps the range as given; only the loop is clamped. A range without points leaves the
  // box at its initial bounds.
  SpanBox s{r.first, r.end};
  const std::uint32_t end = std::min<std::uint64_t>(r.end, points.size());
  for (std::uint32_t i = r.first; i < end; ++i) {
    for (int k = 0; k < 3; ++k) {
      s.min[k] = std::min(s.min[k], points[i][k]);
      s.max[k] = std::max(s.max[k], points[i][k]);
    }
  }
  return s;
}

// Subtracting in double keeps small offsets far from zero: 100000000.25 less 100000000 gives 0.25,
// which would be lost if both were narrowed first.
F3 relative(const std::array<double, 3>& p, const cadkernel::math::Vec3& o) {
  return {static_cast<float>(p[0] - o.x), static_cast<float>(p[1] - o.y), static_cast<float>(p[2] - o.z)};
}

using M4 = std::array<double, 16>;

using matrix::multiply;

Mat4f to_f32(const M4& m) {
  Mat4f out{};
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
  return out;
}

// The rotation of a scale-rotation-translation matrix, through its unit quaternion.
Mat4f rotation_of(const M4& m) {
  std::array<std::array<double, 3>, 3> col{};
  for (int c = 0; c < 3; ++c) {
    const double len = std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
    // Dividing by the column's length removes the scale; a column of length zero stays zero
    // instead of becoming NaN.
    for (int r = 0; r < 3; ++r) col[c][r] = len > 0.0 ? m[c * 4 + r] / len : 0.0;
  }
  const double det = col[0][0] * (col[1][1] * col[2][2] - col[2][1] * col[1][2]) -
                     col[1][0] * (col[0][1] * col[2][2] - col[2][1] * col[0][2]) +
                     col[2][0] * (col[0][1] * col[1][2] - col[1][1] * col[0][2]);
  // A mirror is carried by the scale: the first axis flips.
  if (det < 0.0) {
    for (double& v : col[0]) v = -v;
  }
  // Element (row r, column c) is col[c][r].
  const double m00 = col[0][0], m11 = col[1][1], m22 = col[2][2];
  double x, y, z, w;
  const double trace = m00 + m11 + m22;
  // The branches pick the largest of w, x, y and z to divide by, keeping s away from zero. A half
  // turn about x has diagonal 1, -1, -1 and trace -1: the first formula would divide by 0, while
  // the x branch has s = 4 and gives x = 1, w = 0.
  if (trace > 0.0) {
    const double s = 2.0 * std::sqrt(1.0 + trace);
    w = 0.25 * s;
    x = (col[1][2] - col[2][1]) / s;
    y = (col[2][0] - col[0][2]) / s;
    z = (col[0][1] - col[1][0]) / s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = 2.0 * std::sqrt(1.0 + m00 - m11 - m22);
    w = (col[1][2] - col[2][1]) / s;
    x = 0.25 * s;
    y = (col[1][0] + col[0][1]) / s;
    z = (col[2][0] + col[0][2]) / s;
  } else if (m11 > m22) {
    const double s = 2.0 * std::sqrt(1.0 + m11 - m00 - m22);
    w = (col[2][0] - col[0][2]) / s;
    x = (col[1][0] + col[0][1]) / s;
    y = 0.25 * s;
    z = (col[2][1] + col[1][2]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m22 - m00 - m11);
    w = (col[0][1] - col[1][0]) / s;
    x = (col[2][0] + col[0][2]) / s;
    y = (col[2][1] + col[1][2]) / s;
    z = 0.25 * s;
  }
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  // Written as a negation so that a NaN length is caught too; such input falls back to no
  // rotation.
  if (!(n > 0.0) || !std::isfinite(n)) {
    x = y = z = 0.0;
    w = 1.0;
  } else {
    x /= n, y /= n, z /= n, w /= n;
  }
  // Listed column by column. Going through a unit quaternion makes this a pure rotation even when
  // the input columns were not quite perpendicular.
  const M4 r{1 - 2 * (y * y + z * z),
             2 * (x * y + w * z),
             2 * (x * z - w * y),
             0,
             2 * (x * y - w * z),
             1 - 2 * (x * x + z * z),
             2 * (y * z + w * x),
             0,
             2 * (x * z + w * y),
             2 * (y * z - w * x),
             1 - 2 * (x * x + y * y),
             0,
             0,
             0,
             0,
             1};
  return to_f32(r);
}

}  // namespace

// Derives an edge colour that stands out from the tint, taking and returning linear channels but
// working in Lab.
std::array<float, 3> tint_edge_colour(const std::array<float, 3>& tint) {
  using ombric_core::tokens::Rgba8;
  const Rgba8 c{ombric_core::tokens::srgb_byte(tint[0]), ombric_core::tokens::srgb_byte(tint[1]),
                ombric_core::tokens::srgb_byte(tint[2]), 255};
  ombric_core::tokens::Lab lab = c.lab();
  // Darkens by 45 unless that would fall below 10, and then lightens by 40 instead: lightness 70
  // becomes 25, while 50 becomes 90.
  lab.l = lab.l - 45.0 >= 10.0 ? lab.l - 45.0 : lab.l + 40.0;
  // Scaling a and b alike mutes the colour without turning its hue.
  lab.a *= 0.6;
  lab.b *= 0.6;
  const Rgba8 e = Rgba8::from_lab(lab, 255);
  return {static_cast<float>(ombric_core::tokens::linear_of(e.r)),
          static_cast<float>(ombric_core::tokens::linear_of(e.g)),
          static_cast<float>(ombric_core::tokens::linear_of(e.b))};
}

Item Item::identity() {
  Item i;
  i.model = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  i.rot = i.model;
  i.clip = 1;
  return i;
}

// Read from right to left: mesh coordinates go to world by the mesh origin, through the item's
// transform, then back by o. With an identity transform, a mesh origin at x = 1000 and o at x =
// 990, the translation left is 10, so the large parts cancel before narrowing.
std::array<double, 16> origin_relative(const std::array<double, 16>& transform, cadkernel::math::Vec3 mesh_origin,
                                       cadkernel::math::Vec3 o) {
  const M4 shift{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -o.x, -o.y, -o.z, 1};
  const M4 from_mesh{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, mesh_origin.x, mesh_origin.y, mesh_origin.z, 1};
  return multiply(shift, multiply(transform, from_mesh));
}

// One slot more than n is needed for the identity, so a capacity equal to n does not fit. Growth
// goes to the next power of two above n, 5 giving 8 and 8 giving 16; the capacity is never
// reduced.
std::uint32_t instance_slots_for(std::size_t n, std::uint32_t capacity) {
  if (n < capacity) return capacity;
  // From here on the doubled size would be 2^32, which does not fit the 32-bit result.
  if (n >= (std::size_t{1} << 31)) base::panic("too many draw items");
  return static_cast<std::uint32_t>(std::bit_floor(n) << 1);
}

GpuMesh Renderer::gpu_mesh(const gpu::Device& device, const ombric_core::scene::Scene& scene) const {
  GpuMesh m;
  m.origin = scene.origin;
  // The shortest of the three arrays bounds the corners, so no attribute is read past its end.
  const std::size_t corners =
      std::min({scene.corner_positions.size(), scene.corner_normals.size(), scene.corner_colours.size()});
  Welded<FaceVertex> faces(corners);
  m.face_spans.reserve(scene.face_ranges.size());
  std::uint32_t n = 0;
  for (const Range r : scene.face_ranges) {
    ++n;
    // Numbers start at 1 and the flag bits are masked off, so the kind is told by the bit alone.
    // As the id is part of the vertex, corners weld only within one face, never across a border
    // between two.
    const std::uint32_t id = (n & ~(FACE_BIT | EDGE_BIT)) | FACE_BIT;
    for (std::uint64_t i = r.first; i < r.end && i < corners; ++i) {
      faces.push({scene.corner_positions[i], scene.corner_normals[i], scene.corner_colours[i], id});
    }
    // The span indexes the corners in the order pushed, which holds while the ranges follow one
    // another from 0.
    m.face_spans.push_back(span_box(r, scene.corner_positions));
  }
  Welded<EdgeVertex> edges(scene.edge_points.size());
  m.edge_spans.reserve(scene.edge_ranges.size());
  // Edges are numbered from 1 again; EDGE_BIT tells them from faces of the same number.
  n = 0;
  for (const Range r : scene.edge_ranges) {
    ++n;
    const std::uint32_t id = (n & ~(FACE_BIT | EDGE_BIT)) | EDGE_BIT;
    for (std::uint64_t i = r.first; i < r.end && i < scene.edge_points.size(); ++i) {
      edges.push({scene.edge_points[i], id});
    }
    m.edge_spans.push_back(span_box(r, scene.edge_points));
  }
  m.faces = faces.upload(device, "faces");
  m.edges = edges.upload(device, "edges");
  return m;
}

void Renderer::upload_instanced(const gpu::Device& device, const gpu::Device& queue,
                                std::span<const ombric_core::scene::Scene> scenes, std::vector<DrawItem> new_items,
                                cadkernel::math::Vec3 new_origin) {
  std::vector<GpuMesh> list;
  list.reserve(scenes.size());
  for (const ombric_core::scene::Scene& s : scenes) list.push_back(gpu_mesh(device, s));
  // Meshes and origin are replaced before set_instances, which reads both to place each item.
  meshes = std::move(list);
  origin = new_origin;
  set_instances(queue, std::move(new_items));
}

// Rewrites every slot: the identity goes to slot 0 and item i to slot i + 1, so draws must offset
// by (i + 1) * instance_stride.
void Renderer::set_instances(const gpu::Device& queue, std::vector<DrawItem> new_items) {
  // On GL the queue is the device: a list that does not fit grows the buffer here too.
  const std::uint32_t slots = instance_slots_for(new_items.size(), instance_capacity);
  if (slots != instance_capacity) {
    instance_capacity = slots;
    // Buffer and bind group are replaced together, since the group refers to the buffer. Old
    // contents need no copy because the whole block is written below.
    std::tie(instances, instances_group) = layouts::instance_slots(queue, instance_layout, slots, instance_stride);
  }
  std::vector<std::byte> block((new_items.size() + 1) * instance_stride);
  auto put = [&](std::size_t slot, const Item& item) {
    std::memcpy(block.data() + slot * instance_stride, &item, sizeof(Item));
  };
  put(0, Item::identity());
  for (std::size_t i = 0; i < new_items.size(); ++i) {
    const DrawItem& d = new_items[i];
    // An item naming a mesh that is not there is placed as if its mesh origin were zero.
    const M4 model =
        origin_relative(d.transform, d.mesh < meshes.size() ? meshes[d.mesh].origin : cadkernel::math::Vec3{}, origin);
    Item item;
    item.model = to_f32(model);
    item.rot = rotation_of(model);
    item.face_base = d.face_base;
    item.edge_base = d.edge_base;
    item.clip = d.clip;
    item.ghost = d.ghost;
    if (d.tint) {
      const auto& t = *d.tint;
      const auto e = tint_edge_colour(t);
      item.tint = {t[0], t[1], t[2], 1.0f};
      item.edge = {e[0], e[1], e[2], 1.0f};
    }
    put(i + 1, item);
  }
  queue.write_buffer(instances, 0, block);
  // Moved only now, as the loop above still reads the list.
  items = std::move(new_items);
  // Pick keys carry this number, so one made for the earlier items differs from one made now.
  ++generation;
}

void Renderer::write_mesh_slots(const gpu::Device& queue) const {
  const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // This order fixes the slots: previews take 0 and 1, overlays 2 and 3.
  const std::array<const std::optional<GpuMesh>*, MESH_SLOTS> meshes_of = {&previews[0], &previews[1], &overlays[0],
                                                                           &overlays[1]};
  for (std::size_t k = 0; k < MESH_SLOTS; ++k) {
    if (!*meshes_of[k]) continue;
    Item item = Item::identity();
    // Only the translation differs from the identity, so the rotation already in the item stays
    // right.
    item.model = to_f32(origin_relative(identity, (*meshes_of[k])->origin, origin));
    queue.write_buffer(mesh_instances, k * instance_stride, std::as_bytes(std::span(&item, 1)));
  }
}

std::vector<LineSet> Renderer::line_groups(const gpu::Device& device, std::span<const LineGroup> groups) const {
  std::vector<LineSet> out;
  out.reserve(groups.size());
  for (const LineGroup& g : groups) {
    LineSet set;
    set.style_buffer =
        device.create_buffer("line style", sizeof(Rgbaf), gpu::USAGE_UNIFORM, std::as_bytes(std::span(g.colour)));
    set.style = layouts::uniform_group(device, uniform_layout, set.style_buffer);
    // Two vertices per segment, without welding. A group with no segments gets no line buffer but
    // still keeps its place in the result.
    std::vector<EdgeVertex> vs;
    vs.reserve(g.segments.size() * 2);
    for (const LineSegment& s : g.segments) {
      vs.push_back({relative(s.a, origin), 0});
      vs.push_back({relative(s.b, origin), 0});
    }
    set.lines = vertex_buf(device, "lines", vs);
    out.push_back(std::move(set));
  }
  return out;
}

void Renderer::upload_lines(const gpu::Device& device, std::span<const LineGroup> groups) {
  // The new sets are complete before the old ones are dropped, and they replace them all rather
  // than adding.
  lines = line_groups(device, groups);
}
void Renderer::clear_lines() { lines.clear(); }
void Renderer::upload_grid(const gpu::Device& device, std::span<const LineGroup> groups) {
  grid = line_groups(device, groups);
}
void Renderer::clear_grid() { grid.clear(); }

bool Renderer::has_picture(std::string_view id) const { return pictures.find(id) != pictures.end(); }

void Renderer::upload_pictures(const gpu::Device& device, const gpu::Device& queue,
                               std::span<const PlanePicture> list) {
  (void)queue;
  for (const PlanePicture& p : list) {
    // A texture is made once per id, so new pixels under a known id are not uploaded. Zero sizes
    // are turned away before the width is used as a divisor.
    if (has_picture(p.id) || !p.pixels || p.width == 0 || p.height == 0) continue;
    // The division comes first to bound the product, which then cannot overflow 64 bits. The exact
    // test catches leftovers: for 2 by 3 pixels, 25 bytes pass the rounded division but are not
    // 24.
    if (p.pixels->size() / 4 / p.width != p.height || p.pixels->size() != std::uint64_t{p.width} * p.height * 4) {
      continue;
    }
    PictureTexture t;
    t.texture = device.create_texture(
        {"picture", p.width, p.height, 1, gpu::Format::Rgba8Srgb, gpu::USAGE_COPY_DST | gpu::USAGE_TEXTURE_BINDING},
        std::as_bytes(std::span(*p.pixels)));
    t.group = device.create_bind_group(
        "picture", picture_layout,
        {{1, gpu::BindingKind::Texture, {}, t.texture.gl.get()}, {2, gpu::BindingKind::Sampler, {}, sampler.gl.get()}});
    pictures.emplace(p.id, std::move(t));
  }
  // Quads are rebuilt from the whole list on each call, so position and opacity follow it, while
  // textures of ids no longer listed stay.
  picture_quads.clear();
  for (const PlanePicture& p : list) {
    if (!has_picture(p.id)) continue;
    // NaN is handled apart because clamp would let it through.
    const float opacity = std::isnan(p.opacity) ? 0.0f : std::clamp(p.opacity, 0.0f, 1.0f);
    auto v = [&](int c, float u, float w) { return PictureVertex{relative(p.corners[c], origin), {u, w}, opacity}; };
    // Two triangles, corners 0 1 2 and 0 2 3, with the second texture coordinate 1 at corners 0
    // and 1 and 0 at corners 2 and 3.
    const std::vector<PictureVertex> vs{v(0, 0, 1), v(1, 1, 1), v(2, 1, 0), v(0, 0, 1), v(2, 1, 0), v(3, 0, 0)};
    picture_quads.push_back({p.id, *vertex_buf(device, "picture", vs)});
  }
}

}  // namespace ombric_render
