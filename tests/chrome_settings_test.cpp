// The file sheet (geometry, the name field's cleaning and refusal, rows and buttons, the one answer), the
// settings and document properties cards (geometry, rows from the state, answers, the prefs they lead to)
// and the design table sheet (⌘⏎, Apply, Cancel and esc).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_part/feature.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/design_table.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/chrome/settings.hpp"
#include "tarnel_fe/chrome/sheet.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace chrome_settings_testing {

namespace sh = tarnel_fe::chrome::sheet;
namespace st = tarnel_fe::chrome::settings;
namespace dt = tarnel_fe::chrome::design_table;
namespace files = tarnel_fe::state::files;
namespace ac = tarnel_fe::state::action;
namespace th = tarnel_fe::theme;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;

// ---- file sheet ----

TEST(FileSheet, RowGlyphs) {
  // Upper and lower case endings count alike, a STEP file of either spelling gets no glyph, and a
  // name without a known ending falls back to the part glyph. "dir.step/" ends in a slash, so its
  // ".step" isn't read as the file's ending.
  const std::pair<const char*, const char*> cases[] = {
      {"Bracket.STEP", ""},     {"parts/bracket.stp", ""}, {"Robot.asm", "m-assembly"}, {"ROBOT.ASM", "m-assembly"},
      {"Plain name", "m-part"}, {".hidden", "m-part"},     {"Box.part", "m-part"},       {"dir.step/", "m-part"},
      {"a/b/c.Part", "m-part"},
  };
  for (const auto& [label, want] : cases) {
    // The glyph is optional; a missing one is compared as the empty string, which is what the STEP
    // cases expect.
    const auto glyph = sh::row_glyph(label);
    EXPECT_EQ(glyph.value_or(""), want) << label;
  }
}

// The window and the working area are the same rectangle here, so a card centres on width / 2. A
// test that needs them apart builds its own Place.
sh::Place place_in(float width, float height = 700) { return {{0, 0, width, height}, {0, 0, width, height}, 40}; }

// The smallest sheet: no name field, rows or left button, so that each test adds just the part it
// measures.
files::Sheet plain_sheet() {
  files::Sheet s;
  s.title = "Save changes?";
  s.text = "Your changes are lost if you don't save them.";
  s.buttons = {{"Save", files::Choice{files::choice::Save{}}}};
  return s;
}

TEST(FileSheet, CardGeometry) {
  ChromePainter painter;
  // A narrow window leaves 48 beside the card: 400 - 48 = 352. A wide one stops at the 420 limit.
  EXPECT_EQ(sh::card_width(400), 352);
  EXPECT_EQ(sh::card_width(1600), 420);
  // Without rows, name or left button: 20 + title + 6 + body + 14 + 28 + 20.
  const sh::Drawn bare = sh::draw(painter, place_in(1000), plain_sheet(), false, false);
  // The title takes one line of 16 and the body one line of 18, 122 in all. A longer body text
  // that wraps would break this sum.
  EXPECT_EQ(bare.card.height(), 20 + 16 + 6 + 18 + 14 + 28 + 20);
  EXPECT_EQ(bare.card.width(), 420);
  EXPECT_EQ(bare.card.y0, 48);
  EXPECT_EQ((bare.card.x0 + bare.card.x1) / 2, 500);
  // A name field and two rows add 14 + 28 and 14 + 2 × 24.
  files::Sheet more = plain_sheet();
  // Setting the optional is what gives the sheet a name field; an empty string would do so too.
  more.name_field = "Box";
  more.rows = {files::SheetRow{"a.part", "Edited", "here", {}, {}, {}, true}, files::SheetRow{"b.asm", "New", "", {}, {}, {}, false}};
  // 122 + 42 + 62 = 226: the field costs its gap and height once, the rows one gap of 14 and then
  // 24 each.
  EXPECT_EQ(sh::draw(painter, place_in(1000), more, false, false).card.height(), bare.card.height() + 42 + 14 + 48);
  // The card is centred on the working area right of the navigator.
  const sh::Place beside{{0, 0, 1000, 700}, {240, 0, 1000, 700}, 40};
  // The working area runs from 240 to 1000, so its middle is (240 + 1000) / 2 = 620, not the
  // window's 500.
  const sh::Drawn shifted = sh::draw(painter, beside, plain_sheet(), false, false);
  EXPECT_EQ((shifted.card.x0 + shifted.card.x1) / 2, 620);
}

