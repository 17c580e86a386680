// The agent help, the help search, the verb catalogue with the verb list of cmds, and the schema calls'
// feature help, against texts written down from what an agent is told.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_core/commands.hpp"
#include "ombric_part/schema.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_look.hpp"
#include "tarnel_fe/state/agent_read.hpp"

namespace {

namespace help = tarnel_fe::state::agent_help;
using help::Reply;

// Splits at line feeds with getline, so a final line feed adds no empty last line and empty text
// gives no lines at all, while blank lines inside still count: "a\n\nb\n" gives three. The line
// counts in these tests rest on this.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  // The braces matter: with round ones this would declare a function taking a string named text,
  // not a stream.
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Each element stands for one argument as the agent's shell would pass it, so it may hold spaces:
// asked({"make it transparent"}) is one argument of three words. An empty list asks for the
// general help.
Reply asked(std::initializer_list<std::string_view> words) {
  return help::help(std::vector<std::string_view>(words));
}

// Reads the expected general help from the source tree. A file that can't be opened gives an empty
// string here, not an error; the line count check in the first test is what turns that into a
// clear failure.
std::string golden_help() {
  std::ifstream in(std::string(OMBRIC_SOURCE_DIR) + "/tests/golden/agent_help.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string out = text.str();
  // Drops the one line feed that ends the file, since the reply has none at its end. Just one
  // goes: a blank last line in the file would still count as a difference.
  if (out.ends_with('\n')) out.pop_back();
  return out;
}

// Builds the two-line shape of a refusal with its code 2, so a test states only the reason and the
// next step. Reply is compared whole, text and code together.
Reply refused(std::string_view reason, std::string_view next) {
  return Reply{"refused: " + std::string(reason) + "\nnext: " + std::string(next), 2};
}

// What the do command's runners take: part and feature calls, sketch lines, look lines, assembly lines.
bool do_takes(std::string_view verb) {
  // One runner that knows the verb is enough, so this asks whether do accepts a word at all, not
  // which runner gets it.
  return tarnel_fe::engine::agent::runs(verb) || tarnel_fe::engine::agent_sketch::is_sketch(verb) ||
         tarnel_fe::state::agent_look::runs(verb) || tarnel_fe::engine::asm_::agent::runs(verb);
}

}  // namespace

TEST(AgentHelp, GeneralHelpCommandsAndTopics) {
  const std::string golden = golden_help();
  // Stops the test when the golden file is missing or has changed length, before the comparison
  // prints two long texts.
  ASSERT_EQ(lines_of(golden).size(), 31u);
  EXPECT_EQ(asked({}), Reply::ok(golden));
  EXPECT_EQ(asked({"check"}),
            Reply::ok("check [<id>...] [--since @r | --last] [-v] [--only build,refs,sketch,orphan,valid,warn,mates] "
                      "[--full]\n"
                      "  one line: new since your first change (or the baseline) vs pre-existing\n"
                      "  -v lists them; --full adds overlapping parts (slower). It never refuses.\n"
                      "  orphan: sketches, planes and parameters nothing uses. On an assembly: mates that fail or "
                      "wait."));
  EXPECT_EQ(asked({"wait"}), Reply::ok("wait [idle|settled] [--timeout 60]"));
  EXPECT_EQ(lines_of(asked({"view"}).text).size(), 7u);
  EXPECT_EQ(lines_of(asked({"view"}).text)[1],
            "      | turn 30 0 | pan 100 0 | normal r7 | projection perspective | section Front 10");
  // Names are exact: "Check" is no command and goes on to the verbs and the search.
  EXPECT_NE(asked({"Check"}).text.substr(0, 5), "check");
  EXPECT_EQ(asked({"refs"}),
            Reply::ok("f12 a feature, r7 a face/edge/vertex (from find, find --of f12, at, status), b4.0 a part,\n"
                      "Top Front Right the origin planes, X Y Z the origin axes, $1 what line 1 of the same do made.\n"
                      "A ref whose thing is gone is refused in words: look again with find."));
  // A topic wins over the sketch verbs.
  const Reply sketch = asked({"sketch"});
  ASSERT_EQ(lines_of(sketch.text).size(), 16u);
  EXPECT_EQ(lines_of(sketch.text)[2], "  do -l \"Plate\" 'part.sketch on=Top' \\");
  EXPECT_EQ(lines_of(sketch.text)[15], "On: Top Front Right, a plane or sketch f5, a flat face r7; offset=10 mm makes the plane.");
  // "the" is a filler word that leaves no search term, so nothing can be found. The refusal still
  // repeats the words as typed, joined by spaces, fillers included, as the next case shows with
  // "zzqx the".
  EXPECT_EQ(asked({"the"}), refused("No help for the", "ombric help, or ombric cmds for the verbs"));
  EXPECT_EQ(asked({"zzqx", "the"}), refused("No help for zzqx the", "ombric help, or ombric cmds for the verbs"));
}

// Follows one word through the places help looks: a verb under its own or another accepted
// spelling, then a last piece that fits a single verb, then the search. The search cases compare
// with help::found itself, so they pin the hand-over and not the wording.
TEST(AgentHelp, VerbHelpFromRowsPartVerbsAndTheSearch) {
  // Left is what is typed, right the whole reply. Where a verb has a second spelling, the reply
  // uses the main one: body.unhide is answered as body.show and body.color as body.colour, in the
  // example line too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"body.unhide", "body.show ids | all=true\n  e.g. body.show all=true"},
      {"face.color", "face.colour face colour: one face (r ids from find)\n  e.g. face.colour face=r7 colour=red"},
      {"body.color",
       "body.colour id (show parts lists them) colour (red, blue, #d23b30, PETG look, none)\n"
       "  e.g. body.colour id=b2.0 colour=red"},
      {"param.set", "param.set name value\n  e.g. param.set name=Wall value=3 mm"},
      {"part.pattern.mirror", "part.pattern.mirror: Mirror\n  e.g. part.pattern.mirror features=f5,f6 plane=Right"},
      {"part.extrude",
       "part.extrude: Extrude\n  picks: closed region(s) | sketch | planar face\n"
       "  values: depth mode=add|cut|new|intersect (with units: 3 mm, 45 deg; or a formula)\n"
       "  e.g. part.extrude profile=f3 depth=20 mm mode=new"},
      // The last piece alone names a verb when only one verb carries it.
      {"units", "design.units units=mm|cm|m|in (a design with no feature yet)\n  e.g. design.units units=in"},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(asked({word}), Reply::ok(want)) << word;
  const auto fillet = lines_of(asked({"part.fillet"}).text);
  // Guards the index below: size() is unsigned, so size() - 2 on a shorter answer would wrap round
  // to a huge number.
  ASSERT_GE(fillet.size(), 2u);
  EXPECT_EQ(fillet[fillet.size() - 2], "  options: tangent_chain=true|false");
  EXPECT_EQ(fillet.back(), "  e.g. part.fillet edges=r7,r9 radius=3 mm");
  EXPECT_EQ(lines_of(asked({"feature.thread"}).text).back(), "  e.g. feature.thread edge=r7 pitch=2 mm");
  // Two verbs carry "extrude", so the answer is the search's; several words go straight to it.
  const auto extrude = help::found(std::vector<std::string_view>{"extrude"});
  ASSERT_TRUE(extrude);
  EXPECT_EQ(asked({"extrude"}), *extrude);
  EXPECT_EQ(asked({"hide", "planes"}), *help::found(std::vector<std::string_view>{"hide", "planes"}));
}

TEST(AgentHelp, SearchLinesRankingAndCaps) {
  // The single argument is split at its spaces; "make" and "it" are fillers, which leaves
  // "transparent" to decide the hit.
  EXPECT_EQ(asked({"make it transparent"}),
            Reply::ok("ombric view style wireframe  \u00b7 OMBRIC has no transparency: tell the user so, then offer "
                      "wireframe (it sees through every part) or hiding one: do 'body.hide ids=b2.0'"));
  // "inches" appears in neither the line nor its text. It is found because the term "inch" brings
  // "unit" with it, and that meets design.units.
  EXPECT_EQ(help::found(std::vector<std::string_view>{"inches"}),
            Reply::ok("ombric do 'design.units units=in'  \u00b7 units=mm|cm|m|in (a design with no feature yet)"));
  const auto red = help::search(std::vector<std::string_view>{"colour", "red"});
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(red.front(), (help::HelpHit{"ombric do 'body.colour id=b2.0 colour=red'",
                                        "id (show parts lists them) colour (red, blue, #d23b30, PETG look, none)", 3}));
  // The best hit scores 3 and the rest must reach at least half of that. Doubling avoids the
  // fraction: a score of 2 gives 4 and stays, a score of 1 gives 2 and would be dropped.
  for (const auto& hit : red) EXPECT_GE(hit.score * 2, 3u) << hit.line;
  // "x-ray" brings in the term "transparent", so it leads to the same wireframe line as the
  // question above.
  EXPECT_EQ(help::search(std::vector<std::string_view>{"x-ray"}).front().line, "ombric view style wireframe");
  // Seven and more entries tie on "sketch" in their key: the first six in entry order.
  const auto sketch = help::search(std::vector<std::string_view>{"sketch"});
  // Order matters here as much as content: with equal scores the entry order decides both who is
  // listed first and who is cut off, so moving or adding an entry whose key has "sketch" can
  // change this list.
  const std::vector<std::string> first_six = {
      "ombric do 'part.sketch on=Top name=Base'",
      "ombric do 'sketch.edit id=f4'",
      "ombric do 'sketch.line from=0,0 to=60,0'",
      "ombric do 'sketch.polyline points=0,0 60,0 60,40 close=true'",
      "ombric do 'sketch.rectangle corner=0,0 width=60 mm height=40 mm'",
      "ombric do 'sketch.rectangle.centre center=0,0 width=60 mm height=40 mm'"};
  ASSERT_EQ(sketch.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sketch[i].line, first_six[i]);
    EXPECT_EQ(sketch[i].score, 2u);
  }
  // A schema call's entry has no text; its kind still finds it through the key.
  const auto& calls = tarnel_fe::engine::generic::feature_calls();
  ASSERT_FALSE(calls.empty());
  // In feature_calls() the first of a pair is the schema kind and the second the call word an
  // agent types. The search is given the kind, and the expected line is built from the call.
  const std::string kind(calls.front().first);
  const auto by_kind = help::search(std::vector<std::string_view>{kind});
  const std::string want = "ombric help " + calls.front().second;
  // Looks for the hit anywhere in the results, as other entries may match the same kind and rank
  // above it.
  EXPECT_TRUE(std::ranges::any_of(by_kind, [&](const help::HelpHit& h) { return h.line == want && h.description.empty(); }))
      << kind;
  // The printed reply has the separator after the line even though the hit itself carries no
  // description.
  EXPECT_NE(help::found(std::vector<std::string_view>{kind})->text.find(want + "  \u00b7 "), std::string::npos);
  // Pieces past the sixteenth are not read, and a piece is read up to 64 bytes.
  std::vector<std::string_view> many(16, "zzqx");
  // "inches" becomes the seventeenth piece. Alone it finds design.units, so an empty result shows
  // that it was never read.
  many.push_back("inches");
  EXPECT_TRUE(help::search(many).empty());
  const std::string long_piece = std::string(60, 'q') + "inches";
  // 60 + 6 = 66 bytes, and the first 64 end in "inch". No "unit" is added this time: the related
  // word belongs to the term "inch" itself, not to a term that merely ends in it.
  EXPECT_EQ(help::terms(std::vector<std::string_view>{long_piece}), std::vector<std::string>{std::string(60, 'q') + "inch"});
  const std::string huge(100000, 'w');
  EXPECT_EQ(help::terms(std::vector<std::string_view>{huge}).front().size(), 64u);
}

