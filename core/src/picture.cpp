// Picture lines after the part text, in Base64, and the pictures a design's sketches use.
#include "ombric_core/picture.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_core::picture {
namespace {

// Carries pictures as Base64 lines behind the part text and gathers the pictures a design's
// sketches name. text_with writes the lines. read_design goes the other way: it loads the file,
// read_text splits the picture lines off before the part is parsed, and traced_beside then keeps
// just the names the sketches use. A picture in the text wins over a file of that name beside the
// design. A picture that can't be found or read is left out silently, while a design that can't be
// read or parsed gives a message that starts with its shown name.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Alphabet index of each byte; -1 outside it. "=" reads as 0 and is counted apart.
constexpr std::array<std::int8_t, 256> kSextet = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

void append_base64(std::string& out, const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = bytes.size();
  // Four characters for each started group of three bytes, and one more for the newline text_with
  // adds: 4 bytes reserve 4 * 2 + 1 = 9.
  out.reserve(out.size() + 4 * ((n + 2) / 3) + 1);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes become four 6-bit indexes, highest bits first: 4D 61 6E gives 19, 22, 5, 46,
    // which is "TWFu".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over fills two characters, the second padded with four zero bits: 4D gives 19
  // and 16, so "TQ==".
  if (n - i == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

// Groups of four characters, "=" as zero bits; a short last group reads as if filled with zero bits.
// Nothing when a character is neither in the alphabet nor "=".
std::optional<std::vector<std::uint8_t>> read_base64(std::string_view data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 4 * 3 + 3);
  for (std::size_t at = 0; at < data.size(); at += 4) {
    const std::size_t len = std::min<std::size_t>(4, data.size() - at);
    std::uint32_t v = 0;
    int pads = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      v <<= 6;
      // The shift has already run, so a missing character leaves zero bits and those before it
      // keep their places.
      if (k >= len) continue;
      const char c = data[at + k];
      if (c == '=') {
        ++pads;
        continue;
      }
      // The cast keeps bytes from 128 up from becoming negative indexes where char is signed.
      const int s = kSextet[static_cast<unsigned char>(c)];
      if (s < 0) return std::nullopt;
      v |= static_cast<std::uint32_t>(s);
    }
    // Each "=" takes one byte off the group: "TQ==" gives the single byte 4D, but "TQ" without
    // padding gives 4D 00 00. With three or more, keep is 0 or less and the loop adds nothing.
    const int keep = 3 - pads;
    for (int k = 0; k < keep; ++k) out.push_back(static_cast<std::uint8_t>(v >> (16 - 8 * k)));
  }
  return out;
}

}  // namespace

std::string text_with(std::string part_text, const Pictures& pictures) {
  // A picture without bytes would read back as a line of part text and spoil the design: it is left out.
  const auto kept = [](const Bytes& bytes) { return bytes && !bytes->empty(); };
  // With no picture to write, the text goes back untouched, without even the newline added below.
  if (std::none_of(pictures.begin(), pictures.end(), [&](const auto& entry) { return kept(entry.second); })) {
    return part_text;
  }
  if (part_text.empty() || part_text.back() != '\n') part_text += '\n';
  for (const auto& [name, bytes] : pictures) {
    if (!kept(bytes)) continue;
    part_text += ombric_part::storage::PICTURE_MARKER;
    part_text += name;
    part_text += ' ';
    append_base64(part_text, *bytes);
    part_text += '\n';
  }
  return part_text;
}

