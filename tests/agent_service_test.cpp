// The agent command service on the application state: the words of a call, number texts, minted ids and
// kept revisions, safe titles and paths; the intake (token and build, help, aliases, near misses, the held
// write, parking); sessions and the design a call works on (ls, use, mode); status, params, log, undo,
// close and wait on part tabs over scripted designs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_asm.hpp"
#include "tarnel_fe/state/agent_help.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/agent_read.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace agent_service_test {
namespace {

namespace fs = std::filesystem;
namespace agent = tarnel_fe::state::agent;
namespace design = tarnel_fe::state::design;
namespace fk = ombric_part::feature;
using agent::Args;
using agent::Reply;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;
using Item = ombric_core::selection::item::Item;

// A scratch directory that exists as long as the object does. The object owns the whole tree under
// path, so a test keeps it alive while files in it are still used, and never hands the same
// directory to a second Folder.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and is read
    // again after the call for the final name.
    std::string pattern = "/tmp/oag-XXXXXX";
    // The canonical form is kept because the path tests compare text: where /tmp is itself a link,
    // a resolved path would not begin with the unresolved one. If no directory could be made the
    // path stays empty.
    path = ::mkdtemp(pattern.data()) ? fs::canonical(fs::path(pattern)) : fs::path();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the whole test run. With an empty path there is nothing to remove.
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// ---- words, numbers, ids ----

TEST(AgentWords, ArgsSplitOptionsFlagsAndPositionalWords) {
  // One call and the split expected of it. The first word becomes the command and appears in
  // neither list; an option without a value carries an empty text.
  struct Case {
    std::vector<std::string> words;
    std::vector<Args::Option> options;
    std::vector<std::string_view> positional;
  };
  // What decides between option and positional word is whether the word reads as a number: -3,
  // -inf and -NaN are positional, while -1e and -1.2.3 do not read as numbers and become options.
  // A lone dash and a dashed word with a space in it, such as "--a b", are positional too. An
  // option takes a value only if it is a value option: --only takes build, -v leaves the next word
  // alone.
  const std::vector<Case> cases = {
      {{"check", "-v", "--only", "build"}, {{"-v", ""}, {"--only", "build"}}, {}},
      {{"tree", "--depth"}, {{"--depth", ""}}, {}},
      {{"set", "-3", "-2.5", "-", "1e-3", "-inf", "-NaN", ".5"}, {}, {"-3", "-2.5", "-", "1e-3", "-inf", "-NaN", ".5"}},
      {{"do", "--dry-run", "part.fillet edges=r7 radius=3 mm"}, {{"--dry-run", ""}}, {"part.fillet edges=r7 radius=3 mm"}},
      // A value option takes the next word whatever it looks like; a repeated one makes two pairs.
      {{"wait", "--timeout", "-5", "settled", "--timeout", "2"}, {{"--timeout", "-5"}, {"--timeout", "2"}}, {"settled"}},
      {{"do", "-l", "--help"}, {{"-l", "--help"}}, {}},
      {{"x", "-e", "-1e", "-1.2.3", "--a b"}, {{"-e", ""}, {"-1e", ""}, {"-1.2.3", ""}}, {"--a b"}},
  };
  for (const Case& c : cases) {
    const Args a = Args::of(c.words);
    EXPECT_EQ(a.command, c.words.front());
    EXPECT_EQ(a.options, c.options) << c.words.front() << " " << c.words.size();
    EXPECT_EQ(a.positional, c.positional) << c.words.front() << " " << c.words.size();
  }
  const std::vector<std::string> words = {"tree", "--depth"};
  const Args depth = Args::of(words);
  // An empty text and nullopt mean different things here: --depth was given but nothing followed
  // it, while -n was not given at all. Callers that test only for emptiness would mix them up.
  EXPECT_EQ(depth.flag("--depth"), std::optional<std::string_view>(""));
  EXPECT_EQ(depth.flag("-n"), std::nullopt);
  const std::vector<std::string> two = {"ls", "--design", "b", "-d", "a"};
  // With two spellings of one option the earlier word of the call wins, not the earlier name in
  // the query: --design b stands before -d a, so the result is b although -d is asked for first.
  EXPECT_EQ(Args::of(two).flag("-d", "--design"), std::optional<std::string_view>("b"));
  // No words at all still gives a usable Args with an empty command; the intake test below relies
  // on such a call being answered with the general help.
  EXPECT_EQ(Args::of(std::vector<std::string>{}).command, "");
  // Pins the size of the table that decides which options swallow the next word. Adding or
  // removing a value option changes how calls are split, so this number has to be changed along
  // with it.
  EXPECT_EQ(agent::value_options().size(), 27u);
}

// Against the C library's correctly rounded fixed form, trailing zeros stripped by hand.
std::string by_printf(double value, int decimals, bool no_minus_zero) {
  // Wide enough for any finite double in fixed form: the largest has 309 digits before the point,
  // and the callers ask for at most four after it.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string out = buffer;
  // Zeros are stripped only behind a decimal point, otherwise 1000000 would shrink to 1. With a
  // point, 12.500 becomes 12.5, and 12.000 becomes 12. and then loses the point as well.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // Printing -0.0001 with three decimals gives -0.000, stripped to -0. The assembly text drops
  // that sign; the other two keep it, so the caller chooses.
  if (no_minus_zero && out == "-0") out = "0";
  return out;
}

// Three formatters that differ in the digits kept and in the sign of a rounded zero: asm_ keeps
// three decimals and never writes -0, more keeps two, read keeps four. They are not
// interchangeable, and the expected replies elsewhere depend on which one a command uses.
TEST(AgentWords, TheThreeNumberTexts) {
  namespace asm_ = tarnel_fe::state::agent_asm;
  namespace more = tarnel_fe::state::agent_more;
  namespace read = tarnel_fe::state::agent_read;
  struct Case {
    double value;
    const char* asm_text;
    const char* more_text;
    const char* read_text;
  };
  // The rows sit where the three part ways. For -0.001, three decimals still show the value, two
  // round it to -0, and four show it unchanged; for -1e-9 all three round to zero and only the
  // assembly text loses the sign.
  const Case cases[] = {
      {-0.0001, "0", "-0", "-0.0001"}, {-0.001, "-0.001", "-0", "-0.001"}, {0.12345, "0.123", "0.12", "0.1235"},
      {12.0, "12", "12", "12"},        {12.5, "12.5", "12.5", "12.5"},     {-1e-9, "0", "-0", "-0"},
      {0.0, "0", "0", "0"},            {1e6, "1000000", "1000000", "1000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asm_::num(c.value), c.asm_text) << c.value;
    EXPECT_EQ(more::num(c.value), c.more_text) << c.value;
    EXPECT_EQ(read::num(c.value), c.read_text) << c.value;
  }
  // A fixed seed, so that a value that fails once fails again on the next run.
  std::mt19937_64 random(256);
  std::uniform_real_distribution<double> spread(-5000.0, 5000.0);
  for (int i = 0; i < 3000; ++i) {
    // Every fourth value an exact tie of the last digit kept.
    const double value = i % 4 == 0 ? std::round(spread(random) * 2000.0) / 16000.0 : spread(random);
    EXPECT_EQ(asm_::num(value), by_printf(value, 3, true)) << value;
    EXPECT_EQ(more::num(value), by_printf(value, 2, false)) << value;
    EXPECT_EQ(read::num(value), by_printf(value, 4, false)) << value;
  }
}

// The distance by its recursive definition.
std::size_t brute_distance(std::string_view a, std::string_view b) {
  // When one text is used up, what is left of the other has to be added or removed letter by
  // letter, so its length is the distance. These two cases also end the recursion.
  if (a.empty()) return b.size();
  if (b.empty()) return a.size();
  const std::size_t cost = a.back() == b.back() ? 0 : 1;
  // The cheapest of dropping the last letter of a, dropping the last of b, or pairing the two last
  // letters. For "lss" and "ls" the last letters match, so pairing costs 0 and leaves "ls" against
  // "l", which is 1. Nothing is remembered between calls, so the work grows exponentially with the
  // lengths and the inputs must stay short.
  return std::min({brute_distance(a.substr(0, a.size() - 1), b) + 1, brute_distance(a, b.substr(0, b.size() - 1)) + 1,
                   brute_distance(a.substr(0, a.size() - 1), b.substr(0, b.size() - 1)) + cost});
}

TEST(AgentWords, NearMissesAndTheDistance) {
  // Two swapped letters cost two edits, as the distance has no swap of its own. At four letters
  // that is too far, so fnid and udno find nothing, but chekc and sectoin are longer and still
  // match at two. One edit is enough for short words, down to s for ls.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"stats", "status"}, {"lss", "ls"},     {"shoe", "show"},     {"measyre", "measure"}, {"fnid", std::nullopt},
      {"udno", std::nullopt}, {"chekc", "check"}, {"sectoin", "section"}, {"xyzzy", std::nullopt}, {"s", "ls"},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(agent::near_miss(word), want) << word;
  std::mt19937 random(7);
  // A small alphabet makes equal letters frequent, so the random pairs exercise matches as well as
  // replacements.
  const std::string letters = "abcs";
  for (int i = 0; i < 400; ++i) {
    std::string a, b;
    // Lengths run from 0 to 6, which includes the empty text and keeps the exponential check
    // quick.
    for (std::size_t n = random() % 7; n > 0; --n) a += letters[random() % letters.size()];
    for (std::size_t n = random() % 7; n > 0; --n) b += letters[random() % letters.size()];
    EXPECT_EQ(tarnel_fe::state::agent_help::distance(a, b), brute_distance(a, b)) << a << " " << b;
  }
  // Characters, not bytes: one letter with a mark is one substitution.
  EXPECT_EQ(tarnel_fe::state::agent_help::distance("caf\u00e9", "cafe"), 1u);
}

// A picked face as a selection item, named by its feature and a tag, with the last part of the
// reference left empty. Two calls with the same numbers give equal items, which is what lets the
// tests ask for the same r id twice.
Item face(std::uint64_t feature, std::uint64_t tag) {
  return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{fk::FaceRef{feature, tag, {}}}}}};
}

