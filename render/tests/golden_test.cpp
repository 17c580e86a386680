// Golden pictures of small hand-made scenes (sectioned box with caps, tint, hatch and edges; ghosted and
// plain boxes on the dark scheme), compared per channel within 2/255 with at most 0.5 % of pixels (multisampled
// edges) further; and the same bytes whatever number of threads llvmpipe rasterises with.
// A failing comparison writes <name>.actual.png and <name>.diff.png beside the golden (scripts/accept-goldens.sh).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <fcntl.h>

#include "support/draw.hpp"
#include "support/golden.hpp"

extern char** environ;

namespace ombric_render {
namespace {

using gltest::device;
using gltest::Draw;
using gltest::FaceVertex;
using gltest::Picture;
using gltest::renderer;
using V3 = std::array<float, 3>;

constexpr std::uint32_t GOLDEN_W = 96, GOLDEN_H = 72;

struct Mesh {
  std::vector<FaceVertex> faces;
  std::vector<gltest::EdgeVertex> edges;
};

// Box [lo, hi] with outward normals, counter-clockwise seen from outside, one id per side, and its 12 edges.
Mesh box(V3 lo, V3 hi, V3 colour) {
  Mesh m;
  const V3 c[8] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]},
                   {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
  const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
  const V3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
  for (std::uint32_t s = 0; s < 6; ++s) {
    const int* q = sides[s];
    for (int tri : {0, 1}) {
      const int idx[3] = {q[0], q[1 + tri], q[2 + tri]};
      for (int i : idx) m.faces.push_back({c[i], normals[s], colour, s});
    }
  }
  const int e[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (std::uint32_t i = 0; i < 12; ++i) {
    m.edges.push_back({c[e[i][0]], i});
    m.edges.push_back({c[e[i][1]], i});
  }
  return m;
}

ombric_core::camera::Camera iso_camera(V3 lo, V3 hi) {
  ombric_core::camera::Camera cam = ombric_core::camera::Camera::default_();
  cam.size_px = {double(GOLDEN_W), double(GOLDEN_H)};
  cam.set_view(ombric_core::camera::StandardView::Iso);
  cam.frame_box = cadkernel::math::BBox{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
  cam.fit();
  return cam;
}

Item placed(float dx, std::uint32_t clip, std::uint32_t ghost) {
  Item it = gltest::identity_item(clip);
  it.model[12] = dx;
  it.ghost = ghost;
  return it;
}

struct GoldenScene {
  const char* name;
  Picture (*draw)(const Target&);
};

// A box cut at half height (hatched caps inside), one side tinted as selected, edges, and a hatched
// removed-material preview over its front.
Picture sectioned_box(const Target& t) {
  Renderer& r = renderer();
  const Mesh b = box({-5, -10, -15}, {5, 10, 15}, {0.45f, 0.5f, 0.56f});
  gltest::write_item(1, placed(0, 1, 0));
  gltest::write_item(0, gltest::identity_item(1));
  r.section = Section{{{{0, 0, 1}, -3.0}}, true};
  std::vector<FaceVertex> side(b.faces.begin() + 24, b.faces.begin() + 30);  // the +X side
  std::vector<FaceVertex> preview(b.faces.begin() + 12, b.faces.begin() + 18);  // the −Y side
  const Picture p = gltest::frame(
      t, iso_camera({-5, -10, -15}, {5, 10, 15}),
      {{.faces = b.faces},
       {.pipeline = PipelineId::FaceTint, .faces = side, .style = &r.roles[1].fill.group},
       {.pipeline = PipelineId::Edges, .edges = b.edges},
       {.pipeline = PipelineId::FaceHatch, .faces = preview, .slot = 0, .style = &r.roles[6].fill.group}});
  r.section.reset();
  return p;
}

// Dark scheme: a plain box and a ghosted one beside it, both with edges.
Picture ghost_dark(const Target& t) {
  Renderer& r = renderer();
  r.set_scheme(device(), true);
  const Mesh b = box({-4, -4, -4}, {4, 4, 4}, {0.8f, 0.2f, 0.1f});
  gltest::write_item(1, placed(-6, 0, 0));
  gltest::write_item(2, placed(6, 0, 1));
  const Picture p = gltest::frame(t, iso_camera({-10, -4, -4}, {10, 4, 4}),
                                  {{.faces = b.faces, .slot = 1},
                                   {.faces = b.faces, .slot = 2},
                                   {.pipeline = PipelineId::Edges, .edges = b.edges, .slot = 1},
                                   {.pipeline = PipelineId::Edges, .edges = b.edges, .slot = 2}});
  r.set_scheme(device(), false);
  return p;
}

const GoldenScene SCENES[] = {{"sectioned_box", sectioned_box}, {"ghost_dark", ghost_dark}};

std::filesystem::path golden_dir() { return std::filesystem::path(OMBRIC_SOURCE_DIR) / "render/tests/golden"; }

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(GoldenPictures, ScenesMatchTheirPictures) {
  const Target t = Target::with_ui_view(device(), GOLDEN_W, GOLDEN_H, UiView::Encode);
  const char* dump = std::getenv("OMBRIC_RENDER_DUMP");
  for (const GoldenScene& s : SCENES) {
    SCOPED_TRACE(s.name);
    const Picture p = s.draw(t);
    if (dump != nullptr) write_file(std::filesystem::path(dump) / (std::string(s.name) + ".rgba"), p.rgba);
    EXPECT_TRUE(cadkernel::support::matches_golden_picture(golden_dir() / (std::string(s.name) + ".png"), GOLDEN_W,
                                                           GOLDEN_H, p.rgba));
    // The scene is not blank: both scenes show background and several other colours.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) colours.insert(p.rgba[i] | p.rgba[i + 1] << 8 | p.rgba[i + 2] << 16);
    EXPECT_GT(colours.size(), 10u);
  }
}

// Runs this program's golden test in a child with LP_NUM_THREADS=n, dumping its pictures into dir.
void run_child(const std::filesystem::path& dir, int threads) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("LP_NUM_THREADS=") && !v.starts_with("OMBRIC_RENDER_DUMP=") && !v.starts_with("GTEST_")) {
      env.emplace_back(v);
    }
  }
  env.push_back("LP_NUM_THREADS=" + std::to_string(threads));
  env.push_back("OMBRIC_RENDER_DUMP=" + dir.string());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=GoldenPictures.*";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
}

TEST(GoldenPictureThreads, SameBytesAtAnyThreadCount) {
  const Target t = Target::with_ui_view(device(), GOLDEN_W, GOLDEN_H, UiView::Encode);
  const auto root = std::filesystem::temp_directory_path() / ("ombric_render_threads_" + std::to_string(getpid()));
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const auto dir = root / std::to_string(threads);
    std::filesystem::create_directories(dir);
    run_child(dir, threads);
    for (const GoldenScene& s : SCENES) {
      SCOPED_TRACE(s.name);
      std::ifstream in(dir / (std::string(s.name) + ".rgba"), std::ios::binary);
      const std::vector<std::uint8_t> child((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(child == s.draw(t).rgba);
    }
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ombric_render
