// Thread designations of hole callouts: inch screw threads by series, pipe threads by name, else metric.
#include <cmath>
#include <string>

#include "base/numtext.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/hole_presets.hpp"

namespace ombric_part::callout {
namespace {

// An absolute tolerance in millimetres. At 20 threads per inch the pitch is 25.4 / 20 = 1.27, so
// 1.2703 matches and 1.271 does not.
constexpr double MATCH = 0.0005;

bool matches(double a, double b) { return std::abs(a - b) <= MATCH; }

// " ↧" and the length as a millimetre length of a callout.
std::string depth_of(double length) {
  namespace ef = ombric_expr::format;
  std::string text = " \u21a7";
  text += ef::fmt(ef::Kind::Length, ef::CALLOUT_STYLE, 0, length);
  return text;
}

}  // namespace

// The tables are tried from inch screws to pipe threads, and metric is the answer when neither
// fits, so this function has no failure result.
std::string designation_in(bool blind, double major, double pitch, double length) {
  for (const auto& row : hole_presets::inch_screws()) {
    if (!matches(row.major, major)) continue;
    const char* series = nullptr;
    double tpi = 0.0;
    // The coarse series is tested first and wins if both pitches would match.
    if (matches(pitch, 25.4 / row.unc_tpi)) {
      series = "UNC";
      tpi = row.unc_tpi;
    } else if (matches(pitch, 25.4 / row.unf_tpi)) {
      series = "UNF";
      tpi = row.unf_tpi;
    }
    // The first row with this major diameter decides. If neither of its pitches fits, later rows
    // are not tried and the search moves on to the pipe threads.
    if (series == nullptr) break;
    std::string text(row.name);
    text += '-';
    base::append_display(text, tpi);
    text += ' ';
    text += series;
    text += blind ? depth_of(length) : std::string(" THRU");
    return text;
  }
  if (const auto* pipe = hole_presets::pipe_thread(major, pitch, MATCH)) {
    std::string text(pipe->name);
    // Unlike the inch screws, a through pipe thread gets no THRU.
    if (blind) text += depth_of(length);
    return text;
  }
  return ombric_expr::format::thread(1, {}, blind ? std::optional<double>(length) : std::nullopt,
                                     ombric_expr::format::CALLOUT_STYLE, 0, major, pitch);
}

}  // namespace ombric_part::callout
