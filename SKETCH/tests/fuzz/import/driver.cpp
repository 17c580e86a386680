// Fuzz drivers of the DXF and SVG readers (see driver.hpp).
#include "fuzz/import/driver.hpp"

#include <exception>
#include <string_view>

#include "base/utf8.hpp"
#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/storage.hpp"

namespace fuzz {

namespace {

using ombric_sketch::model::Sketch;

// Holds the one check that both readers share: dxf_file and svg_file only choose which import
// member runs on the empty sketch. A refusal ends the check early, once its sentence and the
// untouched sketch are confirmed. An accepted import goes on through validation, the size limit
// and a round trip through text, and a std::exception on the way becomes the returned problem.
template <class Import>
std::string check_import(std::span<const std::uint8_t> data, Import&& import) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  try {
    Sketch sketch;
    const auto report = import(sketch, text);
    if (!report) {
      if (report.error().empty()) return "refused without a sentence";
      if (base::utf8_error(report.error())) return "refusal that is not UTF-8";
      if (sketch != Sketch{}) return "a refused import changed the sketch";
      return "";
    }
    if (auto valid = sketch.validate(); !valid) return "imported a sketch that does not validate: " + valid.error();
    const std::string written = sketch.to_text();
    // Measured before reading back, so an oversized text gets this message whatever from_text
    // would answer to it.
    if (written.size() > ombric_sketch::storage::MAX_TEXT_BYTES) return "imported a sketch too large to store";
    const auto again = Sketch::from_text(written);
    if (!again) return "its text is refused: " + again.error();
    if (*again != sketch) return "its text reads back different";
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
  return "";
}

}  // namespace

std::string dxf_file(std::span<const std::uint8_t> data) {
  return check_import(data, [](Sketch& s, std::string_view text) { return s.import_dxf(text); });
}

std::string svg_file(std::span<const std::uint8_t> data) {
  return check_import(data, [](Sketch& s, std::string_view text) { return s.import_svg(text); });
}

}  // namespace fuzz
