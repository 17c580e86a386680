// One frame of the 3D viewport: the view cache made ready, the colour scheme, axes, grid and pictures
// uploaded when their keys change, the highlight roles rendered and the image and vertex dots painted.
#include <algorithm>
#include <cmath>

#include "base/panic.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::gpu {
namespace {

namespace math = cadkernel::math;
using ombric_core::tokens::Rgba8;

// Grid lines: major and minor per theme.
constexpr Rgba8 LIGHT_GRID_MAJOR{211, 215, 221, 255}, LIGHT_GRID_MINOR{228, 230, 234, 255};
constexpr Rgba8 DARK_GRID_MAJOR{51, 56, 64, 255}, DARK_GRID_MINOR{39, 43, 49, 255};
// A stroke's level divided by this scales its alpha: level 1 gives a quarter, level 4 the full
// colour.
constexpr float GRID_LEVELS = 4.0f;
// Vertex dots, both themes.
constexpr Rgba8 DOT_FILL{255, 194, 51, 255}, DOT_LINE{61, 42, 0, 255};
constexpr float DOT_RADIUS = 2.5f;
constexpr float DOT_LINE_WIDTH = 1.0f;
// The sRGB curve on premultiplied bytes without alpha: c / 3294.6 below 11, else ((c + 14.025) / 269.025)^2.4.
constexpr double ZERO_ALPHA_KNEE = 10.0;
// 12.92 × 255; the next two are 0.055 × 255 and 1.055 × 255. They are the sRGB constants scaled to
// take a byte where the usual curve takes a fraction.
constexpr double ZERO_ALPHA_SLOPE = 3294.6;
constexpr double ZERO_ALPHA_OFFSET = 14.025;
constexpr double ZERO_ALPHA_SCALE = 269.025;
constexpr double SRGB_KNEE = 0.04045;

// Forgets what was uploaded, so that the comparisons in `Prepared` and `draw_frame` all fail once
// and fill a new renderer. Any new key that guards renderer state has to be cleared here too, or
// that state would be missing after a rebuild.
void reset_keys(View& v) {
  v.upload.reset();
  v.pictures.reset();
  v.preview.reset();
  v.section.reset();
  v.grid.reset();
  v.axes.reset();
  v.dark.reset();
  v.shown.reset();
}

// Turns lit ranges into renderer spans. `items` is the number of scenes the renderer holds: a
// range in a scene beyond it, or one with no length, is dropped.
ombric_render::RoleSpans spans_of(const Lights& l, std::size_t items) {
  ombric_render::RoleSpans s;
  const auto put = [&](const std::vector<Lit>& from, std::vector<ombric_render::ItemSpan>& to) {
    for (const Lit& x : from) {
      if (x.scene < items && x.first < x.end) to.push_back({x.scene, x.first, x.end});
    }
  };
  put(l.faces, s.faces);
  put(l.body_edges, s.edges);
  put(l.edges, s.bands);
  return s;
}

std::vector<ombric_render::LineGroup> grid_groups(const grid::Grid& g, bool dark) {
  std::vector<ombric_render::LineGroup> out;
  for (const grid::Stroke& s : g.strokes()) {
    ombric_render::LineGroup group;
    const Rgba8 c = s.major ? (dark ? DARK_GRID_MAJOR : LIGHT_GRID_MAJOR) : (dark ? DARK_GRID_MINOR : LIGHT_GRID_MINOR);
    group.colour = linear_premultiplied(c);
    // Only alpha is scaled, since `linear_premultiplied` returns colour channels that are no
    // longer multiplied by alpha.
    group.colour[3] *= static_cast<float>(s.level) / GRID_LEVELS;
    group.segments.reserve(s.segments.size());
    for (const grid::Segment& seg : s.segments) group.segments.push_back({seg.a, seg.b});
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace

// Three lines from the origin along X, Y and Z, each `length` long, with colours taken in that
// order from the theme's table.
std::vector<ombric_render::LineGroup> origin_axes(double length, bool dark) {
  const Rgba8* c = dark ? DARK_AXES : LIGHT_AXES;
  std::vector<ombric_render::LineGroup> groups(3);
  for (int i = 0; i < 3; ++i) {
    std::array<double, 3> end{};
    end[i] = length;
    groups[i] = {linear_premultiplied(c[i]), {{{0.0, 0.0, 0.0}, end}}};
  }
  return groups;
}

// Maps the display style to the renderer's own code: 0 to 1, 1 to 0, 2 to 3 and 3 to 2. A value
// past the table is treated as style 0.
std::uint8_t renderer_style(nav::DisplayStyle style) {
  constexpr std::uint8_t CODES[4]{1, 0, 3, 2};
  const auto code = static_cast<std::uint8_t>(style);
  return code < 4 ? CODES[code] : CODES[0];
}

// Takes premultiplied sRGB bytes and returns linear colour with the alpha divided out. A channel
// of 64 at alpha 128 is 0.5 before the curve and about 0.214 after it, with alpha about 0.502.
ombric_render::Rgbaf linear_premultiplied(Rgba8 c) {
  const auto channel = [&](std::uint8_t v) -> float {
    // Dividing by a zero alpha is impossible, so the bytes go through the curve as they are, and
    // such a colour keeps its channels with alpha 0.
    if (c.a == 0) {
      const double x = v;
      return static_cast<float>(x <= ZERO_ALPHA_KNEE ? x / ZERO_ALPHA_SLOPE
                                                     : std::pow((x + ZERO_ALPHA_OFFSET) / ZERO_ALPHA_SCALE, 2.4));
    }
    const double x = static_cast<double>(v) / c.a;
    return static_cast<float>(x <= SRGB_KNEE ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
  };
  return {channel(c.r), channel(c.g), channel(c.b), static_cast<float>(c.a / 255.0)};
}

// Size of the render target in whole pixels: 300 × 200 points at 1.5 pixels per point give 450 ×
// 300. A side that rounds to zero gives no size, and callers then draw or pick nothing.
std::optional<std::array<std::uint32_t, 2>> physical_size(const layout::Rect& rect, float pixels_per_point) {
  const double w = std::round(static_cast<double>(rect.width()) * pixels_per_point);
  const double h = std::round(static_cast<double>(rect.height()) * pixels_per_point);
  // Also refuses NaN and sizes no texture can have.
  if (!(w >= 1.0 && h >= 1.0 && w <= 65536.0 && h <= 65536.0)) return std::nullopt;
  return std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// Borrows the view for the life of this object and brings its renderer, target and uploads in line
// with the design. Each upload is guarded by a key kept in the view, so an unchanged design costs
// only comparisons. Both drawing and picking go through here, so they work on the same state.
Prepared::Prepared(View& view, const ombric_render::gpu::Device& device, const Design& design,
                   std::array<std::uint32_t, 2> size, float pixels_per_point)
    : view_(view) {
  if (view.borrowed) base::panic("viewport cache borrowed twice");
  view.borrowed = true;
  const ombric_render::UiView ui = ombric_render::UiView::of(device);
  if (!view.renderer || view.device != &device) {
    if (view.renderer) {
      // Made on a device that is gone: its names are not this context's to delete.
      new std::optional<ombric_render::Renderer>(std::move(view.renderer));
      // Neither heap copy is ever deleted, so no destructor runs for the old renderer or target.
      new std::optional<ombric_render::Target>(std::move(view.target));
    }
    view.target = ombric_render::Target::with_ui_view(device, size[0], size[1], ui);
    view.texture = view.target->gui_view.name;
    view.renderer = ombric_render::Renderer::new_(device);
    view.device = &device;
    reset_keys(view);
    ++view.counts.builds;
    ++view.counts.targets;
  }
  // A resize replaces the target but keeps the renderer and its uploads. The raised count changes
  // the frame key, so the new, still empty image gets rendered.
  if (view.target->width != size[0] || view.target->height != size[1]) {
    view.target = ombric_render::Target::with_ui_view(device, size[0], size[1], ui);
    view.texture = view.target->gui_view.name;
    ++view.counts.targets;
  }
  ombric_render::Renderer& r = *view.renderer;
  if (!view.upload || view.upload->scene != design.scene || view.upload->planes != design.planes ||
      view.upload->datums != design.datums || view.upload->ghosted != design.ghosted) {
    upload(r, device, design);
    view.upload = View::UploadKey{design.scene, design.planes, design.datums, design.ghosted};
    // A new scene upload makes `draw_frame` send pictures, axes and grid again, even where their
    // own values have not changed.
    view.pictures.reset();
    view.axes.reset();
    view.grid.reset();
    ++view.counts.uploads;
  }
  // The outer optional is empty until the first upload, so a null preview is also sent once after
  // a rebuild. Previews compare by pointer: a changed preview needs a new object, not an edit in
  // place.
  if (!view.preview || *view.preview != design.preview) {
    upload_preview(r, device, design.preview.get());
    view.preview = design.preview;
    ++view.counts.preview_uploads;
  }
  // Scale and style are set each time without a key here; `draw_frame` has both in its frame key
  // and so notices a change.
  view.pixels_per_point = pixels_per_point;
  r.pixel_scale = pixels_per_point;
  r.style = renderer_style(design.style);
  // Two levels of optional: the outer one empty means the renderer's section is unknown, the inner
  // one empty means there is none.
  if (!view.section || *view.section != design.section) {
    if (design.section) {
      const SectionPlane& s = *design.section;
      r.section = ombric_render::Section{{{{s[0], s[1], s[2]}, s[3]}}, false};
    } else {
      r.section.reset();
    }
    view.section = design.section;
    ++view.counts.section_changes;
  }
}

// Ends the borrow; the view must outlive this object, which holds a reference to it.
Prepared::~Prepared() { view_.borrowed = false; }

// Readies the view, uploads what changed, renders only if the frame key differs, then paints the
// image and the dots over it. The uploads must come before the frame key is built, because their
// counts are part of it.
void draw_frame(View& view, Panel& panel, const ombric_render::gpu::Device& device, const Design& design,
                const Lights& hover, const Lights& selection, std::span<const math::Vec3> vertex_points, bool show_axes,
                std::span<const PictureRecord> pictures) {
  const float ppp = panel.pixels_per_point();
  const auto size = physical_size(design.rect, ppp);
  if (!size) return;
  Prepared prepared(view, device, design, *size, ppp);
  ombric_render::Renderer& r = prepared.renderer();
  const bool dark = panel.dark();

  if (view.dark != dark) {
    r.set_scheme(device, dark);
    // Copied after `set_scheme`, so the two reference colours replace entries in the palette as
    // that call left it.
    ombric_render::ViewPalette palette = r.palette;
    palette.entries[2] = linear_premultiplied(dark ? DARK_REFERENCE_FILL : LIGHT_REFERENCE_FILL);
    palette.entries[3] = linear_premultiplied(dark ? DARK_REFERENCE_EDGE : LIGHT_REFERENCE_EDGE);
    r.set_palette(device, palette);
    view.dark = dark;
    ++view.counts.schemes;
  }

  // With the axes hidden the theme stays out of the key, so a theme change then causes no further
  // clearing. The grid key below does the same.
  View::AxesKey axes{std::nullopt, false};
  // The length follows the camera's units per pixel, so a zoom that alters it changes the key and
  // uploads new axes.
  if (show_axes) axes = {AXIS_PIXELS * design.camera.units_per_px_at({}), dark};
  if (view.axes != axes) {
    if (axes.length) {
      r.upload_lines(device, origin_axes(*axes.length, dark));
      ++view.counts.axes_uploads;
    } else {
      r.clear_lines();
    }
    view.axes = axes;
  }

  const View::GridKey grid_key{design.grid, design.grid ? dark : false};
  if (view.grid != grid_key) {
    if (design.grid) {
      r.upload_grid(device, grid_groups(*design.grid, dark));
      ++view.counts.grid_uploads;
    } else {
      r.clear_grid();
    }
    view.grid = grid_key;
  }

  // This form of `std::equal` also compares lengths, so an added or removed picture counts as a
  // change.
  if (!view.pictures || !std::equal(view.pictures->begin(), view.pictures->end(), pictures.begin(), pictures.end())) {
    std::vector<ombric_render::PlanePicture> list;
    list.reserve(pictures.size());
    for (const PictureRecord& p : pictures) {
      // A picture the renderer already holds is sent with its id, corners and opacity alone, which
      // spares `picture_for` when it has only moved or faded.
      if (r.has_picture(p.id)) {
        ombric_render::PlanePicture known;
        known.id = p.id;
        known.corners = p.corners;
        known.opacity = p.opacity;
        list.push_back(std::move(known));
      } else {
        list.push_back(picture_for(p, device.max_texture_side()));
      }
    }
    r.upload_pictures(device, device, list);
    view.pictures.emplace(pictures.begin(), pictures.end());
    ++view.counts.picture_uploads;
  }

  r.poll_picks(device);
  // Asks for another frame while a pick is still on its way, so that it gets polled even if
  // nothing else causes a repaint.
  if (r.picks.pending) panel.repaint();

  // A still view with nothing changed shows the image it rendered last.
  const ViewCounts& c = view.counts;
  // The counts only grow, so their sum stays equal only if none of them moved. `frames` is left
  // out: it rises with each render, so including it would make the next key differ and a still
  // view would never settle.
  View::FrameKey key{design.camera, r.style, r.pixel_scale,
                     c.builds + c.targets + c.uploads + c.preview_uploads + c.section_changes + c.schemes +
                         c.axes_uploads + c.grid_uploads + c.picture_uploads,
                     hover, selection};
  if (view.shown != key) {
    // Role 0 is hover and role 1 is selection.
    const std::vector<ombric_render::RoleEntry> roles{{0, spans_of(hover, r.items.size())},
                                                      {1, spans_of(selection, r.items.size())}};
    ombric_render::gpu::CommandEncoder encoder(device);
    r.render_roles(device, encoder, prepared.target(), design.camera, roles);
    ++view.counts.frames;
    view.shown = std::move(key);
  }

  // Runs on each call, rendered or not. The dots follow so that they lie on top, and since they
  // are not part of the image, `vertex_points` need not be in the frame key.
  panel.image(view.texture, design.rect);

  for (const math::Vec3& p : vertex_points) {
    const math::Vec2 s = design.camera.project(p);
    const double x = design.rect.x0 + s.x, y = design.rect.y0 + s.y;
    // A point the camera cannot project to finite coordinates gets no dot.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    panel.dot(static_cast<float>(x), static_cast<float>(y), DOT_RADIUS, DOT_FILL, DOT_LINE, DOT_LINE_WIDTH);
  }
}

}  // namespace tarnel_fe::viewport::gpu
