// The agent's view command: its words split on white space, aliases replaced, parsed into window actions
// with the session's tab in front, run there, and answered with the view line; the user's tab is put back.
#include "tarnel_fe/state/agent_view.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "agent_small.hpp"
#include "base/numtext.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_look.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/prefs.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::state::agent_view {

namespace {

using ombric_core::commands::host::same_name;
using Req = viewport::nav::ViewRequest;

// Only the first word of a command is looked up here, so view_action needs to know the right-hand
// words alone. For example, "cut Top 5mm" goes on as "section Top 5mm", and "theme dark" as
// "panels dark".
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"origin", "planes"},          {"display", "style"},  {"look", "orient"}, {"color-by-part", "colour-by-part"},
    {"colour-by-component", "colour-by-part"}, {"cut", "section"}, {"theme", "panels"},
};
// The origin planes by name, with the plane each names for showing and hiding.
constexpr std::pair<std::string_view, std::size_t> kOriginPlanes[] = {{"Top", 0}, {"Front", 1}, {"Right", 2}};
// The standard section planes by name.
constexpr std::pair<std::string_view, ombric_core::form::StandardPlane::Value> kSectionPlanes[] = {
    {"Front", ombric_core::form::StandardPlane::Front},
    {"Top", ombric_core::form::StandardPlane::Top},
    {"Right", ombric_core::form::StandardPlane::Right}};
// view_line indexes this table with the numeric value of DisplayStyle, so the order here must
// follow the enum. Entry 0 is also the fallback for a value past the table.
constexpr std::string_view kStyleNames[] = {"shaded with edges", "shaded", "hidden lines removed", "wireframe"};
using viewport::nav::DisplayStyle;
// Several spellings may lead to one style, and find_if takes the first match. The refusal in
// view_action names just one spelling for each style.
constexpr std::pair<std::string_view, DisplayStyle> kStyles[] = {
    {"shaded-edges", DisplayStyle::ShadedEdges}, {"edges", DisplayStyle::ShadedEdges},
    {"shaded", DisplayStyle::Shaded},            {"hidden-lines", DisplayStyle::HiddenLines},
    {"hidden", DisplayStyle::HiddenLines},       {"wireframe", DisplayStyle::Wireframe},
    {"wire", DisplayStyle::Wireframe},
};
// view_action casts the indexes 0 to 5 to StandardView, so the first six names must stay in the
// enum's order. Isometric has its own test ahead of that loop.
constexpr std::string_view kViews[] = {"front", "back", "left", "right", "top", "bottom", "isometric"};
// The answer when "panels" comes with no word or with one it doesn't know.
constexpr std::string_view kPanels = "toolbar, navigator or inspector, then on or off; or theme light|dark|system";

