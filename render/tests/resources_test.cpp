// The renderer's fixed resources and targets on the GL device, and the colours the schemes write.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "base/panic.hpp"
#include "ombric_render/renderer.hpp"
#include "support/gl.hpp"

namespace ombric_render {
namespace {

using gltest::device;

// Copies sizeof(T) bytes at the byte offset back from the GPU into a T. The memcpy avoids reading
// the byte array through a misaligned or differently typed pointer, so T must be trivially
// copyable and laid out like the buffer's content.
template <class T>
T read_as(const gpu::Buffer& b, std::uint64_t offset = 0) {
  const auto bytes = device().read_buffer(b, offset, sizeof(T));
  T out;
  std::memcpy(&out, bytes.data(), sizeof(T));
  return out;
}

TEST(Device, GlContextWithClipControl) {
  const gpu::Device& d = device();
  EXPECT_EQ(d.backend(), gpu::Backend::Gl);
  EXPECT_FALSE(d.renderer_name().empty());
  const std::uint32_t a = d.min_uniform_offset_alignment();
  EXPECT_GT(a, 0u);
  // Clearing the lowest set bit leaves zero only for a power of two: 256 & 255 is 0, but 48 & 47
  // is 32. Zero would pass as well, which is why the check above excludes it.
  EXPECT_EQ(a & (a - 1), 0u) << "alignment is a power of two";
  EXPECT_EQ(UiView::of(d), d.skips_srgb_decode() ? UiView::StoredBytes : UiView::Encode);
  EXPECT_EQ(id_format(d), gpu::Format::Rgba32Uint);
}

TEST(Device, ProgramFaultsAreInternalErrors) {
  const gpu::Device& d = device();
  const gpu::Buffer b = d.create_buffer("small", 16, gpu::USAGE_UNIFORM | gpu::USAGE_COPY_DST);
  const std::array<std::byte, 8> eight{};
  // Bytes 12 to 20 would run past the 16 of the buffer.
  EXPECT_THROW(d.write_buffer(b, 12, eight), base::InternalError);
  // Adding 8 to the largest 64-bit offset wraps round to 7, so a bounds check that merely compares
  // the sum with the size would let this through.
  EXPECT_THROW(d.write_buffer(b, ~std::uint64_t{0}, eight), base::InternalError);
  // 9 + 8 is 17, a single byte too far.
  EXPECT_THROW((void)d.read_buffer(b, 9, 8), base::InternalError);
  EXPECT_THROW((void)d.create_texture({"none", 0, 4, 1, gpu::Format::Rgba8Unorm, 0}), base::InternalError);
  // The fourth field is the sample count; 2 is refused although both sides are valid.
  EXPECT_THROW((void)d.create_texture({"two", 4, 4, 2, gpu::Format::Rgba8Unorm, 0}), base::InternalError);
  const gpu::Texture t = d.create_texture({"t", 4, 4, 1, gpu::Format::Rgba8Unorm, 0});
  // Columns 2 to 5 of a texture 4 wide: the start is inside, the end is not.
  EXPECT_THROW((void)d.read_texture(t.view(), 2, 0, 3, 1), base::InternalError);
  // A bind group must match its layout, binding by binding, and a dynamic binding its minimum size.
  const gpu::BindGroupLayout& inst = gltest::renderer().instance_layout;
  // The 16 bytes do lie within the buffer, so it is the layout's minimum size that refuses them.
  EXPECT_THROW((void)d.create_bind_group("short", inst, {{0, gpu::BindingKind::UniformBuffer, {b.gl.get(), 0, 16}, 0}}),
               base::InternalError);
  EXPECT_THROW((void)d.create_bind_group("kind", inst, {{0, gpu::BindingKind::Texture, {}, t.gl.get()}}),
               base::InternalError);
  EXPECT_THROW((void)d.create_bind_group("missing", inst, {}), base::InternalError);
}

TEST(Renderer, NewRendererInitialState) {
  // This is the instance other tests draw with, so a test that changes its section, scale, origin
  // or scheme has to put them back or the values below no longer hold.
  const Renderer& r = gltest::renderer();
  EXPECT_EQ(r.style, 1);
  EXPECT_EQ(r.pixel_scale, 1.0f);
  EXPECT_EQ(r.generation, 0u);
  EXPECT_FALSE(r.section.has_value());
  EXPECT_FALSE(r.preview_removes);
  EXPECT_EQ(r.origin, (cadkernel::math::Vec3{0, 0, 0}));
  EXPECT_EQ(r.instance_capacity, 16u);
  const std::uint32_t a = device().min_uniform_offset_alignment();
  // Together the three stride checks allow one value, 176 rounded up to the alignment: 256 for an
  // alignment of 256, 192 for 64, 176 for 16.
  EXPECT_EQ(r.instance_stride % a, 0u);
  EXPECT_GE(r.instance_stride, 176u);
  EXPECT_LT(r.instance_stride, 176u + a);
  EXPECT_EQ(r.instances.size, 16u * r.instance_stride);
  EXPECT_EQ(r.uniforms.buffer.size, 368u);
  EXPECT_EQ(r.uniforms.buffer.label, "viewport uniforms");
  for (const UniformSlot& s : r.pixel_over) EXPECT_EQ(s.buffer.label, "viewport uniforms, edges a pixel over");

  // Light scheme everywhere, in the styles and in the buffers.
  EXPECT_EQ(r.palette, ViewPalette::canon(LIGHT));
  for (std::uint8_t k = 0; k < ROLE_COUNT; ++k) {
    SCOPED_TRACE(int(k));
    EXPECT_EQ(r.roles[k].style, RoleStyle::canon(k, LIGHT));
    EXPECT_EQ(read_as<Rgbaf>(r.roles[k].fill.buffer), r.roles[k].style.fill);
    EXPECT_EQ(read_as<Rgbaf>(r.roles[k].rail.buffer), r.roles[k].style.rail);
  }
  // Palette buffer i holds entry 2 + i, so the four buffers cover entries 2 to 5.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read_as<Rgbaf>(r.palette_colours[i].buffer), r.palette.entries[2 + i]);

  // Highlight-mask codes: red faces, green edges, blue k/8 for the x-ray roles.
  const std::array<Rgbaf, 7> codes{{{0.5f, 0.5f, 0, 1}, {1, 1, 0, 1}, {0, 0, 0.125f, 1}, {0, 0, 0.25f, 1},
                                    {0, 0, 0.375f, 1}, {0, 0, 0.5f, 1}, {0, 0, 0.625f, 1}}};
  // Blue runs from 1/8 at index 2 to 5/8 at index 6. These fractions are exact in binary floating
  // point, so plain equality works.
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(r.mask_styles[k].buffer.label, "overlay style");
    EXPECT_EQ(read_as<Rgbaf>(r.mask_styles[k].buffer), codes[k]) << k;
  }
}

TEST(Renderer, TwentyTwoPipelinesByLabel) {
  const Renderer& r = gltest::renderer();
  ASSERT_EQ(r.pipelines.list.size(), PIPELINE_COUNT);
  std::set<std::string> labels;
  for (std::size_t i = 0; i < PIPELINE_COUNT; ++i) {
    const gpu::Pipeline& p = r.pipelines.list[i];
    EXPECT_NE(p.program.get(), 0u);
    // A pipeline's position in the list is its PipelineId, so reordering one without the other
    // fails here.
    EXPECT_EQ(p.desc.label, pipeline_label(static_cast<PipelineId>(i)));
    labels.insert(p.desc.label);
  }
  // Two ids sharing one label would pass the check by position, but would leave the set smaller
  // than the list.
  EXPECT_EQ(labels.size(), PIPELINE_COUNT);
  EXPECT_EQ(r.pipelines.find("nothing"), nullptr);
  struct Expect {
    const char* label;
    std::uint32_t samples;
    gpu::Format target;
    bool depth_write;
    float bias;
    std::uint8_t writes;
    // Only the lit faces write encoded colour.
    bool encoded = false;
  };
  // "face depth" has an empty write mask: it fills depth and leaves colour alone. The mask rows
  // write separate channels, green and alpha for the bands and red for the fill, so neither
  // overwrites the other's result.
  const Expect cases[] = {
      {"faces", 4, gpu::Format::Rgba8Srgb, true, 2.0f, gpu::WRITE_ALL, true},
      {"face tint", 4, gpu::Format::Rgba8Srgb, true, 2.0f, gpu::WRITE_ALL, true},
      {"face depth", 4, gpu::Format::Rgba8Srgb, true, 2.0f, 0},
      {"edges", 4, gpu::Format::Rgba8Srgb, true, 0.0f, gpu::WRITE_ALL},
      {"reference overlay", 4, gpu::Format::Rgba8Srgb, false, 0.0f, gpu::WRITE_ALL},
      {"face ids", 1, gpu::Format::Rgba32Uint, true, 2.0f, gpu::WRITE_ALL},
      {"edge ids", 1, gpu::Format::Rgba32Uint, true, 0.0f, gpu::WRITE_ALL},
      {"mask bands", 1, gpu::Format::Rgba8Unorm, false, 0.0f, gpu::WRITE_GREEN | gpu::WRITE_ALPHA},
      {"mask fill", 1, gpu::Format::Rgba8Unorm, false, 2.0f, gpu::WRITE_RED},
      {"encode", 1, gpu::Format::Rgba8Unorm, false, 0.0f, gpu::WRITE_ALL},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.label);
    const gpu::Pipeline* p = r.pipelines.find(e.label);
    // ASSERT leaves the test at once, so the null pointer is not dereferenced below.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->desc.samples, e.samples);
    EXPECT_EQ(p->desc.target, e.target);
    EXPECT_EQ(p->desc.writes, e.writes);
    EXPECT_EQ(p->desc.writes_encoded, e.encoded);
    // The label is a const char*, so it is wrapped in a string to compare text and not addresses.
    if (std::string(e.label) == "encode") {
      EXPECT_FALSE(p->desc.depth.has_value());
    } else {
      ASSERT_TRUE(p->desc.depth.has_value());
      EXPECT_EQ(p->desc.depth->write, e.depth_write);
      EXPECT_EQ(p->desc.depth->bias, e.bias);
    }
  }
}

