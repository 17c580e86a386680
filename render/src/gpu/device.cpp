// The GL device: EGL surfaceless context, resource creation, pipelines (one linked program each) and
// readback. Bind group (g, b) sits at GL uniform-buffer binding point and texture unit 4·g + b.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/hash.hpp"
#include "base/panic.hpp"
#include "gl_detail.hpp"
#include "ombric_render/gpu.hpp"

namespace ombric_render::gpu {

using detail::gl_format;

// Bytes per texel as `create_texture`, `read_texture` and `copy_to_buffer` count them. It must
// agree with the format and type pairs in `gl_format`: `read_texture` sizes its vector with this
// while `glReadPixels` writes by that pair, so a mismatch overruns the vector. `Rgba32Uint` is
// four channels of 4 bytes, hence 16.
std::uint32_t texel_size(Format f) {
  switch (f) {
    case Format::Rgba8Srgb:
    case Format::Rgba8Unorm:
    case Format::Depth32Float:
    case Format::R32Uint: return 4;
    case Format::Rgba32Uint: return 16;
  }
  return 4;
}

// `live` and `lost` are borrowed and read again in `drop`, so they must outlive the handle. A zero
// name is an empty handle and is not counted.
Handle::Handle(std::uint32_t name, Deleter del, std::int64_t* live, const bool* lost)
    : name_(name), del_(del), live_(live), lost_(lost) {
  if (name_ != 0 && live_ != nullptr) ++*live_;
}

// Releases the object once: the name is zeroed at the end, so a second call returns at the top.
// With `lost_` set to true the GL delete is skipped, but the live count still goes down.
void Handle::drop() {
  if (name_ == 0) return;
  if (del_ != nullptr && !(lost_ != nullptr && *lost_)) del_(name_);
  if (live_ != nullptr) --*live_;
  name_ = 0;
}

// Releases the object held so far before taking over the other one. Zeroing the source's name is
// what keeps its destructor from deleting the same object; the self check keeps `h = std::move(h)`
// from dropping what it holds.
Handle& Handle::operator=(Handle&& o) noexcept {
  if (this != &o) {
    drop();
    name_ = o.name_;
    del_ = o.del_;
    live_ = o.live_;
    lost_ = o.lost_;
    o.name_ = 0;
  }
  return *this;
}

Handle::~Handle() { drop(); }

namespace detail {

// The sized internal format, then the client format and type used for both upload and readback.
// Integer formats need the `_INTEGER` client formats, as GL refuses to transfer integer texels
// through the plain ones.
GlFormat gl_format(Format f) {
  switch (f) {
    case Format::Rgba8Srgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Format::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Format::Depth32Float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    case Format::R32Uint: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
    case Format::Rgba32Uint: return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT};
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// These match the `Deleter` signature that `Handle` calls. Each acts on the context current at
// that moment, so one that knows the name has to be current when a handle is dropped.
void delete_texture(std::uint32_t n) { glDeleteTextures(1, &n); }
void delete_buffer(std::uint32_t n) { glDeleteBuffers(1, &n); }
void delete_sampler(std::uint32_t n) { glDeleteSamplers(1, &n); }
void delete_program(std::uint32_t n) { glDeleteProgram(n); }
void delete_vao(std::uint32_t n) { glDeleteVertexArrays(1, &n); }
void delete_framebuffer(std::uint32_t n) { glDeleteFramebuffers(1, &n); }

// One sample means a plain 2D texture, more means a multisample one. GL fixes a texture's target
// at its first bind, so this has to choose as `create_texture` does.
std::uint32_t texture_target(std::uint32_t samples) {
  return samples > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}

// Attaches level 0 to whichever framebuffer is bound to `GL_FRAMEBUFFER`; the caller binds it
// first.
void attach(std::uint32_t attachment, const TextureView& v) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, texture_target(v.samples), v.name, 0);
}

}  // namespace detail

