// The frame of the open 2D sketch on the canvas, run once per frame by the sketch layer: the editor kept in
// step with the armed verb, the settings and the camera; the dimension entry card, the conflict card and the
// hit boxes of value chips, named chips and relation badges; reference pictures as textured quads; the
// sketch painted; what changed recorded as one step once no button is held. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/picture/bytes.hpp"
#include "ombric_sketch/editor/pictures.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/sketch/paint.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::sketch::draw {

using Rect = layout::Rect;

// ---- pixel length and snap step ----

// Model units one screen point spans at a point: the view height over the viewport's height in pixels, in
// perspective times the point's depth in eye distances (at least 0.001, also behind the eye).
double pixel_length(const ombric_core::camera::Camera& camera, const cadkernel::math::Vec3& at);
// The smallest step of the 1, 2, 5 × 10ⁿ series that spans at least ten points (an exact power of ten chooses
// itself); not finite for a pixel length that is not a positive finite number.
double snap_step(double pixel_length);

// The tool the armed verb's name asks the editor for: the catalogue's tool entry of that label, else the
// named tool of that name, else (no verb, or any other name) the selection tool.
ombric_sketch::editor::Tool wanted_tool(const ombric_sketch::editor::Editor& editor, std::optional<std::string_view> verb);

// ---- the dimension entry card and the chips ----

// The card of the value being typed: the dimension's name, the typed text with its caret, the card, the card
// with its "⏎ set" plate, and whether it stands where its anchor put it.
struct EntryCard {
  std::string name;
  std::string value;
  Rect rect;
  Rect outer;
  bool at_rest = true;
};

// The card of width `width` at the screen anchor, kept off the hover point along `direction` and 4 points
// inside the canvas with its plate; name and value left empty.
EntryCard place_entry(Painter& painter, V2 anchor, float width, V2 direction, std::optional<V2> hover,
                      const Rect& canvas);
// Which way the card stands off the measured geometry: along the normal of the two arrow tips, else from
// the geometry's centre to the anchor; straight up without a graphic or when that is not finite.
V2 entry_direction(const ombric_sketch::drafting::Graphic* graphic, const Mapping& mapping, V2 anchor,
                   std::span<const V2> measured);
// The screen points of what a dimension measures: its curves sampled, then its points.
std::vector<V2> measured(const Mapping& mapping, const ombric_sketch::model::Constraint& dimension);
// The open entry's card; none without an entry or an anchor for it.
std::optional<EntryCard> entry_card(Painter& painter, const Mapping& mapping, const Rect& canvas,
                                    std::optional<V2> hover);

// Hit boxes, in the order of the sketch view: dimension id or relation id, and its rectangle.
using Boxes = std::vector<std::pair<std::uint64_t, Rect>>;
struct Hits {
  Boxes values;
  Boxes named;
  Boxes badges;
};
// The value chips, named chips (the hovered chip's showing the parameter its formula names) and badges.
Hits hits(Painter& painter, const Mapping& mapping, std::optional<std::uint64_t> hovered_chip);

// ---- the conflict card ----

// What sketch mode says of a typed value that over-defines the sketch: a headline, the explanation, and the
// way out it offers besides making the dimension driven (its label and the kind `choose` takes).
struct ConflictText {
  std::string headline;
  std::string explanation;
  std::optional<std::pair<std::string, std::uint8_t>> alternative;
};
// Sketch mode's explanation of the editor's open entry's conflict, given the sketch's name; none without one.
std::optional<ConflictText> conflict_text(const ombric_sketch::editor::Editor& editor, std::string_view sketch);

inline constexpr std::string_view DRIVEN_NOTE = "Driven dimensions show a size. They don't control the geometry.";

struct ConflictButton {
  std::string label;
  Rect rect;
  std::uint8_t kind = 0;
  std::string key;
};
struct ConflictCard {
  std::string sketch;
  std::vector<ConflictButton> buttons;
  std::string headline;
  std::string explanation;
  Rect rect;
};