TEST(AgentHelp, StemsTokensTermsAndDistance) {
  // After ch, sh, x and ss the ending "es" goes, otherwise a lone final "s": matches gives match,
  // planes gives plane. Words as short as "gas" and "is", and those in "ss", stay whole. The
  // result need not be a word (ax, statu), so compare a stem only with another stem. Lower-casing
  // reaches beyond ASCII, as É shows.
  const std::pair<std::string_view, std::string_view> stems[] = {
      {"matches", "match"}, {"boxes", "box"},   {"classes", "class"}, {"axes", "ax"},   {"xes", "x"},
      {"planes", "plane"},  {"status", "statu"}, {"units", "unit"},   {"gas", "gas"},   {"glass", "glass"},
      {"is", "is"},         {"Planes", "plane"}, {"dishes", "dish"},  {"ÉTATS", "état"}, {"", ""}};
  for (const auto& [word, want] : stems) EXPECT_EQ(help::stem(word), want) << word;
  using V = std::vector<std::string>;
  // With false a hyphenated word stays one token; with true its pieces follow the whole, so both
  // "a-b" and "b" can match. Dots, bars, colons and spaces separate in both ways of calling where
  // they are tried here.
  EXPECT_EQ(help::tokens("view colour-by-part", false), (V{"view", "colour-by-part"}));
  EXPECT_EQ(help::tokens("on|off: one colour each part", true), (V{"on", "off", "one", "colour", "each", "part"}));
  EXPECT_EQ(help::tokens("a-b", true), (V{"a-b", "a", "b"}));
  // Two hyphens in a row leave an empty piece between x and y, and it is kept as a token. The part
  // after the dot is lower-cased and stemmed on its own.
  EXPECT_EQ(help::tokens("x--y.Planes", true), (V{"x--y", "x", "", "y", "plane"}));
  EXPECT_EQ(help::tokens("asm.mate assembly", false), (V{"asm", "mate", "assembly"}));
  const auto terms = [](std::initializer_list<std::string_view> w) { return help::terms(std::vector<std::string_view>(w)); };
  EXPECT_EQ(terms({"the", "make it"}), V{});
  EXPECT_EQ(terms({"inches"}), (V{"inch", "unit"}));
  EXPECT_EQ(terms({"colour red"}), (V{"colour", "red"}));
  // Related words come straight after the term that brought them, and no term appears twice:
  // appearance is followed by colour and material before the second word gives its stem, color.
  EXPECT_EQ(terms({"Appearance", "colors"}), (V{"appearance", "colour", "material", "color"}));
  EXPECT_EQ(terms({"x-ray"}), (V{"x-ray", "transparent"}));
  // Unlike tokens, terms leaves a dotted word whole, so a full verb typed into the search is not
  // broken into "part" and "extrude".
  EXPECT_EQ(terms({"part.extrude"}), (V{"part.extrude"}));
  // Counts single-letter edits: one missing letter is 1, and from an empty word every letter of
  // the other is added, so "view" is 4. Case counts as a difference too, as "Show" against "show"
  // gives 1.
  EXPECT_EQ(help::distance("exprt", "export"), 1u);
  EXPECT_EQ(help::distance("", "view"), 4u);
  EXPECT_EQ(help::distance("Show", "show"), 1u);
}

