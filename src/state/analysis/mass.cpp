// The readouts Inspect turns on: mass and centre of gravity, the measurement of the last picks, parts that are
// copies of each other, and parts that overlap. Each is kept in the findings until the design lands again.
#include <algorithm>
#include <cmath>

#include "ombric_part/measure/interference.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/analysis/materials.hpp"

namespace tarnel_fe::state::analysis {

namespace {

using ombric_part::feature::BodyKey;

// Decimals of the display unit: mm 2, cm 3, m 5, in 4.
std::uint32_t density_decimals(ombric_part::feature::LengthUnit display) {
  static constexpr std::uint32_t kDecimals[] = {2, 3, 5, 4};
  const auto code = static_cast<std::uint8_t>(display);
  // A unit code outside the table gets two decimals, as millimetres do.
  return code < 4 ? kDecimals[code] : 2;
}

}  // namespace

// Undoes the scaling of `material()`: the stored density is grams per cubic design unit. PLA in an
// inch design is stored as about 20.32, and 20.32 * 1000 / 16387.064 gives back 1.24 g/cm³. The
// number of decimals follows the display unit, not `unit`.
std::string material_words(const ombric_part::parts::Material& material, ombric_part::feature::LengthUnit unit) {
  const double d = material.density * 1000.0 / cubic_factor(unit);
  std::uint32_t decimals = density_decimals(design::display_unit());
  // A density that would round to zero gets enough decimals for two significant digits, at most
  // 12. For 0.0004 at two decimals, 0.0004 * 100 = 0.04 is under 0.5; the floor of its log10 is
  // -4, so 1 + 4 = 5 decimals are used. The tests for zero and for finite values keep log10 away
  // from input it can't turn into a digit count.
  if (d != 0 && std::isfinite(d) && std::fabs(d) * std::pow(10.0, decimals) < 0.5) {
    const double wanted = std::min(1.0 - std::floor(std::log10(std::fabs(d))), 12.0);
    decimals = std::max(decimals, static_cast<std::uint32_t>(wanted));
  }
  return material.name + " " + props::expr::trimmed(decimals, d) + " g/cm\u00b3";
}

// Measures the picked parts, or all of them when none is picked, and files the result under that
// list of picks, so a different pick measures anew. Returns nothing when there is no design or no
// part to measure, and stores nothing then.
std::optional<Mass> mass(AppState& state) {
  // 1.
  const auto picked = picked_parts(state);
  if (auto held = found(state)->mass; held && held->first == picked) return std::move(held->second);
  // 2.
  const auto* dd = design::design(state);
  if (dd == nullptr) return std::nullopt;
  const auto& part = dd->part();
  const auto all = part.parts();
  std::vector<const ombric_part::parts::PartInfo*> measured_parts;
  for (const auto& info : all) {
    // The pointers refer to elements of `all`, so `all` has to stay alive and unchanged while
    // `measured_parts` is in use.
    if (picked.empty() || std::ranges::find(picked, info.key) != picked.end()) measured_parts.push_back(&info);
  }
  if (measured_parts.empty()) return std::nullopt;
  // 3.
  const auto unit = part.state.meta.units;
  double volume = 0;
  double grams = 0;
  std::vector<std::string> names;
  std::vector<std::string> bare;
  std::vector<std::string> words;
  struct Weighed {
    double volume;
    double mass;
    cadkernel::math::Vec3 centre;
  };
  std::vector<Weighed> weighed;
  for (const auto* info : measured_parts) {
    names.push_back(info->name);
    const auto material = part.part_material(info->key);
    if (material) {
      words.push_back(material_words(*material, unit));
    } else {
      bare.push_back(info->name);
    }
    const auto* body = part.part_body(info->key);
    // A part without a body still counts in the title and the material line, but adds nothing to
    // volume, mass or centre.
    if (body == nullptr) continue;
    // The part stores grams per cubic design unit; the mass query takes grams per cm³.
    const double per_cm3 = material ? material->density * 1000.0 / cubic_factor(unit) : 0.0;
    // A part without a material is queried at density 0: its volume and centre are still needed
    // for the weighting by volume below.
    const auto props = ombric_part::query::PartMass::of(*body, per_cm3, part.state.meta.units);
    weighed.push_back({props.volume, props.mass, props.centre});
    // 4-5.
    volume += props.volume;
    grams += props.mass;
  }
  // 6.
  const bool by_mass = bare.empty();
  // The centre is the weighted mean of the part centres. Weights are grams only if every measured
  // part has a material; a single bare part switches all of them to volume, so the two are never
  // mixed. With 10 g at x = 0 and 30 g at x = 40, the moment is 1200, the total 40 and the centre
  // x = 30.
  std::array<double, 3> moment{};
  double total = 0;
  for (const auto& w : weighed) {
    const double weight = by_mass ? w.mass : w.volume;
    moment[0] += weight * w.centre.x;
    moment[1] += weight * w.centre.y;
    moment[2] += weight * w.centre.z;
    total += weight;
  }
  // The tiny floor keeps the division defined: with no bodies both moment and total are 0, and the
  // centre comes out as the origin instead of NaN.
  total = std::max(total, 2.2250738585072014e-308);
  Mass out;
  // Cubic design units become mm³ and then cm³: 2 cubic inches are 2 * 16387.064 / 1000, about
  // 32.77 cm³.
  out.volume = volume * cubic_factor(unit) / 1000.0;
  // Left unset as soon as one part lacks a material, since a sum over the others would pass for
  // the whole.
  if (by_mass) out.mass = grams;
  out.centre = {moment[0] / total, moment[1] / total, moment[2] / total};
  // 7.
  if (measured_parts.size() == 1) {
    out.title = names[0];
  } else if (!picked.empty()) {
    out.title = listed(names, names.size());
  } else {
    out.title = "All " + std::to_string(all.size()) + " parts";
  }
  // 8.
  if (!bare.empty()) {
    out.line = "Set a material to see mass \u00b7 " + listed(bare, bare.size()) +
               (bare.size() == 1 ? " has none" : " have none") + " \u00b7 a part's Material, in its card";
  } else {
    // `unique` drops only equal neighbours, so the sort must come first. Steel, PLA, Steel then
    // reads as PLA and Steel, once each.
    std::ranges::sort(words);
    words.erase(std::unique(words.begin(), words.end()), words.end());
    out.line = "At ";
    for (std::size_t i = 0; i < words.size(); ++i) out.line += (i > 0 ? ", " : "") + words[i];
  }
  // 9.
  found(state)->mass = std::pair{picked, out};
  return out;
}

// Worked out on each call and not stored. The outer optional is empty when Measure is off or
// nothing is picked; the inner error is the reason a measurement failed. Selected items that are
// not picks, such as planes, are passed over.
std::optional<std::expected<ombric_core::measure::Readout, std::string>> measured(const AppState& state) {
  const auto* doc = state.front_doc();
  const auto* dd = design::design(state);
  if (doc == nullptr || dd == nullptr || !inspect_on(state, "Measure")) return std::nullopt;
  std::vector<ombric_core::selection::Pick> picks;
  for (const auto& item : doc->selection) {
    if (const auto* p = std::get_if<document::Item::Pick>(&item.value)) picks.push_back(p->pick);
  }
  if (picks.empty()) return std::nullopt;
  // Keeps the last two picks in the order they were made: of five, those at index 3 and 4; one or
  // two are used as they are.
  const std::size_t from = picks.size() > 2 ? picks.size() - 2 : 0;
  return ombric_core::measure::part(dd->part(), std::span(picks).subspan(from));
}

// An empty list is stored like any other, so a design without copies is searched once. A missing
// design returns an empty list that is not stored.
std::vector<std::string> twins(AppState& state) {
  if (auto held = found(state)->twins) return std::move(*held);
  const auto* dd = design::design(state);
  if (dd == nullptr) return {};
  const auto& part = dd->part();
  std::vector<std::string> out;
  for (const auto& info : part.parts()) {
    // `first` names the other part and `second` tells a mirror image from the same shape.
    const auto twin = part.twin_of(info.key.feature, info.key.index);
    if (!twin) continue;
    out.push_back("**" + info.name + "** is a copy of **" + part.part_name(twin->first) + "** \u00b7 " +
                  (twin->second ? "its mirror image: another part, of the other hand"
                                : "the same shape: it counts once in a bill of materials"));
  }
  found(state)->twins = out;
  return out;
}

// A failed check is stored as its text, so it isn't repeated on each call. No design gives an
// empty list, which is not stored.
std::variant<std::vector<Overlap>, std::string> overlaps(AppState& state) {
  if (auto held = found(state)->overlaps) return std::move(*held);
  const auto* dd = design::design(state);
  if (dd == nullptr) return std::vector<Overlap>{};
  const auto& part = dd->part();
  std::variant<std::vector<Overlap>, std::string> out;
  if (auto made = part.interference()) {
    const double factor = cubic_factor(part.state.meta.units);
    std::vector<Overlap> list;
    list.reserve(made->size());
    for (const auto& hit : *made) {
      // Volumes leave here in mm³ whatever the design unit: 0.5 cm³ becomes 500.
      list.push_back({part.part_name(hit.first), part.part_name(hit.second), hit.volume * factor});
    }
    out = std::move(list);
  } else {
    out = made.error();
  }
  found(state)->overlaps = out;
  return out;
}

}  // namespace tarnel_fe::state::analysis
