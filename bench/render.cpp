// The viewport renderer on the off-screen GL device: making a renderer (shader stages and 22 pipelines), one
// frame of 400,000 lit triangles at 800 × 600 (background, faces, resolve, finished on the GPU), uploads,
// picking and whole frames with a selection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ombric_core/camera.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_render/renderer.hpp"

namespace {

using namespace ombric_render;

// Without a device no benchmark here can run, so a failure prints the reason and ends the program.
// Callers get a device that is ready to use and need no check of their own.
gpu::Device make_device() {
  auto d = gpu::Device::new_();
  if (!d) {
    std::fprintf(stderr, "no GL device: %s\n", d.error().c_str());
    std::abort();
  }
  return std::move(*d);
}

void BM_RendererNew(benchmark::State& state) {
  for (auto _ : state) {
    // Creating the device is kept off the clock. At the end of the iteration the renderer is
    // destroyed before the device, as it is declared after it.
    state.PauseTiming();
    // A fresh device each time, so no compiled stage is reused.
    gpu::Device device = make_device();
    state.ResumeTiming();
    Renderer r = Renderer::new_(device);
    // Waits for the work queued while the renderer was made, so that it counts towards this
    // iteration.
    device.wait();
    benchmark::DoNotOptimize(r.pipelines.list.size());
  }
}
BENCHMARK(BM_RendererNew)->Unit(benchmark::kMillisecond);

// One corner as it lies in the vertex buffer: nine floats and the id, 40 bytes without padding.
// The array is uploaded as raw bytes, so the order and size of the fields must agree with what the
// Faces pipeline reads.
struct FaceVertex {
  float p[3], n[3], c[3];
  std::uint32_t id;
};

void BM_Frame400kTriangles(benchmark::State& state) {
  gpu::Device device = make_device();
  const Renderer r = Renderer::new_(device);
  const Target t = Target::with_ui_view(device, 800, 600, UiView::of(device));
  // A wavy sheet of 2 × 400 × 500 triangles over 100 × 80 units.
  constexpr int nx = 500, ny = 400;
  std::vector<FaceVertex> vs;
  vs.reserve(std::size_t{nx} * ny * 6);
  // Turns a grid index into a vertex. Neighbouring quads compute a shared corner from the same i
  // and j, so they get identical positions and normals and the sheet has no cracks.
  auto corner = [](int i, int j) {
    // Steps of 0.2 centre the sheet: i from 0 to 500 gives x from -50 to 50, and j from 0 to 400
    // gives y from -40 to 40.
    const float x = i * 0.2f - 50.0f, y = j * 0.2f - 40.0f;
    const float z = 3.0f * std::sin(i * 0.05f) * std::cos(j * 0.07f);
    // Slopes of z per unit of length, not per index: 0.05 per step over 0.2 units per step is
    // 0.25, so dx is at most 0.75 in size. The normal is (-dx, -dy, 1) divided by its length l.
    const float dx = 3.0f * 0.05f / 0.2f * std::cos(i * 0.05f) * std::cos(j * 0.07f);
    const float dy = -3.0f * 0.07f / 0.2f * std::sin(i * 0.05f) * std::sin(j * 0.07f);
    const float l = std::sqrt(dx * dx + dy * dy + 1.0f);
    return FaceVertex{{x, y, z}, {-dx / l, -dy / l, 1.0f / l}, {0.5f, 0.55f, 0.6f}, std::uint32_t(j)};
  };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const FaceVertex a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
      // Two triangles share the diagonal from a to c; both run counter-clockwise seen from +z, in
      // line with the upward normals.
      vs.insert(vs.end(), {a, b, c, a, c, d});
    }
  }
  const gpu::Buffer buffer = device.create_buffer("faces", vs.size() * sizeof(FaceVertex), gpu::USAGE_VERTEX,
                                                  std::as_bytes(std::span(vs)));
  Item item;
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 × 4 matrix, so both transforms get their ones
  // there.
  for (int i = 0; i < 4; ++i) item.model[i * 5] = item.rot[i * 5] = 1.0f;
  // The item is written one stride into the instance buffer. The same offset must be bound for the
  // draw, which is what slot is for; with another offset the faces would be drawn with other
  // instance data.
  device.write_buffer(r.instances, r.instance_stride, std::as_bytes(std::span(&item, 1)));
  ombric_core::camera::Camera cam = ombric_core::camera::Camera::default_();
  cam.size_px = {800, 600};
  // The sheet's full extent, including the wave height of 3 either way. The pixel size and this
  // box are set before fit() is called.
  cam.frame_box = cadkernel::math::BBox{{-50, -40, -3}, {50, 40, 3}};
  cam.fit();
  const std::uint32_t slot = r.instance_stride;
  for (auto _ : state) {
    r.write_uniforms(device, cam);
    {
      gpu::PassDesc d;
      d.label = "viewport";
      d.color = {t.msaa.view(), t.color.view(), std::array<double, 4>{0, 0, 0, 1}};
      d.depth = gpu::DepthAttachment{t.depth.view(), 1.0f};
      // The pass lives in a block of its own, so it is destroyed before the wait below.
      gpu::RenderPass pass = device.begin_pass(d);
      pass.set_pipeline(r.pipelines[PipelineId::Background]);
      pass.set_bind_group(0, r.uniforms.group);
      // Three vertices without a vertex buffer: the background is a single triangle, drawn first
      // so that the faces go over it.
      pass.draw(3);
      pass.set_pipeline(r.pipelines[PipelineId::Faces]);
      pass.set_bind_group(1, r.instances_group, std::span(&slot, 1));
      pass.set_vertex_buffer(buffer);
      pass.draw(static_cast<std::uint32_t>(vs.size()));
    }
    // Waiting inside the loop makes the time cover the GPU's work, not just the recording of
    // commands.
    device.wait();
  }
  state.counters["triangles"] = double(vs.size() / 3);
}
BENCHMARK(BM_Frame400kTriangles)->Unit(benchmark::kMillisecond);