// Everything a device owns, on the heap behind `s_`. Its address stays the same when the `Device`
// moves, which the handles (pointers into `live` and `lost`) and the GL debug callback rely on.
// Const methods of `Device` still change it, since constness stops at the pointer.
struct Device::State {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // The caller's context whose objects the device's share, when made by `shared_with`.
  EGLContext shares = EGL_NO_CONTEXT;
  // Counts raised and lowered by the handles themselves through pointers to its members.
  LiveObjects live;
  std::function<void(std::string_view)> on_error;
  // This and the side limit below are placeholders until `set_up` asks the driver.
  std::uint32_t uniform_alignment = 256;
  std::uint32_t max_texture_side = 2048;
  std::string renderer;
  // Labels need the debug functions, so `label_object` is a no-op without them.
  bool has_labels = false;
  // The driver answers whether the context was reset.
  bool has_reset_status = false;
  // Sampling an sRGB texture can skip the decode (GL_EXT_texture_sRGB_decode).
  bool skippable_decode = false;
  // Set once the context is found lost; `destroyed` when `lose_context` destroyed it already.
  bool lost = false;
  // Kept apart from `lost`: `lose_context` sets only this one, and `lost` follows when a later
  // `Current` fails to make the context current. The destructor checks it to avoid destroying the
  // context twice.
  bool destroyed = false;
  // See `image_changes`.
  std::uint64_t image_changes = 0;
  // The usage each texture this device made was given, by name (a name the driver hands out again is set anew).
  std::unordered_map<GLuint, std::uint32_t> texture_usage;
  // Compiled stages by entry point with its define and source hash; kept for the device's life.
  std::map<std::pair<std::string, std::uint64_t>, GLuint> stages;

  // The message need not end in a NUL, so the fallback prints it with an explicit length.
  void report(std::string_view message) const {
    if (on_error) {
      on_error(message);
    } else {
      std::fprintf(stderr, "GL error: %.*s\n", static_cast<int>(message.size()), message.data());
    }
  }

  ~State() {
    if (context != EGL_NO_CONTEXT && !destroyed) {
      // Another context current here (the one a shared device lends to) stays current.
      if (eglGetCurrentContext() == context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      // The shader stages die with the context. The display is not terminated: the driver keeps it for the
      // process, and terminating it leaks a block of the driver's.
      eglDestroyContext(display, context);
    }
  }
};

namespace {

// Called by the driver with the `State` that `set_up` registered as user pointer. Errors,
// undefined behaviour and anything of high severity go to `report`; the rest is dropped, so
// performance hints of lower severity stay silent. A negative length means the message is
// NUL-terminated.
void APIENTRY on_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                           const GLchar* message, const void* user) {
  const bool error = type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR ||
                     severity == GL_DEBUG_SEVERITY_HIGH;
  if (!error) return;
  static_cast<const Device::State*>(user)->report(std::string_view(message, length < 0 ? std::strlen(message) : static_cast<std::size_t>(length)));
}

// A core profile has no single extension string to search, so the names are fetched one by one by
// index. Needs a current context.
bool has_extension(std::string_view name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e != nullptr && name == e) return true;
  }
  return false;
}

// Passes the length along, so the label needs no terminating NUL. Empty labels are skipped because
// GL would take them as removing the label.
void label_object(bool enabled, GLenum kind, GLuint name, std::string_view label) {
  if (enabled && !label.empty()) glObjectLabel(kind, name, static_cast<GLsizei>(label.size()), label.data());
}

// The length GL gives includes the NUL and is 0 when there is no log; at least one byte is
// allocated so the string is never empty. The returned string therefore keeps the trailing NUL.
std::string stage_log(GLuint shader) {
  GLint n = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
  std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
  glGetShaderInfoLog(shader, n, nullptr, log.data());
  return log;
}

std::string program_log(GLuint program) {
  GLint n = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
  std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
  glGetProgramInfoLog(program, n, nullptr, log.data());
  return log;
}

// ASCII letters only, regardless of locale, which is enough for a preprocessor name: `vs_main`
// becomes `VS_MAIN`.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

}  // namespace

// The special members are defined here, where `State` is complete, because `unique_ptr` cannot
// destroy an incomplete type. A moved-from device has a null `s_`, so it may only be assigned to
// or destroyed.
Device::Device(std::unique_ptr<State> s) : s_(std::move(s)) {}
Device::Device(Device&&) noexcept = default;
Device& Device::operator=(Device&&) noexcept = default;
Device::~Device() = default;

