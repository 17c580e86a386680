// Hole settings turned into hole descriptions through the screw tables and the insert table, read back from
// stored descriptions, the thread features of a hole, and the callout text.
#include "ombric_core/hole.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/print_check.hpp"

namespace ombric_core::hole {
namespace {

namespace fk = ombric_part::feature;
namespace hp = ombric_part::hole_presets;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;

// Absorbs the rounding left when a size has been converted to another unit and back.
constexpr double MATCH_MM = 1e-6;
// An insert's hole is this much deeper than the insert.
constexpr double INSERT_EXTRA_MM = 1.0;

// Length of the insert and diameter of the hole it goes into.
struct InsertSize {
  double length;
  double hole;
};
// Heat-set inserts M2, M2.5, M3, M4, M5, M6, M8, M10, in millimetres.
constexpr std::array<InsertSize, 8> INSERTS{{
    {3.0, 3.2}, {4.0, 4.0}, {5.7, 4.0}, {8.1, 5.7}, {9.5, 6.5}, {12.7, 8.1}, {12.7, 9.7}, {12.7, 12.0}}};
// The strings are lookup keys for hp::inch_screw, and HoleSettings::size is an index into this
// list, so changing the order would change what a stored size means.
constexpr std::array<std::string_view, 9> INCH_SIZES{"#2", "#4", "#6", "#8", "#10", "1/4", "5/16", "3/8", "1/2"};

// The limit itself counts as a match, and NaN matches nothing. Besides millimetres, of() also
// compares degrees with it.
bool near(double a, double b) { return std::abs(a - b) <= MATCH_MM; }

// No value means the hole goes through; depth_or_through is the way back.
std::optional<double> blind_depth(const HoleSpec& spec) {
  if (const auto* blind = std::get_if<HoleDepth::Blind>(&spec.depth.kind)) return blind->depth;
  return std::nullopt;
}

HoleDepth depth_or_through(std::optional<double> depth) {
  if (depth) return HoleDepth::Blind{*depth};
  return HoleDepth::ThroughAll{};
}

// The preset in millimetres; none when it cannot be made.
std::optional<HoleSpec> preset(const HoleSettings& s, std::optional<double> depth_mm) {
  // 8 is the last index of INCH_SIZES, so a size of 12, say, is read as "1/2" instead of running
  // past the end.
  const std::size_t row_index = std::min<std::uint64_t>(s.size, 8);
  HoleSpec made;
  made.depth = depth_or_through(depth_mm);
  // A simple hole has no table row. The empty result makes spec() use the diameter in the
  // settings.
  if (s.kind == HoleType::Simple) return std::nullopt;
  if (s.standard == Standard::IsoMetric) {
    const auto& row = hp::metric_holes()[row_index];
    const double clearance = row.clearance[static_cast<std::size_t>(s.fit)];
    switch (s.kind) {
      case HoleType::Clearance:
        made.diameter = clearance;
        return made;
      case HoleType::Counterbore:
        made.diameter = clearance;
        made.counterbore = std::pair{row.counterbore_diameter, row.counterbore_depth};
        return made;
      case HoleType::Countersink:
        made.diameter = clearance;
        made.countersink = std::pair{row.countersink_diameter, hp::COUNTERSINK_ANGLE};
        return made;
      case HoleType::Tapped: {
        const double d = row.nominal;
        std::optional<double> listed;
        // A pitch counts only if the table lists it for this diameter. The table's own value is
        // then passed on, not the one in the settings, so rounding from a unit conversion drops
        // out.
        if (s.pitch)
          for (const double p : hp::pitches(d))
            if (near(p, *s.pitch)) listed = p;
        // Without a listed pitch hp::tapped is left to choose one. For a through hole the first
        // argument is false and the depth is passed as 0.
        auto tapped = listed ? hp::tapped_pitch(depth_mm.has_value(), d, *listed, depth_mm.value_or(0.0))
                             : hp::tapped(depth_mm.has_value(), d, depth_mm.value_or(0.0));
        if (!tapped) return std::nullopt;
        return *tapped;
      }
      // With the cases above and Simple gone, this is Insert. A new HoleType without its own case
      // would land here too.
      default: {
        // This table has eight entries, one fewer than INCH_SIZES, so it needs its own limit: size
        // 8 becomes index 7, the M10 insert.
        const auto& insert = INSERTS[std::min<std::uint64_t>(s.size, INSERTS.size() - 1)];
        made.diameter = insert.hole;
        // The insert sets the depth and overrides the one asked for. An M3 insert (index 2) is 5.7
        // long, so its hole is 6.7 deep and 4.0 wide.
        made.depth = HoleDepth::Blind{insert.length + INSERT_EXTRA_MM};
        return made;
      }
    }
  }
  const auto screw = hp::inch_screw(INCH_SIZES[row_index]);
  if (!screw) return std::nullopt;
  const auto& row = **screw;
  // Inch rows know two fits here; any fit other than Close takes the normal one.
  made.diameter = s.fit == hp::Fit::Close ? row.close : row.normal;
  if (s.kind == HoleType::Counterbore) {
    made.counterbore = std::pair{row.counterbore_diameter, row.counterbore_depth};
  } else if (s.kind == HoleType::Tapped) {
    // The fine pitch is used only if the settings hold exactly that one within MATCH_MM. At 28
    // threads per inch that is 25.4 / 28, about 0.907143 mm. No pitch, or another one, means
    // coarse.
    const bool fine = s.pitch && near(*s.pitch, 25.4 / row.unf_tpi);
    const double p = 25.4 / (fine ? row.unf_tpi : row.unc_tpi);
    // A zero, negative, infinite or NaN depth gives no preset, and spec() then falls back to a
    // plain hole.
    if (depth_mm && !(std::isfinite(*depth_mm) && *depth_mm > 0.0)) return std::nullopt;
    // The tap drill size replaces the clearance set above.
    made.diameter = fine ? row.unf_tap : row.unc_tap;
    if (depth_mm) {
      // The hole is drilled three pitches deeper than the thread. At 20 threads per inch the pitch
      // is 1.27 mm, so 10 mm of thread needs 10 + 3.81 = 13.81 mm of hole.
      made.depth = HoleDepth::Blind{*depth_mm + 3.0 * p};
      made.tip_angle = hp::DRILL_POINT;
    }
    // In order: pitch, major diameter, thread length. A length of 0 marks a through hole, which
    // callout relies on.
    made.thread = std::array{p, row.major, depth_mm.value_or(0.0)};
  }
  return made;
}

}  // namespace

// Looks the preset up in millimetres, converts it back to the settings' unit and then lays the
// user's own values over it. The order matters: the overrides are already in that unit and must
// not be divided by f.
HoleSpec HoleSettings::spec() const {
  const double f = fk::mm_per_unit(units);
  const auto depth_mm = depth ? std::optional<double>(*depth * f) : std::nullopt;
  const auto made = preset(*this, depth_mm);
  HoleSpec out;
  if (made) {
    out = *made;
    out.diameter /= f;
    if (auto blind = blind_depth(out)) out.depth = HoleDepth::Blind{*blind / f};
    if (out.counterbore) out.counterbore = std::pair{out.counterbore->first / f, out.counterbore->second / f};
    // Only the diameter is a length; the second value is an angle and keeps its value in every
    // unit.
    if (out.countersink) out.countersink->first /= f;
    if (out.thread) out.thread = std::array{(*out.thread)[0] / f, (*out.thread)[1] / f, (*out.thread)[2] / f};
  } else {
    out.diameter = diameter;
    out.depth = depth_or_through(depth);
  }
  // Without a preset the hole is as wide as the settings say.
  if (!made || kind == HoleType::Simple) out.diameter = diameter;
  // For a blind hole the drill point switch decides, overriding the tip a tapped preset brings. A
  // through hole keeps what the preset had.
  if (depth) out.tip_angle = drill_point ? std::optional<double>(hp::DRILL_POINT) : std::nullopt;
  if (seat_size && kind == HoleType::Counterbore) out.counterbore = *seat_size;
  // Here the second seat value is an angle in degrees, while the spec holds radians. For a
  // counterbore it is a depth.
  if (seat_size && kind == HoleType::Countersink)
    out.countersink = std::pair{seat_size->first, seat_size->second * form::RADIANS_PER_DEGREE};
  // The depth asked for is the thread's length on a tapped hole and the hole's own depth
  // otherwise. Inserts are left out because their depth comes from the insert.
  if (depth && kind != HoleType::Insert) {
    double extra = 0.0;
    if (made && made->thread) {
      // The extra drilling depth is taken from the preset and converted. With 0.5 in of thread at
      // 20 per inch the preset has 16.51 mm of hole for 12.7 mm of thread, so extra is 0.15 in and
      // the hole becomes 0.65 in deep.
      extra = (blind_depth(*made).value_or(0.0) - (*made->thread)[2]) / f;
      (*out.thread)[2] = *depth;
    }
    out.depth = HoleDepth::Blind{*depth + extra};
  }
  return out;
}

// Works backwards from the numbers in a spec to the table row they match, trying metric before
// inch. Clearance and insert holes have nothing in the spec to tell them apart, so they come back
// as Simple with their own diameter. A thread or seat that matches no row leaves the kind Simple
// too.
HoleSettings HoleSettings::of(const HoleSpec& spec, fk::LengthUnit unit) {
  const double f = fk::mm_per_unit(unit);
  HoleSettings s;
  s.kind = HoleType::Simple;
  s.standard = Standard::IsoMetric;
  s.size = 2;
  s.fit = hp::Fit::Normal;
  s.units = unit;
  const auto metric = hp::metric_holes();

  // Threaded holes are recognised by their major diameter, since the drilled diameter depends on
  // the pitch.
  if (spec.thread) {
    const double major = (*spec.thread)[1] * f;
    bool found = false;
    for (std::size_t i = 0; i < metric.size() && !found; ++i)
      if (near(metric[i].nominal, major)) {
        s.standard = Standard::IsoMetric;
        s.size = i;
        found = true;
      }
    for (std::size_t i = 0; i < INCH_SIZES.size() && !found; ++i) {
      const auto screw = hp::inch_screw(INCH_SIZES[i]);
      if (screw && near((*screw)->major, major)) {
        s.standard = Standard::AnsiInch;
        s.size = i;
        found = true;
      }
    }
    if (found) {
      s.kind = HoleType::Tapped;
      // The first listed metric pitch counts as the coarse one.
      const double coarse = s.standard == Standard::IsoMetric
                                ? hp::pitches(metric[s.size].nominal).front()
                                : 25.4 / (*hp::inch_screw(INCH_SIZES[s.size]))->unc_tpi;
      const double pitch = (*spec.thread)[0] * f;
      // The pitch is stored only when it differs from the coarse one, so an empty pitch keeps
      // meaning "standard".
      if (!near(pitch, coarse)) s.pitch = pitch;
    }
  } else if (spec.counterbore || spec.countersink) {
    // Seated holes are recognised by the clearance diameter. The first match ends the search, so
    // smaller indices, and within a row lower fit numbers, win a tie.
    const double diameter = spec.diameter * f;
    bool found = false;
    for (std::size_t i = 0; i < metric.size() && !found; ++i)
      for (std::size_t fit = 0; fit < 3 && !found; ++fit)
        if (near(metric[i].clearance[fit], diameter)) {
          s.standard = Standard::IsoMetric;
          s.size = i;
          s.fit = static_cast<hp::Fit>(fit);
          found = true;
        }
    for (std::size_t i = 0; i < INCH_SIZES.size() && !found; ++i) {
      const auto screw = hp::inch_screw(INCH_SIZES[i]);
      if (!screw) continue;
      if (near((*screw)->close, diameter) || near((*screw)->normal, diameter)) {
        s.standard = Standard::AnsiInch;
        s.size = i;
        // Close is tested first, so it wins if both fits match.
        s.fit = near((*screw)->close, diameter) ? hp::Fit::Close : hp::Fit::Normal;
        found = true;
      }
    }
    if (found) s.kind = spec.counterbore ? HoleType::Counterbore : HoleType::Countersink;
  }
  if (s.kind != HoleType::Tapped) s.pitch.reset();

  // A blind threaded hole gives back its thread length, not its drilled depth, because spec() adds
  // the extra depth again.
  if (const auto blind = blind_depth(spec)) s.depth = spec.thread ? (*spec.thread)[2] : *blind;
  // Kinds matched to a table row get their diameter from that row; 5.0 merely fills the field.
  s.diameter = s.kind == HoleType::Simple ? spec.diameter : 5.0;
  s.drill_point = spec.tip_angle.has_value();

  // Rebuilds the preset in millimetres and compares its seat with the stored one. Only a seat that
  // differs is kept as seat_size, so a standard seat goes on following the table when the size is
  // changed.
  if (s.kind != HoleType::Simple && (spec.counterbore || spec.countersink)) {
    HoleSettings in_mm = s;
    in_mm.units = fk::LengthUnit::Millimeter;
    if (in_mm.depth) *in_mm.depth *= f;
    in_mm.seat_size.reset();
    const auto preset_spec = in_mm.spec();
    if (spec.counterbore) {
      const auto [d, depth] = *spec.counterbore;
      const bool same = preset_spec.counterbore && near(preset_spec.counterbore->first, d * f) &&
                        near(preset_spec.counterbore->second, depth * f);
      if (!same) s.seat_size = std::pair{d, depth};
    } else {
      const double d = spec.countersink->first;
      // seat_size holds the angle in degrees, as spec() expects, so the comparison is made in
      // degrees as well.
      const double degrees = spec.countersink->second / form::RADIANS_PER_DEGREE;
      const bool same = preset_spec.countersink && near(preset_spec.countersink->first, d * f) &&
                        near(preset_spec.countersink->second / form::RADIANS_PER_DEGREE, degrees);
      if (!same) s.seat_size = std::pair{d, degrees};
    }
  }
  return s;
}

namespace {

// The features removed in turn; the first refusal stops there.
std::expected<void, std::string> remove_each(ombric_part::part::Part& part, const std::vector<std::uint64_t>& ids) {
  // Features removed before a refusal stay removed.
  for (const std::uint64_t id : ids)
    if (auto removed = part.remove(id); !removed) return removed;
  return {};
}

}  // namespace

// A thread belongs to the hole if either of the two faces meeting at its edge was made by the
// hole. The ids come in feature list order.
std::vector<std::uint64_t> threads_of(const ombric_part::part::Part& part, std::uint64_t hole) {
  std::vector<std::uint64_t> ids;
  for (const auto& feature : part.state.features) {
    const auto* thread = feature.kind.as<fk::FeatureKind::ModelledThread>();
    if (thread == nullptr) continue;
    const auto& faces = thread->edge.faces;
    if (faces[0].feature == hole || faces[1].feature == hole) ids.push_back(feature.id);
  }
  return ids;
}

// One face made by the hole is enough for a teardrop to count as its own.
std::vector<std::uint64_t> teardrops_of(const ombric_part::part::Part& part, std::uint64_t hole) {
  std::vector<std::uint64_t> ids;
  for (const auto& feature : part.state.features) {
    const auto* teardrop = feature.kind.as<fk::FeatureKind::Teardrop>();
    if (teardrop == nullptr) continue;
    if (std::ranges::any_of(teardrop->faces, [hole](const fk::FaceRef& face) { return face.feature == hole; }))
      ids.push_back(feature.id);
  }
  return ids;
}

// Switching off removes every thread found on the hole. Switching on does nothing if there already
// is one; otherwise it looks up the drilled face, finds the rims there and adds one thread per
// rim.
std::expected<void, std::string> set_threads(ombric_part::part::Part& part, std::uint64_t hole, bool on) {
  const auto present = threads_of(part, hole);
  if (!on) return remove_each(part, present);
  if (!present.empty()) return {};
  (void)part.rebuild();

  // The face the hole is drilled into, and the hole's diameter.
  std::optional<fk::FaceRef> drilled;
  // Also serves below as the largest distance between two pieces of one rim.
  double diameter = 0.0;
  for (const auto& feature : part.state.features) {
    if (feature.id != hole) continue;
    if (const auto* clicked = feature.kind.as<fk::FeatureKind::Hole>()) {
      if (const auto* face = std::get_if<fk::Placement::Face>(&clicked->placement.kind)) drilled = face->face;
      diameter = clicked->spec.diameter;
    } else if (const auto* sketched = feature.kind.as<fk::FeatureKind::SketchHole>()) {
      diameter = sketched->spec.diameter;
      for (const auto& other : part.state.features) {
        if (other.id != sketched->sketch) continue;
        if (const auto* sketch = other.kind.as<fk::FeatureKind::Sketch>())
          if (const auto* face = std::get_if<fk::Placement::Face>(&sketch->placement.kind)) drilled = face->face;
        break;
      }
    }
    break;
  }
  // Also reached when the id names no hole, or when the hole starts from a plane that is not a
  // face.
  if (!drilled) return std::unexpected(std::string("a modelled thread needs a hole drilled into a face"));

  std::vector<fk::EdgeRef> rims;
  if (!part.results.empty() && part.results.back().bodies) {
    const auto& bodies = *part.results.back().bodies;
    // Feature and tag alone identify the face here.
    const auto on_drilled = [&drilled](const fk::FaceRef& face) {
      return face.feature == drilled->feature && face.tag == drilled->tag;
    };
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      for (std::size_t e = 0; e < bodies[b].edges.size(); ++e) {
        auto edge = part.edge_ref(b, e);
        if (!edge) continue;
        const auto& [first, second] = edge->faces;
        // A rim is an edge between a face of the hole and the drilled face, in either order. Where
        // the hole comes out through another face, that edge is not counted.
        const bool rim = (first.feature == hole && on_drilled(second)) || (second.feature == hole && on_drilled(first));
        if (!rim) continue;
        // Pieces of one rim lie within a diameter of each other.
        const bool piece = edge->hint && std::ranges::any_of(rims, [&](const fk::EdgeRef& kept) {
          // Two points on one circle are at most a diameter apart, and the factor leaves room for
          // rounding: 5 mm allows 5.000005. The first piece stands for the rim. An edge without a
          // hint cannot be compared and is kept.
          return kept.hint && (*kept.hint - *edge->hint).length() <= diameter * 1.000001;
        });
        if (!piece) rims.push_back(std::move(*edge));
      }
    }
  }
  if (rims.empty()) return std::unexpected(std::string("the hole has no rim to start a thread at"));
  // The search above holds a reference into part.results, so all rims are gathered before the
  // first thread changes the part. Threads added before a refusal stay in place.
  for (auto& edge : rims) {
    fk::FeatureKind::ModelledThread thread;
    thread.edge = std::move(edge);
    thread.chamfer = true;
    if (auto added = part.add_bound("Thread", std::move(thread), {}); !added)
      return std::unexpected(std::move(added.error()));
  }
  return {};
}

