// Offscreen pictures on the test program's GL context: a PNG of the requested size read back by PIL, a cube
// from the top and isometric views against stored pictures, marks drawn over the rendered image, and the
// face under a pixel, and an assembly of two boxes with the occurrence under a pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "support/command.hpp"
#include "support/gl.hpp"
#include "support/golden.hpp"
#include "support/painter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/shot.hpp"

namespace engine_shot_gpu_test {

namespace shot = tarnel_fe::engine::shot;
using cadkernel::math::Vec3;

// The setup for the single-part pictures: a cube of side 20 about the origin, with the part and
// its display mesh in one view. Tests change the marks or highlighted items on the view and draw
// again.
struct CubeShot {
  std::shared_ptr<const ombric_part::part::Part> part;
  shot::View view;

  explicit CubeShot(ombric_core::camera::StandardView index, std::uint32_t w = 512, std::uint32_t h = 384) {
    // The device is set before the view is drawn or picked from. The checks below are EXPECT
    // because the ASSERT macros contain a return that a constructor cannot have.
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
    // The radius reaches from the centre to a corner: the root of 100 + 100 + 100, about 17.3.
    view.camera = shot::camera({0, 0, 0}, std::sqrt(300.0), index, w, h);
  }
};

std::filesystem::path shot_golden(const char* name) {
  return std::filesystem::path(OMBRIC_SOURCE_DIR) / "tests/golden" / name;
}

TEST(ShotPictures, PngOfTheRequestedSize) {
  CubeShot cube(ombric_core::camera::StandardView::Iso);
  const auto png = shot::png(cube.view);
  ASSERT_TRUE(png) << png.error();
  cadkernel::support::TempDir dir;
  const std::string path = dir / "shot.png";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Python opens the file. Binary mode keeps the PNG bytes unchanged on platforms that translate
  // newlines.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  const std::string size = cadkernel::support::command_output(
      "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path + "'); print(im.size[0], im.size[1])\"");
  EXPECT_EQ(size, "512 384\n");
}

TEST(ShotPictures, ACubeFromAboveAndAskew) {
  using ombric_core::camera::StandardView;
  for (const auto& [index, name] :
       {std::pair{StandardView::Top, "shot_cube_top.png"}, std::pair{StandardView::Iso, "shot_cube_iso.png"}}) {
    CubeShot cube(index, 160, 120);
    const auto image = shot::drawn(cube.view);
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(cadkernel::support::matches_golden_picture(shot_golden(name), image->width, image->height,
                                                           image->rgba));
  }
}

TEST(ShotPictures, MarksOverTheImageAndFacesUnderPixels) {
  CubeShot cube(ombric_core::camera::StandardView::Top, 160, 120);
  const auto plain = shot::drawn(cube.view);
  ASSERT_TRUE(plain) << plain.error();
  // The cube fills the middle of the top view; the corner is background.
  const auto middle = plain->at(80, 60);
  const auto corner = plain->at(2, 2);
  EXPECT_NE(middle, corner);

  // The mark lies on the top face, z = 10, and crosses the point the camera looks at, which falls
  // on the middle pixel (160 / 2, 120 / 2) = (80, 60).
  cube.view.marks = {shot::Ink{{{-5, 0, 10}, {5, 0, 10}}, false}};
  const auto marked = shot::drawn(cube.view);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->at(80, 60), shot::kMarkInk);
  EXPECT_EQ(marked->at(2, 2), corner);