Split split_pictures(std::string text) {
  Split out;
  const auto picture = [&](std::string_view name, std::string_view data) {
    auto bytes = read_base64(data);
    if (!bytes) return;  // a damaged line is neither text nor picture
    // When a name comes up twice, the picture handed over later replaces the earlier one.
    out.pictures.insert_or_assign(std::string(name),
                                  std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  };
  out.text = ombric_part::storage::without_pictures(std::move(text), picture);
  return out;
}

// Lists one name per use, in feature order, so names can repeat; traced_beside puts them through a
// set before it looks for files.
std::vector<std::string> traced(const ombric_part::part::Part& part) {
  std::vector<std::string> names;
  for (const auto& feature : part.state.features) {
    const auto* sketch = feature.kind.as<ombric_part::feature::FeatureKind::Sketch>();
    if (sketch == nullptr || !sketch->sketch) continue;
    for (const auto& [id, picture] : sketch->sketch->pictures) names.push_back(picture.image);
  }
  return names;
}

namespace {

// The file of a picture name beside the design, when the name stays inside the design's folder.
std::optional<std::string> beside_path(std::string_view design_path, const std::string& name) {
  namespace fs = std::filesystem;
  // A NUL would cut the path short at the system call, and the file opened would not be the one
  // checked here.
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  const fs::path relative(name);
  // Joining a rooted path to the folder would replace the folder instead of extending it.
  if (relative.has_root_path()) return std::nullopt;
  // Whole pieces are compared, so "a..b.png" is accepted and "x/../y.png" is not.
  for (const auto& piece : relative) {
    if (piece == "..") return std::nullopt;
  }
  const fs::path folder = fs::path(design_path).parent_path();
  const fs::path file = folder / relative;
  // On disk, a symbolic link on the way may still lead out of the folder.
  std::error_code error;
  // A bare file name has an empty parent, which canonical can't resolve, so the current folder
  // stands in for it.
  const fs::path real_folder = fs::canonical(folder.empty() ? fs::path(".") : folder, error);
  if (!error) {
    // The weak form accepts a file that doesn't exist; the read in traced_beside then fails and
    // the picture is skipped.
    const fs::path real_file = fs::weakly_canonical(file, error);
    if (error) return std::nullopt;
    // Every piece of the folder must match and the file must have at least one more. Comparing
    // pieces instead of text keeps /a/design2/p.png from counting as inside /a/design.
    const auto mismatch = std::mismatch(real_folder.begin(), real_folder.end(), real_file.begin(), real_file.end());
    if (mismatch.first != real_folder.end() || mismatch.second == real_file.end()) return std::nullopt;
  }
  return file.string();
}

}  // namespace

Pictures traced_beside(std::string_view design_path, const std::vector<std::string>& names,
                       const Pictures& from_text) {
  const std::set<std::string> distinct(names.begin(), names.end());
  Pictures out;
  for (const std::string& name : distinct) {
    if (auto found = from_text.find(name); found != from_text.end()) {
      out.emplace(name, found->second);
      continue;
    }
    const auto path = beside_path(design_path, name);
    if (!path) continue;
    auto bytes = cadkernel::vfs::read(*path);
    if (!bytes) continue;
    out.emplace(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  }
  return out;
}

Pictures traced_beside(std::string_view design_path, const ombric_part::part::Part& part,
                       const Pictures& from_text) {
  return traced_beside(design_path, traced(part), from_text);
}

std::string shown_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path such as "parts/" or "parts/.." has no usable last piece, so it is shown whole.
  if (last.empty() || last == "." || last == "..") return base::utf8_lossy(path);
  return base::utf8_lossy(last);
}

std::expected<Design, std::string> read_text(std::string text) {
  Split split = split_pictures(std::move(text));
  auto read = ombric_part::part::Part::from_text_converting(split.text);
  if (!read) return std::unexpected(std::move(read.error()));
  return Design{std::move(read->first), std::move(split.pictures), read->second};
}

std::expected<Design, std::string> read_design(std::string_view path) {
  const std::string name = shown_name(path);
  auto text = cadkernel::vfs::read_to_string(std::string(path));
  if (!text) return std::unexpected(name + ": " + messages::io_why(text.error()));
  auto design = read_text(std::move(*text));
  if (!design) return std::unexpected(name + ": " + design.error());
  // Has to follow the parse, since the names come from the part's sketches. It replaces the
  // pictures split from the text, which drops those no sketch names.
  design->pictures = traced_beside(path, design->part, design->pictures);
  return design;
}

}  // namespace ombric_core::picture