// The UTF-8 forms of the white space characters beyond ASCII.
constexpr std::string_view kWide[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                      "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
                                      "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

// Gives the byte length of the white space starting at this position, or 0 if there is none, so
// that split can step over a multi-byte space whole: 1 for a tab, 2 for U+00A0, 3 for U+2003. The
// position must lie inside the text, as it is read without a check.
std::size_t space_at(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f')) return 1;
  for (const std::string_view w : kWide) {
    if (text.substr(at).starts_with(w)) return w.size();
  }
  return 0;
}

// Splits each argument on its own, so a piece never runs across two arguments, while one quoted
// argument such as "Top 5mm" still yields two words. Empty or blank arguments yield nothing.
std::vector<std::string> split(std::span<const std::string_view> positional) {
  std::vector<std::string> out;
  for (const std::string_view word : positional) {
    std::string piece;
    for (std::size_t i = 0; i < word.size();) {
      if (const std::size_t n = space_at(word, i)) {
        if (!piece.empty()) out.push_back(std::move(piece));
        // A moved-from string is valid but its content is unspecified, so it is emptied before the
        // next piece is gathered.
        piece.clear();
        i += n;
      } else {
        // Copying byte by byte is enough in UTF-8: a white space sequence can't match from the
        // middle of another character.
        piece += word[i++];
      }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
  }
  return out;
}

// Changes ASCII letters only and leaves the bytes of other characters alone, whatever the locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The whole text has to be the number: "5" reads, while "5mm", "5 " and an empty text give
// nothing. from_chars ignores the locale, so the decimal sign is a point.
std::optional<double> number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

// A missing word, a word that isn't a number and a value a float can't hold all give nothing, so
// the caller needs one test. For example, 1e39 fits a double but turns infinite as a float.
std::optional<float> finite32(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto value = number(*text);
  if (!value) return std::nullopt;
  const auto narrow = static_cast<float>(*value);
  if (!std::isfinite(narrow)) return std::nullopt;
  return narrow;
}

// The unit comes off first and the blanks around the number after it, so "12.5mm" and "12.5 mm"
// both read as 12.5. A bare "mm" leaves an empty text, which number refuses. The error quotes the
// word as it was given.
std::expected<double, std::string> offset_of(std::string_view word) {
  std::string_view text = word;
  while (text.ends_with("mm")) text.remove_suffix(2);
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.remove_suffix(1);
  if (const auto value = number(text)) return *value;
  return std::unexpected("offset " + std::string(word) + ": a number in mm");
}

action::Action view_request(Req::Value value) { return action::Action{action::View{Req{std::move(value)}}}; }

// Brings the session's tab to the front for one scope. The user's tab is remembered by document id
// and looked up again at the end, so it is found even if its place among the tabs has changed; if
// that document has no tab by then, the front stays as it is. A design without a tab leaves the
// front unchanged.
struct FrontFor {
  AppState& state;
  std::optional<DocId> user;
  FrontFor(AppState& s, DocId design) : state(s) {
    if (const auto* doc = s.front_doc()) user = doc->id;
    if (const auto tab = s.tab_of(design)) s.front = *tab;
  }
  ~FrontFor() {
    if (user) {
      if (const auto tab = state.tab_of(*user)) state.front = *tab;
    }
  }
  FrontFor(const FrontFor&) = delete;
  FrontFor& operator=(const FrontFor&) = delete;
};

// view_line reads the front document, so the guard has to be alive while the text is built. The
// returned string is complete before the guard puts the user's tab back.
std::string line_for(AppState& state, DocId design) {
  const FrontFor front(state, design);
  return view_line(state);
}

}  // namespace

// A missing word and an unknown one get the same error. ASCII case is ignored, so "ON" counts as
// on.
std::expected<bool, std::string> onoff(std::optional<std::string_view> word) {
  if (word) {
    const std::string w = lower(*word);
    if (w == "on" || w == "yes" || w == "show" || w == "true") return true;
    if (w == "off" || w == "no" || w == "hide" || w == "false") return false;
  }
  return std::unexpected(std::string("on or off"));
}

// Resolves an id to a face and then to its plane, with a separate message for each way it can
// fail. It returns both because the callers differ: "normal" uses the plane and "section" uses the
// item.
std::expected<std::pair<agent::Item, ombric_sketch::plane::SketchPlane>, std::string> face_plane(AppState& state,
                                                                                            DocId design,
                                                                                            std::string_view word) {
  const auto* engine = design::design_of(state, design);
  if (engine == nullptr) return std::unexpected(std::string("a part's face (r7)"));
  const auto& part = engine->part();
  // Ids are kept per document. When none have been minted for this one, look_up gets an empty list
  // instead of a missing one.
  const auto minted = state.agent.minted.find(design);
  const std::span<const agent::Item> ids =
      minted != state.agent.minted.end() ? std::span<const agent::Item>(minted->second) : std::span<const agent::Item>();
  auto item = agent::look_up(part, ids, {}, word);
  if (!item) return std::unexpected(std::move(item.error()));
  // The item has to be a pick, and the pick has to be a face. Anything else, such as another kind
  // of pick, leaves the pointer null and is refused below.
  const auto* pick = std::get_if<agent::Item::Pick>(&item->value);
  const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
  if (face == nullptr) return std::unexpected(std::string(word) + " isn't a face: r ids from find");
  std::span<const cadkernel::topo::Solid> bodies;
  // The face is sought in the bodies of the last result. With no results, or no bodies on the last
  // one, the span stays empty.
  if (!part.results.empty() && part.results.back().bodies) bodies = *part.results.back().bodies;
  auto plane = ombric_part::refs::face_plane(bodies, face->face);
  if (!plane) return std::unexpected(std::string(word) + " isn't flat");
  return std::pair{std::move(*item), *plane};
}

// Turns the words into actions for view to run, or into the text of a refusal. An empty list is a
// success: the state already is as asked. Aliases must have been replaced before the call, and the
// session's tab must be in front, since the front document is read here.
std::expected<std::vector<action::Action>, std::string> view_action(AppState& state, std::span<const std::string> words,
                                                                    DocId design) {
  using Out = std::vector<action::Action>;
  const std::string_view word = words.empty() ? std::string_view() : std::string_view(words[0]);
  const std::optional<std::string_view> w2 = words.size() > 1 ? std::optional<std::string_view>(words[1]) : std::nullopt;
  const std::optional<std::string_view> w3 = words.size() > 2 ? std::optional<std::string_view>(words[2]) : std::nullopt;
  const auto* doc = state.front_doc();
  if (word == "planes") {
    const auto on = onoff(w2);
    if (!on) return std::unexpected(on.error());
    return Out{action::Action{action::ShowOrigin{*on}}};
  }
  if (word == "plane") {
    // A missing second word matches no entry and so ends in the same refusal as a wrong name.
    // "plane Front off" finds index 1 and gives ShowPlane with 1 and false.
    const auto* named = std::ranges::find_if(kOriginPlanes, [&](const auto& p) { return w2 && same_name(*w2, p.first); });
    if (named == std::end(kOriginPlanes)) return std::unexpected(std::string("Top, Front or Right, then on or off"));
    const auto on = onoff(w3);
    if (!on) return std::unexpected(on.error());
    return Out{action::Action{action::ShowPlane{static_cast<std::uint8_t>(named->second), *on}}};
  }
  if (word == "style") {
    const auto* style = std::ranges::find_if(kStyles, [&](const auto& s) { return w2 && same_name(*w2, s.first); });
    if (style == std::end(kStyles)) {
      return std::unexpected(std::string("shaded-edges, shaded, hidden-lines or wireframe"));
    }
    return Out{action::Action{action::SetStyle{style->second}}};
  }
  if (word == "orient") {
    const std::string to = w2 ? lower(*w2) : std::string();
    if (to == "home") return Out{view_request(Req::Home{})};
    using viewport::nav::StandardView;
    if (to == "iso" || to == "isometric") return Out{view_request(Req::Standard{StandardView::Isometric})};
    if (to == "previous") return Out{view_request(Req::Previous{})};
    // The index doubles as the enum value: "orient right" matches at index 3 and asks for the
    // StandardView with value 3.
    for (std::uint8_t i = 0; i < 6; ++i) {
      if (w2 && same_name(to, kViews[i])) return Out{view_request(Req::Standard{static_cast<StandardView>(i)})};
    }
    return std::unexpected(std::string("front, back, left, right, top, bottom, iso, home or previous"));
  }
  if (word == "fit") return Out{action::Action{action::Fit{}}};
  if (word == "zoom") {
    // The two factors are reciprocals, 1.25 times 0.8 being 1. A missing word equals neither text
    // and is refused.
    if (w2 == "in") return Out{view_request(Req::Zoom{1.25f})};
    if (w2 == "out") return Out{view_request(Req::Zoom{0.8f})};
    return std::unexpected(std::string("in or out"));
  }
  if (word == "turn" || word == "pan") {
    const auto a = finite32(w2);
    const auto b = finite32(w3);
    if (!a || !b) return std::unexpected(std::string("two numbers: across and up"));
    if (word == "turn") return Out{view_request(Req::Turn{*a, *b})};
    return Out{view_request(Req::Pan{*a, *b})};
  }
  if (word == "normal") {
    if (!w2) return std::unexpected(std::string("a flat face's r id (find)"));
    auto face = face_plane(state, design, *w2);
    if (!face) return std::unexpected(std::move(face.error()));
    const auto& n = face->second.normal;
    // Look takes angles and not a direction, so the face's normal is converted to azimuth and
    // elevation.
    const auto angles = viewport::nav::az_el_of(
        viewport::nav::Vec3f{static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)});
    return Out{view_request(Req::Look{angles.azimuth, angles.elevation})};
  }
  if (word == "projection") {
    // A missing word differs from all three texts, so it is refused here too. Past this test,
    // anything other than "perspective" means orthographic.
    if (w2 != "ortho" && w2 != "orthographic" && w2 != "perspective") {
      return std::unexpected(std::string("perspective or orthographic"));
    }
    const bool ortho = w2 != "perspective";
    // The projection request carries no wanted value, so it is sent only when the camera differs
    // from what was asked. Asking for the current projection gives an empty list.
    if (doc != nullptr && doc->camera.orthographic == ortho) return Out{};
    return Out{view_request(Req::Projection{})};
  }
  if (word == "section") {
    if (!w2) return std::unexpected(std::string("Top, Front, Right or a flat face, or off"));
    std::optional<double> offset;
    // The offset is read before anything is cut, so a bad number is refused with the section still
    // as it was.
    if (w3) {
      const auto read = offset_of(*w3);
      if (!read) return std::unexpected(read.error());
      offset = *read;
    }
    // Any of the off words removes the section, so this test has to come before the word is taken
    // for a plane or a face id.
    if (const auto on = onoff(w2); on && !*on) return Out{action::Action{action::SectionOff{}}};
    Out out;
    const auto* plane = std::ranges::find_if(kSectionPlanes, [&](const auto& p) { return same_name(*w2, p.first); });
    if (plane != std::end(kSectionPlanes)) {
      out.push_back(action::Action{action::CutBy{plane->second}});
    } else {
      auto face = face_plane(state, design, *w2);
      if (!face) return std::unexpected(std::move(face.error()));
      // The cut by a face is made at once and not returned as an action, so the session's tab must
      // already be in front while the words are being parsed.
      analysis::cut_by_pick(state, face->first);
    }
    // The offset has to follow the cut, because cut_by makes a fresh section with an offset of its
    // own. "section Top 5mm" gives CutBy and then SectionOffset with 5; the other way round, the 5
    // would be lost.
    if (offset) out.push_back(action::Action{action::SectionOffset{*offset}});
    return out;
  }
  if (word == "colour-by-part") {
    const auto on = onoff(w2);
    if (!on) return std::unexpected(on.error());
    return Out{action::Action{action::ColourByComponent{*on}}};
  }
  if (word == "badges") {
    constexpr std::pair<std::string_view, prefs::Badges> kBadges[] = {
        {"selection", prefs::Badges::Selection}, {"always", prefs::Badges::Always}, {"never", prefs::Badges::Never}};
    const auto* badge = std::ranges::find_if(kBadges, [&](const auto& b) { return w2 && same_name(*w2, b.first); });
    if (badge == std::end(kBadges)) return std::unexpected(std::string("selection, always or never"));
    return Out{action::Action{action::SetBadges{badge->second}}};
  }
  if (word == "panels") {
    if (!w2) return std::unexpected(std::string(kPanels));
    constexpr std::pair<std::string_view, theme::ThemeChoice> kThemes[] = {
        {"System", theme::ThemeChoice::System}, {"Light", theme::ThemeChoice::Light}, {"Dark", theme::ThemeChoice::Dark}};
    // Themes are tried before the on or off word is read, since "panels dark" has no third word.
    const auto* shade = std::ranges::find_if(kThemes, [&](const auto& t) { return same_name(*w2, t.first); });
    if (shade != std::end(kThemes)) return Out{action::Action{action::SetTheme{shade->second}}};
    const auto on = onoff(w3);
    if (!on) return std::unexpected(on.error());
    if (same_name(*w2, "model")) return Out{action::Action{action::SetNavSegment{action::NavSegment::Model}}};
    if (same_name(*w2, "notes")) return Out{action::Action{action::SetNavSegment{action::NavSegment::Notes}}};
    if (*w2 == "navigator") {
      // The toggle carries no wanted value, so it is sent only when the shown state differs from
      // the one asked for. The toolbar below follows the same rule.
      if (state.ui.navigator_shown == *on) return Out{};
      return Out{action::Action{action::ToggleNavigator{}}};
    }
    if (*w2 == "inspector") {
      if (state.ui.card_open == *on) return Out{};
      return Out{*on ? action::Action{action::OpenCard{}} : action::Action{action::CloseCard{}}};
    }
    if (*w2 == "toolbar") {
      if (state.ui.toolbar_shown == *on) return Out{};
      return Out{action::Action{action::ToggleToolbar{}}};
    }
    return std::unexpected(std::string(kPanels));
  }
  // The list is built from the table of view words, so the refusal names whatever that table
  // holds.
  std::string all;
  for (const auto& row : agent_look::view_words()) all += (all.empty() ? "" : ", ") + std::string(row.call);
  return std::unexpected("no view word " + std::string(word) + ": " + all);
}

