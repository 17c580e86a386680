// The toolkit's two styles, its preference and the baked fonts.
#include "tarnel_fe/theme/toolkit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "tarnel_fe/platform/appearance.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::theme {
namespace fonts::data {
std::span<const std::uint8_t> inter_subset();
}  // namespace fonts::data

namespace {

// Every block the fonts hold a character in; the atlas bakes only the characters a font has.
const ImWchar TOOLKIT_GLYPHS[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F,
                                  0x2190, 0x23FF, 0x2400, 0x243F, 0x2500, 0x27BF, 0x27C0, 0x27EF, 0x2980, 0x29FF,
                                  0x2B00, 0x2BFF, 0};

// Sizes in points each family is baked at; text is drawn from the nearest size at or above its own.
// The terminal's text adds the braille block (spinners) to the toolkit's glyphs.
const ImWchar TERMINAL_GLYPHS[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F,
                                   0x2190, 0x23FF, 0x2400, 0x243F, 0x2500, 0x27BF, 0x27C0, 0x27EF, 0x2800, 0x28FF,
                                   0x2980, 0x29FF, 0x2B00, 0x2BFF, 0};

constexpr float TEXT_SIZES[] = {11, 13, 17};
// The terminal lays its text out at 12 points only.
constexpr float TERMINAL_SIZES[] = {12};
constexpr float DISPLAY_SIZES[] = {24, 32};
constexpr std::size_t MAX_SIZES = 3;

struct FontBank {
  ImFontAtlas* atlas = nullptr;
  std::uintptr_t generation = 0;
  std::array<std::array<ImFont*, MAX_SIZES>, fonts::FAMILY_COUNT> fonts{};
  std::array<std::array<float, MAX_SIZES>, fonts::FAMILY_COUNT> sizes{};
  std::array<std::size_t, fonts::FAMILY_COUNT> counts{};
  // The atlas's first font and font count once baked: a new atlas at the same address has others.
  ImFont* first = nullptr;
  int total = 0;
};
FontBank bank;

struct Installed {
  ToolkitStyle light, dark;
  ThemeChoice preference = ThemeChoice::System;
  std::optional<bool> applied_dark;
  std::function<std::optional<bool>()> system = [] { return platform::system_dark(); };
};
Installed& installed() {
  static Installed i;
  return i;
}

ImVec4 colour(Rgba8 premultiplied) {
  return ImGui::ColorConvertU32ToFloat4(viewport::renderer::imgui_colour(premultiplied));
}

bool bank_serves(const ImFontAtlas& atlas) {
  return bank.atlas == &atlas && atlas.Fonts.Size == bank.total && bank.total > 0 && atlas.Fonts[0] == bank.first;
}

bool is_display(const fonts::FontFamily& family) { return family.index >= 12 && family.index < 16; }

// Where the built-in faces lack a character the window has no system fonts to fall back on: the sketch's own
// face comes last behind every family, and "›", which no built-in face holds, is drawn into the atlas.
constexpr ImWchar DRAWN_GUILLEMET = 0x203A;

// The font's own glyph of `c`, changeable; null when the font has none (the toolkit's lookup, on a font
// that is not constant).
ImFontGlyph* glyph_of(ImFont& font, ImWchar c) {
  if (static_cast<int>(c) >= font.IndexLookup.Size) return nullptr;
  const ImWchar at = font.IndexLookup[static_cast<int>(c)];
  if (at == static_cast<ImWchar>(-1) || static_cast<int>(at) >= font.Glyphs.Size) return nullptr;
  return &font.Glyphs[static_cast<int>(at)];
}

void add_fallback(ImFontAtlas& atlas, float pixels, const ImWchar* glyphs) {
  const std::span<const std::uint8_t> bytes = fonts::data::inter_subset();
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = true;
  config.OversampleH = 2;
  config.OversampleV = 1;
  std::snprintf(config.Name, sizeof config.Name, "fallback %.0f", double(pixels));
  atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), pixels, &config,
                             glyphs);
}

// The guillemet's box for a font baked `pixels` high: a chevron about the x-height tall, standing on the
// baseline's side of the middle of the lower-case letters.
struct Chevron {
  int width, height;
  float advance, stroke;
};
Chevron chevron_for(float pixels) {
  const float s = std::max(pixels, 6.0f);
  const int width = static_cast<int>(std::ceil(0.22f * s)) + 2;
  return {width, static_cast<int>(std::ceil(0.40f * s)) + 2, static_cast<float>(width), std::max(1.0f, 0.075f * s)};
}

float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  const float vx = bx - ax, vy = by - ay;
  const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// Paints each drawn glyph's coverage into the built atlas and stands the glyph on its font's baseline.
