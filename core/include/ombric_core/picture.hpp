// Reference pictures of a design: their lines after the part text, the ones its sketches use, and their
// sizes and pixels.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/picture/bytes.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::picture {

// The design text: the part text, then one "OMB picture.<name> <base64>" line per picture in name order,
// after a line feed when the part text does not end with one. Without pictures, the part text unchanged.
std::string text_with(std::string part_text, const Pictures& pictures);

struct Split {
  std::string text;  // every line that is not a picture line, in order
  Pictures pictures;
};
// Takes the picture lines out of a design text. A damaged picture line is dropped; a text without the
// marker comes back as it was, without being copied.
Split split_pictures(std::string text);

// The names of the pictures placed in the part's sketches, sketch by sketch in feature order; a name used
// by two sketches is listed twice.
std::vector<std::string> traced(const ombric_part::part::Part& part);
// The pictures of `names`, each from the text's pictures, else from the file of that name in the design
// file's folder; names found in neither are left out. Only names that stay inside the folder are read from
// beside it: no absolute names, no "..", no symbolic link leading out.
Pictures traced_beside(std::string_view design_path, const std::vector<std::string>& names,
                       const Pictures& from_text);
Pictures traced_beside(std::string_view design_path, const ombric_part::part::Part& part,
                       const Pictures& from_text);

// The name a design file goes by in messages: its last component, else the whole path.
std::string shown_name(std::string_view path);

// A design read with its pictures.
struct Design {
  ombric_part::part::Part part;
  Pictures pictures;
  bool converted = false;  // the text was an older design, read through the converter
};
// The part of a design text and every picture embedded in it, or the reader's sentence.
std::expected<Design, std::string> read_text(std::string text);
// A design file with the pictures its sketches use, embedded or beside it; a missing picture is left out.
// Fails only when the file or its part text cannot be read: "<name>: <why>".
std::expected<Design, std::string> read_design(std::string_view path);

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel, no padding
};

// Pictures may have at most this many pixels.
inline constexpr std::uint64_t kMaxPixels = 64'000'000;

// A PNG's or JPEG's size from its headers alone.
std::expected<Size, std::string> header(std::span<const std::uint8_t> bytes);
// Its pixels as 8-bit RGBA; the size is checked on the headers before any pixel buffer is made.
std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes);

}  // namespace ombric_core::picture