// Reads the front document and the settings and changes nothing. A result can look like "planes
// Front,Right · style shaded · section off · colour-by-part on".
std::string view_line(const AppState& state) {
  std::string planes;
  // The line names Front first, but the indexes are those of kOriginPlanes, where Top is 0 and
  // Front is 1.
  constexpr std::pair<std::string_view, std::size_t> kLineOrder[] = {{"Front", 1}, {"Top", 0}, {"Right", 2}};
  for (const auto& [name, plane] : kLineOrder) {
    if (design::plane_on(state, plane)) planes += (planes.empty() ? "" : ",") + std::string(name);
  }
  const auto* doc = state.front_doc();
  // Without a front document the line still names a style, shaded with edges.
  const auto style = static_cast<std::uint8_t>(doc != nullptr ? doc->camera.style : DisplayStyle::ShadedEdges);
  std::string section = "off";
  if (doc != nullptr && doc->section) section = agent::safe(doc->section->label) + " offset " + base::display(doc->section->offset);
  return "planes " + (planes.empty() ? std::string("off") : planes) + " \u00b7 style " +
         std::string(kStyleNames[style < 4 ? style : 0]) + " \u00b7 section " + section + " \u00b7 colour-by-part " +
         (state.settings.colour_by_component ? "on" : "off");
}

