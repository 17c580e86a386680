// Saving an open assembly: save plans and their refusals, proposed files for new designs, writing a plan,
// and the document after the save (library, held designs, history, notes).
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cadkernel/vfs.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "resolve_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

namespace vfs = cadkernel::vfs;
using ombric_assembly::assembly::Assembly;
using ombric_assembly::resolve_fixture::boxes_design;

// The answer for a path that is not there, shared by reading, metadata and listing.
vfs::IoError save_disk_missing() { return {vfs::IoError::Kind::NotFound, 2, "No such file or directory (os error 2)"}; }

// Files in memory under explicit folders. A write told to break stops after half its bytes, the way a full
// disk or a pulled cable stops it: a plain write leaves the target cut short, an atomic one leaves only its
// temporary file cut short.
class SaveDisk final : public vfs::Backend {
 public:
  // Setup goes around the write methods, so it is not counted and cannot be made to break.
  void put(const std::string& path, const std::string& text) {
    const std::lock_guard guard(lock_);
    files_[path] = text;
  }
  // Putting a file does not create its folder. A folder exists here only after this call, which
  // lets a test ask for one that is missing.
  void folder(const std::string& path) {
    const std::lock_guard guard(lock_);
    folders_.insert(path);
  }
  // A missing file gives nothing, which keeps it apart from a file that is there and empty.
  std::optional<std::string> text(const std::string& path) const {
    const std::lock_guard guard(lock_);
    const auto at = files_.find(path);
    if (at == files_.end()) return std::nullopt;
    return at->second;
  }
  // The write to this path stops midway.
  void break_writes_to(const std::string& path) {
    // The path is that of the final target. An atomic write to it breaks as well, although its
    // bytes go to the temporary file.
    const std::lock_guard guard(lock_);
    broken_ = path;
  }
  int plain_writes() const {
    const std::lock_guard guard(lock_);
    return plain_;
  }
  std::vector<std::string> atomic_writes() const {
    const std::lock_guard guard(lock_);
    return atomic_;
  }
  int reads() const {
    const std::lock_guard guard(lock_);
    return reads_;
  }

  vfs::IoResult<vfs::Bytes> read(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
    // Counted before the lookup, so an attempt to read a missing file counts too.
    ++reads_;
    const auto at = files_.find(path);
    if (at == files_.end()) return std::unexpected(save_disk_missing());
    return vfs::Bytes(at->second.begin(), at->second.end());
  }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
    // Folders are looked up first, so a path listed as both would be reported as a folder.
    if (folders_.contains(path)) return vfs::Metadata{std::nullopt, 0, true};
    const auto at = files_.find(path);
    if (at == files_.end()) return std::unexpected(save_disk_missing());
    return vfs::Metadata{std::nullopt, at->second.size(), false};
  }
  vfs::IoResult<void> write(const vfs::Path& path, const vfs::Bytes& bytes) const override {
    const std::lock_guard guard(lock_);
    ++plain_;
    return store(path, path, bytes);
  }
  vfs::IoResult<void> write_atomic(const vfs::Path& path, const vfs::Bytes& bytes) const override {
    const std::lock_guard guard(lock_);
    // Noted before the bytes are stored, so an atomic write that fails still appears in the list.
    atomic_.push_back(path);
    const auto temp = path + ".tmp";
    // On failure this returns before the target is touched: the old file stays whole and the cut
    // temporary file is left behind.
    if (auto stored = store(temp, path, bytes); !stored) return stored;
    // The new content takes the target's place under the same lock, so no reader can see a state
    // in between.
    files_[path] = files_[temp];
    files_.erase(temp);
    return {};
  }
  // Listing a folder fails here, while the operations below report success and do nothing. A test
  // that needs one of them to take effect has to implement it first.
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path&) const override {
    return std::unexpected(save_disk_missing());
  }
  vfs::IoResult<void> create_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_file(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> rename(const vfs::Path&, const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> append(const vfs::Path&, const vfs::Bytes&) const override { return {}; }

 private:
  // The caller must hold the lock already: the mutex is not recursive, and taking it here again
  // would block. "into" is where the bytes go, and "target" is what is compared with the broken
  // path; they differ just for atomic writes.
  vfs::IoResult<void> store(const std::string& into, const std::string& target, const vfs::Bytes& bytes) const {
    if (target != broken_) {
      files_[into] = std::string(bytes.begin(), bytes.end());
      return {};
    }
    // The division rounds down, so 9 bytes leave 4. The cast gives the signed type that iterator
    // arithmetic expects.
    files_[into] = std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, 28, "No space left on device (os error 28)"});
  }

  // The backend's methods are const, so whatever they change, the lock included, has to be
  // mutable.
  mutable std::mutex lock_;
  mutable std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  std::string broken_;
  mutable int plain_ = 0;
  mutable std::vector<std::string> atomic_;
  mutable int reads_ = 0;
};