TEST(Target, TexturesOfOneSize) {
  const gpu::Device& d = device();
  struct Case {
    std::uint32_t w, h;
    UiView ui;
    std::uint32_t want_w, want_h;
  };
  // Each side is raised to at least 1 on its own: 0 by 7 becomes 1 by 7. Passing the UiView
  // explicitly runs both branches below on any device.
  const Case cases[] = {{0, 0, UiView::Encode, 1, 1}, {0, 7, UiView::Encode, 1, 7}, {33, 17, UiView::UnormView, 33, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.w) + "x" + ::testing::PrintToString(c.h));
    const Target t = Target::with_ui_view(d, c.w, c.h, c.ui);
    EXPECT_EQ(t.width, c.want_w);
    EXPECT_EQ(t.height, c.want_h);
    for (const gpu::Texture* tex : {&t.msaa, &t.depth, &t.color, &t.pick_ids, &t.pick_depth, &t.highlight_mask}) {
      EXPECT_EQ(tex->desc.width, c.want_w) << tex->desc.label;
      EXPECT_EQ(tex->desc.height, c.want_h) << tex->desc.label;
    }
    EXPECT_EQ(t.msaa.desc.label, "viewport msaa");
    // Colour and depth need the same sample count to be attached to one framebuffer.
    EXPECT_EQ(t.msaa.desc.samples, 4u);
    EXPECT_EQ(t.depth.desc.samples, 4u);
    EXPECT_EQ(t.color.desc.label, "viewport color");
    EXPECT_EQ(t.color.desc.format, gpu::Format::Rgba8Srgb);
    EXPECT_EQ(t.pick_ids.desc.label, "pick ids");
    EXPECT_EQ(t.pick_ids.desc.format, gpu::Format::Rgba32Uint);
    EXPECT_EQ(t.highlight_mask.desc.format, gpu::Format::Rgba8Unorm);
    EXPECT_EQ(t.outline.size, 368u);
    EXPECT_EQ(t.outline_group.label, "outline");
    // With Encode the interface samples a separate texture that the encode pass fills.
    if (c.ui == UiView::Encode) {
      ASSERT_TRUE(t.ui.has_value());
      EXPECT_EQ(t.ui->desc.label, "viewport ui");
      EXPECT_EQ(t.ui->desc.format, gpu::Format::Rgba8Unorm);
      ASSERT_TRUE(t.encode.has_value());
      EXPECT_EQ(t.encode->label, "encode");
      EXPECT_EQ(t.gui_view.name, t.ui->gl.get());
    } else {
      // Without it there is no second texture: gui_view names the colour texture itself but with a
      // Unorm format, so its stored bytes are read without sRGB decoding.
      EXPECT_FALSE(t.ui.has_value());
      EXPECT_FALSE(t.encode.has_value());
      EXPECT_EQ(t.gui_view.name, t.color.gl.get());
      EXPECT_EQ(t.gui_view.format, gpu::Format::Rgba8Unorm);
    }
  }
}

