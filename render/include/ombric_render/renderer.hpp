// The viewport renderer's fixed GPU resources: the shader, the 22 pipelines, uniform and colour buffers with
// their bind groups, and the textures of one view size (`Target`).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_render/frame.hpp"
#include "ombric_render/gpu.hpp"
#include "ombric_render/picking.hpp"
#include "ombric_render/shader.hpp"
#include "ombric_render/style.hpp"
#include "ombric_render/uploads.hpp"

namespace ombric_core::camera {
struct Camera;
}
namespace ombric_core::scene {
struct Scene;
}

namespace ombric_render {

// How the GUI sees the viewport image: a linear view of the sRGB colour, the colour itself sampled as the bytes
// it stores (GL with the sRGB decode skippable: the same bytes without a pass), or (GL: no view formats) a copy
// made by the encode pass.
struct UiView {
  enum class Kind : std::uint8_t { UnormView, Encode, StoredBytes };
  Kind kind = Kind::UnormView;

  static const UiView UnormView;
  static const UiView Encode;
  static const UiView StoredBytes;
  // On GL devices `StoredBytes` where the decode can be skipped, else `Encode`; elsewhere `UnormView`.
  static UiView of(const gpu::Device& device);
  friend bool operator==(UiView, UiView) = default;
};
inline constexpr UiView UiView::UnormView{UiView::Kind::UnormView};
inline constexpr UiView UiView::Encode{UiView::Kind::Encode};
inline constexpr UiView UiView::StoredBytes{UiView::Kind::StoredBytes};
// Pick-id texture format: four channels on GL, one elsewhere; the id is always in the first.
gpu::Format id_format(const gpu::Device& device);

// The textures of one view size; made anew whenever the size changes.
struct Target {
  gpu::Texture msaa;
  gpu::Texture depth;
  gpu::Texture color;
  // Only with `UiView::Encode`.
  std::optional<gpu::Texture> ui;
  gpu::Texture pick_ids;
  gpu::Texture pick_depth;
  gpu::Texture highlight_mask;
  // What the GUI draws as the viewport image.
  gpu::TextureView gui_view;
  gpu::Buffer outline;
  gpu::BindGroup outline_group;
  // Only with `UiView::Encode`.
  std::optional<gpu::BindGroup> encode;
  std::uint32_t width = 1;
  std::uint32_t height = 1;

  // A size of 0 counts as 1.
  static Target with_ui_view(const gpu::Device& device, std::uint32_t width, std::uint32_t height, UiView ui);
};

// Pipelines by their place in the table; the labels are in `pipeline_label`.
enum class PipelineId : std::uint8_t {
  Background,
  Faces,
  FaceDepth,
  Edges,
  FaceIds,
  EdgeIds,
  ReferenceOverlay,
  FaceTint,
  EdgeOverlay,
  FacePreview,
  FaceHatch,
  EdgePreview,
  Grid,
  MaskDepth,
  MaskFill,
  MaskReference,
  MaskEdges,
  MaskBands,
  MaskXray,
  Outline,
  Encode,
  Picture,
};
inline constexpr std::size_t PIPELINE_COUNT = 22;

std::string_view pipeline_label(PipelineId id);

struct Pipelines {
  std::vector<gpu::Pipeline> list;

  const gpu::Pipeline& operator[](PipelineId id) const { return list[static_cast<std::size_t>(id)]; }
  // nullptr for an unknown label.
  const gpu::Pipeline* find(std::string_view label) const;
};

// A uniform buffer with its bind group on the uniform layout.
struct UniformSlot {
  gpu::Buffer buffer;
  gpu::BindGroup group;
};

struct RoleGpu {
  // Holds `style.fill`.
  UniformSlot fill;
  // Holds `style.rail`.
  UniformSlot rail;
  RoleStyle style;
};

// A section plane: unit normal and offset; p is removed when n·p + w > 0 for every active plane.
struct SectionPlane {
  cadkernel::math::Vec3 n;
  double w = 0.0;
};

struct Section {
  // At most the first three take effect.
  std::vector<SectionPlane> planes;
  bool hatched = false;
};

// Light weights and directions the uniform block carries (view space, towards the lights).
inline constexpr Rgbaf LIGHT_WEIGHTS{0.56f, 0.44f, 0.06f, 64.0f};
inline constexpr Rgbaf KEY_DIR{-0.5503028f, 0.6003304f, 0.5803193f, 0.0f};
inline constexpr Rgbaf FILL_DIR{0.7796492f, -0.2998651f, 0.5497527f, 0.08f};
inline constexpr Rgbaf KIT{0.06f, 0.04f, 4.0f, 0.0f};
// Share of the light a ghost takes.
inline constexpr float GHOST_SHARE = 0.35f;
// Cap stripe period (pixels) of a hatched section, cut outline width (screen derivatives), cap shade.
inline constexpr float CAP_STRIPE_PERIOD = 8.0f;
inline constexpr float CUT_OUTLINE_WIDTH = 1.5f;
inline constexpr float CAP_SHADE = 0.7f;
// Removed-material hatch pitch and line width at pixel scale 1.
inline constexpr float HATCH_PITCH = 6.0f;
inline constexpr float HATCH_WIDTH = 1.0f;
inline constexpr std::uint32_t ITEM_SIZE = sizeof(Item);
inline constexpr std::uint32_t INITIAL_INSTANCE_SLOTS = 16;
// Instance slots of their own placing the previews (0, 1) and the overlays (2, 3) relative to the renderer's
// origin.
inline constexpr std::uint32_t MESH_SLOTS = 4;

// Owns the viewport's GPU resources; made once per device and not shared between threads.
struct Renderer {
  gpu::ShaderModule shader;
  gpu::BindGroupLayout uniform_layout;
  gpu::BindGroupLayout instance_layout;
  gpu::BindGroupLayout outline_layout;
  gpu::BindGroupLayout encode_layout;
  gpu::BindGroupLayout picture_layout;
  gpu::Sampler sampler;