TEST(AgentIds, MintingKeepingAndLookingUp) {
  agent::Bridge bridge;
  const DocId a{101}, b{102};
  // Ids count up per design and belong to the item, not to the call: the face (1, 1) asked again
  // is still r1, and the face (1, 2) is r2 on design a but r1 on design b. Faces and features
  // share one sequence, so the feature becomes r3.
  EXPECT_EQ(bridge.mint(a, face(1, 1)), "r1");
  EXPECT_EQ(bridge.mint(a, face(1, 2)), "r2");
  EXPECT_EQ(bridge.mint(a, face(1, 1)), "r1");
  EXPECT_EQ(bridge.mint(b, face(1, 2)), "r1");
  EXPECT_EQ(bridge.mint(a, Item{Item::Feature{3}}), "r3");

  ombric_part::part::Part part = ombric_part::part::Part::new_();
  for (std::uint64_t r = 1; r <= 20; ++r) {
    // The revision is set by hand on one part object, since keep files the part under its revision
    // number and no real edits are needed for that.
    part.revision = r;
    bridge.keep(a, part);
    bridge.keep(a, part);  // the same revision again is kept once
  }
  // Of revisions 1 to 20 the newest ones stay: 5 is still found below and 4 is not, so sixteen are
  // held.
  EXPECT_EQ(bridge.revisions.at(a).size(), agent::KEPT_MOST);
  // A revision may be written bare or with leading @ signs and a plus. The ASSERT stops the test
  // before the null pointer would be read on the next line.
  for (const char* word : {"@@12", "12", "@12", "@+12"}) {
    ASSERT_NE(bridge.kept(a, word), nullptr) << word;
    EXPECT_EQ(bridge.kept(a, word)->revision, 12u);
  }
  EXPECT_EQ(bridge.kept(a, "4"), nullptr);  // the seventeenth newest is gone
  EXPECT_NE(bridge.kept(a, "5"), nullptr);
  // A word that is no number finds nothing instead of falling back to some revision, and a design
  // that kept nothing has no entry to find.
  EXPECT_EQ(bridge.kept(a, "@x"), nullptr);
  EXPECT_EQ(bridge.kept(b, "12"), nullptr);

  const std::uint64_t sketch = part.add("Sketch 1", fk::FeatureKind(fk::FeatureKind::Sketch{}));
  const std::uint64_t datum = part.add("Plane 1", fk::FeatureKind(fk::FeatureKind::Datum{}));
  // The list behind the r ids, counted from 1: r1 is this datum, and r0 and r2 lie outside it.
  const std::vector<Item> minted = {Item{Item::Feature{datum}}};
  // What earlier lines of the same call made, read as $1 to $4: a sketch, nothing, a datum, and an
  // id the part does not contain. $5 lies past the end and gets the same answer as a line that
  // made nothing.
  const std::vector<agent::LineResult> results = {{sketch, ""}, {std::nullopt, ""}, {datum, ""}, {999, ""}};
  const std::string no_r =
      " on this design: r ids come from find (find --of f12: what f12 made), at, and status (the user's picks) on "
      "this design";
  const std::string not_ref = " is not a reference: use f12, r7, b4.0, Top, X or $1";
  // Three kinds of failure keep separate texts: a well-formed r id that was never given out, a
  // word that is not a reference, and a $ line without a feature. An index takes a plus but no
  // minus, so r+1 is r1 while r-1 is not a reference. A sketch comes back as a Sketch item, while
  // the datum stays a Feature item.
  const std::pair<const char*, std::expected<Item, std::string>> cases[] = {
      {"r1", Item{Item::Feature{datum}}},
      {"r+1", Item{Item::Feature{datum}}},
      {"r0", std::unexpected("no r0" + no_r)},
      {"r2", std::unexpected("no r2" + no_r)},
      {"r7a", std::unexpected("r7a" + not_ref)},
      {"rx", std::unexpected("rx" + not_ref)},
      {"r", std::unexpected("r" + not_ref)},
      {"r-1", std::unexpected("r-1" + not_ref)},
      {"$1", Item{Item::Sketch{sketch}}},
      {"$3", Item{Item::Feature{datum}}},
      {"$2", std::unexpected(std::string("$2: line 2 made no feature before this one"))},
      {"$5", std::unexpected(std::string("$5: line 5 made no feature before this one"))},
      {"$4", std::unexpected(std::string("$4 is gone"))},
      {"$", std::unexpected("$" + not_ref)},
      {"f2", std::unexpected("f2" + not_ref)},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(agent::look_up(part, minted, results, word), want) << word;
  // A face the part no longer has: its r id says what it named changed shape.
  const std::vector<Item> faces = {face(77, 1)};
  EXPECT_EQ(agent::look_up(part, faces, {}, "r1"),
            (std::expected<Item, std::string>(
                std::unexpected("r1 is no longer on this design: what it named changed shape"))));
}

TEST(AgentWords, TitlesAndPathsAreSafeForATerminal) {
  EXPECT_EQ(agent::safe("Bracket"), "Bracket");
  // Only the control character is replaced, not the text after it: without its escape, [31m is
  // plain text that a terminal prints and does not obey.
  EXPECT_EQ(agent::safe("a\x1b[31mb\x07"), "a\uFFFD[31mb\uFFFD");
  // U+009B is a control character too, one that some terminals read as the start of a sequence, so
  // checking for the escape byte alone would not do. The accented letter next to it is ordinary
  // text and stays.
  EXPECT_EQ(agent::safe("x\u009by\u00e9\x7f"), "x\uFFFDy\u00e9\uFFFD");
  // A byte that is no valid UTF-8 becomes the replacement character, so the result can be printed
  // and compared as text.
  EXPECT_EQ(agent::safe("bad\xff"), "bad\uFFFD");
  // Tab and newline are replaced as well: a title with a line break could otherwise look like an
  // extra line of a reply.
  EXPECT_EQ(agent::safe("tab\there\nline"), "tab\uFFFDhere\uFFFDline");

  Folder dir;
  fs::create_directories(dir.path / "work" / "parts");
  // An empty file is enough, but it has to exist, because links and dots are resolved against the
  // real file system.
  std::FILE* f = std::fopen((dir.path / "work" / "parts" / "a.part").c_str(), "w");
  std::fclose(f);
  fs::create_directory_symlink(dir.path / "work", dir.path / "link");
  const std::string work = (dir.path / "work").string();
  // A path inside the working folder is shown relative to it. Both sides are resolved first, so a
  // call made through the link, or a path with /../ in it, gives the same short text.
  EXPECT_EQ(agent::shown_path(work + "/parts/a.part", work), "parts/a.part");
  EXPECT_EQ(agent::shown_path(work + "/parts/../parts/a.part", (dir.path / "link").string()), "parts/a.part");
  EXPECT_EQ(agent::shown_path((dir.path / "link" / "parts" / "a.part").string(), work + "/parts"), "a.part");
  // A file that is not below the working folder keeps its full path; no ../ form is made up for
  // it.
  EXPECT_EQ(agent::shown_path(work + "/parts/a.part", (dir.path / "other").string()), work + "/parts/a.part");
  // A sibling folder whose name only begins the same is not inside.
  EXPECT_EQ(agent::shown_path(work + "/parts/a.part", work + "/par"), work + "/parts/a.part");
  // A path that does not resolve is used as given; escapes in it are shown harmless.
  EXPECT_EQ(agent::shown_path(work + "/gone\x1b.part", work), "gone\uFFFD.part");
  // Two spellings are the same file once resolved, which is how a design can be named by any path
  // that leads to it. The last case differs in the name itself.
  EXPECT_TRUE(agent::same_file(work + "/./parts/a.part", work + "/parts/a.part"));
  EXPECT_TRUE(agent::same_file((dir.path / "link" / "parts" / "a.part").string(), work + "/parts/a.part"));
  EXPECT_FALSE(agent::same_file(work + "/parts/b.part", work + "/parts/a.part"));
}

// ---- the window ----

// An application state with no tabs, the token set, and calls answered into a list.
struct Window {
  // Shared by all the part tabs of the window, so a test can hold the rebuild of a feature by its
  // name in any of them.
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s = AppState::new_();
  Folder dir;
  // The tag of each call with its reply, in the order the replies came. That order is what the
  // queue tests check, so the callbacks append and never sort.
  std::vector<std::pair<std::string, Reply>> answers;

  Window() {
    // Whatever a new state opens is dropped, so tabs[0] in a test is the first tab that test
    // added.
    s.tabs.clear();
    s.files.saved.clear();
    s.agent.token = std::string(64, 'a');
  }

  // Each name becomes a datum feature with default contents, since the names are all these tests
  // need. An empty list gives a part without features.
  static ombric_part::part::Part part_of(std::initializer_list<const char*> names) {
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    for (const char* name : names) part.add(name, fk::FeatureKind(fk::FeatureKind::Datum{}));
    return part;
  }
  // A part tab, saved in the folder under the file name when one is given, built and settled.
  DocId part_tab(const std::string& title, std::optional<std::string> file = std::nullopt,
                 ombric_part::part::Part part = part_of({"A"})) {
    // The file name may contain folders, as in parts/other.part. Without one the tab has no path
    // and counts as not saved, which most commands refuse.
    const std::optional<std::string> path =
        file ? std::optional<std::string>((dir.path / *file).string()) : std::nullopt;
    const DocId id = tarnel_fe::support::add_part_tab(s, script, title, std::move(part), path);
    settle(id);
    return id;
  }
  // Runs the rebuild to its end, polling the engine until the state calls the design settled. It
  // returns void because an ASSERT can only leave a void function; the caller goes on even after a
  // failure here.
  void settle(DocId id) {
    auto& engine = *design::design_of(s, id);
    engine.rebuild();
    ASSERT_TRUE(tarnel_fe::testing::poll_until(engine, [&] { return s.settled(id); }));
  }

  // Puts a call in the queue without answering it, so that several can wait before one poll. The
  // token is read from the state when the call is queued, and the working folder is the window's,
  // so relative paths in the words resolve there.
  void queue(std::vector<std::string> words, std::string session = "t1", std::string tag = "") {
    agent::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = std::move(session);
    r.cwd = dir.path.string();
    r.args = std::move(words);
    // The tag falls back to the command word. It is read from r.args because the words have just
    // been moved there.
    if (tag.empty()) tag = r.args.empty() ? "" : r.args.front();
    // The callback holds a pointer to this window, so the window must stay where it is while calls
    // are queued. The last field is the arrival time, from which the time limits are counted.
    s.agent.queue.push_back(agent::Queued{
        std::move(r), [this, tag](Reply reply) { answers.emplace_back(tag, std::move(reply)); }, s.now});
  }
  // For requests that need their own token, version or agent word; nothing is filled in here. The
  // request is taken by value, so a test can change its copy and queue it again.
  void queue_request(agent::Request r) {
    s.agent.queue.push_back(agent::Queued{
        std::move(r), [this](Reply reply) { answers.emplace_back("", std::move(reply)); }, s.now});
  }
  // One call answered now; the reply.
  Reply call(std::vector<std::string> words, std::string session = "t1") {
    // Earlier replies are dropped first, so a test that still needs them has to read them before
    // the next call.
    answers.clear();
    queue(std::move(words), std::move(session));
    // A single poll has to answer the call, so this does not suit a wait that parks. Without an
    // answer the code is -1, which matches no expected reply.
    s.poll_agent();
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Reply{"(none)", -1} : answers.back().second;
  }
  // A user or agent edit of the design as one window step.
  void edit(DocId id, const std::string& name, const std::string& author) {
    // The label is what log and undo print, as in Add 'Rib', and the author is what log shows. The
    // session's record is not told, so to a session this step is somebody else's, whatever the
    // author's name.
    const auto done = design::edit_part(
        s, design::EditStep{.doc = id, .label = "Add '" + name + "'", .author = author, .quiet = true},
        [&](ombric_part::part::Part& part) {
          part.add(name, fk::FeatureKind(fk::FeatureKind::Datum{}));
          return std::expected<void, std::string>{};
        });
    ASSERT_TRUE(done) << done.error();
    settle(id);
  }
  // An edit whose rebuild waits at the gate until it is released.
  std::shared_ptr<tarnel_fe::testing::DesignGate> edit_held(DocId id, const std::string& name) {
    // The hold is set before the edit, or the rebuild could pass the feature before the gate
    // exists. The design then stays unsettled until the caller releases the gate.
    auto gate = script->hold(name);
    const auto done = design::edit_part(
        s, design::EditStep{.doc = id, .label = "Add '" + name + "'", .author = "Claude", .quiet = true},
        [&](ombric_part::part::Part& part) {
          part.add(name, fk::FeatureKind(fk::FeatureKind::Datum{}));
          return std::expected<void, std::string>{};
        });
    EXPECT_TRUE(done);
    return gate;
  }
  // What a do call of the session does to the design: one own step.
  void agent_edit(DocId id, const std::string& name, const std::string& session = "t1") {
    // The revision is read before the edit because agent_stepped needs both ends of the step: a
    // step that starts where the session's last one ended continues its run.
    const std::uint64_t before = design::design_of(s, id)->part().revision;
    edit(id, name, s.agent_name(session));
    s.agent_stepped(session, id, before, design::design_of(s, id)->part().revision);
  }
  std::uint64_t revision(DocId id) { return design::design_of(s, id)->part().revision; }
};

// A command the user is in the middle of. Only its name is set, as the replies tested here show
// nothing else of it.
tarnel_fe::state::document::Armed armed(const char* command) {
  tarnel_fe::state::document::Armed out;
  out.command = command;
  return out;
}

// Builds the text of a refusal: a reason and, unless it is empty, a second line with what to try
// next. The code is not part of it; callers pair it with 3 for a wrong token or build and 2 for a
// refused command.
std::string refusal(std::string_view reason, std::string_view next) {
  return "refused: " + std::string(reason) + (next.empty() ? "" : "\nnext: " + std::string(next));
}

TEST(AgentIntake, TokenAndBuildAreCheckedFirst) {
  Window w;
  const std::string outside = refusal("ombric works only in OMBRIC's terminal", "open the terminal in OMBRIC");
  const std::string other = refusal("This ombric is from another OMBRIC build", "use the ombric on the terminal's PATH");
  struct Case {
    std::string service_token;
    std::string token;
    std::string version;
    Reply want;
  };
  const std::string good(64, 'a');
  // A token that is wrong only in its last letter, to show that the whole text is compared; the
  // one with an extra letter shows that the length counts as well.
  std::string near = good;
  near.back() = 'b';
  // The token is judged before the build: a wrong token with version 3 gets the terminal text, not
  // the build text. A service without a token refuses even a call whose token is empty too, so two
  // empty texts do not count as a match. The version must match exactly, which the trailing blank
  // in the last row shows.
  const std::vector<Case> cases = {
      {good, "", "2", {outside, 3}},   {good, "", "3", {outside, 3}},    {"", "", "2", {outside, 3}},
      {good, near, "3", {outside, 3}}, {good, good + "a", "2", {outside, 3}}, {good, good, "3", {other, 3}},
      {good, good, "", {other, 3}},    {good, good, "2 ", {other, 3}},
  };
  for (const Case& c : cases) {
    w.s.agent.token = c.service_token;
    agent::Request r;
    r.version = c.version;
    r.token = c.token;
    r.session = "t1";
    r.args = {"ls"};
    w.answers.clear();
    w.queue_request(r);
    w.s.poll_agent();
    ASSERT_EQ(w.answers.size(), 1u);
    EXPECT_EQ(w.answers[0].second, c.want) << c.token.size() << " " << c.version;
    // No refusal repeats the token in its text.
    EXPECT_EQ(w.answers[0].second.text.find(good), std::string::npos);
  }
  // A refused call leaves no session behind, so an outsider cannot create entries by calling.
  EXPECT_FALSE(w.s.agent.sessions.contains("t1"));
}

TEST(AgentIntake, CommandWordsAliasesNearMissesAndHelp) {
  Window w;
  w.part_tab("Bracket", "bracket.part");
  const Reply general = tarnel_fe::state::agent_help::help({});
  // The numbers are positions in the command table, 9 for status and 14 for do. A command inserted
  // before them shifts both, and these lines have to follow.
  const Reply status_help = Reply::ok(std::string(agent::commands()[9].usage));
  const Reply do_help = Reply::ok(std::string(agent::commands()[14].usage));
  // An unknown word is tried in steps that show in the texts: a near miss of a command, a fixed
  // replacement such as search for find, then the help for all the words, which leads colour red
  // to body.colour. Otherwise only ombric help is offered. An option in first place is taken as
  // the command, and a different capital letter is a miss with a suggestion.
  const std::pair<std::vector<std::string>, Reply> cases[] = {
      {{"stats"}, {refusal("No command stats: did you mean status?", "ombric status"), 2}},
      {{"lss"}, {refusal("No command lss: did you mean ls?", "ombric ls"), 2}},
      {{"shoe"}, {refusal("No command shoe: did you mean show?", "ombric show"), 2}},
      {{"measyre"}, {refusal("No command measyre: did you mean measure?", "ombric measure"), 2}},
      {{"fnid"}, {refusal("No command fnid", "ombric help"), 2}},
      {{"fnid", "bolt"}, {refusal("No command fnid", "ombric help"), 2}},
      {{"colour", "red"}, {refusal("No command colour", "did you mean body.colour? (ombric help colour red)"), 2}},
      {{"fnid", "see-through"}, {refusal("No command fnid", "did you mean view? (ombric help fnid see-through)"), 2}},
      {{"search", "bolt"}, {refusal("No command search", "ombric find"), 2}},
      {{"parts"}, {refusal("No command parts", "ombric show parts"), 2}},
      {{"history"}, {refusal("No command history", "ombric log"), 2}},
      {{"-d", "d3", "status"}, {refusal("No command -d", "did you mean status? (ombric help -d d3 status)"), 2}},
      {{"Status"}, {refusal("No command Status: did you mean status?", "ombric status"), 2}},
      {{"close"}, {refusal("close needs the design: -d <name>", "ombric ls, then ombric close -d <its name>"), 2}},
      {{"measure", "r1", "r2"},
       {refusal("r1: measure takes r ids", "ombric find <words> (or find --of c2 on an assembly)"), 2}},
      {{"new", "x.part"}, {refusal("new needs a kind and a path", "ombric new part Bracket.part, or ombric new asm Rig.asm"), 2}},
      {{"status", "--help"}, status_help},
      {{"--help"}, general},
      {{"help", "do", "-h"}, do_help},
      {{}, general},
      {{"help"}, general},
      {{"help", "the"}, {refusal("No help for the", "ombric help, or ombric cmds for the verbs"), 2}},
      {{"cmds", "--find", "inches"},
       Reply::ok("ombric do 'design.units units=in'  \u00b7 units=mm|cm|m|in (a design with no feature yet)")},
      {{"cmds", "--find", "zzqx", "the"}, {refusal("No verb for zzqx the", "ombric cmds, or ombric help <other words>"), 2}},
      {{"cmds", "--mode", "Look"}, tarnel_fe::state::agent_read::cmds("Look")},
      {{"cmds"}, tarnel_fe::state::agent_read::cmds(std::nullopt)},
  };
  for (const auto& [words, want] : cases)
    EXPECT_EQ(w.call(words), want) << (words.empty() ? "" : words[0]) << "\n" << w.call(words).text;
  EXPECT_TRUE(general.text.starts_with("limits: "));
  EXPECT_TRUE(do_help.text.starts_with("do [-l "));
  // A filled command runs with the session's design.
  std::optional<DocId> got;
  // A handler set here answers the command in place of a real one. It records the design it was
  // given, which is the front tab, because this session had not named any.
  w.s.agent.services.commands["tree"] = [&](AppState&, const agent::Call& c) {
    got = c.design;
    return agent::Outcome{agent::Outcome::Answer{Reply::ok("tree")}};
  };
  EXPECT_EQ(w.call({"tree"}), Reply::ok("tree"));
  EXPECT_EQ(got, w.s.tabs[0].id);
  // The agent's name is recorded from the client's word for it.
  agent::Request r;
  r.version = "2";
  r.token = w.s.agent.token;
  r.session = "t9";
  r.agent = "claude";
  r.args = {"mode"};
  w.queue_request(r);
  // The second request comes from a client word that is no known agent. It must not replace the
  // name already recorded for the session. Session t8 never called and falls back to Agent.
  r.agent = "zsh";
  w.queue_request(r);
  w.s.poll_agent();
  EXPECT_EQ(w.s.agent_name("t9"), "Claude");
  EXPECT_EQ(w.s.agent_name("t8"), "Agent");
}

TEST(AgentIntake, AFailingCommandIsAnsweredAndTheIntakeGoesOn) {
  Window w;
  w.part_tab("Bracket", "bracket.part");
  // The return type is written out because the body only throws: deduced, it would be void and
  // would not fit the command table.
  w.s.agent.services.commands["show"] = [](AppState&, const agent::Call&) -> agent::Outcome {
    throw std::runtime_error("no such thing");
  };
  // Both calls are queued before the one poll, so the second reply proves that the exception did
  // not end the round.
  w.queue({"show", "f1"});
  w.queue({"mode"});
  w.s.poll_agent();
  ASSERT_EQ(w.answers.size(), 2u);
  EXPECT_EQ(w.answers[0].second,
            (Reply{refusal("show failed: no such thing \u00b7 your design is unchanged", ""), 2}));
  EXPECT_EQ(w.answers[1].second, Reply::ok("live \u00b7 health line on"));
}

TEST(DesignAgentIntake, AHeldWriteHoldsTheQueueUntilItsDesignSettles) {
  Window w;
  const DocId id = w.part_tab("Bracket", "bracket.part", Window::part_of({"A", "B"}));
  auto& engine = *design::design_of(w.s, id);
  (void)engine;
  std::vector<std::string> health_seen;
  // Notes the revisions it is asked to compare and always reports a failure. The list shows
  // whether the health check ran at all, the text whether its result reached the reply.
  w.s.agent.services.health_delta = [&](AppState&, const ombric_part::part::Part& before,
                                        const ombric_part::part::Part& after) -> std::optional<std::string> {
    health_seen.push_back(std::to_string(before.revision) + ">" + std::to_string(after.revision));
    return "health: +B fails";
  };
  // The write: adds a feature whose rebuild is held at the gate, and lands.
  std::shared_ptr<tarnel_fe::testing::DesignGate> gate;
  w.s.agent.services.commands["do"] = [&](AppState& s, const agent::Call& c) {
    // The copy is taken before the edit, since the health line compares the part before with the
    // part after; a copy taken later would show no difference.
    auto before = design::design_of(s, *c.design)->part().detached();
    gate = w.edit_held(*c.design, "C");
    // Landed means the change is made but the reply waits for the rebuild. The last field says
    // whether a health line is wanted; the block at the end of the test passes false.
    return agent::Outcome{agent::Outcome::Landed{std::move(before), "did it", *c.design, true}};
  };
  w.s.now = 100;
  w.queue({"do", "x"}, "t1", "do");
  w.queue({"wait", "settled", "--timeout", "1000"}, "t2", "wait");  // waits behind the write, then parks
  w.queue({"mode"}, "t1", "mode");
  // One poll takes the write and stops there. The two calls behind it stay queued, even mode,
  // which needs no rebuild, so that a later call sees the design as the write left it.
  w.s.poll_agent();
  EXPECT_TRUE(w.answers.empty());
  ASSERT_TRUE(w.s.agent.landed.has_value());
  ASSERT_EQ(w.s.agent.queue.size(), 2u);
  // Makes sure the rebuild has really arrived at the gate; otherwise the empty answers below could
  // come from a rebuild that had not started.
  ASSERT_TRUE(gate && gate->await_reached(1));
  // Frames pass, the rebuild is held: nothing is taken.
  for (const double t : {101.0, 120.0, 129.9}) {
    // The write landed at 100, so 129.9 is still within its thirty seconds and 130 is the first
    // moment that is not.
    w.s.now = t;
    engine.poll();
    w.s.poll_agent();
    EXPECT_TRUE(w.answers.empty()) << t;
  }
  // Thirty seconds after it landed: answered as still rebuilding, then the rest in order.
  w.s.now = 130;
  w.s.poll_agent();
  // The write gives up waiting, then the queue moves on in the same poll: the wait parks, as its
  // limit is 1000 seconds and the gate is still closed, and mode is answered past it.
  ASSERT_EQ(w.answers.size(), 2u);
  EXPECT_EQ(w.answers[0], (std::pair<std::string, Reply>{"do", Reply::ok("did it \u00b7 still rebuilding\nnext: ombric wait settled")}));
  EXPECT_EQ(w.answers[1].first, "mode");
  ASSERT_EQ(w.s.agent.queue.size(), 1u);  // the wait, parked
  // No health check is made for an unfinished rebuild, as there is no final part to compare with.
  EXPECT_TRUE(health_seen.empty());
  gate->release();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(engine, [&] { return w.s.settled(id); }));

  // A write whose design settles: the health line and its next step; the revision kept.
  w.answers.clear();
  // Removes the parked wait, which would otherwise be answered in the next poll and upset the
  // count of replies.
  w.s.agent.queue.clear();
  w.s.agent.services.commands["do"] = [&](AppState& s, const agent::Call& c) {
    auto before = design::design_of(s, *c.design)->part().detached();
    return agent::Outcome{agent::Outcome::Landed{std::move(before), "did it", *c.design, true}};
  };
  w.queue({"do", "y"}, "t1", "do");
  // Polled twice, because a write may be taken in one round and answered in the next. This handler
  // edits nothing, so the design is settled already.
  w.s.poll_agent();
  w.s.poll_agent();
  ASSERT_EQ(w.answers.size(), 1u);
  EXPECT_EQ(w.answers[0].second,
            Reply::ok("did it\nhealth: +B fails\nnext: ombric undo, or fix it (ombric check -v)"));
  EXPECT_EQ(health_seen.size(), 1u);
  // The revision the reply speaks of is kept, so the agent can name it in a later call.
  EXPECT_NE(w.s.agent.kept(id, std::to_string(w.revision(id))), nullptr);
  // With the session's health line off, or the design closed, the text stays as it was.
  w.answers.clear();
  w.s.agent.services.commands["do"] = [&](AppState& s, const agent::Call& c) {
    auto before = design::design_of(s, *c.design)->part().detached();
    // With false as the last field the reply is the bare text, although the health callback is
    // still installed and would report a failure.
    return agent::Outcome{agent::Outcome::Landed{std::move(before), "quiet", *c.design, false}};
  };
  w.queue({"do", "z"});
  w.s.poll_agent();
  w.s.poll_agent();
  ASSERT_EQ(w.answers.size(), 1u);
  EXPECT_EQ(w.answers[0].second, Reply::ok("quiet"));
}

