// The agent's words and ids: a call's words split into options and positional words, the r ids minted for
// picks and the revisions kept per design, the items id words name, paths and titles made safe for a
// terminal, the number texts of readouts, the command table with its aliases and the near miss.
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "base/decimal.hpp"
#include "base/fixed.hpp"
#include "base/utf8.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_asm.hpp"
#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/agent_read.hpp"

namespace tarnel_fe::state {

namespace agent {

namespace {

constexpr std::array<std::string_view, 27> kValueOptions = {
    "--find",  "--as",  "-d",      "--of",     "--design", "-l",     "--label", "--if-rev", "-f",
    "-o",      "--since", "--depth", "-n",     "--back",   "--rev",  "--timeout", "--only", "--health",
    "--view",  "--hl",  "--size",  "--sketch", "--mode",   "--part", "--copy",  "--from",   "--offset"};

// Only a is folded to lower case, so b has to be given in lower case: "INF" against "inf" matches,
// while "inf" against "INF" does not. Letters outside ASCII are compared byte for byte.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Moves at past the run of decimal digits and tells whether there was at least one. at is left on
// the first character that is not a digit, so the caller carries on from there.
bool digits(std::string_view s, std::size_t& at) {
  const std::size_t from = at;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  return at > from;
}

// An optional sign, then decimal digits with an optional point and exponent, or inf, infinity or nan.
bool is_number(std::string_view s) {
  std::size_t at = 0;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
  const std::string_view rest = s.substr(at);
  if (ascii_equal_nocase(rest, "inf") || ascii_equal_nocase(rest, "infinity") || ascii_equal_nocase(rest, "nan"))
    return true;
  // Digits are needed on at least one side of the point: "12.", ".5" and "1.5" pass, while "."
  // alone and a bare sign fail.
  const bool whole = digits(s, at);
  bool fraction = false;
  if (at < s.size() && s[at] == '.') {
    ++at;
    fraction = digits(s, at);
  }
  if (!whole && !fraction) return false;
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    ++at;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    // An exponent mark with no digits after it makes the whole word not a number, so "1e" and
    // "1e+" fail.
    if (!digits(s, at)) return false;
  }
  // The whole word has to be used up. "-10mm" stops at the m, so it is no number and is_flag takes
  // it for a flag.
  return at == s.size();
}

// Keeps negative values out of the flags: "-2" and "-1.5" are numbers, and "-10 mm" holds a space,
// so all three stay positional. A lone "-" is positional too.
bool is_flag(std::string_view word) {
  return word.size() > 1 && word.front() == '-' && word.find(' ') == std::string_view::npos && !is_number(word);
}

// Begins with a space because look_up puts it straight after "no r9". line_refused in
// agent_lines.cpp knows this refusal by its wording, so the two texts have to change together.
constexpr std::string_view kNoSuchR =
    " on this design: r ids come from find (find --of f12: what f12 made), at, and status (the user's picks) on "
    "this design";

// The characters of a word: code points, a byte of a broken sequence counting as one.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const auto c = base::utf8_decode(text, at)) {
      out.push_back(c->cp);
      at += c->length;
    } else {
      // A broken byte is mapped into the surrogate range, which well-formed UTF-8 cannot encode,
      // so it does not compare equal to a real character. Byte 0xFF becomes 0xDCFF, and two
      // different broken bytes still differ.
      out.push_back(0xDC00u + static_cast<unsigned char>(text[at]));
      ++at;
    }
  }
  return out;
}

// Drops "." and empty components: "./a.part" and "a.part" name the same place.
std::vector<std::string> components(const std::filesystem::path& path) {
  // A trailing slash yields an empty last component, so "a/" and "a" give the same list. ".." is
  // kept, because collapsing it by text alone would be wrong where a directory is a symbolic link.
  std::vector<std::string> out;
  for (const auto& part : path) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    out.push_back(text);
  }
  return out;
}

