// The agent help: the general help, command usages and topics, verb help from the catalogue's rows, the
// schema rows and the command table; the help search with its stop words, synonyms and groups; the verb
// catalogue with its spellings, examples and modes, and the verb list of cmds.
#include "tarnel_fe/state/agent_help.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/commands.hpp"
#include "ombric_core/commands/host.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/asm/agent.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_look.hpp"

namespace tarnel_fe::state::agent_help {

namespace {

namespace proto = ombric_agent::proto;

// ---- tables ----

constexpr std::string_view kLimits =
    "limits: agents can't change 2D drawing sheets (a Drawing tab) in this build: say so in one line. Parts, "
    "sketches, assemblies, colours, visibility and the view all work. Save and export only when the user asks.";
// A fixed line of the general help, printed right under kLimits and above the command list.
constexpr std::string_view kFind =
    "find: ombric help <your words> names the line to run (help hide planes, help colour red, help material)";

// The views point at string literals, so a topic's name and text can be handed out without
// copying.
struct Topic {
  std::string_view name;
  std::string_view text;
};
// topic() needs the exact name, and general() lists the names in this order. The search shows just
// the text up to its first line break as the topic's description, so that first line has to make
// sense by itself.
constexpr std::array<Topic, 5> kTopics = {{
    {"sketch",
     "A sketch is drawn inside one do: part.sketch opens it, sketch.* lines draw in it, and it\n"
     "joins the part at the first line that isn't a sketch line (or the call's end). One undo step.\n"
     "  do -l \"Plate\" 'part.sketch on=Top' \\\n"
     "    'sketch.rectangle corner=0,0 width=60 mm height=40 mm' 'sketch.fix ids=$2.1.s' \\\n"
     "    'sketch.circle center=5,5 d=3.2 mm' 'sketch.dimension ids=o,$4 dx=5 mm dy=5 mm' \\\n"
     "    'part.extrude profile=$1 depth=5 mm mode=new'\n"
     "Coordinates x,y are in the design's length unit; a size written by name (width=, d=,\n"
     "length=, value=) is a driving dimension: a number with units, or a formula (width=PlateW).\n"
     "Ids in the call: $n what line n drew ($n.k its k-th curve: a rectangle's bottom, right, top,\n"
     "left), $n.s $n.e $n.c a curve's start, end, centre, $n.d its dimension, o the origin,\n"
     "$1 (the part.sketch line) the sketch itself.\n"
     "After: f4.e7 (curve), f4.p9 (point), f4.d12 (dimension: feature.edit id=f4 d12=30 mm).\n"
     "sketch.edit id=f4 reopens it; its curves are then e7, e7.s, p9, d12.\n"
     "The answer: what each line drew, and fully defined / under defined (N DOF: what moves).\n"
     "show f4 lists its curves; shot --sketch f4 draws them with their ids.\n"
     "On: Top Front Right, a plane or sketch f5, a flat face r7; offset=10 mm makes the plane."},
    {"rules",
     "Act only through ombric: never read or edit .part or .asm files as text.\n"
     "Save only when the user asks; \"save\" or \"save it\" is enough: ombric save (a new design: save --as "
     "Name.part; an assembly with edited parts: save --all). diff shows what isn't saved.\n"
     "A choice that is the user's (which face, what size, delete or keep): ask them.\n"
     "Quote each line and write units: do 'part.fillet edges=r7 radius=3 mm'.\n"
     "One intent per do, with -l \"what it is\": the user's undo menu shows it.\n"
     "Read the health line; check before you say you're done (new vs pre-existing).\n"
     "Refused: nothing changed. Do the next: step it names; don't retry blindly.\n"
     "Show the user ids you mean (f12, r7): they read them too."},
    {"seeing",
     "Text first: show, find and tree answer names, sizes and what made what.\n"
     "shot when shape matters: a 512x384 PNG (few tokens), its path to read; the user's view stays.\n"
     "  --view iso|front|top|...  --hl f12,r7 (highlight)  --size WxH\n"
     "at s4 x,y: the face or edge at a pixel of shot s4, as an r id for show and do.\n"
     "A reference the user sends from the app ([Enclosure > r7]) is a live id: show r7."},
    {"refs",
     "f12 a feature, r7 a face/edge/vertex (from find, find --of f12, at, status), b4.0 a part,\n"
     "Top Front Right the origin planes, X Y Z the origin axes, $1 what line 1 of the same do made.\n"
     "A ref whose thing is gone is refused in words: look again with find."},
    {"batch",
     "do -l \"Ribs\" 'part.extrude profile=f3 depth=4 mm' 'part.pattern.mirror features=$1 plane=Right'\n"
     "All lines are one undo step; a refused line puts every line back.\n"
     "--dry-run says what would change. --if-rev @42 refuses if the design moved."},
}};

// The part verbs: their values text and example.
constexpr std::array<Row, 11> kPartVerbs = {{
    {"part.extrude", "depth mode=add|cut|new|intersect", "part.extrude profile=f3 depth=20 mm mode=new"},
    {"part.extrude.cut", "depth", "part.extrude.cut profile=f7 depth=5 mm"},
    {"part.revolve", "angle mode", "part.revolve profile=f3 axis=Y angle=360"},
    {"part.revolve.cut", "angle", "part.revolve.cut profile=f3 axis=Y angle=90"},
    {"part.fillet", "radius", "part.fillet edges=r7,r9 radius=3 mm"},
    {"part.chamfer", "distance", "part.chamfer edges=r7 distance=1 mm"},
    {"part.shell", "thickness", "part.shell faces=r4 thickness=2 mm"},
    {"part.hole", "diameter depth | type=clearance|tapped|insert size=M3; through_all=true",
     "part.hole points=f9 type=clearance size=M3 through_all=true"},
    {"part.pattern", "count spacing total_angle type=linear|circular",
     "part.pattern features=f5 direction=X count=4 spacing=20 mm"},
    {"part.pattern.mirror", "", "part.pattern.mirror features=f5,f6 plane=Right"},
    {"part.plane", "offset", "part.plane plane=Top offset=30 mm"},
}};

// Verbs listed by name alone, with no usage or example beside them. Their help text and search
// line have to come from elsewhere, such as described(). A verb for which example() finds nothing
// stays in the catalogue but gets no search entry.
constexpr std::array<std::string_view, 9> kValueVerbs = {
    "print.down_face", "param.set",      "param.add",        "param.delete",  "feature.edit",
    "feature.rename",  "feature.suppress", "feature.unsuppress", "feature.delete"};

// The array size is written out, so it has to change together with the list. Too many names don't
// compile, while too few leave empty views at the end, and catalogue() would copy those in as
// verbs.
constexpr std::array<std::string_view, 36> kSketchVerbs = {
    "part.sketch",          "sketch.edit",         "sketch.line",        "sketch.polyline",
    "sketch.rectangle",     "sketch.rectangle.centre", "sketch.circle",  "sketch.arc",
    "sketch.arc.tangent",   "sketch.slot",         "sketch.point",       "sketch.construction",
    "sketch.coincident",    "sketch.horizontal",   "sketch.vertical",    "sketch.parallel",
    "sketch.perpendicular", "sketch.tangent",      "sketch.equal",       "sketch.concentric",
    "sketch.midpoint",      "sketch.collinear",    "sketch.symmetric",   "sketch.fix",
    "sketch.dimension",     "sketch.dimension.suggest", "sketch.driven_driving", "sketch.offset",
    "sketch.mirror_symmetric", "sketch.trim",      "sketch.project",     "sketch.insert",
    "sketch.trim.extend",   "sketch.delete",       "sketch.unlink",      "sketch.tool"};

// The switch fields of the modal command forms, by form name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kFormSwitches = {{
    {"Fillet", "Tangent chain"},
}};

