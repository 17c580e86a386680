// The inspector's subject panels: which panel describes what the front tab looks at or has picked, and the
// panels of the light model (the document, a part, a feature row, a face, an edge, a standard plane), with
// the several-picks list and the assembly panels the dispatch builds itself. Pure reads of the state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/viewport/ref_plane.hpp"

namespace tarnel_fe::props::subjects {

using ombric_core::selection::item::Item;

// The panel that describes the front tab's mode, tools and selection; always a panel.
Panel subject(state::AppState& app, Mem& mem);
// One entry per item, in order, each re-picking its item.
Panel several(const state::AppState& app, std::span<const Item> items);
// The panel of the open document; `highlight` shows the light model's parameter table with `index` lit.
Panel document(const state::AppState& app, Mem& mem, bool highlight, std::size_t index);

// The Insert panel: the design being placed (its name and source path), the Insert sentence, the placed parts.
Panel insert(const std::optional<std::pair<std::string, std::string>>& design, std::string hint,
             std::vector<props::Item> placed);
// The assembly Measure panel's hint for the number of picks.
std::string_view measure_hint(std::size_t picks);

// A value field of a panel: its target, the field's key and label, the value and its kind; nothing else set.
Row value_row(state::document::Target target, std::string key, std::string label, double value, expr::Kind kind);

// ---- the light model's parts and feature rows ----

// `index` is a part of the tab's model.
Panel part(const state::document::Document& doc, std::size_t index);
// `row` is a feature row of the tab's model.
Panel feature(const state::document::Document& doc, std::size_t row);
// "Size" (the meshes' box, "mm") and "Volume" (cm³).
std::vector<Row> measure_rows(std::span<const model::geom::Mesh3* const> meshes);
// The row of one sketch dimension: its name being typed, its value plain, or "formula = value" / "(value)".
Row dimension_row(const sketch::props::Dimension& dimension, bool renaming, bool plain);

// ---- faces, edges and planes ----

// The facts of the triangles of one face tag of a mesh.
struct Face {
  double area = 0;
  double long_side = 0;
  double short_side = 0;
  std::array<float, 3> normal{};
  bool flat = true;

  // "Curved face", "End face", "Back face", "Front face", "Top face", "Bottom face".
  std::string name() const;
};
// Triangles with an index past the vertices, or without a face tag, are skipped.
Face face_of(const model::geom::Mesh3& mesh, std::uint32_t tag);
// The faces of the tags, in one pass over the mesh.
std::vector<Face> faces_of(const model::geom::Mesh3& mesh, std::span<const std::uint32_t> tags);
// "+Z" for a direction along an axis, else its three components in length digits.
std::string direction_text(const std::array<float, 3>& direction);
// The axis a normal points along most: 0 x, 1 y, 2 z, ties to the later axis.
std::size_t dominant(const std::array<float, 3>& normal);

// `part` is a part of the list.
Panel face_panel(std::span<const model::Part> parts, std::size_t part, std::uint32_t tag);
Panel edge_panel(std::span<const model::Part> parts, std::size_t part, std::uint32_t edge);
Panel plane_panel(viewport::scene::RefPlane plane);
// The part and edge id an edge pick on the light model names; none for anything else.
std::optional<std::pair<std::size_t, std::uint32_t>> edge_of(const model::Model& model, const Item& item);

// ---- the builders other subsystems give, each answering none until it lands ----

// The part design's panel of its one selected thing (kept in `mem.design_panel`).
std::optional<Panel> design_panel(const state::AppState& app, Mem& mem);
// The open sketch's panel, and the Inspect overlay's (always a panel).
std::optional<Panel> sketch_panel(const state::AppState& app);
std::optional<Panel> inspect_panel(state::AppState& app);
// The assembly's own panels: the Mate tool's, the document's, a placed part's, a mate's and several picks'.
std::optional<Panel> asm_panel(const state::AppState& app);
// The design an Insert is placing: its name and source path; the placed parts' entries.
std::optional<std::pair<std::string, std::string>> placing(const state::AppState& app);
std::vector<props::Item> placed_items(const state::AppState& app);
// What the assembly Measure switch measured: none, one sentence, or readout lines.
std::optional<std::vector<std::string>> asm_measured(const state::AppState& app);

}  // namespace tarnel_fe::props::subjects
