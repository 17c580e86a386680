#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command.hpp"
#include "support/golden.hpp"
#include "support/temp_dir.hpp"

namespace {

using cadkernel::support::matches_golden;
using cadkernel::support::matches_golden_picture;
using cadkernel::support::TempDir;

std::string text_of(const std::filesystem::path& p) {
  const auto bytes = cadkernel::support::slurp(p.string());
  return {bytes.begin(), bytes.end()};
}

// Runs the accept command a failure message ends with.
int run_accept_command(const std::string& message) {
  const auto at = message.find("  bash ");
  if (at == std::string::npos) return -1;
  return std::system((message.substr(at + 2) + " >/dev/null").c_str());
}

TEST(Golden, StoredFileUnderTestdataMatches) {
  EXPECT_TRUE(matches_golden("support/golden_check.txt", "first line\nsecond line\n"));
  EXPECT_FALSE(std::filesystem::exists(cadkernel::support::testdata_dir() / "support/golden_check.actual.txt"));
}

TEST(Golden, MismatchWritesTheNewOutputAndTheAcceptCommand) {
  const TempDir dir;
  const auto golden = dir.path() / "sub" / "it's.txt";
  const auto fresh = dir.path() / "sub" / "it's.actual.txt";

  // No golden yet: the output lands beside where it belongs.
  auto r = matches_golden(golden, "abc\ndef\n");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("no golden file"), std::string::npos) << r.message();
  EXPECT_EQ(text_of(fresh), "abc\ndef\n");

  // Running the printed command accepts it: the next run matches and leaves no .actual behind.
  ASSERT_EQ(run_accept_command(r.message()), 0) << r.message();
  EXPECT_TRUE(matches_golden(golden, "abc\ndef\n"));
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // A changed byte is reported with its place; the golden itself stays as it was.
  r = matches_golden(golden, "abc\ndxf\n");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("byte 5 (line 2)"), std::string::npos) << r.message();
  EXPECT_EQ(text_of(golden), "abc\ndef\n");
  EXPECT_EQ(text_of(fresh), "abc\ndxf\n");

  // Output shorter than the golden is a mismatch too, and a later match removes the stale .actual.
  EXPECT_FALSE(matches_golden(golden, "abc\n"));
  EXPECT_TRUE(matches_golden(golden, "abc\ndef\n"));
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

// A 40 × 30 picture of a smooth ramp, every pixel distinct from its neighbours.
constexpr std::uint32_t kGoldenW = 40, kGoldenH = 30;
std::vector<std::uint8_t> ramp_picture() {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < kGoldenH; ++y) {
    for (std::uint32_t x = 0; x < kGoldenW; ++x) {
      rgba.insert(rgba.end(), {std::uint8_t(6 * x), std::uint8_t(8 * y), std::uint8_t(100 + x + y), 255});
    }
  }
  return rgba;
}

// The picture's pixels as PIL reads them from a PNG file: red, green, blue, alpha bytes in hexadecimal.
std::string pil_rgba_hex(const std::filesystem::path& png) {
  return cadkernel::support::command_output("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                            "print(Image.open(sys.argv[1]).convert('RGBA').tobytes().hex())\" '" +
                                            png.string() + "' 2>&1");
}

std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out + "\n";
}

// A new picture lands beside its golden as a PNG PIL reads back pixel for pixel; the printed command accepts it.
TEST(GoldenPicture, MissingGoldenWritesTheActualPictureAndAcceptsIt) {
  const TempDir dir;
  const auto golden = dir.path() / "pictures" / "ramp.png";
  const auto picture = ramp_picture();
  const auto r = matches_golden_picture(golden, kGoldenW, kGoldenH, picture);
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("no golden picture"), std::string::npos) << r.message();
  const auto actual = dir.path() / "pictures" / "ramp.actual.png";
  EXPECT_EQ(pil_rgba_hex(actual), hex_of(picture));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pictures" / "ramp.diff.png"));

  ASSERT_EQ(run_accept_command(r.message()), 0) << r.message();
  EXPECT_FALSE(std::filesystem::exists(actual));
  EXPECT_TRUE(matches_golden_picture(golden, kGoldenW, kGoldenH, picture));
}

