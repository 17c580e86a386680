// Fitting a picture under a side limit: the examples with their sizes, pass-through without a copy, limit 0,
// 64-bit sums on a large bright picture, and random pictures against a per-pixel block mean.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "tarnel_fe/sketch/fit_side.hpp"

namespace sketch_fit_side_test {

using tarnel_fe::sketch::draw::fit_side;

// The mean of each block, straight from the definition: output pixel (x, y) covers columns f·x … f·x + f − 1
// and rows f·y … f·y + f − 1 inside the picture.
std::vector<std::uint8_t> block_means(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& px,
                                      std::uint32_t f, std::uint32_t ow, std::uint32_t oh) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < oh; ++y)
    for (std::uint32_t x = 0; x < ow; ++x)
      for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint64_t sum = 0, n = 0;
        for (std::uint32_t yy = y * f; yy < h && yy < (y + 1) * f; ++yy)
          for (std::uint32_t xx = x * f; xx < w && xx < (x + 1) * f; ++xx, ++n) sum += px[(yy * w + xx) * 4 + c];
        out.push_back(static_cast<std::uint8_t>(sum / n));
      }
  return out;
}

TEST(SketchFitSide, SizesOfTheFactor) {
  struct Case {
    std::uint32_t w, h, limit, ow, oh;
  };
  for (const Case c : {Case{4000, 3000, 2048, 2000, 1500}, Case{2049, 10, 2048, 1025, 5}, Case{10, 2049, 2048, 5, 1025},
                       Case{6145, 1, 2048, 1537, 1}, Case{3, 2, 0, 1, 1}, Case{3, 2, 1, 1, 1}, Case{5, 5, 2, 2, 2}}) {
    const std::vector<std::uint8_t> px(std::size_t{c.w} * c.h * 4, 7);
    const auto fitted = fit_side(c.w, c.h, px, c.limit);
    EXPECT_EQ(fitted.width, c.ow) << c.w << "x" << c.h << " @" << c.limit;
    EXPECT_EQ(fitted.height, c.oh) << c.w << "x" << c.h << " @" << c.limit;
    EXPECT_FALSE(fitted.borrowed());
    EXPECT_EQ(fitted.bytes().size(), std::size_t{c.ow} * c.oh * 4);
  }
}

TEST(SketchFitSide, PicturesThatFitOrAreEmptyAreBorrowed) {
  const std::vector<std::uint8_t> px(2048u * 100 * 4, 9);
  for (const auto& [w, h, limit] : {std::tuple{2048u, 100u, 2048u}, {100u, 2048u, 2048u}, {1u, 1u, 0u}}) {
    const auto fitted = fit_side(w, h, px, limit);
    EXPECT_TRUE(fitted.borrowed());
    EXPECT_EQ(fitted.bytes().data(), px.data());
    EXPECT_EQ(fitted.width, w);
    EXPECT_EQ(fitted.height, h);
  }
  const std::vector<std::uint8_t> none;
  for (const auto& [w, h] : {std::pair{0u, 5000u}, {5000u, 0u}}) {
    const auto fitted = fit_side(w, h, none, 16);
    EXPECT_TRUE(fitted.borrowed());
    EXPECT_EQ(fitted.width, w);
    EXPECT_EQ(fitted.height, h);
  }
}

TEST(SketchFitSide, LimitZeroAveragesEverythingRoundingDownAlphaToo) {
  // Red 0 … 5 over 3 × 2 pixels sums to 15: 15 / 6 = 2; alpha 1 and 2 mixed gives 1.
  std::vector<std::uint8_t> px;
  for (std::uint8_t r = 0; r < 6; ++r) px.insert(px.end(), {r, 255, 0, static_cast<std::uint8_t>(r % 2 + 1)});
  const auto fitted = fit_side(3, 2, px, 0);
  ASSERT_EQ(fitted.width, 1u);
  ASSERT_EQ(fitted.height, 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(fitted.bytes().begin(), fitted.bytes().end()),
            (std::vector<std::uint8_t>{2, 255, 0, 1}));
}

TEST(SketchFitSide, EdgeBlocksAverageOnlyThePixelsTheyHave) {
  // 2049 × 10 at 2048: the last column averages the single source column 2048 (value 200) over 2 rows.
  std::vector<std::uint8_t> px(2049u * 10 * 4, 0);
  for (std::uint32_t y = 0; y < 10; ++y) px[(y * 2049 + 2048) * 4] = 200;
  const auto fitted = fit_side(2049, 10, px, 2048);
  ASSERT_EQ(fitted.width, 1025u);
  EXPECT_EQ(fitted.bytes()[1024 * 4], 200);
  EXPECT_EQ(fitted.bytes()[1023 * 4], 0);
}

TEST(SketchFitSide, SumsOfALargeBrightPictureStayIn64Bits) {
  // 8000² pixels of 255 sum to 1.6e10 per channel, past 32 bits.
  const std::vector<std::uint8_t> px(std::size_t{8000} * 8000 * 4, 255);
  const auto fitted = fit_side(8000, 8000, px, 1);
  ASSERT_EQ(fitted.width, 1u);
  ASSERT_EQ(fitted.height, 1u);
  for (const std::uint8_t v : fitted.bytes()) EXPECT_EQ(v, 255);
}

TEST(SketchFitSide, RandomPicturesMatchTheBlockMeans) {
  std::mt19937 rng(238);
  std::uniform_int_distribution<std::uint32_t> side(1, 40), lim(0, 12), byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    const std::uint32_t w = side(rng), h = side(rng), limit = lim(rng);
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (auto& b : px) b = static_cast<std::uint8_t>(byte(rng));
    const std::uint32_t l = limit < 2 ? 1 : limit;
    const std::uint32_t f = (std::max(w, h) + l - 1) / l;
    const auto fitted = fit_side(w, h, px, limit);
    if (f <= 1) {
      EXPECT_TRUE(fitted.borrowed());
      continue;
    }
    const std::uint32_t ow = (w + f - 1) / f, oh = (h + f - 1) / f;
    ASSERT_EQ(fitted.width, ow);
    ASSERT_EQ(fitted.height, oh);
    EXPECT_LE(std::max(ow, oh), l);
    EXPECT_EQ(std::vector<std::uint8_t>(fitted.bytes().begin(), fitted.bytes().end()), block_means(w, h, px, f, ow, oh))
        << w << "x" << h << " @" << limit;
  }
}

}  // namespace sketch_fit_side_test