namespace {

// Both lists ask for a 3.3 core context and differ only in the debug flag. They are static because
// the caller keeps the returned pointer after this function returns.
const EGLint* context_attrs(bool debug) {
  static const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG, EGL_FALSE, EGL_NONE};
  static const EGLint debugging[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE, EGL_NONE};
  return debug ? debugging : plain;
}

// Compares whole names in the space-separated list, so a name that is only the beginning of a
// longer one does not match. For "A_x A_xy" and the name "A_xy", the first token "A_x" fails, the
// prefix of 4 characters is removed, and the rest "A_xy" matches; with no space left, `substr`
// takes the whole remainder.
bool display_has(EGLDisplay display, std::string_view name) {
  const char* all = eglQueryString(display, EGL_EXTENSIONS);
  if (all == nullptr) return false;
  std::string_view rest(all);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

// The checks and settings of a fresh context, current on this thread.
std::expected<Device, std::string> Device::set_up(std::unique_ptr<State> s, const DeviceOptions& options) {
  // Version and extensions are checked together: clip control is core from 4.5 and debug output
  // from 4.3, and older contexts may offer them as extensions. A 3.3 context thus passes only with
  // `GL_ARB_clip_control`. On that early return `s` is still owned here, so its destructor
  // destroys the context.
  GLint gl_major = 0, gl_minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &gl_major);
  glGetIntegerv(GL_MINOR_VERSION, &gl_minor);
  const bool at_least_45 = gl_major > 4 || (gl_major == 4 && gl_minor >= 5);
  if (!at_least_45 && !has_extension("GL_ARB_clip_control")) {
    return std::unexpected("the OpenGL context has no clip control");
  }
  const bool khr_debug = gl_major > 4 || (gl_major == 4 && gl_minor >= 3) || has_extension("GL_KHR_debug");
  s->has_labels = khr_debug;
  s->has_reset_status = at_least_45 || has_extension("GL_KHR_robustness") || has_extension("GL_ARB_robustness");
  s->skippable_decode = has_extension("GL_EXT_texture_sRGB_decode");
  if (const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) s->renderer = r;
  GLint align = 256;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
  // Clamped to 1 so that code rounding offsets up to this alignment never divides by zero.
  s->uniform_alignment = static_cast<std::uint32_t>(std::max(align, 1));
  GLint side = 2048;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  s->max_texture_side = static_cast<std::uint32_t>(std::max(side, 1));

  // From here on `s` is empty and the state is reached through `device`.
  Device device(std::move(s));
  if (khr_debug) {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused it, on the calling
    // thread, so a breakpoint there shows the culprit. It costs speed, hence only with `debug`.
    if (options.debug) glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // The state lives on the heap, so the pointer stays valid when the device moves.
    glDebugMessageCallback(on_message, device.s_.get());
  }
  // Puts clip-space y = +1 at row 0 and maps depth to 0..1 instead of -1..1. Rendered textures are
  // therefore stored top row first, and the readback functions need no vertical flip.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Encodes linear shader output when the target is an sRGB format; targets such as `Rgba8Unorm`
  // are written unchanged.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glEnable(GL_MULTISAMPLE);
  return device;
}

// Makes a standalone device without window or surface. From the moment `context` is stored, each
// early return lets `State` destroy it. On success the new context is left current on the calling
// thread.
std::expected<Device, std::string> Device::new_(DeviceOptions options) {
  auto s = std::make_unique<State>();
  s->on_error = std::move(options.on_error);
  s->display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (s->display == EGL_NO_DISPLAY) return std::unexpected("no surfaceless EGL display");
  EGLint major = 0, minor = 0;
  if (eglInitialize(s->display, &major, &minor) != EGL_TRUE) return std::unexpected("EGL display not initialised");
  // The bound API is per thread and decides what kind of context `eglCreateContext` makes, so this
  // comes first.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return std::unexpected("EGL without OpenGL");
  s->context = eglCreateContext(s->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attrs(options.debug));
  if (s->context == EGL_NO_CONTEXT) return std::unexpected("no OpenGL 3.3 core context");
  if (eglMakeCurrent(s->display, EGL_NO_SURFACE, EGL_NO_SURFACE, s->context) != EGL_TRUE) {
    return std::unexpected("the OpenGL context cannot be made current");
  }
  return set_up(std::move(s), options);
}

