// Asynchronous readback of texture regions, and picking from id-texture regions cached by the view they show.
#include <algorithm>
#include <cstring>

#include "base/panic.hpp"
#include "ombric_render/renderer.hpp"

namespace ombric_render {

namespace {

// Draws ids into a window around the queried pixels, copies the window to a buffer behind a fence,
// and answers point and box queries from the decoded ids. Both queries go through find_block,
// which returns the decoded block if it covers the rectangle under the same key, and otherwise
// polls the one pending request, replacing it if it does not fit. collect turns a finished request
// into the decoded block. A query may come back not ready; poll_picks or a later query then
// completes it.
constexpr std::uint64_t WAIT_NS = 1'000'000'000;
constexpr std::uint32_t ROW_ALIGN = 256;
constexpr std::uint32_t WINDOW_HALF = 32;
// The low 30 bits of an id hold a number plus one, which leaves 0 for no hit.
constexpr std::uint32_t NUMBER_MASK = 0x3FFFFFFFu;
constexpr std::uint32_t KIND_MASK = FACE_BIT | EDGE_BIT;

// The cache has one user at a time.
class Borrow {
 public:
  explicit Borrow(PickCache& c) : c_(c) {
    if (c_.borrowed) base::panic("pick cache borrowed twice");
    c_.borrowed = true;
  }
  // Runs on every return path of the borrowing method, so an early return cannot leave the cache
  // marked as borrowed.
  ~Borrow() { c_.borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

 private:
  PickCache& c_;
};

// Decodes a finished readback into `done`; false while it is not available.
bool collect(PickCache& cache) {
  PendingBlock& p = *cache.pending;
  // The acquire pairs with the release in Readback::poll: whoever sees done as true also sees the
  // mapping stored before it.
  if (!p.readback.done->load(std::memory_order_acquire)) return false;
  std::optional<std::vector<std::byte>> bytes = p.readback.bytes();
  if (!bytes) return false;
  cache.done = DoneBlock{p.block, ids_of(*bytes, p.readback.texel_size)};
  // p refers into pending, so the request is dropped only after its block and texel size have been
  // used.
  cache.pending.reset();
  return true;
}

}  // namespace

// A timeout of 0 merely checks the fence. Once it has signalled, the buffer is mapped; if mapping
// fails, done stays false and the next poll tries again.
bool Readback::poll(const gpu::Device& device, std::uint64_t timeout_ns) {
  if (done->load(std::memory_order_acquire)) return true;
  switch (device.wait_fence(fence, timeout_ns)) {
    case gpu::WaitResult::Error:
      base::panic("device poll failed");
    case gpu::WaitResult::Timeout:
      return false;
    case gpu::WaitResult::Done:
      break;
  }
  mapped = device.map_read(buffer);
  if (mapped) done->store(true, std::memory_order_release);
  return mapped.has_value();
}

// Strips the row padding: with 260 bytes in a row padded to 512 and a height of 2, it copies bytes
// 0 to 259 and 512 to 771, 520 in all.
std::optional<std::vector<std::byte>> Readback::bytes() const {
  if (!done->load(std::memory_order_acquire) || !mapped) return std::nullopt;
  // A step of 0 would keep the loop below from advancing.
  if (padded_row_bytes == 0) base::panic("chunk size must be non-zero");
  std::vector<std::byte> out;
  out.reserve(std::size_t{row_bytes} * height);
  for (std::size_t at = 0; at < mapped->size(); at += padded_row_bytes) {
    const std::size_t n = std::min<std::size_t>(row_bytes, mapped->size() - at);
    out.insert(out.end(), mapped->begin() + static_cast<std::ptrdiff_t>(at),
               mapped->begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

// Gives up after WAIT_NS, one second, and then returns zeros of the expected size, which a caller
// cannot tell from a region of real zeros.
std::vector<std::byte> Readback::wait(const gpu::Device& device) {
  if (poll(device, WAIT_NS)) {
    if (auto b = bytes()) return *std::move(b);
  }
  return std::vector<std::byte>(std::size_t{row_bytes} * height);
}

// Returns before the copy need have finished; the readback's bytes become available once poll has
// seen the fence. At 4 bytes a texel, a width of 65 makes rows of 260 bytes, padded to 512.
Readback request_region(const gpu::Device& device, const gpu::Device& queue, const gpu::Texture& texture,
                        std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  (void)queue;
  Readback r;
  r.texel_size = gpu::texel_size(texture.desc.format);
  const std::uint64_t row = std::uint64_t{r.texel_size} * width;
  // Rounded up, and never 0: an empty region still has whole (empty) rows.
  const std::uint64_t padded = std::max<std::uint64_t>((row + ROW_ALIGN - 1) / ROW_ALIGN * ROW_ALIGN, ROW_ALIGN);
  if (padded > UINT32_MAX) base::panic("readback rows too long");
  r.row_bytes = static_cast<std::uint32_t>(row);
  r.padded_row_bytes = static_cast<std::uint32_t>(padded);
  r.height = height;
  r.buffer = device.create_buffer("readback", padded * height, gpu::USAGE_MAP_READ | gpu::USAGE_COPY_DST);
  r.fence = device.copy_to_buffer(texture.view(), x, y, width, height, r.buffer, r.padded_row_bytes);
  return r;
}

// Reads the first four bytes of each texel, lowest byte first, so 5, 1, 0, 0 gives 261. Wider
// texels lose their remaining bytes, narrower ones give an empty result, and a partial texel at
// the end is dropped.
std::vector<std::uint32_t> ids_of(std::span<const std::byte> bytes, std::uint32_t texel_size) {
  if (texel_size == 0) base::panic("chunk size must be non-zero");
  std::vector<std::uint32_t> out;
  if (texel_size < 4) return out;
  out.reserve(bytes.size() / texel_size);
  for (std::size_t at = 0; at + texel_size <= bytes.size(); at += texel_size) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(bytes[at + k]); };
    out.push_back(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
  }
  return out;
}

// The upper bounds are exclusive on both sides, so a rectangle ending exactly at x1 or y1 is still
// covered. A differing key rules the block out wherever it lies.
bool Block::covers(const PickKey& k, std::uint32_t lx, std::uint32_t ly, std::uint32_t hx, std::uint32_t hy) const {
  return key == k && lx >= x0 && ly >= y0 && hx <= x1 && hy <= y1;
}

Pick decode_id(std::uint32_t id) {
  const std::uint32_t n = id & NUMBER_MASK;
  // Caught first, because n - 1 would wrap. An id with both kind bits set, or neither, gives the
  // empty pick through the default case.
  if (n == 0) return {};
  switch (id & KIND_MASK) {
    case FACE_BIT:
      return {Pick::Kind::Face, n - 1};
    case EDGE_BIT:
      return {Pick::Kind::Edge, n - 1};
    default:
      return {};
  }
}

// Centres a window of 64 on the span, cuts it at 0 and size, and widens it to hold the whole span.
// For 100 to 101 in a size of 800, c is 100 and the window 68 to 132; for 5 to 6 it is 0 to 37;
// for 100 to 300 the span itself. The caller keeps high within size.
Span1 pick_window(std::uint32_t low, std::uint32_t high, std::uint32_t size) {
  const std::uint64_t s = std::uint64_t{low} + high;
  const std::uint64_t c = s / 2;
  const std::uint64_t start = s < 2 * WINDOW_HALF ? 0 : c - WINDOW_HALF;
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(low, start)),
          static_cast<std::uint32_t>(std::max<std::uint64_t>(high, std::min<std::uint64_t>(c + WINDOW_HALF, size)))};
}

PendingBlock Renderer::ask_ids(const gpu::Device& device, const gpu::Device& queue, const Target& target,
                               const ombric_core::camera::Camera& camera, const PickKey& key, std::uint32_t lx,
                               std::uint32_t ly, std::uint32_t hx, std::uint32_t hy) {
  // Written before the draws that read it; the uniforms hold this camera afterwards.
  write_uniforms(queue, camera);
  const Span1 wx = pick_window(lx, hx, target.width), wy = pick_window(ly, hy, target.height);
  {
    // Only the window is drawn and read back: only it is cleared.
    const gpu::Region window{wx.start, wy.start, wx.end - wx.start, wy.end - wy.start};
    gpu::RenderPass pass = device.begin_pass({"pick ids",
                                              {target.pick_ids.view(), std::nullopt, std::array<double, 4>{0, 0, 0, 0}},
                                              gpu::DepthAttachment{target.pick_depth.view(), 1.0f},
                                              window});
    // begin_pass turns the scissor off after its clears, so the window is set again to bound the
    // draws.
    pass.set_scissor(window.x, window.y, window.width, window.height);
    // Only the spans that can reach the window are drawn.
    const std::array<double, 16> vp = view_proj_of(camera);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const DrawItem& item = items[i];
      // Items of layer 1 cannot be picked, and an item whose mesh index is out of range is
      // skipped.
      if (item.layer == 1 || item.mesh >= meshes.size()) continue;
      const GpuMesh& mesh = meshes[item.mesh];
      // Item i uses slot i + 1: with a stride of 256, item 2 is at offset 768.
      const std::uint32_t offset = static_cast<std::uint32_t>(i + 1) * instance_stride;
      const auto draw = [&](PipelineId p, bool faces) {
        if (!(faces ? mesh.faces : mesh.edges)) return;
        pass.set_pipeline(pipeline(p));
        pass.set_bind_group(0, uniforms.group);
        pass.set_bind_group(1, instances_group, std::span(&offset, 1));
        draw_within(pass, i, faces, vp, window, target.width, target.height);
      };
      if (style != 2) draw(PipelineId::FaceIds, true);
      draw(PipelineId::EdgeIds, false);
    }
  }
  // The scope above has already ended the pass when the copy is requested. The block records the
  // window rather than the asked rectangle, so nearby queries can reuse it.
  return {Block{key, wx.start, wy.start, wx.end, wy.end},
          request_region(device, queue, target.pick_ids, wx.start, wy.start, wx.end - wx.start, wy.end - wy.start)};
}

namespace {

// The decoded block holding the rectangle; null while it is not ready.
const DoneBlock* find_block(Renderer& r, const gpu::Device& device, const gpu::Device& queue, const Target& target,
                            const ombric_core::camera::Camera& camera, std::uint32_t lx, std::uint32_t ly,
                            std::uint32_t hx, std::uint32_t hy, bool wait) {
  PickCache& cache = r.picks;
  // Holds what the cached ids depend on: a change of camera, generation, style or target size
  // makes both blocks miss.
  const PickKey key{camera, r.generation, r.style, target.width, target.height};
  if (cache.done && cache.done->block.covers(key, lx, ly, hx, hy)) return &*cache.done;
  if (!cache.pending || !cache.pending->block.covers(key, lx, ly, hx, hy)) {
    // There is one request at a time; one that does not cover the rectangle is abandoned, even if
    // almost finished.
    cache.pending.reset();
    cache.pending = r.ask_ids(device, queue, target, camera, key, lx, ly, hx, hy);
  }
  // Even with wait set this can time out, so callers have to handle null in either mode.
  cache.pending->readback.poll(device, wait ? WAIT_NS : 0);
  return collect(cache) ? &*cache.done : nullptr;
}

}  // namespace

// The edge nearest to the pixel within the radius wins over whatever lies under the pixel itself;
// without one, the pixel's own id decides. A pixel outside the target gives the empty pick, not
// NotReady.
Pick Renderer::pick_ids(const gpu::Device& device, const gpu::Device& queue, const Target& target,
                        const ombric_core::camera::Camera& camera, std::uint32_t x, std::uint32_t y,
                        std::uint32_t radius, bool wait) {
  Borrow borrow(picks);
  if (items.empty() || x >= target.width || y >= target.height) return {};
  // In 64 bits: a radius near 2^32 must not wrap.
  const std::uint32_t lx = x > radius ? x - radius : 0, ly = y > radius ? y - radius : 0;
  // Exclusive bound: x 10 with radius 3 spans 7 to 14, which is columns 7 to 13.
  const auto hx = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{x} + radius + 1, target.width));
  const auto hy = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{y} + radius + 1, target.height));
  const DoneBlock* b = find_block(*this, device, queue, target, camera, lx, ly, hx, hy, wait);
  if (b == nullptr) return {Pick::Kind::NotReady, 0};
  const std::uint32_t stride = b->block.x1 - b->block.x0;
  const auto at = [&](std::uint32_t px, std::uint32_t py) {
    // Ids are stored row by row from the block's corner: in a block from (68, 40) to (132, 104),
    // pixel (100, 70) is at 30 * 64 + 32 = 1952.
    return b->ids[std::size_t{py - b->block.y0} * stride + (px - b->block.x0)];
  };
  const std::uint64_t r2 = std::uint64_t{radius} * radius;
  std::optional<std::uint32_t> best;
  std::uint64_t best_d2 = 0;
  for (std::uint32_t py = ly; py < hy; ++py) {
    for (std::uint32_t px = lx; px < hx; ++px) {
      const std::uint64_t dx = px > x ? px - x : x - px, dy = py > y ? py - y : y - py;
      // Each square is below 2^64; a sum that wraps lies beyond any radius.
      const std::uint64_t d2 = dx * dx + dy * dy;
      if (d2 < dx * dx || d2 > r2) continue;
      const std::uint32_t id = at(px, py);
      // On equal distance the edge met first stays, the one in the lower row, then the lower
      // column.
      if (decode_id(id).kind != Pick::Kind::Edge || (best && d2 >= best_d2)) continue;
      best = id;
      best_d2 = d2;
    }
  }
  return decode_id(best ? *best : at(x, y));
}

