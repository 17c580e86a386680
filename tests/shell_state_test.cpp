// The application state in temporary folders: construction over the starters, the first launch, the legacy
// migration, sessions and recovery behind the document-file seams, closing tabs and the card's task.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/panic.hpp"
#include "support/fe_files.hpp"
#include "support/sketch_session.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace files = tarnel_fe::engine::files;
namespace model = tarnel_fe::model;
namespace vfs = cadkernel::vfs;
using cadkernel::support::TempDir;
using state::AppState;
using state::DocId;

using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

// Points the documents and application folders into a temporary folder for one test.
class ShellFolders {
 public:
  // Both variables are set before a test makes its state, because the state already takes its
  // folders from the environment when it is constructed.
  ShellFolders() {
    env_.set("TNFE_DOCUMENTS", documents().c_str());
    env_.set("TNFE_APP_DIR", app().c_str());
    std::filesystem::create_directories(documents());
    std::filesystem::create_directories(app());
  }
  std::string documents() const { return dir_ / "docs"; }
  std::string app() const { return dir_ / "app"; }
  std::string file(const std::string& name) const { return dir_ / name; }

 private:
  // Declared before the environment scope because members are destroyed in reverse: the scope ends
  // while the folder still exists. The path functions above also need it during construction.
  TempDir dir_;
  tarnel_fe::support::EnvScope env_;
};

// What the application does before launch: the folders and the labs switch.
void shell_start(AppState& s) {
  s.files.documents_dir = files::documents_dir();
  s.set_app_dir(files::app_dir());
  s.labs = true;
  // Launch comes last, for it reads the session, the legacy files and the migration marker from
  // the folders set above.
  s.launch();
}

// Opens a file as a design tab with its file record, as the document-file seam will.
void shell_open_file(AppState& s, const files::Path& path) {
  auto d = state::document::Document::new_(files::title_of(path),
                                           model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing));
  // The record is stored under the document's id before the document is moved into the tabs. No
  // recovery entry and a false flag mean a saved file without changes.
  s.files.saved[d.id] = state::files::Saved{path, std::nullopt, false};
  s.tabs.push_back(std::move(d));
  // Each opened file becomes the current tab, so after several files the last is in front. Launch
  // has to set the session's own front afterwards, which the session tests check.
  s.front = s.tabs.size() - 1;
}

std::vector<std::string> shell_names(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& t : s.tabs) out.push_back(t.name);
  return out;
}

std::vector<std::string> shell_notices(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& t : s.notices) out.push_back(t.text);
  return out;
}

const std::vector<std::string> kShellStarters{"Planter shelf", "Enclosure", "Robot", "Motor mount drawing"};

TEST(ShellState, NewMakesOneDocumentPerStarter) {
  ShellFolders folders;
  int designs_opened = 0;
  state::Seams seams;
  // The hook runs during construction, once for the whole state and not per tab, and it finds all
  // four starter tabs in place.
  seams.part.open_designs = [&](AppState& s) {
    designs_opened += 1;
    EXPECT_EQ(s.tabs.size(), 4u);
  };
  const AppState s = AppState::new_(seams);
  EXPECT_EQ(shell_names(s), kShellStarters);
  EXPECT_EQ(s.tabs[2].mode, state::document::Mode::Assembly);
  EXPECT_EQ(s.tabs[3].mode, state::document::Mode::Drawing);
  EXPECT_EQ(designs_opened, 1);
  // Construction alone takes both folders from the environment; launch has not run yet, so there
  // are no notices and the labs switch is still off.
  EXPECT_EQ(s.files.documents_dir, folders.documents());
  EXPECT_EQ(s.files.app_dir, folders.app());
  EXPECT_EQ(s.front, 0u);
  EXPECT_TRUE(s.ui.start_card);
  EXPECT_FALSE(s.labs);
  EXPECT_TRUE(s.notices.empty());
}