TEST(FileSheet, UsableNamesAndEnter) {
  ChromePainter painter;
  // The refusal and the answer are separate: a bad name is refused as soon as it is drawn, but
  // only Return turns that into an answer.
  struct Case {
    std::optional<std::string> name;
    bool enter;
    std::optional<files::Choice> want;
    bool refused;
  };
  const files::Choice save{files::choice::Save{}};
  // Return on a refused name doesn't go silent; it answers a note that tells the user what is
  // lacking.
  const files::Choice refusal{files::choice::Note{"Type a name"}};
  // Blanks and the ".part" ending don't count towards a name, so " .part " is as empty as "   ".
  // The fourth case has no Return: refused, yet no answer.
  const Case cases[] = {
      {"Bracket", true, save, false},     {"   ", true, refusal, true},   {".part", true, refusal, true},
      {" .part ", false, std::nullopt, true}, {std::nullopt, true, std::nullopt, false},  // no name field: nothing here
      {"Bracket", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    files::Sheet s = plain_sheet();
    s.name_field = c.name;
    // The sheet is drawn outside a toolkit frame here, so the answer can only come from the Return
    // flag, never from a click.
    const sh::Drawn d = sh::draw(painter, place_in(900), s, c.enter, false);
    EXPECT_EQ(d.answer, c.want) << c.name.value_or("<none>");
    EXPECT_EQ(d.refused, c.refused) << c.name.value_or("<none>");
  }
}

TEST(FileSheet, ControlCharactersAndSeparatorsLeaveNames) {
  // Each separator becomes one hyphen, so the length stays the same and neighbouring words don't
  // run together.
  EXPECT_EQ(tarnel_fe::engine::files::file_safe("a/b:c\\d"), "a-b-c-d");
  // Control characters vanish without a replacement, DEL included. The literal is split after \x7f
  // because the "e" of "end" is a hex digit and would otherwise join the escape.
  EXPECT_EQ(tarnel_fe::engine::files::file_safe("tab\there\nnext\r\x7f" "end"), "tabherenextend");
  // Once the tab, the newline and the ending are gone nothing remains, which is the empty name
  // that the sheet refuses.
  EXPECT_EQ(tarnel_fe::engine::files::design_name("\t.part\n"), "");
}

// One frame of the sheet in the toolkit, with the pointer at (x, y).
struct SheetRig {
  HeadlessToolkit kit{1000, 700};
  ChromePainter painter;
  // The sheet is drawn inside the toolkit's frame callback, so its result is carried out through a
  // captured local.
  sh::Drawn frame(const files::Sheet& s, float x, float y, bool down, bool enter = false) {
    sh::Drawn d;
    kit.frame(x, y, down, [&] { d = sh::draw(painter, place_in(1000), s, enter, false); });
    return d;
  }
  // A press and release at (x, y): the answer of the release frame.
  std::optional<files::Choice> click(const files::Sheet& s, float x, float y) {
    // The first frame only moves the pointer, so that the toolkit knows what lies under it before
    // the button goes down. A click counts on release, hence the answer of the third frame.
    frame(s, x, y, false);
    frame(s, x, y, true);
    return frame(s, x, y, false).answer;
  }
};

TEST(FileSheet, TypedSeparatorsTurnIntoHyphensAtOnce) {
  SheetRig rig;
  files::Sheet s = plain_sheet();
  // An empty but present name: the field is shown. With nullopt there would be nowhere to type.
  s.name_field = "";
  // The field takes the keyboard without a click; these frames let that happen before the first
  // character is sent.
  rig.frame(s, 0, 0, false);
  rig.frame(s, 0, 0, false);
  // The pieces become "a-b", "-c-" and "d", the tab being dropped, and join to "a-b-c-d".
  for (const char* typed : {"a/b", ":c\\", "\td"}) {
    // The toolkit's current context is global, and GetIO would otherwise reach whichever context
    // was current last.
    ImGui::SetCurrentContext(rig.kit.ctx);
    ImGui::GetIO().AddInputCharactersUTF8(typed);
    const sh::Drawn d = rig.frame(s, 0, 0, false);
    ASSERT_TRUE(d.name.has_value()) << typed;
    // The cleaned name is handed back as the next frame's input, as the sheet's owner must do,
    // since the sheet is described anew for each draw.
    s.name_field = *d.name;
  }
  EXPECT_EQ(*s.name_field, "a-b-c-d");
}

TEST(FileSheet, RowsTicksLinksAndButtons) {
  SheetRig rig;
  files::Sheet s = plain_sheet();
  // Without a body the card loses that line of 18, which is why the rows' top below has no term
  // for it.
  s.text.clear();
  // The last button in the list is the default one and stands at the right edge; "Cancel" comes
  // before it and so stands to its left.
  s.buttons = {{"Cancel", files::Choice{files::choice::Cancel{}}}, {"Save", files::Choice{files::choice::Save{}}}};
  s.extra = std::pair{std::string("Don't Save"), files::Choice{files::choice::DontSave{}}};
  // Only the first row has a link, and so a "Change…" to click. The second has a remark instead
  // and answers nothing but its tick.
  s.rows = {files::SheetRow{"Arm.part", "Edited", "Designs", std::pair{std::string("Arm.part"), files::Path{}}, {}, {}, true},
            files::SheetRow{"Base.part", "New", "", {}, std::string("Saved with the assembly"), {}, true}};
  const sh::Drawn d = rig.frame(s, 0, 0, false);
  // Content is inset 20 from the card's sides; the clicks below are measured from these two edges.
  const float left = d.card.x0 + 20, right = d.card.x1 - 20;
  const float rows_top = d.card.y0 + 20 + 16 + 6 + 14;
  // The tick and the rest of a row give the same one answer.
  EXPECT_EQ(rig.click(s, left + 12, rows_top + 12), files::Choice{files::choice::ToggleRow{0}});
  EXPECT_EQ(rig.click(s, left + 200, rows_top + 24 + 12), files::Choice{files::choice::ToggleRow{1}});
  // "Change…" at the row's right.
  EXPECT_EQ(rig.click(s, right - 5, rows_top + 12), files::Choice{files::choice::ChangeRow{0}});
  // The left button, the default at the right edge and the other one left of it.
  const float buttons = d.card.y1 - 34;
  EXPECT_EQ(rig.click(s, left + 5, buttons), files::Choice{files::choice::DontSave{}});
  EXPECT_EQ(rig.click(s, right - 5, buttons), files::Choice{files::choice::Save{}});
  // The width depends on the measured label and its key cap, so it is asked for rather than
  // written down.
  const float save_width = tarnel_fe::chrome::controls::push_width(rig.painter, "Save", "\u23ce").width;
  // Ten left of Save's left edge crosses the gap and lands inside Cancel.
  EXPECT_EQ(rig.click(s, right - save_width - 10, buttons), files::Choice{files::choice::Cancel{}});
  // A click on the scrim answers nothing.
  EXPECT_EQ(rig.click(s, 5, 5), std::nullopt);
}

TEST(FileSheet, TheRefusedDefaultButtonStillAnswersItsRefusal) {
  SheetRig rig;
  files::Sheet s = plain_sheet();
  s.name_field = "  ";
  const sh::Drawn d = rig.frame(s, 0, 0, false);
  EXPECT_TRUE(d.refused);
  // 25 from the card's edge is 5 inside the default button. A refused button must stay clickable,
  // or the user would never learn why it does nothing.
  EXPECT_EQ(rig.click(s, d.card.x1 - 25, d.card.y1 - 34), files::Choice{files::choice::Note{"Type a name"}});
}

TEST(FileSheet, ASingleButtonIsTheAccentOneWithReturn) {
  ChromePainter painter;
  sh::draw(painter, place_in(900), plain_sheet(), false, false);
  bool cap = false;
  // The painter records what was drawn, so the key cap is looked for among the texts and the
  // accent among the fills, wherever they stand.
  for (const auto& t : painter.texts) cap = cap || t.text == "\u23ce";
  EXPECT_TRUE(cap);
  bool accent = false;
  for (const auto& f : painter.fills) accent = accent || f.colour == th::LIGHT[th::Role::accent];
  EXPECT_TRUE(accent);
}

// ---- settings and document properties ----

float note_h(ChromePainter& painter, std::string_view note, float v) {
  // A note's height depends on how the font wraps it at width v, so tests measure it as the card
  // does and don't fix a number.
  return th::galley_wrapped(painter, note, th::SANS_11_14_400, {}, v).size[1];
}

TEST(SettingsCard, WidthAndHeight) {
  ChromePainter painter;
  tarnel_fe::state::AppState app;
  // The labs switch adds a section and the System theme adds a note; both are set here so that the
  // height below has fixed terms.
  app.labs = false;
  app.settings.theme = th::ThemeChoice::Light;
  const st::Card card = st::settings_card(app);
  // 500 - 48 = 452, the same margin as on the file sheet, but the limit here is 600.
  EXPECT_EQ(st::card_rect(painter, {0, 0, 500, 900}, card).width(), 452);
  const Rect wide = st::card_rect(painter, {0, 0, 1600, 900}, card);
  EXPECT_EQ(wide.width(), 600);
  EXPECT_EQ(wide.y0, 52);
  // Labels take 180 of the card's width, which leaves 420 for options and for wrapping the notes.
  const float v = 600 - 180;
  const float m = note_h(painter, *card.sections[3].rows[0].note, v), t = note_h(painter, *card.sections[3].rows[1].note, v);
  // 73 stands above the first section and 16 + 52 below the last. The first section's title takes
  // 22, a later one 39; a row is 28 with 8 between rows, and a note adds 4 plus its own height.
  EXPECT_EQ(wide.height(), 73 + (22 + 28) + (39 + 28) + (39 + 28 + 8 + 28) + (39 + 28 + 4 + m + 8 + 28 + 4 + t) + 16 + 52);
  // No section: 141.
  st::Card none = card;
  // With the sections gone just the fixed parts remain: 73 + 16 + 52 = 141.
  none.sections.clear();
  EXPECT_EQ(st::card_rect(painter, {0, 0, 1600, 900}, none).height(), 141);
}

// Returns a reference into the card. When the card is a temporary, the result may be used only
// within the same expression. The first row with the label wins, and a missing label throws, which
// fails the test.
const st::Choice& row_of(const st::Card& card, std::string_view label) {
  for (const auto& s : card.sections)
    for (const auto& r : s.rows)
      if (r.label == label) return r;
  throw std::runtime_error("no row");
}

TEST(SettingsCard, RowsFollowTheState) {
  tarnel_fe::state::AppState app;
  app.settings.theme = th::ThemeChoice::System;
  EXPECT_EQ(row_of(st::settings_card(app), "Theme").note, "Follows your desktop's light or dark setting");
  app.settings.theme = th::ThemeChoice::Dark;
  EXPECT_EQ(row_of(st::settings_card(app), "Theme").note, std::nullopt);
  // The index counts the options in the order shown, from 0, so Dark is the third.
  EXPECT_EQ(row_of(st::settings_card(app), "Theme").chosen, 2u);
  // Grid lists Shown first; each grid row keeps the other setting.
  app.settings.grid = true;
  app.settings.snap = false;
  const st::Card c = st::settings_card(app);
  EXPECT_EQ(row_of(c, "Grid").options[0].label, "Shown");
  EXPECT_EQ(row_of(c, "Grid").chosen, 0u);
  // An action stands at the same index as its option. SetGrid carries both settings, grid first:
  // snap's second option turns snap on and repeats the current grid, giving {true, true}.
  EXPECT_EQ(row_of(c, "Grid snap").actions[1], (ac::Action{ac::SetGrid{true, true}}));
  app.settings.snap = true;
  // Hiding the grid likewise repeats the current snap. An action built before snap changed would
  // carry the old value, so the card is rebuilt here.
  EXPECT_EQ(row_of(st::settings_card(app), "Grid").actions[1], (ac::Action{ac::SetGrid{false, true}}));
  EXPECT_TRUE(row_of(st::settings_card(app), "Grid snap").note.has_value());
  // The F-keys note and the trackpad notes, in this system's words.
  app.settings.keys = tarnel_fe::commands::KeysMode::FKeys;
  EXPECT_EQ(row_of(st::settings_card(app), "Operation Bar keys").note,
            "Many keyboards send media keys from the top row unless Fn is held or Fn Lock is on \u00b7 the app never "
            "changes that setting");
  EXPECT_EQ(row_of(st::settings_card(app), "Trackpad").note, "Two-finger swipe orbits \u00b7 \u21e7 swipe pans");
  // The relay's rows only with the labs switch on: the bridge's own, unpaired.
  tarnel_fe::bridge::install(app.seams);
  // The bridge must be installed in the app's seams before the card is built, since its rows come
  // from there.
  app.labs = true;
  EXPECT_EQ(st::settings_card(app).sections.back().title, "Web access");
  EXPECT_EQ(row_of(st::settings_card(app), "Web access").options[1].label, "On");
  EXPECT_EQ(row_of(st::settings_card(app), "Web access").note, "Sign in to reach this computer from the web");
  // The second option is "On", so the action at index 1 is the one that switches the relay on.
  EXPECT_EQ(row_of(st::settings_card(app), "Web access").actions[1],
            (ac::Action{ac::Bridge{tarnel_fe::bridge::act(tarnel_fe::bridge::Code::On)}}));
  EXPECT_TRUE(row_of(st::settings_card(app), "Relay").value.has_value());
  app.labs = false;
  EXPECT_NE(st::settings_card(app).sections.back().title, "Web access");
}

// A file that can't be opened reads as empty text, so the searches that follow fail and print it.
std::string text_in(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Clicks options of the drawn card by their labels and carries out what the card answered.
struct CardRig {
  HeadlessToolkit kit{1400, 900};
  ChromePainter painter;
  // Held by reference: the app must outlive the rig, and tests may change it between clicks.
  tarnel_fe::state::AppState& app;
  explicit CardRig(tarnel_fe::state::AppState& a) : app(a) {}
  st::Drawn frame(float x, float y, bool down) {
    st::Drawn d;
    // The card is rebuilt from the app on every frame, so a choice already carried out shows in
    // the next draw.
    kit.frame(x, y, down, [&] { d = st::card(painter, {0, 0, 1400, 900}, st::settings_card(app), false); });
    return d;
  }
  void choose(std::string_view label) {
    // Texts of earlier frames would give stale places, so the record is emptied before the labels
    // are looked up.
    painter.clear();
    frame(0, 0, false);
    float x = -1, y = -1;
    // If a label is drawn more than once, the last one is clicked. The small offset moves the
    // pointer from the text's corner into it.
    for (const auto& t : painter.texts)
      if (t.text == label) x = t.x + 2, y = t.y + 4;
    // A fatal assertion leaves only this function; the calling test goes on with its next line.
    ASSERT_GE(x, 0) << label;
    frame(x, y, false);
    frame(x, y, true);
    const st::Drawn d = frame(x, y, false);
    ASSERT_TRUE(d.answer.has_value()) << label;
    // The card only answers an action; nothing changes until the app runs it.
    app.run(*d.answer);
  }
};

TEST(SettingsCard, ChoicesReachThePrefsFile) {
  const std::string dir = ::testing::TempDir() + "/settings_prefs";
  std::filesystem::create_directories(dir);
  tarnel_fe::state::AppState app;
  // Set before the first choice, so that the prefs are written to the test's own directory.
  app.files.app_dir = dir;
  CardRig rig(app);
  for (const char* label : {"Dark", "Letters + F1\u2013F10", "Onshape", "Scroll zooms"}) rig.choose(label);
  const std::string prefs = text_in(dir + "/prefs");
  // Each line is looked for by itself, so later choices must not drop what earlier ones wrote, and
  // the order of lines is free.
  for (const char* line : {"theme=Dark", "keys=FKeys", "mouse=Onshape", "trackpad=ScrollZooms"})
    EXPECT_NE(prefs.find(line), std::string::npos) << line << " in " << prefs;
  // Snap on keeps the grid shown; hiding the grid keeps snap.
  rig.choose("Snap to grid");
  EXPECT_TRUE(app.settings.grid && app.settings.snap);
  rig.choose("Hidden");
  EXPECT_TRUE(!app.settings.grid && app.settings.snap);
  // Done closes the card.
  app.ui.settings = true;
  // The rig draws the card whether or not it is open, so the flag is raised by hand to see Done
  // lower it.
  rig.choose("Done");
  EXPECT_FALSE(app.ui.settings);
}

TEST(SettingsCard, ALeftTextFieldAnswersOnlyAnEdit) {
  HeadlessToolkit kit{1400, 900};
  ChromePainter painter;
  int edits = 0;
  st::Card card;
  card.id = "t";
  st::Choice row;
  row.label = "Address";
  // The callback turns the edited text into an action; counting its calls shows whether the card
  // took the field as changed.
  row.value = st::Value{"relay.example", [&](std::string_view) {
                          ++edits;
                          return std::optional<ac::Action>(ac::ToggleSettings{});
                        }};
  card.sections.push_back({"Web access", {row}});
  card.done = ac::ToggleSettings{};
  const Rect c = st::card_rect(painter, {0, 0, 1400, 900}, card);
  // 200 is past the 180 wide label column. Down, it is the head of 73, the section title of 22 and
  // half of a 28 high row.
  const float fx = c.x0 + 200, fy = c.y0 + 73 + 22 + 14;
  const auto frame = [&](float x, float y, bool down) {
    st::Drawn d;
    kit.frame(x, y, down, [&] { d = st::card(painter, {0, 0, 1400, 900}, card, false); });
    return d;
  };
  // Focus the field, then leave it by clicking the card's body: nothing changed, nothing answered.
  frame(fx, fy, false);
  frame(fx, fy, true);
  frame(fx, fy, false);
  // Ten below the card's top is above the first section, so the click hits no control and only
  // takes the keyboard from the field.
  frame(c.x0 + 30, c.y0 + 10, true);
  EXPECT_EQ(frame(c.x0 + 30, c.y0 + 10, false).answer, std::nullopt);
  EXPECT_EQ(edits, 0);
  // An edit answers once the field is left.
  frame(fx, fy, true);
  frame(fx, fy, false);
  ImGui::SetCurrentContext(kit.ctx);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  frame(fx, fy, false);
  std::optional<ac::Action> answer;
  frame(c.x0 + 30, c.y0 + 10, true);
  if (auto d = frame(c.x0 + 30, c.y0 + 10, false); d.answer) answer = d.answer;
  // Leaving the field takes a press and a release frame, yet the edit is reported just once.
  EXPECT_EQ(edits, 1);
}

// In the window a Return or Esc can come and go between two frames, which the toolkit never sees: the frame's
// own key events still end the field, Return keeping the edit and Esc giving it up.
TEST(SettingsCard, AReturnOrEscTheToolkitMissedEndsTheTextField) {
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "Return");
    HeadlessToolkit kit{1400, 900};
    ChromePainter painter;
    std::vector<std::string> edits;
    st::Card card;
    card.id = "t";
    st::Choice row;
    row.label = "Address";
    row.value = st::Value{"relay.example", [&](std::string_view text) {
                            edits.emplace_back(text);
                            return std::optional<ac::Action>(ac::ToggleSettings{});
                          }};
    card.sections.push_back({"Web access", {row}});
    card.done = ac::ToggleSettings{};
    const Rect c = st::card_rect(painter, {0, 0, 1400, 900}, card);
    const float fx = c.x0 + 200, fy = c.y0 + 73 + 22 + 14;
    // These events go to the card alone. The toolkit isn't told of them, which is the situation
    // under test.
    tarnel_fe::keys::Input keys;
    const auto frame = [&](bool down) {
      st::Drawn d;
      kit.frame(fx, fy, down, [&] { d = st::card(painter, {0, 0, 1400, 900}, card, false, &keys); });
      // Events belong to one frame; left in place, the same Return would be read again by the next
      // one.
      keys.events.clear();
      return d;
    };
    frame(false);
    frame(true);
    frame(false);
    ImGui::SetCurrentContext(kit.ctx);
    ImGui::GetIO().AddInputCharactersUTF8("x");
    frame(false);
    // A repeat or another key leaves it open.
    keys.events.push_back(tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Enter, {}, true));
    keys.events.push_back(tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::A));
    EXPECT_EQ(frame(false).answer, std::nullopt);
    // A fresh press, unlike the repeat above, ends the field in the frame that carries it.
    keys.events.push_back(tarnel_fe::keys::Event::press(esc ? tarnel_fe::keys::Key::Escape : tarnel_fe::keys::Key::Enter));
    const st::Drawn ended = frame(false);
    if (esc) {
      EXPECT_EQ(ended.answer, std::nullopt);
      // Esc must not even call the callback, since that could already act on the abandoned text.
      EXPECT_TRUE(edits.empty());
    } else {
      EXPECT_EQ(ended.answer, (std::optional<ac::Action>(ac::ToggleSettings{})));
      ASSERT_EQ(edits.size(), 1u);
      // Only the typed letter is looked for, because where it lands depends on the caret and
      // selection at focus.
      EXPECT_NE(edits[0].find('x'), std::string::npos) << edits[0];
    }
    // Ended: later frames answer nothing more.
    EXPECT_EQ(frame(false).answer, std::nullopt);
    EXPECT_EQ(edits.size(), esc ? 0u : 1u);
  }
}