TEST(AgentIntake, ParkedCallsKeepTheirOrderBehindLaterAnswers) {
  Window w;
  w.part_tab("Bracket", "bracket.part");
  int runs = 0;
  w.s.agent.services.commands["export"] = [&](AppState&, const agent::Call&) {
    ++runs;
    return agent::Outcome{agent::Outcome::Answer{Reply::ok("exported")}};
  };
  // The user's open command is what keeps both idle waits from finishing.
  w.s.tabs[0].armed = armed("Fillet");
  w.s.now = 10;
  // A wait without a condition means idle, as its reply below shows.
  w.queue({"wait", "--timeout", "5"}, "t1", "wait1");
  w.queue({"ls"}, "t1", "ls");
  w.queue({"wait", "idle", "--timeout", "5"}, "t2", "wait2");
  w.s.poll_agent();
  ASSERT_EQ(w.answers.size(), 1u);
  EXPECT_EQ(w.answers[0].first, "ls");
  ASSERT_EQ(w.s.agent.queue.size(), 2u);
  // Calls that park go back in the order they arrived, so a later poll does not favour the second
  // session over the first.
  EXPECT_EQ(w.s.agent.queue[0].request.session, "t1");
  EXPECT_EQ(w.s.agent.queue[1].request.session, "t2");
  // The user is done: both answer in their order.
  w.s.tabs[0].armed.reset();
  // Still before the limit, which is 10 + 5 = 15, so the replies come from the user being done and
  // not from the time-out.
  w.s.now = 11;
  w.s.poll_agent();
  ASSERT_EQ(w.answers.size(), 3u);
  EXPECT_EQ(w.answers[1], (std::pair<std::string, Reply>{"wait1", Reply::ok("Bracket is idle")}));
  EXPECT_EQ(w.answers[2].first, "wait2");
  EXPECT_TRUE(w.s.agent.queue.empty());
  // Export waits for the rebuild, at most 30 s after it arrived; a settled design runs it at once.
  EXPECT_EQ(w.call({"export", "a.step"}), Reply::ok("exported"));
  // A call that is held back or retried must not run its handler more than once.
  EXPECT_EQ(runs, 1);
}