// Resolves symbolic links and ".." on disk, which works only for a path that exists. The error
// code form reports a missing or unreadable path as nullopt instead of throwing, and the callers
// then fall back to the path as it was written.
std::optional<std::filesystem::path> real(const std::filesystem::path& path) {
  std::error_code ec;
  auto out = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

}  // namespace

std::span<const std::string_view> value_options() { return kValueOptions; }

// The first word is the command whatever it looks like, and the rest are sorted in one pass. "log
// -n 10 -v x" gives the command log, the options (-n, 10) and (-v, empty), and the positional word
// x. Unknown flags are kept here and not refused.
Args Args::of(std::span<const std::string> words) {
  Args out;
  if (words.empty()) return out;
  out.command = words.front();
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // An option of this table takes the next word even when that word starts with a dash, so "--of
    // -2" reads as the value -2. This test therefore has to come before is_flag.
    const bool takes = std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end();
    // With no word left to take, a value option falls through to is_flag and is stored with an
    // empty value, so "tree --depth" still records that --depth was given.
    if (takes && i + 1 < words.size()) {
      out.options.emplace_back(word, words[i + 1]);
      ++i;
    } else if (is_flag(word)) {
      out.options.emplace_back(word, std::string_view{});
    } else {
      out.positional.push_back(word);
    }
  }
  return out;
}

// The first match wins, so a repeated option keeps its earliest value. An empty view means the
// option was given without a value, while nullopt means it was not given at all. An empty b stands
// for no second spelling.
std::optional<std::string_view> Args::flag(std::span<const Option> options, std::string_view a, std::string_view b) {
  for (const auto& [name, value] : options) {
    if (name == a || (!b.empty() && name == b)) return value;
  }
  return std::nullopt;
}

// An id is the item's place in the design's list plus one, and an item already listed gets its old
// id back: with three items, minting the second again gives r2 and a new one gives r4. Nothing
// here removes or reorders entries, which keeps earlier ids valid. Each design has its own list,
// so the same r id can name different things on two designs.
std::string Bridge::mint(document::DocId design, const Item& item) {
  std::vector<Item>& list = minted[design];
  const auto at = std::find(list.begin(), list.end(), item);
  std::size_t number = static_cast<std::size_t>(at - list.begin()) + 1;
  if (at == list.end()) {
    list.push_back(item);
    number = list.size();
  }
  return "r" + std::to_string(number);
}

// Adds an entry only when the revision differs from the newest one kept, so repeated calls at one
// revision cost nothing. Entries stay in the order they were kept, oldest first.
void Bridge::keep(document::DocId design, const ombric_part::part::Part& part) {
  std::vector<Kept>& list = revisions[design];
  if (!list.empty() && list.back().revision == part.revision) return;
  list.push_back(Kept{part.revision, part.detached()});
  // Drops the oldest entries until KEPT_MOST remain. The size test is needed: on a shorter list,
  // stepping back that far from the end would pass the beginning.
  if (list.size() > KEPT_MOST) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(KEPT_MOST));
}

// Takes a revision with or without leading @ signs, "@12" as well as "12". The result is null when
// the word is not a whole number or the revision is not kept. The pointer leads into the design's
// list, so it must not be used after a later keep for that design, which may move or drop the
// entry.
const ombric_part::part::Part* Bridge::kept(document::DocId design, std::string_view word) const {
  while (word.starts_with('@')) word.remove_prefix(1);
  const auto revision = base::parse_whole<std::uint64_t>(word);
  const auto list = revisions.find(design);
  if (!revision || list == revisions.end()) return nullptr;
  for (const Kept& k : list->second) {
    if (k.revision == *revision) return &k.part;
  }
  return nullptr;
}

