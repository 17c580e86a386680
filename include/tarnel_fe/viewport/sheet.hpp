// The drawing sheet in the canvas: paper with frame, zones and centring marks; the views' edges, hidden
// edges and circles with centre lines; linear dimensions; callouts of repeated holes; the title block with
// the projection symbol; and the pill that frames and zooms the sheet. Geometry is in paper millimetres
// (y up); the canvas supplies the mapping to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::sheet {

using renderer::V2;

// Paper millimetres to the screen: the canvas rectangle, the paper point at its centre and pixels per mm.
struct PaperMap {
  layout::Rect rect;
  V2 centre{};
  float scale = 1;

  V2 screen(V2 paper) const;
};

// A paper rectangle, millimetres: x0, y0 the bottom-left corner, x1, y1 the top-right.
struct PaperBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const PaperBox&, const PaperBox&) = default;
};

// What a chip of the pill asks the canvas to do.
struct PillAction {
  struct Fit {};
  struct ActualSize {};
  struct TitleBlock {};
  // Frame the view with this index.
  struct View {
    std::size_t index = 0;
  };
  struct Zoom {
    float factor = 1;
  };
  struct Nothing {};
  std::variant<Fit, ActualSize, TitleBlock, View, Zoom, Nothing> value = Nothing{};
};

// Pixels per paper millimetre at 100 % (96 pixels per inch).
inline constexpr float PX_PER_MM = 3.7795277f;
// The title block's paper rectangle on w × h paper.
PaperBox title_block_box(float w, float h);

// The box of a view's segment ends and circle extents on the paper, grown by 4 mm.
PaperBox view_bounds(const model::View2d& view);

// One line of drafting text of cap height `cap` (mm). Alignment: low byte 0 starts at the point, 1 centres,
// 2 ends there; high byte 2 puts the text's bottom on the point, anything else centres it. The diameter,
// counterbore, countersink and depth marks are stroked, not taken from the font.
void paper_text(renderer::Painter& painter, const PaperMap& map, V2 at, std::uint16_t alignment, std::string_view text,
                float cap, renderer::Rgba8 colour);
// Its width and height, pixels.
V2 paper_text_size(renderer::Painter& painter, const PaperMap& map, std::string_view text, float cap);

// A filled arrowhead with its tip at the point, 3 mm long and 1 mm wide; `direction` is a paper unit vector.
void arrowhead(renderer::Painter& painter, const PaperMap& map, V2 tip, V2 direction, renderer::Rgba8 colour);

// A callout of repeated holes: the leader from the circle to the elbow, the shoulder to `end`, and the text
// box (its left edge and vertical centre hold the text).
struct Callout {
  std::string text;
  V2 start{}, elbow{}, end{};
  PaperBox box;
};
// The callouts of every view with two or more circles, placed where they meet nothing.
std::vector<Callout> callouts(renderer::Painter& painter, const PaperMap& map, const model::Sheet& sheet);
// Strictly inside the frame 10 mm in from the paper's edges.
bool inside_frame(const PaperBox& box, float w, float h);
// "4× ⌀3.4 THRU".
std::string callout_text(std::size_t count, float diameter);

// First-angle unless a view named "Top" sits higher on the paper than the view named "Front".
bool third_angle(const model::Sheet& sheet);

// Paints the sheet; the document's selection and hovered item light up views.
void paint(renderer::Painter& painter, const PaperMap& map, const model::Sheet& sheet,
           const state::document::Document& document, const renderer::Palette& palette);

// "100 %": the canvas height over the visible paper height (mm) against 96 pixels per inch.
std::string zoom_readout(float canvas_height, float visible_mm);

// Paints the pill on the canvas inside the toolkit's current window and returns what a used chip asks for.
// The visible paper height is the camera's view height.
PillAction pill(renderer::Painter& painter, const layout::Rect& canvas, const nav::Camera& camera,
                const model::Sheet& sheet, bool fit_current, const renderer::Palette& palette);

}  // namespace tarnel_fe::viewport::sheet