// ---- sessions ----

TEST(AgentSessions, LsUseAndTheDesignOfACall) {
  Window w;
  const DocId untitled = w.part_tab("Untitled");
  const DocId bracket = w.part_tab("Bracket", "bracket.part");
  const DocId other = w.part_tab("Bracket", "parts/other.part");
  // A title with an escape sequence in it, to see that ls and use print it through safe.
  const DocId plate = w.part_tab("Plate\x1b]0;x\x07", "plate.part");
  w.s.files.saved[plate].edited = true;
  w.s.front = 1;
  const std::string d = [](DocId id) { return "d" + id.slot(); }(bracket);
  const auto slot = [](DocId id) { return id.slot(); };
  // The star marks the front design. A design without a file shows (unsaved) and no revision, and
  // paths are relative to the folder the call came from.
  EXPECT_EQ(w.call({"ls"}), Reply::ok("w1* (this window)\n  d" + slot(untitled) + " Untitled  (unsaved)\n  d" +
                                      slot(bracket) + "* Bracket  bracket.part @" + std::to_string(w.revision(bracket)) +
                                      "\n  d" + slot(other) + " Bracket  parts/other.part @" +
                                      std::to_string(w.revision(other)) + "\n  d" + slot(plate) +
                                      " Plate\uFFFD]0;x\uFFFD  plate.part @" + std::to_string(w.revision(plate)) +
                                      " edited"));
  // The first call that needs a design pins the front one; switching tabs does not move the pin.
  EXPECT_TRUE(w.call({"status"}).text.starts_with("Bracket " + d + " @"));
  // Another tab comes to the front between two calls. The agent must not be moved to a different
  // design because the user looks at one.
  w.s.front = 3;
  EXPECT_TRUE(w.call({"status"}).text.starts_with("Bracket " + d + " @"));
  EXPECT_EQ(w.s.agent_target("t1"), bracket);

  const std::string using_other = "using Bracket d" + slot(other);
  // A design can be named by id, by id with its window, by any spelling of its path, or by title.
  // Two tabs share the title Bracket, so that word is refused instead of one being picked. An id
  // nobody has is treated like any other unknown name.
  const std::pair<std::vector<std::string>, Reply> cases[] = {
      {{"use", "d" + slot(other)}, Reply::ok(using_other)},
      {{"use", "w1.d" + slot(other)}, Reply::ok(using_other)},
      {{"use", "./parts/other.part"}, Reply::ok(using_other)},
      {{"use", "parts/../parts/other.part"}, Reply::ok(using_other)},
      {{"use", (w.dir.path / "parts" / "other.part").string()}, Reply::ok(using_other)},
      {{"use", "-d", "d" + slot(other)}, Reply::ok(using_other)},
      {{"use", "Untitled"}, Reply::ok("using Untitled d" + slot(untitled))},
      {{"use", "Bracket"}, {refusal("\"Bracket\" names 2 open designs", "use its path or id from ombric ls"), 2}},
      {{"use", "Nothing\x1b"}, {refusal("No open design matches \"Nothing\uFFFD\"", "ombric ls"), 2}},
      {{"use", "d999999"}, {refusal("No open design matches \"d999999\"", "ombric ls"), 2}},
  };
  for (const auto& [words, want] : cases) {
    // The pin is set afresh before each case, so a refused use can be told from one that left an
    // earlier case's design in place.
    w.s.agent.sessions["t2"].target = plate;
    EXPECT_EQ(w.call(words, "t2"), want) << words.back();
    if (want.code == 2) {
      EXPECT_EQ(w.s.agent_target("t2"), plate) << "a refused use pins nothing";
    }
  }
  // -d names the design for one call and leaves the pin.
  w.s.agent.sessions["t2"].target = plate;
  EXPECT_TRUE(w.call({"status", "-d", "d" + slot(untitled)}, "t2").text.starts_with("refused: Untitled isn't saved"));
  EXPECT_EQ(w.s.agent_target("t2"), plate);

  // The pinned tab closed by the user: refused until use names another; ls still answers.
  w.s.agent.sessions["t3"].target = other;
  w.s.close_tab(*w.s.tab_of(other));
  const Reply closed{refusal("The design this session worked on was closed", "ombric ls, then ombric use <design>"), 2};
  EXPECT_EQ(w.call({"status"}, "t3"), closed);
  EXPECT_EQ(w.call({"params"}, "t3"), closed);
  EXPECT_EQ(w.call({"ls"}, "t3").code, 0);
  EXPECT_EQ(w.call({"use", "plate.part"}, "t3"), Reply::ok("using Plate\uFFFD]0;x\uFFFD d" + slot(plate)));
  EXPECT_EQ(w.call({"status"}, "t3").code, 0);

  // mode: the health line, per session; other values change nothing.
  EXPECT_EQ(w.call({"mode"}, "t4"), Reply::ok("live \u00b7 health line on"));
  EXPECT_EQ(w.call({"mode", "--health", "off"}, "t4"), Reply::ok("live \u00b7 health line off"));
  // The setting is off when the unknown value comes, so the reply shows that the old value is kept
  // and not reset to on.
  EXPECT_EQ(w.call({"mode", "--health", "maybe"}, "t4"), Reply::ok("live \u00b7 health line off"));
  EXPECT_EQ(w.call({"mode", "--health", "on"}, "t4"), Reply::ok("live \u00b7 health line on"));
  EXPECT_TRUE(w.s.agent.sessions.at("t4").health_off == false);
}

