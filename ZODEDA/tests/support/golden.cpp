/*
 * Compares a test's text or picture with its stored golden and turns the outcome into a gtest
 * assertion result. A match deletes what earlier failures left beside the golden. A mismatch
 * writes the new output there, and the message ends with the shell command that accepts it.
 * Pictures go through libpng as 8-bit RGBA, and a difference picture is drawn while the pixels are
 * compared. The golden itself is never written here.
 */
#include "support/golden.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace cadkernel::support {

namespace {

// A file that cannot be opened gives nullopt, which keeps a missing golden apart from an empty
// one. Binary mode keeps line endings as stored.
std::optional<std::string> golden_read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shell word in single quotes.
std::string golden_quoted(const std::string& s) {
  std::string out = "'";
  // A quote inside the word closes the quoting, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// First differing byte and its line, for the failure message.
std::string golden_first_difference(std::string_view want, std::string_view got) {
  std::size_t i = 0, line = 1;
  while (i < want.size() && i < got.size() && want[i] == got[i]) {
    if (want[i] == '\n') ++line;
    ++i;
  }
  return "first difference at byte " + std::to_string(i) + " (line " + std::to_string(line) + "), golden " +
         std::to_string(want.size()) + " bytes, output " + std::to_string(got.size()) + " bytes";
}

void golden_remove_stale(const std::filesystem::path& golden) {
  // With an error code, remove does not throw on a filesystem error, and a file that is not there
  // is no error.
  std::error_code ec;
  std::filesystem::remove(golden_actual_path(golden), ec);
  std::filesystem::remove(golden_diff_path(golden), ec);
}

// The tail of every failure message: where the output went and the command that accepts it.
::testing::AssertionResult golden_accept_hint(::testing::AssertionResult failure, const std::filesystem::path& golden,
                                              bool written) {
  const auto actual = golden_actual_path(golden);
  // Without a written output there is nothing to accept, so no command is printed.
  if (!written) return failure << "; writing " << actual.string() << " failed too";
  const auto script = std::filesystem::path(OMBRIC_SOURCE_DIR) / "scripts/accept-goldens.sh";
  return failure << "\nnew output written to " << actual.string() << "; to accept it:\n  bash "
                 << golden_quoted(script.string()) << " " << golden_quoted(actual.string());
}

struct GoldenPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

std::optional<GoldenPicture> golden_read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Set between the two read calls: libpng then converts whatever the PNG holds to four bytes a
  // pixel, and PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGBA;
  GoldenPicture p{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}

bool golden_write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint8_t> rgba) {
  // A failure to create the folder is not looked at here; the write below then fails and returns
  // false.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // The row stride of 0 means rows packed without gaps, so rgba must hold width × height × 4
  // bytes.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

std::filesystem::path testdata_dir() { return std::filesystem::path(OMBRIC_SOURCE_DIR) / "ZODEDA/tests/testdata"; }

std::filesystem::path golden_actual_path(const std::filesystem::path& golden) {
  // ramp.png becomes ramp.actual.png; a name without an extension, such as plain, becomes
  // plain.actual.
  return golden.parent_path() / (golden.stem().string() + ".actual" + golden.extension().string());
}

std::filesystem::path golden_diff_path(const std::filesystem::path& golden) {
  // The extension is .png whatever the golden's own is.
  return golden.parent_path() / (golden.stem().string() + ".diff.png");
}

::testing::AssertionResult matches_golden(const std::filesystem::path& golden, std::string_view actual) {
  const std::filesystem::path path = golden.is_absolute() ? golden : testdata_dir() / golden;
  const auto want = golden_read_text(path);
  if (want && *want == actual) {
    golden_remove_stale(path);
    return ::testing::AssertionSuccess();
  }
  const auto fresh = golden_actual_path(path);
  std::error_code ec;
  std::filesystem::create_directories(fresh.parent_path(), ec);
  std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
  out.write(actual.data(), static_cast<std::streamsize>(actual.size()));
  // Closing flushes the buffered bytes, so the stream's state passed on below also covers a write
  // that fails only at the end.
  out.close();
  auto failure = ::testing::AssertionFailure();
  failure << (want ? "output differs from " : "no golden file ") << path.string();
  if (want) failure << ": " << golden_first_difference(*want, actual);
  return golden_accept_hint(failure, path, static_cast<bool>(out));
}

::testing::AssertionResult matches_golden_picture(const std::filesystem::path& golden, std::uint32_t width,
                                                  std::uint32_t height, std::span<const std::uint8_t> rgba,
                                                  PictureTolerance tolerance) {
  // Widened before multiplying, so the product is not cut to 32 bits.
  const std::size_t pixels = std::size_t(width) * height;
  // The loop below indexes the golden's pixels by the size of rgba, so the length must be right
  // first. This failure returns at once and neither writes nor removes files.
  if (width == 0 || height == 0 || rgba.size() != pixels * 4) {
    return ::testing::AssertionFailure() << "a " << width << " x " << height << " picture of " << rgba.size()
                                         << " bytes compared with " << golden.string();
  }
  // The path is used as given, not resolved against testdata_dir() as for texts.
  const auto want = golden_read_png(golden);
  auto failure = ::testing::AssertionFailure();
  if (!want) {
    failure << "no golden picture " << golden.string();
  } else if (want->width != width || want->height != height) {
    failure << "the picture is " << width << " x " << height << ", the golden " << golden.string() << " "
            << want->width << " x " << want->height;
  } else {
    std::vector<std::uint8_t> diff(rgba.size());
    std::size_t out = 0;
    int worst = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      int d = 0;
      // A pixel's difference is that of its worst channel, alpha included.
      for (std::size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(rgba[i + c]) - int(want->rgba[i + c])));
      worst = std::max(worst, d);
      const bool off = d > tolerance.channel;
      out += off;
      // The weights 3, 6 and 1 sum to 10, so dividing by 20 halves the brightness: the grey runs
      // from 64 to 191 and stays distinct from the red.
      const int grey = 64 + (3 * want->rgba[i] + 6 * want->rgba[i + 1] + want->rgba[i + 2]) / 20;
      diff[i] = off ? 255 : std::uint8_t(grey);
      diff[i + 1] = off ? 0 : std::uint8_t(grey);
      diff[i + 2] = off ? 0 : std::uint8_t(grey);
      diff[i + 3] = 255;
    }
    // With the default share, 1200 pixels allow 1200 · 0.005 = 6 out of tolerance; a seventh
    // fails.
    const auto allowed = static_cast<std::size_t>(std::floor(double(pixels) * tolerance.share));
    if (out <= allowed) {
      golden_remove_stale(golden);
      return ::testing::AssertionSuccess();
    }
    failure << out << " of " << pixels << " pixels differ from " << golden.string() << " by more than "
            << tolerance.channel << " in a channel (at most " << allowed << " may; worst " << worst << ")";
    if (!golden_write_png(golden_diff_path(golden), width, height, diff)) {
      failure << "; writing " << golden_diff_path(golden).string() << " failed";
    } else {
      failure << "; the pixels out are red in " << golden_diff_path(golden).string();
    }
  }
  // No difference picture was drawn in these cases, so one left by an earlier run would not belong
  // to this output.
  if (!want || want->width != width || want->height != height) {
    std::error_code ec;
    std::filesystem::remove(golden_diff_path(golden), ec);
  }
  return golden_accept_hint(failure, golden, golden_write_png(golden_actual_path(golden), width, height, rgba));
}

}  // namespace cadkernel::support
