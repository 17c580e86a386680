// The software scene painter and the overlay marks of the 3D view: one triangle mesh of lit, back-to-front
// faces with feathered edges, highlights, the sketch grid and plane chips; value and name chips, the scrub
// card, manipulators, witnesses, the centre of gravity, the orbit pivot, the depth ruler, freedom plates and
// the plane offer cue. Everything paints through `Painter` in points, y down.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "ombric_core/tokens.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/colour.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::renderer {

using ombric_core::tokens::Rgba8;
using V2 = std::array<float, 2>;

// A colour before premultiplication, as the palette writes it.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(Colour, Colour) = default;
};
// Channels times alpha / 255, rounded.
Rgba8 premultiplied(Colour c);
// Back to straight channels (times 255 / alpha, rounded, at most 255); alpha 0 gives transparent black.
Colour straight(Rgba8 premultiplied);

// The viewport's palette entries; see `palette_of` for their slots in the theme.
struct Palette {
  Colour ink, ink_muted, on_accent, handle_accent, accent_ink, accent_wash, chip_fill, overlay_card, pivot_ring,
      pivot_shadow, mark_ink, mark_halo, hot_rim, hot, picked_tint, lit_tint, canvas, grid_minor, grid_major,
      sketch_backdrop, plane_edge, plane_fill, plane_label, sample_fill, sample_line, axis_x, axis_y, axis_z;
  // The drawing sheet: paper and its ink, the fill of a selected view, the zoom pill and a hovered chip; the
  // window's dividers.
  Colour paper, paper_ink, view_fill, pill, chip_hover, divider;
  // The canvas furniture: faint ink, pop-up and field fills, quiet edges, the mode frame's line, the hover
  // wash and the accent fill.
  Colour ink_faint, popup_fill, field_tint, quiet_edge, frame_line, hover_wash, accent_fill;
  // The view cube's colours, premultiplied as the theme writes them.
  struct CubeColours {
    Rgba8 body, face_base, face_shade, face_label, hover, snap, outline, light_on_colour;
  } cube;
  // One layer of a shadow list: offset, blur, spread and premultiplied colour.
  struct ShadowLayer {
    float dx = 0, dy = 0, blur = 0, spread = 0;
    Rgba8 colour;
  };
  // The view cube's shadow (elevation level 2).
  std::vector<ShadowLayer> cube_shadow;
  // (face, edge) for part kinds 1 to 5, then any other kind.
  std::array<std::pair<Colour, Colour>, 6> feature_colours;
  // The inspector's field widgets: the halo, fill and edge of controls, accents, status colours, the sheen of
  // raised controls and a selected value box.
  Colour field_halo, field_fill, control_edge, accent, accent_tint, focus_ring, error, error_tint, error_edge,
      warning, warning_tint, warning_line, ok, sheen_tint, field_active;
  // The theme palette the entries come from: its elevations and keycap colours.
  const theme::Palette* theme = nullptr;
};

// The palette of the light or the dark theme, until the theme's own record lands.
const Palette& palette_of(bool dark);
// The (face, edge) pair of a part colour byte: 1 to 5 their pairs, anything else the sixth.
std::pair<Colour, Colour> part_colours(const Palette& palette, model::PartColour kind);

using TypeStyle = theme::TypeStyle;

inline constexpr TypeStyle CHIP_VALUE{13, 16, 600, theme::Face::Numeric};
inline constexpr TypeStyle CHIP_NAME{13, 16, 500, theme::Face::Numeric};
inline constexpr TypeStyle SMALL{11, 14, 400, theme::Face::Numeric};
inline constexpr TypeStyle SMALL_MEDIUM{11, 14, 500, theme::Face::Numeric};
inline constexpr TypeStyle PLANE_CHIP{10, 12, 500, theme::Face::Sans};

// One vertex of the painter's mesh: points, the texture coordinate of the white pixel, premultiplied colour.
struct Vertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  Rgba8 colour;
};