// A scene of 400 flat faces of 1,000 triangles each (a 400 × 500 grid of quads) with one edge line per face.
ombric_core::scene::Scene grid_scene() {
  ombric_core::scene::Scene s;
  constexpr int nx = 500, ny = 400;
  s.corner_positions.reserve(std::size_t{nx} * ny * 6);
  for (int j = 0; j < ny; ++j) {
    // Taken before the row's corners are added and closed after them, so ranges are half-open and
    // adjoin: row 0 is 0 to 3000, row 1 is 3000 to 6000 (500 quads of 6 corners).
    const std::uint32_t first = static_cast<std::uint32_t>(s.corner_positions.size());
    for (int i = 0; i < nx; ++i) {
      const float x0 = i * 0.2f - 50.0f, x1 = x0 + 0.2f, z0 = j * 0.2f - 40.0f, z1 = z0 + 0.2f;
      s.corner_positions.insert(s.corner_positions.end(),
                                {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1}});
    }
    s.face_ranges.push_back({first, static_cast<std::uint32_t>(s.corner_positions.size())});
    const auto e = static_cast<std::uint32_t>(s.edge_points.size());
    s.edge_points.insert(s.edge_points.end(), {{-50, 0, j * 0.2f - 40.0f}, {50, 0, j * 0.2f - 40.0f}});
    s.edge_ranges.push_back({e, e + 2});
  }
  // One normal and one colour per corner, so they are filled in when the number of corners is
  // final. The sheet lies in the plane y = 0, and -y agrees with the winding of its triangles.
  s.corner_normals.assign(s.corner_positions.size(), {0, -1, 0});
  s.corner_colours.assign(s.corner_positions.size(), {0.5f, 0.55f, 0.6f});
  return s;
}

