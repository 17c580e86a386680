// The agent's file and view commands through the call intake, on kernel-built part designs in a temporary
// folder: save (in place, under a new name, a copy), new and open, export (read back by admesh and
// rsvg-convert) and import with unit scaling, and the view command; and the file layer's never-over write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/vfs.hpp"
#include "ombric_agent/client.hpp"
#include "ombric_part/query.hpp"
#include "ombric_part/refs.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_files.hpp"
#include "tarnel_fe/state/agent_view.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"

namespace agent_files_test {
namespace {

namespace fs = std::filesystem;
namespace agent = tarnel_fe::state::agent;
namespace design = tarnel_fe::state::design;
using agent::Reply;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;

// Owns one temporary directory for the length of a test: the constructor makes it and the
// destructor deletes it with its contents. Keep one owner, since a copy of this object would carry
// the same path and delete the same directory.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp replaces the X characters in place with a unique suffix, so the pattern has to be a
    // writable string and cannot be a literal.
    std::string pattern = "/tmp/oaf-XXXXXX";
    // The path is stored with symbolic links resolved. The tests build the replies they expect
    // from this path and compare them letter for letter, so a /tmp that is itself a link must not
    // leave two spellings of one folder.
    path = ::mkdtemp(pattern.data()) ? fs::canonical(fs::path(pattern)) : fs::path();
  }
  ~Folder() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Returns the raw bytes of the file. A file that cannot be opened gives an empty string and no
// error, so tests that care whether a file is there ask the file system separately.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream is a temporary that is closed at the end of the
// statement, so the next statement can already read the bytes back.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Builds the full text of a refusal for exact comparison: reason "a" and next "b" give "refused:
// a", a line break and "next: b". An empty next leaves out the second line together with its line
// break.
std::string refusal(std::string_view reason, std::string_view next) {
  return "refused: " + std::string(reason) + (next.empty() ? "" : "\nnext: " + std::string(next));
}

// A program's output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  // The command goes through the shell, so callers put quotes around paths. Error output is folded
  // into the result, which lets a failed assertion print what the tool complained about.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose returns a wait status and not the bare exit code: a program ending with 1 typically
  // shows here as 256. Comparing with 0 is sound, and a tool that is not installed also gives a
  // nonzero value because the shell exits with 127.
  return {out, ::pclose(pipe)};
}

// Adds up the volumes of the bodies in the last feature's result, which is the state of the
// finished part. The unit argument is fixed at Millimeter whatever unit the design uses, so an
// inch design yields its own numbers: a one-inch cube gives 1.0.
double volume(const ombric_part::part::Part& part) {
  double v = 0.0;
  // A part without results, or whose last result has no bodies, counts as 0, so a failed build
  // appears as a wrong volume and not as a null dereference.
  if (part.results.empty() || !part.results.back().bodies) return v;
  for (const auto& body : *part.results.back().bodies)
    v += ombric_part::query::PartMass::of(body, 1.0, ombric_part::feature::LengthUnit::Millimeter).volume;
  return v;
}

// A window with one saved part design the kernel builds, in front; calls of session t1 from the folder.
struct Window {
  AppState s = AppState::new_();
  Folder dir;
  DocId id{};
  std::vector<Reply> answers;

  // Starts from an empty window: the initial tabs and saved-file records are dropped and the app
  // directory is moved into the temporary folder. The token has to be set before any call, because
  // call() copies it into the request.
  explicit Window(std::string title = "Bracket", ombric_part::part::Part part = ombric_part::part::Part::new_()) {
    s.tabs.clear();
    s.files.saved.clear();
    s.files.app_dir = (dir.path / "app").string();
    s.agent.token = std::string(64, 'a');
    s.seams = tarnel_fe::app::program_seams();
    // This has to come after the assignment above, which would otherwise overwrite what install
    // puts into the seams.
    tarnel_fe::state::asm_::install(s.seams);
    id = add(std::move(title), std::move(part), (dir.path / "bracket.part").string());
  }
  // A saved tab whose engine builds with the kernel, put in front and settled.
  DocId add(std::string title, ombric_part::part::Part part, const std::string& path) {
    // The helper opens the tab with a scripted engine, which is replaced just below by one that
    // builds with the kernel. It gets a duplicate of the part because the original is moved into
    // that second engine.
    const DocId made = tarnel_fe::support::add_part_tab(s, std::make_shared<tarnel_fe::testing::DesignScript>(),
                                                        std::move(title), part.duplicate(), path);
    s.designs[made] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part)));
    // tab_of gives an index into s.tabs, not an id. From here the new tab is the front one, so a
    // test that adds a second design has also changed what the user is looking at.
    s.front = *s.tab_of(made);
    // The engine was created unstarted, so nothing is built until this call. Waiting for it to
    // settle afterwards means that callers find results and bodies in place.
    design::design_of(s, made)->rebuild();
    settle(made);
    return made;
  }
  // The design must exist: the pointer is dereferenced unchecked. Code that walks over arbitrary
  // tabs, as settle_all does, tests design_of for null first.
  tarnel_fe::engine::design::DesignDoc& engine(DocId doc) { return *design::design_of(s, doc); }
  const ombric_part::part::Part& part() { return engine(id).part(); }
  // The fatal assertion needs a function returning void, and it leaves just this helper. After a
  // timeout the failure is recorded, but the calling test carries on with its next statement.
  void settle(DocId doc) {
    ASSERT_TRUE(tarnel_fe::testing::poll_until(engine(doc), [&] { return s.settled(doc); }));
  }
  void settle_all() {
    for (const auto& tab : s.tabs) {
      // Tabs without a part engine are passed over; an assembly made by "new asm" can be among the
      // tabs while calls are still being answered.
      if (design::design_of(s, tab.id) != nullptr) settle(tab.id);
    }
  }

  // Runs one agent command as the program would take it from its queue and returns the reply. The
  // request is polled once, and while no reply has come, up to three more times with the engines
  // settled in between, since a command that edits a design may have to wait for its rebuild.
  // Exactly one reply is expected; with none, the result has code -1, which matches neither
  // success (0) nor refusal (2).
  Reply call(std::vector<std::string> words, std::string cwd = {}) {
    answers.clear();
    agent::Request r;
    r.version = "2";
    r.token = s.agent.token;
    r.session = "t1";
    r.agent = "claude";
    // Relative names in the commands are resolved against this directory, so by default
    // "Shelf.part" means the file in the temporary folder.
    r.cwd = cwd.empty() ? dir.path.string() : cwd;
    r.args = std::move(words);
    // The callback keeps a pointer to this Window, so the Window must stay where it is, neither
    // moved nor destroyed, while a request is queued.
    s.agent.queue.push_back(agent::Queued{std::move(r), [this](Reply reply) { answers.push_back(std::move(reply)); }, s.now});
    s.poll_agent();
    for (int i = 0; i < 3 && answers.empty(); ++i) {
      settle_all();
      s.poll_agent();
    }
    // A nonfatal check is used because the fatal ones cannot stand in a function that returns a
    // value. The line below therefore has to cope with an empty list.
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Reply{"(none)", -1} : answers.back();
  }
  // A box of the given sides drawn and extruded by the agent: one step.
  void box(const std::string& w, const std::string& h, const std::string& d) {
    // The three statements travel in a single call, and the sides are texts with their units.
    // Sides of "20 mm", "10 mm" and "5 mm" make the box of 1000 cubic millimetres that the export
    // test measures.
    const Reply made = call({"do", "part.sketch plane=Top",
                             "sketch.rectangle corner=0,0 width=" + w + " height=" + h, "part.extrude profile=$1 depth=" + d});
    ASSERT_EQ(made.code, 0) << made.text;
  }
  // With no notices this gives an empty string, so a comparison fails normally where calling
  // back() on an empty list would be undefined.
  std::string last_notice() const { return s.notices.empty() ? std::string() : s.notices.back().text; }
  std::string front_title() const { return s.front_doc() != nullptr ? s.front_doc()->name : std::string(); }
};