picture::Pictures save_pictures(const char* name) {
  picture::Pictures out;
  // The bytes are shared and constant, so copies of the pictures point to the same block.
  out[name] = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7, 8, 9});
  return out;
}

// Pictures by name and content, whoever shares the bytes.
std::map<std::string, std::vector<std::uint8_t>> save_picture_bytes(const picture::Pictures& pictures) {
  // Comparing two sets of pictures directly would compare pointers. Copying the bytes out makes
  // equal content count as equal.
  std::map<std::string, std::vector<std::uint8_t>> out;
  for (const auto& [name, bytes] : pictures) out[name] = *bytes;
  return out;
}

// The assembly Robot in /p/asm placing the design A of /p/asm/a.part; the folders /p, /p/asm and /q exist.
struct SaveDocTest : ::testing::Test {
  std::shared_ptr<SaveDisk> disk = std::make_shared<SaveDisk>();
  // Members are made in the order they are declared and destroyed in reverse, so the document
  // lives wholly within the lifetime of this guard.
  vfs::Restore guard{disk};
  ombric_part::part::Part design = boxes_design("A", 1);
  ombric_part::part::Part bracket = boxes_design("Bracket", 1);
  AssemblyDocument doc = holding(Assembly::new_(), "/p/asm", "/p/asm/Robot.asm", std::nullopt);

  void SetUp() override {
    // Just these folders exist. Plans refuse a target whose folder is missing, so a test that
    // saves elsewhere must add its folder.
    for (const char* folder : {"/", "/p", "/p/asm", "/q"}) disk->folder(folder);
    disk->put("/p/asm/a.part", design.text(true));
    // Naming the assembly is an edit and records an undo step, which tests that count the history
    // have to allow for.
    ASSERT_TRUE(doc.assembly.set_name("Robot"));
  }
  std::uint64_t place(const std::string& path, const ombric_part::part::Part& placed, double x = 0) {
    cadkernel::math::Frame frame;
    frame.o = {x, 0, 0};
    auto id = doc.assembly.insert("", ombric_assembly::model::Source::part(placed.state.meta.id, path), frame);
    EXPECT_TRUE(id);
    // A failed insert has been reported by the line above; 0 lets the test go on to its other
    // checks.
    return id.value_or(0);
  }
  // A design made inside the assembly, held with a picture, and placed once.
  std::uint64_t make_untitled(const std::string& path, const ombric_part::part::Part& made) {
    // The design must be held before the document is refreshed, because no file stands behind its
    // path. The path is placed as it is, absolute, not written relative to /p/asm.
    doc.hold_design_with(path, made, save_pictures("sketch.png"));
    return place(path, made);
  }
  // One labelled edit moving the instance along x.
  void step(std::uint64_t id, double x, const std::string& label) {
    // The label and the detail differ, so a test can tell whether both are carried along.
    auto done =
        doc.assembly.transaction_as(label, "moved " + label, [&](Assembly& a) -> std::expected<void, std::string> {
          for (auto& instance : a.state.instances)
            if (instance.id == id) instance.placement.o.x = x;
          return {};
        });
    // An assertion in a helper leaves just the helper, so the calling test goes on after a failure
    // here.
    ASSERT_TRUE(done) << done.error();
  }
  SavePlan plan(const std::string& target, const std::vector<std::pair<std::string, std::string>>& renames = {},
                bool remember = false) {
    auto made = save_plan_of(doc, doc.assembly, target, renames, remember);
    EXPECT_TRUE(made) << made.error();
    // After a failure the empty plan is returned, and a test that looks into its writes must check
    // their number first.
    return made ? std::move(*made) : SavePlan{};
  }
  const ombric_assembly::model::Instance& instance(std::uint64_t id) const {
    for (const auto& each : doc.assembly.state.instances)
      if (each.id == id) return each;
    ADD_FAILURE() << "no instance " << id;
    // Reached just after the failure was noted; it needs the document to hold at least one
    // instance.
    return doc.assembly.state.instances.front();
  }
};

using Renames = std::vector<std::pair<std::string, std::string>>;

