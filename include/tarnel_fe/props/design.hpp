// The inspector's rows and panels of the open part design: a parameter's row and panel, the configurations
// section, and the cached panel of the one selected thing with the builders its panels share (colours,
// the lost panel, popups, measurement rows, the size row, the sketch section). Pure reads of the part and
// the state; only the panel's cache in the card's memory is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "ombric_part/measure.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part/rgb.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::props::design {

// The row of the part's parameter `name` with its value.
Row::Param param_row(const ombric_part::part::Part& part, const state::AppState& app, std::string_view name,
                     const ombric_part::params::QuantityResult& value, bool highlight, KeyMark mark);
// The panel of one picked parameter; none when the part (with the open sketch's pending edits) has none
// of that name.
std::optional<Panel> parameter(const ombric_part::part::Part& part, const state::AppState& app,
                               std::string_view name);
// "Configurations": Default, each configuration in name order, the "+" entry; a count and "Design table".
Section configurations(const ombric_part::part::Part& part, const state::AppState& app);

// The part as the open sketch's pending parameter edits would leave it; none while nothing is pending.
std::shared_ptr<const ombric_part::part::Part> with_param_edits(const state::AppState& app);

// ---- the design panel ----

// The panel of the one selected thing of the front part design (a face, an edge, a feature or its plane, a
// finished sketch, a region, a body), kept in `mem.design_panel` with its key and handed out again while the
// key holds; none for anything else, and the cache is then left as it was.
std::optional<Panel> panel(const state::AppState& app, Mem& mem);

// The swatch colours: the six theme colours, ten named colours and the materials' looks, no colour twice.
std::vector<std::pair<std::string, ombric_part::part::Rgb>> colours();
// A subject the last rebuild lost: "Not in the model after the last rebuild", the chip "Lost".
Panel lost(std::string_view icon, std::string title);
// A popup row; its text is "Custom" when nothing (or an index past the options) is chosen.
Row popup(std::string label, std::vector<std::string> options, std::optional<std::size_t> selected,
          std::vector<Act> acts);
// The measurement's values of those labels, in their order, in the readout decimals of the unit.
std::vector<Row> rows(const ombric_part::measure::Measurement& measurement, std::span<const std::string_view> labels,
                      std::string_view unit);
// "Size": the values joined by " × ".
Row dims(std::span<const double> values, std::string_view unit);
// "Sketch": what a finished sketch lies on and holds.
Section sketch_section(const sketch::props::Finished& finished);

// A face and an edge picked on a body, and a body.
Panel face(const engine::design::DesignDoc& design, const ombric_part::feature::FaceRef& ref);
Panel edge(const ombric_part::part::Part& part, const ombric_part::feature::EdgeRef& ref);
Panel body(const engine::design::DesignDoc& design, const ombric_part::feature::BodyKey& key, std::string_view tab);

// ---- broken features, repair and the feature panel ----

// Why the last rebuild left the feature broken: the broken feature it uses, a sketch's name and why it does
// not solve, or its own message in plain words; none for a feature that is not broken or not in the design.
std::optional<std::string> broken_why(const engine::design::DesignDoc& design, std::uint64_t feature);
// A fix offered for a sketch that does not solve: what it does and its note.
struct FixLine {
  std::string label;
  std::optional<std::string> note;
};
// "Fix": one item per fix in order, each sending `FixSketch` with its position; none without fixes.
std::optional<Section> fix_section(std::uint64_t sketch, std::span<const FixLine> fixes);
// "Broken" with the sentence of `broken_why`, then a sketch's "Fix"; each only when it has something.
std::vector<Section> broken_sections(const engine::design::DesignDoc& design, std::uint64_t feature);
// "Repair" over the feature's reference rows: what was found again or set, then each reference waiting for a
// choice with its likeliest face or its ways out, marked as the open Repair stands; none when nothing waits.
std::optional<Section> repair_section(const engine::design::DesignDoc& design, std::uint64_t feature,
                                      std::span<const state::repair::Row> rows,
                                      const state::repair::Repairing* repairing);
// The panel of one feature of the front design: its state chip, Check, Broken, Repair, Fix, Feature, and a
// hole's Hole and Positions; none when the design has no such feature.
std::optional<Panel> feature(const state::AppState& app, std::uint64_t feature,
                             const state::repair::Repairing* repairing);

}  // namespace tarnel_fe::props::design
