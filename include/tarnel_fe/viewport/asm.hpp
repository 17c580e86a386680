// The assembly view: every placed part drawn as an instance of its part's scene on the shared GPU renderer,
// coloured by its own appearance or a six-colour part palette, with hover and selection lit; point and box
// picks through the same cache, and ray tests on the placed scenes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_core/tokens.hpp"
#include "ombric_render/frame.hpp"
#include "ombric_render/renderer.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::asm_ {

// The six part colours in palette order (sRGB): the theme's `theme::part_colours`.
using PartColours = std::array<ombric_core::tokens::Rgba8, 6>;

// What the assembly view paints and picks in one frame.
struct View {
  ombric_core::camera::Camera camera;
  // The engine's scene, held for the frame.
  std::shared_ptr<const ombric_core::assembly_doc::AssemblyScene> scene;
  std::vector<scene::PlaneRect> planes;
  layout::Rect rect;
  // The placements of a live drag, one per item from the first.
  std::shared_ptr<const std::vector<ombric_core::camera::Mat4>> dragged;
  // Every part in a palette colour.
  bool colour_by_part = false;
  // The tab camera's display style.
  nav::DisplayStyle style = nav::DisplayStyle::ShadedEdges;
};

// The tint of a placed item: its own colour, else the palette colour of its part scene when colours by part are
// on or its part scene has no colours of its own; none shows the part's own face colours.
std::optional<std::array<float, 3>> tint_of(const View& view, const ombric_core::assembly_doc::Item& item,
                                            const PartColours& palette);
// One record per placed item in order (the dragged placements taking the first), then one for the planes when
// the view shows some.
std::vector<ombric_render::DrawItem> all_instances(const View& view, const PartColours& palette);
// The part scenes, then the planes scene, with the instances, about the scene's centre.
void upload(ombric_render::Renderer& r, const ombric_render::gpu::Device& device, const View& view,
            const PartColours& palette);

// Highlighted vertices [first, end) of an instance.
struct Lit {
  std::uint64_t instance = 0;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  friend bool operator==(Lit, Lit) = default;
};
struct Lights {
  std::vector<Lit> faces;
  // Edges of lit parts.
  std::vector<Lit> part_edges;
  // Edges lit on their own.
  std::vector<Lit> edges;
  friend bool operator==(const Lights&, const Lights&) = default;
};
// What the items light, in their order; items in `skip` light nothing.
Lights light(const View& view, std::span<const ombric_core::selection::item::Item> items,
             std::span<const ombric_core::selection::item::Item> skip = {});

// The renderer, its target and the upload keys of the assembly view: owned by the window beside the part
// view's cache and dropped before the context; borrowed by one paint or pick at a time.
struct Cache {
  const ombric_render::gpu::Device* device = nullptr;
  std::optional<ombric_render::Renderer> renderer;
  std::optional<ombric_render::Target> target;
  std::uint32_t texture = 0;
  struct UploadKey {
    // Held, so that a freed scene's address never matches a new one.
    std::shared_ptr<const ombric_core::assembly_doc::AssemblyScene> scene;
    std::vector<scene::PlaneRect> planes;
    bool dark = false;
    bool colour_by_part = false;
  };
  std::optional<UploadKey> upload;
  std::shared_ptr<const std::vector<ombric_core::camera::Mat4>> dragged;
  std::optional<gpu::View::AxesKey> axes;
  std::optional<bool> scheme;
  float pixels_per_point = 1.0f;
  bool borrowed = false;
  struct Counts {
    std::uint64_t builds = 0;
    std::uint64_t targets = 0;
    std::uint64_t uploads = 0;
    std::uint64_t instance_updates = 0;
    std::uint64_t frames = 0;
  };
  Counts counts;
  // What the last rendered image shows; a still view with nothing changed is not rendered again.
  struct FrameKey {
    ombric_core::camera::Camera camera;
    std::uint8_t style = 0;
    float pixel_scale = 1.0f;
    bool dark = false;
    gpu::View::AxesKey axes;
    // The sum of the build, target, upload and instance counts when it was rendered.
    std::uint64_t changes = 0;
    Lights hover, selection;
    friend bool operator==(const FrameKey&, const FrameKey&) = default;
  };
  std::optional<FrameKey> rendered;
};

