// Packs: entry names, designs packed once, sub-assemblies packed with their designs, files that are not
// designs left out, and the archive read back by Python's zipfile.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <fmt/format.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using files::Bytes;
using model::Source;

Bytes pack_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string pack_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Files by absolute path; every read is counted.
struct PackDisk {
  std::map<std::string, Bytes> files;
  std::map<std::string, int> reads;
  files::ReadFn reader() {
    return [this](const std::string& path) -> std::expected<Bytes, std::string> {
      ++reads[path];
      const auto at = files.find(path);
      if (at == files.end()) return std::unexpected(std::string("No such file or directory"));
      return at->second;
    };
  }
};

std::string pack_part_text() {
  static const std::string text = ombric_part::part::Part::new_().design_text();
  return text;
}

Assembly pack_assembly(std::initializer_list<std::pair<std::string, bool>> designs) {
  Assembly a = Assembly::new_();
  std::uint32_t ordinal = 0;
  for (const auto& [path, sub] : designs) {
    model::Instance i;
    i.id = a.next++;
    i.ordinal = ++ordinal;
    i.source = sub ? Source(Source::Sub{"s", path, false}) : Source(Source::part("d", path));
    a.last_paths[i.id] = "/somewhere/" + path;
    a.state.instances.push_back(std::move(i));
  }
  return a;
}

std::vector<std::string> entry_names(const files::Pack& p) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : p.entries) out.push_back(name);
  return out;
}

Assembly entry_assembly(const files::Pack& p, std::string_view name) {
  for (const auto& [entry, bytes] : p.entries)
    if (entry == name) {
      auto read = Assembly::from_text(pack_text(bytes));
      EXPECT_TRUE(read) << read.error();
      return read ? *read : Assembly{};
    }
  ADD_FAILURE() << "no entry " << name;
  return {};
}

TEST(Packs, OnePartThenTheAssembly) {
  ASSERT_TRUE(ombric_part::part::Part::from_text(pack_part_text()));
  PackDisk disk;
  disk.files["/p/parts/bracket.part"] = pack_bytes(pack_part_text());
  const auto a = pack_assembly({{"parts/bracket.part", false}});
  const auto pack = files::pack_with(a, "/p/Main.asm", {}, disk.reader());
  EXPECT_EQ(entry_names(pack), (std::vector<std::string>{"bracket.part", "Main.asm"}));
  EXPECT_EQ(pack.main, "Main.asm");
  EXPECT_EQ(pack.sources, (std::vector<std::pair<std::string, std::string>>{{"/p/parts/bracket.part", "bracket.part"}}));
  EXPECT_TRUE(pack.problems.empty());
  EXPECT_EQ(pack.entries[0].second, disk.files["/p/parts/bracket.part"]);
  const auto packed = entry_assembly(pack, "Main.asm");
  EXPECT_EQ(packed.state.instances.at(0).source.path(), "bracket.part");
  EXPECT_TRUE(packed.last_paths.empty());  // last paths stay out of packs
  EXPECT_EQ(packed.state.id, a.state.id);
}

TEST(Packs, EntryNamesAndDesignsPackedOnce) {
  PackDisk disk;
  for (const auto* path : {"/p/a/bracket.part", "/p/b/bracket.part", "/p/Plate", "/p/.keep.part"})
    disk.files[path] = pack_bytes(pack_part_text());
  const auto a = pack_assembly({{"a/bracket.part", false},
                                {"b/bracket.part", false},
                                {"./b/../a/bracket.part", false},  // the first file again
                                {"Plate", false},
                                {"/p/.keep.part", false}});
  const auto pack = files::pack_with(a, "/p/Main.asm", {}, disk.reader());
  EXPECT_EQ(entry_names(pack),
            (std::vector<std::string>{"bracket.part", "bracket_2.part", "Plate", ".keep.part", "Main.asm"}));
  EXPECT_EQ(disk.reads["/p/a/bracket.part"], 1);
  const auto packed = entry_assembly(pack, "Main.asm");
  std::vector<std::string> paths;
  for (const auto& i : packed.state.instances) paths.push_back(i.source.path());
  EXPECT_EQ(paths, (std::vector<std::string>{"bracket.part", "bracket_2.part", "bracket.part", "Plate", ".keep.part"}));

  // Prefix and suffix go around the stem; the counter after the suffix.
  const auto dressed = files::pack_with(a, "/p/Main.asm", {"x-", "-y"}, disk.reader());
  EXPECT_EQ(entry_names(dressed), (std::vector<std::string>{"x-bracket-y.part", "x-bracket-y_2.part", "x-Plate-y",
                                                            "x-.keep-y.part", "x-Main-y.asm"}));
  // A design named like the main assembly takes the next free name.
  PackDisk same;
  same.files["/q/Main.asm"] = pack_bytes(pack_part_text());
  const auto clash = files::pack_with(pack_assembly({{"/q/Main.asm", false}}), "/p/Main.asm", {}, same.reader());
  EXPECT_EQ(entry_names(clash), (std::vector<std::string>{"Main_2.asm", "Main.asm"}));
}