// Makes a device whose context shares textures, buffers and programs with the caller's context.
// The display belongs to the caller and is taken as already initialised. Unlike `new_`, it gives
// the thread back its former context, if it had one.
std::expected<Device, std::string> Device::shared_with(void* display, void* context, DeviceOptions options) {
  const auto egl_display = static_cast<EGLDisplay>(display);
  const auto egl_context = static_cast<EGLContext>(context);
  if (egl_display == EGL_NO_DISPLAY) return std::unexpected("no EGL display");
  if (egl_context == EGL_NO_CONTEXT) return std::unexpected("no OpenGL context to share with");
  if (!display_has(egl_display, "EGL_KHR_surfaceless_context")) {
    return std::unexpected("the EGL display has no surfaceless contexts");
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return std::unexpected("EGL without OpenGL");
  auto s = std::make_unique<State>();
  s->on_error = std::move(options.on_error);
  s->display = egl_display;
  s->shares = egl_context;
  const EGLint* attrs = context_attrs(options.debug);
  if (display_has(egl_display, "EGL_KHR_no_config_context")) {
    s->context = eglCreateContext(egl_display, EGL_NO_CONFIG_KHR, egl_context, attrs);
  }
  // Reached both when the display cannot make contexts without a configuration and when the
  // attempt to do so failed. Asking by `EGL_CONFIG_ID` makes EGL ignore other criteria, so the
  // search gives that one configuration or none.
  if (s->context == EGL_NO_CONTEXT) {
    // The configuration of the context shared with.
    EGLint id = 0, found = 0;
    EGLConfig config = nullptr;
    if (eglQueryContext(egl_display, egl_context, EGL_CONFIG_ID, &id) == EGL_TRUE) {
      EGLint by_id[] = {EGL_CONFIG_ID, id, EGL_NONE};
      if (eglChooseConfig(egl_display, by_id, &config, 1, &found) != EGL_TRUE) found = 0;
    }
    if (found == 1) s->context = eglCreateContext(egl_display, config, egl_context, attrs);
  }
  if (s->context == EGL_NO_CONTEXT) return std::unexpected("no OpenGL 3.3 core context sharing with the window's");
  // Set up under the device's context, then the caller's again.
  const EGLDisplay before_display = eglGetCurrentDisplay();
  const EGLSurface before_draw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface before_read = eglGetCurrentSurface(EGL_READ);
  const EGLContext before = eglGetCurrentContext();
  if (eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, s->context) != EGL_TRUE) {
    eglDestroyContext(egl_display, s->context);
    // Cleared so that the destructor of `State` does not destroy the context a second time.
    s->context = EGL_NO_CONTEXT;
    return std::unexpected("the OpenGL context cannot be made current");
  }
  auto device = set_up(std::move(s), options);
  // Runs after a failed `set_up` too: its state is already destroyed by then, which left no
  // context current, and the caller still gets its own back.
  if (before != EGL_NO_CONTEXT) eglMakeCurrent(before_display, before_draw, before_read, before);
  return device;
}

LiveObjects Device::live_objects() const { return s_->live; }

bool Device::lost() const { return s_->lost; }

std::uint64_t Device::image_changes() const { return s_->image_changes; }

// Counts a pass at most once, however many of its colour, resolve and depth targets can be
// sampled. Usage is looked up by texture name, as recorded by `create_texture`.
void detail::note_pass(Device::State& s, const PassDesc& d) {
  // A pass into textures nothing samples (the pick ids, their depth) changes no picture; a name the device did
  // not make counts as sampled.
  const auto sampled = [&s](const TextureView& v) {
    const auto found = s.texture_usage.find(v.name);
    return found == s.texture_usage.end() || (found->second & USAGE_TEXTURE_BINDING) != 0;
  };
  if (sampled(d.color.view) || (d.color.resolve && sampled(*d.color.resolve)) || (d.depth && sampled(d.depth->view))) {
    ++s.image_changes;
  }
}

// Destroys the context on purpose while the device object lives on. A context that is current is
// only marked for deletion by EGL, so it is released first. `lost()` does not turn true here but
// at the next `Current`. Repeated calls do nothing.
void Device::lose_context() {
  State& s = *s_;
  if (s.destroyed || s.context == EGL_NO_CONTEXT) return;
  if (eglGetCurrentContext() == s.context) eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(s.display, s.context);
  s.destroyed = true;
}