// The frame: the hovered items lit as hover unless also selected, the selected items as selection.
void paint(Cache& cache, gpu::Panel& panel, const ombric_render::gpu::Device& device, const View& view,
           std::span<const ombric_core::selection::item::Item> selected,
           std::span<const ombric_core::selection::item::Item> hovered, bool show_axes,
           const PartColours& palette);

using Pick = std::variant<gpu::NoAnswer, gpu::Nothing, ombric_core::selection::item::Item>;
// What is under the pointer (GUI points): with `corners` a named vertex within 8 points first, then an edge, a
// face (with `faces`) or the whole part; nothing over the background; no answer while the read-back runs.
Pick pick(Cache& cache, gpu::Panel& panel, const ombric_render::gpu::Device& device, const View& view, bool faces,
          bool corners, cadkernel::math::Vec2 pointer, const PartColours& palette);
// The named vertex of the hit face (`edge` false) or edge nearest the pointer within 8 points.
std::optional<ombric_core::selection::item::Item> corner(const View& view, bool edge, std::uint32_t id,
                                                         cadkernel::math::Vec2 pointer);
// The whole-part items of everything with pixels in the box (GUI points, clamped to the view), each once; a
// window keeps only parts whose every triangle corner projects inside. None while the read-back runs.
std::optional<std::vector<ombric_core::selection::item::Item>> picks_in(Cache& cache, gpu::Panel& panel,
                                                                        const ombric_render::gpu::Device& device,
                                                                        const View& view, const layout::Rect& box,
                                                                        bool window,
                                                                        const PartColours& palette);
// The whole-part items of box hits in their order, each once; with `window` only parts whose every triangle
// corner projects inside `clamped` (GUI points, edges included). Ids no placed part owns give nothing.
std::vector<ombric_core::selection::item::Item> parts_in(const View& view, std::span<const ombric_render::BoxHit> hits,
                                                         const layout::Rect& clamped, bool window);

// The placed item owning a pick id: the last whose face (or edge) base is not above it; none below the first.
std::optional<std::size_t> owner(const ombric_core::assembly_doc::AssemblyScene& scene, bool edge, std::uint32_t id);

// The placed part first hit along the pointer's ray (`origin` the view's top-left corner) and the model point
// hit; the earlier item wins a tie.
std::optional<std::pair<std::vector<std::uint64_t>, cadkernel::math::Vec3>> part_under(
    const ombric_core::assembly_doc::AssemblyScene& scene, const ombric_core::camera::Camera& camera,
    cadkernel::math::Vec2 origin, cadkernel::math::Vec2 pointer);
// Whether a placed part lies in front of the model point by more than 0.2 % of the view height.
bool hidden(const View& view, std::array<float, 3> point);

}  // namespace tarnel_fe::viewport::asm_

namespace tarnel_fe::viewport::asm_ {

// A freedom left to a part: sliding along, or turning about, the axis through `point`.
struct Freedom {
  cadkernel::math::Vec3 point;
  cadkernel::math::Vec3 direction;
  bool rotation = false;
};
// The arrow's line in model space: a straight line of 2 points through the part's box centre, or a 41-point arc
// of 4.2 radians about the axis; 0.42 times the box diagonal long (or in radius). None without triangles.
std::vector<cadkernel::math::Vec3> freedom_line(const View& view, std::span<const std::uint64_t> path,
                                                const Freedom& freedom);
// Paints the arrow on screen with its head at the last point, in the theme's `theme::freedom_arrow` colour.
void freedom_arrow(renderer::Painter& painter, const View& view, std::span<const std::uint64_t> path,
                   const Freedom& freedom, ombric_core::tokens::Rgba8 colour);
// Where a part's motion badge stands: the top centre of its box, on screen; none without triangles.
std::optional<cadkernel::math::Vec2> badge_anchor(const View& view, std::span<const std::uint64_t> path);
// Paints the motion badges of the parts that are shown, within the filter of instance ids when given.
void chips(renderer::Painter& painter, const View& view, std::span<const engine::asm_::PartFact> parts,
           const std::vector<std::uint64_t>* filter, const renderer::Palette& palette);

}  // namespace tarnel_fe::viewport::asm_