TEST_F(SaveDocTest, RefusalsComeInOrderWithTheirSentences) {
  place("a.part", design);
  make_untitled("/untitled/Bracket.part", bracket);
  make_untitled("/untitled/Clamp.part", boxes_design("Clamp", 1));
  // With both renames given, the designs are provided for. The cases below take one away or change
  // it so that a single refusal decides the result.
  const Renames both = {{"/untitled/Bracket.part", "/q/Bracket.part"}, {"/untitled/Clamp.part", "/q/Clamp.part"}};
  struct {
    const char* target;
    Renames renames;
    const char* sentence;
  } const cases[] = {
      {"/q/Robot.asm", {}, "Robot uses Bracket, which has no file yet · Save All"},
      {"/q/Robot.asm", {both[0]}, "Robot uses Clamp, which has no file yet · Save All"},
      {"/q/Robot.asm",
       {both[0], both[1], {"/untitled/X.part", "/q/X.part"}},
       "Robot doesn't hold /untitled/X.part in memory: it saves from its own file"},
      {"/q/Robot.asm",
       {both[0], {"/untitled//Clamp.part", "/untitled/Clamp 2.part"}},
       "Robot uses Clamp, which has no file yet · Save All"},
      {"/q/Robot.asm",
       {both[0], {"/untitled/Clamp.part", "/q//Bracket.part"}},
       "Two files would be saved as /q/Bracket.part"},
      {"/q/Robot.asm",
       {both[0], {"/untitled/Clamp.part", "/q/./Robot.asm"}},
       "Two files would be saved as /q/Robot.asm"},
      // The target's folder is asked for first.
      {"/nowhere/Robot.asm", {both[0], {"/untitled/Clamp.part", "/missing/Clamp.part"}}, "/nowhere isn't there"},
      {"/q/Robot.asm", {both[0], {"/untitled/Clamp.part", "/missing/Clamp.part"}}, "/missing isn't there"},
  };
  const auto text = doc.assembly.to_text();
  const auto generation = doc.library.generation;
  for (const auto& c : cases) {
    // A rename that leads to another /untitled path still counts as having no file. Clashing
    // targets are compared after folding, so "/q//Bracket.part" meets "/q/Bracket.part" and
    // "/q/./Robot.asm" meets the assembly itself. A rename for a path that isn't held is refused
    // rather than ignored.
    const auto made = save_plan_of(doc, doc.assembly, c.target, c.renames, false);
    ASSERT_FALSE(made) << c.sentence;
    EXPECT_EQ(made.error(), c.sentence);
  }
  // Matching the renames component by component makes a plan.
  EXPECT_TRUE(save_plan_of(doc, doc.assembly, "/q/Robot.asm",
                           {{"/untitled/./Bracket.part", "/q/Bracket.part"}, both[1]}, false));
  // Neither the refusals nor the accepted plan may change the document, the library or the disk.
  EXPECT_EQ(doc.assembly.to_text(), text);
  EXPECT_EQ(doc.library.generation, generation);
  EXPECT_FALSE(disk->text("/q/Robot.asm"));
}

TEST_F(SaveDocTest, TheAssemblyIsNamedByItsNameItsFileOrTheTarget) {
  make_untitled("/untitled/Bracket.part", bracket);
  const auto refusal = [&](const AssemblyDocument& of, const char* target) {
    // Taking the error requires that the plan was refused; the unsaved Bracket sees to that for
    // each target used here.
    return save_plan_of(of, of.assembly, target, {}, false).error();
  };
  EXPECT_EQ(refusal(doc, "/p/Car.asm"), "Robot uses Bracket, which has no file yet · Save All");
  // Without a name of its own the assembly goes by the stem of its file, Robot.asm.
  ASSERT_TRUE(doc.assembly.set_name(""));
  EXPECT_EQ(refusal(doc, "/p/Car.asm"), "Robot uses Bracket, which has no file yet · Save All");
  // With no name and no file, the target's stem is what is left, so the sentence speaks of Car.
  doc.file.reset();
  EXPECT_EQ(refusal(doc, "/p/Car.asm"), "Car uses Bracket, which has no file yet · Save All");
  // A target ending in an up step yields no stem, and the sentence begins with the space that
  // follows the empty name.
  EXPECT_EQ(refusal(doc, "/p/Car/.."), " uses Bracket, which has no file yet · Save All");
}