// Pins the catalogue by group sizes and by the verbs at the group borders, then the lookups that
// work on it. A verb added to one group changes the sum and moves the indices of all groups after
// it.
TEST(AgentHelp, CatalogueOrderLookupsAndModes) {
  const auto verbs = help::catalogue();
  const std::size_t features = tarnel_fe::engine::generic::feature_calls().size();
  // The groups in order: 11 from part.extrude, 9 from print.down_face, 36 from part.sketch, the
  // schema's feature calls, feature.sketch3d alone, 17 from asm.group and 26 that end with
  // design.units. Hence the borders below: 11 + 9 = 20, and 20 + 36 - 1 = 55 for the last sketch
  // verb.
  ASSERT_EQ(verbs.size(), 11 + 9 + 36 + features + 1 + 17 + 26);
  EXPECT_EQ(verbs[0], "part.extrude");
  EXPECT_EQ(verbs[11], "print.down_face");
  EXPECT_EQ(verbs[20], "part.sketch");
  EXPECT_EQ(verbs[55], "sketch.tool");
  EXPECT_EQ(verbs[56 + features], "feature.sketch3d");
  EXPECT_EQ(verbs[57 + features], "asm.group");
  EXPECT_EQ(verbs.back(), "design.units");
  EXPECT_EQ(help::example("body.color"), "ombric do 'body.colour id=b2.0 colour=red'");
  // A verb without a ready line to run gets its help command as the example, while a word that is
  // no verb gets nothing.
  EXPECT_EQ(help::example("feature.sketch3d"), "ombric help feature.sketch3d");
  EXPECT_EQ(help::example("part.extrude"), "ombric do 'part.extrude profile=f3 depth=20 mm mode=new'");
  EXPECT_EQ(help::example("part.nothing"), std::nullopt);
  EXPECT_EQ(help::described("body.unhide")->call, "body.show");
  // Having an example does not mean having a described row: part.extrude has the first and not the
  // second, so a caller must test the result before using it.
  EXPECT_EQ(help::described("part.extrude"), std::nullopt);
  // The whole word is tried first, then its last piece, which counts only if it fits one verb:
  // x.y.delete_unused gives param.delete_unused, but extrude, carried by two, gives nothing.
  // Another spelling resolves to the main one, and letter case must match.
  const std::pair<std::string_view, std::optional<std::string_view>> resolved[] = {
      {"mirror", std::nullopt},          {"ungroup", "asm.ungroup"}, {"asm.fix", "asm.fix"},
      {"extrude", std::nullopt},         {"body.unhide", "body.show"}, {"x.y.delete_unused", "param.delete_unused"},
      {"Check", std::nullopt},           {"", std::nullopt}};
  for (const auto& [word, want] : resolved) EXPECT_EQ(help::resolve(word), want) << word;
  // The mode can't be read off the prefix: sketch.line is in "sketch" while sketch.edit has none,
  // and feature.sketch3d is in "features" while feature.delete has none. No mode is the same value
  // that asks cmds for its plain list.
  const std::pair<std::string_view, std::optional<std::string_view>> modes[] = {
      {"part.sketch", std::nullopt},  {"sketch.edit", std::nullopt}, {"sketch.line", "sketch"},
      {"sketch.tool", "sketch"},      {"feature.sketch3d", "features"}, {"asm.mate", "assembly"},
      {"body.color", "look"},         {"design.units", "look"},    {"part.extrude", std::nullopt},
      {"feature.delete", std::nullopt}};
  for (const auto& [verb, want] : modes) EXPECT_EQ(help::mode(verb), want) << verb;
}