// Scope guard that makes the device's context current and remembers what was current before. `ok_`
// stays false when the device is or turns out to be lost, and then no GL work for the device may
// follow. Loss is permanent: once `lost` is set, later guards return without touching EGL.
Device::Current::Current(const Device& device) : device_(device) {
  display_ = eglGetCurrentDisplay();
  draw_ = eglGetCurrentSurface(EGL_DRAW);
  read_ = eglGetCurrentSurface(EGL_READ);
  context_ = eglGetCurrentContext();
  State& s = *device.s_;
  if (s.lost) return;
  // Skipped when the context is already current, which makes nested guards cheap. After
  // `lose_context` this call fails, and that is how the loss is noticed.
  if (context_ != s.context && eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context) != EGL_TRUE) {
    s.lost = true;
    return;
  }
  // Can only be asked with the device's context current. On a reset the former context is put back
  // here, because the destructor does nothing while `ok_` is false.
  if (s.has_reset_status && glGetGraphicsResetStatus() != GL_NO_ERROR) {
    s.lost = true;
    if (context_ != s.context && context_ != EGL_NO_CONTEXT)
      eglMakeCurrent(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(draw_),
                     static_cast<EGLSurface>(read_), static_cast<EGLContext>(context_));
    return;
  }
  ok_ = true;
}

// Puts the former context back only if this guard switched away from one. With none before, the
// device's context stays current, which saves a switch on the next use.
Device::Current::~Current() {
  const State& s = *device_.s_;
  if (!ok_ || context_ == EGL_NO_CONTEXT || context_ == s.context) return;
  GLsync fence = nullptr;
  // Needed only towards the context that shares objects, since no other can see the device's
  // textures.
  if (context_ == s.shares) fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Sends the fence to the GPU while its own context is still current. An unflushed fence might
  // never signal, and the wait below would then hang the other context's commands.
  glFlush();
  eglMakeCurrent(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(draw_), static_cast<EGLSurface>(read_),
                 static_cast<EGLContext>(context_));
  if (fence != nullptr) {
    // Queued in the caller's context: the GPU, not this thread, holds back its later commands
    // until the device's work is done, so the caller does not draw from half-finished textures.
    // Deleting the fence right after is fine, as GL keeps it until the wait is over.
    glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(fence);
  }
}

void Device::report(std::string_view message) const { s_->report(message); }

std::uint32_t Device::min_uniform_offset_alignment() const { return s_->uniform_alignment; }
std::string_view Device::renderer_name() const { return s_->renderer; }
std::uint32_t Device::max_texture_side() const { return s_->max_texture_side; }

bool Device::skips_srgb_decode() const { return s_->skippable_decode; }

