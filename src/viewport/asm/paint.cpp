// One frame of the assembly view: the cache made ready and keyed on the scene handle, the scheme and origin
// axes, the hover and selection roles rendered and the image painted.
#include <algorithm>
#include <cmath>

#include "ready.hpp"

namespace tarnel_fe::viewport::asm_ {
namespace {

// Drops spans whose instance the renderer does not hold and empty ranges. Whole-part edges become
// edges, while singly picked edges become bands.
ombric_render::RoleSpans spans_of(const Lights& l, std::size_t items) {
  ombric_render::RoleSpans s;
  const auto put = [&](const std::vector<Lit>& from, std::vector<ombric_render::ItemSpan>& to) {
    for (const Lit& x : from)
      if (x.instance < items && x.first < x.end) to.push_back({x.instance, x.first, x.end});
  };
  put(l.faces, s.faces);
  put(l.part_edges, s.edges);
  put(l.edges, s.bands);
  return s;
}

}  // namespace

void paint(Cache& cache, gpu::Panel& panel, const ombric_render::gpu::Device& device, const View& view,
           std::span<const ombric_core::selection::item::Item> selected,
           std::span<const ombric_core::selection::item::Item> hovered, bool show_axes, const PartColours& palette) {
  // Passing the selection as skip gives an item both hovered and selected the selection role
  // alone.
  const Lights hover = light(view, hovered, selected);
  const Lights selection = light(view, selected);
  const float ppp = panel.pixels_per_point();
  const auto size = gpu::physical_size(view.rect, ppp);
  if (!size) return;
  const bool dark = panel.dark();
  // Holds the cache's borrow until paint returns. A rebuilt renderer clears the scheme, axes and
  // rendered keys, so the steps below run again for it.
  Ready ready(cache, device, view, *size, ppp, dark, palette);
  ombric_render::Renderer& r = ready.renderer();

  if (cache.scheme != dark) {
    r.set_scheme(device, dark);
    // The palette is copied after set_scheme so that only the two reference entries differ from
    // the scheme's own.
    ombric_render::ViewPalette p = r.palette;
    p.entries[2] = gpu::linear_premultiplied(dark ? gpu::DARK_REFERENCE_FILL : gpu::LIGHT_REFERENCE_FILL);
    p.entries[3] = gpu::linear_premultiplied(dark ? gpu::DARK_REFERENCE_EDGE : gpu::LIGHT_REFERENCE_EDGE);
    r.set_palette(device, p);
    cache.scheme = dark;
  }

  // Hidden axes keep false for dark, so a scheme change alone does not touch them.
  gpu::View::AxesKey axes{std::nullopt, false};
  // The length is a fixed number of pixels turned into model units, so zooming changes the key and
  // uploads new lines.
  if (show_axes) axes = {gpu::AXIS_PIXELS * view.camera.units_per_px_at({}), dark};
  if (cache.axes != axes) {
    if (axes.length) {
      r.upload_lines(device, gpu::origin_axes(*axes.length, dark));
    } else {
      r.clear_lines();
    }
    cache.axes = axes;
  }

  r.poll_picks(device);
  // A pending pick is only polled by a later frame, so one is requested.
  if (r.picks.pending) panel.repaint();

  // A still view with nothing changed shows the image it rendered last.
  const Cache::Counts& c = cache.counts;
  // The sum changes whenever the renderer, target, scene or instances do. The frames count stays
  // out, since it grows with each render and the key would never match again.
  Cache::FrameKey key{view.camera, r.style,        r.pixel_scale, dark,
                      axes,        c.builds + c.targets + c.uploads + c.instance_updates,
                      hover,       selection};
  if (cache.rendered != key) {
    const std::vector<ombric_render::RoleEntry> roles{{0, spans_of(hover, r.items.size())},
                                                      {1, spans_of(selection, r.items.size())}};
    ombric_render::gpu::CommandEncoder encoder(device);
    r.render_roles(device, encoder, ready.target(), view.camera, roles);
    ++cache.counts.frames;
    cache.rendered = std::move(key);
  }
  panel.image(cache.texture, view.rect);
}

}  // namespace tarnel_fe::viewport::asm_