TEST_F(SaveDocTest, AHeldDesignTheLibraryLostRefusesThePlan) {
  make_untitled("/untitled/Bracket.part", bracket);
  // The document still lists the path as held, but the design itself is kept in the library. A
  // plan needs both and must refuse instead of leaving the design out.
  doc.library.docs.erase("/untitled/Bracket.part");
  const auto made = save_plan_of(doc, doc.assembly, "/q/Robot.asm", {{"/untitled/Bracket.part", "/q/B.part"}}, false);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "Robot has no design at /untitled/Bracket.part");
}

TEST_F(SaveDocTest, TwoRenamesWriteTheDesignsInTheirOrderThenTheAssembly) {
  const auto a = place("a.part", design);
  const auto b = make_untitled("/untitled/Bracket.part", bracket);
  const auto clamp = boxes_design("Clamp", 1);
  const auto c = make_untitled("/untitled/Clamp.part", clamp);
  // Refreshing loads a.part, so the plan can remember where that design was.
  doc.refresh();
  const auto made =
      plan("/q/Robot.asm",
           {{"/untitled/Clamp.part", "/q/parts/../Clamp.part"}, {"/untitled//Bracket.part", "/q/Bracket.part"}}, true);
  // Clamp was placed last but is renamed first, and the writes follow the renames. The assembly
  // comes last, so a write that fails on the way does not leave a new assembly file pointing to
  // designs that were not written.
  ASSERT_EQ(made.writes.size(), 3u);
  EXPECT_EQ(made.writes[0].first, "/q/Clamp.part");
  EXPECT_EQ(made.writes[1].first, "/q/Bracket.part");
  EXPECT_EQ(made.writes[2].first, "/q/Robot.asm");
  // The kind is a variant, and asking for the wrong alternative throws, which fails the test.
  const auto& first = std::get<Saving::Design>(made.writes[0].second.kind);
  EXPECT_EQ(first.part.text(true), clamp.text(true));
  EXPECT_EQ(save_picture_bytes(first.pictures), save_picture_bytes(save_pictures("sketch.png")));
  EXPECT_EQ(std::get<Saving::Design>(made.writes[1].second.kind).part.state.meta.name, "Bracket");
  // The plan keeps the renames with both sides folded: "/q/parts/../Clamp.part" has become
  // "/q/Clamp.part".
  EXPECT_EQ(made.renames,
            (Renames{{"/untitled/Clamp.part", "/q/Clamp.part"}, {"/untitled/Bracket.part", "/q/Bracket.part"}}));
  EXPECT_TRUE(made.remember);
  EXPECT_TRUE(made.issues.empty());
  // The saved text reads back as the planned assembly, its paths written from the new folder.
  const auto& text = std::get<Saving::Text>(made.writes[2].second.kind).text;
  EXPECT_EQ(text, made.assembly.to_text());
  const auto read = Assembly::from_text(text);
  ASSERT_TRUE(read) << read.error();
  std::map<std::uint64_t, std::string> paths;
  // Collected by instance id, so the comparison does not depend on the order in which the text
  // lists them.
  for (const auto& each : read->state.instances) paths[each.id] = each.source.path();
  EXPECT_EQ(paths,
            (std::map<std::uint64_t, std::string>{{a, "../p/asm/a.part"}, {b, "Bracket.part"}, {c, "Clamp.part"}}));
  // The plan was asked to remember, so the text also carries absolute paths, even for a design
  // that was not renamed.
  EXPECT_EQ(read->last_path(a), "/p/asm/a.part");
  EXPECT_EQ(read->last_path(c), "/q/Clamp.part");
  // The plan is a snapshot: nothing of the document changed.
  EXPECT_EQ(instance(b).source.path(), "/untitled/Bracket.part");
  EXPECT_TRUE(doc.held.contains("/untitled/Bracket.part"));
}

TEST_F(SaveDocTest, TextForIsThePlansTextWithItsIssues) {
  place("a.part", design);
  // Wheel.part has no file. That is an issue noted in the plan, not a refusal, and the text is
  // still made.
  const auto wheel = place("Wheel.part", design);
  const auto text = text_for_of(doc, doc.assembly, "/q/Robot.asm", false);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(text->first, std::get<Saving::Text>(plan("/q/Robot.asm").writes.back().second.kind).text);
  ASSERT_EQ(text->second.size(), 1u);
  EXPECT_EQ(text->second[0].instance, wheel);
  make_untitled("/untitled/Bracket.part", bracket);
  // An unsaved design does refuse the text, with the same sentence as the plan.
  EXPECT_EQ(text_for_of(doc, doc.assembly, "/q/Robot.asm", false).error(),
            "Robot uses Bracket, which has no file yet · Save All");
}