// Makes sampling return the stored sRGB bytes without conversion to linear. It does nothing
// without the extension, so callers consult `skips_srgb_decode`, nor for multisampled textures,
// which have no such sampling state. It counts as an image change because the same texels now read
// differently.
void Device::sample_stored_bytes(const Texture& t) const {
  if (!s_->skippable_decode || t.desc.samples != 1) return;
  ++s_->image_changes;
  glBindTexture(GL_TEXTURE_2D, t.gl.get());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void Device::make_current() const { eglMakeCurrent(s_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, s_->context); }

// Invalid sizes, sample counts or contents panic before any GL object is made. Only single-sampled
// textures can be given contents, tightly packed: 4 by 2 texels of `Rgba8Unorm` take exactly 4 · 2
// · 4 = 32 bytes. The product is computed in 64 bits so that large sides do not wrap. Without
// contents the texels are undefined.
Texture Device::create_texture(const TextureDesc& d, std::span<const std::byte> contents) const {
  if (d.width == 0 || d.height == 0) base::panic("texture of zero width or height: " + d.label);
  if (d.samples != 1 && d.samples != 4) base::panic("texture sample count must be 1 or 4: " + d.label);
  if ((d.usage & USAGE_TEXTURE_BINDING) != 0) ++s_->image_changes;
  if (!contents.empty() &&
      (d.samples != 1 || contents.size() != std::uint64_t{d.width} * d.height * texel_size(d.format))) {
    base::panic("texture contents do not match its size: " + d.label);
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  const auto f = gl_format(d.format);
  const auto w = static_cast<GLsizei>(d.width), h = static_cast<GLsizei>(d.height);
  if (d.samples > 1) {
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, name);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLsizei>(d.samples), f.internal, w, h, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  } else {
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type,
                 contents.empty() ? nullptr : contents.data());
    // One level only: without this the texture is incomplete and samples black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Integer textures cannot be filtered; with a linear filter GL treats them as incomplete.
    const bool integer = d.format == Format::R32Uint || d.format == Format::Rgba32Uint;
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  label_object(s_->has_labels, GL_TEXTURE, name, d.label);
  // Overwrites rather than inserts, because the driver reuses names of deleted textures and
  // `note_pass` would otherwise read the old usage.
  s_->texture_usage.insert_or_assign(name, d.usage);
  return {d, Handle(name, detail::delete_texture, &s_->live.textures)};
}

// `contents` is either empty or exactly `size` bytes. The copy-write target is used because it is
// no part of drawing state; binding an index buffer target instead would alter the bound vertex
// array.
Buffer Device::create_buffer(std::string label, std::uint64_t size, std::uint32_t usage,
                             std::span<const std::byte> contents) const {
  if (!contents.empty() && contents.size() != size) base::panic("buffer contents do not match its size: " + label);
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  const GLenum hint = (usage & USAGE_MAP_READ) != 0 ? GL_STREAM_READ : GL_DYNAMIC_DRAW;
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), contents.empty() ? nullptr : contents.data(),
               hint);
  if (contents.empty() && size > 0) {
    // Fresh buffers read as zeros, as on every other backend.
    const std::vector<std::byte> zeros(static_cast<std::size_t>(size));
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(size), zeros.data());
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  label_object(s_->has_labels, GL_BUFFER, name, label);
  return {std::move(label), size, usage, Handle(name, detail::delete_buffer, &s_->live.buffers)};
}

void Device::write_buffer(const Buffer& b, std::uint64_t offset, std::span<const std::byte> bytes) const {
  // Compares by subtraction so that nothing wraps: with size 100 and offset 90, 20 bytes fail as
  // 20 > 10, while a huge `offset` is caught by the first test before the subtraction.
  if (offset > b.size || bytes.size() > b.size - offset) base::panic("buffer write out of range: " + b.label);
  if (bytes.empty()) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, b.gl.get());
  glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes.size()),
                  bytes.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// One fixed kind of sampler: linear within a level, nearest between levels, clamped at the edges.
// A sampler object overrides the filter and wrap settings of the texture on its unit, including
// the nearest filter that `create_texture` gives integer textures.
Sampler Device::create_sampler(std::string label) const {
  GLuint name = 0;
  glGenSamplers(1, &name);
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, 32.0f);
  label_object(s_->has_labels, GL_SAMPLER, name, label);
  return {std::move(label), Handle(name, detail::delete_sampler, &s_->live.samplers)};
}

// Checks entries against the layout by binding number, so their order may differ from the
// layout's. A mismatch in count, number or kind panics here rather than showing up as a wrong
// draw. The group is dynamic as soon as one matched layout entry takes a dynamic offset.
BindGroup Device::create_bind_group(std::string label, const BindGroupLayout& layout,
                                    std::vector<BindEntry> entries) const {
  if (entries.size() != layout.entries.size()) base::panic("bind group does not match its layout: " + label);
  BindGroup bg{std::move(label), std::move(entries), false};
  for (const BindEntry& e : bg.entries) {
    const LayoutEntry* le = nullptr;
    for (const LayoutEntry& l : layout.entries) {
      if (l.binding == e.binding) le = &l;
    }
    if (le == nullptr || le->kind != e.kind) base::panic("bind group does not match its layout: " + bg.label);
    if (e.kind == BindingKind::UniformBuffer && e.buffer.size < le->min_size) {
      base::panic("uniform binding below its minimum size: " + bg.label);
    }
    if (le->dynamic_offset) bg.dynamic = true;
  }
  return bg;
}

