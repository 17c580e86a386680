// The display-mesh record: its key and file name, writing it, and reading it back with every count and
// index checked against the bytes and the mesh before anything is trusted.
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/lightweight.hpp"

namespace ombric_assembly::lightweight {

namespace {

using cadkernel::math::Vec3;
using ombric_part::feature::EdgeRef;
using ombric_part::feature::FaceRef;
using ombric_part::feature::VertexRef;

// The first four bytes of a record; decode refuses anything that starts differently.
constexpr char RECORD_MAGIC[4] = {'O', 'M', 'D', 'M'};
// Least bytes of one item of each array.
constexpr std::size_t NORMALS_MIN = 72;
// Four 32-bit numbers (16), four colour bytes and one reference flag make 21.
constexpr std::size_t SPAN_MIN = 21;
// Body, index and a point count of zero (12), then the reference flag.
constexpr std::size_t EDGE_MIN = 13;
// Two 32-bit numbers (8), a position of three doubles (24) and the reference flag.
constexpr std::size_t MARK_MIN = 33;

// Appends values lowest byte first, whatever the machine's own byte order. The read functions
// below must take the same fields in the same order.
struct RecordWriter {
  std::vector<std::uint8_t> out;

  void u8(std::uint8_t v) { out.push_back(v); }
  // Takes 64 bits so that sizes can be passed directly, but writes only the low four bytes, so
  // counts and indices must fit in 32 bits. 258 is written as 2, 1, 0, 0.
  void u32(std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Stores the bit pattern, so a double comes back exactly as it was.
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  void vec(Vec3 v) {
    f64(v.x);
    f64(v.y);
    f64(v.z);
  }
  // Takes 1 byte without a point and 25 with one.
  void hint(const std::optional<Vec3>& h) {
    u8(h ? 1 : 0);
    if (h) vec(*h);
  }
  void face_ref(const FaceRef& f) {
    u64(f.feature);
    u64(f.tag);
    hint(f.hint);
  }
};

// Separate statements fix the reading order as x, y, z, which the arguments of one function call
// would not.
std::optional<Vec3> read_vec(Reader& r) {
  const auto x = r.f64();
  const auto y = r.f64();
  const auto z = r.f64();
  if (!x || !y || !z) return std::nullopt;
  return Vec3{*x, *y, *z};
}

// A hint flag and, when set, its point: none when the flag is bad or the point runs short.
std::optional<std::optional<Vec3>> read_hint(Reader& r) {
  const auto present = r.flag();
  if (!present) return std::nullopt;
  // The outer optional says whether reading worked, the inner one whether there is a hint. A
  // missing hint is a valid result, not a failure.
  if (!*present) return std::optional<Vec3>{};
  const auto v = read_vec(r);
  if (!v) return std::nullopt;
  return std::optional<Vec3>{*v};
}

std::optional<FaceRef> read_face_ref(Reader& r) {
  const auto feature = r.u64();
  const auto tag = r.u64();
  if (!feature || !tag) return std::nullopt;
  const auto hint = read_hint(r);
  if (!hint) return std::nullopt;
  return FaceRef{*feature, *tag, *hint};
}

// Reads exactly N faces or fails. The record holds no count for them, because an edge has two and
// a vertex three by type.
template <std::size_t N>
std::optional<std::array<FaceRef, N>> read_faces(Reader& r) {
  std::array<FaceRef, N> faces;
  for (auto& f : faces) {
    auto one = read_face_ref(r);
    if (!one) return std::nullopt;
    f = std::move(*one);
  }
  return faces;
}

// A reference flag and, when set, what read_ref reads.
template <class T, class F>
std::optional<std::optional<T>> optional_ref(Reader& r, F&& read_ref) {
  const auto present = r.flag();
  if (!present) return std::nullopt;
  // An absent reference is valid and takes only its flag byte.
  if (!*present) return std::optional<T>{};
  auto ref = read_ref(r);
  if (!ref) return std::nullopt;
  return std::optional<T>{std::move(*ref)};
}

std::optional<EdgeRef> read_edge_ref(Reader& r) {
  auto faces = read_faces<2>(r);
  if (!faces) return std::nullopt;
  const auto hint = read_hint(r);
  if (!hint) return std::nullopt;
  return EdgeRef{*faces, *hint};
}

std::optional<VertexRef> read_vertex_ref(Reader& r) {
  auto faces = read_faces<3>(r);
  if (!faces) return std::nullopt;
  const auto hint = read_hint(r);
  if (!hint) return std::nullopt;
  return VertexRef{*faces, *hint};
}

std::optional<ombric_part::display::FacePatch> read_span(Reader& r) {
  const auto body = r.u32();
  const auto face = r.u32();
  const auto first = r.u32();
  const auto end = r.u32();
  if (!body || !face || !first || !end) return std::nullopt;
  // The colour bytes are read even without a colour, since encode writes zeros there. Skipping
  // them would shift everything that follows.
  const auto tag = r.u8();
  const auto red = r.u8();
  const auto green = r.u8();
  const auto blue = r.u8();
  if (!tag || !red || !green || !blue) return std::nullopt;
  auto ref = optional_ref<FaceRef>(r, read_face_ref);
  if (!ref) return std::nullopt;
  std::optional<ombric_part::part::Rgb> color;
  if (*tag == 1) color = ombric_part::part::Rgb{*red, *green, *blue};
  return ombric_part::display::FacePatch{std::move(*ref), *body, *face, *first, *end, color};
}

std::optional<ombric_part::display::EdgeLine> read_edge(Reader& r) {
  const auto body = r.u32();
  const auto edge = r.u32();
  if (!body || !edge) return std::nullopt;
  // Each point index takes 4 bytes, the least size given for this list.
  auto points = r.many(4, [](Reader& in) { return in.u32(); });
  if (!points) return std::nullopt;
  auto ref = optional_ref<EdgeRef>(r, read_edge_ref);
  if (!ref) return std::nullopt;
  return ombric_part::display::EdgeLine{std::move(*ref), std::move(*points), *body, *edge};
}

std::optional<ombric_part::display::DisplayVertex> read_mark(Reader& r) {
  const auto body = r.u32();
  const auto vertex = r.u32();
  if (!body || !vertex) return std::nullopt;
  const auto position = read_vec(r);
  if (!position) return std::nullopt;
  auto ref = optional_ref<VertexRef>(r, read_vertex_ref);
  if (!ref) return std::nullopt;
  return ombric_part::display::DisplayVertex{std::move(*ref), *body, *vertex, *position};
}

std::optional<std::array<std::uint32_t, 3>> read_triangle(Reader& r) {
  const auto a = r.u32();
  const auto b = r.u32();
  const auto c = r.u32();
  if (!a || !b || !c) return std::nullopt;
  return std::array<std::uint32_t, 3>{*a, *b, *c};
}

std::optional<std::array<Vec3, 3>> read_normals(Reader& r) {
  const auto a = read_vec(r);
  const auto b = read_vec(r);
  const auto c = read_vec(r);
  if (!a || !b || !c) return std::nullopt;
  return std::array<Vec3, 3>{*a, *b, *c};
}

}  // namespace

// Like the wider reads below, returns none and doesn't move when too few bytes are left.
std::optional<std::uint8_t> Reader::u8() {
  if (remaining() < 1) return std::nullopt;
  return bytes[at++];
}

std::optional<std::uint32_t> Reader::u32() {
  if (remaining() < 4) return std::nullopt;
  std::uint32_t v = 0;
  // Starts at the highest byte and shifts down, undoing the writer's order: 2, 1, 0, 0 becomes
  // 258.
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
  at += 4;
  return v;
}

std::optional<std::uint64_t> Reader::u64() {
  if (remaining() < 8) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
  at += 8;
  return v;
}

std::optional<double> Reader::f64() {
  const auto bits = u64();
  if (!bits) return std::nullopt;
  return std::bit_cast<double>(*bits);
}

// Accepts only 0 and 1, so damaged or misaligned data is likely to be noticed here.
std::optional<bool> Reader::flag() {
  const auto v = u8();
  if (!v || *v > 1) return std::nullopt;
  return *v == 1;
}

// Mixes the document, the tolerance and the record version, so a change in one of them leads to
// another file name and old records are simply not found. The tolerance counts by its exact bits.
std::uint64_t record_key(std::uint64_t doc_hash, double tolerance) {
  base::SipHash13 h;
  h.u64(doc_hash);
  h.u64(std::bit_cast<std::uint64_t>(tolerance));
  h.u32(RECORD_VERSION);
  return h.finish();
}

// Writes the magic, the version and six arrays, each after its count. decode reads them in this
// order, so a change of layout must be made in both, with a new RECORD_VERSION to keep old records
// from being misread.
std::vector<std::uint8_t> encode(const DisplayMesh& mesh) {
  RecordWriter w;
  // The 32 covers the magic, the version and six counts of 4 bytes each. References and edge
  // points come on top, so the buffer may still grow.
  w.out.reserve(32 + mesh.positions.size() * 24 + mesh.triangles.size() * (12 + 72) + mesh.faces.size() * 21 +
                mesh.edges.size() * 13 + mesh.vertices.size() * 33);
  for (const char c : RECORD_MAGIC) w.u8(static_cast<std::uint8_t>(c));
  w.u32(RECORD_VERSION);
  w.u32(mesh.positions.size());
  for (const auto& p : mesh.positions) w.vec(p);
  w.u32(mesh.triangles.size());
  for (const auto& t : mesh.triangles)
    for (const auto corner : t) w.u32(corner);
  w.u32(mesh.normals.size());
  for (const auto& n : mesh.normals)
    for (const auto& corner : n) w.vec(corner);
  w.u32(mesh.faces.size());
  for (const auto& s : mesh.faces) {
    w.u32(s.body);
    w.u32(s.index);
    w.u32(s.first);
    w.u32(s.end);
    w.u8(s.color ? 1 : 0);
    w.u8(s.color ? s.color->r : 0);
    w.u8(s.color ? s.color->g : 0);
    w.u8(s.color ? s.color->b : 0);
    w.u8(s.face ? 1 : 0);
    if (s.face) w.face_ref(*s.face);
  }
  w.u32(mesh.edges.size());
  for (const auto& e : mesh.edges) {
    w.u32(e.body);
    w.u32(e.index);
    w.u32(e.points.size());
    for (const auto p : e.points) w.u32(p);
    w.u8(e.edge ? 1 : 0);
    if (e.edge) {
      for (const auto& f : e.edge->faces) w.face_ref(f);
      w.hint(e.edge->hint);
    }
  }
  w.u32(mesh.vertices.size());
  for (const auto& v : mesh.vertices) {
    w.u32(v.body);
    w.u32(v.index);
    w.vec(v.position);
    w.u8(v.vertex ? 1 : 0);
    if (v.vertex) {
      for (const auto& f : v.vertex->faces) w.face_ref(f);
      w.hint(v.vertex->hint);
    }
  }
  // out is a member of w, so a plain return would copy it.
  return std::move(w.out);
}

// Returns a mesh only if every array reads fully and the checks at the end pass. There is no
// partial result.
std::optional<DisplayMesh> decode(std::span<const std::uint8_t> bytes) {
  // The size is tested first, so memcmp doesn't read past a shorter input. Reading then goes on at
  // byte 4.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), RECORD_MAGIC, 4) != 0) return std::nullopt;
  Reader r{bytes, 4};
  const auto version = r.u32();
  if (!version || *version != RECORD_VERSION) return std::nullopt;
  auto positions = r.many(24, read_vec);
  if (!positions) return std::nullopt;
  auto triangles = r.many(12, read_triangle);
  if (!triangles) return std::nullopt;
  auto normals = r.many(NORMALS_MIN, read_normals);
  if (!normals) return std::nullopt;
  auto faces = r.many(SPAN_MIN, read_span);
  if (!faces) return std::nullopt;
  auto edges = r.many(EDGE_MIN, read_edge);
  if (!edges) return std::nullopt;
  auto vertices = r.many(MARK_MIN, read_mark);
  if (!vertices) return std::nullopt;
  // Indices that drawing follows must stay inside the mesh.
  const std::size_t corners = positions->size();
  for (const auto& t : *triangles)
    for (const auto c : t)
      if (c >= corners) return std::nullopt;
  // Each triangle has one set of three corner normals at the same index, so the counts must match.
  if (normals->size() != triangles->size()) return std::nullopt;
  // A face covers the triangles from first up to but not including end. With 10 triangles, 8 to 10
  // passes and 8 to 11 fails; an empty range is allowed.
  for (const auto& s : *faces)
    if (s.first > s.end || s.end > triangles->size()) return std::nullopt;
  for (const auto& e : *edges)
    for (const auto p : e.points)
      if (p >= corners) return std::nullopt;
  return DisplayMesh{std::move(*positions), std::move(*triangles), std::move(*normals),
                     std::move(*faces),     std::move(*edges),     std::move(*vertices)};
}

// The key is padded to 16 hex digits, so key 255 in folder "c" gives "c/00000000000000ff.mesh".
std::string MeshCache::file_of(std::uint64_t key) const {
  const bool slash = !folder.empty() && folder.back() == '/';
  return fmt::format("{}{}{:016x}.mesh", folder, slash ? "" : "/", key);
}

// A missing file and a damaged record look the same to the caller: none. display_cached then makes
// the mesh again and writes it over the bad record.
std::optional<DisplayMesh> MeshCache::get(std::uint64_t key) const {
  const auto bytes = cadkernel::vfs::read(file_of(key));
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

std::expected<void, std::string> MeshCache::put(std::uint64_t key, const DisplayMesh& mesh) const {
  const auto backend = cadkernel::vfs::backend();
  // The folder is made on every write, so a cache can start without one. Errors name the folder or
  // file concerned.
  if (auto made = backend->create_dir_all(folder); !made)
    return std::unexpected(fmt::format("{}: {}", base::utf8_lossy(folder), made.error().message));
  const auto file = file_of(key);
  if (auto written = backend->write_atomic(file, encode(mesh)); !written)
    return std::unexpected(fmt::format("{}: {}", base::utf8_lossy(file), written.error().message));
  return {};
}

}  // namespace ombric_assembly::lightweight