// The view cube's square and the strip under it, which cards keep clear of.
std::array<Rect, 2> cube_obstacles(const Rect& canvas);
// The card's rectangle of W × H among the obstacles (the cube, the strip under it, the target and the
// reference): the target's four sides farthest from the reference first, then slid along the edges; the
// first clear of the target, the cube and the strip, else the least covered.
Rect card_place(const Rect& canvas, const std::array<Rect, 4>& obstacles, float width, float height);
// The card laid out for the text beside the target.
ConflictCard conflict_card(Painter& painter, const ConflictText& text, std::string sketch, const Rect& canvas,
                           const Rect& target, const Rect& reference);
void paint_conflict(Painter& painter, const ConflictCard& card, const viewport::renderer::Palette& palette);

// ---- reference pictures ----

// Where decoded pictures become textures: the largest side allowed, the texture made for a key, making one
// from unpremultiplied RGBA rows, and a quad drawn with one.
class Textures {
 public:
  virtual ~Textures() = default;
  virtual std::uint32_t max_side() const = 0;
  virtual std::optional<std::uintptr_t> find(std::uint32_t key) const = 0;
  virtual std::optional<std::uintptr_t> make(std::uint32_t key, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba) = 0;
  virtual void quad(std::uintptr_t texture, const std::array<viewport::renderer::Vertex, 4>& corners) = 0;
};

using Decoder = std::function<std::expected<ombric_core::picture::Decoded, std::string>(std::span<const std::uint8_t>)>;
using PictureBytes = std::map<std::string, ombric_core::picture::Bytes, std::less<>>;

// The four corners (bottom-left, bottom-right, top-right, top-left) with their texture coordinates, white
// premultiplied by the opacity (clamped to 0 … 1, not a number counting as 0).
std::array<viewport::renderer::Vertex, 4> picture_quad(const std::array<V2, 4>& corners, double opacity);
// The editor's pictures under the sketch: each decoded once per design and name into a texture, else (no
// bytes, bytes that do not decode, no textures) a dotted frame with its diagonals.
void pictures(Painter& painter, ImGuiContext& gui, Textures* textures, const Decoder& decode,
              std::span<const ombric_sketch::editor::pictures::PictureView> views, const PictureBytes& bytes,
              std::uint64_t design, const Mapping& mapping, const viewport::renderer::Palette& palette);

// ---- the frame ----

// One frame of the canvas as laid out for the pointer handling and the painter.
struct Frame {
  Rect rect;
  ombric_core::camera::Camera camera;
  // The pointer inside the canvas, and the hover point the pointer handling accepted for the painter.
  std::optional<V2> hover;
  std::optional<V2> accepted;
  // The value chip under the pointer.
  std::optional<std::uint64_t> chip;
  double pixel_length = 0;
  double snap_step = 0;
  // The verb's name in messages ("Sketch" without one); Split armed; the Dimension or Project tool's model
  // picks with the design's scene.
  std::string verb = "Sketch";
  bool split = false;
  bool model_picks = false;
  std::shared_ptr<const ombric_core::scene::Scene> scene;
  PictureBytes picture_bytes;
  std::optional<EntryCard> entry;
  std::optional<ConflictCard> conflict;
  Hits hits;
};

// What the frame draws with besides the region: the textures of pictures and their decoder.
struct Services {
  Textures* textures = nullptr;
  Decoder decode;
};

// The frame of the front document's open 2D sketch in the rectangle; with no session open only the camera,
// the hand-over, the settings' inputs and the picture bytes are worked out.
Frame sketching(viewport::Region& region, const Rect& rect, state::AppState& app, const Services& services);
// The layer's call: pictures through the window's render device when it has one.
void sketching(viewport::Region& region, const Rect& rect, state::AppState& app);

}  // namespace tarnel_fe::sketch::draw
