// The overlay painter over a Dear ImGui draw list: meshes through PrimReserve with the font atlas's white
// pixel, in batches the list's 16-bit indices can address; texts in the built-in font of their type style
// (the given font before the built-in ones are baked); shadows and icons of the palette it is given.
#pragma once

#include <imgui.h>

#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::renderer {

// The one conversion from our premultiplied colours to ImGui's straight ones.
ImU32 imgui_colour(Rgba8 premultiplied);

class ImGuiPainter final : public Painter {
 public:
  ImGuiPainter(ImDrawList& list, ImFont& font, float pixels_per_point, const theme::Palette& palette = theme::LIGHT)
      : list_(list), font_(font), ppp_(pixels_per_point), palette_(palette) {}

  float pixels_per_point() const override { return ppp_; }
  std::uintptr_t font_key() const override;
  void mesh(const Mesh& mesh) override;
  V2 text_size(std::string_view text, const TypeStyle& style) override;
  void text(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) override;
  void text_up(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) override;
  FontMetrics metrics(const TypeStyle& style) override;
  void fill_rect(const layout::Rect& rect, float radius, Rgba8 colour) override;
  void stroke_rect(const layout::Rect& rect, float radius, float width, Rgba8 colour) override;
  void elevation(const layout::Rect& rect, int level, float radius) override;
  void disc(float x, float y, float radius, Rgba8 colour) override;
  void ring(float x, float y, float radius, float width, Rgba8 colour) override;
  void polyline(std::span<const V2> points, bool closed, float width, Rgba8 colour) override;
  void convex(std::span<const V2> points, Rgba8 colour) override;
  void icon(std::string_view name, const layout::Rect& rect, Rgba8 colour, Rgba8 background) override;
  void text_mapped(std::string_view text, const TypeStyle& style, Rgba8 colour,
                   const std::function<V2(V2)>& map) override;

 private:
  // The font a style is drawn in.
  ImFont& font_of(const TypeStyle& style) const;

  ImDrawList& list_;
  ImFont& font_;
  float ppp_;
  const theme::Palette& palette_;
};

}  // namespace tarnel_fe::viewport::renderer
