// The assembly view's cache borrowed and made ready for one paint or pick.
#pragma once

#include "base/panic.hpp"
#include "tarnel_fe/viewport/asm.hpp"

namespace tarnel_fe::viewport::asm_ {

// Borrows the cache and makes it ready for the view: renderer and target for this device and size, the
// scene uploaded or only the instances refreshed, the style set. Releases the borrow when it leaves.
class Ready {
 public:
  Ready(Cache& c, const ombric_render::gpu::Device& device, const View& view, std::array<std::uint32_t, 2> size,
        float ppp, bool dark, const PartColours& palette)
      : c_(c) {
    if (c.borrowed) base::panic("assembly view cache borrowed twice");
    c.borrowed = true;
    const ombric_render::UiView ui = ombric_render::UiView::of(device);
    if (!c.renderer || c.device != &device) {
      if (c.renderer) {
        // Made on a device that is gone: its names are not this context's to delete.
        new std::optional<ombric_render::Renderer>(std::move(c.renderer));
        new std::optional<ombric_render::Target>(std::move(c.target));
      }
      c.target = ombric_render::Target::with_ui_view(device, size[0], size[1], ui);
      c.texture = c.target->gui_view.name;
      c.renderer = ombric_render::Renderer::new_(device);
      c.device = &device;
      c.upload.reset();
      c.axes.reset();
      c.scheme.reset();
      c.dragged.reset();
      c.rendered.reset();
      ++c.counts.builds;
      ++c.counts.targets;
    }
    if (c.target->width != size[0] || c.target->height != size[1]) {
      c.target = ombric_render::Target::with_ui_view(device, size[0], size[1], ui);
      c.texture = c.target->gui_view.name;
      ++c.counts.targets;
    }
    ombric_render::Renderer& r = *c.renderer;
    if (c.upload && c.upload->scene == view.scene && c.upload->planes == view.planes && c.upload->dark == dark &&
        c.upload->colour_by_part == view.colour_by_part) {
      if (c.dragged != view.dragged) {
        r.set_instances(device, all_instances(view, palette));
        c.dragged = view.dragged;
        ++c.counts.instance_updates;
      }
    } else {
      upload(r, device, view, palette);
      c.upload = Cache::UploadKey{view.scene, view.planes, dark, view.colour_by_part};
      c.dragged = view.dragged;
      c.axes.reset();
      ++c.counts.uploads;
    }
    c.pixels_per_point = ppp;
    r.pixel_scale = ppp;
    r.style = gpu::renderer_style(view.style);
  }
  ~Ready() { c_.borrowed = false; }
  Ready(const Ready&) = delete;
  Ready& operator=(const Ready&) = delete;
  ombric_render::Renderer& renderer() { return *c_.renderer; }
  const ombric_render::Target& target() const { return *c_.target; }

 private:
  Cache& c_;
};

}  // namespace tarnel_fe::viewport::asm_