TEST(ShellLaunch, FirstLaunch) {
  ShellFolders folders;
  // With the navigator: one new design replaces the starters, and the start card shows.
  {
    state::Seams seams;
    std::vector<tarnel_fe::navigator::actions::NavAction> asked;
    // Every action is recorded and accepted, but only a new design adds a tab, which is how the
    // test can expect two actions and a single tab.
    seams.navigator.nav = [&](AppState& s, tarnel_fe::navigator::actions::NavAction a) {
      asked.push_back(a);
      if (a.is<tarnel_fe::navigator::actions::NavAction::NewDesign>()) {
        s.tabs.push_back(state::document::Document::new_(
            "Untitled", model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
        // Behind the four starters the new tab sits at index 4. When the starters close, front has
        // to follow it down to 0, as checked below.
        s.front = s.tabs.size() - 1;
      }
      return true;
    };
    AppState s = AppState::new_(seams);
    shell_start(s);
    EXPECT_EQ(shell_names(s), std::vector<std::string>{"Untitled"});
    EXPECT_EQ(s.front, 0u);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(s.notices.empty());
    EXPECT_TRUE(std::filesystem::exists(folders.app() + "/migrated"));
  }
  // Without it the starter tabs stay, in order, with the start card.
  std::filesystem::remove(folders.app() + "/migrated");
  AppState s = AppState::new_();
  shell_start(s);
  EXPECT_EQ(shell_names(s), kShellStarters);
  EXPECT_TRUE(s.ui.start_card);
  EXPECT_TRUE(s.notices.empty());
}

TEST(ShellLaunch, LegacyFolderMigratesOnce) {
  ShellFolders folders;
  const std::string design = folders.file("Gear.part");
  put_text(design, "x");
  put_text(folders.documents() + "/.ombric/prefs", "theme=Dark\n");
  put_text(folders.documents() + "/.ombric/recent", design + "\n");
  {
    AppState s = AppState::new_();
    s.files.documents_dir = files::documents_dir();
    s.set_app_dir(files::app_dir());
    // The steps of shell_start are written out here to look in between: the application folder has
    // no preferences yet, so the theme is still the default until launch copies the legacy file.
    EXPECT_EQ(s.settings.theme, tarnel_fe::theme::ThemeChoice::System);
    s.launch();
    EXPECT_EQ(text_in(folders.app() + "/prefs"), "theme=Dark\n");
    // The copied preferences are in effect at once.
    EXPECT_EQ(s.settings.theme, tarnel_fe::theme::ThemeChoice::Dark);
    // The recent list is checked twice, in the running state and as read back from the application
    // folder, so the migration has to update both.
    EXPECT_EQ(s.files.recent, std::vector<std::string>{design});
    EXPECT_EQ(files::recent(folders.app()), std::vector<std::string>{design});
    EXPECT_TRUE(std::filesystem::exists(folders.app() + "/migrated"));
    ASSERT_EQ(s.notices.size(), 1u);
    EXPECT_TRUE(s.notices[0].text.starts_with("Your designs are where they were, in "));
    EXPECT_TRUE(s.notices[0].text.ends_with(" \u00b7 Open Recent lists them"));
    ASSERT_TRUE(s.notices[0].button);
    EXPECT_EQ(s.notices[0].button->first, "Show in Files");
    // The button holds its action as plain data, so the whole action, folder included, can be
    // compared without performing it.
    EXPECT_EQ(s.notices[0].button->second,
              state::action::Action{state::action::File{state::files::Reveal{folders.documents()}}});
  }
  // A second launch does none of it; a new legacy prefs file is not copied.
  put_text(folders.documents() + "/.ombric/prefs", "theme=Light\n");
  AppState again = AppState::new_();
  again.files.documents_dir = files::documents_dir();
  again.set_app_dir(files::app_dir());
  again.launch();
  EXPECT_EQ(again.settings.theme, tarnel_fe::theme::ThemeChoice::Dark);
  EXPECT_EQ(text_in(folders.app() + "/prefs"), "theme=Dark\n");
  EXPECT_TRUE(again.notices.empty());
}

// Files of the legacy session replace the starters; when none of them opens, the starters stay, for the
// window always keeps a tab.
TEST(ShellLaunch, LegacySessionFiles) {
  for (const bool opens : {true, false}) {
    ShellFolders folders;
    const std::string kept = folders.file("Kept.part"), lost = folders.file("Lost.part");
    put_text(kept, "x");
    std::filesystem::create_directories(folders.documents() + "/.ombric");
    // A true result is a failure here, so the assertion asks for false. The same holds for the
    // other session writes in these tests.
    ASSERT_FALSE(files::write_session(folders.documents() + "/.ombric",
                                      {{files::Tab::Kind::File, lost}, {files::Tab::Kind::File, kept}}, 0));
    // The legacy list still names the lost file. It is launch that drops it, since the hook below
    // is asked for the kept file only.
    ASSERT_EQ(files::legacy_session(folders.documents()), (std::vector<std::string>{lost, kept}));
    state::Seams seams;
    std::vector<std::string> asked;
    // With opens false the hook records the path and adds no tab, as a file that exists but cannot
    // be read would behave.
    seams.files.open_file = [&](AppState& s, const files::Path& path) {
      asked.push_back(path);
      if (opens) shell_open_file(s, path);
    };
    AppState s = AppState::new_(seams);
    shell_start(s);
    SCOPED_TRACE(opens);
    EXPECT_EQ(asked, std::vector<std::string>{kept});
    EXPECT_EQ(shell_names(s), opens ? std::vector<std::string>{"Kept"} : kShellStarters);
    EXPECT_EQ(s.front, 0u);
    EXPECT_FALSE(s.ui.start_card);
    // The lost file gets no notice of its own here, unlike a file gone from the application's own
    // session; the one notice is about the folder.
    ASSERT_EQ(s.notices.size(), 1u);
    EXPECT_TRUE(s.notices[0].text.starts_with("Your designs are where they were, in "));
  }
}

// The two preference files disagree, so the text left in the application folder shows which one
// won. The marker is written even though nothing was copied.
TEST(ShellLaunch, ExistingPrefsAreNeverOverwritten) {
  ShellFolders folders;
  put_text(folders.app() + "/prefs", "theme=Light\n");
  put_text(folders.documents() + "/.ombric/prefs", "theme=Dark\n");
  AppState s = AppState::new_();
  shell_start(s);
  EXPECT_EQ(text_in(folders.app() + "/prefs"), "theme=Light\n");
  EXPECT_TRUE(std::filesystem::exists(folders.app() + "/migrated"));
  EXPECT_TRUE(s.notices.empty());  // nothing to tell: no legacy files, no recent list
}

// A session of three files, one of them deleted since: two tabs in session order, one notice, and the
// session's front index counted over what came back.
TEST(ShellLaunch, SessionWithADeletedFile) {
  struct SessionCase {
    int deleted;
    std::uint64_t active;
    std::vector<std::string> tabs;
    std::size_t front;
  };
  // The saved index is applied to the tabs that came back. With C gone, index 2 is past {A, B} and
  // falls to 0; with B gone, index 1 of {A, C} is C; with A gone, index 0 of {B, C} is B.
  for (const auto& c : {SessionCase{2, 2, {"A", "B"}, 0}, SessionCase{1, 1, {"A", "C"}, 1},
                        SessionCase{0, 0, {"B", "C"}, 0}}) {
    ShellFolders folders;
    const std::vector<std::string> paths{folders.file("A.part"), folders.file("B.part"), folders.file("C.part")};
    for (int i = 0; i < 3; ++i) {
      if (i != c.deleted) put_text(paths[static_cast<std::size_t>(i)], "x");
    }
    std::vector<files::Tab> tabs;
    for (const auto& p : paths) tabs.push_back({files::Tab::Kind::File, p});
    ASSERT_FALSE(files::write_session(folders.app(), tabs, c.active));
    state::Seams seams;
    // The hook leaves the last opened file in front, index 1 in each case, so the two cases that
    // expect 0 fail unless launch sets front itself.
    seams.files.open_file = shell_open_file;
    AppState s = AppState::new_(seams);
    shell_start(s);
    SCOPED_TRACE(c.deleted);
    EXPECT_EQ(shell_names(s), c.tabs);
    EXPECT_EQ(s.front, c.front);
    EXPECT_FALSE(s.ui.start_card);
    const std::string gone = s.gone(paths[static_cast<std::size_t>(c.deleted)]);
    // Only the two ends of the text are spelled out, because the folder named between them is a
    // temporary one.
    EXPECT_TRUE(gone.starts_with(files::name_of(paths[static_cast<std::size_t>(c.deleted)]) + " isn't in "));
    EXPECT_TRUE(gone.ends_with(" any more \u00b7 Open\u2026 to find it"));
    // The notice survives the starters' closing even when the first file is the missing one.
    EXPECT_EQ(shell_notices(s), std::vector<std::string>{gone});
  }
}

TEST(ShellLaunch, CountPhrases) {
  struct PhraseCase {
    std::size_t assemblies, designs;
    const char* text;
  };
  // A zero count leaves its half out together with the "and". Assemblies come first, and each noun
  // takes its plural from its own count: 3 and 1 give "3 assemblies and 1 design".
  for (const auto& c : {PhraseCase{0, 1, "1 design"}, PhraseCase{0, 3, "3 designs"}, PhraseCase{1, 0, "1 assembly"},
                        PhraseCase{2, 0, "2 assemblies"}, PhraseCase{1, 2, "1 assembly and 2 designs"},
                        PhraseCase{3, 1, "3 assemblies and 1 design"}}) {
    EXPECT_EQ(state::count_phrase(c.assemblies, c.designs), c.text);
  }
}

// After a crash: recovery entries of the session and orphaned ones come back; the notice counts the
// documents with unsaved changes and its button shows the first of them.
TEST(ShellLaunch, RecoveredChanges) {
  ShellFolders folders;
  put_text(folders.file("Saved.part"), "x");
  ASSERT_FALSE(files::write_session(folders.app(),
                                    {{files::Tab::Kind::File, folders.file("Saved.part")},
                                     {files::Tab::Kind::Recovery, "r1"},
                                     {files::Tab::Kind::Recovery, "lost"},
                                     {files::Tab::Kind::Recovery, "r2"}},
                                    0));
  state::Seams seams;
  seams.files.open_file = shell_open_file;
  std::vector<std::string> asked;
  seams.files.recover = [&](AppState& s, const files::Path& folder, const std::string& entry) -> std::optional<DocId> {
    EXPECT_EQ(folder, folders.app());
    asked.push_back(entry);
    // An entry that cannot be recovered adds no tab and is left out of the count, and launch goes
    // on with the entries after it.
    if (entry == "lost") return std::nullopt;
    auto d = state::document::Document::new_(entry, model::Model::new_(model::ModelKind::Design, {}, {},
                                                                        model::build_nothing));
    const DocId id = d.id;
    s.files.saved[id] = state::files::Saved{std::nullopt, entry, true};
    // The listing of entries below names r1 and r2 again although the session has already restored
    // them; this set records that they are taken.
    s.files.recovery_in_use.insert(entry);
    // The key alone makes the document an assembly for the count; the pointer may be null.
    if (entry == "r3") s.assemblies[id] = nullptr;
    s.tabs.push_back(std::move(d));
    return id;
  };
  seams.files.recovery_ids = [](const files::Path&) { return std::vector<std::string>{"r1", "r3", "r2"}; };
  AppState s = AppState::new_(seams);
  shell_start(s);
  // The session's entries are tried in session order first. Of the listed r1, r3 and r2 only r3 is
  // then left over, so it comes last.
  EXPECT_EQ(asked, (std::vector<std::string>{"r1", "lost", "r2", "r3"}));
  EXPECT_EQ(shell_names(s), (std::vector<std::string>{"Saved", "r1", "r2", "r3"}));
  EXPECT_EQ(s.front, 0u);
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices[0].text,
            "Recovered 1 assembly and 2 designs with changes you hadn't saved \u00b7 they're marked \u25cf in "
            "their tabs");
  ASSERT_TRUE(s.notices[0].button);
  EXPECT_EQ(s.notices[0].button->first, "Show");
  // Tab 0 is the saved file without changes, so the first document with unsaved changes is r1 at
  // index 1.
  EXPECT_EQ(s.notices[0].button->second, state::action::Action{state::action::SelectTab{1}});
}

TEST(ShellLaunch, OneRecoveredDesign) {
  ShellFolders folders;
  state::Seams seams;
  seams.files.recover = [&](AppState& s, const files::Path&, const std::string& entry) -> std::optional<DocId> {
    auto d = state::document::Document::new_(entry, model::Model::new_(model::ModelKind::Design, {}, {},
                                                                        model::build_nothing));
    const DocId id = d.id;
    s.files.saved[id] = state::files::Saved{std::nullopt, entry, true};
    s.tabs.push_back(std::move(d));
    return id;
  };
  // No session was written, so this entry comes from the listing alone. It is still enough to
  // replace the starters.
  seams.files.recovery_ids = [](const files::Path&) { return std::vector<std::string>{"only"}; };
  AppState s = AppState::new_(seams);
  shell_start(s);
  EXPECT_EQ(shell_names(s), std::vector<std::string>{"only"});
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_TRUE(s.notices[0].text.starts_with("Recovered 1 design with changes"));
}

// A backend that records the files removed through it.
class ShellSpyBackend final : public vfs::Backend {
 public:
  // Mutable because the backend's operations are const, yet a removal has to be recorded.
  mutable std::vector<vfs::Path> removed;
  vfs::Std real;
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return real.read(p); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override { return real.write(p, b); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return real.create_dir_all(p); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return real.read_dir(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return real.metadata(p); }
  // Reports success without touching the disk, so tests can use paths that do not exist. The other
  // operations go through to the real backend.
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override {
    removed.push_back(p);
    return {};
  }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return real.remove_dir_all(p); }
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override { return real.rename(a, b); }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return real.append(p, b); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override {
    return real.write_atomic(p, b);
  }
};

// Three tabs A, B, C over empty models, without folders.
AppState shell_three_tabs(state::Seams seams = {}) {
  AppState s;
  s.seams = std::move(seams);
  for (const char* name : {"A", "B", "C"}) {
    s.tabs.push_back(state::document::Document::new_(
        name, model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
  }
  return s;
}

TEST(ShellCloseTab, TheNextCurrentTab) {
  struct FrontCase {
    std::size_t front, closed;
    const char* current;
  };
  // Closing a tab before the current one shifts front down, so C stays current at index 1. Closing
  // the current tab gives its place to the next one, or to the previous one when it was last.
  // Closing a later tab changes nothing.
  for (const auto& c : {FrontCase{2, 0, "C"}, FrontCase{2, 2, "B"}, FrontCase{0, 0, "B"}, FrontCase{1, 1, "C"},
                        FrontCase{0, 2, "A"}}) {
    AppState s = shell_three_tabs();
    s.front = c.front;
    s.close_tab(c.closed);
    EXPECT_EQ(s.tabs.size(), 2u);
    EXPECT_EQ(s.tabs[s.front].name, c.current) << c.front << " " << c.closed;
  }
  AppState s = shell_three_tabs();
  s.close_tab(0);
  s.close_tab(0);
  s.close_tab(0);
  EXPECT_TRUE(s.tabs.empty());
  EXPECT_EQ(s.front, 0u);
  EXPECT_THROW(s.close_tab(0), base::InternalError);
  AppState t = shell_three_tabs();
  // An index equal to the tab count is already out of range. The call throws before it changes the
  // list, so all three tabs remain.
  EXPECT_THROW(t.close_tab(3), base::InternalError);
  EXPECT_EQ(t.tabs.size(), 3u);
}

TEST(ShellCloseTab, EverythingKeptForTheTabGoes) {
  std::vector<std::size_t> views_kept;
  int copy_bytes_kept = 0;
  state::Seams seams;
  seams.files.keep_view = [&](AppState&, std::size_t tab) { views_kept.push_back(tab); };
  seams.assembly.keep_copy_bytes = [&](AppState&) { copy_bytes_kept += 1; };
  AppState s = shell_three_tabs(seams);
  const DocId a = s.tabs[0].id, b = s.tabs[1].id, c = s.tabs[2].id;
  const auto step = [](const char* label, DocId doc) {
    return state::history::Step{label, "", state::history::DesignStep{true}, doc};
  };
  // The steps of the three documents are interleaved, so the result shows both that B's steps go
  // and that the others keep their order: a1, a2, c1.
  s.undo_stack = {step("a1", a), step("b1", b), step("a2", a), step("c1", c), step("b2", b)};
  s.redo_stack = {step("b3", b), step("c2", c)};
  // A notice belongs to the document that is current when it is raised, so front is moved around
  // the two calls. It ends on B, which makes the tab closed below the current one.
  s.front = 1;
  s.toast("for B");
  s.front = 0;
  s.toast("for A");
  s.front = 1;
  s.name_entry = "Bracket";
  // B has two held copies here and two terminal bindings below. Both copies go, but only one of
  // the bindings is released.
  s.held_copies = {{a, "/x"}, {b, "/y"}, {b, "/z"}};
  s.pending_assembly_files = {{b, "/p"}};
  s.terminal_bindings = {{1, a}, {2, b}, {3, b}};
  s.demo_documents = {a, b};
  s.sketches.relations_shown = {b};
  s.agent_doc = b;
  s.terminal_doc = a;
  // The first element names the document; that is what ties the work to the tab.
  s.param_work = std::tuple{b, std::vector<std::uint64_t>{1}, std::vector<std::uint64_t>{}};
  s.sketches.three.emplace(b, tarnel_fe::support::blank_sketch3());
  s.sketches.sessions.emplace(b, tarnel_fe::support::blank_session());
  s.sketches.steps[b] = {};
  s.sketches.renaming = tarnel_fe::sketch::Renaming{b, 7};

  s.close_tab(1);
  // The view is kept for the closed tab's own index, and the hook is called once.
  EXPECT_EQ(views_kept, std::vector<std::size_t>{1});
  EXPECT_EQ(copy_bytes_kept, 1);
  EXPECT_EQ(shell_names(s), (std::vector<std::string>{"A", "C"}));
  std::vector<std::string> undo, redo;
  for (const auto& st : s.undo_stack) undo.push_back(st.label);
  for (const auto& st : s.redo_stack) redo.push_back(st.label);
  EXPECT_EQ(undo, (std::vector<std::string>{"a1", "a2", "c1"}));
  EXPECT_EQ(redo, std::vector<std::string>{"c2"});
  EXPECT_EQ(shell_notices(s), std::vector<std::string>{"for A"});
  EXPECT_FALSE(s.name_entry);
  EXPECT_EQ(s.held_copies, (std::vector<std::pair<DocId, files::Path>>{{a, "/x"}}));
  EXPECT_TRUE(s.pending_assembly_files.empty());
  // Only the first session bound to the tab lets go of it.
  EXPECT_EQ(s.terminal_bindings.at(2), std::nullopt);
  EXPECT_EQ(s.terminal_bindings.at(3), b);
  EXPECT_EQ(s.terminal_bindings.at(1), a);
  EXPECT_EQ(s.demo_documents, std::set<DocId>{a});
  EXPECT_TRUE(s.sketches.relations_shown.empty());
  EXPECT_FALSE(s.agent_doc);
  EXPECT_EQ(s.terminal_doc, a);
  EXPECT_FALSE(s.param_work);
  EXPECT_FALSE(s.sketches.three);
  EXPECT_TRUE(s.sketches.sessions.empty());
  EXPECT_TRUE(s.sketches.steps.empty());
  EXPECT_FALSE(s.sketches.renaming);

  // Closing a tab that is not current keeps the name being typed.
  s.name_entry = "Lid";
  // The tabs are now A and C with C current, so closing index 0 shifts front but leaves the same
  // document in front of the user.
  s.front = 1;
  s.close_tab(0);
  EXPECT_EQ(s.name_entry, "Lid");
}

// The design's handed-over file is deleted; its recovery entry goes for a saved or untouched document and
// stays while the document holds unsaved changes; a held entry's lock is closed either way.
TEST(ShellCloseTab, HandedFilesAndRecoveryEntries) {
  std::vector<std::string> dropped;
  state::Seams seams;
  seams.files.drop_recovery = [&](AppState&, const files::Path& folder, const std::string& entry) {
    dropped.push_back(folder + "|" + entry);
  };
  auto spy = std::make_shared<ShellSpyBackend>();
  // The spy has to be in place before the first tab closes, so that removals are recorded there
  // and not carried out on disk.
  vfs::Restore installed(spy);
  AppState s = shell_three_tabs(seams);
  s.tabs.push_back(state::document::Document::new_(
      "D", model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
  const DocId a = s.tabs[0].id, b = s.tabs[1].id, c = s.tabs[2].id, d = s.tabs[3].id;
  // Only the keys matter: a document listed here counts as a design even with a null pointer. The
  // last block leaves them out to show the difference.
  for (const DocId id : {a, b, c, d}) s.designs[id] = nullptr;
  s.files.app_dir = "/app";
  // Each record is path, recovery entry and unsaved flag. Of the three documents with a path only
  // this one lies in a handed-over folder, and it is the only file removed; the two under /work
  // stay.
  s.files.saved[a] = {"/handed/k1/Bracket.part", "e-a", false};
  s.files.saved[b] = {"/work/B.part", "e-b", true};
  s.files.saved[c] = {std::nullopt, "e-c", true};
  s.files.saved[d] = {"/work/D.part", std::nullopt, false};
  // The pipe supplies a real descriptor to act as the lock, so its closing can be observed. The
  // state takes over the read end and the test closes the write end.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  s.held["e-c"] = state::HeldEntry{fds[0]};

  // The list shifts after each close, so repeated calls with index 0 go through A, B, C and D in
  // turn.
  s.close_tab(0);
  EXPECT_EQ(spy->removed, std::vector<std::string>{"/handed/k1/Bracket.part"});
  EXPECT_EQ(dropped, std::vector<std::string>{"/app|e-a"});
  s.close_tab(0);  // B: unsaved changes, its entry is the only copy
  EXPECT_EQ(dropped.size(), 1u);
  s.close_tab(0);  // C: held; the lock is closed, the entry stays
  EXPECT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(s.held.empty());
  // Asking for the flags of a closed descriptor fails with -1, which shows that the lock was
  // really closed and not just forgotten.
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  ::close(fds[1]);
  s.close_tab(0);  // D: nothing handed, no entry
  EXPECT_EQ(spy->removed.size(), 1u);
  EXPECT_TRUE(s.designs.empty());
  EXPECT_TRUE(s.files.saved.empty());

  // Without an engine entry nothing is deleted.
  AppState t = shell_three_tabs(seams);
  // The record matches the first case, a handed-over path with no unsaved changes, so the absent
  // design entry alone decides that file and recovery entry both stay.
  t.files.saved[t.tabs[0].id] = {"/handed/k2/X.part", "e-x", false};
  t.close_tab(0);
  EXPECT_EQ(spy->removed.size(), 1u);
  EXPECT_EQ(dropped.size(), 1u);
}

TEST(ShellCardTask, TasksOverlaysAndSheets) {
  // The hooks capture these by reference, so the test switches the answers between calls without
  // building a new state.
  std::optional<std::string> overlay;
  bool sketch_task = false, attention = false;
  state::Seams seams;
  seams.part.overlay_mode = [&](const AppState&) { return overlay; };
  seams.sketch.sketch_task = [&](const AppState&) { return sketch_task; };
  seams.sketch.sketch_attention = [&](const AppState&) { return attention; };
  AppState s = shell_three_tabs(seams);
  // The reference stays valid because no tab is added or removed in this test. It is the current
  // tab, the one the card follows.
  auto& d = s.tabs[0];
  EXPECT_FALSE(s.card_task());
  // Not every overlay takes the card: Inspect does so without a command, Compare does not.
  overlay = "Inspect";
  EXPECT_TRUE(s.card_task());
  overlay = "Compare";
  EXPECT_FALSE(s.card_task());
  overlay.reset();
  // A last text is enough on its own, with neither an overlay nor an armed command.
  s.ui.last_text = "12";
  EXPECT_TRUE(s.card_task());
  s.ui.last_text.reset();
  d.armed = state::document::Armed{};
  d.armed->command = "Extrude";
  EXPECT_TRUE(s.card_task());
  overlay = "Inspect";  // with a command armed the overlay does not own the card, the command does
  EXPECT_TRUE(s.card_task());
  overlay.reset();
  // In the Sketch mode an armed tool takes the card only with something to show.
  d.mode = state::document::Mode::Sketch;
  // The same armed state that took the card a moment ago no longer does: in this mode the answer
  // depends on the two sketch hooks, and either one is enough.
  d.armed->command = "Line";
  EXPECT_FALSE(s.card_task());
  sketch_task = true;
  EXPECT_TRUE(s.card_task());
  sketch_task = false;
  attention = true;
  EXPECT_TRUE(s.card_task());
  attention = false;
  d.armed->command = "3D Sketch";
  s.sketches.three.emplace(d.id, tarnel_fe::support::blank_sketch3());
  EXPECT_TRUE(s.card_task());
  // The open 3D sketch is a pair of document id and sketch. Once the id names another tab, the
  // command in this one no longer takes the card.
  s.sketches.three->first = s.tabs[1].id;
  EXPECT_FALSE(s.card_task());
  d.armed.reset();
  EXPECT_FALSE(s.card_task());
  // Attention takes the card in the Sketch mode even when nothing is armed.
  attention = true;
  EXPECT_TRUE(s.card_task());
}

TEST(ShellNotices, CleanedAndReplacedByText) {
  AppState s = shell_three_tabs();
  s.now = 4;
  s.toast("Saved `Bracket` \u00d8 8 and \u00d8 9");
  s.toast("Other");
  s.front = 2;
  // Cleaning drops the backticks and turns each Ø before a number into the diameter sign. The text
  // then equals the first notice's, so that one is removed and this one goes to the end.
  s.toast("Saved Bracket \u00d8 8 and \u00d8 9");
  EXPECT_EQ(shell_notices(s), (std::vector<std::string>{"Other", "Saved Bracket \u2300 8 and \u2300 9"}));
  // Ids go on counting and are not reused: this is the third notice raised, although only two
  // remain. Document and time are those of the latest call.
  EXPECT_EQ(s.notices[1].id, 3u);
  EXPECT_EQ(s.notices[1].document, s.tabs[2].id);
  EXPECT_EQ(s.notices[1].time, 4);
  AppState empty;
  empty.toast("No tab");
  // With no tab open there is no document to tie the notice to, and it is still raised.
  EXPECT_FALSE(empty.notices[0].document);
}

}  // namespace