TEST(AgentSessions, OwnStepsRunAndAreForgotten) {
  AppState s = AppState::new_();
  // No tab has this id: the record of steps is bookkeeping on revisions and needs no design.
  const DocId a{5};
  s.agent_stepped("t1", a, 3, 4);
  s.agent_stepped("t1", a, 4, 5);
  // The pair is the newest revision of the run and its length. 3 to 4 and 4 to 5 join up, so it is
  // {5, 2}.
  EXPECT_EQ(s.agent.sessions.at("t1").steps.at(a), (agent::Session::Steps{5, 2}));
  s.agent_stepped("t1", a, 7, 8);  // somebody else stepped in between: the run restarts
  EXPECT_EQ(s.agent.sessions.at("t1").steps.at(a), (agent::Session::Steps{8, 1}));
  s.agent_stepped("t1", a, 8, 9);
  // The run was {9, 2} after the step from 8 to 9. Taking one back leaves the revision now
  // reached, 8, and one step; the revision seen moves with it, so the session is not told of its
  // own undo as a change.
  s.agent_forget_step("t1", a, 8);
  EXPECT_EQ(s.agent.sessions.at("t1").steps.at(a), (agent::Session::Steps{8, 1}));
  EXPECT_EQ(s.agent.sessions.at("t1").seen.at(a), 8u);
  // The last step of the run is taken back, so the entry goes away instead of staying with a count
  // of zero. Forgetting for an unknown session creates none.
  s.agent_forget_step("t1", a, 7);
  EXPECT_FALSE(s.agent.sessions.at("t1").steps.contains(a));
  s.agent_forget_step("t9", a, 7);
  EXPECT_FALSE(s.agent.sessions.contains("t9"));
}