TEST_F(SaveDocTest, NewDesignsGetTheFirstFreeFileBesideTheTarget) {
  place("a.part", design);
  make_untitled("/untitled/Bracket.part", bracket);
  place("/untitled/Bracket.part", bracket);
  // From /p/asm this leads to /untitled/Bracket.part too, so the three instances are one design
  // and give one proposal.
  place("../../untitled/./Bracket.part", bracket);
  // The proposed name comes from the file stem, Bracket, and not from the design's own name,
  // Other.
  make_untitled("/untitled/sub/Bracket.part", boxes_design("Other", 1));
  make_untitled("/untitled/Plate.part", boxes_design("Plate", 1));
  make_untitled("/untitled/.hidden", boxes_design("Hidden", 1));
  disk->put("/q/Bracket.part", "PART 2\n");
  disk->put("/q/Bracket 2.part", "PART 2\n");
  disk->put("/q/Plate.part", "");  // an empty file may be written over
  disk->folder("/q/.hidden");      // a folder may not
  // Bracket.part and Bracket 2.part are taken on the disk, so the first design gets 3. That path
  // is then promised within the list, although nothing is on the disk yet, and the second design
  // gets 4. A number goes before the extension, and ".hidden" has none.
  const auto proposed = new_designs_of(doc, doc.assembly, "/q/Robot.asm");
  EXPECT_EQ(proposed, (std::vector<NewDesign>{{"/untitled/Bracket.part", "Bracket", "/q/Bracket 3.part"},
                                              {"/untitled/sub/Bracket.part", "Bracket", "/q/Bracket 4.part"},
                                              {"/untitled/Plate.part", "Plate", "/q/Plate.part"},
                                              {"/untitled/.hidden", ".hidden", "/q/.hidden 2"}}));
  // The proposals make a plan as they stand.
  Renames renames;
  for (const auto& each : proposed) renames.emplace_back(each.design, each.path);
  // Four designs and the assembly make five writes, and no two of the proposals clash.
  EXPECT_EQ(plan("/q/Robot.asm", renames).writes.size(), 5u);
}

TEST_F(SaveDocTest, WritingAPlanPutsEveryFileInPlace) {
  place("a.part", design);
  make_untitled("/untitled/Bracket.part", bracket);
  const auto made = plan("/q/Robot.asm", {{"/untitled/Bracket.part", "/q/Bracket.part"}});
  ASSERT_TRUE(write_plan(made));
  // The files are written in the order of the plan, all through the atomic way, which is what
  // keeps an existing file whole when a write fails.
  EXPECT_EQ(disk->atomic_writes(), (std::vector<std::string>{"/q/Bracket.part", "/q/Robot.asm"}));
  EXPECT_EQ(disk->plain_writes(), 0);
  EXPECT_EQ(disk->text("/q/Robot.asm"), made.assembly.to_text());
  // The design reads back with its picture.
  const auto read = picture::read_text(disk->text("/q/Bracket.part").value_or(""));
  ASSERT_TRUE(read) << read.error();
  // The picture travels in the design's file but is not part of its text, so the two are compared
  // separately.
  EXPECT_EQ(read->part.text(true), bracket.text(true));
  EXPECT_EQ(save_picture_bytes(read->pictures), save_picture_bytes(save_pictures("sketch.png")));
}

TEST_F(SaveDocTest, AWriteThatStopsMidwayLeavesTheOldFileWhole) {
  place("a.part", design);
  make_untitled("/untitled/Bracket.part", bracket);
  const std::string old_design = "PART 2\nthe user's only copy\n";
  const std::string old_assembly = "ASSEMBLY 4\nthe saved robot\n";
  disk->put("/q/Bracket.part", old_design);
  disk->put("/q/Robot.asm", old_assembly);
  const auto made = plan("/q/Robot.asm", {{"/untitled/Bracket.part", "/q/Bracket.part"}});
  // Broken after the plan is made, so the failure can come just from the writing.
  disk->break_writes_to("/q/Bracket.part");
  const auto written = write_plan(made);
  ASSERT_FALSE(written);
  // The sentence names the file without its folder and words the disk's error for the user.
  EXPECT_EQ(written.error(), "Bracket.part: the disk is full");
  EXPECT_EQ(disk->text("/q/Bracket.part"), old_design);
  // Nothing after the failure is written.
  EXPECT_EQ(disk->text("/q/Robot.asm"), old_assembly);
  // The assembly is missing from this list: writing stops at the first failure and does not even
  // try the rest.
  EXPECT_EQ(disk->atomic_writes(), std::vector<std::string>{"/q/Bracket.part"});
  EXPECT_EQ(disk->plain_writes(), 0);
}