// Compiles or reuses the two stages, links them and fixes each named binding to its slot. Compile
// and link failures are reported, not thrown: the caller still gets a pipeline, whose program then
// cannot draw.
Pipeline Device::create_pipeline(const ShaderModule& module, PipelineDesc desc) const {
  const std::uint64_t source_hash = base::hash_bytes(module.source);
  auto stage = [&](GLenum kind, const std::string& entry) -> GLuint {
    const std::string extra = desc.define.empty() ? std::string() : "#define " + desc.define + " 1\n";
    // The newline separates entry and define, so that "ab" with "c" and "a" with "bc" give
    // different keys.
    auto key = std::make_pair(entry + "\n" + desc.define, source_hash);
    if (auto it = s_->stages.find(key); it != s_->stages.end()) return it->second;
    // Picks the entry point by macro: for the entry `vs_main` the source is compiled with
    // `VS_MAIN` defined as 1. The header goes first because `#version` must precede all other
    // code, so the module source must not carry its own.
    const std::string head = "#version 330 core\n#define " + upper(entry) + " 1\n" + extra;
    const char* parts[] = {head.c_str(), module.source.c_str()};
    const GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 2, parts, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) report(module.label + " " + entry + ": " + stage_log(sh));
    // A stage that failed is cached as well; later pipelines using it report only their link
    // error.
    s_->stages.emplace(key, sh);
    return sh;
  };
  const GLuint vs = stage(GL_VERTEX_SHADER, desc.vertex_entry);
  const GLuint fs = stage(GL_FRAGMENT_SHADER, desc.fragment_entry);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Detached but not deleted: the linked program no longer needs the stages, and the cache hands
  // them to other pipelines.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) report("pipeline " + desc.label + ": " + program_log(program));
  // `glUniform1i` below acts on the program in use, hence this must come after linking and before
  // the loop.
  glUseProgram(program);
  for (const NamedBinding& b : module.bindings) {
    // The slot is 4·g + b, so group 1, binding 2 goes to 6. Names the linker dropped as unused
    // come back as invalid index or -1 and are skipped. Other kinds of binding need nothing set on
    // the program.
    const GLuint slot = detail::slot(b.group, b.binding);
    const std::string name(b.name);
    if (b.kind == BindingKind::UniformBuffer) {
      const GLuint index = glGetUniformBlockIndex(program, name.c_str());
      if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, slot);
    } else if (b.kind == BindingKind::Texture) {
      const GLint loc = glGetUniformLocation(program, name.c_str());
      if (loc >= 0) glUniform1i(loc, static_cast<GLint>(slot));
    }
  }
  glUseProgram(0);
  label_object(s_->has_labels, GL_PROGRAM, program, desc.label);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  // Only the vertex array gets the `lost` flag. GL does not share vertex arrays between contexts,
  // so once the device's context is gone the same number could name an array of whichever context
  // is current.
  return {std::move(desc), Handle(program, detail::delete_program, &s_->live.programs),
          Handle(vao, detail::delete_vao, &s_->live.vertex_arrays, &s_->lost)};
}

// Reads a rectangle back at once, blocking until the GPU has finished drawing it. Rows come
// tightly packed, w · texel size bytes each. An empty rectangle gives an empty vector without
// touching GL.
std::vector<std::uint8_t> Device::read_texture(const TextureView& v, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                               std::uint32_t h) const {
  if (v.samples != 1) base::panic("reading a multisampled texture");
  if (x > v.width || w > v.width - x || y > v.height || h > v.height - y) base::panic("texture read out of range");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * texel_size(v.format));
  if (out.empty()) return out;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  const bool depth = v.format == Format::Depth32Float;
  detail::attach(depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, v);
  // A depth texture has no colour attachment to read from; depth pixels are taken from the depth
  // attachment whatever the read buffer is.
  glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Pack settings belong to the context and outlast the call, so both are set here rather than
  // assumed.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  const auto f = gl_format(v.format);
  glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h), f.format,
               f.type, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return out;
}

// Blocks until pending GPU writes to the buffer are done; `copy_to_buffer` with a fence and
// `map_read` is the way that lets the caller wait on its own terms.
std::vector<std::byte> Device::read_buffer(const Buffer& b, std::uint64_t offset, std::uint64_t size) const {
  if (offset > b.size || size > b.size - offset) base::panic("buffer read out of range: " + b.label);
  std::vector<std::byte> out(static_cast<std::size_t>(size));
  if (out.empty()) return out;
  glBindBuffer(GL_COPY_READ_BUFFER, b.gl.get());
  glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), out.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}