// ---- the commands ----

TEST(AgentCommands, StatusParamsAndLog) {
  Window w;
  ombric_part::part::Part part = Window::part_of({"Base"});
  ASSERT_TRUE(part.set_param("Wall", "2 mm"));
  // A formula over another parameter: 2 mm * 3 gives the 6 mm that params prints along with the
  // formula text.
  ASSERT_TRUE(part.set_param("Depth", "Wall * 3"));
  ASSERT_TRUE(part.set_param("Width", "40 mm"));
  const DocId id = w.part_tab("Bracket", "bracket.part", std::move(part));
  const DocId unsaved = w.part_tab("Untitled");
  // The first call without -d pins this design to the session, so the later calls of the test read
  // it although more tabs are added.
  w.s.front = 0;
  const std::string rev = std::to_string(w.revision(id));
  const std::string head = "Bracket d" + id.slot() + " @" + rev;
  EXPECT_EQ(w.call({"status"}), Reply::ok(head + "\nuser: idle\nrebuild: ok"));
  // A status marks the revision as seen by the session and keeps a copy of the part under it, so
  // the agent can refer back to what it was shown.
  EXPECT_EQ(w.s.agent.sessions.at("t1").seen.at(id), w.revision(id));
  EXPECT_NE(w.s.agent.kept(id, rev), nullptr);
  // The user picks a face and a feature: a fourth line, the face minted.
  const std::uint64_t base = w.s.designs.at(id)->part().state.features[0].id;
  // The view item is selected too but does not appear: the line ends with the feature before it.
  // The face gets an r id, the feature is named by its own f id.
  w.s.tabs[0].selection = {face(base, 1), Item{Item::Feature{base}}, Item{Item::View{1}}};
  const Reply picked = w.call({"status"});
  EXPECT_TRUE(picked.text.starts_with(head + "\nuser: idle\nrebuild: ok\nselected: r1 ")) << picked.text;
  EXPECT_TRUE(picked.text.ends_with(", f" + std::to_string(base) + " Base")) << picked.text;
  EXPECT_EQ(w.call({"status"}).text, picked.text);  // the same pick keeps its r id
  w.s.tabs[0].armed = armed("Fillet");
  w.s.files.saved[id].edited = true;
  EXPECT_TRUE(w.call({"status"}).text.starts_with(head + " edited\nuser: in Fillet\n"));
  w.s.tabs[0].armed.reset();
  EXPECT_EQ(w.call({"status", "-d", "d" + unsaved.slot()}),
            (Reply{refusal("Untitled isn't saved yet. Save the part to get started",
                           "ask the user to save it (\u2318S), or when they ask you to save it: ombric save --as "
                           "<name>.part"),
                   2}));

  // The parameters come in order of name and once each, whatever order or repeats the call has:
  // Wall, Wall, Depth prints Depth, then Wall. Names are compared with their case, and an unknown
  // one is a plain answer, not a refusal.
  const std::pair<std::vector<std::string>, Reply> params[] = {
      {{"params", "Wall", "Wall", "Depth"}, Reply::ok("Depth = 6 mm = Wall * 3\nWall = 2 mm")},
      {{"params"}, Reply::ok("Depth = 6 mm = Wall * 3\nWall = 2 mm\nWidth = 40 mm")},
      {{"params", "wall"}, Reply::ok("no such parameter")},
      {{"params", "-d", "d" + unsaved.slot()}, {refusal("Untitled isn't saved yet. Save the part to get started",
                                                        "ask the user to save it (\u2318S), or when they ask you to "
                                                        "save it: ombric save --as <name>.part"),
                                                2}},
  };
  for (const auto& [words, want] : params) EXPECT_EQ(w.call(words), want) << words.size();
  const DocId empty = w.part_tab("Empty", "empty.part", Window::part_of({}));
  EXPECT_EQ(w.call({"params", "-d", "d" + empty.slot()}), Reply::ok("no parameters"));

  EXPECT_EQ(w.call({"log", "-d", "d" + empty.slot()}), Reply::ok("no steps yet"));
  // Twelve steps in all, counted back from the newest: P9 is -1, P0 is -10, Boss is -11 and Rib is
  // -12.
  w.edit(id, "Rib", "you");
  w.edit(id, "Boss", "Claude");
  for (int i = 0; i < 10; ++i) w.edit(id, "P" + std::to_string(i), "you");
  const std::pair<std::vector<std::string>, std::string> logs[] = {
      {{"log", "-n", "0"}, "no steps yet"},
      {{"log", "-n", "2"}, "-1 you \"Add 'P9'\"\n-2 you \"Add 'P8'\""},
      {{"log", "-n", "+11"}, "-11 Claude \"Add 'Boss'\""},
  };
  for (const auto& [words, want] : logs) EXPECT_TRUE(w.call(words).text.ends_with(want)) << words.back();
  // A count that does not read as a whole number from 0 up falls back to ten steps, which is nine
  // line breaks. The word -1 still reaches -n as its value, because -n takes the next word
  // whatever it looks like.
  for (const char* n : {"x", "-1", "2.5"}) {
    const Reply all = w.call({"log", "-n", n});
    EXPECT_EQ(std::count(all.text.begin(), all.text.end(), '\n'), 9) << n;
    EXPECT_TRUE(all.text.ends_with("-10 you \"Add 'P0'\"")) << n;
  }
}