// Words dropped from a query because they say nothing about what is wanted. terms() compares them
// in lower case and before stemming: "this" would otherwise become "thi" and miss the list. A
// query made of nothing else has no terms and finds nothing. The indexed keys and texts are not
// filtered.
constexpr std::array<std::string_view, 22> kStopWords = {
    "a",   "an",  "to",  "of",  "my",  "it",  "in",   "on",   "the",  "set",  "all",
    "and", "off", "its", "for", "how", "make", "this", "that", "with", "change", "please"};

// One query word and up to two words to search for besides it. An unused slot is an empty view,
// which terms() skips.
struct Synonym {
  std::string_view word;
  std::array<std::string_view, 2> adds;
};
// The added words aren't looked up again, so a chain of synonyms isn't followed: a word has to
// list directly what it should reach. "appearance" for instance names both "colour" and
// "material".
constexpr std::array<Synonym, 21> kSynonyms = {{
    {"color", {"colour", {}}},       {"paint", {"colour", {}}},      {"appearance", {"colour", "material"}},
    {"tint", {"colour", {}}},        {"invisible", {"hide", {}}},    {"unhide", {"show", {}}},
    {"visibility", {"hide", "show"}}, {"visible", {"show", {}}},     {"hidden", {"hide", {}}},
    {"eye", {"hide", "show"}},       {"solo", {"isolate", {}}},      {"only", {"isolate", {}}},
    {"name", {"rename", {}}},        {"origin", {"plane", {}}},      {"datum", {"plane", {}}},
    {"wireframe", {"style", {}}},    {"display", {"style", {}}},     {"camera", {"orient", "view"}},
    {"orientation", {"orient", {}}}, {"isometric", {"orient", "iso"}}, {"slice", {"section", {}}},
}};