// Pixels out of tolerance against the stored ramp: a channel off by `by` in the first `count` pixels.
TEST(GoldenPicture, ToleranceCountsPixelsOffByMoreThanTheChannelStep) {
  const TempDir dir;
  const auto golden = dir.path() / "ramp.png";
  const auto picture = ramp_picture();
  (void)matches_golden_picture(golden, kGoldenW, kGoldenH, picture);
  ASSERT_EQ(std::system(("mv '" + (dir / "ramp.actual.png") + "' '" + golden.string() + "'").c_str()), 0);
  // 1200 pixels: 0.5 % of them, rounded down, is 6.
  struct Case {
    const char* what;
    int by;
    std::size_t count;
    std::size_t channel;
    bool matches;
  };
  const Case cases[] = {
      {"every pixel off by the step itself", 2, 1200, 0, true},
      {"six pixels further", 3, 6, 1, true},
      {"seven pixels further", 3, 7, 1, false},
      {"alpha counts as a channel", -40, 7, 3, false},
      {"one pixel far off in blue", 200, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto changed = picture;
    for (std::size_t i = 0; i < c.count; ++i) {
      auto& v = changed[4 * i + c.channel];
      v = std::uint8_t(int(v) + c.by);
    }
    const auto r = matches_golden_picture(golden, kGoldenW, kGoldenH, changed);
    EXPECT_EQ(static_cast<bool>(r), c.matches) << r.message();
    EXPECT_EQ(std::filesystem::exists(dir / "ramp.actual.png"), !c.matches);
    EXPECT_EQ(std::filesystem::exists(dir / "ramp.diff.png"), !c.matches);
    if (!c.matches) {
      EXPECT_NE(std::string(r.message()).find(std::to_string(c.count) + " of 1200 pixels"), std::string::npos)
          << r.message();
      // The difference picture is red exactly where the pixels are out.
      const std::string diff = pil_rgba_hex(dir / "ramp.diff.png");
      ASSERT_EQ(diff.size(), 1200u * 8 + 1) << diff;
      for (std::size_t i = 0; i < 1200; ++i) {
        EXPECT_EQ(diff.substr(8 * i, 8) == "ff0000ff", i < c.count) << "pixel " << i;
      }
    }
  }
  // The golden stays as it was; a wider tolerance takes what the default refuses.
  EXPECT_TRUE(matches_golden_picture(golden, kGoldenW, kGoldenH, picture));
  auto far = picture;
  for (std::size_t i = 0; i < 100; ++i) far[4 * i] = std::uint8_t(far[4 * i] ^ 0x10);
  EXPECT_FALSE(matches_golden_picture(golden, kGoldenW, kGoldenH, far));
  EXPECT_TRUE(matches_golden_picture(golden, kGoldenW, kGoldenH, far, {.channel = 16, .share = 0.0}));
  EXPECT_TRUE(matches_golden_picture(golden, kGoldenW, kGoldenH, far, {.channel = 2, .share = 0.1}));
  // A picture of another size fails without a difference picture; a buffer of the wrong length fails alone.
  const std::vector<std::uint8_t> small(4 * kGoldenW * (kGoldenH - 1), 0);
  const auto r = matches_golden_picture(golden, kGoldenW, kGoldenH - 1, small);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("40 x 29, the golden"), std::string::npos) << r.message();
  EXPECT_TRUE(std::filesystem::exists(dir / "ramp.actual.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ramp.diff.png"));
  EXPECT_FALSE(matches_golden_picture(golden, kGoldenW, kGoldenH, small));
}

// The script takes .actual files only, and a golden without an extension too.
TEST(GoldenPicture, AcceptScriptTakesOnlyActualFiles) {
  const TempDir dir;
  const std::string script = std::string(OMBRIC_SOURCE_DIR) + "/scripts/accept-goldens.sh";
  cadkernel::support::spill(dir / "notes.txt", {'x'});
  EXPECT_NE(std::system(("bash '" + script + "' '" + (dir / "notes.txt") + "' 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
  EXPECT_FALSE(matches_golden(dir.path() / "plain", "text\n"));
  EXPECT_EQ(std::system(("bash '" + script + "' '" + (dir / "plain.actual") + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(text_of(dir.path() / "plain"), "text\n");
}

}  // namespace
