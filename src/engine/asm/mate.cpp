// The engine's rules by mate kind, the candidate list a draft steps through, how a draft's values go onto a
// mate, the ways out of a fight, and the words of picks, mate ends and measurements.
#include "tarnel_fe/engine/asm/mate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/fixed.hpp"

namespace tarnel_fe::engine::asm_::mate {

namespace am = ombric_assembly::model;
namespace pv = ombric_assembly::preview;
namespace rs = ombric_assembly::resolve;
using ombric_part::interface::Connector;
using K = am::MateKind;

am::ConnRef Pick::end() const { return am::ConnRef::adhoc(path, am::Target::Adhoc{reference}); }

// A kind outside this list makes shaped leave the mate's own value alone.
bool takes_value(K kind) {
  switch (kind) {
    case K::Distance:
    case K::Angle:
    case K::Tangent:
    case K::Gear:
    case K::RackPinion:
    case K::Screw:
    case K::LinearCoupler:
    case K::ProfileCentre:
    case K::Cam:
    case K::Fastened:
    case K::Revolute:
    case K::Planar:
    case K::Ball:
      return true;
    default:
      return false;
  }
}

std::string_view title(K kind) { return am::info(kind).title; }

// Entries and names run in step, and each entry holds the index of its candidate. The cycle wraps:
// with 3 candidates, cycle 7 picks index 1. With no candidates chosen keeps its default, so
// callers check for that first.
CandidateList new_list(std::span<const ombric_assembly::readings::Reading> candidates, std::uint64_t cycle) {
  CandidateList out;
  out.entries.reserve(candidates.size());
  out.names.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    out.entries.emplace_back(i);
    out.names.push_back(candidates[i].label);
  }
  if (!candidates.empty()) out.chosen = cycle % candidates.size();
  return out;
}

// Like new_list, but cycle 0 lands on the kind the mate already has. Example: with that kind at
// index 2 of 4 entries, cycle 3 gives (2 + 3) % 4 = 1.
CandidateList edited_list(std::span<const ombric_assembly::readings::Reading> candidates, K edited,
                          std::uint64_t cycle) {
  CandidateList out;
  const bool had = std::ranges::any_of(candidates, [edited](const auto& c) { return c.kind == edited; });
  if (!had) {
    const auto& row = am::info(edited);
    // An empty entry stands for the mate as it is, when its kind is not among the candidates. It
    // also keeps the list from being empty when there are no candidates.
    out.entries.emplace_back(std::nullopt);
    out.names.push_back(std::string(row.title) + " \xC2\xB7 " + std::string(row.motion.value_or("")));
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    out.entries.emplace_back(i);
    out.names.push_back(candidates[i].label);
  }
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    const auto& entry = out.entries[i];
    // Stops at the first match; the empty entry, when there is one, sits at index 0 and wins.
    if (!entry || candidates[*entry].kind == edited) {
      start = i;
      break;
    }
  }
  const std::uint64_t count = std::max<std::uint64_t>(out.entries.size(), 1);
  // Both terms below the count, so the sum never wraps.
  out.chosen = (start % count + cycle % count) % count;
  return out;
}

// Writes the draft's values onto the mate and describes the result in the view. Which fields are
// touched depends on the mate's kind, so the kind must be final before this call.
void shaped(am::Mate& mate, const MateDraft& draft, MateView& view) {
  const K k = mate.kind;
  view.kind_title = std::string(title(k));
  if (k == K::Revolute) {
    view.angle_limits = true;
  } else if (k == K::Slider || k == K::Cylindrical) {
    view.angle_limits = false;
  } else {
    view.angle_limits.reset();
  }
  view.takes_value = takes_value(k);
  // Copied even when the draft has no value, which clears the mate's own. A caller editing an
  // existing mate must fill the draft first, as edited_mates does.
  if (view.takes_value) mate.value = draft.value;
  view.fastened = k == K::Fastened;
  if (view.fastened) {
    // Unlike value and range, an absent clocking leaves the mate's own in place.
    if (draft.clocking) mate.clocking = *draft.clocking;
    view.clocking = mate.clocking;
  } else {
    view.clocking.reset();
  }
  // An absent limit in the draft removes the mate's range.
  if (k == K::Revolute || k == K::Slider || k == K::Cylindrical) mate.range = draft.limits;
  view.value = draft.value;
}

// Works the preview out again for the chosen way. With neither way chosen the preview comes back
// unchanged; an empty result means the chosen way failed and there is nothing to stage.
std::optional<pv::Preview> way_out(const ombric_assembly::assembly::Assembly& base, rs::Library& library,
                                   WayOut way, pv::Preview preview) {
  std::expected<pv::Preview, std::string> again;
  if (way == WayOut::Replace) {
    again = pv::preview_replace(base, library, preview);
  } else if (way == WayOut::Driven) {
    again = pv::preview_driven(base, library, preview);
  } else {
    return preview;
  }
  if (!again) return std::nullopt;
  return std::move(*again);
}