TEST(AgentCommands, AnAssemblyAnswersStatusAndIsNoPart) {
  Window w;
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Robot", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  const DocId id = w.s.tabs.back().id;
  auto engine = std::make_shared<tarnel_fe::engine::asm_::AsmDoc>(
      tarnel_fe::engine::asm_::AsmDoc::new_(w.dir.path.string(), "Robot"));
  const std::uint64_t revision = engine->revision().value_or(0);
  // The entry under the tab's id is what makes this tab an assembly; the document itself is built
  // from an empty model.
  w.s.assemblies[id] = engine;
  EXPECT_EQ(w.call({"status"}), Reply::ok("Robot d" + id.slot() + " @" + std::to_string(revision) + " assembly\nuser: idle"));
  const Reply not_part{refusal("Robot isn't a part: agents work on parts in this build", "ombric ls, then ombric use <a part>"), 2};
  EXPECT_EQ(w.call({"params"}), not_part);
  EXPECT_EQ(w.call({"log"}), not_part);
  // An assembly is not refused as a non-part here: the session's own steps are looked at, and
  // there are none.
  EXPECT_EQ(w.call({"undo"}), (Reply{refusal("You have no step on Robot to undo", "ombric status"), 2}));
  EXPECT_EQ(w.call({"ls"}), Reply::ok("w1* (this window)\n  d" + id.slot() + "* Robot  (unsaved)"));
}

