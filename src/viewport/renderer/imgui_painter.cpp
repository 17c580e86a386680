// The overlay painter over a Dear ImGui draw list.
#include "tarnel_fe/viewport/imgui_painter.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/theme/toolkit.hpp"

namespace tarnel_fe::viewport::renderer {
namespace {

// Vertices one PrimReserve call may add with 16-bit indices.
constexpr std::uint32_t IMGUI_BATCH_VERTICES = 60000;

ImVec2 im(V2 p) { return {p[0], p[1]}; }

// The points in the toolkit's form, in a buffer kept per thread (painting allocates nothing once warm).
std::vector<ImVec2>& point_buffer(std::span<const V2> points) {
  // One buffer serves every call on a thread, so the returned reference holds its points until the
  // next call there; polyline and convex draw before asking again.
  thread_local std::vector<ImVec2> pts;
  pts.clear();
  for (const V2& p : points) pts.push_back(im(p));
  return pts;
}

}  // namespace

// Dear ImGui takes straight alpha while the painters pass premultiplied colours, so the colour is
// divided back first: {64, 0, 0, 128} becomes {128, 0, 0, 128}.
ImU32 imgui_colour(Rgba8 c) {
  const Colour s = straight(c);
  return IM_COL32(s.r, s.g, s.b, s.a);
}

void ImGuiPainter::mesh(const Mesh& mesh) {
  // The texture coordinate of a plain white texel leaves the vertex colours unchanged, so mesh
  // triangles can share the text's texture.
  const ImVec2 uv = list_._Data->TexUvWhitePixel;
  const std::size_t pieces = mesh.pieces.size();
  std::size_t p = 0;
  while (p < pieces) {
    // The longest run of whole pieces within the batch size (a bigger piece goes alone and is cut nowhere).
    const std::uint32_t v0 = mesh.pieces[p].first, i0 = mesh.pieces[p].second;
    // With pieces starting at vertices 0, 40000 and 70000, q stops at the third; the block below
    // steps back one, giving a batch of 40000 vertices, and the next batch starts at the second
    // piece.
    std::size_t q = p + 1;
    while (q < pieces && mesh.pieces[q].first - v0 <= IMGUI_BATCH_VERTICES) ++q;
    std::uint32_t v1 = q < pieces ? mesh.pieces[q].first : static_cast<std::uint32_t>(mesh.vertices.size());
    std::uint32_t i1 = q < pieces ? mesh.pieces[q].second : static_cast<std::uint32_t>(mesh.indices.size());
    if (v1 - v0 > IMGUI_BATCH_VERTICES && q > p + 1) {
      --q;
      v1 = mesh.pieces[q].first;
      i1 = mesh.pieces[q].second;
    }
    // Moving on before the test below keeps the loop advancing when a run is skipped.
    p = q;
    // A lone piece of up to 65535 vertices is still drawn, a larger one is left out, and a run
    // without indices adds nothing.
    if (v1 - v0 > 65535 || i1 == i0) continue;
    // The reservation comes before _VtxCurrentIdx is read, because PrimReserve may open a new
    // vertex range and reset that counter.
    list_.PrimReserve(static_cast<int>(i1 - i0), static_cast<int>(v1 - v0));
    const ImDrawIdx base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    for (std::uint32_t v = v0; v < v1; ++v) {
      const Vertex& src = mesh.vertices[v];
      *list_._VtxWritePtr++ = ImDrawVert{{src.x, src.y}, uv, imgui_colour(src.colour)};
    }
    // Mesh indices count from the start of the whole mesh, so they are rebased: with v0 = 100 and
    // base = 40, index 103 becomes 43.
    for (std::uint32_t i = i0; i < i1; ++i) *list_._IdxWritePtr++ = static_cast<ImDrawIdx>(base + (mesh.indices[i] - v0));
    // Writing through the raw pointers does not move this counter, and without the addition the
    // next primitive would index these vertices again.
    list_._VtxCurrentIdx += v1 - v0;
  }
}

ImFont& ImGuiPainter::font_of(const TypeStyle& style) const {
  ImFont* baked = theme::baked_font(style.family(), style.size);
  return baked != nullptr ? *baked : font_;
}

// The proportional font at size 13 is the probe for baked fonts: with it the key is the font
// generation, without it the address of the fallback font.
std::uintptr_t ImGuiPainter::font_key() const {
  return theme::baked_font(theme::fonts::PROPORTIONAL, 13) != nullptr ? theme::fonts_generation()
                                                                      : reinterpret_cast<std::uintptr_t>(&font_);
}

// FLT_MAX and 0.0 switch off the width limit and wrapping; the height is at least the style's
// size.
V2 ImGuiPainter::text_size(std::string_view text, const TypeStyle& style) {
  const ImVec2 s = font_of(style).CalcTextSizeA(style.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {s.x, std::max(s.y, style.size)};
}

void ImGuiPainter::text(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  list_.AddText(&font_of(style), style.size, {x, y}, imgui_colour(colour), text.data(), text.data() + text.size());
}

void ImGuiPainter::text_up(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  // Remembering the vertex count first limits the turn below to the vertices this text adds.
  const int first = list_.VtxBuffer.Size;
  list_.AddText(&font_of(style), style.size, {x, y}, imgui_colour(colour), text.data(), text.data() + text.size());
  // A quarter turn about (x, y): along the line becomes up, down the line becomes right.
  for (int i = first; i < list_.VtxBuffer.Size; ++i) {
    ImVec2& p = list_.VtxBuffer[i].pos;
    const float dx = p.x - x, dy = p.y - y;
    // A corner 10 along and 2 below (x, y) lands 2 to the right and 10 above it.
    p = {x + dy, y - dx};
  }
}

FontMetrics ImGuiPainter::metrics(const TypeStyle& style) {
  const ImFont& font = font_of(style);
  // The font's metrics are for its own size and are scaled to the style's; a font without a size
  // gives zero metrics instead of a division by zero. Descent is negative in Dear ImGui, hence the
  // sign change below.
  const float k = font.FontSize > 0 ? style.size / font.FontSize : 0.0f;
  return {font.Ascent * k, -font.Descent * k};
}

void ImGuiPainter::fill_rect(const layout::Rect& r, float radius, Rgba8 colour) {
  list_.AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, imgui_colour(colour), radius);
}

void ImGuiPainter::stroke_rect(const layout::Rect& r, float radius, float width, Rgba8 colour) {
  list_.AddRect({r.x0, r.y0}, {r.x1, r.y1}, imgui_colour(colour), radius, 0, width);
}

void ImGuiPainter::elevation(const layout::Rect& r, int level, float radius) {
  theme::paint_elevation(*this, r, palette_.elevation(level), radius);
}

void ImGuiPainter::disc(float x, float y, float radius, Rgba8 colour) {
  list_.AddCircleFilled({x, y}, radius, imgui_colour(colour), 24);
}

void ImGuiPainter::ring(float x, float y, float radius, float width, Rgba8 colour) {
  list_.AddCircle({x, y}, radius, imgui_colour(colour), 24, width);
}

void ImGuiPainter::polyline(std::span<const V2> points, bool closed, float width, Rgba8 colour) {
  std::vector<ImVec2>& pts = point_buffer(points);
  list_.AddPolyline(pts.data(), static_cast<int>(pts.size()), imgui_colour(colour),
                    closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}

void ImGuiPainter::convex(std::span<const V2> points, Rgba8 colour) {
  std::vector<ImVec2>& pts = point_buffer(points);
  list_.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), imgui_colour(colour));
}

