// The overlay painter over a Dear ImGui draw list.
#include "tarnel_fe/viewport/imgui_painter.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <vector>

namespace tarnel_fe::viewport::renderer {
namespace {

// Vertices one PrimReserve call may add with 16-bit indices.
constexpr std::uint32_t IMGUI_BATCH_VERTICES = 60000;

ImVec2 im(V2 p) { return {p[0], p[1]}; }

}  // namespace

ImU32 imgui_colour(Rgba8 c) {
  if (c.a == 0) return IM_COL32(0, 0, 0, 0);
  const auto un = [a = c.a](std::uint8_t v) {
    return static_cast<unsigned>(std::min(255u, (static_cast<unsigned>(v) * 255u + a / 2u) / a));
  };
  return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

void ImGuiPainter::mesh(const Mesh& mesh) {
  const ImVec2 uv = list_._Data->TexUvWhitePixel;
  const std::size_t pieces = mesh.pieces.size();
  std::size_t p = 0;
  while (p < pieces) {
    // The longest run of whole pieces within the batch size (a bigger piece goes alone and is cut nowhere).
    const std::uint32_t v0 = mesh.pieces[p].first, i0 = mesh.pieces[p].second;
    std::size_t q = p + 1;
    while (q < pieces && mesh.pieces[q].first - v0 <= IMGUI_BATCH_VERTICES) ++q;
    std::uint32_t v1 = q < pieces ? mesh.pieces[q].first : static_cast<std::uint32_t>(mesh.vertices.size());
    std::uint32_t i1 = q < pieces ? mesh.pieces[q].second : static_cast<std::uint32_t>(mesh.indices.size());
    if (v1 - v0 > IMGUI_BATCH_VERTICES && q > p + 1) {
      --q;
      v1 = mesh.pieces[q].first;
      i1 = mesh.pieces[q].second;
    }
    p = q;
    if (v1 - v0 > 65535 || i1 == i0) continue;
    list_.PrimReserve(static_cast<int>(i1 - i0), static_cast<int>(v1 - v0));
    const ImDrawIdx base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
    for (std::uint32_t v = v0; v < v1; ++v) {
      const Vertex& src = mesh.vertices[v];
      *list_._VtxWritePtr++ = ImDrawVert{{src.x, src.y}, uv, imgui_colour(src.colour)};
    }
    for (std::uint32_t i = i0; i < i1; ++i) *list_._IdxWritePtr++ = static_cast<ImDrawIdx>(base + (mesh.indices[i] - v0));
    list_._VtxCurrentIdx += v1 - v0;
  }
}

V2 ImGuiPainter::text_size(std::string_view text, const TypeStyle& style) {
  const ImVec2 s = font_.CalcTextSizeA(style.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {s.x, std::max(s.y, style.size)};
}

void ImGuiPainter::text(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  list_.AddText(&font_, style.size, {x, y}, imgui_colour(colour), text.data(), text.data() + text.size());
}

void ImGuiPainter::text_up(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  const int first = list_.VtxBuffer.Size;
  list_.AddText(&font_, style.size, {x, y}, imgui_colour(colour), text.data(), text.data() + text.size());
  // A quarter turn about (x, y): along the line becomes up, down the line becomes right.
  for (int i = first; i < list_.VtxBuffer.Size; ++i) {
    ImVec2& p = list_.VtxBuffer[i].pos;
    const float dx = p.x - x, dy = p.y - y;
    p = {x + dy, y - dx};
  }
}

FontMetrics ImGuiPainter::metrics(const TypeStyle& style) {
  const float k = font_.FontSize > 0 ? style.size / font_.FontSize : 0.0f;
  return {font_.Ascent * k, -font_.Descent * k};
}

void ImGuiPainter::fill_rect(const layout::Rect& r, float radius, Rgba8 colour) {
  list_.AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, imgui_colour(colour), radius);
}

void ImGuiPainter::stroke_rect(const layout::Rect& r, float radius, float width, Rgba8 colour) {
  list_.AddRect({r.x0, r.y0}, {r.x1, r.y1}, imgui_colour(colour), radius, 0, width);
}

void ImGuiPainter::elevation(const layout::Rect& r, int level, float radius) {
  // Until the theme's shadow lists land: one soft shadow a point lower per level.
  const float dy = static_cast<float>(std::clamp(level, 1, 4));
  list_.AddRectFilled({r.x0, r.y0 + dy}, {r.x1, r.y1 + dy}, IM_COL32(0, 0, 0, 20), radius);
}

void ImGuiPainter::disc(float x, float y, float radius, Rgba8 colour) {
  list_.AddCircleFilled({x, y}, radius, imgui_colour(colour), 24);
}

void ImGuiPainter::ring(float x, float y, float radius, float width, Rgba8 colour) {
  list_.AddCircle({x, y}, radius, imgui_colour(colour), 24, width);
}

void ImGuiPainter::polyline(std::span<const V2> points, bool closed, float width, Rgba8 colour) {
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (const V2& p : points) pts.push_back(im(p));
  list_.AddPolyline(pts.data(), static_cast<int>(pts.size()), imgui_colour(colour),
                    closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
}

void ImGuiPainter::convex(std::span<const V2> points, Rgba8 colour) {
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (const V2& p : points) pts.push_back(im(p));
  list_.AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), imgui_colour(colour));
}

void ImGuiPainter::icon(std::string_view, const layout::Rect& r, Rgba8 colour, Rgba8) {
  // Until the icon set lands: the icon's box outlined.
  list_.AddRect({r.x0, r.y0}, {r.x1, r.y1}, imgui_colour(colour), 2.0f, 0, 1.0f);
}

void ImGuiPainter::text_mapped(std::string_view text, const TypeStyle& style, Rgba8 colour,
                               const std::function<V2(V2)>& map) {
  if (text.empty() || !(font_.FontSize > 0.0f)) return;
  const float k = style.size / font_.FontSize;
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
    if (n <= 0) break;
    s += n;
    const ImFontGlyph* g = font_.FindGlyph(static_cast<ImWchar>(c));
    if (g == nullptr) continue;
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