// Turns an r or $ word into the item it names, or into a refusal text for the agent. minted is the
// list mint builds for this design, and results holds one entry per line already run in the call.
// Other forms, such as f12 or Top, are not read here and end in the last refusal, so a caller that
// accepts them has to read them itself.
std::expected<Item, std::string> look_up(const ombric_part::part::Part& part, std::span<const Item> minted,
                                         std::span<const LineResult> results, std::string_view word) {
  using ombric_core::selection::Pick;
  const std::string words(word);
  if (word.starts_with('r')) {
    // A word that starts with r but is not a number after it, such as "rim", falls through to the
    // last refusal.
    if (const auto n = base::parse_whole<std::uint64_t>(word.substr(1))) {
      // Ids count from 1. Zero has to be ruled out before the subtraction below, which would wrap
      // round on an unsigned number.
      if (*n == 0 || *n > minted.size()) return std::unexpected("no " + words + std::string(kNoSuchR));
      const Item& item = minted[*n - 1];
      const std::string changed = words + " is no longer on this design: what it named changed shape";
      // A pick was minted against an earlier state of the part, so it is resolved again now and
      // refused when its face, edge or vertex cannot be found. Items of other kinds are returned
      // as they were stored, without a check.
      if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
        const bool found = std::visit(
            [&](const auto& p) {
              using P = std::decay_t<decltype(p)>;
              if constexpr (std::is_same_v<P, Pick::Face>) {
                return part.resolve(p.face).has_value();
              } else if constexpr (std::is_same_v<P, Pick::Edge>) {
                return part.resolve_edge(p.edge).has_value();
              } else {
                return part.resolve_vertex(p.vertex).has_value();
              }
            },
            pick->pick.value);
        if (!found) return std::unexpected(changed);
      }
      return item;
    }
  } else if (word.starts_with('$')) {
    if (const auto n = base::parse_whole<std::uint64_t>(word.substr(1))) {
      if (*n == 0 || *n > results.size() || !results[*n - 1].feature) {
        return std::unexpected(words + ": line " + std::to_string(*n) + " made no feature before this one");
      }
      const std::uint64_t id = *results[*n - 1].feature;
      // The feature may have gone since its line ran, so the id is looked up in the present state.
      // The lookup gives an index into features, not the feature itself.
      const auto at = part.state.find(id);
      if (!at) return std::unexpected(words + " is gone");
      // A sketch gets its own item kind, so code that handles items can tell it from other
      // features without looking at the part again.
      if (std::holds_alternative<ombric_part::feature::FeatureKind::Sketch>(part.state.features[*at].kind.value))
        return Item{Item::Sketch{id}};
      return Item{Item::Feature{id}};
    }
  }
  return std::unexpected(words + " is not a reference: use f12, r7, b4.0, Top, X or $1");
}

// Replaces control characters with U+FFFD, so a name from a file cannot move the cursor or
// recolour the terminal: an escape followed by "[2J" prints as a replacement mark and plain "[2J".
// Line breaks and tabs are replaced as well, which keeps the text on one line.
std::string safe(std::string_view text) {
  const std::string whole = base::utf8_lossy(text);
  std::string out;
  out.reserve(whole.size());
  for (std::size_t at = 0; at < whole.size();) {
    const auto c = base::utf8_decode(whole, at);
    // The fallback length of 1 keeps the loop moving if a position does not decode.
    const std::size_t length = c ? c->length : 1;
    const char32_t cp = c ? c->cp : 0xFFFD;
    // The test is on code points, not bytes. The range 0x80 to 0x9F is control codes as
    // characters, but the same values occur as bytes inside ordinary letters: É is C3 89 and has
    // to pass whole.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      base::utf8_append(out, 0xFFFD);
    } else {
      out.append(whole, at, length);
    }
    at += length;
  }
  return out;
}

// Shows a path relative to folder when it lies below it, and in full otherwise. With the folder
// /work/a, /work/a/b/c.part is shown as b/c.part.
std::string shown_path(std::string_view path, std::string_view folder) {
  namespace fs = std::filesystem;
  const fs::path given{std::string(path)};
  // Both sides are resolved, so a folder reached through a symbolic link still matches. A path
  // that does not exist yet is used as given.
  const fs::path resolved = real(given).value_or(given);
  const fs::path base = real(fs::path{std::string(folder)}).value_or(fs::path{std::string(folder)});
  const std::vector<std::string> inner = components(resolved);
  const std::vector<std::string> outer = components(base);
  const bool rooted = resolved.is_absolute() == base.is_absolute();
  // Whole components are compared, so /work/ab is not taken to be inside /work/a. The strict size
  // test keeps std::equal within inner and shows the folder itself in full rather than as an empty
  // text. An empty folder is excluded because it would count as the start of any relative path.
  if (rooted && !folder.empty() && outer.size() < inner.size() && std::equal(outer.begin(), outer.end(), inner.begin())) {
    fs::path rest;
    for (std::size_t i = outer.size(); i < inner.size(); ++i) rest /= inner[i];
    return safe(rest.string());
  }
  return safe(resolved.string());
}