void BM_UploadInstanced400kTriangles(benchmark::State& state) {
  gpu::Device device = make_device();
  Renderer r = Renderer::new_(device);
  const ombric_core::scene::Scene s = grid_scene();
  // Eight items go with one scene; the triangle counter below counts that scene once, so it stays
  // at 400,000.
  const std::vector<DrawItem> items(8);
  for (auto _ : state) {
    r.upload_instanced(device, device, std::span(&s, 1), items, {});
    device.wait();
  }
  state.counters["triangles"] = double(s.corner_positions.size() / 3);
}
BENCHMARK(BM_UploadInstanced400kTriangles)->Unit(benchmark::kMillisecond);

// Picking over the 400,000-triangle scene at 800 × 600, front view: a new id pass each time (a new
// generation), or answered from the cached window.
void BM_PickIds(benchmark::State& state) {
  const bool fresh = state.range(0) != 0;
  gpu::Device device = make_device();
  Renderer r = Renderer::new_(device);
  const Target t = Target::with_ui_view(device, 800, 600, UiView::of(device));
  const ombric_core::scene::Scene s = grid_scene();
  const std::vector<DrawItem> items(1);
  r.upload_instanced(device, device, std::span(&s, 1), items, {});
  ombric_core::camera::Camera cam = ombric_core::camera::Camera::default_();
  cam.size_px = {800, 600};
  cam.set_view(ombric_core::camera::StandardView::Front);
  cam.frame_box = cadkernel::math::BBox{{-50, 0, -40}, {50, 0, 40}};
  cam.fit();
  std::uint32_t faces = 0;
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      // The items are unchanged; the call is there to make the cached window stale, and its own
      // cost is kept off the clock.
      r.set_instances(device, items);
      state.ResumeTiming();
    }
    const Pick p = r.pick_ids(device, device, t, cam, 400, 300, 4, true);
    // An edge counts as well as a face: the line of row 200 lies at z = 0, right through the
    // middle of the view where the pick is made.
    faces += p.kind == Pick::Kind::Face || p.kind == Pick::Kind::Edge;
  }
  // Each iteration adds at most 1, so a single miss makes the totals differ and fails the run.
  if (faces != state.iterations()) state.SkipWithError("pick found nothing");
}
BENCHMARK(BM_PickIds)->Arg(1)->Arg(0)->ArgNames({"new_pass"})->Unit(benchmark::kMicrosecond);

// A frame of the 400,000-triangle scene at 800 × 600 (shaded with edges) with one face of 1,000 triangles
// selected: main pass, highlight mask, outline inside the scissor, encode; finished on the GPU.
void BM_RenderRoles(benchmark::State& state) {
  gpu::Device device = make_device();
  Renderer r = Renderer::new_(device);
  const Target t = Target::with_ui_view(device, 800, 600, UiView::of(device));
  const ombric_core::scene::Scene s = grid_scene();
  r.upload_instanced(device, device, std::span(&s, 1), std::vector<DrawItem>(1), {});
  ombric_core::camera::Camera cam = ombric_core::camera::Camera::default_();
  cam.size_px = {800, 600};
  cam.set_view(ombric_core::camera::StandardView::Front);
  cam.frame_box = cadkernel::math::BBox{{-50, 0, -40}, {50, 0, 40}};
  cam.fit();
  // Row 200 starts at z = 0, so the selected face lies in the middle of the picture and its
  // highlight is in view.
  const SpanBox& face = r.meshes[0].face_spans[200];
  const std::vector<RoleEntry> roles{{1, {{{0, face.first, face.end}}, {}, {}}}};
  std::size_t passes = 0;
  for (auto _ : state) {
    gpu::CommandEncoder encoder(device);
    r.render_roles(device, encoder, t, cam, roles);
    device.wait();
    passes = encoder.passes().size();
  }
  // The four passes are main, mask, outline and encode; another count means the time would not be
  // that of a frame with a selection.
  if (passes != 4) state.SkipWithError("the highlight passes were not drawn");
}
BENCHMARK(BM_RenderRoles)->Unit(benchmark::kMillisecond);

}  // namespace
