// The 3D viewport on the off-screen GL device with a part of 1,000,000 triangles (500 one-face bodies of a
// 1000 × 500 quad sheet) at 1920 × 1080: a frame with its keys unchanged and the hovered body moving, the
// upload of the design, and a point pick from the question to its answer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ombric_part/part.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace {

namespace gpu = tarnel_fe::viewport::gpu;
namespace nav = tarnel_fe::viewport::nav;
using ombric_core::selection::item::Item;

// Draws, uploads and picks one generated sheet through the viewport's own entry points. A single
// part and scene serve all three benchmarks, while each makes its own device, and its own view or
// renderer. Painting and uploading wait for the device inside the timed loop, so the figures
// include its finished work and not just the issuing of commands. Picking instead polls until an
// answer arrives.
ombric_render::gpu::Device make_viewport_device() {
  auto d = ombric_render::gpu::Device::new_();
  if (!d) {
    std::fprintf(stderr, "no GL device: %s\n", d.error().c_str());
    std::abort();
  }
  return std::move(*d);
}

// Gives the viewport fixed answers and discards what it draws into the panel, so no user interface
// cost enters the timings.
class QuietPanel final : public gpu::Panel {
 public:
  float pixels_per_point() const override { return 1.0f; }
  bool dark() const override { return false; }
  void image(std::uint32_t, const tarnel_fe::layout::Rect&) override {}
  void dot(float, float, float, ombric_core::tokens::Rgba8, ombric_core::tokens::Rgba8, float) override {}
  void repaint() override { ++repaints; }
  int repaints = 0;
};

constexpr int SHEET_X = 1000, SHEET_Y = 500;

// Row j of the sheet is body j's one face, named (1, j + 1), with one edge line along its lower side.
struct MillionPart {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::shared_ptr<const ombric_core::scene::Scene> scene;

  MillionPart() {
    ombric_part::display::DisplayMesh m;
    m.positions.reserve(std::size_t{SHEET_X + 1} * (SHEET_Y + 1));
    for (int j = 0; j <= SHEET_Y; ++j)
      for (int i = 0; i <= SHEET_X; ++i) m.positions.push_back({i * 0.1, 0.0, j * 0.1});
    // Vertices are stored row by row with 1001 to a row, so at(0, 1) is 1001. This must match the
    // order of the loops that fill `positions`.
    const auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (SHEET_X + 1) + i); };
    ombric_part::part::FeatureResult r;
    for (int j = 0; j < SHEET_Y; ++j) {
      ombric_part::display::FacePatch f;
      // Face names count from 1 while bodies and `body_keys` count from 0: row 7 is body 7 but
      // face (1, 8).
      f.face = ombric_part::feature::FaceRef{1, static_cast<std::uint64_t>(j + 1), {}};
      f.body = static_cast<std::size_t>(j);
      // `first` and `end` bound a half-open range of triangles, 2,000 per row: body 0 owns 0 to
      // 1999 and body 1 starts at 2000.
      f.first = m.triangles.size();
      for (int i = 0; i < SHEET_X; ++i) {
        // Both triangles of a quad wind so that their geometric normal is (0, -1, 0), the same as
        // the stored normals. Changing the vertex order would make the two disagree.
        m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        const cadkernel::math::Vec3 n{0, -1, 0};
        m.normals.push_back({n, n, n});
        m.normals.push_back({n, n, n});
      }
      f.end = m.triangles.size();
      m.faces.push_back(f);
      ombric_part::display::EdgeLine e;
      e.body = static_cast<std::size_t>(j);
      e.points = {at(0, j), at(SHEET_X, j)};
      ombric_part::feature::EdgeRef ref;
      // The lower edge lies between this row's face and the one below it. For row 0 the second
      // name is (1, 0), which no face of the sheet bears.
      ref.faces = {ombric_part::feature::FaceRef{1, static_cast<std::uint64_t>(j + 1), {}},
                   ombric_part::feature::FaceRef{1, static_cast<std::uint64_t>(j), {}}};
      e.edge = ref;
      m.edges.push_back(e);
      r.body_keys.push_back({1, static_cast<std::uint32_t>(j)});
    }
    part.results.push_back(r);
    scene = std::make_shared<const ombric_core::scene::Scene>(
        ombric_core::scene::Scene::from_mesh_at(std::move(m), std::nullopt));
  }

  gpu::Design design() const {
    gpu::Design d;
    const nav::Box3f box{{0, 0, 0}, {SHEET_X * 0.1f, 0, SHEET_Y * 0.1f}};
    nav::Camera c = nav::Camera::home(box, 1920.0f / 1080.0f);
    c.azimuth = 0;
    c.elevation = 0;
    d.camera = gpu::core_camera(c, 1920, 1080, box);
    d.scene = scene;
    // The design borrows the part by address, so this object must outlive every design made from
    // it.
    d.part = &part;
    d.rect = {0, 0, 1920, 1080};
    // The reference plane reaches 10 units past the 100 × 50 sheet on each side.
    d.planes = {{-10, -10, 110, 60, tarnel_fe::viewport::scene::RefPlane::Front}};
    d.grid = tarnel_fe::viewport::grid::Grid{};
    return d;
  }
};