TEST(AgentCmds, VerbListsByMode) {
  using tarnel_fe::state::agent_read::cmds;
  const auto plain = lines_of(cmds(std::nullopt).text);
  // 11 part verbs, 9 from print.down_face on, 2 from the sketch group and 4 hint lines in
  // brackets, which start at index 22.
  ASSERT_EQ(plain.size(), 11u + 9 + 2 + 4);
  EXPECT_EQ(plain[0], "part.extrude closed region(s) | sketch | planar face");
  // A verb with nothing to add is printed bare, without a trailing space.
  EXPECT_EQ(plain[1], "part.extrude.cut");
  EXPECT_EQ(plain[3], "part.revolve.cut");
  EXPECT_EQ(plain[4], "part.fillet edges | faces");
  EXPECT_EQ(plain[9], "part.pattern.mirror features | bodies, then a plane");
  EXPECT_EQ(plain[11], "print.down_face face (a flat face its part prints lying on: check --only print reads it)");
  EXPECT_EQ(plain[20], "part.sketch on=Top|Front|Right|f5|r7 [offset] [name]: opens a sketch; $n is it");
  EXPECT_EQ(plain[22].substr(0, 19), "(hide, show, isolat");
  EXPECT_EQ(plain[25], "(asm.* lines change an assembly: ombric cmds --mode assembly)");
  // An unknown mode word lists the same verbs without the hints.
  const auto odd = lines_of(cmds("Look").text);
  EXPECT_EQ(odd, std::vector<std::string>(plain.begin(), plain.begin() + 22));
  // An empty mode word is still a mode given, so it counts as unknown and loses the hints; only
  // std::nullopt gets them.
  EXPECT_EQ(lines_of(cmds("").text), odd);
  const auto look = lines_of(cmds("look").text);
  ASSERT_EQ(look.size(), 26u);
  EXPECT_EQ(look[0], "body.hide ids (parts: show parts, or find <name>, lists b2.0 ids)");
  EXPECT_EQ(look.back(), "design.units units=mm|cm|m|in (a design with no feature yet)");
  const auto sketch = lines_of(cmds("sketch").text);
  // The catalogue's sketch group has 36 verbs; part.sketch and sketch.edit have no mode and are
  // left out here, which makes 34.
  ASSERT_EQ(sketch.size(), 34u);
  EXPECT_EQ(sketch[0], "sketch.line from to [length] [construction=true]");
  const auto features = lines_of(cmds("features").text);
  ASSERT_EQ(features.size(), tarnel_fe::engine::generic::feature_calls().size() + 1);
  EXPECT_EQ(features.back(), "feature.sketch3d points (x,y,z x,y,z ...) [close=true] [name]");
  const auto assembly = lines_of(cmds("assembly").text);
  // The 17 assembly verbs and a closing line in brackets with the mate kinds. That line is checked
  // only at its start, its end and one kind between.
  ASSERT_EQ(assembly.size(), 18u);
  EXPECT_EQ(assembly[0].substr(0, 9), "asm.group");
  EXPECT_TRUE(assembly.back().starts_with("(asm.mate kind= coincident|concentric|distance|angle|")) << assembly.back();
  EXPECT_TRUE(assembly.back().ends_with("|ball)")) << assembly.back();
  EXPECT_NE(assembly.back().find("|rack_and_pinion|"), std::string::npos);
}