// A received assembly may name any file: only designs go into the pack, anything else stays where it is,
// named in the problems, its bytes not packed.
TEST(Packs, FilesThatAreNotDesignsStayOut) {
  PackDisk disk;
  disk.files["/home/u/.ssh/id_ed25519"] = pack_bytes("-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  disk.files["/p/notes.asm"] = pack_bytes("PASSWORD=hunter2\n");
  disk.files["/p/bracket.part"] = pack_bytes(pack_part_text());
  const auto a = pack_assembly({{"../home/u/.ssh/id_ed25519", false},
                                {"notes.asm", true},
                                {"gone.part", false},
                                {"bracket.part", false},
                                {"/home/u/.ssh/id_ed25519", false}});
  const auto pack = files::pack_with(a, "/p/Main.asm", {}, disk.reader());
  EXPECT_EQ(entry_names(pack), (std::vector<std::string>{"bracket.part", "Main.asm"}));
  ASSERT_EQ(pack.problems.size(), 3u);
  EXPECT_EQ(pack.problems[0].first, "/home/u/.ssh/id_ed25519");
  EXPECT_TRUE(pack.problems[0].second.starts_with("not a design: ")) << pack.problems[0].second;
  const auto not_assembly = Assembly::from_text("PASSWORD=hunter2\n");
  ASSERT_FALSE(not_assembly);
  EXPECT_EQ(pack.problems[1], (std::pair<std::string, std::string>{"/p/notes.asm", "not an assembly: " + not_assembly.error()}));
  EXPECT_EQ(pack.problems[2], (std::pair<std::string, std::string>{"/p/gone.part", "No such file or directory"}));
  EXPECT_EQ(disk.reads["/home/u/.ssh/id_ed25519"], 1);  // refused once, not read again
  for (const auto& [name, bytes] : pack.entries) {
    EXPECT_EQ(pack_text(bytes).find("secret"), std::string::npos) << name;
    EXPECT_EQ(pack_text(bytes).find("hunter2"), std::string::npos) << name;
  }
  const auto packed = entry_assembly(pack, "Main.asm");
  std::vector<std::string> paths;
  for (const auto& i : packed.state.instances) paths.push_back(i.source.path());
  EXPECT_EQ(paths, (std::vector<std::string>{"../home/u/.ssh/id_ed25519", "notes.asm", "gone.part", "bracket.part",
                                             "/home/u/.ssh/id_ed25519"}));
}

// Reference pictures travel after the part text: such a design is packed with its bytes unchanged, while a
// file that only looks like a picture line stays out.
TEST(Packs, DesignsWithPicturesPackedByteForByte) {
  const std::string pictured = pack_part_text() + "OMB picture.my photo.png iVBORw0KGgo=\nOMB picture.b Qg==\r\n";
  ASSERT_FALSE(ombric_part::part::Part::from_text(pictured));
  PackDisk disk;
  disk.files["/p/bracket.part"] = pack_bytes(pictured);
  disk.files["/p/secret.part"] = pack_bytes("OMB picture.key c2VjcmV0\n");
  disk.files["/p/mixed.part"] = pack_bytes("TOKEN=abc\n" + pictured);
  const auto a = pack_assembly({{"bracket.part", false}, {"secret.part", false}, {"mixed.part", false}});
  const auto pack = files::pack_with(a, "/p/Main.asm", {}, disk.reader());
  EXPECT_EQ(entry_names(pack), (std::vector<std::string>{"bracket.part", "Main.asm"}));
  EXPECT_EQ(pack.entries.at(0).second, disk.files["/p/bracket.part"]);
  ASSERT_EQ(pack.problems.size(), 2u);
  EXPECT_EQ(pack.problems[0].first, "/p/secret.part");
  EXPECT_EQ(pack.problems[1].first, "/p/mixed.part");
  for (const auto& [path, why] : pack.problems) EXPECT_TRUE(why.starts_with("not a design: ")) << path << ": " << why;
  const auto packed = entry_assembly(pack, "Main.asm");
  EXPECT_EQ(packed.state.instances.at(0).source.path(), "bracket.part");
  EXPECT_EQ(packed.state.instances.at(1).source.path(), "secret.part");
}

TEST(Packs, SubAssembliesPackedWithTheirDesigns) {
  PackDisk disk;
  disk.files["/p/bracket.part"] = pack_bytes(pack_part_text());
  disk.files["/p/sub/bolt.part"] = pack_bytes(pack_part_text());
  // The sub-assembly places the main's bracket, its own bolt and itself.
  const auto sub = pack_assembly({{"../bracket.part", false}, {"bolt.part", false}, {"Arm.asm", true}});
  disk.files["/p/sub/Arm.asm"] = pack_bytes(sub.to_text());
  const auto a = pack_assembly({{"bracket.part", false}, {"sub/Arm.asm", true}});
  const auto pack = files::pack_with(a, "/p/Main.asm", {}, disk.reader());
  EXPECT_TRUE(pack.problems.empty());
  EXPECT_EQ(entry_names(pack), (std::vector<std::string>{"bracket.part", "bolt.part", "Arm.asm", "Main.asm"}));
  const auto arm = entry_assembly(pack, "Arm.asm");
  std::vector<std::string> paths;
  for (const auto& i : arm.state.instances) paths.push_back(i.source.path());
  EXPECT_EQ(paths, (std::vector<std::string>{"bracket.part", "bolt.part", "Arm.asm"}));
  EXPECT_EQ(entry_assembly(pack, "Main.asm").state.instances.at(1).source.path(), "Arm.asm");
}

// The archive as Python's zipfile reads it: the members in order under the main stem, their bytes intact.
TEST(Packs, ZipReadByPython) {
  PackDisk disk;
  disk.files["/p/a/bracket.part"] = pack_bytes(pack_part_text());
  disk.files["/p/b/bracket.part"] = pack_bytes(pack_part_text() + "\n");
  const auto a = pack_assembly({{"a/bracket.part", false}, {"b/bracket.part", false}});
  const auto pack = files::pack_with(a, "/p/Main.asm", {}, disk.reader());
  const auto zip = pack.to_zip();
  ASSERT_TRUE(zip) << zip.error();
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("ombric_pack_{}", std::random_device{}());
  std::filesystem::create_directories(dir);
  const auto archive = dir / "Main.zip";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(zip->data()),
                                                 static_cast<std::streamsize>(zip->size()));
  const auto script = dir / "list.py";
  std::ofstream(script) << "import sys, zipfile, hashlib\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "assert z.testzip() is None\n"
                           "for i in z.infolist(): print(i.filename, hashlib.sha256(z.read(i)).hexdigest())\n";
  const auto command = fmt::format("/usr/bin/python3 {} {}", script.string(), archive.string());
  std::string listed;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out) != nullptr) listed += buffer;
    EXPECT_EQ(pclose(out), 0);
  }
  std::filesystem::remove_all(dir);
  const auto sha = [&](const Bytes& bytes) {
    // Python's digests of our own entries, worked out by the same script over a file of the bytes.
    const auto one = std::filesystem::temp_directory_path() / fmt::format("ombric_entry_{}", std::random_device{}());
    std::ofstream(one, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    std::string digest;
    const auto cmd = fmt::format("/usr/bin/python3 -c \"import hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\" {}", one.string());
    if (FILE* out = popen(cmd.c_str(), "r")) {
      char buffer[128];
      while (fgets(buffer, sizeof buffer, out) != nullptr) digest += buffer;
      pclose(out);
    }
    std::filesystem::remove(one);
    return digest;
  };
  std::string expected;
  for (const auto& [name, bytes] : pack.entries) expected += fmt::format("Main/{} {}", name, sha(bytes));
  EXPECT_EQ(listed, expected);
  EXPECT_NE(listed.find("Main/bracket.part "), std::string::npos);
  EXPECT_NE(listed.find("Main/bracket_2.part "), std::string::npos);
}

TEST(Packs, ReadFunctionTakesHeldTextsFirst) {
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("ombric_held_{}", std::random_device{}());
  std::filesystem::create_directories(dir);
  const auto on_disk = (dir / "disk.part").string();
  std::ofstream(on_disk) << "from disk";
  const auto read = files::pack_from([&](const std::string& path) -> std::optional<std::string> {
    if (path == on_disk + ".held") return std::string("held text");
    return std::nullopt;
  });
  EXPECT_EQ(read(on_disk + ".held"), pack_bytes("held text"));
  EXPECT_EQ(read(on_disk), pack_bytes("from disk"));
  const auto missing = read((dir / "missing.part").string());
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ombric_assembly
