// Creating the renderer's fixed resources, and rewriting its colours when the scheme or palette changes.
#include "ombric_render/renderer.hpp"

#include <cstring>
#include <tuple>

#include "layouts.hpp"

namespace ombric_render {

// Creates the GPU resources that last as long as the renderer, and the textures that depend on the
// viewport size. Renderer::new_ sets up layouts, then the buffers and bind groups that use them,
// and last the pipelines. Bind groups stay tied to their buffers, so set_palette and set_scheme
// change colours by writing into the existing buffers and rebuild nothing. Target::with_ui_view
// makes the attachments for one size and chooses, from the UiView, which view of the picture the
// interface shows.
Pipelines make_pipelines(const gpu::Device& device, const Renderer& r);
Pipelines make_variants(const gpu::Device& device, const Renderer& r);

namespace {

// The span looks straight into c without copying, so c must outlive its use.
std::span<const std::byte> bytes_of(const Rgbaf& c) { return std::as_bytes(std::span(c)); }

// The buffer is filled on creation, so the slot can be drawn with at once. The slot keeps buffer
// and group together because the group is built from the buffer's handle. usage decides whether
// the colour can be rewritten later.
UniformSlot colour_slot(const gpu::Device& device, const gpu::BindGroupLayout& layout, std::string label,
                        const Rgbaf& c, std::uint32_t usage) {
  gpu::Buffer b = device.create_buffer(std::move(label), sizeof(Rgbaf), usage, bytes_of(c));
  gpu::BindGroup g = layouts::uniform_group(device, layout, b);
  return {std::move(b), std::move(g)};
}

// Highlight-mask codes: red carries faces (hover 0.5, selection 1), green edges, blue the x-ray roles.
constexpr std::array<Rgbaf, ROLE_COUNT> MASK_CODES{{
    {0.5f, 0.5f, 0.0f, 1.0f},
    {1.0f, 1.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.125f, 1.0f},
    {0.0f, 0.0f, 0.25f, 1.0f},
    {0.0f, 0.0f, 0.375f, 1.0f},
    {0.0f, 0.0f, 0.5f, 1.0f},
    {0.0f, 0.0f, 0.625f, 1.0f},
}};

// COPY_DST is what permits later writes; the uniform, instance and outline buffers use this too,
// not just colours.
constexpr std::uint32_t COLOUR_USAGE = gpu::USAGE_UNIFORM | gpu::USAGE_COPY_DST;

}  // namespace

namespace layouts {

gpu::BindGroupLayout uniform() { return {"uniform", {{0, gpu::BindingKind::UniformBuffer, false, 0, false}}}; }

// Covers the ITEM_SIZE bytes of a single item although the buffer holds many; a draw selects its
// item by an offset that is a multiple of the stride.
gpu::BindGroupLayout instance() {
  return {"instance", {{0, gpu::BindingKind::UniformBuffer, true, ITEM_SIZE, false}}};
}

gpu::BindGroupLayout outline() {
  return {"outline",
          {{0, gpu::BindingKind::Texture, false, 0, false}, {1, gpu::BindingKind::UniformBuffer, false, 0, false}}};
}

// Starts at binding 1 because the shader module has Uniforms at binding 0 of the same group.
gpu::BindGroupLayout encode() { return {"encode", {{1, gpu::BindingKind::Texture, false, 0, false}}}; }

gpu::BindGroupLayout picture() {
  return {"picture",
          {{1, gpu::BindingKind::Texture, false, 0, true}, {2, gpu::BindingKind::Sampler, false, 0, false}}};
}

gpu::BindGroup uniform_group(const gpu::Device& device, const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer) {
  return device.create_bind_group(buffer.label, layout,
                                  {{0, gpu::BindingKind::UniformBuffer, {buffer.gl.get(), 0, buffer.size}, 0}});
}

std::pair<gpu::Buffer, gpu::BindGroup> instance_slots(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                                                      std::uint32_t slots, std::uint32_t stride) {
  // Widened before multiplying, since the product can pass 32 bits: 20,000,000 slots of 256 bytes
  // are 5,120,000,000 bytes.
  gpu::Buffer buffer = device.create_buffer("instances", std::uint64_t{slots} * stride, COLOUR_USAGE);
  gpu::BindGroup group = device.create_bind_group(
      "instances", layout, {{0, gpu::BindingKind::UniformBuffer, {buffer.gl.get(), 0, ITEM_SIZE}, 0}});
  return {std::move(buffer), std::move(group)};
}

}  // namespace layouts

Renderer Renderer::new_(const gpu::Device& device) {
  Renderer r;
  r.shader = viewport_shader();
  r.uniform_layout = layouts::uniform();
  // Created without contents; write_uniforms must run before anything is drawn with this buffer or
  // the pixel_over ones.
  r.uniforms.buffer = device.create_buffer("viewport uniforms", sizeof(Uniforms), COLOUR_USAGE);
  r.uniforms.group = layouts::uniform_group(device, r.uniform_layout, r.uniforms.buffer);
  for (UniformSlot& s : r.pixel_over) {
    s.buffer = device.create_buffer("viewport uniforms, edges a pixel over", sizeof(Uniforms), COLOUR_USAGE);
    s.group = layouts::uniform_group(device, r.uniform_layout, s.buffer);
  }
  for (std::size_t k = 0; k < ROLE_COUNT; ++k) {
    RoleGpu& role = r.roles[k];
    role.style = RoleStyle::canon(static_cast<std::uint8_t>(k), LIGHT);
    role.fill = colour_slot(device, r.uniform_layout, "role colour", role.style.fill, COLOUR_USAGE);
    role.rail = colour_slot(device, r.uniform_layout, "role colour", role.style.rail, COLOUR_USAGE);
  }
  for (std::size_t k = 0; k < ROLE_COUNT; ++k) {
    // The codes do not depend on the scheme, so these buffers lack COPY_DST and set_scheme leaves
    // them alone. For roles 2 to 6 the blue code is 0.125 × (role − 1), so role 4 has 0.375.
    r.mask_styles[k] = colour_slot(device, r.uniform_layout, "overlay style", MASK_CODES[k], gpu::USAGE_UNIFORM);
  }
  r.palette = ViewPalette::canon(LIGHT);
  for (std::size_t i = 0; i < r.palette_colours.size(); ++i) {
    // Entries 0 and 1 are skipped because they travel in the main uniform block. set_palette has
    // to use the same shift of 2.
    r.palette_colours[i] = colour_slot(device, r.uniform_layout, "role colour", r.palette.entries[2 + i], COLOUR_USAGE);
  }
  r.instance_layout = layouts::instance();
  const std::uint32_t align = device.min_uniform_offset_alignment();
  // Rounds the item size up to a multiple of the device's offset alignment, as offsets into a
  // uniform buffer require. With an alignment of 256, a size of 256 stays 256 and 257 becomes 512.
  r.instance_stride = (ITEM_SIZE + align - 1) / align * align;
  r.instance_capacity = INITIAL_INSTANCE_SLOTS;
  std::tie(r.instances, r.instances_group) =
      layouts::instance_slots(device, r.instance_layout, r.instance_capacity, r.instance_stride);
  std::tie(r.mesh_instances, r.mesh_instances_group) =
      layouts::instance_slots(device, r.instance_layout, MESH_SLOTS, r.instance_stride);
  // The identity slot holds from the start, so content drawn through it shows before any items are set.
  const Item identity = Item::identity();
  device.write_buffer(r.instances, 0, std::as_bytes(std::span(&identity, 1)));
  r.outline_layout = layouts::outline();
  r.encode_layout = layouts::encode();
  r.picture_layout = layouts::picture();
  // desc_of takes the addresses of the five layouts and the device needs the shader, so these
  // calls must come after all of them are set.
  r.pipelines = make_pipelines(device, r);
  r.variants = make_variants(device, r);
  r.sampler = device.create_sampler("picture");
  return r;
}

// Entries 0 and 1 are only stored here; they reach the GPU with the next write_uniforms.
void Renderer::set_palette(const gpu::Device& queue, const ViewPalette& p) {
  palette = p;
  for (std::size_t i = 0; i < palette_colours.size(); ++i) {
    queue.write_buffer(palette_colours[i].buffer, 0, bytes_of(palette.entries[2 + i]));
  }
}

// Replaces any palette set through set_palette with the scheme's own. Of a role's style just fill
// and rail have buffers; the rest is kept in role.style.
void Renderer::set_scheme(const gpu::Device& queue, bool dark) {
  const Scheme& scheme = dark ? DARK : LIGHT;
  set_palette(queue, ViewPalette::canon(scheme));
  for (std::size_t k = 0; k < ROLE_COUNT; ++k) {
    RoleGpu& role = roles[k];
    role.style = RoleStyle::canon(static_cast<std::uint8_t>(k), scheme);
    queue.write_buffer(role.fill.buffer, 0, bytes_of(role.style.fill));
    queue.write_buffer(role.rail.buffer, 0, bytes_of(role.style.rail));
  }
}

// Outside GL the colour texture can be viewed in a second format. On GL the stored bytes can be
// shown if the device skips the sRGB decode; otherwise a separate encode step is needed.
UiView UiView::of(const gpu::Device& device) {
  if (device.backend() != gpu::Backend::Gl) return UiView::UnormView;
  return device.skips_srgb_decode() ? UiView::StoredBytes : UiView::Encode;
}

// A pixel takes 16 bytes on GL and 4 elsewhere, which code reading the ids back must allow for.
gpu::Format id_format(const gpu::Device& device) {
  return device.backend() == gpu::Backend::Gl ? gpu::Format::Rgba32Uint : gpu::Format::R32Uint;
}

Target Target::with_ui_view(const gpu::Device& device, std::uint32_t width, std::uint32_t height, UiView ui) {
  using gpu::Format;
  // A window of zero width or height still gets textures of at least 1 × 1, and the target records
  // the clamped size.
  const std::uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  auto texture = [&](const char* label, Format f, std::uint32_t samples, std::uint32_t usage) {
    return device.create_texture({label, w, h, samples, f, usage});
  };
  constexpr std::uint32_t RA = gpu::USAGE_RENDER_ATTACHMENT, TB = gpu::USAGE_TEXTURE_BINDING,
                          CS = gpu::USAGE_COPY_SRC;
  Target t{
      .msaa = texture("viewport msaa", Format::Rgba8Srgb, 4, RA),
      .depth = texture("viewport depth", Format::Depth32Float, 4, RA),
      // GL has no view formats: a linear view of it exists only on other devices.
      .color = texture("viewport color", Format::Rgba8Srgb, 1, RA | TB | CS),
      .ui = std::nullopt,
      .pick_ids = texture("pick ids", id_format(device), 1, RA | CS),
      .pick_depth = texture("pick depth", Format::Depth32Float, 1, RA),
      .highlight_mask = texture("highlight mask", Format::Rgba8Unorm, 1, RA | TB),
      .gui_view = {},
      .outline = device.create_buffer("outline", sizeof(Outline), COLOUR_USAGE),
      .outline_group = {},
      .encode = std::nullopt,
      .width = w,
      .height = h,
  };
  if (ui == UiView::Encode) {
    // The encode pipeline draws into this texture while reading the colour texture through the
    // group below, so the two must be separate.
    t.ui = texture("viewport ui", Format::Rgba8Unorm, 1, RA | TB | CS);
    t.encode = device.create_bind_group("encode", layouts::encode(),
                                        {{1, gpu::BindingKind::Texture, {}, t.color.gl.get()}});
    t.gui_view = t.ui->view();
  } else {
    // The sRGB bytes shown unchanged: GL cannot reinterpret them, so on GL only with the decode skipped.
    t.gui_view = t.color.view();
    t.gui_view.format = Format::Rgba8Unorm;
    // Changes how the texture itself is sampled; with UnormView the reformatted view is enough.
    if (ui == UiView::StoredBytes) device.sample_stored_bytes(t.color);
  }
  // Tied to this target's mask and buffer, so a new target needs a new group. The layout is built
  // afresh but equals the renderer's outline_layout, which the outline pipeline uses.
  t.outline_group = device.create_bind_group(
      "outline", layouts::outline(),
      {{0, gpu::BindingKind::Texture, {}, t.highlight_mask.gl.get()},
       {1, gpu::BindingKind::UniformBuffer, {t.outline.gl.get(), 0, t.outline.size}, 0}});
  return t;
}

}  // namespace ombric_render