// Checks both directions: what cmds prints must be accepted by do, and what do accepts must be
// printed. A verb added to a runner but not to the catalogue, or the other way round, fails here.
TEST(AgentCmds, PrintsExactlyTheVerbsDoTakes) {
  using tarnel_fe::state::agent_read::cmds;
  std::vector<std::string> printed;
  for (const std::optional<std::string_view> mode :
       {std::optional<std::string_view>(), std::optional<std::string_view>("look"),
        std::optional<std::string_view>("sketch"), std::optional<std::string_view>("features"),
        std::optional<std::string_view>("assembly")}) {
    for (const auto& line : lines_of(cmds(mode).text)) {
      if (line.starts_with("(")) continue;
      // The verb ends at the first space. For a bare verb find returns npos, and substr then takes
      // the whole line.
      printed.push_back(line.substr(0, line.find(' ')));
    }
  }
  for (const auto& verb : printed) EXPECT_TRUE(do_takes(verb)) << verb;
  // Every verb do takes, from every table that names call words, is printed under its catalogue spelling.
  std::vector<std::string> words;
  // Gathers candidates widely, without regard to whether do accepts them: table ids, call words,
  // keys put behind "feature.", plurals and a hand-written list of second spellings and near
  // misses. The filter below sorts them out.
  for (const auto& row : ombric_core::commands::table()) words.emplace_back(row.id);
  for (const auto& row : tarnel_fe::state::agent_look::verbs()) words.emplace_back(row.call);
  for (const auto& [key, call] : tarnel_fe::engine::generic::feature_calls()) {
    words.push_back(call);
    words.push_back("feature." + std::string(key) + "s");
  }
  for (const auto& row : ombric_part::schema::rows()) words.push_back("feature." + std::string(row.key));
  for (const auto call : tarnel_fe::engine::asm_::agent::calls()) words.emplace_back(call);
  for (const auto& w : {"body.color", "face.color", "feature.color", "body.unhide", "feature.sketch3d",
                        "sketch.tool", "sketch.insert", "sketch.trim.extend", "sketch.delete", "sketch.unlink",
                        "print.down_face", "param.set", "param.add", "param.delete", "feature.edit",
                        "feature.rename", "feature.suppress", "feature.unsuppress", "feature.delete", "sketch.lines",
                        "asm.mates", "body.hid"})
    words.emplace_back(w);
  std::size_t taken = 0;
  for (const auto& word : words) {
    if (!do_takes(word)) continue;
    ++taken;
    // Second spellings are accepted but not listed, so the word is turned into its catalogue
    // spelling before the search: body.color is looked up as body.colour.
    const std::string_view verb = help::spelled(word);
    EXPECT_NE(std::ranges::find(printed, verb), printed.end()) << word;
  }
  // Keeps the loop above from passing on nothing: if do refused the candidates, no word would be
  // checked. It is not an equality, because second spellings and repeated words are counted as
  // well.
  EXPECT_GE(taken, printed.size());
  // Sorting brings equal verbs together, which adjacent_find needs to see a verb printed twice, be
  // it in one mode or in two.
  std::ranges::sort(printed);
  EXPECT_EQ(std::ranges::adjacent_find(printed), printed.end());
}