void draw_guillemets(ImFontAtlas& atlas, std::span<const std::pair<int, float>> rects) {
  unsigned char* pixels = nullptr;
  int tex_w = 0, tex_h = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &tex_w, &tex_h);
  if (pixels == nullptr) return;
  for (const auto& [id, size] : rects) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(id);
    if (r == nullptr || !r->IsPacked() || r->Font == nullptr) continue;
    const Chevron c = chevron_for(size);
    const float half = c.stroke / 2, x0 = 1 + half, x1 = static_cast<float>(r->Width) - 1 - half;
    const float y0 = 1 + half, y1 = static_cast<float>(r->Height) - 1 - half, ym = (y0 + y1) / 2;
    for (int y = 0; y < r->Height; ++y) {
      for (int x = 0; x < r->Width; ++x) {
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float d = std::min(segment_distance(px, py, x0, y0, x1, ym), segment_distance(px, py, x1, ym, x0, y1));
        const float cover = std::clamp(half + 0.5f - d, 0.0f, 1.0f);
        pixels[(r->Y + y) * tex_w + r->X + x] = static_cast<unsigned char>(std::lround(cover * 255.0f));
      }
    }
    // Custom glyphs are placed from the line's top: the chevron's middle sits a quarter of the size above the
    // baseline, about the middle of the lower-case letters.
    ImFontGlyph* glyph = glyph_of(*r->Font, DRAWN_GUILLEMET);
    if (glyph == nullptr) continue;
    const float top = std::round(r->Font->Ascent - 0.25f * size - static_cast<float>(r->Height) / 2);
    glyph->Y0 = top;
    glyph->Y1 = top + static_cast<float>(r->Height);
  }
}

void copy_into_toolkit(const ToolkitStyle& s) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGui::GetStyle() = s.imgui;
}

}  // namespace

std::optional<ToolkitShadow> toolkit_shadow(std::span<const Shadow> shadows) {
  const Shadow* best = nullptr;
  for (const Shadow& s : shadows)
    if (s.blur > 0.0f && (best == nullptr || s.blur > best->blur)) best = &s;
  if (best == nullptr) return std::nullopt;
  const auto offset = [](float v) { return static_cast<std::int8_t>(std::clamp(std::round(v), -128.0f, 127.0f)); };
  const auto up_to_255 = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); };
  return ToolkitShadow{offset(best->dx), offset(best->dy), up_to_255(best->blur), up_to_255(best->spread), best->colour};
}

void style(ToolkitStyle& out, const Palette& p, bool dark) {
  ImGuiStyle& s = out.imgui;
  s = ImGuiStyle();
  if (dark) ImGui::StyleColorsDark(&s);
  else ImGui::StyleColorsLight(&s);
  out.dark = dark;
  ImVec4* c = s.Colors;
  // 1. Panels and windows.
  c[ImGuiCol_MenuBarBg] = colour(p[Role::panel]);
  c[ImGuiCol_WindowBg] = colour(p[Role::card]);
  c[ImGuiCol_PopupBg] = colour(p[Role::card]);
  c[ImGuiCol_Border] = colour(p[Role::line]);
  c[ImGuiCol_Separator] = colour(p[Role::line]);
  s.WindowBorderSize = 1;
  s.PopupBorderSize = 1;
  s.WindowRounding = 12;
  s.PopupRounding = 12;
  s.ChildRounding = 6;
  // 2. Backgrounds, selection, links.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_TextSelectedBg] = colour(p[Role::selection]);
  c[ImGuiCol_NavHighlight] = colour(p[Role::accent]);
  c[ImGuiCol_CheckMark] = colour(p[Role::accent_fill]);
  c[ImGuiCol_SliderGrab] = colour(p[Role::accent_fill]);
  c[ImGuiCol_SliderGrabActive] = colour(p[Role::accent]);
  c[ImGuiCol_ModalWindowDimBg] = colour(p[Role::scrim]);
  // 3. Widget states: radius 6, a 1-point outline in `line`.
  s.FrameRounding = 6;
  s.GrabRounding = 6;
  s.FrameBorderSize = 1;
  c[ImGuiCol_Text] = colour(p[Role::text]);
  c[ImGuiCol_TextDisabled] = colour(p[Role::text_muted]);
  c[ImGuiCol_FrameBg] = colour(p[Role::field]);
  c[ImGuiCol_FrameBgHovered] = colour(p[Role::hover]);
  c[ImGuiCol_FrameBgActive] = colour(p[Role::press]);
  c[ImGuiCol_Button] = colour(p[Role::weak_fill]);
  c[ImGuiCol_ButtonHovered] = colour(p[Role::hover]);
  c[ImGuiCol_ButtonActive] = colour(p[Role::press]);
  c[ImGuiCol_Header] = colour(p[Role::selection]);
  c[ImGuiCol_HeaderHovered] = colour(p[Role::hover]);
  c[ImGuiCol_HeaderActive] = colour(p[Role::press]);
  c[ImGuiCol_Tab] = colour(p[Role::faint]);
  c[ImGuiCol_TabHovered] = colour(p[Role::hover]);
  c[ImGuiCol_TabActive] = colour(p[Role::field]);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = colour(p[Role::line_strong]);
  // 4. Shadows from elevations 4 and 3.
  out.window_shadow = toolkit_shadow(p.elevation(4));
  out.popup_shadow = toolkit_shadow(p.elevation(3));
  // 5. Spacing.
  s.ItemSpacing = {8, 4};
  s.FramePadding = {8, 2};
  s.WindowPadding = {12, 12};
  out.interact_size = 24;
  out.menu_margin = 4;
  // 6-7. Timing and the named text styles.
  out.tooltip_delay = 0.4f;
  out.animation_time = 0.15f;
  out.text_styles = {TEXT_SMALL, TEXT_BODY, TEXT_BUTTON, TEXT_HEADING, TEXT_MONOSPACE};
}