// Vertices and index triples, with the first vertex of each appended piece so a painter can cut the mesh into
// batches its index width can address.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  // (first vertex, first index) of each piece; a piece's indices name only its own vertices.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;

  void clear();
  // Starts a piece; its indices are counted from the vertex count at this point.
  void begin_piece();
};

// Depth of a type style's font above and below the baseline of a line laid out in it.
struct FontMetrics {
  float ascent = 0;
  float descent = 0;
};

// The GUI toolkit's painter as the overlays need it; colours are premultiplied.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual float pixels_per_point() const = 0;
  // Who measures text: painters with the same key lay a text out alike (layouts are cached by it).
  virtual std::uintptr_t font_key() const { return reinterpret_cast<std::uintptr_t>(&typeid(*this)); }
  // The whole mesh as one shape.
  virtual void mesh(const Mesh& mesh) = 0;
  // Width and height of the text laid out on one line.
  virtual V2 text_size(std::string_view text, const TypeStyle& style) = 0;
  // The text with its top-left corner at (x, y).
  virtual void text(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) = 0;
  // The text turned a quarter turn counter-clockwise (reading upward); (x, y) is where the unturned text's
  // top-left corner lands, so it covers x … x + height and y − width … y.
  virtual void text_up(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) = 0;
  // The baseline lies `ascent` below the top of a laid-out line.
  virtual FontMetrics metrics(const TypeStyle& style) = 0;
  virtual void fill_rect(const layout::Rect& rect, float radius, Rgba8 colour) = 0;
  virtual void stroke_rect(const layout::Rect& rect, float radius, float width, Rgba8 colour) = 0;
  // The palette's n-th shadow list under a rounded rectangle.
  virtual void elevation(const layout::Rect& rect, int level, float radius) = 0;
  virtual void disc(float x, float y, float radius, Rgba8 colour) = 0;
  virtual void ring(float x, float y, float radius, float width, Rgba8 colour) = 0;
  virtual void polyline(std::span<const V2> points, bool closed, float width, Rgba8 colour) = 0;
  virtual void convex(std::span<const V2> points, Rgba8 colour) = 0;
  // A named icon tinted with the colour, the second colour behind cut-outs.
  virtual void icon(std::string_view name, const layout::Rect& rect, Rgba8 colour, Rgba8 background) = 0;
  // The text's glyph quads with every corner moved by `map`, from coordinates relative to the centre of the
  // text laid out on one line. Here: the text unwarped, centred on where the centre maps to.
  virtual void text_mapped(std::string_view text, const TypeStyle& style, Rgba8 colour,
                           const std::function<V2(V2)>& map);
};

// One set of things to light up.
struct Lit {
  std::vector<std::uint32_t> parts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> faces;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  std::vector<scene::RefPlane> planes;

  // Adds what the item names in the document's model: a face pick (feature = part index, tag = face id), an
  // edge pick whose two faces name one part (the first face's tag is the edge id), a standard plane, a feature
  // row's parts, a body (its key's feature is the part index), or the parts a parameter moves; out-of-range
  // items add nothing.
  void add(const state::document::Document& document, const ombric_core::selection::item::Item& item);
  bool empty() const { return parts.empty() && faces.empty() && edges.empty() && planes.empty(); }
};

struct Marks {
  Lit picked;
  Lit lit;

  // The selection (parameters to `lit`, the rest to `picked`), then the hovered item to `lit`.
  static Marks of(const state::document::Document& document);
  // (in picked.parts, in lit.parts).
  std::pair<bool, bool> part(std::uint32_t part) const;
};

// The parts a model parameter moves, remembered per parameter and model content on this thread; how often the
// model was asked is counted for tests.
std::vector<std::size_t> moved_by_cached(const model::Model& model, std::string_view name);
std::uint64_t moved_by_computations();

// The polyline in dashes of `on` points with gaps of `off`, the pattern running on across its corners.
void dashed(Painter& painter, std::span<const V2> points, float on, float off, float width, Rgba8 colour);

// Appends one feathered line: a solid core that fades to nothing over `feather` on each side.
void line(Mesh& mesh, Rgba8 colour, bool round_caps, V2 from, V2 to, float width, float feather);