TEST(AgentFeatureHelp, TextsFromTheSchemaRows) {
  using tarnel_fe::engine::agent_feature::help;
  // Within this test, help is the feature help function and hides the namespace alias of that
  // name. It returns an optional text, not a Reply with a code.
  EXPECT_EQ(help("feature.thread"),
            "feature.thread: Thread \u00b7 A modelled ISO metric thread on a rod or in a hole.\n"
            "  picks: edge=id (pick the rim where the thread starts)\n"
            "  values: pitch length (with units: 3 mm, 45 deg; or a formula)\n"
            "  options: custom_pitch=true|false custom_length=true|false left_hand=true|false chamfer=true|false\n"
            "  e.g. feature.thread edge=r7 pitch=2 mm");
  EXPECT_EQ(help("feature.sketch3d"),
            "feature.sketch3d: 3D Sketch \u00b7 a path of lines through points in space, joined end to end (a sweep's "
            "path)\n"
            "  points=x,y,z x,y,z ... (mm, the design's unit) [close=true] [name=Path]\n"
            "  e.g. feature.sketch3d points=0,0,0 0,0,50 40,0,80");
  // A scale factor is a plain number and its example has no unit, while a thickness below is given
  // in mm.
  EXPECT_EQ(lines_of(*help("feature.scale")).back(), "  e.g. feature.scale factor=5");
  EXPECT_EQ(lines_of(*help("feature.shell_multi")).back(), "  e.g. feature.shell_multi thickness=2 mm");
  EXPECT_EQ(help("part.extrude"), std::nullopt);
  EXPECT_EQ(help("feature.extrude"), std::nullopt);
  // The name must match exactly; the trailing space is not trimmed.
  EXPECT_EQ(help("feature.thread "), std::nullopt);
  // Over every schema call: the line count, twelve at most, and prompts lower-cased whole.
  for (const auto& [key, call] : tarnel_fe::engine::generic::feature_calls()) {
    const auto* info = ombric_part::schema::feature(key);
    // Must stop the test, since info is dereferenced below.
    ASSERT_NE(info, nullptr) << key;
    const auto text = help(call);
    ASSERT_TRUE(text) << call;
    // The title and the example make 2. Picks, numbers and toggles add one line each if there are
    // any, and each choice has a line of its own. feature.thread, with no choices, gives 2 + 1 + 1
    // + 0 + 1 = 5, as in the text above.
    const std::size_t full = 2 + (info->picks.empty() ? 0 : 1) + (info->numbers.empty() ? 0 : 1) +
                             info->choices.size() + (info->toggles.empty() ? 0 : 1);
    const auto lines = lines_of(*text);
    EXPECT_EQ(lines.size(), std::min<std::size_t>(full, 12)) << call;
    // The example is written last, so it is what the cap cuts first: with 12 lines it is still
    // there, with 13 it is gone.
    EXPECT_EQ(lines.back().starts_with("  e.g. " + call + " "), full <= 12) << call;
    if (!info->picks.empty()) {
      EXPECT_TRUE(lines[1].starts_with("  picks: ")) << call;
      // Counts ASCII capitals over the whole line, so a prompt with only its first letter lowered
      // would fail.
      EXPECT_EQ(std::ranges::count_if(lines[1], [](char c) { return c >= 'A' && c <= 'Z'; }), 0) << lines[1];
    }
  }
}