// Many query words that share one added term. The span refers to one of the static arrays below
// and doesn't own it.
struct Group {
  std::span<const std::string_view> members;
  std::string_view adds;
};
constexpr std::array<std::string_view, 12> kColours = {"red",   "orange", "yellow", "green", "blue",  "purple",
                                                       "pink",  "brown",  "white",  "black", "grey",  "gray"};
// Hyphenated and joined spellings are both listed because terms() cuts a query at white space and
// leaves hyphens in place: "x-ray" arrives as one piece and doesn't equal "xray". The added term
// "transparent" is the key of the first search entry.
constexpr std::array<std::string_view, 12> kSeeThrough = {
    "transparent", "transparency", "translucent", "opacity", "opaque", "see-through",
    "seethrough",  "xray",         "x-ray",       "glass",   "ghost",  "alpha"};
constexpr std::array<std::string_view, 19> kMaterials = {
    "pla",      "petg",   "abs",   "asa",       "tpu",   "nylon",  "acrylic", "plywood", "wood",   "aluminium",
    "aluminum", "steel",  "stainless", "brass", "copper", "metal", "plastic", "density", "weight"};
constexpr std::array<std::string_view, 6> kUnits = {"inch", "inches", "metric", "imperial", "millimetre",
                                                    "millimeter"};
constexpr std::array<std::string_view, 4> kConfigs = {"configuration", "variant", "variants", "family"};
constexpr std::array<std::string_view, 4> kParts = {"body", "bodies", "solid", "component"};
constexpr std::array<std::string_view, 3> kMoves = {"reorder", "order", "drag"};
constexpr std::array<std::string_view, 2> kRolls = {"roll", "rolled"};
// A member keeps its own term and gains the group's: "red" searches for "red" and "colour", so it
// can find a line that mentions colour but not that shade.
constexpr std::array<Group, 8> kGroups = {{
    {kColours, "colour"},
    {kSeeThrough, "transparent"},
    {kMaterials, "material"},
    {kUnits, "units"},
    {kConfigs, "config"},
    {kParts, "part"},
    {kMoves, "move"},
    {kRolls, "rollback"},
}};

// The most lines a search answers with, applied after sorting and after the weak hits are dropped.
constexpr std::size_t kHitsMost = 6;

