// The built-in fonts as font data entries and families.
#include "tarnel_fe/theme/fonts.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tarnel_fe::theme::fonts {
// The files' bytes, compiled in from assets/fonts.
namespace data {
std::span<const std::uint8_t> tn_sans_400();
std::span<const std::uint8_t> tn_sans_500();
std::span<const std::uint8_t> tn_sans_600();
std::span<const std::uint8_t> tn_sans_700();
std::span<const std::uint8_t> tn_sans_display_400();
std::span<const std::uint8_t> tn_sans_display_500();
std::span<const std::uint8_t> tn_sans_display_600();
std::span<const std::uint8_t> tn_sans_display_700();
std::span<const std::uint8_t> tn_numeric_400();
std::span<const std::uint8_t> tn_numeric_500();
std::span<const std::uint8_t> tn_numeric_600();
std::span<const std::uint8_t> tn_numeric_700();
std::span<const std::uint8_t> tn_ident_400();
std::span<const std::uint8_t> tn_ident_500();
std::span<const std::uint8_t> tn_ident_600();
std::span<const std::uint8_t> tn_ident_700();
std::span<const std::uint8_t> tn_mono();
std::span<const std::uint8_t> tn_symbols();
}  // namespace data

namespace {

using Bytes = std::span<const std::uint8_t> (*)();

// One weight across four faces: the entry names, the file names and the functions that return the
// bytes. Function pointers let the table be constant while the spans are fetched when definitions
// runs.
struct WeightRow {
  float weight;
  std::string_view sans, display, numeric, ident;
  std::string_view sans_file, display_file, numeric_file, ident_file;
  Bytes sans_bytes, display_bytes, numeric_bytes, ident_bytes;
};

// Rows must stay in steps of 100 from 400. family works out a weight as 400 + 100 * i and
// definitions pairs row i with the matching column of TABLE, so a swapped row would put a family
// on the wrong weight.
constexpr WeightRow WEIGHT_ROWS[4] = {
    {400, "sans-400", "sans-display-400", "numeric-400", "ident-face-400", "TN-Sans-400.ttf",
     "TN-Sans-Display-400.ttf", "TN-Numeric-400.ttf", "TN-Ident-400.ttf", data::tn_sans_400,
     data::tn_sans_display_400, data::tn_numeric_400, data::tn_ident_400},
    {500, "sans-500", "sans-display-500", "numeric-500", "ident-face-500", "TN-Sans-500.ttf",
     "TN-Sans-Display-500.ttf", "TN-Numeric-500.ttf", "TN-Ident-500.ttf", data::tn_sans_500,
     data::tn_sans_display_500, data::tn_numeric_500, data::tn_ident_500},
    {600, "sans-600", "sans-display-600", "numeric-600", "ident-face-600", "TN-Sans-600.ttf",
     "TN-Sans-Display-600.ttf", "TN-Numeric-600.ttf", "TN-Ident-600.ttf", data::tn_sans_600,
     data::tn_sans_display_600, data::tn_numeric_600, data::tn_ident_600},
    {700, "sans-700", "sans-display-700", "numeric-700", "ident-face-700", "TN-Sans-700.ttf",
     "TN-Sans-Display-700.ttf", "TN-Numeric-700.ttf", "TN-Ident-700.ttf", data::tn_sans_700,
     data::tn_sans_display_700, data::tn_numeric_700, data::tn_ident_700},
};

}  // namespace

// The first entry with the name wins; null when there is none. The pointer leads into the data
// vector, so adding entries may invalidate it.
const FontData* FontDefinitions::find(std::string_view name) const {
  for (const FontData& d : data)
    if (d.name == name) return &d;
  return nullptr;
}

namespace {

// A whole file's bytes kept for the process (the toolkit reads font data it does not own); empty when it
// can't be read.
std::span<const std::uint8_t> kept_file(std::string_view path) {
  static std::mutex mutex;
  // Map nodes don't move when others are added, and a stored vector is not changed again, so spans
  // handed out earlier stay valid. The transparent comparison allows a lookup by view without
  // building a string.
  static std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  // Held during the read as well, so two threads asking for the same path don't both load it.
  const std::lock_guard lock(mutex);
  auto it = files.find(path);
  if (it == files.end()) {
    std::vector<std::uint8_t> bytes;
    std::error_code error;
    // With an error code, a missing or unreadable path gives false instead of an exception.
    if (std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
      try {
        std::ifstream in{std::string(path), std::ios::binary};
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A read that broke off may have left part of the file, and half a font must not be passed
        // on.
        if (in.bad()) bytes.clear();
      } catch (const std::exception&) {
        // The stream reports a failed read by throwing: the face is skipped.
        bytes.clear();
      }
    }
    // Failures are stored too, as empty bytes, so a missing file is not tried again while the
    // process lives.
    it = files.emplace(std::string(path), std::move(bytes)).first;
  }
  return it->second;
}

}  // namespace