TEST(AgentCommands, UndoTakesBackOnlyTheSessionsOwnRun) {
  Window w;
  const DocId id = w.part_tab("Bracket", "bracket.part");
  const std::string none = refusal("You have no step on Bracket to undo", "ombric status");
  const std::string user_changed =
      refusal("Your last step isn't the newest: the user changed Bracket since", "ask the user to undo it (\u2318Z)");
  EXPECT_EQ(w.call({"undo"}), (Reply{none, 2}));
  // Set before the edits, because agent_edit signs each step with the session's name.
  w.s.set_agent_name("t1", "Claude");
  w.agent_edit(id, "One");
  w.agent_edit(id, "Two");
  const std::size_t features = w.s.designs.at(id)->part().state.features.size();
  const std::uint64_t before = w.revision(id);
  const Reply first = w.call({"undo"});
  // An undo is a change of the design like any other: the reply names the revision it led to, the
  // step moves to the redo stack where the user can take it up again, and the session counts the
  // new revision as seen.
  EXPECT_EQ(first, Reply::ok("undid \"Add 'Two'\" \u00b7 Bracket @" + std::to_string(w.revision(id))));
  EXPECT_NE(w.revision(id), before);
  EXPECT_EQ(w.s.designs.at(id)->part().state.features.size(), features - 1);
  ASSERT_EQ(w.s.redo_stack.size(), 1u);
  EXPECT_EQ(w.s.redo_stack.back().undo, tarnel_fe::state::history::Undo{tarnel_fe::state::history::DesignStep{false}});
  EXPECT_EQ(w.s.undo_stack.size(), 1u);
  EXPECT_EQ(w.s.agent.sessions.at("t1").seen.at(id), w.revision(id));
  w.settle(id);
  // Twenty is a count of bytes: the words with their quotes and blanks take 18, and the middle dot
  // takes two in UTF-8. The revision after it is left out of the comparison.
  EXPECT_EQ(w.call({"undo"}).text.substr(0, 20), "undid \"Add 'One'\" \u00b7");
  EXPECT_EQ(w.call({"undo"}), (Reply{none, 2}));
  EXPECT_TRUE(w.s.undo_stack.empty());

  // The user edits between the session's two calls: the run restarts with the second.
  w.agent_edit(id, "Three");
  w.edit(id, "Users", "you");
  // The step starts after the user's edit, not where Three ended, so the run is one long. The undo
  // below takes back Four and then stops, as the next step down is the user's.
  w.agent_edit(id, "Four");
  EXPECT_EQ(w.call({"undo"}).code, 0);
  EXPECT_EQ(w.call({"undo"}), (Reply{none, 2}));
  // The user edits after the session's last call: refused, nothing changes.
  w.agent_edit(id, "Five");
  w.edit(id, "Later", "you");
  // Taken to show that a refused undo touches neither the part nor the undo stack.
  const std::uint64_t at = w.revision(id);
  const std::size_t undo_steps = w.s.undo_stack.size();
  EXPECT_EQ(w.call({"undo"}), (Reply{user_changed, 2}));
  EXPECT_EQ(w.revision(id), at);
  EXPECT_EQ(w.s.undo_stack.size(), undo_steps);
  // Another agent (a peer's author) changed it since.
  w.agent_edit(id, "Six");
  // An author who is neither the user nor this session is named in the refusal, so the agent knows
  // whom to ask.
  w.edit(id, "Theirs", "Codex");
  EXPECT_EQ(w.call({"undo"}), (Reply{refusal("Your last step isn't the newest: Codex changed Bracket since",
                                             "Codex can undo it on their side, or change it back with ombric do"),
                                     2}));
  // The session's other name is its own: still the user's change.
  w.agent_edit(id, "Seven");
  // The step is signed with the session's own name but was never recorded as its step. The
  // revisions decide, not the name, so it is refused.
  w.edit(id, "Mine again", "Claude");
  EXPECT_EQ(w.call({"undo"}), (Reply{user_changed, 2}));
}

TEST(AgentCommands, CloseNeverLosesChanges) {
  Window w;
  const DocId a = w.part_tab("Bracket", "bracket.part");
  const DocId b = w.part_tab("Plate", "plate.part");
  w.s.front = 1;
  // The session works on Bracket while Plate is in front, so the test can check both the pin and
  // the front tab after the close.
  w.s.set_agent_target("t1", a);
  w.s.files.saved[a].edited = true;
  EXPECT_EQ(w.call({"close", "-d", "Bracket"}),
            (Reply{refusal("Bracket has changes not saved: close never loses them",
                           "ombric save (when the user asked), or ask the user to close it (\u2318W)"),
                   2}));
  EXPECT_TRUE(w.s.tab_of(a));
  w.s.files.saved[a].edited = false;
  // The changes are saved now, so the refusal can come only from the user's open command.
  w.s.tabs[0].armed = armed("Shell");
  EXPECT_EQ(w.call({"close", "-d", "Bracket"}),
            (Reply{refusal("The user is in Shell on Bracket", "ombric wait idle, then run this again"), 2}));
  w.s.tabs[0].armed.reset();
  EXPECT_EQ(w.call({"close", "-d", "bracket.part"}), Reply::ok("closed Bracket"));
  EXPECT_FALSE(w.s.tab_of(a));
  // Bracket stood before the front tab, so the index has to move down by one for Plate to stay in
  // front.
  EXPECT_EQ(w.s.front_doc()->id, b);
  EXPECT_EQ(w.s.agent_target("t1"), std::nullopt);
  EXPECT_EQ(w.call({"close", "-d", "Bracket"}).text, refusal("No open design matches \"Bracket\"", "ombric ls"));
}

TEST(AgentCommands, WaitParksUntilItsConditionOrTimeOut) {
  Window w;
  const DocId id = w.part_tab("Bracket", "bracket.part", Window::part_of({"A", "B"}));
  // A reference into the list of tabs, so no tab may be added or closed while it is in use.
  auto& doc = w.s.tabs[0];
  doc.armed = armed("Fillet");
  w.s.now = 50;
  // A limit of 0 asks once: the condition is checked, and the refusal comes in the same poll
  // instead of parking.
  EXPECT_EQ(w.call({"wait", "--timeout", "0"}),
            (Reply{refusal("Bracket: the user is still in Fillet after 0 s", "ombric status, then wait again"), 2}));
  EXPECT_EQ(w.call({"wait", "busy"}),
            (Reply{refusal("wait busy: wait for idle or settled", "ombric wait idle"), 2}));
  // Settled looks at the rebuild alone, so it is answered while the user is still in Fillet.
  EXPECT_EQ(w.call({"wait", "settled"}), Reply::ok("Bracket is settled"));
  // A time-out that does not read waits 60 s.
  w.answers.clear();
  w.queue({"wait", "idle", "--timeout", "x"});
  for (const double t : {50.0, 80.0, 109.9}) {
    w.s.now = t;
    w.s.poll_agent();
    EXPECT_TRUE(w.answers.empty()) << t;
  }
  // Queued at 50 with the 60 second limit, so 110 is the first moment it runs out; 109.9 above is
  // still short of it.
  w.s.now = 110;
  w.s.poll_agent();
  ASSERT_EQ(w.answers.size(), 1u);
  EXPECT_EQ(w.answers[0].second.text,
            refusal("Bracket: the user is still in Fillet after 60 s", "ombric status, then wait again"));
  doc.armed.reset();
  // wait settled on a rebuilding design answers once the rebuild has landed.
  auto& engine = *design::design_of(w.s, id);
  auto gate = w.edit_held(id, "C");
  w.answers.clear();
  const double base = w.s.now;
  // The limit lies far beyond the thirty seconds of the export below, so the wait outlasts it and
  // can end only through the rebuild.
  w.queue({"wait", "settled", "--timeout", "100.5"});
  w.s.poll_agent();
  ASSERT_TRUE(gate->await_reached(1));
  w.s.poll_agent();
  EXPECT_TRUE(w.answers.empty());
  // An export asked meanwhile waits for the rebuild, at most 30 s from its arrival.
  w.s.agent.services.commands["export"] = [](AppState&, const agent::Call&) {
    return agent::Outcome{agent::Outcome::Answer{Reply::ok("exported")}};
  };
  w.queue({"export", "a.step"});
  w.s.now = base + 29.9;
  w.s.poll_agent();
  EXPECT_TRUE(w.answers.empty());
  w.s.now = base + 30;
  w.s.poll_agent();
  // The export runs at its own limit although the gate is still closed, and it passes the wait
  // that arrived earlier.
  ASSERT_EQ(w.answers.size(), 1u);
  EXPECT_EQ(w.answers[0].second, Reply::ok("exported"));
  EXPECT_EQ(w.s.agent.queue.size(), 1u);  // the wait still waits
  w.answers.clear();
  gate->release();
  // The intake is polled inside the condition, because a settled engine alone answers nobody: the
  // parked wait is looked at again only when the queue is polled.
  ASSERT_TRUE(tarnel_fe::testing::poll_until(engine, [&] {
    w.s.poll_agent();
    return !w.answers.empty();
  }));
  EXPECT_EQ(w.answers[0].second, Reply::ok("Bracket is settled"));
}

}  // namespace
}  // namespace agent_service_test
