// One viewport frame: the lit model with edges, grid, pictures, references, overlays, lines and the command
// preview; the highlight mask and the outline drawn from it inside the highlighted region; the sRGB encode.
#include <algorithm>
#include <cmath>
#include <limits>

#include "matrix.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_render/renderer.hpp"

namespace ombric_render {

namespace {

using M4 = std::array<double, 16>;

constexpr std::uint32_t IDENTITY_SLOT = 0;
constexpr double NONE = std::numeric_limits<double>::infinity();
// Outline widths and picked-edge band reaches at pixel scale 1.
constexpr float RAIL_INNER = 0.75f;
constexpr float RAIL_OUTER = 1.75f;
constexpr std::array<float, 3> BAND{3.0f, 4.5f, 5.5f};
// Pixels kept around the highlighted region beyond the outline's reach.
constexpr double SCISSOR_MARGIN = 2.0;

// A role number past the last role takes the last role's colours.
std::size_t role_index(std::uint8_t role) { return std::min<std::size_t>(role, ROLE_COUNT - 1); }

const std::optional<VertexBuf>& buffer_of(const GpuMesh& m, bool faces) { return faces ? m.faces : m.edges; }

void draw_whole(gpu::RenderPass& pass, const std::optional<VertexBuf>& b) {
  if (!b) return;
  b->bind(pass);
  b->draw_range(pass, 0, b->count);
}

using matrix::multiply;

// The screen extent of span boxes.
struct Extent {
  double width;
  double height;
  double x0 = NONE, y0 = NONE, x1 = -NONE, y1 = -NONE;
  bool any = false;
  // A corner at or behind the eye.
  bool whole = false;

