// Painting and picking the 3D viewport through the shared GPU renderer: the frame's description of what to
// draw, the view cache the window keeps for it, and the uploads that run only when their keys change.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/picture/bytes.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_core/tokens.hpp"
#include "ombric_render/renderer.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/grid.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::gpu {

// The renderer's camera for the orbit camera on a w × h point view; with bounds, the scene box and sphere
// are theirs (non-finite bounds count as none), else the default camera's.
ombric_core::camera::Camera core_camera(const nav::Camera& camera, float w, float h,
                                        const std::optional<nav::Box3f>& bounds);

// The feature preview: added material first, removed material second.
struct Preview {
  ombric_core::scene::Scene first;
  ombric_core::scene::Scene second;
};

// A section plane: normal x, y, z and offset.
using SectionPlane = std::array<double, 4>;

// Highlighted vertices [first, end) of the design scene (0) or the planes scene (1): triangle corners or
// edge points.
struct Lit {
  std::uint8_t scene = 0;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  friend bool operator==(Lit, Lit) = default;
};

struct Lights {
  std::vector<Lit> faces;
  // Edges of lit bodies.
  std::vector<Lit> body_edges;
  // Edges lit on their own.
  std::vector<Lit> edges;
  friend bool operator==(const Lights&, const Lights&) = default;
};

struct EdgePlate {
  // Arc-length midpoint, model space.
  cadkernel::math::Vec3 middle;
  double length = 0.0;
};

// What the viewport draws and picks this frame.
struct Design {
  std::optional<grid::Grid> grid;
  ombric_core::camera::Camera camera;
  std::optional<SectionPlane> section;
  std::shared_ptr<const ombric_core::scene::Scene> scene;
  // Borrowed for the frame; resolves picks and references.
  const ombric_part::part::Part* part = nullptr;
  std::vector<scene::PlaneRect> planes;
  // The design's datum planes (corners in model space), drawn after the standard planes and tested against the
  // model's depth as they are.
  std::vector<std::array<std::array<double, 3>, 4>> datums;
  std::shared_ptr<const Preview> preview;
  // Points.
  layout::Rect rect;
  bool ghosted = false;
  // The orbit camera's display style.
  nav::DisplayStyle style = nav::DisplayStyle::ShadedEdges;

  // What the items light, in their order (duplicates kept); vertex picks add their positions to `points`.
  Lights light(std::span<const ombric_core::selection::item::Item> items,
               std::vector<cadkernel::math::Vec3>& points) const;
  // The middle and length of a picked edge of the scene; none for anything else.
  std::optional<EdgePlate> edge_plate(const ombric_core::selection::Pick& pick) const;
};

// A reference picture placed in the design: corners take the image's bottom-left, bottom-right, top-right and
// top-left.
struct PictureRecord {
  std::string id;
  ombric_core::picture::Bytes bytes;
  std::array<std::array<double, 3>, 4> corners{};
  float opacity = 1.0f;
  // Bytes compare by content (the same handle is equal at once).
  friend bool operator==(const PictureRecord& a, const PictureRecord& b);
};

// Pictures above this many pixels are passed to the renderer without pixels, found on the header alone.
inline constexpr std::uint64_t PICTURE_PIXEL_BUDGET = 4096ull * 4096ull;

// What paint needs of the GUI: its pixel density and theme, the viewport image and the vertex dots.
class Panel {
 public:
  virtual ~Panel() = default;
  virtual float pixels_per_point() const = 0;
  // The theme in use is dark (chosen, or following a dark system theme).
  virtual bool dark() const = 0;
  // The texture drawn over `rect` (points), texture coordinates (0, 0)–(1, 1), white tint.
  virtual void image(std::uint32_t texture, const layout::Rect& rect) = 0;
  // A filled circle with an outline, points.
  virtual void dot(float x, float y, float radius, ombric_core::tokens::Rgba8 fill, ombric_core::tokens::Rgba8 line,
                   float line_width) = 0;
  // Another frame is wanted soon.
  virtual void repaint() = 0;
};

// How often the cache did its expensive steps; read by tests.
struct ViewCounts {
  std::uint64_t builds = 0;
  std::uint64_t targets = 0;
  std::uint64_t uploads = 0;
  std::uint64_t preview_uploads = 0;
  std::uint64_t section_changes = 0;
  std::uint64_t schemes = 0;
  std::uint64_t axes_uploads = 0;
  std::uint64_t grid_uploads = 0;
  std::uint64_t picture_uploads = 0;
  std::uint64_t frames = 0;
};

