// The software scene painter and the overlay marks of the 3D view: one triangle mesh of lit, back-to-front
// faces with feathered edges, highlights, the sketch grid and plane chips; value and name chips, the scrub
// card, manipulators, witnesses, the centre of gravity, the orbit pivot, the depth ruler, freedom plates and
// the plane offer cue. Everything paints through `Painter` (painter.hpp) in points, y down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/colour.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::renderer {

// The (face, edge) pair of a part colour byte: 1 to 5 their pairs, anything else the sixth.
std::pair<Colour, Colour> part_colours(const Palette& palette, model::PartColour kind);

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