// ---- helpers ----


bool is_feature_call(std::string_view verb) {
  // This verb is named by hand here and again in catalogue(). The two places have to agree, or the
  // verb would be listed without being treated as a feature call.
  if (verb == "feature.sketch3d") return true;
  // The pairs hold a key and a call. The verb is the second half, so the key is not compared.
  return std::ranges::any_of(engine::generic::feature_calls(), [&](const auto& c) { return c.second == verb; });
}

// The dot-separated pieces of a verb.
std::vector<std::string_view> pieces(std::string_view verb) {
  // There is at least one piece, even for an empty verb, so resolve() may call back() on the
  // result unchecked. "part.extrude.cut" gives "part", "extrude", "cut". The pieces are views into
  // the verb and last no longer than its text.
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t dot = verb.find('.');
    out.push_back(verb.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    verb.remove_prefix(dot + 1);
  }
}

void add_once(std::vector<std::string>& list, std::string term) {
  // Keeps the order of first appearance. Without the check a term reached twice, as in "colour
  // red" where "red" adds "colour" again, would score twice in search().
  if (std::ranges::find(list, term) == list.end()) list.push_back(std::move(term));
}

// The verb help: a row's two lines, a schema call's text, or a part verb's block from the command table.
std::optional<std::string> verb_help(std::string_view verb) {
  // The sources are tried in a fixed order and the first that knows the verb answers, so a
  // described row hides the part block below even for a verb that also has a row in kPartVerbs.
  if (const auto row = described(verb))
    return std::string(row->call) + " " + std::string(row->usage) + "\n  e.g. " + std::string(row->example);
  if (auto text = engine::agent_feature::help(verb)) return text;
  const auto part = part_verb(verb);
  const auto* command = ombric_core::commands::command(verb);
  // The block is put together from both tables, the usage and example from kPartVerbs and the
  // title and picks from the command table. A verb missing from either has no help here, and
  // help() goes on to the search.
  if (!part || command == nullptr) return std::nullopt;
  std::string out = std::string(verb) + ": " + std::string(command->title);
  if (command->takes_text) out += "\n  picks: " + std::string(*command->takes_text);
  // part.pattern.mirror has an empty usage, so it gets no values line.
  if (!part->usage.empty())
    out += "\n  values: " + std::string(part->usage) + " (with units: 3 mm, 45 deg; or a formula)";
  std::string options;
  // The switches are stored under the form's name, so the verb is first turned into that name. The
  // label then becomes an option word: "Tangent chain" is lowered and its space replaced, which
  // prints "tangent_chain=true|false".
  if (const auto form = engine::agent::verb_of(verb)) {
    for (const auto& [name, label] : kFormSwitches) {
      if (name != *form) continue;
      std::string word = base::lower(label);
      std::ranges::replace(word, ' ', '_');
      options += (options.empty() ? "" : " ") + word + "=true|false";
    }
  }
  if (!options.empty()) out += "\n  options: " + options;
  out += "\n  e.g. " + std::string(part->example);
  return out;
}

Reply general() {
  std::string out = std::string(kLimits) + "\n" + std::string(kFind);
  for (const auto& c : agent::commands()) {
    std::string name(c.name);
    // Pads short names to eight columns so the summaries line up. The max keeps a longer name
    // whole, since resize to a plain 8 would cut it.
    name.resize(std::max<std::size_t>(name.size(), 8), ' ');
    out += "\n" + name + std::string(c.summary);
  }
  out += "\ntopics:";
  for (const auto& t : kTopics) out += " " + std::string(t.name);
  out += " \u00b7 help <command|verb|topic>";
  return Reply::ok(std::move(out));
}

Reply no_help(std::span<const std::string_view> words) {
  return Reply{proto::said("No help for " + joined(words), "ombric help, or ombric cmds for the verbs"), 2};
}