// The order is the order of fallback: the built-in face comes first and is present whatever
// happens, then the two faces from files, each left out when its file gives no bytes.
std::vector<FontData> terminal_faces(std::string_view mono_file, std::string_view symbols_file) {
  std::vector<FontData> out;
  out.push_back({"tn-terminal", "TN-Mono.ttf", data::tn_mono(), {}});
  if (const auto bytes = kept_file(mono_file); !bytes.empty())
    out.push_back({"tn-terminal-menlo", mono_file, bytes, {}});
  if (const auto bytes = kept_file(symbols_file); !bytes.empty())
    out.push_back({"tn-terminal-symbols", symbols_file, bytes, {}});
  return out;
}

// Fills the data entries and then the families that refer to them by name: sixteen from four faces
// in four weights, plus the proportional, monospace and terminal ones. A name used in a family
// needs its entry in data, so the two halves must be changed together.
FontDefinitions definitions() {
  FontDefinitions out;
  out.data.push_back({"symbols", "TN-Symbols.ttf", data::tn_symbols(), {}});
  out.data.push_back({"mono", "TN-Mono.ttf", data::tn_mono(), {}});
  for (const WeightRow& w : WEIGHT_ROWS) {
    out.data.push_back({w.sans, w.sans_file, w.sans_bytes(), {{"wght", w.weight}, {"opsz", 14}}});
    // The display cut is set at optical size 32, the other faces at 14.
    out.data.push_back({w.display, w.display_file, w.display_bytes(), {{"wght", w.weight}, {"opsz", 32}}});
    out.data.push_back({w.numeric, w.numeric_file, w.numeric_bytes(), {{"wght", w.weight}, {"opsz", 14}}});
    out.data.push_back({w.ident, w.ident_file, w.ident_bytes(), {{"wght", w.weight}, {"opsz", 14}}});
  }
  // The table's four blocks: ui, num, ident, display.
  for (std::size_t block = 0; block < 4; ++block) {
    for (std::size_t i = 0; i < 4; ++i) {
      const WeightRow& w = WEIGHT_ROWS[i];
      std::vector<std::string_view> fonts;
      // Fallback runs from left to right. Numeric and ident faces fall back to the sans of the
      // same weight before the symbols, so a borrowed letter matches its neighbours in weight.
      if (block == 0) fonts = {w.sans, "symbols"};
      else if (block == 1) fonts = {w.numeric, w.sans, "symbols"};
      else if (block == 2) fonts = {w.ident, w.sans, "symbols"};
      else fonts = {w.display, "symbols"};
      // Four families per block: numeric at 600 is block 1, row 2, so entry 6. family uses the
      // same formula, and the two have to agree.
      out.families.push_back({TABLE[block * 4 + i], std::move(fonts)});
    }
  }
  out.families.push_back({PROPORTIONAL, {"sans-400", "symbols"}});
  out.families.push_back({MONOSPACE, {"mono", "sans-400", "symbols"}});
  Family terminal{TERMINAL, {}};
  for (FontData& face : terminal_faces(TERMINAL_MONO_FILE, TERMINAL_SYMBOLS_FILE)) {
    // The family lists exactly the faces that were found. The name is taken before the entry is
    // moved from.
    terminal.fonts.push_back(face.name);
    out.data.push_back(std::move(face));
  }
  out.families.push_back(std::move(terminal));
  return out;
}

// Mono and Terminal come in one weight and return before the weight is looked at.
FontFamily family(Face face, std::uint16_t weight) {
  if (face == Face::Mono) return MONOSPACE;
  if (face == Face::Terminal) return TERMINAL;
  std::size_t block = 0;
  if (face == Face::Numeric) block = 1;
  else if (face == Face::Ident) block = 2;
  else if (face == Face::Display) block = 3;
  // The nearest of 400 … 700; the lighter on a tie.
  std::size_t best = 0;
  // At 460 the gaps are 60, 40, 140 and 240, so 500 is chosen; at 450 the first two are equal and
  // 400 stays. Weights outside the range end at the nearest end: 300 gives 400, 900 gives 700.
  int best_gap = std::abs(int(weight) - 400);
  for (std::size_t i = 1; i < 4; ++i) {
    const int gap = std::abs(int(weight) - int(400 + 100 * i));
    if (gap < best_gap) {
      best = i;
      best_gap = gap;
    }
  }
  return TABLE[block * 4 + best];
}

}  // namespace tarnel_fe::theme::fonts