const MillionPart& million() {
  // Never deleted, so the part pointers handed out in designs stay valid until the program ends.
  static const MillionPart* p = new MillionPart();
  return *p;
}

void BM_ViewportPaint1M(benchmark::State& state) {
  const ombric_render::gpu::Device device = make_viewport_device();
  const gpu::Design d = million().design();
  gpu::View view;
  QuietPanel panel;
  const Item selected[] = {Item::Body{{1, 7}}};
  // The first paint uploads the mesh outside the timed loop, leaving the loop to measure frames
  // that reuse it.
  gpu::paint(view, panel, device, d, selected, nullptr, true, {});
  device.wait();
  std::uint32_t k = 0;
  for (auto _ : state) {
    // The hovered body changes with each frame and wraps after 500, while the selection stays on
    // body 7.
    const Item hovered = Item::Body{{1, k++ % SHEET_Y}};
    gpu::paint(view, panel, device, d, selected, &hovered, true, {});
    device.wait();
  }
  // Exactly one upload, the one from the first paint, may have happened; a second would mean that
  // hovering alone sent the mesh again.
  if (view.counts.uploads != 1) state.SkipWithError("the design was uploaded again");
  state.counters["triangles"] = double(d.scene->mesh.triangles.size());
}
BENCHMARK(BM_ViewportPaint1M)->Unit(benchmark::kMillisecond);

void BM_ViewportUpload1M(benchmark::State& state) {
  const ombric_render::gpu::Device device = make_viewport_device();
  ombric_render::Renderer r = ombric_render::Renderer::new_(device);
  const gpu::Design d = million().design();
  for (auto _ : state) {
    gpu::upload(r, device, d);
    device.wait();
  }
  state.counters["triangles"] = double(d.scene->mesh.triangles.size());
}
BENCHMARK(BM_ViewportUpload1M)->Unit(benchmark::kMillisecond);

// Each question follows a camera moved by a hair, so the id pass is drawn again; frames asked until the
// read-back answers are counted.
void BM_ViewportPickLatency1M(benchmark::State& state) {
  const ombric_render::gpu::Device device = make_viewport_device();
  gpu::Design d = million().design();
  gpu::View view;
  QuietPanel panel;
  gpu::paint(view, panel, device, d, {}, nullptr, false, {});
  device.wait();
  double frames = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    d.camera.target.x += 1e-6;
    for (;;) {
      ++frames;
      // Asks at the centre of the canvas. `NoAnswer` means the result is still pending, so the
      // same question is put again; the loop has no other limit.
      const gpu::PointPick p = gpu::pick(view, panel, device, d, {960, 540});
      if (std::holds_alternative<gpu::NoAnswer>(p)) continue;
      found += std::holds_alternative<ombric_core::selection::Pick>(p);
      break;
    }
  }
  // Every iteration must end in a real hit, since an answer that found nothing adds 0 to `found`.
  // The `frames` counter includes the answering call, so it is at least 1.
  if (found != state.iterations()) state.SkipWithError("the pick found nothing");
  state.counters["frames"] = frames / double(state.iterations());
}
BENCHMARK(BM_ViewportPickLatency1M)->Unit(benchmark::kMillisecond);

}  // namespace