  // The answer has two layers: the outer one carries an error, the inner one is empty over the
  // background, as at (2, 2). The mark still covers this pixel, yet the face below it is named.
  const auto face = shot::at(cube.view, 80, 60);
  ASSERT_TRUE(face) << face.error();
  ASSERT_TRUE(*face);
  EXPECT_TRUE(std::holds_alternative<ombric_part::feature::FaceRef>(**face));
  const auto none = shot::at(cube.view, 2, 2);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(ShotPictures, HighlightedBodiesAreLit) {
  CubeShot cube(ombric_core::camera::StandardView::Top, 160, 120);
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

// Two occurrences of one box mesh built about the box's centre, placed 35 apart along x.
struct TwoBoxShot {
  shot::View view;
  // The box runs from 0 to 10, so the occurrences cover x from -20 to -10 and from 15 to 25, with
  // a gap of 25 between them.
  std::array<Vec3, 2> offsets{Vec3{-20, 0, 0}, Vec3{15, 0, 0}};

  TwoBoxShot() {
    shot::gpu::use(ombric_render::gltest::device());
    auto box = cadkernel::ops::primitives::make_box(Vec3{0, 0, 0}, Vec3{10, 10, 10});
    EXPECT_TRUE(box);
    auto p = ombric_part::part::Part::from_bodies("Box", {*box});
    p.rebuild();
    auto mesh = p.display_mesh_with(cadkernel::control::Control{}, ombric_core::scene::NORMAL_TOLERANCE);
    EXPECT_TRUE(mesh);
    ombric_core::assembly_doc::AssemblyScene scene;
    scene.meshes.push_back(ombric_core::scene::Scene::from_mesh_at(std::move(*mesh), std::nullopt));
    scene.face_coloured.push_back(false);
    // A reference into the vector, so no mesh may be added while it is in use.
    const auto& made = scene.meshes.front();
    // A mesh origin of zero would hide a missing origin in the matrices below.
    EXPECT_NE(made.origin, (Vec3{0, 0, 0}));
    std::uint32_t faces = 0, edges = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      // Vertices are kept relative to the mesh origin, so the placement adds it back. With an
      // origin of (5, 5, 5), the first offset gives (-15, 5, 5).
      const Vec3 t = offsets[k] + made.origin;
      ombric_core::assembly_doc::Item item;
      item.path = {100 + k, 7};
      item.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1};
      // Each item starts its numbers where the previous one ended, so the two occurrences share no
      // face or edge number. For a box of 6 faces and 12 edges the second item starts at 6 and 12.
      item.face_base = faces;
      item.edge_base = edges;
      faces += static_cast<std::uint32_t>(made.face_ranges.size());
      edges += static_cast<std::uint32_t>(made.edge_ranges.size());
      scene.items.push_back(item);
    }
    // Worked out by hand from offsets and the box size, so bounds, centre and radius must change
    // with them. The centre is ((-20 + 25) / 2, 5, 5) and the radius half the diagonal of 45 by 10
    // by 10, about 23.6.
    scene.bounds = cadkernel::math::BBox{Vec3{-20, 0, 0}, Vec3{25, 10, 10}};
    scene.centre = Vec3{2.5, 5, 5};
    scene.radius = 0.5 * std::sqrt(45.0 * 45 + 100 + 100);
    view.width = 160;
    view.height = 120;
    view.camera = shot::camera(scene.centre, scene.radius, ombric_core::camera::StandardView::Iso, view.width,
                               view.height);
    view.assembly = std::make_shared<const ombric_core::assembly_doc::AssemblyScene>(std::move(scene));
  }

  // Pixel box [x0, x1] × [y0, y1] of a box's eight corners under the camera's projection times view.
  std::array<double, 4> projected(std::size_t k) const {
    const auto v = view.camera.view();
    const auto pr = view.camera.proj();
    std::array<double, 4> out{1e300, 1e300, -1e300, -1e300};
    // The bits of corner choose the far side on x, y and z: corner 5, binary 101, is (10, 0, 10)
    // before the offset.
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 p = offsets[k] + Vec3{corner & 1 ? 10.0 : 0.0, corner & 2 ? 10.0 : 0.0, corner & 4 ? 10.0 : 0.0};
      std::array<double, 4> eye{}, clip{};
      // Both matrices are stored column by column, so row r takes the elements r, 4 + r, 8 + r and
      // 12 + r.
      for (int r = 0; r < 4; ++r) eye[r] = v[r] * p.x + v[4 + r] * p.y + v[8 + r] * p.z + v[12 + r];
      for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
      // Clip x from -1 to 1 becomes 0 to the width; y is turned over, since clip y grows upwards
      // and pixel rows grow downwards.
      const double x = view.width * (clip[0] / clip[3] + 1) / 2, y = view.height * (1 - clip[1] / clip[3]) / 2;
      out = {std::min(out[0], x), std::min(out[1], y), std::max(out[2], x), std::max(out[3], y)};
    }
    return out;
  }
};