void Device::wait() const { glFinish(); }

// Deletes the sync held so far, then takes the other's and leaves it null, so each sync has one
// owner. As with `Handle`, a GL context that knows the sync must be current.
Fence& Fence::operator=(Fence&& o) noexcept {
  if (this != &o) {
    if (sync_ != nullptr) glDeleteSync(static_cast<GLsync>(sync_));
    sync_ = o.sync_;
    o.sync_ = nullptr;
  }
  return *this;
}

Fence::~Fence() {
  if (sync_ != nullptr) glDeleteSync(static_cast<GLsync>(sync_));
}

// Starts a copy into `dst` and returns without waiting. The caller passes the fence to
// `wait_fence` and, once that gives `Done`, reads the bytes with `map_read`.
Fence Device::copy_to_buffer(const TextureView& v, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                             std::uint32_t h, const Buffer& dst, std::uint32_t row_pitch) const {
  const std::uint32_t texel = texel_size(v.format);
  if (v.samples != 1 || v.format == Format::Depth32Float) base::panic("copying a multisampled or depth texture");
  if (x > v.width || w > v.width - x || y > v.height || h > v.height - y) base::panic("texture copy out of range");
  // The last row needs no padding: 3 texels of 4 bytes, 2 rows and a pitch of 256 need 256 + 12 =
  // 268 bytes, not 512. The pitch must be a multiple of the texel size because GL takes the row
  // length in texels, here 256 / 4 = 64.
  if (row_pitch % texel != 0 || std::uint64_t{w} * texel > row_pitch ||
      (h > 0 && std::uint64_t{row_pitch} * (h - 1) + std::uint64_t{w} * texel > dst.size)) {
    base::panic("texture copy does not fit its buffer: " + dst.label);
  }
  if (w > 0 && h > 0) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    detail::attach(GL_COLOR_ATTACHMENT0, v);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, dst.gl.get());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(row_pitch / texel));
    const auto f = gl_format(v.format);
    // With a pack buffer bound the last argument is an offset into it, so null means its start,
    // and the call does not have to wait for the GPU.
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h), f.format,
                 f.type, nullptr);
    // Reset so that a later readback does not inherit this pitch, and the pack buffer is unbound
    // so that it writes to client memory again.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
  }
  // An empty rectangle still yields a real fence, so callers need no special case. The flush gets
  // the work moving even if no GL call follows.
  Fence fence;
  fence.sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  return fence;
}

// A timeout of 0 only polls. `Timeout` leaves the fence usable for another try; a null fence, such
// as one moved from, gives `Error`, as does a failed wait.
WaitResult Device::wait_fence(const Fence& f, std::uint64_t timeout_ns) const {
  if (f.sync_ == nullptr) return WaitResult::Error;
  switch (glClientWaitSync(static_cast<GLsync>(f.sync_), GL_SYNC_FLUSH_COMMANDS_BIT, timeout_ns)) {
    case GL_ALREADY_SIGNALED:
    case GL_CONDITION_SATISFIED: return WaitResult::Done;
    case GL_TIMEOUT_EXPIRED: return WaitResult::Timeout;
    default: return WaitResult::Error;
  }
}

// Copies the whole buffer out, so the result stays valid after unmapping. `nullopt` means the
// mapping failed. Size 0 is answered first because GL rejects mapping an empty range. Without a
// prior successful `wait_fence` the map blocks until the GPU has finished writing the buffer.
std::optional<std::vector<std::byte>> Device::map_read(const Buffer& b) const {
  if (b.size == 0) return std::vector<std::byte>{};
  glBindBuffer(GL_COPY_READ_BUFFER, b.gl.get());
  const void* p = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(b.size), GL_MAP_READ_BIT);
  std::optional<std::vector<std::byte>> out;
  if (p != nullptr) {
    const auto* bytes = static_cast<const std::byte*>(p);
    out.emplace(bytes, bytes + b.size);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
  }
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}

}  // namespace ombric_render::gpu
