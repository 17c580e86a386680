// Sketch file exchange: DXF and SVG drawings and pictures brought into the open sketch, the open (or
// picked) sketch written out as DXF or SVG in millimetres, the checked edit every front-end change of the
// open sketch goes through, named editor commands, and the sketch's pictures. GUI thread only; lengths of
// the open sketch are in the current unit (`ombric_core::sketch_mode::LENGTH`), files in millimetres.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/files/names.hpp"

namespace tarnel_fe::sketch::io {

using Kind = state::files::SketchFile;

// The file-name extension of each kind: "dxf", "svg", "png".
std::string_view extension(Kind kind);
// Millimetres per unit of the current length unit: 1, 10, 1000, 25.4.
double factor();
// The value rounded to the nearest of 1, 2, 2.5, 5 and 10 times the power of ten at or below it, by ratio,
// the earlier candidate on a tie.
double round_number(double value);

// One point of the working copy that a change added or moved, where the change put it.
struct Moved {
  std::uint64_t id = 0;
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const Moved&, const Moved&) = default;
};

// A change of the working copy of a sketch; its refusal sentence ends the edit.
using Change = std::function<std::expected<void, std::string>(ombric_sketch::model::Sketch&)>;

// The checked edit of the open sketch: cancels the gesture, applies the change to a copy, checks it against
// the linked geometry, re-anchors dimension labels and solves (100 iterations, tolerance 1e-7); with
// `put_back` the points the change added or moved go back where it put them. A changed sketch becomes the
// editor's as one undo step; the report is the solve's. A refusal (the change's, the check's or the
// solver's sentence) leaves sketch, history and report as they were.
std::expected<void, std::string> transact(ombric_sketch::editor::Editor& editor, const Change& change, bool put_back);
// The points of `after` that `before` lacks or held elsewhere, in `after`'s order.
std::vector<Moved> moved_points(const ombric_sketch::model::Sketch& before, const ombric_sketch::model::Sketch& after);

// Scales the entities (ids that are not entities are skipped) about the origin: their points once each, a
// circle's radius, an ellipse's minor radius and a text's height. A factor that is not finite changes
// nothing.
void scale(ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> entities, double factor);

// The sketch an export writes: the open one with the front tab's sketch name, else a sketch feature that is
// the front tab's one pick; "Open a sketch, or pick one in the tree" otherwise.
std::expected<std::pair<std::string, const ombric_sketch::model::Sketch*>, std::string> exported(
    const state::AppState& app);
// The export of `exported` in millimetres as DXF (or SVG for that kind): its file name (the sketch name made
// safe for a file name, a full stop, the extension) and text.
std::expected<std::pair<std::string, std::string>, std::string> export_(const state::AppState& app, Kind kind);

// The file name messages show for a path: its last component when that is an ordinary name (bytes that are
// not UTF-8 replaced), else empty.
std::string shown_name(std::string_view path);
// "Inserted {file} · {n} curves", with " · {total} skipped ({names})" when the import skipped something.
std::string inserted_note(std::string_view file, std::size_t curves,
                          const std::vector<std::pair<std::string, std::uint64_t>>& skipped);
// Brings the file at the path into the open sketch, saying how it went (notices, toasts, the status note).
void insert(state::AppState& app, Kind kind, const std::string& path);

// Carries out one editor command on the open sketch under the step name; a message the command left is the
// notice "{name} · {message}" and names no step.
void run(state::AppState& app, const ombric_sketch::editor::host::Command& command, std::string name);

// One reference picture of the open sketch.
struct PictureRow {
  std::string name;
  std::uint64_t id = 0;
  double opacity = 0.0;

  friend bool operator==(const PictureRow&, const PictureRow&) = default;
};
// The open sketch's pictures in the editor's order, named by the last component of their key.
std::vector<PictureRow> pictures(const state::AppState& app);

}  // namespace tarnel_fe::sketch::io
