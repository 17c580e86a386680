// The STEP reader fed arbitrary bytes: the scan and every curve, surface and conic arc read from what it
// finds either refuse with a "STEP: " sentence or give finite geometry.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "drivers.hpp"

namespace fuzz {
namespace {

namespace step = cadkernel::io::step_read;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::finite;

// Instances read per input: enough for every corpus file, few enough to keep a run fast.
constexpr std::size_t MAX_READS = 4096;

std::string refusal(const cadkernel::Error& e) {
  const std::string& m = e.message();
  if (m.rfind("STEP: ", 0) != 0) return "refusal without the format's prefix: " + m;
  if (base::utf8_error(m)) return "refusal that is not UTF-8";
  return {};
}

std::string check(const Curve& c) {
  if (const auto* l = c.as<Curve::Line>()) return finite(l->o) && finite(l->d) ? "" : "line not finite";
  if (const auto* ci = c.as<Curve::Circle>()) return finite(ci->f) && std::isfinite(ci->r) ? "" : "circle not finite";
  if (const auto* e = c.as<Curve::Ellipse>())
    return finite(e->f) && std::isfinite(e->a) && std::isfinite(e->b) ? "" : "ellipse not finite";
  if (const auto* p = c.as<Curve::Poly>()) {
    if (p->c->pts.size() < 2) return "polyline of fewer than two points";
    for (const auto& q : p->c->pts)
      if (!finite(q)) return "polyline not finite";
    return {};
  }
  return check_curve(*c.as<Curve::Nurbs>()->c);
}

std::string check(const Surface& s) {
  if (const auto* n = s.as<Surface::Nurbs>()) return check_surface(*n->s);
  if (!finite(s.eval(0.25, 0.5))) return "surface point not finite";
  return {};
}

// The whole import: a refusal, or products whose instances name them and whose tree walks end.
std::string import_check(std::string_view text) {
  const auto a = cadkernel::io::step_structure::read_assembly_with(text, cadkernel::control::Control{});
  if (!a) {
    // A whole sphere or torus refused by the kernel's primitive keeps the primitive's own sentence.
    const std::string& m = a.error().message();
    for (const std::string_view own : {"sphere ", "torus ", "placement frame ", "plane origin "})
      if (m.rfind(own, 0) == 0) return base::utf8_error(m) ? "refusal that is not UTF-8" : "";
    return refusal(a.error());
  }
  const std::size_t n = a->products.size();
  if (n == 0) return "import without a product";
  if (a->root >= n) return "root out of range";
  if (a->unit > 6) return "unit code out of range";
  std::vector<std::vector<std::size_t>> children(n);
  for (const auto& i : a->instances) {
    if (i.parent >= n || i.child >= n) return "instance names a missing product";
    children[i.parent].push_back(i.child);
  }
  // A cycle would make some walk longer than the instances.
  for (std::size_t p = 0; p < n; ++p) {
    std::vector<std::pair<std::size_t, std::size_t>> stack{{p, 0}};
    while (!stack.empty()) {
      const auto [at, depth] = stack.back();
      stack.pop_back();
      if (depth > a->instances.size()) return "cyclic product structure";
      for (const std::size_t c : children[at]) stack.emplace_back(c, depth + 1);
    }
  }
  for (const auto& product : a->products)
    for (const auto& s : product.solids) {
      for (const auto& v : s.vertices)
        if (!finite(v)) return "vertex not finite";
      if (auto bad = s.check_indices(); !bad) return "body with a broken index: " + bad.error().message();
    }
  return {};
}

}  // namespace

std::string step_text(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto table = step::Reader::scan(text, cadkernel::control::Control{});
  if (!table) return refusal(table.error());
  std::vector<std::uint64_t> ids;
  for (const auto& [id, e] : table->table) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  ids.resize(std::min(ids.size(), MAX_READS));
  const std::vector<cadkernel::math::Vec3> boundary{{0, 0, -3}, {1, 2, 5}, {-4, 1, 0}};
  const step::BoundaryFn around = [&] { return boundary; };
  for (const std::uint64_t id : ids) {
    if (auto c = table->curve(id, 25.4)) {
      if (auto p = check(*c); !p.empty()) return fmt::format("#{}: {}", id, p);
    } else if (auto p = refusal(c.error()); !p.empty()) {
      return p;
    }
    if (auto s = table->surface(id, {25.4, 0.017453292519943295}, around)) {
      if (auto p = check(s->first); !p.empty()) return fmt::format("#{}: {}", id, p);
    } else if (auto p = refusal(s.error()); !p.empty()) {
      return p;
    }
    // Conics bounded by two points on their y axis, as the edge reader reads them.
    const auto& parts = (*table->ent(id))->parts;
    if (parts.empty() || (parts[0].name != "PARABOLA" && parts[0].name != "HYPERBOLA")) continue;
    const auto placement = table->position(id, 25.4);
    const auto first = table->arg(id, 2);
    if (!placement || !first) continue;
    const auto a = step::num(**first);
    if (!a) continue;
    const auto second = table->arg(id, 3);
    const double b = second && step::num(**second) ? *step::num(**second) : 0.0;
    const auto arc = step::conic_arc(parts[0].name, *placement, placement->o - placement->y,
                                     placement->o + 2.0 * placement->y, *a * 25.4, b * 25.4);
    if (arc) {
      if (auto p = check(*arc); !p.empty()) return fmt::format("#{}: {}", id, p);
    } else if (auto p = refusal(arc.error()); !p.empty()) {
      return p;
    }
  }
  return import_check(text);
}

}  // namespace fuzz