// The rectangle excludes hx and hy and is cut to the target. No value means not ready yet, while
// an empty list means that nothing was hit.
std::optional<std::vector<BoxHit>> Renderer::box_hits(const gpu::Device& device, const gpu::Device& queue,
                                                      const Target& target, const ombric_core::camera::Camera& camera,
                                                      std::uint32_t lx, std::uint32_t ly, std::uint32_t hx,
                                                      std::uint32_t hy, bool wait) {
  Borrow borrow(picks);
  hx = std::min(hx, target.width);
  hy = std::min(hy, target.height);
  if (lx >= hx || ly >= hy || items.empty()) return std::vector<BoxHit>{};
  const DoneBlock* b = find_block(*this, device, queue, target, camera, lx, ly, hx, hy, wait);
  if (b == nullptr) return std::nullopt;
  const std::uint32_t stride = b->block.x1 - b->block.x0;
  std::vector<std::uint32_t> ids;
  ids.reserve(std::size_t{hx - lx} * (hy - ly));
  for (std::uint32_t py = ly; py < hy; ++py) {
    const std::size_t row = std::size_t{py - b->block.y0} * stride;
    for (std::uint32_t px = lx; px < hx; ++px) ids.push_back(b->ids[row + (px - b->block.x0)]);
  }
  // unique removes only neighbouring duplicates, hence the sort; it also makes the order of the
  // hits follow the ids, not the pixels.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<BoxHit> out;
  for (const std::uint32_t id : ids) {
    const Pick p = decode_id(id);
    if (p.kind == Pick::Kind::Face || p.kind == Pick::Kind::Edge) out.push_back({p.kind == Pick::Kind::Edge, p.number});
  }
  return out;
}

// Never waits for the fence, and asks for nothing new: it only moves a finished request into the
// decoded block, where the next matching query finds it.
void Renderer::poll_picks(const gpu::Device& device) {
  Borrow borrow(picks);
  if (!picks.pending) return;
  picks.pending->readback.poll(device, 0);
  collect(picks);
}

}  // namespace ombric_render
