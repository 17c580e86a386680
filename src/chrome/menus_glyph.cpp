// The icons of menu items: the fixed table, the view names and the icon set.
#include <algorithm>
#include <array>
#include <utility>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::chrome::menus {

namespace {

// Labels are matched whole, ellipsis included, so renaming an entry in a menu builder without
// changing its row here loses this icon without an error. The first match wins. The size must
// equal the number of rows: a larger one would compile and leave empty rows at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 54> kGlyphs = {{
    {"Fit", "t-fit"},
    {"Fit Selection", "t-fit"},
    {"Filter Tree", "t-filter"},
    {"Finish Sketch", "i16-finish-sketch"},
    {"Undo", "t-undo"},
    {"Redo", "t-redo"},
    {"Settings\u2026", "t-settings"},
    {"Keys for This Mode", "t-help"},
    {"OMBRIC Help", "t-help"},
    {"What's New", "t-info"},
    {"Starters", "t-doc"},
    {"Normal To", "t-normal"},
    {"Home View", "t-home"},
    {"Section View", "i41-section"},
    {"Measure", "i42-measure"},
    {"Mass Properties", "n-mass"},
    {"Import\u2026", "n-import"},
    {"Export STEP\u2026", "o3-export-step"},
    {"Make Drawing", "o1-drawing"},
    {"Rebuild", "t-rebuild"},
    {"Stop", "t-stop"},
    {"Search Commands\u2026", "t-search"},
    {"Function-Key Slots", "t-keyboard"},
    {"Model", "t-tree"},
    {"Notes", "t-notes"},
    {"Inspect", "m-inspect"},
    {"Hide Navigator", "t-sidebar-left"},
    {"Show Navigator", "t-sidebar-left"},
    {"Properties", "t-sidebar-right"},
    {"Markup", "n-pen"},
    {"Comment on Selection", "n-note"},
    {"Review Agent Changes", "n-review"},
    {"Repair References", "n-repair"},
    {"Check for Printing", "m-print"},
    {"Open\u2026", "t-folder"},
    {"Save a Copy\u2026", "n-copies"},
    {"Save a Copy with Parts\u2026", "n-copies"},
    {"New Design", "m-part"},
    {"New Assembly", "m-assembly"},
    {"New from Example\u2026", "t-plus"},
    {"Close Tab", "t-close"},
    {"Show Next Tab", "t-right"},
    {"Show Previous Tab", "t-left"},
    {"Inspect panel", "m-inspect"},
    {"Parameters", "n-parameter"},
    {"Add Configuration\u2026", "n-parameter"},
    {"Design Table\u2026", "n-parameter"},
    {"Hide selected", "t-eye-off"},
    {"Show hidden", "t-eye"},
    {"Previous view", "t-views"},
    {"Orthographic \u2194 Perspective", "t-views"},
    {"Save view", "n-save-view"},
    {"Close window", "t-close"},
    {"Next project window", "t-right"},
}};

// All of these names share one icon, so they are kept out of the table above.
constexpr std::array<std::string_view, 7> kViews = {"Top", "Back", "Left", "Front", "Right", "Bottom", "Isometric"};

}  // namespace

// Looks in three places in turn: the fixed table, the view names, then the icon set. The table
// therefore overrides the icon set, and a label found nowhere gets no icon.
std::optional<std::string_view> item_glyph(std::string_view label) {
  for (const std::string_view word : {std::string_view("Undo"), std::string_view("Redo")}) {
    // Undo and Redo labels can name the step, so they are cut to the bare word: "Undo Fillet"
    // becomes "Undo", while "Undone" is left alone because no space follows the word. The size
    // test comes first so that the index is never past the end.
    if (label.starts_with(word) && (label.size() == word.size() || label[word.size()] == ' ')) label = word;
  }
  const auto row = std::ranges::find(kGlyphs, label, &std::pair<std::string_view, std::string_view>::first);
  if (row != kGlyphs.end()) return row->second;
  if (std::ranges::find(kViews, label) != kViews.end()) return std::string_view("t-views");
  // Reached by labels without a row of their own, such as "Export STL…", which the table lacks
  // though it has the STEP export.
  if (const auto icon = icons::glyph(label)) return icon->name;
  return std::nullopt;
}

}  // namespace tarnel_fe::chrome::menus