// Follows the same pattern as set_threads. The angle is used only when a teardrop is created, so
// one already there has to be switched off and on again to take a new angle.
std::expected<void, std::string> set_teardrop_for(ombric_part::part::Part& part, std::uint64_t hole, bool on,
                                                  std::optional<double> angle) {
  const auto present = teardrops_of(part, hole);
  if (!on) return remove_each(part, present);
  if (!present.empty()) return {};
  (void)part.rebuild();
  ombric_part::print_check::PrintOptions options;
  options.build_direction = {0.0, 0.0, 1.0};
  options.nozzle = 0.4;
  // In radians; without an angle it is 45°.
  options.overhang = angle.value_or(std::numbers::pi / 4.0);
  options.safe_hole_diameter = 6.0;
  // Nothing comes back when the hole offers no sideways face to work on, which is reported as an
  // error rather than ignored.
  auto teardrop = part.teardrop_for_printing(hole, options);
  if (!teardrop)
    return std::unexpected(std::string("no hole lies sideways (with +Z up): a teardrop is only for sideways holes"));
  if (auto added = part.add_bound("Teardrop", std::move(*teardrop), {}); !added)
    return std::unexpected(std::move(added.error()));
  return {};
}

// The spec's lengths are in the given unit. A thread is described by its designation alone; other
// holes get diameter, then depth or THRU, then the seat if there is one.
std::string callout(const HoleSpec& spec, fk::LengthUnit unit) {
  const double f = fk::mm_per_unit(unit);
  if (spec.thread) {
    const auto& [pitch, major, length] = *spec.thread;
    // Major diameter and pitch are converted to millimetres, while the length stays in the
    // caller's unit. A length above 0 marks the hole as blind.
    return ombric_part::callout::designation_in(length > 0.0, major * f, pitch * f, length);
  }
  const auto units = static_cast<std::uint8_t>(unit);
  // The sign for "about" goes in front when the shown text is a rounded form of the value.
  const auto diameter = [units](double v) {
    const auto said = form::said_length(units, v);
    return std::string(said.approximate ? "\u2248\u2300" : "\u2300") + said.text;
  };
  const auto depth = [units](const std::optional<double>& v) {
    if (!v) return std::string("THRU");
    const auto said = form::said_length(units, *v);
    return std::string(said.approximate ? "\u21a7\u2248" : "\u21a7") + said.text;
  };
  std::string text = diameter(spec.diameter) + " " + depth(blind_depth(spec));
  if (spec.counterbore) {
    // A counterbore has a depth, so the THRU branch is not reached here.
    text += " \u2334 " + diameter(spec.counterbore->first) + " " + depth(spec.counterbore->second);
  } else if (spec.countersink) {
    namespace ef = ombric_expr::format;
    // The stored angle is in radians and is shown in degrees.
    text += " \u2335 " + diameter(spec.countersink->first) + " \u00d7 " +
            ef::fmt(ef::Kind::Angle, ef::CALLOUT_STYLE, units, spec.countersink->second / form::RADIANS_PER_DEGREE);
  }
  return text;
}

}  // namespace ombric_core::hole