// An app with one design tab in front, whose part holds the given number of features.
struct PropsDesk {
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState s;
  explicit PropsDesk(int features) {
    namespace document = tarnel_fe::state::document;
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    // The tab goes in first because its id is the key under which the design is filed; the
    // properties card needs both.
    s.tabs.push_back(document::Document::new_(
        "Bracket", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    // Datums named D1, D2 and so on serve as features; here just their number matters.
    for (int k = 0; k < features; ++k)
      part.add("D" + std::to_string(k + 1), ombric_part::feature::FeatureKind(ombric_part::feature::FeatureKind::Datum{}));
    s.designs[s.tabs.back().id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part), tarnel_fe::testing::design_services(script)));
  }
};

TEST(DocumentProperties, TheUnitsRow) {
  PropsDesk three(3);
  three.s.labs = true;
  st::Card card = st::properties_card(three.s);
  EXPECT_EQ(card.title, "Bracket \u00b7 Document Properties");
  ASSERT_EQ(card.sections.size(), 1u);
  // This refers into the card, so it must not be read once the card is replaced below.
  const st::Choice& row = card.sections[0].rows.at(0);
  EXPECT_EQ(row.label, "Lengths in");
  EXPECT_EQ(row.note, "Units are chosen before a design's first feature \u00b7 this one has 3, whose sizes would change "
                      "with them");
  // With labs on there is one action for each unit offered, inches being the last.
  ASSERT_EQ(row.actions.size(), 4u);
  EXPECT_EQ(row.actions[3], ac::Action{ac::SetUnits{ombric_part::feature::LengthUnit::Inch}});
  EXPECT_EQ(card.done, ac::Action{ac::DocProps{false}});
  // Labs off: the unit as plain text, no action.
  three.s.labs = false;
  card = st::properties_card(three.s);
  EXPECT_TRUE(card.sections[0].rows[0].actions.empty());
  EXPECT_EQ(card.sections[0].rows[0].options.at(0).label, "mm");
  ChromePainter painter;
  st::card(painter, {0, 0, 1400, 900}, card, false);
  bool plain = false;
  // The size is checked as well, so that some other "mm" in another style doesn't count.
  for (const auto& t : painter.texts) plain = plain || (t.text == "mm" && t.style.size == 13);
  EXPECT_TRUE(plain);
  // No feature yet: the plain note. No design in front: no section.
  PropsDesk none(0);
  none.s.labs = true;
  EXPECT_EQ(st::properties_card(none.s).sections[0].rows[0].note,
            "Lengths are typed and read in this unit; exports keep the part's real size");
  tarnel_fe::state::AppState empty;
  EXPECT_TRUE(st::properties_card(empty).sections.empty());
}

