// Offscreen pictures on the test program's GL context: a PNG of the requested size read back by PIL, a cube
// from the top and isometric views against stored pictures, marks drawn over the rendered image, and the
// face under a pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "support/command.hpp"
#include "support/gl.hpp"
#include "support/painter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/shot.hpp"

namespace engine_shot_gpu_test {

namespace shot = tarnel_fe::engine::shot;
using cadkernel::math::Vec3;

struct CubeShot {
  std::shared_ptr<const ombric_part::part::Part> part;
  shot::View view;

  explicit CubeShot(std::uint8_t index, std::uint32_t w = 512, std::uint32_t h = 384) {
    shot::gpu::use(ombric_render::gltest::device());
    auto box = cadkernel::ops::primitives::make_box(Vec3{-10, -10, -10}, Vec3{10, 10, 10});
    EXPECT_TRUE(box);
    auto p = ombric_part::part::Part::from_bodies("Cube", {*box});
    p.rebuild();
    part = std::make_shared<const ombric_part::part::Part>(std::move(p));
    view.part = part;
    // The part's display mesh: its faces carry their references.
    auto mesh = part->display_mesh_with(cadkernel::control::Control{}, ombric_core::scene::NORMAL_TOLERANCE);
    EXPECT_TRUE(mesh);
    view.scene = std::make_shared<const ombric_core::scene::Scene>(
        ombric_core::scene::Scene::from_mesh_at(std::move(*mesh), std::nullopt));
    view.width = w;
    view.height = h;
    view.camera = shot::camera({0, 0, 0}, std::sqrt(300.0), index, w, h);
  }
};

std::filesystem::path shot_golden(const char* name) {
  return std::filesystem::path(OMBRIC_SOURCE_DIR) / "tests/golden" / name;
}

TEST(ShotPictures, PngOfTheRequestedSize) {
  CubeShot cube(6);
  const auto png = shot::png(cube.view);
  ASSERT_TRUE(png) << png.error();
  cadkernel::support::TempDir dir;
  const std::string path = dir / "shot.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  const std::string size = cadkernel::support::command_output(
      "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path + "'); print(im.size[0], im.size[1])\"");
  EXPECT_EQ(size, "512 384\n");
}

TEST(ShotPictures, ACubeFromAboveAndAskew) {
  for (const auto& [index, name] : {std::pair{2, "shot_cube_top.png"}, std::pair{6, "shot_cube_iso.png"}}) {
    CubeShot cube(static_cast<std::uint8_t>(index), 160, 120);
    const auto image = shot::drawn(cube.view);
    ASSERT_TRUE(image) << image.error();
    tarnel_fe::viewport::painter_testing::expect_like_golden(shot_golden(name), image->width, image->height,
                                                            image->rgba);
  }
}

TEST(ShotPictures, MarksOverTheImageAndFacesUnderPixels) {
  CubeShot cube(2, 160, 120);
  const auto plain = shot::drawn(cube.view);
  ASSERT_TRUE(plain) << plain.error();
  // The cube fills the middle of the top view; the corner is background.
  const auto middle = plain->at(80, 60);
  const auto corner = plain->at(2, 2);
  EXPECT_NE(middle, corner);

  cube.view.marks = {shot::Ink{{{-5, 0, 10}, {5, 0, 10}}, false}};
  const auto marked = shot::drawn(cube.view);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->at(80, 60), shot::kMarkInk);
  EXPECT_EQ(marked->at(2, 2), corner);

  const auto face = shot::at(cube.view, 80, 60);
  ASSERT_TRUE(face) << face.error();
  ASSERT_TRUE(*face);
  EXPECT_TRUE(std::holds_alternative<ombric_part::feature::FaceRef>(**face));
  const auto none = shot::at(cube.view, 2, 2);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(ShotPictures, HighlightedBodiesAreLit) {
  CubeShot cube(2, 160, 120);
  const auto plain = shot::drawn(cube.view);
  ASSERT_TRUE(plain);
  const auto key = cube.part->results.back().body_keys.front();
  cube.view.highlighted = {ombric_core::selection::item::Item{ombric_core::selection::item::Item::Body{key}}};
  const auto lit = shot::drawn(cube.view);
  ASSERT_TRUE(lit);
  EXPECT_NE(lit->at(80, 60), plain->at(80, 60));
  EXPECT_EQ(lit->at(2, 2), plain->at(2, 2));
  // Items that cannot be located light nothing.
  cube.view.highlighted = {ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{4242}}};
  const auto none = shot::drawn(cube.view);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->rgba, plain->rgba);
}

}  // namespace engine_shot_gpu_test