// ---- the file layer ----

TEST(NeverOverWrite, AFreshWriteTakesANewNameWholeAndNeverAnExistingOne) {
  Folder dir;
  const cadkernel::vfs::Std disk;
  const auto bytes = [](std::string_view t) { return cadkernel::vfs::Bytes(t.begin(), t.end()); };
  const std::string path = (dir.path / "part.stl").string();
  ASSERT_TRUE(disk.write_new(path, bytes("first")));
  const auto again = disk.write_new(path, bytes("second"));
  ASSERT_FALSE(again);
  // The error code is checked as well, so that a refusal because the name is taken is told apart
  // from some other failure to write. The content check below shows that the first bytes survived.
  EXPECT_EQ(again.error().os_code, EEXIST);
  EXPECT_EQ(read_file(path), "first");
  // A dangling link counts as taken: the write never follows it to make its target.
  fs::create_symlink(dir.path / "elsewhere", dir.path / "link.stl");
  // A plain existence test follows links and reports a dangling one as absent, so a writer relying
  // on that would go on to create "elsewhere".
  EXPECT_FALSE(disk.write_new((dir.path / "link.stl").string(), bytes("x")));
  EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
  // A missing parent folder makes the write fail; it is not created on the way.
  EXPECT_FALSE(disk.write_new((dir.path / "missing" / "a.stl").string(), bytes("x")));
  // No temporary file is left beside the targets.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
  // The two entries are part.stl and link.stl, the link being listed although it points to
  // nothing. A temporary file left by any of the failed writes would raise the count.
  EXPECT_EQ(entries, 2u);

  // Writers racing for one name: exactly one wins and the file holds its bytes whole.
  for (int round = 0; round < 20; ++round) {
    // Each round uses a fresh name, race0 to race19, so the writers compete for a name that does
    // not exist yet.
    const std::string raced = (dir.path / ("race" + std::to_string(round))).string();
    std::atomic<int> wins{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        // Each thread writes 4096 copies of its own letter, a to d, which makes the origin of
        // every byte visible. The counter is atomic because the threads raise it concurrently.
        if (disk.write_new(raced, bytes(std::string(4096, static_cast<char>('a' + t))))) ++wins;
      });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(wins.load(), 1);
    const std::string text = read_file(raced);
    ASSERT_EQ(text.size(), 4096u);
    // Any of the four may win, so the file is compared with its own first letter repeated. A file
    // holding some a's followed by some b's would have the right size and still fail here.
    EXPECT_EQ(text, std::string(4096, text.front()));
  }
}