HelpEntry entry(std::string_view key, std::string_view text, std::string line, std::string description,
                unsigned weight = 2) {
  // Keys keep a hyphenated word as one token, while texts also index its parts. The default weight
  // of 2 makes a match in the key worth twice a match in the text.
  return HelpEntry{tokens(key, false), tokens(text, true), std::move(line), std::move(description), weight};
}

}  // namespace

std::string joined(std::span<const std::string_view> words) {
  std::string out;
  for (const std::string_view w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// ---- help ----

std::optional<std::string_view> topic(std::string_view name) {
  // The name has to match exactly, including case. The returned view points at a literal, so it
  // stays valid for the whole run.
  for (const auto& t : kTopics)
    if (t.name == name) return t.text;
  return std::nullopt;
}

Reply help(std::span<const std::string_view> words) {
  // The order decides what a shared name means: a command comes before a topic, a topic before a
  // verb, and the search is last. Exact lookups are tried for a single word; two or more words go
  // straight to the search.
  if (words.empty()) return general();
  if (words.size() == 1) {
    const std::string_view word = words.front();
    for (const auto& c : agent::commands())
      if (c.name == word) return Reply::ok(c.usage);
    if (const auto text = topic(word)) return Reply::ok(*text);
    // A short name that fits several verbs resolves to nothing, and a resolved verb may still have
    // no help text. Both cases fall through to the search instead of ending in an error.
    if (const auto verb = resolve(word)) {
      if (auto text = verb_help(*verb)) return Reply::ok(std::move(*text));
    }
  }
  if (auto hits = found(words)) return std::move(*hits);
  return no_help(words);
}

// ---- the search ----

std::string stem(std::string_view word) {
  // Query terms and indexed tokens both pass through here, which is what lets them meet. A stem
  // needn't be a real word: "axis" becomes "axi" on both sides and still matches. A change to
  // these rules has to apply to both sides alike.
  std::string out = base::lower(word);
  const std::string_view w = out;
  // These plurals lose two letters: "boxes" gives "box", "inches" gives "inch", "glasses" gives
  // "glass". The three-letter "xes" is named separately because the length test would pass it
  // over.
  if (w == "xes" || (w.size() >= 4 && (w.ends_with("ches") || w.ends_with("shes") || w.ends_with("sses") ||
                                       w.ends_with("xes")))) {
    // w is a view of out, so it isn't read again once out has been shortened.
    out.resize(out.size() - 2);
  } else if (w.size() >= 4 && w.ends_with('s') && w[w.size() - 2] != 's') {
    // Drops a plain plural s, "planes" to "plane". Words under four letters stay whole, so "abs"
    // survives, and so does a double s, as in "brass".
    out.pop_back();
  }
  return out;
}

std::vector<std::string> tokens(std::string_view text, bool split_hyphens) {
  std::vector<std::string> out;
  // at is the character being read and run is where the current word began. Anything that isn't a
  // letter, digit or hyphen ends the word, so the key "part.extrude.cut" yields "part", "extrude",
  // "cut".
  std::size_t at = 0;
  std::size_t run = 0;
  const auto end_run = [&](std::size_t end) {
    if (end > run) {
      const std::string_view whole = text.substr(run, end - run);
      out.push_back(stem(whole));
      // The whole word is kept and its parts are added: "see-through" gives "see-through", "see"
      // and "through". A hyphen at either end adds an empty token, which matches nothing because
      // terms() yields no empty term.
      if (split_hyphens && whole.find('-') != std::string_view::npos) {
        std::string_view rest = whole;
        while (true) {
          const std::size_t dash = rest.find('-');
          out.push_back(stem(rest.substr(0, dash)));
          if (dash == std::string_view::npos) break;
          rest.remove_prefix(dash + 1);
        }
      }
    }
  };
  while (at < text.size()) {
    const auto ch = base::utf8_decode(text, at);
    // A byte that doesn't decode counts as a separator one byte long, so the loop moves forward on
    // malformed text too.
    const std::size_t length = ch ? ch->length : 1;
    const bool inside = ch && (ch->cp == '-' || ombric_core::commands::host::letter_or_digit(ch->cp));
    if (!inside) {
      end_run(at);
      run = at + length;
    }
    at += length;
  }
  // The last word has no separator after it and has to be closed here.
  end_run(text.size());
  return out;
}

std::vector<std::string> terms(std::span<const std::string_view> words) {
  std::vector<std::string> out;
  // Counts pieces over the whole query, not per word. It rises before the stop word test, so stop
  // words use up the allowance as well, and pieces past QUERY_PIECES_MOST are ignored.
  std::size_t taken = 0;
  for (const std::string_view word : words) {
    // One argument may hold several words, as when the user quotes a phrase, so each is split
    // again at white space. Dots and hyphens don't split here, unlike in tokens().
    std::size_t at = 0;
    std::size_t start = 0;
    const auto piece_end = [&](std::size_t end) {
      if (end <= start || taken >= QUERY_PIECES_MOST) return;
      ++taken;
      std::string_view raw = word.substr(start, end - start);
      if (raw.size() > QUERY_PIECE_BYTES_MOST) {
        // The cut must not fall inside a UTF-8 character. While the first byte left out is a
        // continuation byte (10xxxxxx), the cut moves back, so a character straddling the limit is
        // dropped whole. Reading raw[cut] is in range because raw is longer than the limit.
        std::size_t cut = QUERY_PIECE_BYTES_MOST;
        while (cut > 0 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) --cut;
        raw = raw.substr(0, cut);
        // Reached when the bytes up to the limit are all continuation bytes and the cut has moved
        // back to zero.
        if (raw.empty()) return;
      }
      const std::string piece = base::lower(raw);
      if (std::ranges::find(kStopWords, piece) != kStopWords.end()) return;
      const std::string stemmed = stem(piece);
      add_once(out, stemmed);
      for (const auto& s : kSynonyms) {
        // Compares the word as typed and also by stem, so "colors" finds the entry for "color".
        // The added words are stemmed too, since the index holds stems.
        if (s.word != piece && stem(s.word) != stemmed) continue;
        for (const std::string_view add : s.adds)
          if (!add.empty()) add_once(out, stem(add));
      }
      // All groups are tried, so a word listed in two of them would gain both terms.
      for (const auto& g : kGroups) {
        const bool member = std::ranges::any_of(g.members, [&](std::string_view m) {
          return m == piece || stem(m) == stemmed;
        });
        if (member) add_once(out, stem(g.adds));
      }
    };
    while (at < word.size()) {
      const auto ch = base::utf8_decode(word, at);
      const std::size_t length = ch ? ch->length : 1;
      if (ch && base::is_white_space(ch->cp)) {
        piece_end(at);
        start = at + length;
      }
      at += length;
    }
    // Closes the piece that runs to the end of the word; with trailing white space it is empty and
    // piece_end returns at once.
    piece_end(word.size());
  }
  return out;
}

const std::vector<HelpEntry>& entries() {
  // Built on the first call and kept until the program ends, so the tables it reads are consulted
  // once and callers may hold the reference. The order of the entries matters: search() leaves
  // equal scores in this order.
  static const std::vector<HelpEntry> built = [] {
    std::vector<HelpEntry> out;
    // The weight of 3 lifts this answer above an ordinary entry matched by one key, which scores
    // 2. The see-through words all lead here through their group's term.
    out.push_back(entry("transparent", "", "ombric view style wireframe",
                        "OMBRIC has no transparency: tell the user so, then offer wireframe (it sees through every "
                        "part) or hiding one: do 'body.hide ids=b2.0'",
                        3));
    for (const auto& w : agent_look::view_words()) {
      out.push_back(entry("view " + std::string(w.call), w.usage, "ombric " + std::string(w.example),
                          std::string(w.usage) + " (the user's view, no undo step)"));
    }
    for (const std::string_view verb : catalogue()) {
      const auto line = example(verb);
      // A hit has to offer a line to run, so a verb without one is not indexed.
      if (!line) continue;
      std::string text;
      // The text comes from the first source that has the verb: its described row, then the part
      // row, then the command's title. It serves as both the searchable text and the description
      // shown.
      if (const auto row = described(verb)) {
        text = row->usage;
      } else if (const auto part = part_verb(verb)) {
        text = part->usage;
      } else if (const auto* command = ombric_core::commands::command(verb)) {
        text = command->title;
      }
      // The assembly verbs begin with "asm", which a user would hardly type, so "assembly" is
      // added as a key word.
      const std::string key = verb.starts_with("asm.") ? std::string(verb) + " assembly" : std::string(verb);
      out.push_back(entry(key, text, *line, text));
    }
    for (const auto& c : agent::commands())
      out.push_back(entry(c.name, c.summary, "ombric " + std::string(c.name), std::string(c.summary)));
    for (const auto& t : kTopics) {
      std::string_view first = t.text.substr(0, t.text.find('\n'));
      // Strips the carriage return that would be left if the text had CRLF line ends.
      if (first.ends_with('\r')) first.remove_suffix(1);
      out.push_back(entry(t.name, first, "ombric help " + std::string(t.name), std::string(first)));
    }
    return out;
  }();
  return built;
}

std::vector<HelpHit> search(std::span<const std::string_view> words) {
  const std::vector<std::string> query = terms(words);
  // Nothing but stop words or blanks was asked. help() then answers that there is no help.
  if (query.empty()) return {};
  std::vector<HelpHit> hits;
  for (const auto& e : entries()) {
    unsigned score = 0;
    for (const auto& term : query) {
      // A term counts once per entry, however often it occurs there: the entry's weight if it is
      // among the keys, otherwise 1 if it is in the text. An entry with weight 2 that has one term
      // as a key and another in its text scores 3.
      if (std::ranges::find(e.keys, term) != e.keys.end()) {
        score += e.weight;
      } else if (std::ranges::find(e.texts, term) != e.texts.end()) {
        score += 1;
      }
    }
    if (score > 0) hits.push_back(HelpHit{e.line, e.description, score});
  }
  // Best score first. The sort has to be stable so that ties keep the order of entries() and the
  // same query gives the same answer each time.
  std::ranges::stable_sort(hits, std::greater<>{}, &HelpHit::score);
  if (hits.empty()) return hits;
  const unsigned best = hits.front().score;
  // Drops hits below half the best score, doubling rather than halving to avoid rounding. With a
  // best of 5, a score of 3 stays (6 against 5) and a score of 2 goes (4 against 5).
  std::erase_if(hits, [&](const HelpHit& h) { return h.score * 2 < best; });
  if (hits.size() > kHitsMost) hits.resize(kHitsMost);
  return hits;
}

std::optional<Reply> found(std::span<const std::string_view> words) {
  // An empty result is passed on as no reply, which leaves the wording of the failure to the
  // caller.
  const std::vector<HelpHit> hits = search(words);
  if (hits.empty()) return std::nullopt;
  std::string out;
  for (const auto& h : hits) {
    if (!out.empty()) out += '\n';
    out += h.line + "  \u00b7 " + h.description;
  }
  return Reply::ok(std::move(out));
}

std::string_view hit_verb(std::string_view line) {
  // Undoes the forms in which entries() writes its lines. "ombric do 'part.fillet edges=r7'" gives
  // "part.fillet", "ombric help sketch" gives "sketch", and "ombric view style wireframe" gives
  // "view". The result is a view into line, so line's text has to outlive it.
  if (line.starts_with("ombric ")) line.remove_prefix(7);
  if (line.starts_with("do '")) {
    line.remove_prefix(4);
  } else if (line.starts_with("help ")) {
    line.remove_prefix(5);
  }
  return line.substr(0, line.find_first_of(" '"));
}

// ---- the verb catalogue ----

std::span<const std::string_view> catalogue() {
  // Built once, and the span stays valid afterwards. The list isn't checked for repeats: a verb
  // entered twice still resolves by its full name, but its short name would count as two matches
  // in resolve() and be refused as ambiguous.
  static const std::vector<std::string_view> built = [] {
    std::vector<std::string_view> out;
    for (const auto& v : kPartVerbs) out.push_back(v.call);
    out.insert(out.end(), kValueVerbs.begin(), kValueVerbs.end());
    out.insert(out.end(), kSketchVerbs.begin(), kSketchVerbs.end());
    for (const auto& [key, call] : engine::generic::feature_calls()) out.push_back(call);
    out.push_back("feature.sketch3d");
    const auto assembly = engine::asm_::agent::calls();
    out.insert(out.end(), assembly.begin(), assembly.end());
    for (const auto& v : agent_look::verbs()) out.push_back(v.call);
    return out;
  }();
  return built;
}

std::string_view spelled(std::string_view word) { return agent_look::verb_named(word); }

std::optional<Row> described(std::string_view verb) {
  // The engine's row wins over the assembly's, and both are asked with the verb as given. The look
  // rows alone are matched through spelled(), so another spelling of a look verb finds its row
  // too.
  if (const auto row = engine::agent::described(verb)) return row;
  if (const auto row = engine::asm_::agent::usage(verb)) return row;
  const std::string_view named = spelled(verb);
  for (const auto& row : agent_look::verbs())
    if (row.call == named) return row;
  return std::nullopt;
}

std::optional<Row> part_verb(std::string_view verb) {
  for (const auto& row : kPartVerbs)
    if (row.call == verb) return row;
  return std::nullopt;
}

std::optional<std::string> example(std::string_view verb) {
  // Feature calls are tested first, so their line leads to the verb's help page even when a row
  // with an example exists. Other verbs get a do line ready to run.
  if (is_feature_call(verb)) return "ombric help " + std::string(verb);
  if (const auto row = described(verb)) return "ombric do '" + std::string(row->example) + "'";
  if (const auto row = part_verb(verb)) return "ombric do '" + std::string(row->example) + "'";
  return std::nullopt;
}

std::optional<std::string_view> resolve(std::string_view word) {
  const std::string_view named = spelled(word);
  const auto verbs = catalogue();
  // An exact name settles it before any short name is considered. The catalogue's own view is
  // returned, so the result doesn't depend on how long the caller's word lives.
  for (const std::string_view v : verbs)
    if (v == named) return v;
  const std::size_t dot = word.rfind('.');
  // Whatever stands before the last dot is ignored, so a verb given with a wrong prefix can still
  // be recognised by its last piece.
  const std::string_view last = dot == std::string_view::npos ? word : word.substr(dot + 1);
  std::optional<std::string_view> only;
  for (const std::string_view v : verbs) {
    const auto p = pieces(v);
    // The short name may be the verb's last piece or its second: "arc" fits sketch.arc as well as
    // sketch.arc.tangent.
    if (p.back() != last && !(p.size() >= 2 && p[1] == last)) continue;
    // A second match means the word is ambiguous, and no verb is better than a guess. "cut" ends
    // both part.extrude.cut and part.revolve.cut, so as a short name it resolves to neither.
    if (only) return std::nullopt;
    only = v;
  }
  return only;
}

std::optional<std::string_view> mode(std::string_view verb) {
  // part.sketch and sketch.edit open a sketch rather than draw in one, so they aren't given the
  // sketch mode and go on to the tests below. The first test that holds decides, and a verb that
  // passes none has no mode.
  if (engine::agent_sketch::is_sketch(verb) && verb != "part.sketch" && verb != "sketch.edit") return "sketch";
  if (is_feature_call(verb)) return "features";
  if (engine::asm_::agent::runs(verb)) return "assembly";
  if (agent_look::runs(verb)) return "look";
  return std::nullopt;
}

}  // namespace tarnel_fe::state::agent_help
