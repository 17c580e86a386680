// The parameter table: drive counts with their cache and sentence, the listed entries, and the plus line.
#include "tarnel_fe/props/table.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/casemap.hpp"
#include "base/white_space.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "fields/look.hpp"

namespace tarnel_fe::props::table {

namespace look = fields::look;

namespace {

constexpr theme::TypeStyle TB_PLUS_LABEL{13, 16, 400, theme::Face::Sans};

// Compares bit patterns, not values, so a NaN matches itself and does not force a recount on each
// call, while 0.0 and -0.0 count as different.
bool tb_same_bits(std::span<const double> a, std::span<const model::Param> params) {
  if (a.size() != params.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(params[i].value)) return false;
  return true;
}

}  // namespace

Drive Drive::of(const model::Model& model, std::string_view name) {
  return Drive{model.drives(name).size(), model.moved_by(name).size()};
}

// One feature and two parts read "drives 1 feature in 2 parts"; with no parts the tail is dropped,
// as in "drives 0 features".
std::string Drive::sentence(const Drive& drive) {
  std::string out = "drives " + std::to_string(drive.features) + (drive.features == 1 ? " feature" : " features");
  if (drive.parts == 0) return out;
  return out + " in " + std::to_string(drive.parts) + (drive.parts == 1 ? " part" : " parts");
}

// The counts are kept until the tab name, the number of features or the bits of a parameter value
// differ. They stand in the order of model.params, one for each, which lets listed pair them by
// index.
std::vector<Drive> drives(const model::Model& model, std::string_view tab_name, DrivesCache& cache) {
  const std::uint64_t rows = model.features.size();
  if (cache.name == tab_name && cache.feature_rows == rows && tb_same_bits(cache.values, model.params)) return cache.drives;
  cache.name.assign(tab_name);
  cache.values.clear();
  cache.values.reserve(model.params.size());
  for (const model::Param& p : model.params) cache.values.push_back(p.value);
  cache.feature_rows = rows;
  cache.drives.clear();
  cache.drives.reserve(model.params.size());
  for (const model::Param& p : model.params) cache.drives.push_back(Drive::of(model, p.name));
  return cache.drives;
}

Table listed(std::span<const model::Param> params, std::span<const Drive> drives, std::string_view filter,
             std::optional<std::size_t> focus) {
  // The last member is the count before filtering, so it can be larger than the number of rows.
  Table table{focus, {}, params.size()};
  // A filter of spaces alone trims to nothing and hides no row; otherwise it matches anywhere in
  // the name, whatever the case.
  const std::string wanted = base::lower(base::trim(filter));
  for (std::size_t i = 0; i < params.size(); ++i) {
    const model::Param& p = params[i];
    if (!wanted.empty() && base::lower(p.name).find(wanted) == std::string::npos) continue;
    const Drive drive = i < drives.size() ? drives[i] : Drive{};
    // The index is the place in params, not in the filtered rows: with parameter 0 hidden, the
    // first row carries 1.
    table.rows.push_back(TRow{param_spec(params, i, Drive::sentence(drive)), p.name, i, drive.features});
  }
  return table;
}

Table build(const state::AppState& app, Mem& mem, std::optional<std::size_t> focus) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return Table{focus, {}, 0};
  const std::vector<Drive> counts = drives(doc->model, doc->name, mem.drives);
  return listed(doc->model.params, counts, mem.table_filter, focus);
}

bool plus_row(theme::Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view label,
              const viewport::renderer::Palette& palette) {
  const float cy = (rect.y0 + rect.y1) / 2;
  const layout::Rect icon = look::square(rect.x0 + 8, cy, 12);
  painter.icon("t-plus", icon, look::ink(palette.accent), look::ink(palette.field_halo));
  const theme::Galley text = theme::galley(painter, label, TB_PLUS_LABEL, look::ink(palette.accent));
  const float tx = rect.x0 + 19;
  text.paint(painter, {tx, cy - text.size[1] / 2});
  // The hit box joins the icon and the label, so the gap between them takes clicks too.
  layout::Rect hit{icon.x0, std::min(icon.y0, cy - text.size[1] / 2), std::max(icon.x1, tx + text.size[0]),
                   std::max(icon.y1, cy + text.size[1] / 2)};
  if (ImGuiContext* ctx = ImGui::GetCurrentContext(); ctx != nullptr && ctx->CurrentWindow != nullptr) {
    // The box is cut to the window's visible part, so a row scrolled partly out of view takes no
    // pointer there.
    const ImRect clip = ctx->CurrentWindow->ClipRect;
    hit = {std::max(hit.x0, clip.Min.x), std::max(hit.y0, clip.Min.y), std::min(hit.x1, clip.Max.x),
           std::min(hit.y1, clip.Max.y)};
  }
  // Nothing of the row is visible: it returns before interact registers an item with an empty box.
  if (hit.x1 <= hit.x0 || hit.y1 <= hit.y0) return false;
  const chrome::controls::Response r = chrome::controls::interact(hit, id);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  bool activated = false;
  // ImGui uses id 0 for "no item", so without the first test a row with id 0 would answer the keys
  // whenever nothing has focus.
  if (r.id != 0 && ImGui::GetFocusID() == r.id)
    activated = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space)) ||
                ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  return r.clicked || activated;
}

}  // namespace tarnel_fe::props::table