TEST(ShotPictures, TwoPlacedBoxesLandWhereTheirCornersProjectAndNameTheirOccurrence) {
  TwoBoxShot shot_of;
  const auto image = shot::drawn(shot_of.view);
  ASSERT_TRUE(image) << image.error();
  // The same picture with nothing placed is the background alone.
  auto empty = *shot_of.view.assembly;
  // The camera stays the same, so a pixel that differs between the two pictures belongs to a box.
  empty.items.clear();
  auto bare_view = shot_of.view;
  bare_view.assembly = std::make_shared<const ombric_core::assembly_doc::AssemblyScene>(std::move(empty));
  const auto bare = shot::drawn(bare_view);
  ASSERT_TRUE(bare) << bare.error();

  const auto a = shot_of.projected(0), b = shot_of.projected(1);
  // The split below needs box 0 wholly left of box 1 with room to spare; otherwise pixels would be
  // counted for the wrong box.
  ASSERT_LT(a[2] + 10, b[0]);
  const double split = 0.5 * (a[2] + b[0]);
  // The drawn pixels left and right of the gap span each box's projected corners.
  std::array<std::array<double, 4>, 2> found{};
  for (auto& f : found) f = {1e300, 1e300, -1e300, -1e300};
  for (std::uint32_t y = 0; y < image->height; ++y)
    for (std::uint32_t x = 0; x < image->width; ++x) {
      if (image->at(x, y) == bare->at(x, y)) continue;
      auto& f = found[x + 0.5 < split ? 0 : 1];
      // A pixel covers x to x + 1, so a lone pixel at 30 gives a span of 30 to 31, comparable with
      // the projected sides.
      f = {std::min(f[0], x + 0.0), std::min(f[1], y + 0.0), std::max(f[2], x + 1.0), std::max(f[3], y + 1.0)};
    }
  for (const auto& [want, got] : {std::pair{a, found[0]}, std::pair{b, found[1]}}) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 2.0) << "side " << k;
  }

  const auto centre = [](const std::array<double, 4>& r) {
    return std::pair{static_cast<std::uint32_t>(0.5 * (r[0] + r[2])), static_cast<std::uint32_t>(0.5 * (r[1] + r[3]))};
  };
  for (const auto& [box, path] : {std::pair{a, std::vector<std::uint64_t>{100, 7}},
                                  std::pair{b, std::vector<std::uint64_t>{101, 7}}}) {
    const auto [x, y] = centre(box);
    const auto under = shot::asm_at(shot_of.view, x, y);
    ASSERT_TRUE(under) << under.error();
    ASSERT_TRUE(*under);
    EXPECT_EQ(**under, path);
  }
  // The column in the middle of the gap, on the row of the first box's centre: nothing is there,
  // which is an empty answer and not an error.
  const auto gap = shot::asm_at(shot_of.view, static_cast<std::uint32_t>(split), centre(a).second);
  ASSERT_TRUE(gap);
  EXPECT_FALSE(*gap);
  // The part's references do not name faces of an assembly, and a part view has no occurrences.
  const auto face = shot::at(shot_of.view, centre(a).first, centre(a).second);
  ASSERT_TRUE(face);
  EXPECT_FALSE(*face);
  CubeShot cube(ombric_core::camera::StandardView::Top, 160, 120);
  const auto part_view = shot::asm_at(cube.view, 80, 60);
  ASSERT_TRUE(part_view);
  EXPECT_FALSE(*part_view);

  const auto png = shot::png(shot_of.view);
  ASSERT_TRUE(png) << png.error();
  EXPECT_GT(png->size(), 8u);
}

}  // namespace engine_shot_gpu_test