// The spelling is compared first, which needs no disk and also works for files not yet written.
// Only then are both resolved, which finds links and ".." forms but needs both files to exist.
bool same_file(std::string_view first, std::string_view second) {
  const std::filesystem::path a{std::string(first)};
  const std::filesystem::path b{std::string(second)};
  if (a.is_absolute() == b.is_absolute() && components(a) == components(b)) return true;
  const auto ra = real(a);
  const auto rb = real(b);
  return ra && rb && *ra == *rb;
}

// Zeros are dropped only after a point: 2.500 becomes 2.5 and 3.000 becomes 3, while 100 written
// with no decimals keeps its zeros. The point also stops the loop.
std::string fixed_trimmed(double value, unsigned decimals) {
  std::string out = base::fixed(value, decimals);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

// Differences are gathered over the whole length with no early exit, so the loop does the same
// work wherever the first differing byte is. Returning at the first mismatch would lose that.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

// Each entry holds the name, a short summary and the usage text. An option shown with a value in a
// usage has to be in kValueOptions too, or Args::of leaves its value among the positional words.
// The order matters to near_miss, which settles ties by it.
constexpr std::array<Command, 28> kCommands = {{
    {"new", "make a new design or assembly at a path, and use it",
     "new part|asm <path> [--from \"Planter shelf\"]\n"
     "  opens it behind the user's tab and pins it as yours; never over a file that is there"},
    {"open", "open a design or assembly file, or a placed part's design",
     "open <path> | open c3 -d <assembly>\n"
     "  a tab behind the user's, pinned as yours"},
    {"close", "close a design's tab (never with changes not saved)",
     "close [-d <design>]\n"
     "  refused while it has changes: save them when the user asks, or the user's Cmd-W asks"},
    {"measure", "distance, angle, radius, length, area between ids",
     "measure <r1> [<r2>]\n"
     "  r ids from find (find --of c2 on an assembly), as Measure reads them"},
    {"section", "cut the design by a plane: its area, and a picture",
     "section Top|Front|Right|<flat face r7> [--offset 10 mm] [--quarter]\n"
     "  each part's cut area (mm2) and a shot cut there; the user's view untouched"},
    {"export", "write the design to a file, when the user asked",
     "export <path>.step|.stl|.3mf|.obj [--part b2.0] [--anyway] | export --sketch f4 <path>.dxf|.svg\n"
     "  only when the user asks; never over a file that is there\n"
     "  --part: one part; --anyway: export though features are broken"},
    {"import", "bring a STEP or 3MF file's solids into the design",
     "import <file>.step|.stp|.3mf\n"
     "  one step: an Import feature, each part named as the file names it"},
    {"ls", "the open designs",
     "ls\n"
     "  this window's designs: d<n>, name, file, @rev, edited; * is the tab in front"},
    {"use", "pin the design this terminal works on",
     "use [<design>]\n"
     "  <design>: d3, a path, or a name. No argument: say which is pinned.\n"
     "  A session pins the design in front at its first call."},
    {"status", "the design, its @rev, what the user is doing and picked",
     "status [-d <design>]\n"
     "  user: idle, or what the user is in (writes wait for idle)\n"
     "  selected: the user's picks as ids (r7, f4) to use in do"},
    {"tree", "the features, or what changed since a step",
     "tree [<f12>] [--depth 1] [--since @rev]\n"
     "  one line a feature: id, name, summary, suppressed, BROKEN why, by who\n"
     "  <f12>: that feature and what depends on it; --since: only what changed"},
    {"show", "everything about some ids",
     "show <id>...\n"
     "  f12: its values (and the formulas they follow), what it uses and what uses it\n"
     "  r7: a face or edge, with its size (length, radius, area); Wall: a parameter\n"
     "  parts (or b2.0): each part's size, volume, mass and centre of mass\n"
     "  f4.e7: a sketch's curve (f4.p9 a point, f4.d12 a dimension)"},
    {"params", "the parameters",
     "params [<name>...]\n"
     "  Name = value [= formula]"},
    {"find", "ids whose labels hold words, or a feature's faces",
     "find <words> | find --of f13 [<words>]\n"
     "  at most 10 rows: features, faces and edges (their r ids)\n"
     "  --of f13: the faces f13 made and the edges along them (a hole's rims)"},
    {"do", "change the design: lines as one undo step",
     "do [-l \"label\"] [--if-rev @r] [--dry-run] '<line>'... | -f <file>\n"
     "  each line: <verb> name=value ... (ombric cmds; help <verb>)\n"
     "  all lines land as one step or none; $1 is the feature line 1 made\n"
     "  the answer: ok @rev, what changed, and health: what it broke"},
    {"set", "set parameters as one step",
     "set Name=value ...\n"
     "  e.g. set Wall=3 mm Depth=Height/2"},
    {"log", "the design's recent steps, who made each",
     "log [-n 10]\n"
     "  newest first: -1 <who> \"<label>\"; diff --of -1 shows what that step alone changed"},
    {"undo", "take back your own last step",
     "undo\n"
     "  your newest step; again: the one before, back through your steps in a row\n"
     "  only while yours is the newest step; else ask the user (Cmd-Z)"},
    {"diff", "what changed, without saving",
     "diff [--back N | --rev @r] [--of f12|Wall|-2]\n"
     "  default: unsaved changes against the file; one line each\n"
     "  --of f12: only what concerns f12; --of -2: what step -2 of log changed alone\n"
     "  an assembly: its parts and mates by id (--of c3); --rev is a part's only"},
    {"save", "save the design, when the user asked",
     "save [--as <path> [--replace]] [--all] [--copy <path>]\n"
     "  when the user asks: \"save\" or \"save it\" is enough. One action, no undo step, as Cmd-S.\n"
     "  --as Name.part: a design with no file gets one (else Save As: the tab moves to it)\n"
     "  --all: an assembly and every design it places that has changes\n"
     "  --copy x.part: a copy; the tab stays on its file\n"
     "  never over a file that is there: --replace only after the user says to"},
    {"wait", "wait for the user or a rebuild",
     "wait [idle|settled] [--timeout 60]"},
    {"cmds", "the verbs do runs",
     "cmds [--mode look|sketch|features|assembly] [--find <words>]\n"
     "  each verb and what it picks; help <verb> for its values\n"
     "  --find hide planes: the lines for a task, in your words\n"
     "  --mode look: hide, show, colour, material, rename; tree order, folders, configurations\n"
     "  --mode sketch: the sketch.* lines (they draw in a part.sketch: help sketch)\n"
     "  --mode features: every other Part feature (feature.sweep, feature.loft, ...)\n"
     "  --mode assembly: the asm.* lines (insert, mate, fix, move, pattern, explode, ...)"},
    {"shot", "a picture of the design (PNG)",
     "shot [--view iso|front|back|top|bottom|left|right|current|normal] [--hl f12,r7] [--sketch f4] [--size 512x384] [-o path]\n"
     "  --sketch f4: looks straight at the sketch, its curves labelled with their ids (e7)\n"
     "  a small PNG (512x384: few tokens), the user's view untouched; prints s<n> and its path\n"
     "  look only when shape matters: text first"},
    {"at", "which id a pixel of a shot shows",
     "at <s4> <x>,<y>\n"
     "  the face or edge there as an r id, a sketch's curve as f4.e7; nothing on the background"},
    {"markup", "what the user last sent from the app (Cmd-L)",
     "markup\n"
     "  the picture of the user's view with their marks (its path), what they picked, and what\n"
     "  each mark is on, as ids; at m3 x,y names what a pixel of it shows"},
    {"check", "what is wrong, and what is new",
     "check [<id>...] [--since @r | --last] [-v] [--only build,refs,sketch,orphan,valid,warn,mates] [--full]\n"
     "  one line: new since your first change (or the baseline) vs pre-existing\n"
     "  -v lists them; --full adds overlapping parts (slower). It never refuses.\n"
     "  orphan: sketches, planes and parameters nothing uses. On an assembly: mates that fail or wait."},
    {"mode", "this terminal's defaults",
     "mode [--health on|off]\n"
     "  the health line on each write's answer: what it changed in check"},
    {"view", "what the user sees: origin planes, style, orientation, section",
     "view [planes off | plane Top off | style wireframe | orient iso | fit | zoom in\n"
     "      | turn 30 0 | pan 100 0 | normal r7 | projection perspective | section Front 10\n"
     "      | section off | colour-by-part on | badges always | panels navigator off | panels dark]\n"
     "  the user's view of the design, as the View menu sets it: no undo step, not saved\n"
     "  no word: how it is now\n"
     "  a part, sketch or datum plane hidden is a design change, one undo step:\n"
     "  do 'body.hide ids=b2.0', do 'feature.hide ids=f7' (ombric cmds --mode look)"},
}};

// The target can be more than one word, as in "show parts", so whoever applies an alias has to
// split it before using it as a command. near_miss does not search these names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kAliases = {{
    {"camera", "view"},       {"parts", "show parts"}, {"bodies", "show parts"}, {"list", "ls"},
    {"windows", "ls"},        {"info", "show"},        {"get", "show"},          {"describe", "show"},
    {"features", "tree"},     {"search", "find"},      {"param", "params"},      {"parameters", "params"},
    {"run", "do"},            {"apply", "do"},         {"screenshot", "shot"},   {"render", "shot"},
    {"history", "log"},
}};

}  // namespace