// Doubles the radius and trims the decimals: radius 3.125 gives 6.25, and radius 2.5 goes from
// 5.00 to 5.
std::string diameter_text(double radius) {
  std::string text = base::fixed(2.0 * radius, 2);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A tiny negative radius can round to -0.00, which the trimming leaves as -0.
  if (text == "-0") text = "0";
  return text;
}

namespace {

const Connector* adhoc_of(const am::ConnRef& end) {
  const auto* adhoc = std::get_if<am::Target::Adhoc>(&end.target.kind);
  return adhoc == nullptr ? nullptr : &adhoc->connector;
}

}  // namespace

// The word comes from the stored reference, so it is known even if the shape can't be found.
// Anything but an ad hoc edge or vertex reads as Face, and a diameter is added only for a round
// shape.
std::string pick_words(const rs::Library& library, const rs::Resolved& resolved, const am::ConnRef& end) {
  const auto* connector = adhoc_of(end);
  std::string word = "Face";
  if (connector != nullptr && std::holds_alternative<Connector::Edge>(connector->kind)) word = "Edge";
  if (connector != nullptr && std::holds_alternative<Connector::Vertex>(connector->kind)) word = "Point";
  const auto shape = library.connector_shape(resolved, end);
  if (!shape) return word;
  if (const auto* round = std::get_if<rs::Shape::Round>(&shape->second.kind))
    return word + " \xE2\x8C\x80" + diameter_text(round->radius);
  return word;
}

std::string end_words(const rs::Resolved& resolved, const ombric_assembly::assembly::Assembly& assembly,
                      const rs::Library& library, const am::ConnRef& end) {
  return pick_words(library, resolved, end) + " \xC2\xB7 " + label_of(assembly.state.instances, assembly.anchor(end));
}

// An end whose shape is no longer found still names its part, so the user can tell where to pick
// again.
std::string edited_end_words(const rs::Resolved& resolved, const ombric_assembly::assembly::Assembly& assembly,
                             const rs::Library& library, const am::ConnRef& end) {
  if (!library.connector_shape(resolved, end))
    return "Lost \xC2\xB7 " + label_of(assembly.state.instances, assembly.anchor(end));
  return end_words(resolved, assembly, library, end);
}

// Swaps the leading occurrence name for the instance's label. With the name Bolt, "Bolt can turn"
// is relabelled, while "Bolts can turn" is refused because no space follows the name. A sentence
// that is only the name is refused too, which keeps the index below in bounds.
std::optional<std::string> relabelled(std::string_view sentence, std::uint64_t id, const rs::Resolved& resolved,
                                      std::span<const am::Instance> instances) {
  const std::uint64_t path[] = {id};
  const std::string display = resolved.occurrence_display(path);
  if (sentence.size() <= display.size() || !sentence.starts_with(display) || sentence[display.size()] != ' ')
    return std::nullopt;
  return label_of(instances, id) + std::string(sentence.substr(display.size()));
}

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

const ombric_part::measure::Row* first_row(const ombric_part::measure::Measurement& m, std::string_view label) {
  const auto at = std::ranges::find(m.rows, label, &ombric_part::measure::Row::label);
  return at == m.rows.end() ? nullptr : &*at;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> measure_rows(const ombric_part::measure::Measurement& measurement) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Centre distance wins when both rows are present, so at most one distance is shown.
  if (const auto* centre = first_row(measurement, "Centre distance")) {
    rows.emplace_back("Centre to centre", base::fixed(centre->value, 2) + " mm");
  } else if (const auto* distance = first_row(measurement, "Distance")) {
    rows.emplace_back("Distance", base::fixed(distance->value, 2) + " mm");
  }
  if (const auto* angle = first_row(measurement, "Angle")) {
    const double x = angle->value;
    // Folds the angle to the smaller one between two undirected axes: 2.5 rad becomes 0.6416 rad,
    // shown as 36.8 degrees. The abs covers a value slightly outside 0 to pi.
    std::string text = base::fixed(std::abs(std::min(x, std::numbers::pi - x)) * kDegreesPerRadian, 1) + "\xC2\xB0";
    if (measurement.parallel.value_or(false)) text = "parallel \xC2\xB7 " + text;
    rows.emplace_back("Axes", std::move(text));
  }
  return rows;
}

}  // namespace tarnel_fe::engine::asm_::mate