// The renderer, its target and the upload keys of one GL context: owned by the window and dropped before
// the context; borrowed by one paint or pick at a time.
struct View {
  // The device the cache was made for.
  const ombric_render::gpu::Device* device = nullptr;
  std::optional<ombric_render::Renderer> renderer;
  std::optional<ombric_render::Target> target;
  // The GUI's texture id of the viewport image (the GL name of the target's GUI view).
  std::uint32_t texture = 0;

  struct UploadKey {
    // Held, so that a freed scene's address never matches a new one.
    std::shared_ptr<const ombric_core::scene::Scene> scene;
    std::vector<scene::PlaneRect> planes;
    std::vector<std::array<std::array<double, 3>, 4>> datums;
    bool ghosted = false;
  };
  std::optional<UploadKey> upload;
  std::optional<std::vector<PictureRecord>> pictures;
  std::optional<std::shared_ptr<const Preview>> preview;
  std::optional<std::optional<SectionPlane>> section;
  struct GridKey {
    std::optional<grid::Grid> grid;
    bool dark = false;
    friend bool operator==(const GridKey&, const GridKey&) = default;
  };
  std::optional<GridKey> grid;
  struct AxesKey {
    std::optional<double> length;
    bool dark = false;
    friend bool operator==(const AxesKey&, const AxesKey&) = default;
  };
  std::optional<AxesKey> axes;
  std::optional<bool> dark;
  // The sketch canvas's reference pictures, by the key of their design and name.
  std::map<std::uint32_t, ombric_render::gpu::Texture> canvas_pictures;
  float pixels_per_point = 1.0f;
  // What the last rendered image shows: a frame that would render the same image shows it again instead.
  struct FrameKey {
    ombric_core::camera::Camera camera;
    std::uint8_t style = 0;
    float pixel_scale = 1.0f;
    // The sum of the upload, target, scheme and section counts when it was rendered.
    std::uint64_t changes = 0;
    Lights hover, selection;
    friend bool operator==(const FrameKey&, const FrameKey&) = default;
  };
  std::optional<FrameKey> shown;
  // Single owner: a nested borrow is a program fault.
  bool borrowed = false;
  ViewCounts counts;
};

// The renderer's style code of a display style: shaded with edges 1, shaded 0, hidden lines 3, wireframe 2;
// a byte past them counts as shaded with edges.
std::uint8_t renderer_style(nav::DisplayStyle style);

// Premultiplied sRGB bytes as linear RGBA with straight alpha.
ombric_render::Rgbaf linear_premultiplied(ombric_core::tokens::Rgba8 c);

// Per theme, shared by the part and assembly views: the palette's reference faces and edges (its third and
// fourth colours) and the origin axes X, Y, Z; and the axes' length in pixels.
inline constexpr ombric_core::tokens::Rgba8 LIGHT_REFERENCE_FILL{9, 10, 11, 20}, LIGHT_REFERENCE_EDGE{115, 125, 138, 255};
inline constexpr ombric_core::tokens::Rgba8 DARK_REFERENCE_FILL{16, 17, 18, 26}, DARK_REFERENCE_EDGE{154, 164, 179, 255};
inline constexpr ombric_core::tokens::Rgba8 LIGHT_AXES[3]{{201, 58, 12, 255}, {30, 138, 76, 255}, {29, 91, 214, 255}};
inline constexpr ombric_core::tokens::Rgba8 DARK_AXES[3]{{255, 116, 72, 255}, {76, 194, 126, 255}, {106, 165, 255, 255}};
inline constexpr double AXIS_PIXELS = 26.0;
// The origin axes, `length` model units each, in the theme's colours.
std::vector<ombric_render::LineGroup> origin_axes(double length, bool dark);

// A scene of the rectangles alone: rectangle k owns the corners [6k, 6k + 6) (two triangles, one face) and
// the edge points [8k, 8k + 8) (its outline). The quadrilaterals follow the rectangles the same way.
ombric_core::scene::Scene plane_mesh(std::span<const scene::PlaneRect> planes,
                                     std::span<const std::array<std::array<double, 3>, 4>> quads = {});

// The design scene as draw item 0 (cut by the section, ghosted when asked) and, with rectangles or datum
// planes, the planes scene as item 1 with pick ids after the design's.
void upload(ombric_render::Renderer& r, const ombric_render::gpu::Device& device, const Design& design);
// Fills or clears the renderer's two preview slots.
void upload_preview(ombric_render::Renderer& r, const ombric_render::gpu::Device& device, const Preview* preview);

// The pixels to upload for a picture not yet on the GPU: none when its header cannot be read, it has more than
// `budget` pixels or it cannot be decoded; shrunk to fit `max_side` on its longer side.
ombric_render::PlanePicture picture_for(const PictureRecord& record, std::uint32_t max_side,
                                        std::uint64_t budget = PICTURE_PIXEL_BUDGET);

