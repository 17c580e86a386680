// The small GPU device layer the renderer draws through: OpenGL 3.3 core with clip control (depth 0..1, row 0
// at the top), off-screen through EGL. Textures, buffers, bind groups, pipelines and render passes in the
// shape the renderer expects; GL executes each call at once, so a pass is recorded and run together.
// Objects belong to the device's context and must not outlive the device; everything runs on its thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombric_render::gpu {

enum class Backend : std::uint8_t { Gl };

enum class Format : std::uint8_t { Rgba8Srgb, Rgba8Unorm, Depth32Float, R32Uint, Rgba32Uint };

// Bytes of one texel.
std::uint32_t texel_size(Format f);

// Usage bits of textures and buffers (kept for the checks the device makes; GL needs no declaration).
enum Usage : std::uint32_t {
  USAGE_RENDER_ATTACHMENT = 1,
  USAGE_TEXTURE_BINDING = 2,
  USAGE_COPY_SRC = 4,
  USAGE_COPY_DST = 8,
  USAGE_UNIFORM = 16,
  USAGE_VERTEX = 32,
  USAGE_MAP_READ = 64,
  USAGE_INDEX = 128,
};

// Owns one GL object name; deletes it when dropped. With a count, the count holds one more while it lives. With
// a lost flag (objects one context alone holds), the name is not deleted once the flag is set: it died with its
// context, and the same name in another context is someone else's.
class Handle {
 public:
  using Deleter = void (*)(std::uint32_t);
  Handle() = default;
  Handle(std::uint32_t name, Deleter del, std::int64_t* live = nullptr, const bool* lost = nullptr);
  Handle(Handle&& o) noexcept : name_(o.name_), del_(o.del_), live_(o.live_), lost_(o.lost_) { o.name_ = 0; }
  Handle& operator=(Handle&& o) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();
  std::uint32_t get() const { return name_; }

 private:
  void drop();
  std::uint32_t name_ = 0;
  Deleter del_ = nullptr;
  std::int64_t* live_ = nullptr;
  const bool* lost_ = nullptr;
};

// GL objects a device made that are not deleted yet, by kind.
struct LiveObjects {
  std::int64_t textures = 0;
  std::int64_t buffers = 0;
  std::int64_t samplers = 0;
  std::int64_t programs = 0;
  std::int64_t vertex_arrays = 0;
  friend bool operator==(const LiveObjects&, const LiveObjects&) = default;
};

struct TextureDesc {
  std::string label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // 1 or 4.
  std::uint32_t samples = 1;
  Format format = Format::Rgba8Unorm;
  std::uint32_t usage = 0;
};