// Splits the arguments, replaces an alias, parses the words and then runs the actions. Parsing and
// running each bring the session's tab to the front for their own scope, so the user's tab is back
// in front whether the command is refused or done.
agent::Reply view(AppState& state, std::span<const std::string_view> positional, DocId design) {
  std::vector<std::string> words = split(positional);
  // With no words nothing is changed: the reply is the current line, without the "view: " that
  // follows a change.
  if (words.empty()) return agent::Reply::ok(line_for(state, design));
  // The search stops at the first alias found, so a replaced word is not looked up a second time.
  for (const auto& [alias, word] : kAliases) {
    if (same_name(words[0], alias)) {
      words[0] = std::string(word);
      break;
    }
  }
  std::expected<std::vector<action::Action>, std::string> actions;
  {
    const FrontFor front(state, design);
    actions = view_action(state, words, design);
  }
  if (!actions) {
    std::string said;
    // The refusal repeats the words after the alias was replaced, so "cut Foo" is answered as
    // "view section Foo".
    for (const auto& w : words) said += (said.empty() ? "" : " ") + w;
    return agent::refused("view " + agent::safe(said) + ": " + agent::safe(actions.error()), "ombric help view");
  }
  {
    // Handlers such as analysis::cut_by work on the front document, so the session's tab must be
    // in front for the whole run. The actions run in the order they were built.
    const FrontFor front(state, design);
    for (auto& a : *actions) state.run(std::move(a));
  }
  // The line is made after the last action, so it reports the state the command left behind.
  return agent::Reply::ok("view: " + line_for(state, design));
}

}  // namespace tarnel_fe::state::agent_view