TEST(AgentFormats, ExtensionsNameTheExportFormats) {
  using tarnel_fe::state::agent_files::format_of;
  using F = tarnel_fe::state::files::Format;
  // The last extension decides, in any mix of cases. A name that is nothing but ".stl", a bare
  // "stl" without a dot, a path ending in a slash and an extension with a stray byte have no
  // format. "dxf" has none either, although a sketch can be exported to it: that goes through
  // --sketch.
  const std::pair<const char*, std::optional<F>> cases[] = {
      {"a/Bracket.STL", F::Stl}, {"b.stp", F::Step}, {"b.Step", F::Step}, {"c.3mf", F::ThreeMf}, {"d.obj", F::Obj},
      {"e.dxf", std::nullopt},   {".stl", std::nullopt}, {"stl", std::nullopt}, {"x/..", std::nullopt},
      {"f.st\xffl", std::nullopt}, {"g.tar.stl", F::Stl}, {"dir.stl/", std::nullopt},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(format_of(path), want) << path;
}

// ---- save ----

TEST(AgentSave, TheRefusalOrderAndTheSaveInPlace) {
  Window w;
  w.box("20 mm", "10 mm", "5 mm");
  const fs::path file = w.dir.path / "bracket.part";
  // A positional word is refused before the saving switch is looked at.
  const Reply named{refusal("save takes no name: it saves Bracket to its own file",
                            "ombric save --as 'Bracket.part' (a file of its own), or ombric save"),
                    2};
  EXPECT_EQ(w.call({"save", "Bracket.part"}), named);
  w.s.agent.sessions["t1"].saving_off = true;
  // The same words get the same refusal with saving switched off, which proves that the form of
  // the command is checked before the switch.
  EXPECT_EQ(w.call({"save", "Bracket.part"}), named);
  // The switch covers all the ways of saving, the copy included. Just the beginning of the text is
  // compared, and the file checks after the loop make sure that a refused form did not write
  // anyway.
  for (const std::vector<std::string>& form : {std::vector<std::string>{"save"},
                                              {"save", "--as", "Shelf"},
                                              {"save", "--copy", "c.part"},
                                              {"save", "--all"}}) {
    const Reply off = w.call(form);
    EXPECT_EQ(off.code, 2);
    EXPECT_TRUE(off.text.starts_with("refused: Saving is off for this terminal's agent: Bracket stays unsaved"))
        << off.text;
  }
  EXPECT_FALSE(fs::exists(w.dir.path / "Shelf.part"));
  EXPECT_FALSE(fs::exists(w.dir.path / "c.part"));
  w.s.agent.sessions["t1"].saving_off = false;

  EXPECT_EQ(w.call({"save", "--as"}), Reply(refusal("save --as and --copy need a file name", "ombric save --as <name>.part"), 2));
  // An empty name after --copy is refused even though --as carries a usable one, so the names are
  // checked before --as takes precedence.
  EXPECT_EQ(w.call({"save", "--copy", "", "--as", "x"}).code, 2);

  // In place: the file on disk holds the design now, and the user sees who saved it.
  EXPECT_EQ(w.call({"save"}), Reply::ok("saved Bracket to " + file.string()));
  // The file must equal the design's own text form byte for byte, and the design must no longer
  // count as edited.
  EXPECT_EQ(read_file(file), w.part().text(true));
  EXPECT_FALSE(w.s.files.edited(w.id));
  EXPECT_TRUE(w.last_notice().starts_with("Claude saved")) << w.last_notice();

  // Changed behind the program's back: refused, and the other program's bytes stay.
  write_file(file, "changed elsewhere");
  // The design gets a new edit, so there is something unsaved when the file on disk turns out to
  // be different.
  w.box("5 mm", "5 mm", "5 mm");
  EXPECT_EQ(w.call({"save"}), Reply(refusal("bracket.part changed on disk since it was opened", "ask the user to save it (\u2318S)"), 2));
  EXPECT_EQ(read_file(file), "changed elsewhere");
  // The refusal is given in the reply; files.sheet stays unset, so the agent's failed save leaves
  // no question open in the user's window.
  EXPECT_FALSE(w.s.files.sheet.has_value());
}

TEST(AgentSave, UnderANewNameOrAsACopy) {
  Window w;
  w.box("20 mm", "10 mm", "5 mm");
  const fs::path shelf = w.dir.path / "Shelf.part";
  // An extension of another format is refused, not replaced or extended to "Shelf.step.part", and
  // the hint points to export.
  EXPECT_EQ(w.call({"save", "--as", "Shelf.step"}),
            Reply(refusal("save --as writes a .part, not .step",
                          "ombric export 'Shelf.step' for a .step, or ombric save --as <name>.part"),
                  2));
  EXPECT_EQ(w.call({"save", "--as", "nowhere/Shelf"}),
            Reply(refusal("nowhere/Shelf: no such folder", "ombric save --as <a path in a folder that is there>"), 2));
  // The command below says just "Shelf". The refusal names Shelf.part, so the extension is added
  // before the check for an existing file.
  write_file(shelf, "someone's");
  EXPECT_EQ(w.call({"save", "--as", "Shelf"}),
            Reply(refusal("Shelf.part is there already: save never writes over a file unasked",
                          "ask the user; only if they say to replace it: ombric save --as 'Shelf' --replace"),
                  2));
  EXPECT_EQ(read_file(shelf), "someone's");
  fs::remove(shelf);

  // --as wins over --copy: the tab follows the new file and no copy is written.
  const Reply saved = w.call({"save", "--as", "Shelf", "--copy", "x.part"});
  // The reply uses the old name first and the new one second, with the same id: the document stays
  // the same and its name and file change.
  EXPECT_EQ(saved, Reply::ok("saved Bracket as " + shelf.string() + " \u00b7 now Shelf d" + w.id.slot())) << saved.text;
  EXPECT_EQ(read_file(shelf), w.part().text(true));
  EXPECT_FALSE(fs::exists(w.dir.path / "x.part"));
  EXPECT_EQ(tarnel_fe::state::files::file_of(w.s, w.id), shelf.string());
  EXPECT_EQ(w.front_title(), "Shelf");

  // The letters given are kept; onto an existing file with --replace it replaces it.
  write_file(w.dir.path / "Other.PART", "old");
  EXPECT_EQ(w.call({"save", "--as", "Other.PART", "--replace"}).code, 0);
  EXPECT_EQ(read_file(w.dir.path / "Other.PART"), w.part().text(true));

  // A copy: written once, the tab stays on its file; never over a file.
  const Reply copied = w.call({"save", "--copy", "copy.part"});
  // The tab is called Other by now, because the save just before gave it that name.
  EXPECT_EQ(copied, Reply::ok("copied Other to " + (w.dir.path / "copy.part").string())) << copied.text;
  // The copy is the design under an id of its own, saying where it came from.
  const std::string copy_text = read_file(w.dir.path / "copy.part"), own = w.part().text(true);
  // Both texts are compared up to their ID line, the point from which a copy may differ. Were the
  // marker absent from a text, find would return npos and the whole text would be compared.
  EXPECT_EQ(copy_text.substr(0, copy_text.find("\nID ")), own.substr(0, own.find("\nID ")));
  EXPECT_NE(copy_text.find("\nFROM "), std::string::npos) << copy_text;
  EXPECT_EQ(tarnel_fe::state::files::file_of(w.s, w.id), (w.dir.path / "Other.PART").string());
  EXPECT_EQ(w.call({"save", "--copy", "copy.part"}),
            Reply(refusal("copy.part is there already: a copy never writes over a file", "ombric save --copy <a new name>"), 2));

  // A user busy on the design: --as is refused, a copy is still written.
  w.s.tabs[*w.s.tab_of(w.id)].armed = tarnel_fe::state::document::Armed{};
  // The command name set here is what the refusal quotes: "The user is in Fillet on Other". Plain
  // save and --as are both held back by it, while --copy, which leaves the tab and its file alone,
  // goes through.
  w.s.tabs[*w.s.tab_of(w.id)].armed->command = "Fillet";
  EXPECT_EQ(w.call({"save", "--as", "Busy"}),
            Reply(refusal("The user is in Fillet on Other", "ombric wait idle, then run this again"), 2));
  EXPECT_EQ(w.call({"save"}), Reply(refusal("The user is in Fillet on Other", "ombric wait idle, then run this again"), 2));
  EXPECT_EQ(w.call({"save", "--copy", "busy.part"}).code, 0);
  EXPECT_TRUE(fs::exists(w.dir.path / "busy.part"));
}

// ---- new and open ----

TEST(AgentNew, MakesAFileBehindTheUsersTabAndPinsIt) {
  Window w;
  // The count is taken before the call so that the test can show that exactly one tab was added,
  // at the back of the list.
  const std::size_t tabs = w.s.tabs.size();
  const Reply made = w.call({"new", "part", "Plate"});
  ASSERT_EQ(made.code, 0) << made.text;
  ASSERT_EQ(w.s.tabs.size(), tabs + 1);
  const DocId plate = w.s.tabs.back().id;
  const fs::path file = w.dir.path / "Plate.part";
  EXPECT_EQ(made, Reply::ok("new Plate d" + plate.slot() + " at " + file.string() + " \u00b7 using it"));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(w.front_title(), "Bracket") << "the user's tab stays in front";
  // The new design becomes the target of session t1 although Bracket stays in front: what the
  // agent works on and what the user sees are kept apart.
  EXPECT_EQ(w.s.agent_target("t1"), plate);
  EXPECT_EQ(w.last_notice(), "Claude made Plate.part");
  // The next call works on it without -d.
  EXPECT_TRUE(w.call({"status"}).text.starts_with("Plate d" + plate.slot())) << w.call({"status"}).text;

  // Kinds and starter names are matched with their case, so "Part" and "planter shelf" are both
  // refused. An existing file is found although the command leaves out its extension: "Plate" is
  // checked as Plate.part.
  const std::pair<std::vector<std::string>, Reply> refusals[] = {
      {{"new", "part", "Plate"},
       Reply(refusal("Plate.part is there already: new never writes over a file", "ombric open Plate, or a new name"), 2)},
      {{"new", "part"}, Reply(refusal("new needs a kind and a path", "ombric new part Bracket.part, or ombric new asm Rig.asm"), 2)},
      {{"new", "Part", "x"}, Reply(refusal("new Part: part or asm", "ombric new part Bracket.part"), 2)},
      {{"new", "asm", "gone/Rig"},
       Reply(refusal("gone/Rig: no such folder", "ombric new part <a path in a folder that is there>"), 2)},
      {{"new", "asm", "Rig", "--from", "Enclosure"},
       Reply(refusal("--from makes a part from a starter", "ombric new asm Rig.asm, then insert designs"), 2)},
      {{"new", "part", "Shelf", "--from", "planter shelf"},
       Reply(refusal("--from planter shelf: the part starters are Planter shelf and Enclosure",
                     "ombric new part Shelf.part --from \"Planter shelf\""),
             2)},
  };
  for (const auto& [words, want] : refusals) EXPECT_EQ(w.call(words), want) << words.back();
  EXPECT_FALSE(fs::exists(w.dir.path / "Rig.asm"));
  EXPECT_FALSE(fs::exists(w.dir.path / "Shelf.part"));

  // A starter: its features come along. A kind's extension is added only when the name has none.
  const Reply shelf = w.call({"new", "part", "Shelf.step", "--from", "Planter shelf"});
  ASSERT_EQ(shelf.code, 0) << shelf.text;
  // The given extension is kept even though it is that of another format; what the name ends in
  // does not change the kind, which is still a part.
  EXPECT_TRUE(fs::is_regular_file(w.dir.path / "Shelf.step"));
  EXPECT_FALSE(design::design_of(w.s, w.s.tabs.back().id)->part().state.features.empty());
  const Reply rig = w.call({"new", "asm", "Rig"});
  ASSERT_EQ(rig.code, 0) << rig.text << " | " << w.last_notice();
  EXPECT_TRUE(fs::is_regular_file(w.dir.path / "Rig.asm"));
  // An assembly is registered in s.assemblies, so its id is looked up there and not through
  // design_of.
  EXPECT_TRUE(w.s.assemblies.contains(w.s.tabs.back().id));
  EXPECT_EQ(w.front_title(), "Bracket");
}

TEST(AgentOpen, PathsOpenFilesAndPlacedPartsNeedTheirAssembly) {
  Window w;
  // Opening a file that a tab already holds pins that tab and answers with its id; it is not
  // loaded a second time.
  EXPECT_EQ(w.call({"open", "bracket.part"}),
            Reply::ok("Bracket is open already: d" + w.id.slot() + " \u00b7 using it"));
  EXPECT_EQ(w.call({"open", "none.part"}), Reply(refusal("none.part: no such file", "ombric ls, or a path from your folder"), 2));
  EXPECT_EQ(w.call({"open"}), Reply(refusal("open needs a path, or a part of an assembly (c3 -d Rig)", "ombric open Bracket.part"), 2));
  // c+3 is a placed part; pinned to a part design it needs its assembly. c3x is a path.
  EXPECT_EQ(w.call({"open", "c+3"}), Reply(refusal("open c+3: name the assembly it is in", "ombric open c+3 -d <the assembly>"), 2));
  EXPECT_EQ(w.call({"open", "c3x"}), Reply(refusal("c3x: no such file", "ombric ls, or a path from your folder"), 2));
  // Naming a document with -d is not enough. Bracket is a part design without placed parts, so c3
  // is looked for there and not found.
  EXPECT_EQ(w.call({"open", "c3", "-d", "Bracket"}), Reply(refusal("No part c3 in Bracket", "ombric tree"), 2));

  // A file that is not open yet opens behind the user's tab and is pinned.
  const fs::path other = w.dir.path / "other.part";
  write_file(other, ombric_part::part::Part::new_().text(true));
  const std::size_t tabs = w.s.tabs.size();
  const Reply opened = w.call({"open", "other.part"});
  ASSERT_EQ(opened.code, 0) << opened.text;
  ASSERT_EQ(w.s.tabs.size(), tabs + 1);
  // The expected name and id are taken from the tab itself, so the test does not fix how a title
  // is derived from the file.
  EXPECT_EQ(opened, Reply::ok("opened " + w.s.tabs.back().name + " d" + w.s.tabs.back().id.slot() + " \u00b7 using it"));
  EXPECT_EQ(w.front_title(), "Bracket");
  EXPECT_EQ(w.s.agent_target("t1"), w.s.tabs.back().id);
}

// ---- export and import ----

TEST(AgentExport, WritesNewFilesThatPeerToolsReadBack) {
  Window w;
  w.box("20 mm", "10 mm", "5 mm");
  const Reply stl = w.call({"export", "Bracket.STL"});
  ASSERT_EQ(stl.code, 0) << stl.text;
  const fs::path file = w.dir.path / "Bracket.STL";
  // The size in the reply is compared with the file on disk, which shows that the count describes
  // what was really written.
  EXPECT_EQ(stl, Reply::ok("exported Bracket to " + file.string() + " (" + std::to_string(fs::file_size(file)) + " bytes)"));
  EXPECT_EQ(w.last_notice(), "Claude exported Bracket.STL");
  const auto [report, status] = run("admesh '" + file.string() + "'");
  ASSERT_EQ(status, 0) << report;
  const std::size_t at = report.find("Number of facets");
  ASSERT_NE(at, std::string::npos) << report;
  // admesh's volume of the mesh: a box's mesh is exact.
  const std::size_t vol = report.find("Volume");
  ASSERT_NE(vol, std::string::npos) << report;
  // Reads the number after the first colon that follows "Volume". stod skips the leading blanks
  // and stops at the first character that does not belong to the number, so text after it does no
  // harm.
  const double volume_read = std::stod(report.substr(report.find(':', vol) + 1));
  // 20 x 10 x 5 mm is 1000 cubic millimetres. The small tolerance is for the numbers as written
  // and printed, since flat faces lose nothing when cut into triangles.
  EXPECT_NEAR(volume_read, 1000.0, 1e-3);

  const std::pair<std::vector<std::string>, Reply> refusals[] = {
      {{"export", "Bracket.STL"},
       Reply(refusal("Bracket.STL is there already: export never writes over a file",
                     "ombric export <a new name>, or ask the user to remove it"),
             2)},
      {{"export"}, Reply(refusal("export needs a path", "ombric export Bracket.step (or .stl, .3mf, .obj; a sketch: --sketch f4 Plate.dxf)"), 2)},
      {{"export", "nope/a.stl"}, Reply(refusal("nope/a.stl: no such folder", "ombric export <a path in a folder that is there>"), 2)},
      {{"export", "Plate.dxf"},
       Reply(refusal("Plate.dxf: export writes .step, .stl, .3mf or .obj (a sketch: .dxf, .svg with --sketch f4)",
                     "ombric export Bracket.step"),
             2)},
      {{"export", "p.stl", "--part", "2.0000"}, Reply(refusal("--part 2.0000: no such part of Bracket", "ombric show parts"), 2)},
      {{"export", "p.stl", "--part", "b9.9"}, Reply(refusal("--part b9.9: no such part of Bracket", "ombric show parts"), 2)},
      {{"export", "--sketch", "f1", "Plate.step"},
       Reply(refusal("Plate.step: a sketch goes out as .dxf or .svg", "ombric export --sketch f4 Plate.dxf"), 2)},
      {{"export", "--sketch", "f2", "Plate.svg"}, Reply(refusal("--sketch f2: no such sketch", "ombric tree"), 2)},
  };
  // The refusals run after Bracket.STL has been exported, which the first entry depends on. Both
  // "p.stl" entries fail on the part they name, and the check below shows that no file was begun
  // for them.
  for (const auto& [words, want] : refusals) EXPECT_EQ(w.call(words), want) << words.back();
  EXPECT_FALSE(fs::exists(w.dir.path / "p.stl"));

  // The sketch is the first feature because box() draws it before extruding. Its id is read from
  // the design and not assumed.
  const std::uint64_t sketch = w.part().state.features.front().id;
  const Reply svg = w.call({"export", "--sketch", "f+" + std::to_string(sketch), "Plate.svg"});
  ASSERT_EQ(svg.code, 0) << svg.text;
  const fs::path drawing = w.dir.path / "Plate.svg";
  EXPECT_EQ(svg, Reply::ok("exported f+" + std::to_string(sketch) + " to " + drawing.string() + " (" +
                           std::to_string(fs::file_size(drawing)) + " bytes)"));
  const auto [png, drew] = run("rsvg-convert -o '" + (w.dir.path / "plate.png").string() + "' '" + drawing.string() + "'");
  EXPECT_EQ(drew, 0) << png;
  EXPECT_TRUE(fs::exists(w.dir.path / "plate.png"));

  // A name carrying a terminal escape is written as given but shown harmless.
  const Reply escaped = w.call({"export", "e\x1b]0;x\x07.obj"});
  ASSERT_EQ(escaped.code, 0) << escaped.text;
  // The file on disk carries the raw control bytes, while in the reply each of them appears as
  // U+FFFD. Printed raw, this sequence would set a terminal's window title.
  EXPECT_TRUE(fs::is_regular_file(w.dir.path / "e\x1b]0;x\x07.obj"));
  EXPECT_EQ(escaped.text.find('\x1b'), std::string::npos);
  EXPECT_NE(escaped.text.find("e\uFFFD]0;x\uFFFD.obj ("), std::string::npos) << escaped.text;
  // The name is taken now, so this call is a refusal. It repeats the name too, and must be just as
  // free of escape characters as the success text.
  EXPECT_EQ(w.call({"export", "e\x1b]0;x\x07.obj"}).text.find('\x1b'), std::string::npos);

  // STEP with the part chosen by its key.
  const auto key = w.part().results.back().body_keys.front();
  const Reply step = w.call({"export", "one.step", "--part", "b" + key.display()});
  ASSERT_EQ(step.code, 0) << step.text;
  // ISO-10303-21 is the marker that opens a STEP file in text form, so finding it shows that STEP
  // was written and not another format under that name.
  EXPECT_NE(read_file(w.dir.path / "one.step").find("ISO-10303-21"), std::string::npos);
}

TEST(AgentExport, BrokenFeaturesAreNamedAndAnywayWritesWhatBuilds) {
  Window w;
  w.box("20 mm", "10 mm", "5 mm");
  // A fillet of edges between faces of a feature the part does not have: it cannot build.
  namespace fk = ombric_part::feature;
  // Receives the id that part.add returns for the fillet inside the edit below. The refusal has to
  // name this feature, so the expected text is built from it.
  std::uint64_t extrude = 0;
  const auto added = design::edit_part(
      w.s, design::EditStep{.doc = w.id, .label = "Add a fillet", .quiet = true}, [&](ombric_part::part::Part& part) {
        fk::EdgeRef lost{{fk::FaceRef{999, 1, {}}, fk::FaceRef{999, 2, {}}}, std::nullopt};
        extrude = part.add("Lost fillet", fk::FeatureKind::Blend{fk::BlendKind::Fillet, {lost}, 1.0});
        return std::expected<void, std::string>{};
      });
  ASSERT_TRUE(added) << added.error();
  w.settle(w.id);
  // Confirms that the fillet really failed to build; without this the refusal below would be
  // tested on a sound design.
  ASSERT_TRUE(w.part().results.back().error.has_value());
  const std::string label = w.part().feature_label(extrude);
  EXPECT_EQ(w.call({"export", "b.stl"}),
            Reply(refusal("Bracket has broken features (f" + std::to_string(extrude) + " " + label +
                              "): what it exports is what builds",
                          "fix them (ombric check -v), or ombric export b.stl --anyway"),
                  2));
  EXPECT_FALSE(fs::exists(w.dir.path / "b.stl"));
  // With --anyway the broken fillet no longer stops the export, and a file is written from what
  // does build.
  const Reply anyway = w.call({"export", "b.stl", "--anyway"});
  EXPECT_EQ(anyway.code, 0) << anyway.text;
  EXPECT_TRUE(fs::is_regular_file(w.dir.path / "b.stl"));
}

TEST(AgentImport, ACubeInInchesIsOneByOneByOneAndUndoTakesItBack) {
  Window w;
  w.box("25.4 mm", "25.4 mm", "25.4 mm");
  ASSERT_EQ(w.call({"export", "motor.step"}).code, 0);

  // The receiving design measures in inches while the exported file comes from one in millimetres,
  // so the import has to convert between them.
  ombric_part::part::Part inches = ombric_part::part::Part::new_();
  inches.state.meta.units = ombric_part::feature::LengthUnit::Inch;
  const DocId rig = w.add("Rig", std::move(inches), (w.dir.path / "rig.part").string());
  // The session is moved to Rig explicitly. Its earlier calls worked on Bracket, and bringing
  // another tab to the front is not what selects the agent's target.
  ASSERT_EQ(w.call({"use", "d" + rig.slot()}).code, 0);
  const std::uint64_t before = w.engine(rig).part().revision;
  const Reply in = w.call({"import", "motor.step"});
  ASSERT_EQ(in.code, 0) << in.text;
  w.settle(rig);
  const auto& part = w.engine(rig).part();
  ASSERT_EQ(part.state.features.size(), 1u);
  const std::uint64_t f = part.state.features.front().id;
  EXPECT_EQ(in, Reply::ok("ok @" + std::to_string(part.revision) + " Rig \"Import motor\": +f" + std::to_string(f) + " " +
                          part.feature_label(f)));
  EXPECT_GT(part.revision, before);
  // The volume read in the design's unit: one cubic inch.
  EXPECT_NEAR(volume(part), 1.0, 1e-6);
  EXPECT_EQ(w.s.undo_stack.back().label, "Claude \u00b7 Import motor");

  const Reply undone = w.call({"undo"});
  ASSERT_EQ(undone.code, 0) << undone.text;
  w.settle(rig);
  EXPECT_TRUE(w.engine(rig).part().state.features.empty());

  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"import"}, refusal("import needs a STEP or 3MF file", "ombric import motor.step")},
      {{"import", "nothing.step"}, "refused: nothing.step can't come in \u00b7 "},
  };
  // Just the start of each text is compared, because what follows the dot is the detailed reason
  // for the failure, which the test leaves open.
  for (const auto& [words, want] : refusals) EXPECT_TRUE(w.call(words).text.starts_with(want)) << words.back();
  write_file(w.dir.path / "junk.step", "not a step file");
  EXPECT_TRUE(w.call({"import", "junk.step"}).text.starts_with("refused: junk.step can't come in \u00b7 "));
  // Neither of the failed imports may leave a feature behind; the design is still as empty as the
  // undo left it.
  EXPECT_TRUE(w.engine(rig).part().state.features.empty());
}