// A view of a whole texture in its own format (GL has no view formats); does not own the texture.
struct TextureView {
  std::uint32_t name = 0;
  Format format = Format::Rgba8Unorm;
  std::uint32_t samples = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Texture {
  TextureDesc desc;
  Handle gl;
  TextureView view() const { return {gl.get(), desc.format, desc.samples, desc.width, desc.height}; }
};

struct Buffer {
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  Handle gl;
};

struct Sampler {
  std::string label;
  Handle gl;
};

enum class BindingKind : std::uint8_t { UniformBuffer, Texture, Sampler };

struct LayoutEntry {
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::UniformBuffer;
  bool dynamic_offset = false;
  std::uint64_t min_size = 0;
  // Textures: sampled with filtering (else read texel by texel).
  bool filterable = false;
};

struct BindGroupLayout {
  std::string label;
  std::vector<LayoutEntry> entries;
};

struct BufferBinding {
  std::uint32_t buffer = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

struct BindEntry {
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::UniformBuffer;
  BufferBinding buffer;
  // Texture or sampler name.
  std::uint32_t object = 0;
};

// Resources checked against their layout at creation.
struct BindGroup {
  std::string label;
  std::vector<BindEntry> entries;
  bool dynamic = false;
};

// A shader binding as GLSL names it and where it sits in the bind groups.
struct NamedBinding {
  std::string_view name;
  std::uint32_t group = 0;
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::UniformBuffer;
};

// GLSL 330 text holding every entry point; a stage is compiled with `#define <ENTRY>` (upper case).
struct ShaderModule {
  std::string label;
  std::string source;
  std::vector<NamedBinding> bindings;
};

enum class VertexKind : std::uint8_t { F32, F32x2, F32x3, U32 };

struct VertexAttr {
  std::uint32_t location = 0;
  VertexKind kind = VertexKind::F32x3;
  std::uint32_t offset = 0;
};

struct VertexLayout {
  std::uint32_t stride = 0;
  std::vector<VertexAttr> attrs;
};

enum class Topology : std::uint8_t { Triangles, Lines };
enum class Compare : std::uint8_t { Always, LessEqual };

struct DepthState {
  bool write = false;
  Compare compare = Compare::Always;
  // Constant and slope-scaled depth bias; 0 and 0 is none.
  float bias = 0.0f;
  float bias_slope = 0.0f;
};

enum ColorWrite : std::uint8_t { WRITE_RED = 1, WRITE_GREEN = 2, WRITE_BLUE = 4, WRITE_ALPHA = 8, WRITE_ALL = 15 };

struct PipelineDesc {
  std::string label;
  std::string vertex_entry;
  std::string fragment_entry;
  // Bind group layouts by group number; an empty slot is unused.
  std::vector<const BindGroupLayout*> layout;
  std::optional<VertexLayout> vertex;
  Topology topology = Topology::Triangles;
  std::uint32_t samples = 1;
  // None: the pass has no depth attachment.
  std::optional<DepthState> depth;
  Format target = Format::Rgba8Srgb;
  // colour = src·a + dst·(1 − a); alpha = src + dst·(1 − a).
  bool blend_alpha = false;
  std::uint8_t writes = WRITE_ALL;
  // The fragment stage's colour is sRGB-encoded already: an sRGB target stores it unconverted.
  bool writes_encoded = false;
  // A name defined for both stages besides the entry point's (a variant of the shader text); empty is none.
  std::string define;
};

struct Pipeline {
  PipelineDesc desc;
  Handle program;
  Handle vao;
};

struct ColorAttachment {
  TextureView view;
  // Resolved into at the end of the pass (multisampled views).
  std::optional<TextureView> resolve;
  // Cleared to this colour, else loaded.
  std::optional<std::array<double, 4>> clear;
};

struct DepthAttachment {
  TextureView view;
  // Cleared to this depth, else loaded.
  std::optional<float> clear;
};

// A rectangle of a texture in pixels, in the coordinates of `RenderPass::set_scissor`.
struct Region {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Region&, const Region&) = default;
};

struct PassDesc {
  std::string label;
  ColorAttachment color;
  std::optional<DepthAttachment> depth;
  // Clears touch only this region, when given; the rest keeps what it held.
  std::optional<Region> clear_region = std::nullopt;
};

class Device;

// A fence after the commands given before it; deleted when dropped.
class Fence {
 public:
  Fence() = default;
  Fence(Fence&& o) noexcept : sync_(o.sync_) { o.sync_ = nullptr; }
  Fence& operator=(Fence&& o) noexcept;
  Fence(const Fence&) = delete;
  Fence& operator=(const Fence&) = delete;
  ~Fence();

 private:
  friend class Device;
  void* sync_ = nullptr;
};

enum class WaitResult : std::uint8_t { Done, Timeout, Error };

// One render pass; GL runs each draw as it is recorded. Ends (and resolves) when dropped or `end` is called.
class RenderPass {
 public:
  RenderPass(RenderPass&&) noexcept;
  RenderPass& operator=(RenderPass&&) = delete;
  RenderPass(const RenderPass&) = delete;
  ~RenderPass();

  void set_pipeline(const Pipeline& p);
  void set_bind_group(std::uint32_t group, const BindGroup& bg, std::span<const std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(const Buffer& b, std::uint64_t offset = 0);
  // 32-bit vertex numbers into the vertex buffer, for `draw_indexed`.
  void set_index_buffer(const Buffer& b);
  void set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
  void draw(std::uint32_t vertex_count, std::uint32_t first_vertex = 0);
  // Draws the vertices the index buffer names at [first_index, first_index + index_count).
  void draw_indexed(std::uint32_t index_count, std::uint32_t first_index = 0);
  void end();

 private:
  friend class Device;
  struct State;
  explicit RenderPass(std::unique_ptr<State> s);
  // The pipeline, its vertex attributes set up for the bound vertex buffer.
  const Pipeline& attributes();
  std::unique_ptr<State> s_;
};

// The passes of one frame. GL runs each command as it is given, so an encoder only begins passes on its
// device and names them in order; there is nothing left to submit.
class CommandEncoder {
 public:
  explicit CommandEncoder(const Device& device) : device_(&device) {}
  RenderPass begin_pass(const PassDesc& d);
  // Labels of the passes begun so far.
  const std::vector<std::string>& passes() const { return passes_; }

