// The 22 render pipelines: one table row each, and the vertex layouts they read.
#include <algorithm>
#include <array>

#include "layouts.hpp"
#include "ombric_render/renderer.hpp"

namespace ombric_render {

namespace {

using gpu::Compare;
using gpu::Format;
using gpu::Topology;
using gpu::VertexKind;

// Builds the renderer's pipelines from one constant table, so a pipeline's shaders, bind groups,
// depth test, target and write mask are all set in its row. desc_of expands a row into the
// descriptor the device takes. make_pipelines creates a list straight from those descriptors;
// make_variants creates a second list of the same length, adding a shader define where variant_of
// names one. In the table and in both lists the position equals the numeric value of PipelineId.
enum class Vertex : std::uint8_t { None, Face, Edge, Picture };
enum class Layout : std::uint8_t { Background, Solid, Styled, Outline, Encode, Picture };
// None leaves out the depth state altogether. Always still declares one, but passes fragments at
// any depth and writes nothing. LessEqualWrite is the one value that changes the depth buffer.
enum class Depth : std::uint8_t { None, Always, LessEqual, LessEqualWrite };
enum class Out : std::uint8_t { Srgb, Ids, Unorm };

// samples and target must agree with the textures drawn into: the viewport's msaa and depth
// textures have 4 samples, the pick, mask and resolved ones 1. The table fills the fields by
// position, so moving a field means moving its column.
struct Row {
  PipelineId id;
  std::string_view label;
  std::string_view vs;
  std::string_view fs;
  Layout layout;
  Vertex vertex;
  Topology topology;
  std::uint32_t samples;
  Depth depth;
  bool bias;
  Out target;
  bool blend;
  std::uint8_t writes;
  // Encoded colour, stored as it is.
  bool encoded;
};

constexpr auto T = Topology::Triangles;
constexpr auto L = Topology::Lines;
constexpr std::uint8_t ALL = gpu::WRITE_ALL;
// With no channel written a row lays down depth alone. FaceDepth does this with the vertex shader
// and bias of Faces, so the depths of the two match.
constexpr std::uint8_t NO_MASK = 0;
constexpr std::uint8_t RED = gpu::WRITE_RED;
constexpr std::uint8_t GREEN = gpu::WRITE_GREEN;
constexpr std::uint8_t BLUE = gpu::WRITE_BLUE;
// The mask rows share a texture and keep apart by channel; alpha is written by MaskBands and no
// other mask row.
constexpr std::uint8_t GREEN_ALPHA = gpu::WRITE_GREEN | gpu::WRITE_ALPHA;

// clang-format off
constexpr std::array<Row, PIPELINE_COUNT> ROWS{{
  {PipelineId::Background,       "background",        "vs_background", "fs_background", Layout::Background, Vertex::None,    T, 4, Depth::Always,         false, Out::Srgb,  false, ALL,         false},
  {PipelineId::Faces,            "faces",             "vs_face",       "fs_face",       Layout::Solid,      Vertex::Face,    T, 4, Depth::LessEqualWrite, true,  Out::Srgb,  false, ALL,         true },
  {PipelineId::FaceDepth,        "face depth",        "vs_face",       "fs_face",       Layout::Solid,      Vertex::Face,    T, 4, Depth::LessEqualWrite, true,  Out::Srgb,  false, NO_MASK,     false},
  {PipelineId::Edges,            "edges",             "vs_edge",       "fs_edge",       Layout::Solid,      Vertex::Edge,    L, 4, Depth::LessEqualWrite, false, Out::Srgb,  false, ALL,         false},
  {PipelineId::FaceIds,          "face ids",          "vs_face",       "fs_face_id",    Layout::Solid,      Vertex::Face,    T, 1, Depth::LessEqualWrite, true,  Out::Ids,   false, ALL,         false},
  {PipelineId::EdgeIds,          "edge ids",          "vs_edge",       "fs_edge_id",    Layout::Solid,      Vertex::Edge,    L, 1, Depth::LessEqualWrite, false, Out::Ids,   false, ALL,         false},
  {PipelineId::ReferenceOverlay, "reference overlay", "vs_face",       "fs_style",      Layout::Styled,     Vertex::Face,    T, 4, Depth::LessEqual,      false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::FaceTint,         "face tint",         "vs_face",       "fs_face_tint",  Layout::Styled,     Vertex::Face,    T, 4, Depth::LessEqualWrite, true,  Out::Srgb,  false, ALL,         true },
  {PipelineId::EdgeOverlay,      "edge overlay",      "vs_edge",       "fs_edge_style", Layout::Styled,     Vertex::Edge,    L, 4, Depth::LessEqual,      false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::FacePreview,      "face preview",      "vs_face",       "fs_style",      Layout::Styled,     Vertex::Face,    T, 4, Depth::Always,         false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::FaceHatch,        "face hatch",        "vs_face",       "fs_hatch",      Layout::Styled,     Vertex::Face,    T, 4, Depth::Always,         false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::EdgePreview,      "edge preview",      "vs_edge",       "fs_edge_style", Layout::Styled,     Vertex::Edge,    L, 4, Depth::Always,         false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::Grid,             "grid",              "vs_edge",       "fs_edge_style", Layout::Styled,     Vertex::Edge,    L, 4, Depth::Always,         false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::MaskDepth,        "mask depth",        "vs_face",       "fs_face",       Layout::Solid,      Vertex::Face,    T, 1, Depth::LessEqualWrite, true,  Out::Unorm, false, NO_MASK,     false},
  {PipelineId::MaskFill,         "mask fill",         "vs_face",       "fs_style",      Layout::Styled,     Vertex::Face,    T, 1, Depth::LessEqual,      true,  Out::Unorm, false, RED,         false},
  {PipelineId::MaskReference,    "mask reference",    "vs_face",       "fs_style",      Layout::Styled,     Vertex::Face,    T, 1, Depth::LessEqual,      false, Out::Unorm, false, RED,         false},
  {PipelineId::MaskEdges,        "mask edges",        "vs_edge",       "fs_edge_style", Layout::Styled,     Vertex::Edge,    L, 1, Depth::LessEqual,      false, Out::Unorm, false, GREEN,       false},
  {PipelineId::MaskBands,        "mask bands",        "vs_edge",       "fs_edge_style", Layout::Styled,     Vertex::Edge,    L, 1, Depth::LessEqual,      false, Out::Unorm, false, GREEN_ALPHA, false},
  {PipelineId::MaskXray,         "mask x-ray",        "vs_face",       "fs_style",      Layout::Styled,     Vertex::Face,    T, 1, Depth::Always,         false, Out::Unorm, false, BLUE,        false},
  {PipelineId::Outline,          "outline",           "vs_background", "fs_outline",    Layout::Outline,    Vertex::None,    T, 1, Depth::None,           false, Out::Srgb,  true,  ALL,         false},
  {PipelineId::Encode,           "encode",            "vs_background", "fs_encode",     Layout::Encode,     Vertex::None,    T, 1, Depth::None,           false, Out::Unorm, false, ALL,         false},
  {PipelineId::Picture,          "picture",           "vs_picture",    "fs_picture",    Layout::Picture,    Vertex::Picture, T, 4, Depth::LessEqual,      false, Out::Srgb,  true,  ALL,         false},
}};
// clang-format on
static_assert([] {
  // Two swapped rows stop the build, and so does a row missing at the end: it would be
  // zero-filled, with id 0 at an index above 0.
  for (std::size_t i = 0; i < ROWS.size(); ++i) {
    if (static_cast<std::size_t>(ROWS[i].id) != i) return false;
  }
  return true;
}());

std::optional<gpu::VertexLayout> vertex_layout(Vertex v) {
  switch (v) {
    case Vertex::None: return std::nullopt;
    case Vertex::Face:
      // Three 12-byte vectors and a 4-byte integer, tightly packed: 12 + 12 + 12 + 4 = 40. The
      // data in the vertex buffer must keep this order and stride.
      return gpu::VertexLayout{40, {{0, VertexKind::F32x3, 0}, {1, VertexKind::F32x3, 12}, {2, VertexKind::F32x3, 24},
                                    {3, VertexKind::U32, 36}}};
    case Vertex::Edge: return gpu::VertexLayout{16, {{0, VertexKind::F32x3, 0}, {1, VertexKind::U32, 12}}};
    case Vertex::Picture:
      return gpu::VertexLayout{24, {{0, VertexKind::F32x3, 0}, {1, VertexKind::F32x2, 12}, {2, VertexKind::F32, 20}}};
  }
  return std::nullopt;
}

}  // namespace

std::string_view pipeline_label(PipelineId id) { return ROWS[static_cast<std::size_t>(id)].label; }

// Labels are unique in the table, so the first match is the sole one; an unknown label gives null.
// The pointer refers into list and goes stale if the list is changed or destroyed.
const gpu::Pipeline* Pipelines::find(std::string_view label) const {
  for (const gpu::Pipeline& p : list) {
    if (p.desc.label == label) return &p;
  }
  return nullptr;
}

namespace {

// The variant of a row: without the section's discard for depth-tested rows whose fragment stage discards
// only on the removed side of a section, the unrolled disc for the outline; none for the others.
std::string_view variant_of(const Row& row) {
  // Matched by text with the row's fragment entry, so a renamed shader entry must be renamed here
  // too or its rows lose the variant. fs_picture is absent, so Picture has no variant although it
  // tests depth.
  constexpr std::array<std::string_view, 7> SECTION_ONLY{"fs_face",  "fs_face_tint",  "fs_face_id", "fs_edge",
                                                         "fs_edge_id", "fs_style", "fs_edge_style"};
  if (row.id == PipelineId::Outline) return "NEAR_DISC";
  // Rows sharing a shader can part here: MaskFill uses fs_style with LessEqual and gets UNCUT,
  // while FacePreview uses fs_style with Always and gets nothing.
  const bool tested = row.depth == Depth::LessEqual || row.depth == Depth::LessEqualWrite;
  if (tested && std::find(SECTION_ONLY.begin(), SECTION_ONLY.end(), row.fs) != SECTION_ONLY.end()) return "UNCUT";
  return {};
}

// Both lists go through here, so a variant differs from its plain pipeline in the define alone.
// The descriptor points at layouts inside r, which must be filled in beforehand.
gpu::PipelineDesc desc_of(const Row& row, const gpu::Device& device, const Renderer& r) {
  const gpu::BindGroupLayout* u = &r.uniform_layout;
  const gpu::BindGroupLayout* inst = &r.instance_layout;
  gpu::PipelineDesc d;
  d.label = row.label;
  d.vertex_entry = row.vs;
  d.fragment_entry = row.fs;
  switch (row.layout) {
    case Layout::Background: d.layout = {u}; break;
    case Layout::Solid: d.layout = {u, inst}; break;
    // The position in the list is the group number. Group 2 is a single uniform buffer like group
    // 0, so the colour slots built with uniform_layout fit it.
    case Layout::Styled: d.layout = {u, inst, u}; break;
    // The nulls leave groups 0 to 2 unused, because the shader module binds the mask and
    // OutlineBlock in group 3.
    case Layout::Outline: d.layout = {nullptr, nullptr, nullptr, &r.outline_layout}; break;
    case Layout::Encode: d.layout = {&r.encode_layout}; break;
    case Layout::Picture: d.layout = {u, &r.picture_layout}; break;
  }
  d.vertex = vertex_layout(row.vertex);
  d.topology = row.topology;
  d.samples = row.samples;
  if (row.depth != Depth::None) {
    gpu::DepthState ds;
    ds.write = row.depth == Depth::LessEqualWrite;
    ds.compare = row.depth == Depth::Always ? Compare::Always : Compare::LessEqual;
    // Faces lie slightly behind the edges drawn on them.
    if (row.bias) {
      // A constant shift plus one that grows with the slope of the face. Faces drawn again over
      // their own depth need the same shift to pass LessEqual, so MaskFill has the bias just as
      // MaskDepth does.
      ds.bias = 2.0f;
      ds.bias_slope = 1.0f;
    }
    d.depth = ds;
  }
  // The pick texture takes its format from id_format too, so pipeline and attachment agree on all
  // backends.
  d.target = row.target == Out::Srgb ? Format::Rgba8Srgb
             : row.target == Out::Ids ? id_format(device)
                                         : Format::Rgba8Unorm;
  d.blend_alpha = row.blend;
  d.writes = row.writes;
  d.writes_encoded = row.encoded;
  return d;
}

}  // namespace

// The pipelines of the table over the renderer's layouts, in table order.
Pipelines make_pipelines(const gpu::Device& device, const Renderer& r) {
  Pipelines out;
  out.list.reserve(PIPELINE_COUNT);
  for (const Row& row : ROWS) out.list.push_back(device.create_pipeline(r.shader, desc_of(row, device, r)));
  return out;
}

// The rows' variants in table order; an empty pipeline for a row without one.
Pipelines make_variants(const gpu::Device& device, const Renderer& r) {
  Pipelines out;
  out.list.reserve(PIPELINE_COUNT);
  for (const Row& row : ROWS) {
    const std::string_view define = variant_of(row);
    // Skipping the row would move the later variants to wrong indices, so an empty pipeline holds
    // its place.
    if (define.empty()) {
      out.list.emplace_back();
      continue;
    }
    gpu::PipelineDesc d = desc_of(row, device, r);
    d.define = define;
    out.list.push_back(device.create_pipeline(r.shader, std::move(d)));
  }
  return out;
}

}  // namespace ombric_render