TEST(Renderer, SchemeAndPaletteRewriteTheColourBuffers) {
  const gpu::Device& d = device();
  // A renderer of its own keeps the scheme and palette changes away from the shared one.
  Renderer r = Renderer::new_(d);
  // Reads the GPU contents anew on each call, in a fixed order: fill and rail of each role, then
  // the palette colours. The last check of this test depends on that order.
  auto buffers = [&] {
    std::vector<Rgbaf> out;
    for (const RoleGpu& role : r.roles) {
      out.push_back(read_as<Rgbaf>(role.fill.buffer));
      out.push_back(read_as<Rgbaf>(role.rail.buffer));
    }
    for (const UniformSlot& s : r.palette_colours) out.push_back(read_as<Rgbaf>(s.buffer));
    return out;
  };
  const auto fresh = buffers();

  r.set_scheme(d, true);
  EXPECT_EQ(r.palette, ViewPalette::canon(DARK));
  for (std::uint8_t k = 0; k < ROLE_COUNT; ++k) EXPECT_EQ(r.roles[k].style, RoleStyle::canon(k, DARK));
  EXPECT_EQ(read_as<Rgbaf>(r.roles[4].rail.buffer), RoleStyle::canon(4, DARK).rail);
  EXPECT_EQ(read_as<Rgbaf>(r.palette_colours[1].buffer), ViewPalette::canon(DARK).entries[3]);
  // This shows only that something changed; the two reads above pin particular buffers to their
  // dark values.
  EXPECT_NE(buffers(), fresh);

  r.set_scheme(d, false);
  // Going back to light must restore every value exactly, with nothing left over from dark.
  EXPECT_EQ(buffers(), fresh);

  // A palette of the caller's: only the palette buffers change.
  ViewPalette p = ViewPalette::canon(LIGHT);
  // Red differs in every entry, so a buffer filled from the wrong index shows up: buffer 0 must
  // hold entry 2, with red 0.2.
  for (std::size_t i = 0; i < 8; ++i) p.entries[i] = {0.1f * float(i), 0.2f, 0.3f, 0.4f};
  r.set_palette(d, p);
  EXPECT_EQ(r.palette, p);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read_as<Rgbaf>(r.palette_colours[i].buffer), p.entries[2 + i]);
  for (std::uint8_t k = 0; k < ROLE_COUNT; ++k) EXPECT_EQ(r.roles[k].style, RoleStyle::canon(k, LIGHT));
  const auto after = buffers();
  // The first 14 values are the fill and rail of roles 0 to 6. The palette colours after them are
  // left out because they were meant to change.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 14, fresh.begin()));
}

}  // namespace
}  // namespace ombric_render