  void add(const M4& m, const SpanBox& b) {
    // An empty span has no box.
    if (!(b.min[0] <= b.max[0] && b.min[1] <= b.max[1] && b.min[2] <= b.max[2])) return;
    any = true;
    for (int c = 0; c < 8; ++c) {
      const double p[3] = {(c & 1) != 0 ? b.max[0] : b.min[0], (c & 2) != 0 ? b.max[1] : b.min[1],
                           (c & 4) != 0 ? b.max[2] : b.min[2]};
      double clip[4];
      for (int r = 0; r < 4; ++r) clip[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
      if (!(clip[3] > 0.0)) {
        whole = true;
        continue;
      }
      const double x = (clip[0] / clip[3] + 1.0) * 0.5 * width;
      const double y = (1.0 - clip[1] / clip[3]) * 0.5 * height;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }

  // The boxes of `boxes` overlapping vertices [first, end); they are ordered by vertex range.
  void add_span(const M4& m, const std::vector<SpanBox>& boxes, std::uint32_t first, std::uint32_t end) {
    auto it = std::partition_point(boxes.begin(), boxes.end(), [&](const SpanBox& b) { return b.end <= first; });
    for (; it != boxes.end() && it->first < end; ++it) add(m, *it);
  }
};

// Lists a frame works in, kept from frame to frame (a renderer draws on one thread) so that a frame allocates
// only when one outgrows what earlier frames needed.
struct Scratch {
  std::vector<const RoleSpans*> checked;
  std::vector<ItemSpan> cut;
  std::vector<ItemSpan> by_item;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// The renderer's drawing of span lists on its items, one frame.
struct SpanDraw {
  const Renderer& r;
  gpu::RenderPass& pass;
  // Copy of a span list, grouped by item.
  std::vector<ItemSpan>& by_item = scratch().by_item;

  // Items of layer `layer` (any layer when none) whose mesh exists, in item order, each at its slot: the spans of
  // `list` that name it, on its face or edge buffer. Items the list does not name are not visited.
  void spans(std::span<const ItemSpan> list, bool faces, std::optional<std::uint8_t> layer) {
    if (list.empty()) return;
    // Each item's spans stay in list order and are drawn from its own run, not found again in the whole list.
    by_item.assign(list.begin(), list.end());
    std::stable_sort(by_item.begin(), by_item.end(),
                     [](const ItemSpan& a, const ItemSpan& b) { return a.item < b.item; });
    for (auto run = by_item.begin(); run != by_item.end();) {
      const std::uint64_t i = run->item;
      const auto next = std::find_if(run, by_item.end(), [&](const ItemSpan& s) { return s.item != i; });
      const std::span<const ItemSpan> own(run, next);
      run = next;
      if (i >= r.items.size()) break;
      const DrawItem& item = r.items[i];
      if ((layer && item.layer != *layer) || item.mesh >= r.meshes.size()) continue;
      const auto offset = static_cast<std::uint32_t>((i + 1) * r.instance_stride);
      pass.set_bind_group(1, r.instances_group, std::span(&offset, 1));
      VertexBuf::draw(buffer_of(r.meshes[item.mesh], faces), pass, own, i);
    }
  }

  void identity_slot() {
    const std::uint32_t offset = IDENTITY_SLOT;
    pass.set_bind_group(1, r.instances_group, std::span(&offset, 1));
  }

  // Previews 0 and 1, overlays 2 and 3: placed by their origin.
  void mesh_slot(std::size_t k) {
    const auto offset = static_cast<std::uint32_t>(k * r.instance_stride);
    pass.set_bind_group(1, r.mesh_instances_group, std::span(&offset, 1));
  }
};

// The mask is drawn inside the scissor and read by the outline up to its reach around it: only that is cleared.
gpu::Region mask_clear(const PixelRect& rect, const Outline& o, const Target& target) {
  const auto reach = static_cast<std::uint32_t>(std::ceil(std::max(o.px[1], o.band[2]) + 0.5f));
  const std::uint32_t x0 = rect.x > reach ? rect.x - reach : 0, y0 = rect.y > reach ? rect.y - reach : 0;
  const std::uint32_t x1 = std::min(target.width, rect.x + rect.width + reach);
  const std::uint32_t y1 = std::min(target.height, rect.y + rect.height + reach);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void VertexBuf::bind(gpu::RenderPass& pass) const {
  pass.set_vertex_buffer(buffer);
  if (indices) pass.set_index_buffer(*indices);
}

void VertexBuf::draw_range(gpu::RenderPass& pass, std::uint32_t first, std::uint32_t end) const {
  if (indices) {
    pass.draw_indexed(end - first, first);
  } else {
    pass.draw(end - first, first);
  }
}

void VertexBuf::draw(const std::optional<VertexBuf>& buffer, gpu::RenderPass& pass, std::span<const ItemSpan> spans,
                     std::uint64_t item) {
  if (!buffer) return;
  buffer->bind(pass);
  for (const ItemSpan& s : spans) {
    if (s.item == item && s.first < s.end && s.end <= buffer->count) buffer->draw_range(pass, s.first, s.end);
  }
}

const gpu::Pipeline& Renderer::pipeline(PipelineId id) const {
  const auto i = static_cast<std::size_t>(id);
  const bool uncut = !section || section->planes.empty();
  if (uncut && i < variants.list.size() && variants.list[i].desc.define == "UNCUT") return variants.list[i];
  return pipelines[id];
}

void Renderer::draw_faces_untinted(gpu::RenderPass& pass, std::span<const RoleSpans* const> tinted) const {
  // The tinted spans of layer-0 items by item and start, overlaps merged.
  std::vector<ItemSpan>& cut = scratch().cut;
  cut.clear();
  for (const RoleSpans* spans : tinted) {
    for (const ItemSpan& s : spans->faces) {
      if (s.first < s.end && s.item < items.size() && items[s.item].layer == 0) cut.push_back(s);
    }
  }
  std::sort(cut.begin(), cut.end(), [](const ItemSpan& a, const ItemSpan& b) {
    return a.item != b.item ? a.item < b.item : a.first < b.first;
  });
  auto next = cut.begin();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    while (next != cut.end() && next->item < i) ++next;
    if (item.layer != 0 || item.mesh >= meshes.size()) continue;
    const std::optional<VertexBuf>& b = meshes[item.mesh].faces;
    if (!b) continue;
    const auto offset = static_cast<std::uint32_t>((i + 1) * instance_stride);
    pass.set_bind_group(1, instances_group, std::span(&offset, 1));
    b->bind(pass);
    std::uint32_t at = 0;
    for (; next != cut.end() && next->item == i; ++next) {
      if (next->first > at) b->draw_range(pass, at, std::min(next->first, b->count));
      at = std::max(at, std::min(next->end, b->count));
      if (at >= b->count) break;
    }
    if (at < b->count) b->draw_range(pass, at, b->count);
  }
}

void Renderer::draw_within(gpu::RenderPass& pass, std::size_t i, bool faces, const M4& view_proj,
                           const gpu::Region& region, std::uint32_t width, std::uint32_t height) const {
  const DrawItem& item = items[i];
  const GpuMesh& mesh = meshes[item.mesh];
  const std::optional<VertexBuf>& b = buffer_of(mesh, faces);
  if (!b) return;
  const M4 m = multiply(view_proj, origin_relative(item.transform, mesh.origin, origin));
  // Pixels a triangle or a one-pixel line may cover beyond its projection, and float rounding.
  const double reach = faces ? 1.0 : 2.0;
  const double x0 = region.x - reach, y0 = region.y - reach;
  const double x1 = double(region.x) + region.width + reach, y1 = double(region.y) + region.height + reach;
  b->bind(pass);
  std::uint32_t first = 0, end = 0;
  for (const SpanBox& span : faces ? mesh.face_spans : mesh.edge_spans) {
    const std::uint32_t stop = std::min(span.end, b->count);
    if (span.first >= stop) continue;
    Extent e{.width = double(width), .height = double(height)};
    e.add(m, span);
    if (!e.whole && !(e.any && e.x1 >= x0 && e.x0 <= x1 && e.y1 >= y0 && e.y0 <= y1)) continue;
    if (span.first != end) {
      if (first < end) b->draw_range(pass, first, end);
      first = span.first;
    }
    end = stop;
  }
  if (first < end) b->draw_range(pass, first, end);
}

void Renderer::draw_roles(gpu::RenderPass& pass, bool faces, std::uint8_t layer) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    if (item.layer != layer || item.mesh >= meshes.size()) continue;
    const auto offset = static_cast<std::uint32_t>((i + 1) * instance_stride);
    pass.set_bind_group(1, instances_group, std::span(&offset, 1));
    draw_whole(pass, buffer_of(meshes[item.mesh], faces));
  }
}

std::optional<std::array<double, 4>> Renderer::flat_background(const ombric_core::camera::Camera& camera) const {
  const Uniforms u = uniform_block(camera);
  if (u.bg_top != u.bg_bottom) return std::nullopt;
  return std::array<double, 4>{u.bg_top[0], u.bg_top[1], u.bg_top[2], 1.0};
}

std::array<double, 16> Renderer::view_proj_of(const ombric_core::camera::Camera& camera) const {
  const Mat4f vpf = camera.view_proj(origin);
  M4 vp{};
  for (int i = 0; i < 16; ++i) vp[i] = vpf[i];
  return vp;
}

bool Renderer::spans_ok(const RoleSpans& spans) const {
  const auto ok = [&](const std::vector<ItemSpan>& list, bool faces) {
    return std::all_of(list.begin(), list.end(), [&](const ItemSpan& s) {
      if (s.item >= items.size() || items[s.item].mesh >= meshes.size() || s.end < s.first) return false;
      const std::optional<VertexBuf>& b = buffer_of(meshes[items[s.item].mesh], faces);
      return b && s.end <= b->count;
    });
  };
  return ok(spans.faces, true) && ok(spans.edges, false) && ok(spans.bands, false);
}

Outline Renderer::outline_block(bool banded) const {
  const float s = pixel_scale;
  Outline o;
  for (std::size_t k = 0; k < ROLE_COUNT; ++k) {
    const RoleStyle& st = roles[k].style;
    o.rail[k] = st.rail;
    o.rail_outer[k] = st.rail_outer;
    o.dash[k] = {st.dash[0] * s, st.dash[1] * s, 0.0f, 0.0f};
  }
  o.px = {RAIL_INNER * s, RAIL_OUTER * s, 0.0f, 0.0f};
  if (banded) o.band = {BAND[0] * s, BAND[1] * s, BAND[2] * s, 0.0f};
  return o;
}

std::optional<PixelRect> Renderer::highlight_scissor(const Target& target, const ombric_core::camera::Camera& camera,
                                                     std::span<const RoleEntry> role_list) const {
  const M4 vp = view_proj_of(camera);
  Extent e{.width = double(target.width), .height = double(target.height)};
  bool banded = false;
  for (const auto& [role, spans] : role_list) {
    if (!spans_ok(spans)) continue;
    banded |= !spans.bands.empty();
    const auto add = [&](const std::vector<ItemSpan>& list, bool faces) {
      for (const ItemSpan& s : list) {
        const DrawItem& item = items[s.item];
        const GpuMesh& mesh = meshes[item.mesh];
        e.add_span(multiply(vp, origin_relative(item.transform, mesh.origin, origin)),
                   faces ? mesh.face_spans : mesh.edge_spans, s.first, s.end);
      }
    };
    add(spans.faces, true);
    add(spans.edges, false);
    add(spans.bands, false);
  }
  const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const std::optional<GpuMesh>& p : previews) {
    if (!p) continue;
    const M4 m = multiply(vp, origin_relative(identity, p->origin, origin));
    for (const SpanBox& b : p->face_spans) e.add(m, b);
  }
  if (!e.any) return std::nullopt;
  if (e.whole) return PixelRect{0, 0, target.width, target.height};
  const Outline o = outline_block(banded);
  const double m = std::max(o.px[1], o.band[2]) + SCISSOR_MARGIN;
  const double x0 = std::floor(std::max(e.x0 - m, 0.0)), x1 = std::ceil(std::min(e.x1 + m, e.width));
  const double y0 = std::floor(std::max(e.y0 - m, 0.0)), y1 = std::ceil(std::min(e.y1 + m, e.height));
  if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
  return PixelRect{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), static_cast<std::uint32_t>(x1 - x0),
                   static_cast<std::uint32_t>(y1 - y0)};
}

void Renderer::render_roles(const gpu::Device& queue, gpu::CommandEncoder& encoder, const Target& target,
                            const ombric_core::camera::Camera& camera, std::span<const RoleEntry> role_list) const {
  // A role entry with a bad span draws nothing.
  static const RoleSpans NOTHING;
  std::vector<const RoleSpans*>& checked = scratch().checked;
  checked.clear();
  bool banded = false;
  for (const auto& [role, spans] : role_list) {
    checked.push_back(spans_ok(spans) ? &spans : &NOTHING);
    banded |= !checked.back()->bands.empty();
  }
  write_uniforms(queue, camera);
  write_mesh_slots(queue);
  {
    // A flat background is the clear colour, which costs the rasteriser far less than drawing every sample;
    // a graded one covers every sample, and the colour is not cleared first.
    const std::optional<std::array<double, 4>> flat = flat_background(camera);
    gpu::RenderPass pass = encoder.begin_pass(
        {"viewport", {target.msaa.view(), target.color.view(), flat}, gpu::DepthAttachment{target.depth.view(), 1.0f}});
    SpanDraw d{*this, pass};
    pass.set_bind_group(0, uniforms.group);
    if (!flat) {
      pass.set_pipeline(pipeline(PipelineId::Background));
      pass.draw(3);
    }

    d.identity_slot();
    pass.set_pipeline(pipeline(PipelineId::Grid));
    for (const LineSet& g : grid) {
      pass.set_bind_group(2, g.style);
      draw_whole(pass, g.lines);
    }

    if (style != 2) {
      // The tinted spans of the model's faces are drawn once, by the tint, after the rest: it writes the depth
      // the faces would have, and wins where they would have been over drawn by it.
      pass.set_pipeline(pipeline(style == 3 ? PipelineId::FaceDepth : PipelineId::Faces));
      draw_faces_untinted(pass, checked);
      for (const auto& [tint, layer] : {std::pair{PipelineId::FaceTint, std::uint8_t{0}},
                                        std::pair{PipelineId::ReferenceOverlay, std::uint8_t{1}}}) {
        pass.set_pipeline(pipeline(tint));
        for (std::size_t e = 0; e < role_list.size(); ++e) {
          if (checked[e]->faces.empty()) continue;
          pass.set_bind_group(2, roles[role_index(role_list[e].first)].fill.group);
          d.spans(checked[e]->faces, true, layer);
        }
      }
    }

    if (style != 0) {
      pass.set_pipeline(pipeline(PipelineId::Edges));
      draw_roles(pass, false, 0);
      if (style >= 2) {
        // Thick: again one pixel right and one pixel up.
        for (const UniformSlot& over : pixel_over) {
          pass.set_bind_group(0, over.group);
          draw_roles(pass, false, 0);
        }
        pass.set_bind_group(0, uniforms.group);
      }
    }

    if (!picture_quads.empty()) {
      pass.set_pipeline(pipeline(PipelineId::Picture));
      for (const PictureQuad& q : picture_quads) {
        const auto it = pictures.find(q.id);
        if (it == pictures.end()) continue;
        pass.set_bind_group(1, it->second.group);
        pass.set_vertex_buffer(q.quad.buffer);
        pass.draw(q.quad.count);
      }
    }

    pass.set_pipeline(pipeline(PipelineId::ReferenceOverlay));
    pass.set_bind_group(2, palette_colours[0].group);
    draw_roles(pass, true, 1);
    pass.set_pipeline(pipeline(PipelineId::EdgeOverlay));
    pass.set_bind_group(2, palette_colours[1].group);
    draw_roles(pass, false, 1);

    for (std::size_t o = 0; o < overlays.size(); ++o) {
      if (!overlays[o]) continue;
      d.mesh_slot(2 + o);
      pass.set_pipeline(pipeline(PipelineId::ReferenceOverlay));
      pass.set_bind_group(2, palette_colours[2 * o].group);
      draw_whole(pass, overlays[o]->faces);
      pass.set_pipeline(pipeline(PipelineId::EdgeOverlay));
      pass.set_bind_group(2, palette_colours[2 * o + 1].group);
      draw_whole(pass, overlays[o]->edges);
    }

    d.identity_slot();
    pass.set_pipeline(pipeline(PipelineId::EdgeOverlay));
    for (const LineSet& g : lines) {
      pass.set_bind_group(2, g.style);
      draw_whole(pass, g.lines);
    }

    // Previews pass the depth test always: they show through the model.
    const auto preview = [&](std::size_t slot, const GpuMesh& m, std::size_t role, PipelineId faces) {
      d.mesh_slot(slot);
      pass.set_pipeline(pipeline(faces));
      pass.set_bind_group(2, roles[role].fill.group);
      draw_whole(pass, m.faces);
      pass.set_pipeline(pipeline(PipelineId::EdgePreview));
      pass.set_bind_group(2, roles[role].rail.group);
      draw_whole(pass, m.edges);
    };
    if (previews[0]) {
      preview(0, *previews[0], preview_removes ? 6 : 5, preview_removes ? PipelineId::FaceHatch : PipelineId::FacePreview);
    }
    if (previews[1]) preview(1, *previews[1], 6, PipelineId::FaceHatch);
  }

  if (const std::optional<PixelRect> rect = highlight_scissor(target, camera, role_list)) {
    const Outline o = outline_block(banded);
    {
      gpu::RenderPass pass =
          encoder.begin_pass({"highlight mask",
                              {target.highlight_mask.view(), std::nullopt, std::array{0.0, 0.0, 0.0, 0.0}},
                              gpu::DepthAttachment{target.pick_depth.view(), 1.0f},
                              mask_clear(*rect, o, target)});
      pass.set_scissor(rect->x, rect->y, rect->width, rect->height);
      SpanDraw d{*this, pass};
      pass.set_bind_group(0, uniforms.group);
      pass.set_pipeline(pipeline(PipelineId::MaskDepth));
      // Only the faces that can reach the scissor hide anything inside it.
      const M4 vp = view_proj_of(camera);
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].layer != 0 || items[i].mesh >= meshes.size()) continue;
        const auto offset = static_cast<std::uint32_t>((i + 1) * instance_stride);
        pass.set_bind_group(1, instances_group, std::span(&offset, 1));
        draw_within(pass, i, true, vp, {rect->x, rect->y, rect->width, rect->height}, target.width, target.height);
      }
      for (std::size_t e = 0; e < role_list.size(); ++e) {
        const std::size_t k = role_index(role_list[e].first);
        const RoleSpans& s = *checked[e];
        pass.set_bind_group(2, mask_styles[k].group);
        if (k <= 1) {
          pass.set_pipeline(pipeline(PipelineId::MaskFill));
          d.spans(s.faces, true, 0);
          pass.set_pipeline(pipeline(PipelineId::MaskReference));
          d.spans(s.faces, true, 1);
          pass.set_pipeline(pipeline(PipelineId::MaskEdges));
          d.spans(s.edges, false, std::nullopt);
          pass.set_pipeline(pipeline(PipelineId::MaskBands));
          d.spans(s.bands, false, std::nullopt);
        } else {
          pass.set_pipeline(pipeline(PipelineId::MaskXray));
          d.spans(s.faces, true, std::nullopt);
        }
      }
      pass.set_pipeline(pipeline(PipelineId::MaskXray));
      if (previews[0]) {
        d.mesh_slot(0);
        pass.set_bind_group(2, mask_styles[preview_removes ? 6 : 5].group);
        draw_whole(pass, previews[0]->faces);
      }
      if (previews[1]) {
        d.mesh_slot(1);
        pass.set_bind_group(2, mask_styles[6].group);
        draw_whole(pass, previews[1]->faces);
      }
    }
    queue.write_buffer(target.outline, 0, std::as_bytes(std::span(&o, 1)));
    gpu::RenderPass pass =
        encoder.begin_pass({"outline", {target.color.view(), std::nullopt, std::nullopt}, std::nullopt});
    pass.set_scissor(rect->x, rect->y, rect->width, rect->height);
    // A reach below sqrt(8) takes the variant with the disc unrolled: the same texels, in the same order.
    const float reach = std::max(o.px[1], o.band[2]) + 0.5f;
    const bool near = reach < std::sqrt(8.0f) && variants.list.size() == pipelines.list.size();
    pass.set_pipeline(near ? variants[PipelineId::Outline] : pipelines[PipelineId::Outline]);
    pass.set_bind_group(3, target.outline_group);
    pass.draw(3);
  }

  if (target.encode && target.ui) {
    gpu::RenderPass pass =
        encoder.begin_pass({"encode", {target.ui->view(), std::nullopt, std::nullopt}, std::nullopt});
    pass.set_pipeline(pipeline(PipelineId::Encode));
    pass.set_bind_group(0, *target.encode);
    pass.draw(3);
  }
}

}  // namespace ombric_render