TEST_F(SaveDocTest, SavingInPlaceKeepsTheLibraryAndTheHistory) {
  const auto a = place("a.part", design);
  step(a, 5, "Move");
  step(a, 9, "Move again");
  // Undoing one step fills both lists, so the test would notice if either were lost.
  ASSERT_TRUE(doc.assembly.undo_edit());
  doc.hold_design_with("/p/asm/a.part", design, save_pictures("a.png"));
  doc.refresh();
  const auto generation = doc.library.generation;
  const auto builds = doc.library.builds.size();
  // Builds must exist before the save, or the equal count after it would prove nothing.
  ASSERT_GT(builds, 0u);
  const auto reads = disk->reads();
  // The history and the held designs are copied before the save so that they can be compared as
  // whole values.
  const auto undo = doc.assembly.undo;
  const auto redo = doc.assembly.redo;
  const auto held = doc.held;
  const auto made = plan("/p/asm/Robot.asm");
  const auto text = std::get<Saving::Text>(made.writes.back().second.kind).text;
  // The folder stays the same, so the paths still hold and the library can be kept with its
  // builds. Clearing it would mean reading and building the designs again.
  saved(doc, made);
  EXPECT_EQ(doc.library.generation, generation);
  EXPECT_EQ(doc.library.builds.size(), builds);
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  EXPECT_EQ(disk->reads(), reads);
  EXPECT_EQ(doc.assembly.undo, undo);
  EXPECT_EQ(doc.assembly.redo, redo);
  EXPECT_EQ(doc.held, held);
  EXPECT_EQ(doc.folder, "/p/asm");
  EXPECT_EQ(doc.file, "/p/asm/Robot.asm");
  EXPECT_EQ(doc.saved_text, text);
  EXPECT_TRUE(doc.save_notes.empty());
}

TEST_F(SaveDocTest, SavingElsewhereCarriesTheHistoryReExpressed) {
  const auto a = place("a.part", design);
  step(a, 5, "Move");
  step(a, 9, "Move again");
  step(a, 12, "Third");
  step(a, 15, "Last move");
  ASSERT_TRUE(doc.assembly.undo_edit());
  // Three undo steps, all placing the design: the naming and the insert are forgotten.
  doc.assembly.undo.erase(doc.assembly.undo.begin(), doc.assembly.undo.begin() + 2);
  ASSERT_EQ(doc.assembly.undo.size(), 3u);
  ASSERT_EQ(doc.assembly.redo.size(), 1u);
  doc.refresh();
  const auto generation = doc.library.generation;
  const auto made = plan("/q/Robot.asm");
  const auto text = std::get<Saving::Text>(made.writes.back().second.kind).text;
  // The folder changes from /p/asm to /q, so a stored relative path would now lead elsewhere. The
  // current state and the states in the history must be rewritten together, or an undo would bring
  // back paths that fit the old folder.
  saved(doc, made);
  EXPECT_EQ(doc.folder, "/q");
  EXPECT_EQ(doc.library.folder, "/q");
  // The library resolves against its folder, so moving it counts as a change for whoever compares
  // generations.
  EXPECT_NE(doc.library.generation, generation);
  EXPECT_EQ(doc.file, "/q/Robot.asm");
  EXPECT_EQ(doc.saved_text, text);
  EXPECT_EQ(doc.assembly.to_text(), text);
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  ASSERT_EQ(doc.assembly.undo.size(), 3u);
  ASSERT_EQ(doc.assembly.redo.size(), 1u);
  const auto labels = [](const std::vector<ombric_assembly::assembly::Step>& steps) {
    std::vector<std::optional<std::string>> out;
    for (const auto& each : steps) out.push_back(each.label);
    return out;
  };
  using Labels = std::vector<std::optional<std::string>>;
  // Rewriting the states must leave the labels and their order as they were.
  EXPECT_EQ(labels(doc.assembly.undo), (Labels{"Move", "Move again", "Third"}));
  EXPECT_EQ(labels(doc.assembly.redo), Labels{"Last move"});
  EXPECT_EQ(doc.assembly.redo[0].detail, "moved Last move");
  // Each old state places the design from the new folder.
  for (const auto& each : doc.assembly.undo) {
    ASSERT_EQ(each.state.instances.size(), 1u);
    EXPECT_EQ(each.state.instances[0].source.path(), "../p/asm/a.part");
  }
  EXPECT_EQ(doc.assembly.redo[0].state.instances[0].source.path(), "../p/asm/a.part");
  // A redo step holds the state to go back to, here the one after "Last move" at 15.
  EXPECT_EQ(doc.assembly.redo[0].state.instances[0].placement.o.x, 15);
  // An undo step holds the state from before its edit. The moves went from 0 to 5, 9 and 12, so
  // the three steps hold 0, 5 and 9, and the current state stands at 12.
  const std::vector<double> xs = {0, 5, 9};
  for (std::size_t k = 0; k < xs.size(); ++k) EXPECT_EQ(doc.assembly.undo[k].state.instances[0].placement.o.x, xs[k]);
  EXPECT_EQ(instance(a).placement.o.x, 12);
  // The carried history still has to work, not just compare equal: one undo leads from 12 back to
  // 9 with the new path.
  ASSERT_TRUE(doc.assembly.undo_edit());
  EXPECT_EQ(instance(a).placement.o.x, 9);
  EXPECT_EQ(instance(a).source.path(), "../p/asm/a.part");
}