  // "viewport uniforms"
  UniformSlot uniforms;
  // The block with the projection moved one pixel right, then one pixel up.
  std::array<UniformSlot, 2> pixel_over;
  std::array<RoleGpu, ROLE_COUNT> roles;
  // The colour each role writes into the highlight mask.
  std::array<UniformSlot, ROLE_COUNT> mask_styles;
  // View palette entries 2, 3, 4 and 5.
  std::array<UniformSlot, 4> palette_colours;
  Pipelines pipelines;
  // By the same place, the rows' variants (an empty pipeline where a row has none): depth-tested rows without
  // the section's discard, drawn while no section is active so that depth is tested before shading, and the
  // outline with its disc unrolled for reaches below sqrt(8). They draw what their rows draw; with the list
  // empty every row draws with its own pipeline.
  Pipelines variants;

  gpu::Buffer instances;
  gpu::BindGroup instances_group;
  std::uint32_t instance_stride = 0;
  std::uint32_t instance_capacity = 0;
  std::uint64_t generation = 0;
  // MESH_SLOTS slots of the same layout for the previews and overlays.
  gpu::Buffer mesh_instances;
  gpu::BindGroup mesh_instances_group;

  std::vector<GpuMesh> meshes;
  std::vector<DrawItem> items;
  std::vector<LineSet> lines;
  std::vector<LineSet> grid;
  std::map<std::string, PictureTexture, std::less<>> pictures;
  std::vector<PictureQuad> picture_quads;
  PickCache picks;

  // Preview A (added material, or removed with `preview_removes`) and preview B (removed material).
  std::array<std::optional<GpuMesh>, 2> previews;
  // Flat meshes in palette entries 2 and 3 (the first) and 4 and 5 (the second).
  std::array<std::optional<GpuMesh>, 2> overlays;
  std::optional<Section> section;
  bool preview_removes = false;
  ViewPalette palette;
  cadkernel::math::Vec3 origin;
  // Physical pixels per GUI point.
  float pixel_scale = 1.0f;
  // 0 shaded, 1 shaded with edges, 2 wireframe, 3 hidden lines.
  std::uint8_t style = 1;

  static Renderer new_(const gpu::Device& device);

  // The main uniform block for this camera and the renderer's settings.
  Uniforms uniform_block(const ombric_core::camera::Camera& camera) const;
  // Writes the main block and the two blocks a pixel over.
  void write_uniforms(const gpu::Device& queue, const ombric_core::camera::Camera& camera) const;
  // Light scheme, or dark; rewrites the palette and every role colour.
  void set_scheme(const gpu::Device& queue, bool dark);
  // Keeps the role styles.
  void set_palette(const gpu::Device& queue, const ViewPalette& palette);

  // The vertex buffers of a scene, with pick ids (face or edge ordinal from 1 with its kind bit).
  GpuMesh gpu_mesh(const gpu::Device& device, const ombric_core::scene::Scene& scene) const;
  // Replaces the meshes and the origin, then the items.
  void upload_instanced(const gpu::Device& device, const gpu::Device& queue,
                        std::span<const ombric_core::scene::Scene> scenes, std::vector<DrawItem> items,
                        cadkernel::math::Vec3 origin);
  // Replaces the items and rewrites every instance slot (slot 0 the identity), growing the buffer when they
  // do not fit; a new generation.
  void set_instances(const gpu::Device& queue, std::vector<DrawItem> items);
  // Writes the mesh slots of the previews and overlays present: each moves its mesh from the origin it was
  // built about to the renderer's.
  void write_mesh_slots(const gpu::Device& queue) const;
  std::vector<LineSet> line_groups(const gpu::Device& device, std::span<const LineGroup> groups) const;
  void upload_lines(const gpu::Device& device, std::span<const LineGroup> groups);
  void clear_lines();
  void upload_grid(const gpu::Device& device, std::span<const LineGroup> groups);
  void clear_grid();
  // Uploads pictures of ids not yet known (skipping those without consistent pixels) and rebuilds the quads.
  void upload_pictures(const gpu::Device& device, const gpu::Device& queue, std::span<const PlanePicture> pictures);
  bool has_picture(std::string_view id) const;

