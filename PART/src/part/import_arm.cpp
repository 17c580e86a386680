// Imported bodies: healed, tagged afresh unless their names are kept, and accepted when their gaps are
// small against their size or the body still checks clean.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/ops/heal.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/import.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

// Gaps this small count as none; larger ones are allowed up to this share of the body's size.
constexpr double IMPORT_NO_GAP = 1e-5;
constexpr double IMPORT_ALLOWANCE = 1e-4;

// The healing message without the kernel's list of raw elements.
std::string_view import_message_head(std::string_view message) {
  const auto at = message.find(": [");
  return at == std::string_view::npos ? message : message.substr(0, at);
}

bool import_finite_vertices(const cadkernel::topo::Solid& body) {
  return std::ranges::all_of(body.vertices, [](cadkernel::math::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  });
}

bool import_open_edges(const cadkernel::topo::Solid& body) {
  for (const auto& uses : body.edge_faces()) {
    if (uses.size() == 1) return true;
  }
  return false;
}

}  // namespace

std::string import_accuracy_note(double accuracy, feature::LengthUnit unit) {
  // fmt writes "2.5e-03"; the note shows the exponent without padding or a plus sign.
  std::string number = fmt::format("{:.1e}", accuracy);
  if (const auto e = number.find('e'); e != std::string::npos) {
    const int exponent = std::atoi(number.c_str() + e + 1);
    number.resize(e);
    fmt::format_to(std::back_inserter(number), "e{}", exponent);
  }
  return fmt::format("imported geometry is accurate to {} {}; some operations may be less robust", number,
                     feature::name(unit));
}

ArmResult import_arm(const Part& part, const feature::FeatureKind::Import& kind) {
  Eval out;
  const auto& solids = kind.bodies.solids();
  out.tools.reserve(solids.size());
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const std::size_t number = i + 1;
    auto [body, messages] = cadkernel::ops::heal::heal(solids[i]);
    for (const auto& m : messages) out.notes.push_back(fmt::format("imported body {}: {}", number, import_message_head(m)));
    if (!kind.named) {
      for (std::size_t f = 0; f < body.faces.size(); ++f)
        body.faces[f].tag = cadkernel::topo::naming::salted_tag(f, i);
    }
    double gap = cadkernel::topo::validate::measure_gap(body);
    if (gap <= IMPORT_NO_GAP) gap = 0.0;
    // A vertex off the map has no measurable gap, whatever the measure skipped over.
    if (!import_finite_vertices(body)) gap = std::numeric_limits<double>::infinity();
    const double allowance = body.vertices.empty() ? 0.0 : IMPORT_ALLOWANCE * body.size();
    // A gap or a size that is not a number can never be accepted: no comparison with it holds.
    const bool measurable = std::isfinite(gap) && std::isfinite(allowance);
    if (!measurable || gap > allowance) {
      const auto problems = cadkernel::topo::validate::check(body, import_open_edges(body));
      if (!measurable || !problems.empty()) {
        std::string message = fmt::format(
            "imported body {} has gaps of {} {} between its faces, too large to accept; export the file again at "
            "higher precision, or repair it where it was made",
            number, base::display(gap), feature::name(part.state.meta.units));
        if (!problems.empty()) {
          message += '\n';
          message += cadkernel::topo::validate::joined(problems);
        }
        return std::unexpected(std::move(message));
      }
    }
    body.gap = gap;
    out.tools.emplace_back(std::move(body), feature::Mode::NewBody);
  }
  return out;
}

}  // namespace ombric_part::part