void register_fonts(ImFontAtlas& atlas, float content_scale) {
  if (bank_serves(atlas)) return;
  const float scale = std::isfinite(content_scale) && content_scale > 0.0f ? content_scale : 1.0f;
  const fonts::FontDefinitions defs = fonts::definitions();
  bank = FontBank{};
  bank.atlas = &atlas;
  std::vector<std::pair<int, float>> drawn;
  static std::uintptr_t generations = 0;
  bank.generation = ++generations;
  for (const fonts::Family& family : defs.families) {
    const bool terminal = family.family == fonts::TERMINAL;
    const std::span<const float> sizes = is_display(family.family) ? std::span<const float>(DISPLAY_SIZES)
                                         : terminal                ? std::span<const float>(TERMINAL_SIZES)
                                                                   : std::span<const float>(TEXT_SIZES);
    const std::size_t f = family.family.index;
    for (const float size : sizes) {
      bool first = true;
      ImFont* font = nullptr;
      const ImWchar* glyphs = terminal ? TERMINAL_GLYPHS : TOOLKIT_GLYPHS;
      for (const std::string_view name : family.fonts) {
        const fonts::FontData* data = defs.find(name);
        if (data == nullptr) continue;
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        config.MergeMode = !first;
        config.OversampleH = 2;
        config.OversampleV = 1;
        std::snprintf(config.Name, sizeof config.Name, "%.*s %s %.0f", int(name.size()), name.data(),
                      std::string(family.family.name).c_str(), double(size));
        ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data->bytes.data()),
                                                   static_cast<int>(data->bytes.size()), size * scale, &config,
                                                   glyphs);
        if (first) font = added;
        first = false;
      }
      if (font != nullptr) {
        add_fallback(atlas, size * scale, glyphs);
        const Chevron c = chevron_for(size * scale);
        drawn.emplace_back(atlas.AddCustomRectFontGlyph(font, DRAWN_GUILLEMET, c.width, c.height, c.advance),
                           size * scale);
      }
      bank.fonts[f][bank.counts[f]] = font;
      bank.sizes[f][bank.counts[f]] = size;
      ++bank.counts[f];
    }
  }
  bank.total = atlas.Fonts.Size;
  bank.first = atlas.Fonts.Size > 0 ? atlas.Fonts[0] : nullptr;
  // The drawn glyphs need the built atlas; the toolkit's backend takes it as it is.
  atlas.Build();
  draw_guillemets(atlas, drawn);
}

ImFont* baked_font(fonts::FontFamily family, float size) {
  if (ImGui::GetCurrentContext() == nullptr || family.index >= fonts::FAMILY_COUNT || !bank_serves(*ImGui::GetIO().Fonts)) return nullptr;
  const std::size_t f = family.index, n = bank.counts[f];
  if (n == 0) return nullptr;
  for (std::size_t i = 0; i < n; ++i)
    if (bank.sizes[f][i] >= size) return bank.fonts[f][i];
  return bank.fonts[f][n - 1];
}

std::uintptr_t fonts_generation() { return bank.generation; }

void install(ImGuiContext& ctx, ThemeChoice choice) {
  ImGui::SetCurrentContext(&ctx);
  ImGuiIO& io = ImGui::GetIO();
  register_fonts(*io.Fonts, 1.0f);
  if (ImFont* body = baked_font(fonts::PROPORTIONAL, TEXT_BODY.size)) io.FontDefault = body;
  Installed& in = installed();
  style(in.light, LIGHT, false);
  style(in.dark, DARK, true);
  in.preference = choice;
  in.applied_dark.reset();
  dark_now();
}

void set_preference(ThemeChoice choice) { installed().preference = choice; }

bool dark_now() {
  Installed& in = installed();
  bool dark = in.preference == ThemeChoice::Dark;
  if (in.preference == ThemeChoice::System) dark = in.system ? in.system().value_or(false) : false;
  if (in.applied_dark != dark) {
    in.applied_dark = dark;
    copy_into_toolkit(dark ? in.dark : in.light);
  }
  return dark;
}

void set_system_appearance(std::function<std::optional<bool>()> source) { installed().system = std::move(source); }

}  // namespace tarnel_fe::theme
