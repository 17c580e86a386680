// The agent's pictures and readings through the intake, on parts the kernel builds and pictures rendered
// off screen: shots (the answer, the PNG read back, options, pruning, -o), at (background, faces, sketch
// curves, stale pictures, pixel words), measure, section (areas against the block's sizes, offsets in mm and
// inches, the picture's planes) and markup (the send, its prompt and text, Esc, the markup command).
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/scene.hpp"
#include "support/agent_window.hpp"
#include "support/command.hpp"
#include "support/fe_files.hpp"
#include "support/gl.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/engine/shot.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/agent_see.hpp"
#include "tarnel_fe/state/markup.hpp"

namespace shell_agent_see_test {
namespace {

namespace agent = tarnel_fe::state::agent;
namespace fs = std::filesystem;
namespace markup = tarnel_fe::state::markup;
using agent::Reply;

// Splits at each newline and keeps empty pieces. The loop runs while `at <= text.size()`, so text
// ending in a newline gives a last empty entry and empty text gives one empty entry. For "a\nb",
// `at` goes 0, 2, 4 and stops past the size of 3. A test that counts rows therefore also notices a
// stray newline at the end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t nl = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// Builds the two-line form of a refusal without a newline at the end. Most callers compare the
// whole reply with it, so a change in the wording of either line shows up as a failure.
std::string refusal(const std::string& reason, const std::string& next) {
  return "refused: " + reason + "\nnext: " + next;
}

// A saved part design with the window's pictures going to its own shots folder.
struct Seen : agent_support::AgentWindow {
  // The feature ids as commands take them, "f" and the number. Both stay empty when nothing was
  // built or the batch failed.
  std::string sketch, block;
  // The default block is 60 × 40 × 10 mm, spanning x -30 to 30, y -20 to 20 and z 0 to 10. Points,
  // pixels and areas in the tests below are worked out from these numbers. `$1` stands for what
  // the batch's first line made, so a batch that begins with another command has to count on, as
  // the inch design does with `$2`.
  explicit Seen(std::vector<std::string> lines = {"part.sketch plane=Top",
                                                  "sketch.rectangle corner=-30,-20 width=60 mm height=40 mm",
                                                  "part.extrude profile=$1 depth=10 mm"}) {
    // The device and the folder are set before any command runs, because a shot draws with the
    // first and its answer names a path in the second, which `shots()` predicts.
    tarnel_fe::engine::shot::gpu::use(ombric_render::gltest::device());
    s.agent.shots = (dir.path / "shots").string();
    if (lines.empty()) return;
    lines.insert(lines.begin(), "do");
    const Reply made = call(lines);
    EXPECT_EQ(made.code, 0) << made.text;
    // A constructor can't use gtest's ASSERT macros, since they return a value-less result from a
    // function, so the failure is recorded above and the constructor leaves here. The size check
    // also keeps `size() - 2` below from wrapping round on a part with fewer than two features.
    if (made.code != 0 || part().state.features.size() < 2) return;
    const auto& features = part().state.features;
    // Counted from the end, as the sketch and the extrude are the last two features of the default
    // batch whatever stands before them.
    sketch = "f" + std::to_string(features[features.size() - 2].id);
    block = "f" + std::to_string(features.back().id);
  }
  std::string shots(const std::string& name) const { return (dir.path / "shots" / name).string(); }
  // Reads the revision at the moment of the call. An expected text about an older picture needs
  // the value saved before the design is edited.
  std::string rev() { return std::to_string(part().revision); }
};

TEST(AgentShot, TheAnswerNamesAPngOfThatSizeKeptForLater) {
  Seen w;
  const Reply first = w.call({"shot"});
  ASSERT_EQ(first.code, 0) << first.text;
  // With no options the picture is 512x384 and seen from iso. The answer holds the picture's id,
  // path, size, design name, revision and view, in that order, and is compared whole.
  EXPECT_EQ(first.text, "s1 " + w.shots("s1.png") + " 512x384 Bracket @" + w.rev() + " iso");
  // libpng and PIL both read it at that size.
  png_image image{};
  // libpng's simplified API refuses a `png_image` whose version isn't set, and needs the rest
  // zeroed, as `image{}` does. Beginning the read only takes in the header, which is enough for
  // the size. As the read is never finished, `png_image_free` has to release what it allocated.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, w.shots("s1.png").c_str())) << image.message;
  EXPECT_EQ(image.width, 512u);
  EXPECT_EQ(image.height, 384u);
  png_image_free(&image);
  // A second reader, so the file is judged by more than the library above. It needs python3 with
  // PIL at this path, and the path of the picture sits in single quotes inside the script. `print`
  // ends its line, hence the newline in the expected text.
  EXPECT_EQ(cadkernel::support::command_output("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                               w.shots("s1.png") + "'); print(im.size[0], im.size[1])\""),
            "512 384\n");
  ASSERT_EQ(w.s.agent.pictures.kept.size(), 1u);
  EXPECT_EQ(w.s.agent.pictures.kept[0].id, "s1");
  // The user's view is left as it was.
  EXPECT_FALSE(w.s.front_doc()->section);
}

TEST(AgentShot, OptionsReadOrRefused) {
  Seen w;
  const std::string size_next = "ombric shot --size 512x384";
  struct Case {
    std::vector<std::string> words;
    std::string answer;  // a refusal in full, else the answer's ending
  };
  // The limit of 1600 a side is inclusive: 1600 passes, 1601 and 0 don't. Numbers may carry a plus
  // sign, but the x must be lower case with no spaces around it. View names are lower case too.
  // When an option is given twice the first one counts: "top" then "Top" is answered with top,
  // while "Top" alone is refused. A sketch without a view is seen along its normal, and the list
  // after --hl may have a space after its comma.
  const std::vector<Case> cases = {
      {{"--size", "1600x1600"}, " 1600x1600 Bracket @" + w.rev() + " iso"},
      {{"--size", "+80x+60"}, " 80x60 Bracket @" + w.rev() + " iso"},
      {{"--size", "1601x10"}, refusal("--size 1601x10: width x height, up to 1600 a side", size_next)},
      {{"--size", "0x10"}, refusal("--size 0x10: width x height, up to 1600 a side", size_next)},
      {{"--size", "512X384"}, refusal("--size 512X384: width x height, up to 1600 a side", size_next)},
      {{"--size", "512 x 384"}, refusal("--size 512 x 384: width x height, up to 1600 a side", size_next)},
      {{"--size", "512"}, refusal("--size 512: width x height, up to 1600 a side", size_next)},
      {{"--size", "64x48", "--view", "normal"},
       refusal("--view normal looks at a sketch: add --sketch f4", "ombric shot --sketch f4")},
      {{"--size", "64x48", "--view", "Top"},
       refusal("--view Top: iso, front, back, top, bottom, left, right or current", "ombric shot --view iso")},
      {{"--size", "64x48", "--view", "top", "--view", "Top"}, " 64x48 Bracket @" + w.rev() + " top"},
      {{"--size", "64x48", "--view", "current"}, " 64x48 Bracket @" + w.rev() + " current"},
      {{"--size", "64x48", "--sketch", w.sketch}, " 64x48 Bracket @" + w.rev() + " normal"},
      {{"--sketch", "f99"}, refusal("--sketch f99: no sketch f99 on Bracket", "ombric tree")},
      {{"--sketch", w.block}, refusal("--sketch " + w.block + ": no sketch " + w.block + " on Bracket", "ombric tree")},
      {{"--size", "64x48", "--hl", w.block + ", Top"}, " 64x48 Bracket @" + w.rev() + " iso"},
  };
  for (const auto& [words, answer] : cases) {
    std::vector<std::string> call{"shot"};
    call.insert(call.end(), words.begin(), words.end());
    const Reply got = w.call(call);
    if (answer.starts_with("refused: ")) {
      EXPECT_EQ(got.text, answer) << words.back();
      EXPECT_EQ(got.code, 2);
    } else {
      EXPECT_TRUE(got.text.ends_with(answer)) << got.text;
      EXPECT_EQ(got.code, 0);
    }
  }
  // An id --hl can't resolve refuses the whole shot.
  const Reply lost = w.call({"shot", "--hl", w.block + ",r9"});
  // No find has run in this window, so there is no r9. The block's id in the same list is good,
  // yet no picture is made of it alone.
  EXPECT_EQ(lost.code, 2);
  EXPECT_TRUE(lost.text.ends_with("\nnext: ombric find, or ombric tree")) << lost.text;
  // The kept highlights are those named, in order.
  ASSERT_FALSE(w.s.agent.pictures.kept.empty());
  // The refused shot left no entry, so the last one kept is still the picture of the final table
  // row, whose --hl named the block and Top.
  EXPECT_EQ(w.s.agent.pictures.kept.back().view.highlighted.size(), 2u);
}

TEST(AgentShot, PruningDeletesOwnFilesButNeverOnesWrittenWithO) {
  Seen w;
  ASSERT_EQ(w.call({"shot", "--size", "8x8"}).code, 0);
  // Pruning removes the text file beside a picture together with it, so one is planted next to s1.
  std::ofstream(w.shots("s1.txt")) << "beside s1";
  const Reply kept = w.call({"shot", "--size", "8x8", "-o", "keep.png"});
  ASSERT_EQ(kept.code, 0) << kept.text;
  const std::string keep = (w.dir.path / "keep.png").string();
  // A relative name after -o ends up in the window's own folder, and the answer gives the full
  // path. The picture still takes the next number, s2.
  EXPECT_TRUE(kept.text.starts_with("s2 " + keep + " 8x8 ")) << kept.text;
  // -o never replaces a file: refused, the file as it was, the number used up.
  const auto before = fs::file_size(keep);
  EXPECT_EQ(w.call({"shot", "--size", "4x4", "-o", keep}).text,
            refusal("can't write " + keep + ": is there already", "ombric shot -o <a folder you can write>"));
  EXPECT_EQ(fs::file_size(keep), before);
  // This makes s4 to s52, 49 pictures. With s1 and s2 that is 51, one over the limit of 50. The
  // loop asserts each shot, because a single failure would shift which picture is pruned.
  for (int i = 4; i <= 52; ++i) ASSERT_EQ(w.call({"shot", "--size", "8x8"}).code, 0) << i;
  // 51 pictures kept (s3 was refused): s1 is the one too many.
  EXPECT_EQ(w.s.agent.pictures.kept.size(), 50u);
  EXPECT_EQ(w.s.agent.pictures.kept.front().id, "s2");
  EXPECT_FALSE(fs::exists(w.shots("s1.png")));
  EXPECT_FALSE(fs::exists(w.shots("s1.txt")));
  EXPECT_TRUE(fs::exists(w.shots("s4.png")));
  ASSERT_EQ(w.call({"shot", "--size", "8x8"}).code, 0);
  // s53 pushes out s2, and since s3 was never kept the oldest is now s4. Dropping s2 from the list
  // leaves keep.png on disk, because its place was chosen with -o.
  EXPECT_EQ(w.s.agent.pictures.kept.front().id, "s4");
  EXPECT_TRUE(fs::exists(keep));
}

TEST(AgentShot, TheNewestMarkupPictureOutlivesItsPruning) {
  agent_support::Folder dir;
  tarnel_fe::state::agent_see::Shots shots;
  // Writes a small file holding its own name and returns its path. These stand in for pictures, so
  // `Shots` is exercised here without drawing anything.
  const auto file = [&](const std::string& name) {
    std::ofstream((dir.path / name).string()) << name;
    return (dir.path / name).string();
  };
  // The count says which markup picture is the newest: 1 means m1. Its files are spared when its
  // entry is pruned.
  shots.markup_count = 1;
  shots.keep("m1", {}, file("m1.png"));
  file("m1.txt");
  shots.keep("s1", {}, file("s1.png"));
  // m1 and s1 to s50 are 51 entries, so m1 falls off the front of the list while its files stay.
  // An entry kept with `nullopt` has no file to delete. The next one, s51, pushes out s1, an
  // ordinary picture, and its file does go.
  for (int i = 2; i <= 50; ++i) shots.keep("s" + std::to_string(i), {}, std::nullopt);
  ASSERT_EQ(shots.kept.size(), 50u);
  EXPECT_EQ(shots.kept.front().id, "s1");
  EXPECT_TRUE(fs::exists(dir.path / "m1.png"));
  EXPECT_TRUE(fs::exists(dir.path / "m1.txt"));
  shots.keep("s51", {}, std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path / "s1.png"));
  EXPECT_EQ(shots.find("s1"), nullptr);
  ASSERT_NE(shots.find("s51"), nullptr);
}

TEST(AgentShot, NothingBuiltIsRefusedAndTheFallbackFolderIsOurs) {
  // The empty list must be passed. Leaving the argument out would run the default batch and build
  // the block.
  Seen w(std::vector<std::string>{});
  EXPECT_EQ(w.call({"shot"}).text, refusal("Bracket has nothing built to show yet", "ombric wait settled"));
  EXPECT_TRUE(w.s.agent.pictures.kept.empty());
  // Without the server's folder: $XDG_CACHE_HOME/OMBRIC/shots, closed to others even when it was open.
  const fs::path cache = w.dir.path / "cache";
  fs::create_directories(cache / "OMBRIC" / "shots");
  // Opened to everyone on purpose, so that the check of the permissions below proves that an
  // existing folder is closed and not only a new one.
  fs::permissions(cache / "OMBRIC" / "shots", fs::perms::all);
  const char* was = std::getenv("XDG_CACHE_HOME");
  // The value is copied because the pointer from `getenv` may no longer hold it once `setenv` has
  // run. The variable is put back before the assertions, since a failed ASSERT leaves the test at
  // once and later tests would otherwise see the changed folder.
  const std::string old = was != nullptr ? was : "";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const auto got = tarnel_fe::state::agent_see::folder("");
  if (was != nullptr) {
    ::setenv("XDG_CACHE_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (cache / "OMBRIC" / "shots").string());
  // The mask keeps just the read, write and execute bits for owner, group and others, so other
  // mode bits can't upset the comparison.
  EXPECT_EQ(fs::status(*got).permissions() & fs::perms::all, fs::perms::owner_all);
  // A link planted there is no folder of ours.
  fs::remove(cache / "OMBRIC" / "shots");
  // The link points to a folder that exists and can be written, so the refusal can only come from
  // its being a link.
  fs::create_directory_symlink("/tmp", cache / "OMBRIC" / "shots");
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const auto planted = tarnel_fe::state::agent_see::folder("");
  if (was != nullptr) {
    ::setenv("XDG_CACHE_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
  EXPECT_FALSE(planted);
}

TEST(AgentAt, BackgroundFacesCurvesAndAStalePicture) {
  Seen w;
  ASSERT_EQ(w.call({"shot", "--view", "top", "--size", "160x120"}).code, 0);
  EXPECT_EQ(w.call({"at", "s1", "0,0"}).text, "nothing");
  // In the 160x120 view from above, 80,60 is the centre and falls on the block's top face. Naming
  // that face gives it r1. Asking again must return the same text, so the same face isn't given a
  // second id.
  const Reply face = w.call({"at", "s1", "80,60"});
  ASSERT_EQ(face.code, 0);
  EXPECT_TRUE(face.text.starts_with("r1 face ")) << face.text;
  const std::string at_pixel = w.call({"at", "s1", "80,60"}).text;
  EXPECT_EQ(at_pixel, face.text);
  for (const std::string word : {" 80 , 60 ", "+80,+60"}) EXPECT_EQ(w.call({"at", "s1", word}).text, face.text) << word;
  EXPECT_EQ(w.call({"at", "s1", "80,60", "more", "words"}).text, face.text);
  // Pixels count from 0, which makes 159,119 the last one of a 160x120 picture. The table below
  // has 160,0 and 0,120 as the first ones outside.
  EXPECT_EQ(w.call({"at", "s1", "159,119"}).code, 0);
  // A word starting with "-" is an option, so no pixel was given.
  EXPECT_EQ(w.call({"at", "s1", "-1,5"}).text, refusal("at needs a shot and a pixel", "ombric at s4 120,88"));
  // "1,-5" starts with a digit, so unlike "-1,5" it isn't taken for an option. It is read as a
  // pixel and refused as one.
  for (const std::string word : {"120;88", "120,", "1,-5", "120.5,88", "160,0", "0,120"})
    EXPECT_EQ(w.call({"at", "s1", word}).text,
              refusal(word + ": x,y inside the 160x120 shot", "ombric at s4 120,88"))
        << word;
  EXPECT_EQ(w.call({"at", "s1"}).text, refusal("at needs a shot and a pixel", "ombric at s4 120,88"));
  EXPECT_EQ(w.call({"at", "s9", "1,1"}).text, refusal("no shot s9 kept", "ombric shot"));
  // A curve of the labelled sketch wins over the face behind it: the rectangle's edge at y = -20.
  ASSERT_EQ(w.call({"shot", "--sketch", w.sketch, "--size", "160x120"}).code, 0);
  const auto& kept = w.s.agent.pictures.kept.back().view;
  // The middle of the rectangle's lower edge, x = 0 and y = -20 on the sketch's plane z = 0, is
  // turned into a pixel with the camera stored with the picture. The pixel is thus right for
  // whatever framing the shot chose.
  const auto px = kept.camera.project({0.0, -20.0, 0.0});
  const std::string pixel = std::to_string(int(px.x)) + "," + std::to_string(int(px.y));
  const Reply curve = w.call({"at", "s2", pixel});
  EXPECT_TRUE(curve.text.starts_with(w.sketch + ".e")) << curve.text;
  EXPECT_NE(curve.text.find(" line "), std::string::npos) << curve.text;
  // After a change the same pixel names the same face, and says the picture is older.
  const std::string shot_rev = w.rev();
  ASSERT_EQ(w.call({"do", "feature.edit id=" + w.block + " depth=12 mm"}).code, 0);
  EXPECT_EQ(w.call({"at", "s1", "80,60"}).text,
            face.text + " (shot is @" + shot_rev + ", design is @" + w.rev() + ")");
}

TEST(AgentMeasure, FaceReadoutsAndRefusals) {
  Seen w({"part.sketch plane=Top", "sketch.rectangle corner=0,0 width=20 mm height=30 mm",
          "part.extrude profile=$1 depth=5 mm"});
  // The measure command takes r ids, and they exist once a find has named something. The two caps
  // of the extrusion become r1 and r2, each 20 × 30 = 600 mm², and they lie 5 mm apart.
  ASSERT_EQ(w.call({"find", "cap"}).code, 0);
  const Reply one = w.call({"measure", "r1"});
  ASSERT_EQ(one.code, 0) << one.text;
  const auto rows = lines_of(one.text);
  EXPECT_NE(std::ranges::find(rows, "Area: 600 mm\u00b2"), rows.end()) << one.text;
  // The number may carry a plus sign, so "r+2" is r2.
  const Reply two = w.call({"measure", "r1", "r+2"});
  ASSERT_EQ(two.code, 0) << two.text;
  EXPECT_NE(two.text.find("5 mm"), std::string::npos) << two.text;
  const std::string count = refusal("measure takes one id or two (r ids from find)", "ombric measure r3 r7");
  EXPECT_EQ(w.call({"measure"}).text, count);
  // The count is checked before the ids: r0 would be refused by itself, but three words are
  // answered with the refusal about the count.
  EXPECT_EQ(w.call({"measure", "r1", "r2", "r0"}).text, count);
  // Ids start at 1, so r0 names nothing. The others are an r with no number, ids of other kinds,
  // r3 beyond the two that find gave, and a number too large for 64 bits, which must not wrap
  // round to a valid id.
  for (const std::string word : {"r0", "r", "f3", "b2.0", "r3", "r99999999999999999999"})
    EXPECT_EQ(w.call({"measure", "r1", word}).text,
              refusal(word + ": measure takes r ids", "ombric find <words> (or find --of c2 on an assembly)"))
        << word;
}

TEST(AgentSection, AreasOfTheBlockOffsetsAndThePicture) {
  Seen w;
  const auto cut = [&](std::vector<std::string> words) {
    words.insert(words.begin(), "section");
    return w.call(words);
  };
  // An offset of 5 lies halfway up the 10 mm block. The answer has a row for the one body cut, the
  // total, and then the picture's line.
  const Reply top = cut({"Top", "--offset", "5", "--size", "64x48"});
  ASSERT_EQ(top.code, 0) << top.text;
  const auto lines = lines_of(top.text);
  ASSERT_EQ(lines.size(), 3u) << top.text;
  EXPECT_TRUE(lines[0].starts_with("b")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(": 2400 mm2")) << lines[0];
  EXPECT_EQ(lines[1], "total 2400 mm2 at Top + 5 mm");
  EXPECT_TRUE(lines[2].starts_with("s1 ") && lines[2].find(" 64x48 Bracket @") != std::string::npos) << lines[2];
  // The cut areas are the block's sizes across each plane: 60 × 40, 60 × 10, 40 × 10.
  struct Case {
    std::vector<std::string> words;
    std::string total;
  };
  // An offset of 9.5 is still within the height of 10, while 20 is above the block. A cut that
  // meets nothing is no refusal: it is answered with code 0 and a picture. The total leaves out an
  // offset of zero, keeps the sign of a negative one and gives other units in millimetres, so 1 cm
  // reads as 10 mm.
  for (const auto& [words, total] : std::vector<Case>{
           {{"Top", "--offset", "9.5"}, "total 2400 mm2 at Top + 9.5 mm"},
           {{"Front", "--offset", "0"}, "total 600 mm2 at Front"},
           {{"Front", "--offset", "-19 mm"}, "total 600 mm2 at Front + -19 mm"},
           {{"Right"}, "total 400 mm2 at Right"},
           {{"Right", "--offset", "1 cm"}, "total 400 mm2 at Right + 10 mm"},
           {{"Top", "--offset", "20"}, "the plane cuts nothing"},
       }) {
    std::vector<std::string> call = words;
    call.insert(call.end(), {"--size", "16x12"});
    const Reply got = cut(call);
    ASSERT_EQ(got.code, 0) << got.text;
    const auto got_lines = lines_of(got.text);
    ASSERT_GE(got_lines.size(), 2u);
    // Taken from the end, because the number of body rows before it depends on what is cut. The
    // picture's line is last and the total stands just before it.
    EXPECT_EQ(got_lines[got_lines.size() - 2], total) << got.text;
    EXPECT_TRUE(got_lines.back().starts_with("s")) << got.text;
  }
  // A picture that can't be made leaves its refusal's first line.
  const auto refused = lines_of(cut({"Top", "--offset", "5", "--size", "0x0"}).text);
  // The areas don't need the picture, so the section still answers with them. Just the reason
  // takes the picture's place; the refusal's "next" line is left off.
  EXPECT_EQ(refused.back(), "refused: --size 0x0: width x height, up to 1600 a side");
  // --quarter adds the plane along X for a cut across Z.
  ASSERT_EQ(cut({"Top", "--offset", "5", "--quarter", "--size", "16x12"}).code, 0);
  const auto& planes = w.s.agent.pictures.kept.back().view.sections;
  ASSERT_EQ(planes.size(), 2u);
  // A plane is kept as its normal and a constant, with points on it giving zero. For Top + 5 mm
  // that is z - 5 = 0, so the constant is the offset with its sign turned. The quarter's plane is
  // x = 0.
  EXPECT_EQ(planes[0], (std::array<double, 4>{0, 0, 1, -5}));
  EXPECT_EQ(planes[1], (std::array<double, 4>{1, 0, 0, 0}));
  const std::string example = "ombric section Top --offset 10 mm";
  EXPECT_EQ(cut({}).text, refusal("section needs a plane: Top, Front, Right or a flat face r7", example));
  EXPECT_EQ(cut({"top"}).text, refusal("top: a section is cut by Top, Front, Right or a flat face", "ombric section Top"));
  // What stands between the start and the end is the number reader's own explanation, so only the
  // two ends are checked.
  const Reply ten = cut({"Top", "--offset", "ten"});
  EXPECT_EQ(ten.code, 2);
  EXPECT_TRUE(ten.text.starts_with("refused: --offset ten: ")) << ten.text;
  EXPECT_TRUE(ten.text.ends_with("\nnext: " + example)) << ten.text;
  // A flat face by its r id; nothing of the user's view changed.
  ASSERT_EQ(w.call({"find", "cap"}).code, 0);
  // Going 5 mm back from a cap of the 10 mm block lands in its middle, so the area is 60 × 40
  // again. Only the first 15 characters are compared, which leaves open how the face is named
  // after them.
  EXPECT_EQ(lines_of(cut({"r1", "--offset", "-5", "--size", "16x12"}).text)[1].substr(0, 15), "total 2400 mm2 ");
  EXPECT_FALSE(w.s.front_doc()->section);
}

TEST(AgentSection, AnInchDesignsOffsetIsReadInInchesAndWrittenInMillimetres) {
  Seen w({"design.units units=in", "part.sketch plane=Top", "sketch.rectangle corner=-1,-0.5 width=2 height=1",
          "part.extrude profile=$2 depth=1"});
  // The offset of 0.5 in is 12.7 mm, half of the 1 in depth, so the plane cuts the block. Reading
  // it as 0.5 mm would cut the same area, which is why the offset in the text is checked as well.
  const auto lines = lines_of(w.call({"section", "Top", "--offset", "0.5", "--size", "16x12"}).text);
  ASSERT_EQ(lines.size(), 3u);
  // 2 in × 1 in = 2 × 25.4² mm².
  EXPECT_EQ(lines[1], "total 1290.32 mm2 at Top + 12.7 mm");
}

TEST(AgentShot, AnAssemblyPictureAndThePlacedPartUnderAPixel) {
  namespace asm_ = tarnel_fe::engine::asm_;
  using cadkernel::math::Vec3;
  Seen w(std::vector<std::string>{});
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  const auto id = w.s.tabs.back().id;
  auto engine = std::make_shared<asm_::AsmDoc>(asm_::AsmDoc::new_(w.dir.path.string(), "Gearbox"));
  w.s.assemblies[id] = engine;
  w.s.files.saved[id] = tarnel_fe::state::files::Saved{};
  w.s.files.saved[id].path = (w.dir.path / "gearbox.asm").string();
  const std::vector<std::string> on{"-d", "Gearbox"};
  // Puts `-d Gearbox` right after the command's name, so every command goes to the assembly and
  // not to the part the window was made with. The list must hold at least that name.
  const auto call = [&](std::vector<std::string> words) {
    words.insert(words.begin() + 1, on.begin(), on.end());
    return w.call(words);
  };
  const Reply none = call({"shot"});
  // This refusal uses up no number: the first picture that succeeds below is s1. That differs from
  // a refused -o, which does.
  EXPECT_EQ(none.text, refusal("Gearbox has nothing built to show yet", "ombric wait settled")) << w.s.agent.pictures.shot_count;
  // One 10 mm box placed as c4 "Base".
  auto box = cadkernel::ops::primitives::make_box(Vec3{0, 0, 0}, Vec3{10, 10, 10});
  ASSERT_TRUE(box);
  auto p = ombric_part::part::Part::from_bodies("Box", {*box});
  p.rebuild();
  auto mesh = p.display_mesh_with(cadkernel::control::Control{}, ombric_core::scene::NORMAL_TOLERANCE);
  ASSERT_TRUE(mesh);
  ombric_core::assembly_doc::AssemblyScene scene;
  scene.meshes.push_back(ombric_core::scene::Scene::from_mesh_at(std::move(*mesh), std::nullopt));
  scene.face_coloured.push_back(false);
  ombric_core::assembly_doc::Item item;
  item.path = {4};
  // The matrix is written column by column, with the move in its last four values. Moving by the
  // mesh's own origin puts the box where `bounds` says it is, 0 to 10 on each axis.
  const Vec3 t = scene.meshes.front().origin;
  item.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1};
  scene.items.push_back(item);
  scene.bounds = cadkernel::math::BBox{Vec3{0, 0, 0}, Vec3{10, 10, 10}};
  scene.centre = Vec3{5, 5, 5};
  // Half the diagonal of the 10 mm cube, √(5² + 5² + 5²), about 8.66, so a sphere around the
  // centre holds the whole box.
  scene.radius = std::sqrt(75.0);
  engine->scene = std::make_shared<const ombric_core::assembly_doc::AssemblyScene>(std::move(scene));
  asm_::PartFact base;
  // The id and path match the scene item's path {4}. The pixel finds the item, and this entry
  // supplies the "c4 Base" of the answer.
  base.id = 4, base.path = {4}, base.label = "Base", base.name = "Base";
  engine->facts.parts = {base};
  const Reply shot = call({"shot", "--view", "top"});
  ASSERT_EQ(shot.code, 0) << shot.text;
  EXPECT_TRUE(shot.text.starts_with("s1 " + w.shots("s1.png") + " 512x384 Gearbox @")) << shot.text;
  EXPECT_TRUE(shot.text.ends_with(" top")) << shot.text;
  EXPECT_EQ(call({"at", "s1", "256,192"}).text, "c4 Base");
  EXPECT_EQ(call({"at", "s1", "0,0"}).text, "nothing");
  for (const std::string view : {"current", "normal"})
    EXPECT_EQ(call({"shot", "--view", view}).text,
              refusal("--view " + view + ": iso, front, back, top, bottom, left or right", "ombric shot --view iso"));
}

TEST(AgentMarkup, WordsAndThePrompt) {
  using markup::MarkTool;
  // The second argument is what the mark is on, or where an arrow ends. The third is where an
  // arrow starts, and the cloud ignores it. A missing id is written as "nothing".
  EXPECT_EQ(markup::mark_words(MarkTool::Pen, "r3", std::nullopt), "pen over r3");
  EXPECT_EQ(markup::mark_words(MarkTool::Cloud, "r3", "r9"), "cloud around r3");
  EXPECT_EQ(markup::mark_words(MarkTool::Arrow, "r3", "r2"), "arrow from r2 to r3");
  EXPECT_EQ(markup::mark_words(MarkTool::Arrow, std::nullopt, "r2"), "arrow from r2 to nothing");
  EXPECT_EQ(markup::mark_words(MarkTool::Pen, std::nullopt, std::nullopt), "pen over nothing");
  // Just the first word of a pick, its id, goes into the prompt. Empty lists leave out their part
  // with its dot, and the closing space separates the prompt from what the user types next.
  const std::vector<std::string> picks{"r2 Top face of Base"}, marks{"pen over r3"}, none;
  EXPECT_EQ(markup::prompt("/s/4242/m1.png", picks, marks, "Enclosure d1"),
            "[looking at /s/4242/m1.png \u00b7 selected: r2 \u00b7 marked: pen over r3 \u00b7 design Enclosure d1] ");
  EXPECT_EQ(markup::prompt("/m1.png", none, none, "Enclosure d1"), "[looking at /m1.png \u00b7 design Enclosure d1] ");
  // A name can't end the terminal's bracketed paste early, nor carry any other control character.
  const std::string pasted = markup::prompt("/m1.png", none, none, "Evil\x1b[201~\r\n d1");
  EXPECT_EQ(pasted.find('\x1b'), std::string::npos);
  EXPECT_EQ(pasted.find('\r'), std::string::npos);
  EXPECT_EQ(pasted.find('\n'), std::string::npos);
}

TEST(AgentMarkup, TheSendRendersTheUsersViewWithItsMarks) {
  Seen w;
  EXPECT_EQ(w.call({"markup"}).text, "nothing sent: the user sends a picture with Send to Agent (Cmd-L)");
  auto* doc = w.s.front_doc();
  ASSERT_NE(doc, nullptr);
  doc->camera = tarnel_fe::viewport::nav::Camera::home({{-30, -20, 0}, {30, 20, 10}}, 1.5f);
  ASSERT_EQ(w.call({"find", "cap"}).code, 0);
  // The find above named the caps, and the first name it gave is r1. Selecting that same item is
  // what makes the text and the prompt say "selected r1".
  doc->selection = {w.s.agent.minted[w.id][0]};
  // A pen over the top face's middle, an arrow from there into the background.
  doc->markup.tool = markup::MarkTool::Pen;
  doc->markup.strokes = {{{{-5, 0, 10}, {5, 0, 10}}, markup::MarkTool::Pen},
                         {{{0, 0, 10}, {0, 0, 500}}, markup::MarkTool::Arrow}};
  // Sizes from the view's: the longer side 1024 pixels, enlarged at most twice; unknown gives 1024 × 768.
  struct Size {
    std::array<float, 2> view;
    std::string pixels;
  };
  // 1200 wide shrinks to 1024, and 800 × 1024 / 1200 = 682.67 rounds to 683. 300 wide would need a
  // factor of 3.41 to reach 1024, so the cap of two gives 600x400.
  const std::vector<Size> sizes = {{{1200, 800}, "1024x683"}, {{300, 200}, "600x400"}, {{0, 0}, "1024x768"}};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    doc = w.s.front_doc();
    doc->view_size = sizes[i].view;
    const auto strokes = doc->markup.strokes;
    const auto sent = w.s.markup_send();
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->second, w.id);
    // Sent pictures are counted separately from shots, as m1, m2 and m3.
    const std::string id = "m" + std::to_string(i + 1);
    const auto text = lines_of(w.call({"markup"}).text);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], id + " " + w.shots(id + ".png") + " " + sizes[i].pixels + " Bracket d" + w.id.slot() +
                           " as the user sees it");
    EXPECT_TRUE(fs::exists(w.shots(id + ".png")));
    EXPECT_TRUE(fs::exists(w.shots(id + ".txt")));
    if (i == 0) {
      // The pen's mark and the arrow's tail are the top face; the arrow's head is on nothing.
      const std::string top = text[2].substr(std::string("mark 1 pen over ").size());
      const std::string top_id = top.substr(0, top.find(' '));
      EXPECT_EQ(text[1].substr(0, 12), "selected r1 ");
      EXPECT_EQ(text[3], "mark 2 arrow from " + top + " to nothing");
      EXPECT_EQ(sent->first, "[looking at " + w.shots("m1.png") + " \u00b7 selected: r1 \u00b7 marked: pen over " +
                                 top_id + ", arrow from " + top_id + " to nothing \u00b7 design Bracket d" +
                                 w.id.slot() + "] ");
      // The pixel under the pen's mark, asked again through at, is the same face.
      const auto& kept = w.s.agent.pictures.kept.back().view;
      const auto px = kept.camera.project({0, 0, 10});
      // The length compared is the id and the six characters of " face ", leaving the face's
      // details open.
      EXPECT_EQ(w.call({"at", id, std::to_string(int(px.x)) + "," + std::to_string(int(px.y))}).text.substr(0, top_id.size() + 6),
                top_id + " face ");
    }
    // A sent view clears its marks and leaves markup; the next round draws them again.
    w.s.markup_sent();
    EXPECT_TRUE(w.s.front_doc()->markup.strokes.empty());
    EXPECT_FALSE(w.s.front_doc()->markup.tool);
    // The tool isn't set again, so the later rounds also show that the marks are sent with no tool
    // in hand. Each stroke carries its own.
    w.s.front_doc()->markup.strokes = strokes;
  }
}

TEST(AgentMarkup, EscAndSendsThatCantBeMade) {
  Seen w;
  auto* doc = w.s.front_doc();
  doc->markup.tool = markup::MarkTool::Cloud;
  doc->markup.strokes = {{{{0, 0, 10}}, markup::MarkTool::Cloud}};
  // Esc goes back one step at a time: the first clears the strokes and keeps the tool, the second
  // puts the tool down, and the third finds nothing to do and returns false.
  EXPECT_TRUE(w.s.markup_esc());
  EXPECT_TRUE(doc->markup.strokes.empty());
  EXPECT_EQ(doc->markup.tool, markup::MarkTool::Cloud);
  EXPECT_TRUE(w.s.markup_esc());
  EXPECT_FALSE(doc->markup.tool);
  EXPECT_FALSE(w.s.markup_esc());
  // A design with no file: the marks stay for another try.
  doc->markup.strokes = {{{{0, 0, 10}}, markup::MarkTool::Pen}};
  w.s.files.record(w.id)->path.reset();
  const auto sent = w.s.markup_send();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Save the part to get started");
  EXPECT_EQ(doc->markup.strokes.size(), 1u);
  // A send that fails early takes no number, so the next good one is still m1.
  EXPECT_EQ(w.s.agent.pictures.markup_count, 0u);
}

TEST(AgentMarkup, SendToAgentTypesThePromptIntoTheAgentsSessionAndClearsTheMarks) {
  Seen w;
  tarnel_fe::platform::agent::reset();
  tarnel_fe::support::EnvScope env;
  // A plain shell with its home in the test's folder. `ENV` is unset because an interactive sh
  // reads the file it names, and the user's own start-up files could change what appears on the
  // screen.
  env.set("SHELL", "/bin/sh");
  env.set("HOME", w.dir.path.c_str());
  env.set("ENV", nullptr);
  w.s.labs = true;
  // The program's own seams.
  const auto program = tarnel_fe::app::program_seams();
  w.s.seams.agent.markup_send = program.agent.markup_send;
  w.s.seams.agent.markup_sent = program.agent.markup_sent;
  namespace st = tarnel_fe::state::terminal;
  tarnel_fe::terminal::Gui gui;
  // Tries up to 500 times with 20 ms between, about ten seconds, because the shell runs as a
  // process of its own. Each turn also moves the program's clock on by 0.1 s, since `now` doesn't
  // advance by itself here, and polls the terminal so that its output arrives.
  const auto until = [&](auto pred) {
    for (int i = 0; i < 500 && !pred(); ++i) {
      w.s.now += 0.1;
      tarnel_fe::terminal::poll(gui, w.s);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
  };
  tarnel_fe::terminal::run(w.s, st::New{});
  ASSERT_TRUE(until([&] { return w.s.terms.sessions.size() == 1 && w.s.terms.sessions[0].live.has_value(); }));
  // No agent runs in the session. Setting the name marks the plain shell as the agent's session,
  // and the shell's echo of the typed prompt is what `screen` then looks for.
  w.s.terms.sessions[0].agent = "Claude";
  auto* doc = w.s.front_doc();
  doc->camera = tarnel_fe::viewport::nav::Camera::home({{-30, -20, 0}, {30, 20, 10}}, 1.5f);
  doc->view_size = {600, 400};
  doc->markup.tool = markup::MarkTool::Pen;
  doc->markup.strokes = {{{{-5, 0, 10}, {5, 0, 10}}, markup::MarkTool::Pen}};
  tarnel_fe::terminal::run(w.s, st::Send{});
  // Joins the rows, from the oldest line scrolled away to the last on screen, without line breaks,
  // so a path that wraps over two rows is still found. Characters outside printable ASCII are
  // dropped, which is why the text searched for ends before the prompt's first middle dot. The
  // lock is held while the cells are read, as the terminal is shared.
  const auto screen = [&] {
    const auto& live = *w.s.terms.sessions[0].live;
    const std::lock_guard lock(live.term->mutex);
    const auto& term = live.term->term;
    std::string out;
    for (int line = -term.history(); line < term.lines(); ++line) {
      for (int col = 0; col < term.cols(); ++col) {
        const auto c = term.cell(line, col);
        if (c.ch < 0x80 && c.ch >= 0x20) out += static_cast<char>(c.ch);
      }
    }
    return out;
  };
  EXPECT_TRUE(until([&] { return screen().find("[looking at " + w.shots("m1.png")) != std::string::npos; })) << screen();
  EXPECT_TRUE(fs::exists(w.shots("m1.png")));
  EXPECT_TRUE(w.s.front_doc()->markup.strokes.empty());
  EXPECT_FALSE(w.s.front_doc()->markup.tool);
  EXPECT_EQ(w.s.agent_target(w.s.terms.sessions[0].id), w.id);
  tarnel_fe::terminal::run(w.s, st::Close{0});
}

}  // namespace
}  // namespace shell_agent_see_test