struct PaintInputs {
  const nav::Camera& camera;
  const scene::Scene& scene;
  const state::document::Document& document;
  const Marks& marks;
  const Palette& palette;
  bool sketching = false;
  // The model the scene was built from when it is not the document's (a design's bodies); its parts give the
  // kinds and the part count in place of the document's.
  const model::Model* model = nullptr;
};

// The scene in software: one mesh, then the plane chips.
void paint(Painter& painter, const layout::Rect& rect, const PaintInputs& inputs);
// The mesh `paint` hands over, for callers and tests that want it alone.
void paint_mesh(Mesh& mesh, float pixels_per_point, const layout::Rect& rect, const PaintInputs& inputs);

// The orbit camera's screen frame over a rectangle (perspective scale floored at 0.001).
struct Projector {
  std::array<double, 3> target{}, d{}, r{}, u{}, eye{};

  double distance = 1, k = 1, cx = 0, cy = 0;
  bool orthographic = true;

  Projector(const nav::Camera& camera, const layout::Rect& rect);
  // Screen point and depth z = −(d · (p − target)).
  V2 at(const std::array<double, 3>& p, double* depth = nullptr) const;
  V2 at(scene::F3 p) const { return at(std::array<double, 3>{p[0], p[1], p[2]}); }
  bool in_front(const std::array<double, 3>& n, double e) const;
};

// A standard plane's name chip ("Top", "Front", "Right" by rectangle kind) at its label corner.
std::string_view plane_name(scene::RefPlane kind);
layout::Rect plane_chip(Painter& painter, const layout::Rect& rect, const Projector& view, const scene::PlaneRect& pr);

// Chip alignment against its point.
struct Align {
  theme::HAlign h = theme::HAlign::Left;
  theme::VAlign v = theme::VAlign::Top;
};

layout::Rect named_chip(Painter& painter, Align align, std::optional<std::string_view> name, std::string_view value,
                        bool outlined, const Palette& palette, float x, float y);
V2 named_chip_size(Painter& painter, std::optional<std::string_view> name, std::string_view value);
// A chip w + 10 by 16 at (x + 4, y + 4), kept 4 points inside the bounds (the inset top-left when too big).
layout::Rect chip_rect(const layout::Rect& bounds, float x, float y, float text_width);
layout::Rect scrub_card(Painter& painter, std::string_view title, std::string_view subtitle, const Palette& palette,
                        float x, float y);
// Returns where the value chip goes.
V2 manipulator(Painter& painter, bool hot, Colour colour, Colour halo, V2 base, V2 dir, float shaft);
void witness(Painter& painter, const Palette& palette, V2 from, V2 to);
// The screen point of p and the unit screen direction of v there; none when v projects to (nearly) a point or
// anything is not finite.
std::optional<std::pair<V2, V2>> arrow_at(const layout::Rect& rect, const nav::Camera& camera, scene::F3 p,
                                          scene::F3 v);
void cg_disc(Painter& painter, std::string_view label, const Palette& palette, V2 centre);
void pivot(Painter& painter, const Palette& palette, V2 centre, float fade);

// The ruler's ticks for a value in the thread's length unit: minor step, ticks 0 … count, every `major`-th
// major, and the label decimals.
struct RulerTicks {
  double step = 0;
  std::uint32_t count = 0;
  std::uint32_t major = 1;
  std::uint32_t decimals = 2;
};
RulerTicks ruler_ticks(double value);
// The text of a major tick at t.
std::string ruler_label(double t, std::uint32_t decimals);
// The nice step nearest v among 1, 2, 2.5, 5 and 10 times its power of ten.
double nice(double v);
void ruler(Painter& painter, const layout::Rect& rect, const nav::Camera& camera, std::span<const scene::F3> points,
           scene::F3 direction, const Palette& palette, double value);

void dof_plate(Painter& painter, std::optional<std::string_view> words, const Palette& palette, float x, float y);
void offer_cue(Painter& painter, std::string_view label, const Palette& palette, float x, float y);

}  // namespace tarnel_fe::viewport::renderer