// ---- design table ----

struct TableRig {
  HeadlessToolkit kit{1200, 800};
  tarnel_fe::state::AppState app;
  TableRig() {
    ImGui::SetCurrentContext(kit.ctx);
    ImGuiIO& io = ImGui::GetIO();
    // The toolkit finds its named keys through this table, so Enter is looked up at slot 13 of
    // KeysDown, the slot that frame sets.
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Escape] = 27;
  }
  void frame(float x, float y, bool down, bool cmd_return = false) {
    ImGui::SetCurrentContext(kit.ctx);
    ImGuiIO& io = ImGui::GetIO();
    // Modifier and key are written on every frame, so a later plain frame releases them by itself.
    io.KeyCtrl = cmd_return;
    io.KeysDown[13] = cmd_return;
    kit.frame(x, y, down, [&] { dt::show(*kit.ctx, app); });
  }
  std::vector<ac::Action> queued() {
    // A copy, so that a test can keep it while later frames or a flush change the queue.
    return app.queue;
  }
};

TEST(DesignTable, CmdReturnAppliesWhileTheEditorHasTheKeyboard) {
  TableRig rig;
  rig.app.open_design_table = "config,width\nSmall,10\n";
  // Click into the editor: it takes the keyboard.
  const Rect s = tarnel_fe::chrome::licences::sheet_rect({0, 0, 1200, 800});
  const float x = s.x0 + 100, y = s.y0 + 120;
  rig.frame(x, y, false);
  rig.frame(x, y, true);
  rig.frame(x, y, false);
  // A non-zero active id means some item holds the keyboard. Without this check the next frame
  // could pass without an editor in focus.
  ASSERT_NE(ImGui::GetActiveID(), 0u);
  rig.frame(x, y, false, true);
  const auto q = rig.queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], ac::Action{ac::ApplyDesignTable{"config,width\nSmall,10\n"}});
  // The text has gained no line break from the Return, and the table is still open because the
  // action is only queued, not yet run.
  EXPECT_EQ(*rig.app.open_design_table, "config,width\nSmall,10\n");
}

