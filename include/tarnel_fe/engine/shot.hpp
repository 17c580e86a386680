// Pictures of a design made off screen: what one picture shows, the cameras of the standard views and of a
// sketch, and what is drawn over the rendered image (sketch curves and points with their labels, hand-drawn
// marks), with the sketch entity nearest a pixel. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <expected>
#include <string>
#include <variant>

#include "cadkernel/math.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::shot {

using cadkernel::math::Vec3;

// One sketch placed in space.
struct SketchLines {
  struct Curve {
    // The entity's curve sampled in the sketch plane and placed on the sketch's plane.
    std::vector<Vec3> points;
    std::uint64_t entity = 0;
    bool construction = false;
  };
  std::vector<Curve> curves;
  // The sketch points no entity uses: (entity id, position).
  std::vector<std::pair<std::uint64_t, Vec3>> points;
  std::uint64_t feature = 0;
  // Curves two pixels wide, with their ids written beside them.
  bool labelled = false;
};

// One hand-drawn mark.
struct Ink {
  std::vector<Vec3> points;
  bool arrow = false;
};

// Rows of `width` pixels, four bytes a pixel (red, green, blue, alpha), top row first.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  static Image blank(std::uint32_t width, std::uint32_t height);
  // Sets red, green and blue of a pixel inside the picture; pixels outside are never written.
  void set(std::int64_t x, std::int64_t y, std::array<std::uint8_t, 3> rgb);
  std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const;
};

inline constexpr std::array<std::uint8_t, 3> kCurveInk{128, 48, 112};
inline constexpr std::array<std::uint8_t, 3> kConstructionInk{200, 150, 190};
inline constexpr std::array<std::uint8_t, 3> kLabelInk{40, 10, 40};
inline constexpr std::array<std::uint8_t, 3> kHaloInk{255, 255, 255};
inline constexpr std::array<std::uint8_t, 3> kMarkInk{106, 27, 110};

// The sketch feature placed as its last rebuild placed it: its curves sampled (lines by their ends, other
// curves in 64 even steps) and its lone points; none when the feature is missing, is not a sketch or has no
// placement.
std::optional<SketchLines> sketch_lines(const ombric_part::part::Part& part, std::uint64_t feature, bool labelled);

// The camera of the standard view fitted to the scene sphere, of that pixel size; a byte past the views reads
// as isometric.
ombric_core::camera::Camera camera(Vec3 centre, double radius, ombric_core::camera::StandardView view,
                                   std::uint32_t width, std::uint32_t height);
// A camera looking along `direction` at the sketches; none when they have no points at all.
std::optional<ombric_core::camera::Camera> sketch_camera(std::span<const SketchLines> sketches, Vec3 direction,
                                                         std::uint32_t width, std::uint32_t height);

// Writes a label with its top-left corner at (x, y): glyphs of 3 × 5 cells drawn 2 × 2 pixels each, 8
// pixels apart; a character without a glyph leaves its cell empty.
void text_at(Image& image, std::int64_t x, std::int64_t y, std::string_view text);
// The sketches' curves, lone points and labels.
void draw_sketches(Image& image, const ombric_core::camera::Camera& camera, std::span<const SketchLines> sketches);
// The marks: every halo first, then every core, so that crossing marks keep both cores.
void draw_marks(Image& image, const ombric_core::camera::Camera& camera, std::span<const Ink> marks);
// (sketch feature id, entity id) of the curve nearest the pixel's centre within 4 pixels; the first found
// on a tie.
std::optional<std::pair<std::uint64_t, std::uint64_t>> sketch_at(const ombric_core::camera::Camera& camera,
                                                                 std::span<const SketchLines> sketches,
                                                                 std::uint32_t x, std::uint32_t y);

// What one picture shows.
struct View {
  std::shared_ptr<const ombric_part::part::Part> part;
  // Its pixel size is the picture's.
  ombric_core::camera::Camera camera;
  // Lit as the selection is: the faces a feature or sketch made, bodies, picked faces and edges.
  std::vector<ombric_core::selection::item::Item> highlighted;
  std::vector<SketchLines> sketches;
  // Planes a·x + b·y + c·z + d = 0; the renderer cuts with the first three.
  std::vector<std::array<double, 4>> sections;
  std::vector<Ink> marks;
  std::shared_ptr<const ombric_core::scene::Scene> scene;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Drawn instead of the part's scene when present.
  std::shared_ptr<const ombric_core::assembly_doc::AssemblyScene> assembly;
};

// The sentence of a picture refused for want of a GPU.
inline constexpr std::string_view kNoGpu = "OMBRIC can't render pictures on this computer (no GPU)";

namespace gpu {
// The process's one GPU connection: the one handed in with `use`, else an EGL surfaceless context made on
// first use and never ended; none when it cannot be made.
const ombric_render::gpu::Device* connection();
// Pictures render through this device from now on (a program or test that has its own context).
void use(const ombric_render::gpu::Device& device);
}  // namespace gpu

// The view rendered off screen, read back with the sketches and marks drawn over it.
std::expected<Image, std::string> drawn(const View& view);
// The picture as PNG file bytes.
std::expected<std::vector<std::uint8_t>, std::string> png(const View& view);
// The face or edge under the pixel (searching 3 pixels around it for an edge), none over the background or
// when the view draws an assembly.
using Under = std::variant<ombric_part::feature::FaceRef, ombric_part::feature::EdgeRef>;
std::expected<std::optional<Under>, std::string> at(const View& view, std::uint32_t x, std::uint32_t y);
// The occurrence path of the placed part under the pixel; none over the background or without an assembly.
std::expected<std::optional<std::vector<std::uint64_t>>, std::string> asm_at(const View& view, std::uint32_t x,
                                                                            std::uint32_t y);

}  // namespace tarnel_fe::engine::shot