std::span<const Command> commands() { return kCommands; }
std::span<const std::pair<std::string_view, std::string_view>> aliases() { return kAliases; }

// Suggests a command for a mistyped word. One edit is enough for any word; two edits count only
// from five bytes on and with the same first letter, since short words would match too much.
// "stauts" gives status at two edits, while "opne", four bytes long, gives nothing.
std::optional<std::string_view> near_miss(std::string_view word) {
  std::optional<std::string_view> best;
  // Starts just above the largest distance allowed. The strict comparison below keeps the earlier
  // entry on a tie: "sho" is one edit from both show and shot, and gives show.
  std::size_t best_distance = 3;
  for (const Command& c : kCommands) {
    const std::size_t d = agent_help::distance(word, c.name);
    const bool qualifies = d == 1 || (d == 2 && word.size() >= 5 && !c.name.empty() && c.name.front() == word.front());
    if (qualifies && d < best_distance) {
      best = c.name;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace agent

namespace agent_help {

// Counts the insertions, deletions and replacements that turn a into b, in characters rather than
// bytes, so "é" for "e" costs one. Two swapped letters cost two. A single row is kept: before pass
// i, row[j] is the distance from the first i-1 characters of a to the first j of b.
std::size_t distance(std::string_view a, std::string_view b) {
  const std::vector<char32_t> x = agent::characters(a);
  const std::vector<char32_t> y = agent::characters(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      // The old value is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[y.size()];
}

}  // namespace agent_help

namespace agent_asm {

// Up to three decimals. A tiny negative such as -0.0004 can round and trim to "-0", which is shown
// as plain 0.
std::string num(double value) {
  std::string out = agent::fixed_trimmed(value, 3);
  if (out == "-0") out = "0";
  return out;
}

}  // namespace agent_asm

namespace agent_more {

// Up to two decimals, where agent_asm::num has three: 1.234 reads 1.23 here and 1.234 there.
std::string num(double value) { return agent::fixed_trimmed(value, 2); }

}  // namespace agent_more

}  // namespace tarnel_fe::state