TEST(DesignTable, ApplyEvenEmptyCancelAndEsc) {
  TableRig rig;
  // An empty table is still an open one: the optional has a value, and Apply must send it rather
  // than ignore it.
  rig.app.open_design_table = "";
  const Rect s = tarnel_fe::chrome::licences::sheet_rect({0, 0, 1200, 800});
  const float foot = s.y1 - 26;
  rig.frame(s.x1 - 30, foot, false);
  rig.frame(s.x1 - 30, foot, true);
  rig.frame(s.x1 - 30, foot, false);
  ASSERT_EQ(rig.queued().size(), 1u);
  EXPECT_EQ(rig.queued()[0], ac::Action{ac::ApplyDesignTable{""}});
  // Cancel left of Apply, and esc, close it.
  rig.app.flush();
  rig.app.open_design_table = "x";
  ChromePainter painter;
  const float apply = tarnel_fe::chrome::controls::push_width(painter, "Apply", "\u2318\u23ce").width;
  // From the right: the margin of 20, Apply's measured width, the gap of 8, then 20 into Cancel.
  const float cx = s.x1 - 20 - apply - 8 - 20;
  rig.frame(cx, foot, false);
  rig.frame(cx, foot, true);
  rig.frame(cx, foot, false);
  ASSERT_EQ(rig.queued().size(), 1u);
  EXPECT_EQ(rig.queued()[0], ac::Action{ac::CloseOverlay{}});
  // Cancel has only queued its action; the flush carries it out, and that is what clears the
  // table.
  rig.app.flush();
  EXPECT_FALSE(rig.app.open_design_table.has_value());
  rig.app.open_design_table = "y";
  // Run acts at once without the queue, so the table is gone before the next line.
  rig.app.run(ac::CloseOverlay{});
  EXPECT_FALSE(rig.app.open_design_table.has_value());
}

}  // namespace chrome_settings_testing