// A background with zero alpha is passed on as no background.
void ImGuiPainter::icon(std::string_view name, const layout::Rect& r, Rgba8 colour, Rgba8 background) {
  icons::Icon{name, std::nullopt, icons::Mark::None}
      .paint(*this, r, colour, background.a != 0 ? std::optional(background) : std::nullopt, palette_);
}

void ImGuiPainter::text_mapped(std::string_view text, const TypeStyle& style, Rgba8 colour,
                               const std::function<V2(V2)>& map) {
  // AddText only sets upright text, so the glyphs are laid out here and each quad corner goes
  // through the map, which may turn or skew the line.
  ImFont& font = font_of(style);
  if (text.empty() || !(font.FontSize > 0.0f)) return;
  const float k = style.size / font.FontSize;
  const V2 size = text_size(text, style);
  const ImU32 col = imgui_colour(colour);
  // Glyph corners relative to the top-left of the line, then to its centre.
  const float ox = -size[0] / 2, oy = -size[1] / 2;
  float x = 0.0f;
  const char* s = text.data();
  const char* end = text.data() + text.size();
  while (s < end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, s, end);
    // A decoder result of zero bytes would leave s in place and loop forever.
    if (n <= 0) break;
    s += n;
    const ImFontGlyph* g = font.FindGlyph(static_cast<ImWchar>(c));
    if (g == nullptr) continue;
    // Glyphs without a picture, such as the space, draw no quad but still move x on.
    if (g->Visible) {
      const auto at = [&](float gx, float gy) { return im(map(V2{ox + x + gx * k, oy + gy * k})); };
      list_.PrimReserve(6, 4);
      list_.PrimQuadUV(at(g->X0, g->Y0), at(g->X1, g->Y0), at(g->X1, g->Y1), at(g->X0, g->Y1), {g->U0, g->V0},
                       {g->U1, g->V0}, {g->U1, g->V1}, {g->U0, g->V1}, col);
    }
    x += g->AdvanceX * k;
  }
}

}  // namespace tarnel_fe::viewport::renderer