// One frame of lights already worked out: prepares the cache, renders hover (role 0) and selection (role 1)
// and paints the image and the vertex dots. A rectangle of no pixels draws nothing and leaves the cache.
void draw_frame(View& view, Panel& panel, const ombric_render::gpu::Device& device, const Design& design,
                const Lights& hover, const Lights& selection, std::span<const cadkernel::math::Vec3> vertex_points,
                bool show_axes, std::span<const PictureRecord> pictures);

// The frame: the hovered item lit as hover unless it is also selected, the selected items as selection.
void paint(View& view, Panel& panel, const ombric_render::gpu::Device& device, const Design& design,
           std::span<const ombric_core::selection::item::Item> selected,
           const ombric_core::selection::item::Item* hovered, bool show_axes, std::span<const PictureRecord> pictures);

// The (body, face) pairs a feature made in the last result. Answers none until the part library reports them.
std::vector<std::pair<std::size_t, std::size_t>> feature_faces(const ombric_part::part::Part& part,
                                                               std::uint64_t feature);

// A question the id read-back cannot answer this frame (no pixels, or the read-back still running).
struct NoAnswer {
  friend bool operator==(NoAnswer, NoAnswer) = default;
};
// Nothing under the pointer.
struct Nothing {
  friend bool operator==(Nothing, Nothing) = default;
};
using PointPick = std::variant<NoAnswer, Nothing, ombric_core::selection::Pick>;

// What is under the pointer (GUI points) through the id texture: the best pick of the hit (an edge within
// 4 points first), nothing, or no answer while the read-back runs.
PointPick pick(View& view, Panel& panel, const ombric_render::gpu::Device& device, const Design& design,
               cadkernel::math::Vec2 pointer);
// Face and edge picks of everything with pixels in the box (GUI points, clamped to the viewport), in the
// renderer's order, skipping records without a reference; none while the read-back runs.
std::optional<std::vector<ombric_core::selection::Pick>> picks_in(View& view, Panel& panel,
                                                                  const ombric_render::gpu::Device& device,
                                                                  const Design& design, const layout::Rect& box);
// The selection items of a dragged box's picks: faces, edges or their bodies (the filter's kind), each once. A
// window box keeps only what projects wholly inside `box` (GUI points, bounds included).
std::vector<ombric_core::selection::item::Item> boxed(const Design& design,
                                                      std::span<const ombric_core::selection::Pick> picks,
                                                      const layout::Rect& box, bool window,
                                                      ombric_core::selection::item::ItemKind filter);

// The first surface point under the pointer (`origin` the viewport's top-left corner, both in points).
std::optional<cadkernel::math::Vec3> surface_at(const ombric_core::scene::Scene& scene,
                                                const ombric_core::camera::Camera& camera, cadkernel::math::Vec2 origin,
                                                cadkernel::math::Vec2 pointer);
// Whether a surface lies in front of the model point by more than 0.2 % of the view height.
bool hidden(const ombric_core::scene::Scene& scene, const ombric_core::camera::Camera& camera,
            std::array<float, 3> point);

// The middle and length of the scene's edge line record; none without segments.
std::optional<EdgePlate> edge_plate_of(const ombric_core::scene::Scene& scene, std::size_t edge);

// For a pick the scene cannot place: the picked face's edges, or the picked edge, on the bodies before the
// feature, each sampled at 65 evenly spread parameters. Empty when nothing resolves.
std::vector<std::vector<cadkernel::math::Vec3>> before_lines(const ombric_part::part::Part& part,
                                                             const ombric_core::scene::Scene& scene,
                                                             std::uint64_t feature,
                                                             const ombric_core::selection::Pick& pick);

// Physical pixels of the viewport rectangle; none when either side rounds to 0.
std::optional<std::array<std::uint32_t, 2>> physical_size(const layout::Rect& rect, float pixels_per_point);
// Borrows the view for paint or pick and makes it ready for the design: renderer and target for this device and
// size, the design and preview uploaded, the style and section set. Releases the borrow when it leaves.
class Prepared {
 public:
  Prepared(View& view, const ombric_render::gpu::Device& device, const Design& design,
           std::array<std::uint32_t, 2> size, float pixels_per_point);
  ~Prepared();
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  ombric_render::Renderer& renderer() { return *view_.renderer; }
  const ombric_render::Target& target() const { return *view_.target; }

 private:
  View& view_;
};

}  // namespace tarnel_fe::viewport::gpu