// ---- the view command ----

TEST(AgentView, WordsAliasesAndRefusals) {
  Window w;
  const std::string help = "\nnext: ombric help view";
  const Reply line = w.call({"view"});
  ASSERT_EQ(line.code, 0);
  // Asking for the view gives the bare status line. The prefix "view: " marks an answer to a
  // change, so the two can be told apart.
  EXPECT_FALSE(line.text.starts_with("view: ")) << line.text;
  EXPECT_TRUE(line.text.starts_with("planes ")) << line.text;
  EXPECT_NE(line.text.find(" \u00b7 section off \u00b7 colour-by-part off"), std::string::npos) << line.text;

  // The texts show how words are read. The alias "theme" is reported under its main word, panels.
  // An argument holding blanks or tabs is split, so "section  \tFront" acts as two words. "inf"
  // parses as a number in many readers but is refused here, and the leading view word is matched
  // with its case, so "Planes" is unknown.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"view", "zoom", "In"}, "refused: view zoom In: in or out"},
      {{"view", "theme", "blue"}, "refused: view panels blue: on or off"},
      {{"view", "panels", "model"}, "refused: view panels model: on or off"},
      {{"view", "turn", "30"}, "refused: view turn 30: two numbers: across and up"},
      {{"view", "turn", "30", "inf"}, "refused: view turn 30 inf: two numbers: across and up"},
      {{"view", "section", "Front", "ten"}, "refused: view section Front ten: offset ten: a number in mm"},
      {{"view", "section  \tFront", "ten"}, "refused: view section Front ten: offset ten: a number in mm"},
      {{"view", "section", "on"}, "refused: view section on: "},
      {{"view", "style", "chrome"}, "refused: view style chrome: shaded-edges, shaded, hidden-lines or wireframe"},
      {{"view", "plane", "Left", "off"}, "refused: view plane Left off: Top, Front or Right, then on or off"},
      {{"view", "Planes", "off"},
       "refused: view Planes off: no view word Planes: planes, plane, style, orient, fit, zoom, turn, pan, normal, "
       "projection, section, colour-by-part, badges, panels"},
  };
  for (const auto& [words, want] : refused) {
    const Reply r = w.call(words);
    EXPECT_EQ(r.code, 2) << r.text;
    EXPECT_TRUE(r.text.starts_with(want)) << r.text;
    EXPECT_TRUE(r.text.ends_with(help)) << r.text;
  }
  EXPECT_FALSE(w.s.tabs.front().section.has_value()) << "a refused section cuts nothing";

  // Changes answer "view: " and the line.
  Reply r = w.call({"view", "section Front 10mm"});
  // The words arrive as one argument, and "10mm" is accepted without a blank between number and
  // unit.
  EXPECT_EQ(r.code, 0) << r.text;
  EXPECT_NE(r.text.find("section Front plane offset 10 "), std::string::npos) << r.text;
  ASSERT_TRUE(w.s.tabs.front().section.has_value());
  EXPECT_EQ(w.s.tabs.front().section->offset, 10.0);
  r = w.call({"view", "section", "Front", "12.5 mm"});
  EXPECT_NE(r.text.find("offset 12.5 "), std::string::npos) << r.text;
  // "cut" stands for section and "hide" for off, so this clears the section set just before.
  r = w.call({"view", "cut", "hide"});
  EXPECT_NE(r.text.find("section off"), std::string::npos) << r.text;
  EXPECT_FALSE(w.s.tabs.front().section.has_value());

  EXPECT_EQ(w.call({"view", "theme", "dark"}).code, 0);
  EXPECT_EQ(w.s.settings.theme, tarnel_fe::theme::ThemeChoice::Dark);
  EXPECT_EQ(w.call({"view", "display", "wire"}).code, 0);
  EXPECT_EQ(w.s.tabs.front().camera.style, tarnel_fe::viewport::nav::DisplayStyle::Wireframe);
  EXPECT_NE(w.call({"view"}).text.find("style wireframe"), std::string::npos);
  EXPECT_EQ(w.call({"view", "orient", "ISO"}).code, 0);
  // Orienting leaves a request on the tab, and the test compares that request, not a camera
  // position. The pan below then replaces it with a request of its own.
  EXPECT_EQ(w.s.tabs.front().view_request,
            (tarnel_fe::viewport::nav::ViewRequest{
                tarnel_fe::viewport::nav::ViewRequest::Standard{tarnel_fe::viewport::nav::StandardView::Isometric}}));
  EXPECT_EQ(w.call({"view", "pan", "100", "0"}).code, 0);
  EXPECT_EQ(w.s.tabs.front().view_request,
            (tarnel_fe::viewport::nav::ViewRequest{tarnel_fe::viewport::nav::ViewRequest::Pan{100.0f, 0.0f}}));
  EXPECT_EQ(w.call({"view", "colour-by-component", "yes"}).code, 0);
  EXPECT_TRUE(w.s.settings.colour_by_component);
  // The current state is read first and then asked for again, so the test holds whatever the
  // default of the toolbar is.
  const bool toolbar = w.s.ui.toolbar_shown;
  EXPECT_EQ(w.call({"view", "panels", "toolbar", toolbar ? "on" : "off"}).code, 0);
  EXPECT_EQ(w.s.ui.toolbar_shown, toolbar) << "already so: nothing changes";
  EXPECT_EQ(w.call({"view", "panels", "model", "on"}).code, 0);

  // Planes off one by one: the last one turns the origin planes off.
  EXPECT_EQ(w.call({"view", "origin", "on"}).code, 0);
  EXPECT_TRUE(w.call({"view"}).text.starts_with("planes Front,Top,Right \u00b7")) << w.call({"view"}).text;
  // A lower-case "top" is accepted here, and the line read back lists the planes that remain.
  EXPECT_EQ(w.call({"view", "plane", "top", "off"}).code, 0);
  EXPECT_TRUE(w.call({"view"}).text.starts_with("planes Front,Right \u00b7")) << w.call({"view"}).text;
  EXPECT_EQ(w.call({"view", "plane", "Front", "off"}).code, 0);
  r = w.call({"view", "plane", "Right", "off"});
  EXPECT_TRUE(r.text.starts_with("view: planes off \u00b7")) << r.text;
}