TEST_F(SaveDocTest, SavedDesignsAreHeldUnderTheirFiles) {
  place("a.part", design);
  const auto b = make_untitled("/untitled/Bracket.part", bracket);
  step(b, 3, "Move");
  doc.hold_design_with("/p/asm/kept.part", boxes_design("Kept", 1), save_pictures("kept.png"));
  doc.hold_design("/p/asm/lost.part", boxes_design("Lost", 1));
  // The path stays listed as held, but its design is gone from the library, so there is nothing to
  // carry over.
  doc.library.docs.erase("/p/asm/lost.part");
  doc.refresh();
  // The folder change makes the library anew, so the held designs must be taken across with their
  // pictures. Bracket moves to the key of its new file, and kept.part stays under its own path.
  saved(doc, plan("/q/Robot.asm", {{"/untitled/Bracket.part", "/q/Bracket.part"}}));
  std::vector<std::string> keys;
  for (const auto& [key, pictures] : doc.held) keys.push_back(key);
  // The keys come in path order, "p" before "q". lost.part has dropped out.
  EXPECT_EQ(keys, (std::vector<std::string>{"/p/asm/kept.part", "/q/Bracket.part"}));
  const auto held = doc.held_design("/q/Bracket.part");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->first.state.meta.name, "Bracket");
  EXPECT_EQ(save_picture_bytes(held->second), save_picture_bytes(save_pictures("sketch.png")));
  EXPECT_EQ(save_picture_bytes(doc.held_design("/p/asm/kept.part")->second),
            save_picture_bytes(save_pictures("kept.png")));
  EXPECT_EQ(instance(b).source.path(), "Bracket.part");
  // The old state points at the new file too.
  ASSERT_FALSE(doc.assembly.undo.empty());
  // This is the state from before the move. Had it kept /untitled/Bracket.part, an undo would
  // place a design that is no longer held there.
  for (const auto& each : doc.assembly.undo.back().state.instances)
    if (each.id == b) {
      EXPECT_EQ(each.source.path(), "Bracket.part");
    }
  // A later plan needs no rename for it.
  EXPECT_TRUE(save_plan_of(doc, doc.assembly, "/q/Robot.asm", {}, false));
}

TEST_F(SaveDocTest, RebaseIssuesLeaveNotesNamedByTheirInstances) {
  place("a.part", design);
  const auto wheels = boxes_design("Wheel", 1);
  const auto wheel = place("Wheel.part", wheels);
  place("Wheel.part", wheels);
  // Ids are given in sequence, so the second wheel follows the first; the test relies on that
  // here.
  ASSERT_EQ(instance(wheel + 1).ordinal, 2u);
  const auto made = plan("/q/Robot.asm");
  ASSERT_EQ(made.issues.size(), 2u);
  // The issues were found while planning, and recording the save turns them into notes for the
  // user. The ordinal in the label tells the two wheels apart.
  saved(doc, made);
  EXPECT_EQ(doc.save_notes,
            (std::vector<std::string>{"Wheel:1: " + made.issues[0].message, "Wheel:2: " + made.issues[1].message}));
  EXPECT_EQ(made.issues[1].message, "/p/asm/Wheel.part does not exist");
  // An issue of no instance has an empty label; the next save replaces the notes.
  auto again = plan("/q/Robot.asm");
  // The issues are replaced by hand with one for instance 99, which does not exist. The note then
  // begins with the colon, and the two wheel notes are gone.
  again.issues = {{"x.part", "lost", 99}};
  saved(doc, again);
  EXPECT_EQ(doc.save_notes, std::vector<std::string>{": lost"});
}