 private:
  const Device* device_;
  std::vector<std::string> passes_;
};

struct DeviceOptions {
  // A debug context with synchronous messages.
  bool debug = false;
  // Receives every GL error message; by default they go to standard error.
  std::function<void(std::string_view)> on_error;
};

class Device {
 public:
  // An EGL surfaceless OpenGL 3.3 core context, current on this thread; refused without clip control.
  static std::expected<Device, std::string> new_(DeviceOptions options = {});
  // A context of its own on the caller's EGL display (an `EGLDisplay`) sharing textures, buffers and fences with
  // the caller's context (an `EGLContext`), made current without a surface only inside `Current`; the caller's
  // context stays current. Refused where the display cannot share or has no surfaceless contexts.
  static std::expected<Device, std::string> shared_with(void* display, void* context, DeviceOptions options = {});
  Device(Device&&) noexcept;
  Device& operator=(Device&&) noexcept;
  ~Device();

  Backend backend() const { return Backend::Gl; }
  std::uint32_t min_uniform_offset_alignment() const;
  // The renderer string of the GL driver.
  std::string_view renderer_name() const;
  // The largest width or height of a 2D texture.
  std::uint32_t max_texture_side() const;
  // Whether an sRGB texture can be sampled as the bytes it stores, undecoded.
  bool skips_srgb_decode() const;
  // Samples of the single-sampled texture `t` read its stored bytes, undecoded (nothing without the ability).
  void sample_stored_bytes(const Texture& t) const;
  void make_current() const;
  LiveObjects live_objects() const;
  // Whether the context was lost: it could not be made current, or the driver reported a reset. A lost device
  // draws nothing more; its objects are let go without touching another context's.
  bool lost() const;
  // Destroys the context as a lost device loses it, so that the next `Current` fails (for tests of the loss).
  void lose_context();

  // The device's context current on this thread for a scope. Leaving it, the work given inside is fenced, the
  // context current before comes back and, when it shares with the device, waits on the GPU for that fence, so
  // that it samples finished images. With nothing current before, the device's context stays.
  class Current {
   public:
    explicit Current(const Device& device);
    ~Current();
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;
    // False when the device's context could not be made current or was reset: the caller's context is
    // current again and nothing may be drawn on the device.
    bool ok() const { return ok_; }

   private:
    bool ok_ = false;
    const Device& device_;
    void* display_ = nullptr;
    void* draw_ = nullptr;
    void* read_ = nullptr;
    void* context_ = nullptr;
  };

  // `contents`, when given, fills a single-sampled texture: rows top first, tightly packed texels.
  Texture create_texture(const TextureDesc& d, std::span<const std::byte> contents = {}) const;
  Buffer create_buffer(std::string label, std::uint64_t size, std::uint32_t usage,
                       std::span<const std::byte> contents = {}) const;
  // The queue's buffer write.
  void write_buffer(const Buffer& b, std::uint64_t offset, std::span<const std::byte> bytes) const;
  // Linear filtering, nearest between mip levels, clamped to the edges.
  Sampler create_sampler(std::string label) const;
  // Internal error when the entries do not match the layout.
  BindGroup create_bind_group(std::string label, const BindGroupLayout& layout, std::vector<BindEntry> entries) const;
  Pipeline create_pipeline(const ShaderModule& module, PipelineDesc desc) const;
  RenderPass begin_pass(const PassDesc& d) const;
  // Reads a rectangle of a single-sampled colour texture, rows top first, tightly packed texels.
  std::vector<std::uint8_t> read_texture(const TextureView& v, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                         std::uint32_t h) const;
  // Starts copying a rectangle of a single-sampled colour texture into `dst` at offset 0, rows `row_pitch` bytes
  // apart (a multiple of the texel size), and returns a fence after the copy.
  Fence copy_to_buffer(const TextureView& v, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                       const Buffer& dst, std::uint32_t row_pitch) const;
  // Waits up to `timeout_ns` (0: a poll) for the fence.
  WaitResult wait_fence(const Fence& f, std::uint64_t timeout_ns) const;
  // Maps the whole buffer for reading and copies it out; none when it cannot be mapped.
  std::optional<std::vector<std::byte>> map_read(const Buffer& b) const;
  // Copies bytes of a buffer back (waits for the GPU).
  std::vector<std::byte> read_buffer(const Buffer& b, std::uint64_t offset, std::uint64_t size) const;
  // Waits until every command given so far has run.
  void wait() const;

  // Forwards a message to the error handler.
  void report(std::string_view message) const;
  // Counts what may have changed an image the device holds: each texture made to be sampled or set to sample its
  // bytes, and each pass begun into a texture that can be sampled. While the count stays, a picture sampling the
  // device's textures shows what it showed.
  std::uint64_t image_changes() const;

  struct State;

 private:
  explicit Device(std::unique_ptr<State> s);
  static std::expected<Device, std::string> set_up(std::unique_ptr<State> s, const DeviceOptions& options);
  std::unique_ptr<State> s_;
};

}  // namespace ombric_render::gpu