  // Draws one frame into the target: the main pass, the highlight mask and outline passes when something is
  // highlighted, then the encode pass when the target has one. Writes only the uniform and outline buffers.
  void render_roles(const gpu::Device& queue, gpu::CommandEncoder& encoder, const Target& target,
                    const ombric_core::camera::Camera& camera, std::span<const RoleEntry> roles) const;
  // The pipeline drawing row `id`: its variant without the section's discard while no section plane is active.
  const gpu::Pipeline& pipeline(PipelineId id) const;
  // Each item of the layer whose mesh exists, at its instance slot: its whole face (or edge) buffer.
  void draw_roles(gpu::RenderPass& pass, bool faces, std::uint8_t layer) const;
  // The background's one colour (opaque) when its top and bottom are the same; none when it is graded.
  std::optional<std::array<double, 4>> flat_background(const ombric_core::camera::Camera& camera) const;
  // Each layer-0 item's face buffer as `draw_roles` draws it, less the face spans of `tinted` (whose tint draws
  // them instead).
  void draw_faces_untinted(gpu::RenderPass& pass, std::span<const RoleSpans* const> tinted) const;
  // The camera's view-projection relative to the origin, as the shaders take it.
  std::array<double, 16> view_proj_of(const ombric_core::camera::Camera& camera) const;
  // Item i's face (or edge) spans whose screen box, in pixels of a width × height target seen through `view_proj`
  // (the camera's, relative to the origin), meets `region`; adjacent spans in one draw. Spans outside draw no
  // pixel of the region. The item's slot and the pipeline are bound by the caller.
  void draw_within(gpu::RenderPass& pass, std::size_t i, bool faces, const std::array<double, 16>& view_proj,
                   const gpu::Region& region, std::uint32_t width, std::uint32_t height) const;
  // False when a span names a missing item, mesh or buffer, runs backwards or past its buffer's end.
  bool spans_ok(const RoleSpans& spans) const;
  // The outline uniform for this pixel scale; `banded` when some role draws picked-edge bands.
  Outline outline_block(bool banded) const;
  // Where the mask and outline passes draw: the highlighted span boxes and previews on screen with a margin
  // for the outline; the whole target when one lies at or behind the eye; none when nothing shows.
  std::optional<PixelRect> highlight_scissor(const Target& target, const ombric_core::camera::Camera& camera,
                                             std::span<const RoleEntry> roles) const;

  // Draws the id pass over a window holding [low, high) and starts reading it back.
  PendingBlock ask_ids(const gpu::Device& device, const gpu::Device& queue, const Target& target,
                       const ombric_core::camera::Camera& camera, const PickKey& key, std::uint32_t lx,
                       std::uint32_t ly, std::uint32_t hx, std::uint32_t hy);
  // What is under pixel (x, y): an edge within `radius` pixels, else what lies exactly there.
  Pick pick_ids(const gpu::Device& device, const gpu::Device& queue, const Target& target,
                const ombric_core::camera::Camera& camera, std::uint32_t x, std::uint32_t y, std::uint32_t radius,
                bool wait);
  // Faces, then edges, shown in [low, high), each once by ascending number; none when not ready.
  std::optional<std::vector<BoxHit>> box_hits(const gpu::Device& device, const gpu::Device& queue, const Target& target,
                                              const ombric_core::camera::Camera& camera, std::uint32_t lx,
                                              std::uint32_t ly, std::uint32_t hx, std::uint32_t hy, bool wait);
  // Moves a finished readback into the cache without blocking.
  void poll_picks(const gpu::Device& device);
};

// The model matrix (column-major) of an item placing a mesh whose positions are relative to `mesh_origin`, for
// a view relative to `origin`.
std::array<double, 16> origin_relative(const std::array<double, 16>& transform, cadkernel::math::Vec3 mesh_origin,
                                       cadkernel::math::Vec3 origin);

// The block moved by one pixel: right (dx 1) or up (dy 1) on a view of w × h pixels.
Mat4f shifted_pixel(const Mat4f& view_proj, double w, double h, bool up);

}  // namespace ombric_render