TEST(AgentView, TheSessionsTabIsChangedAndTheUsersStaysInFront) {
  Window w;
  // Adding the second design also brings it to the front, so from here the front tab and the tab
  // the session is pinned to differ.
  const DocId other = w.add("Other", ombric_part::part::Part::new_(), (w.dir.path / "other.part").string());
  ASSERT_EQ(w.call({"use", "d" + w.id.slot()}).code, 0);
  ASSERT_EQ(w.front_title(), "Other");
  const Reply r = w.call({"view", "section", "Top", "5"});
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(w.front_title(), "Other");
  EXPECT_TRUE(w.s.tabs[*w.s.tab_of(w.id)].section.has_value());
  EXPECT_FALSE(w.s.tabs[*w.s.tab_of(other)].section.has_value());
  EXPECT_NE(r.text.find("section Top plane offset 5 "), std::string::npos) << r.text;
}

TEST(AgentView, NormalAndSectionTakeAFlatFaceByItsRId) {
  Window w;
  w.box("20 mm", "10 mm", "5 mm");
  // Mint the box's top face the way a readout would.
  const auto& part = w.part();
  const auto& bodies = *part.results.back().bodies;
  std::optional<agent::Item> top;
  for (std::size_t f = 0; f < bodies[0].faces.size() && !top; ++f) {
    // Not every face index has to give a reference; those without one are skipped. The loop stops
    // as soon as a face has been found.
    const auto ref = part.face_ref(0, f);
    if (!ref) continue;
    const auto plane = ombric_part::refs::face_plane(bodies, *ref);
    // The sketch lies on the Top plane and is extruded along z, so of the six faces of the box one
    // has a normal close to +z. The bottom face has -1 there and the sides 0.
    if (plane && plane->normal.z > 0.99) {
      top = agent::Item{agent::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{*ref}}}};
    }
  }
  ASSERT_TRUE(top.has_value());
  // The id is minted for this document and is then used as a word in the commands, the way an
  // agent would pass on an id it was shown.
  const std::string r = w.s.agent.mint(w.id, *top);
  const Reply normal = w.call({"view", "normal", r});
  ASSERT_EQ(normal.code, 0) << normal.text;
  // The expected angles come from the viewport's own conversion of the +z direction, so the test
  // checks that the face's normal was used without fixing the angle convention.
  const auto angles = tarnel_fe::viewport::nav::az_el_of({0.0f, 0.0f, 1.0f});
  EXPECT_EQ(w.s.tabs.front().view_request,
            (tarnel_fe::viewport::nav::ViewRequest{tarnel_fe::viewport::nav::ViewRequest::Look{angles.azimuth, angles.elevation}}));
  const Reply cut = w.call({"view", "section", r, "2 mm"});
  ASSERT_EQ(cut.code, 0) << cut.text;
  ASSERT_TRUE(w.s.tabs.front().section.has_value());
  EXPECT_EQ(w.s.tabs.front().section->offset, 2.0);
  EXPECT_EQ(w.s.tabs.front().section->normal[2], 1.0);
  // A word that names nothing cuts nothing and keeps the section as it was.
  const Reply unknown = w.call({"view", "section", "r99"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_TRUE(unknown.text.starts_with("refused: view section r99: ")) << unknown.text;
  // The offset is still the 2 mm from the accepted command, so the refused one did not clear or
  // half replace the section.
  EXPECT_EQ(w.s.tabs.front().section->offset, 2.0);
  EXPECT_TRUE(w.call({"view", "normal"}).text.starts_with("refused: view normal: a flat face's r id (find)"));
}

// ---- through the window's socket ----

TEST(AgentFilesSocket, NewThroughTheClientAddsATabBehindAndWritesTheFile) {
  Window w;
  auto listener = tarnel_fe::platform::agent::Listener::start((w.dir.path / "agent").string(), nullptr);
  ASSERT_TRUE(listener) << listener.error();
  // The fixed token from the Window's constructor is replaced by the listener's, so the state and
  // the request sent by the client agree on the same one.
  w.s.agent.token = listener->token();
  agent::Request r;
  r.version = "2";
  r.token = listener->token();
  r.session = "t1";
  r.agent = "claude";
  r.cwd = w.dir.path.string();
  r.args = {"new", "part", "Hinge"};
  std::atomic<bool> done{false};
  std::optional<std::expected<Reply, ombric_agent::proto::Error>> got;
  std::thread client([&] {
    // The result is stored before the flag is set, and the main thread reads it after join, so the
    // plain optional needs no lock of its own.
    got = ombric_agent::client::call(listener->socket(), r);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The client blocks until it is answered, so this thread has to keep working as the window
  // would: take moves requests from the socket into the agent state and poll_agent runs them. A
  // request taken in one turn is handled in the next. The deadline ends the loop after 30 seconds
  // if no answer comes.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    w.s.poll_agent();
    listener->take(w.s.agent, w.s.now, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  client.join();
  // Two things are checked: that the client thread stored a result at all, and that this result is
  // a reply and not a protocol error. The lines below dereference both levels.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->code, 0) << (*got)->text;
  EXPECT_TRUE((*got)->text.starts_with("new Hinge d")) << (*got)->text;
  EXPECT_TRUE(fs::is_regular_file(w.dir.path / "Hinge.part"));
  EXPECT_EQ(w.front_title(), "Bracket");
  EXPECT_EQ(w.s.tabs.back().name, "Hinge");
}

}  // namespace
}  // namespace agent_files_test
