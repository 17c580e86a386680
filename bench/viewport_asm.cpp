// The assembly view at 1920 × 1080 on the off-screen GL device (llvmpipe without a GPU): a frame of 500
// placements of one part of about 20,000 triangles on a 25 × 20 grid, and a window box over all of them
// answered through the id texture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ombric_core/assembly_doc.hpp"
#include "support/sphere_scene.hpp"
#include "tarnel_fe/theme/parts.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace {

namespace vp = tarnel_fe::viewport;
namespace va = tarnel_fe::viewport::asm_;

constexpr float W = 1920, H = 1080;
constexpr int COLUMNS = 25, ROWS = 20;
// The sphere's diameter is 100 mm; placements stand 120 mm apart.
constexpr double STEP = 120;

class AsmQuietPanel final : public vp::gpu::Panel {
 public:
  float pixels_per_point() const override { return 1.0f; }
  bool dark() const override { return false; }
  void image(std::uint32_t, const tarnel_fe::layout::Rect&) override {}
  void dot(float, float, float, ombric_core::tokens::Rgba8, ombric_core::tokens::Rgba8, float) override {}
  void repaint() override {}
};

ombric_render::gpu::Device make_asm_device() {
  auto d = ombric_render::gpu::Device::new_();
  if (!d) {
    std::fprintf(stderr, "no GL device: %s\n", d.error().c_str());
    std::abort();
  }
  return std::move(*d);
}

// 100 × 100 quads: 19,800 triangles, placed 500 times.
va::View grid_view() {
  auto scene = std::make_shared<ombric_core::assembly_doc::AssemblyScene>();
  scene->meshes.push_back(*bench_scenes::sphere_scene(100, 100));
  const auto& mesh = scene->meshes.front();
  for (int j = 0; j < ROWS; ++j)
    for (int i = 0; i < COLUMNS; ++i) {
      ombric_core::assembly_doc::Item item;
      item.path = {static_cast<std::uint64_t>(scene->items.size() + 1)};
      item.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i * STEP), float(j * STEP), 0, 1};
      if (!scene->items.empty()) {
        const auto& last = scene->items.back();
        item.face_base = last.face_base + std::uint32_t(mesh.face_ranges.size());
        item.edge_base = last.edge_base + std::uint32_t(mesh.edge_ranges.size());
      }
      scene->items.push_back(std::move(item));
    }
  const cadkernel::math::Vec3 lo{-50, -50, 0}, hi{(COLUMNS - 1) * STEP + 50, (ROWS - 1) * STEP + 50, 100};
  scene->bounds = cadkernel::math::BBox{lo, hi};
  scene->centre = (lo + hi) * 0.5;
  scene->radius = (hi - lo).length() / 2;
  va::View v;
  const vp::nav::Box3f box{{float(lo.x), float(lo.y), float(lo.z)}, {float(hi.x), float(hi.y), float(hi.z)}};
  v.camera = vp::gpu::core_camera(vp::nav::Camera::home(box, W / H), W, H, box);
  v.scene = std::move(scene);
  v.rect = {0, 0, W, H};
  return v;
}

void BM_AsmPaint500Placements(benchmark::State& state) {
  const auto device = make_asm_device();
  const va::View view = grid_view();
  const va::PartColours colours = tarnel_fe::theme::part_colours(tarnel_fe::theme::LIGHT);
  va::Cache cache;
  AsmQuietPanel panel;
  va::paint(cache, panel, device, view, {}, {}, true, colours);
  device.wait();
  for (auto _ : state) {
    va::paint(cache, panel, device, view, {}, {}, true, colours);
    device.wait();
  }
  state.counters["placements"] = static_cast<double>(view.scene->items.size());
}
BENCHMARK(BM_AsmPaint500Placements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A window box over the whole canvas: from the request until the id texture's answer lists the parts.
void BM_AsmBoxPickOverAll(benchmark::State& state) {
  const auto device = make_asm_device();
  const va::View view = grid_view();
  const va::PartColours colours = tarnel_fe::theme::part_colours(tarnel_fe::theme::LIGHT);
  va::Cache cache;
  AsmQuietPanel panel;
  va::paint(cache, panel, device, view, {}, {}, true, colours);
  device.wait();
  std::size_t found = 0;
  for (auto _ : state) {
    std::optional<std::vector<ombric_core::selection::item::Item>> got;
    for (int frame = 0; frame < 200 && !got; ++frame) {
      got = va::picks_in(cache, panel, device, view, view.rect, true, colours);
      if (!got) device.wait();
    }
    if (!got) state.SkipWithError("no answer");
    found = got ? got->size() : 0;
    // A frame between boxes, as between two drags: not timed.
    state.PauseTiming();
    va::paint(cache, panel, device, view, {}, {}, true, colours);
    device.wait();
    state.ResumeTiming();
  }
  state.counters["picked"] = static_cast<double>(found);
}
BENCHMARK(BM_AsmBoxPickOverAll)->Unit(benchmark::kMillisecond);

}  // namespace
