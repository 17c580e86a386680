// The main uniform block: camera matrices, palette colours, lights, the section and the hatch.
#include <algorithm>
#include <cmath>

#include "ombric_core/camera.hpp"
#include "ombric_render/renderer.hpp"

namespace ombric_render {

namespace {

// The shader raises to the highlight and rim exponents by squaring: each must be a power of two up to 64.
constexpr bool squared_exponent(float e) {
  // Powers of two are exact in a float, so comparing with == is sound: 32 passes, 48 and 128 do
  // not.
  for (float p = 1.0f; p <= 64.0f; p *= 2.0f) {
    if (e == p) return true;
  }
  return false;
}
static_assert(squared_exponent(LIGHT_WEIGHTS[3]) && squared_exponent(KIT[2]));

}  // namespace

// Moves the projected picture one pixel up or to the right. Adding 2/h times the w row to the y
// row becomes a constant 2/h after the divide by w, whatever the depth. The visible range is 2
// units wide, so at a width of 800 a pixel is 0.0025.
Mat4f shifted_pixel(const Mat4f& m, double w, double h, bool up) {
  Mat4f out = m;
  for (int c = 0; c < 4; ++c) {
    const float cw = m[c * 4 + 3];
    if (up) {
      out[c * 4 + 1] = static_cast<float>(m[c * 4 + 1] + (2.0 / h) * cw);
    } else {
      out[c * 4 + 0] = static_cast<float>(m[c * 4 + 0] + (2.0 / w) * cw);
    }
  }
  return out;
}

Uniforms Renderer::uniform_block(const ombric_core::camera::Camera& camera) const {
  Uniforms u;
  u.view_proj = camera.view_proj(origin);
  // The view matrix is a rigid look-at: its upper 3×3, columns made unit, is the rotation.
  const ombric_core::camera::Mat4 view = camera.view();
  for (int c = 0; c < 3; ++c) {
    const double len = std::sqrt(view[c * 4] * view[c * 4] + view[c * 4 + 1] * view[c * 4 + 1] +
                                 view[c * 4 + 2] * view[c * 4 + 2]);
    // A column of length zero stays zero instead of dividing by zero.
    const double s = len > 0.0 ? 1.0 / len : 0.0;
    for (int r = 0; r < 3; ++r) u.view_rot[c * 4 + r] = static_cast<float>(view[c * 4 + r] * s);
  }
  u.view_rot[15] = 1.0f;
  u.bg_top = palette.entries[0];
  u.bg_bottom = palette.entries[0];
  u.edge_color = palette.entries[1];
  u.light = LIGHT_WEIGHTS;
  u.key_dir = KEY_DIR;
  u.fill_dir = FILL_DIR;
  if (section) {
    // The block has room for three planes; further ones are ignored.
    const std::size_t count = std::min<std::size_t>(section->planes.size(), 3);
    for (std::size_t i = 0; i < count; ++i) {
      const SectionPlane& p = section->planes[i];
      // Drawn positions are relative to origin, so the plane's offset is moved along. With n = (0,
      // 0, 1), w = −5 and origin z = 2 it becomes −3, and a point at world z 5, drawn at 3, still
      // lies on the plane.
      u.clip[i] = {static_cast<float>(p.n.x), static_cast<float>(p.n.y), static_cast<float>(p.n.z),
                   static_cast<float>(p.w + p.n.dot(origin))};
    }
    u.clip_info = {static_cast<float>(count), section->hatched ? CAP_STRIPE_PERIOD : 0.0f, CUT_OUTLINE_WIDTH,
                   CAP_SHADE};
  }
  u.hatch = {HATCH_PITCH * pixel_scale, HATCH_WIDTH * pixel_scale, 0.0f, 0.0f};
  u.kit = KIT;
  // view_rot × (0, 0, 1) is its third column.
  const double ux = u.view_rot[8], uy = u.view_rot[9], uz = u.view_rot[10];
  const double ul = std::sqrt(ux * ux + uy * uy + uz * uz);
  if (ul > 0.0) {
    u.up_dir = {static_cast<float>(ux / ul), static_cast<float>(uy / ul), static_cast<float>(uz / ul), 0.0f};
  }
  const Rgbaf& g = palette.entries[6];
  // The fourth place carries GHOST_SHARE instead of the palette's alpha.
  u.ghost = {g[0], g[1], g[2], GHOST_SHARE};
  u.ghost_edge = palette.entries[7];
  return u;
}

void Renderer::write_uniforms(const gpu::Device& queue, const ombric_core::camera::Camera& camera) const {
  Uniforms u = uniform_block(camera);
  queue.write_buffer(uniforms.buffer, 0, std::as_bytes(std::span(&u, 1)));
  // Keeps a viewport of zero size from causing a division by zero in shifted_pixel.
  const double w = std::max(camera.size_px.x, 1.0), h = std::max(camera.size_px.y, 1.0);
  // Both shifts start from this copy, because u.view_proj is overwritten in the loop and the
  // second would otherwise add to the first. Slot 0 is shifted right, slot 1 up; all other fields
  // stay as in the main block.
  const Mat4f base = u.view_proj;
  for (int i = 0; i < 2; ++i) {
    u.view_proj = shifted_pixel(base, w, h, i == 1);
    queue.write_buffer(pixel_over[i].buffer, 0, std::as_bytes(std::span(&u, 1)));
  }
}

}  // namespace ombric_render