TEST_F(SaveDocTest, SavedFallsBackWhenTheTextDoesNotRead) {
  const auto a = place("a.part", design);
  step(a, 5, "Move");
  auto made = plan("/q/Robot.asm");
  // No plan, or one not ending with text, records nothing.
  const auto before = doc.assembly;
  // The last write of a plan must be the assembly's text. With no writes there is nothing to
  // record, and the document stays as it is.
  saved(doc, SavePlan{});
  auto designs_only = made;
  // The same holds when the last write is a design: the kind is tested, not just the number of
  // writes.
  designs_only.writes.back().second = Saving{Saving::Design{design, {}}};
  saved(doc, designs_only);
  EXPECT_EQ(doc.assembly.undo, before.undo);
  EXPECT_EQ(doc.file, "/p/asm/Robot.asm");
  // An unreadable text falls back to the plan's assembly.
  std::get<Saving::Text>(made.writes.back().second.kind).text = "not an assembly";
  // Copied before the call, so the comparison does not depend on the plan afterwards.
  const auto state = made.assembly.state;
  saved(doc, made);
  EXPECT_EQ(doc.assembly.state, state);
  // The saved text is what was written, readable or not, since it is what the file now holds.
  EXPECT_EQ(doc.saved_text, "not an assembly");
  EXPECT_EQ(doc.folder, "/q");
}

TEST_F(SaveDocTest, SavedUnderReExpressesTheGivenAssembly) {
  place("a.part", design);
  const auto b = make_untitled("/untitled/Bracket.part", bracket);
  // A copy with a change of its own, so the result shows which of the two assemblies was
  // re-expressed.
  auto staged = doc.assembly;
  ASSERT_TRUE(staged.set_name("Staged"));
  // A plan that records nothing gives no assembly back, and the folder stays.
  EXPECT_FALSE(saved_under(doc, SavePlan{}, staged));
  EXPECT_EQ(doc.folder, "/p/asm");
  // The save is recorded for the document, and the staged copy is returned with its paths written
  // from /q, Bracket's rename included.
  const auto moved = saved_under(doc, plan("/q/Robot.asm", {{"/untitled/Bracket.part", "/q/Bracket.part"}}), staged);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->state.name, "Staged");
  for (const auto& each : moved->state.instances)
    EXPECT_EQ(each.source.path(), each.id == b ? "Bracket.part" : "../p/asm/a.part");
  EXPECT_EQ(doc.folder, "/q");
  // The staged name must not leak into the document, which keeps its own assembly.
  EXPECT_EQ(doc.assembly.state.name, "Robot");
}

TEST_F(SaveDocTest, APackTakesHeldDesignsFromTheLibrary) {
  place("a.part", design);
  const auto kept = boxes_design("Kept", 1);
  doc.hold_design_with("/p/asm/kept.part", kept, save_pictures("kept.png"));
  place("kept.part", kept);
  // The file on the disk differs from the held design, so the packed bytes show which of the two
  // was used.
  disk->put("/p/asm/kept.part", "PART 2\nan older file\n");
  // The folder /anywhere does not exist, and a pack does not ask for it: just the file name is
  // taken from the target.
  const auto pack = pack_set_of(doc, doc.assembly, "/anywhere/Robot.asm");
  EXPECT_EQ(pack.main, "Robot.asm");
  EXPECT_TRUE(pack.problems.empty());
  std::map<std::string, std::string> entries;
  // The entries are bytes; as text by name they can be compared without regard to their order.
  for (const auto& [name, bytes] : pack.entries) entries[name] = std::string(bytes.begin(), bytes.end());
  EXPECT_EQ(entries["a.part"], design.text(true));
  // The held design as it stands in memory, not the older file.
  EXPECT_EQ(entries["kept.part"], kept.text(true));
  // The assembly comes after the designs it places, as in a save plan.
  EXPECT_EQ(pack.entries.back().first, "Robot.asm");
  // Each source pairs the absolute path of a design with its name in the pack; the assembly itself
  // is not listed.
  EXPECT_EQ(pack.sources, (std::vector<std::pair<std::string, std::string>>{{"/p/asm/a.part", "a.part"},
                                                                            {"/p/asm/kept.part", "kept.part"}}));
}

}  // namespace
}  // namespace ombric_core::assembly_doc
