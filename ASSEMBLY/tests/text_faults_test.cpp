// Assembly texts that read as assemblies no edit would leave, records the writer leaves out, pack names
// our own unzip refused and older designs left out of packs; and seeded damage of assembly texts, each
// refused with one sentence or read to a canonical assembly whose text is its own fixed point.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "support/damage.hpp"
#include "cadkernel/io/zip.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/files.hpp"

namespace ombric_assembly::text_faults_test {

using assembly::Assembly;

// Refused with one UTF-8 sentence, or read to a canonical assembly that writes a text reading back to
// itself, which an unrelated edit leaves as it is but for that edit.
::testing::AssertionResult refused_or_canonical(std::string_view text) {
  const auto read = Assembly::from_text(text);
  if (!read) {
    const std::string& m = read.error();
    // An error is shown as one line, so an empty message, one with a line break and one that is
    // not UTF-8 all fail, even though refusing the text was right.
    if (m.empty() || m.find('\n') != std::string::npos || base::utf8_error(m))
      return ::testing::AssertionFailure() << "not one UTF-8 sentence: " << m;
    return ::testing::AssertionSuccess();
  }
  // Canonicalising a copy must change nothing. If it does, the reader let through a state that an
  // edit would have left in another form.
  auto canonical = read->state;
  assembly::canonical(canonical);
  if (!(canonical == read->state)) return ::testing::AssertionFailure() << "read to a state no edit leaves";
  // The input may be written in another order or form than the writer's, so the fixed point is
  // asked of the first written text and not of the input.
  const std::string once = read->to_text();
  const auto again = Assembly::from_text(once);
  if (!again) return ::testing::AssertionFailure() << "own text refused: " << again.error() << "\n" << once;
  if (again->to_text() != once) return ::testing::AssertionFailure() << "second write differs:\n" << once;
  auto edited = *read;
  const std::string name = edited.state.name;
  // The rename goes through a transaction, so whatever the assembly derives or tidies after an
  // edit runs here too.
  auto renamed = edited.transact_as([](assembly::State& s) -> std::expected<void, std::string> {
    s.name = "Renamed";
    return {};
  });
  // A refused rename leaves nothing to compare, so the text passes on the checks made so far.
  if (!renamed) return ::testing::AssertionSuccess();
  // Putting the old name back must give the first text again. A difference then comes from the
  // transactions and not from the name, meaning the state that was read was not settled.
  auto back = edited;
  (void)back.transact_as([&](assembly::State& s) -> std::expected<void, std::string> {
    s.name = name;
    return {};
  });
  if (back.to_text() != once) return ::testing::AssertionFailure() << "an unrelated edit changed the text:\n" << once;
  return ::testing::AssertionSuccess();
}

const std::string ASM_HEAD = "ASSEMBLY 4\nID a\nNEXT 10\n";
// Places instance 3, the id that the HIDE, ENV, LAST and mate records in the tests below refer to.
const std::string ASM_PART = "C 3 part 0 0 0 0 0 0 0 1 1 0 0 brk - B.part\n";

TEST(AssemblyTextFaults, RecordsNamingNothingAreRefusedOnTheirLine) {
  const struct {
    const char* what;
    std::string text;
    std::string sentence;
  } cases[] = {
      {"active display state hiding less than the assembly", ASM_HEAD + ASM_PART + "HIDE 3\nDS Front\nDSA Front\n",
       "Invalid record on line 7 (the active display state Front hides or colours other than the assembly)"},
      {"clocking of a coincident mate",
       ASM_HEAD + ASM_PART + "C 4 part 0 0 0 0 0 0 0 1 1 0 0 brk - B.part\nM 7 coincident 0 0 - 3:top 4:bottom\nCLK 7 90\n",
       "Invalid record on line 7"},
      {"configuration value of no parameter", "ASSEMBLY 4\nID a\nNEXT 1\nCFG Light\nCFGP Light Gap 6 mm\n",
       "Invalid record on line 5 (configuration Light sets Gap, which is no parameter)"},
      {"display state hiding no instance", ASM_HEAD + "DS Front\nDS Front hide 1\n",
       "Invalid record on line 5 (display state Front hides what the assembly does not hold)"},
      {"display state colouring no instance", ASM_HEAD + "DS Front\nDS Front col 1 2 3 4\n",
       "Invalid record on line 5 (display state Front colours 1, which the assembly does not hold)"},
      {"envelope of no instance", ASM_HEAD + "ENV 6\n", "Invalid record on line 4 (no instance or pattern has id 6)"},
      {"last path with a CR", ASM_HEAD + ASM_PART + "LAST 3 /a\rb\n", "Invalid record on line 5"},
      {"tab before a parameter's formula", ASM_HEAD + "PAR W\t5 mm\n", "Invalid record on line 4"},
  };
  for (const auto& c : cases) {
    const auto read = Assembly::from_text(c.text);
    // The text is written out in the failure message because a wrongly accepted record is best
    // judged by what it was read as.
    ASSERT_FALSE(read) << c.what << ":\n" << read->to_text();
    EXPECT_EQ(read.error(), c.sentence) << c.what;
  }
  // What names something still reads, and an active display state showing what the assembly shows.
  for (const std::string& text :
       {ASM_HEAD + ASM_PART + "HIDE 3\nDS Front\nDS Front hide 3\nDSA Front\nENV 3\nLAST 3 /w/B.part\n",
        ASM_HEAD + ASM_PART + "C 4 part 0 0 0 0 0 0 0 1 1 0 0 brk - B.part\nM 7 fastened 0 0 - 3:top 4:bottom\nCLK 7 90\n",
        std::string("ASSEMBLY 4\nID a\nNEXT 1\nPAR Gap 5 mm\nCFG Light\nCFGP Light Gap 6 mm\n")}) {
    // Read once on its own first, because refused_or_canonical also passes a text that is refused
    // with a proper sentence.
    const auto read = Assembly::from_text(text);
    ASSERT_TRUE(read) << read.error() << "\n" << text;
    EXPECT_TRUE(refused_or_canonical(text)) << text;
  }
}

TEST(AssemblyTextFaults, PacksOfOddNamesUnzipAndKeepOlderDesigns) {
  const auto a = Assembly::from_text(
      "ASSEMBLY 4\nID 00000000000000aa\nNEXT 10\nNAMES 2\nC 3 part 0 0 0 0 0 0 0 1 1 0 0 0000000000000001 - bracket.part\n");
  ASSERT_TRUE(a) << a.error();
  // The design's ID is the one the C record above carries, so the file found at the path is the
  // one the instance asks for.
  const std::string design = "PART 2\nNEXT 1\nID 0000000000000001\nU mm\n";
  // Takes the place of the disk: it knows one path, bracket.part beside the main assembly in /w,
  // and answers others with an error as a missing file would.
  const auto read = [&](const std::string& path) -> std::expected<files::Bytes, std::string> {
    if (path != "/w/bracket.part") return std::unexpected(std::string("No such file or directory"));
    return files::Bytes(design.begin(), design.end());
  };
  // The folder in the archive comes from the main file's name. In these rows a colon after a
  // single leading letter and the backslashes become underscores, the colon in Frame:2 stays, and
  // a file named just .asm gives its whole name to the folder.
  const struct {
    const char* main;
    const char* top;
  } cases[] = {{"/w/Frame.asm", "Frame/"}, {"/w/A:B.asm", "A_B/"}, {"/w/Frame:2.asm", "Frame:2/"},
               {"/w/a\\..\\b.asm", "a_.._b/"}, {"/w/.asm", ".asm/"}};
  for (const auto& c : cases) {
    const auto pack = files::pack_with(*a, c.main, {}, read);
    const auto zip = pack.to_zip();
    ASSERT_TRUE(zip) << c.main << ": " << zip.error();
    const auto back = cadkernel::io::zip::unzip(*zip);
    ASSERT_TRUE(back) << c.main << ": " << back.error().display();
    // Two entries are the part and the main assembly. A part that could not be read or a lost
    // entry would show here.
    ASSERT_EQ(back->size(), 2u) << c.main;
    for (const auto& entry : *back) EXPECT_TRUE(entry.name.starts_with(c.top)) << c.main << ": " << entry.name;
  }

  // A "PART 1" design that the program opens through the converter is packed as it is.
  const std::string older = "PART 1\nNEXT 2\nF 1 point 0 face 2:1\nU mm\n";
  const auto read_older = [&](const std::string& path) -> std::expected<files::Bytes, std::string> {
    if (path != "/w/bracket.part") return std::unexpected(std::string("No such file or directory"));
    return files::Bytes(older.begin(), older.end());
  };
  const auto pack = files::pack_with(*a, "/w/Main.asm", {}, read_older);
  EXPECT_TRUE(pack.problems.empty());
  ASSERT_EQ(pack.entries.size(), 2u);
  // Entries in the pack are named without the top folder. The names read back from the archives
  // above start with it.
  EXPECT_EQ(pack.entries[0].first, "bracket.part");
  EXPECT_EQ(std::string(pack.entries[0].second.begin(), pack.entries[0].second.end()), older);
}

// Packs of main assemblies under random names: our own unzip takes every archive, and the main assembly
// comes last.
TEST(AssemblyTextFaults, PacksUnderRandomNamesUnzip) {
  const auto a = Assembly::from_text("ASSEMBLY 4\nID 00000000000000aa\nNEXT 10\nNAMES 2\n"
                                     "C 3 part 0 0 0 0 0 0 0 1 1 0 0 0000000000000001 - bracket.part\n");
  ASSERT_TRUE(a) << a.error();
  const std::string design = "PART 2\nNEXT 1\nID 0000000000000001\nU mm\n";
  const auto read = [&](const std::string& path) -> std::expected<files::Bytes, std::string> {
    if (path != "/w/bracket.part") return std::unexpected(std::string("No such file or directory"));
    return files::Bytes(design.begin(), design.end());
  };
  std::mt19937_64 rng(110);
  // The accented letter is one piece of two bytes, so the names stay valid UTF-8. The other pieces
  // can join into drive prefixes, parent steps such as "..\\" and names of dots or spaces alone.
  const std::string_view pieces[] = {"A", "z", ":", "\\", ".", "..", " ", "\xc3\xa9", "-", "_", "asm", "C:"};
  for (int k = 0; k < 300; ++k) {
    std::string name;
    // Draws 1 to 6 pieces. The count is drawn once, in the loop's first clause, and counted down
    // from there.
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) name += pieces[rng() % std::size(pieces)];
    const std::string main = "/w/" + name + ".asm";
    const auto pack = files::pack_with(*a, main, {}, read);
    const auto zip = pack.to_zip();
    ASSERT_TRUE(zip) << main << ": " << zip.error();
    const auto back = cadkernel::io::zip::unzip(*zip);
    ASSERT_TRUE(back) << main << ": " << back.error().display();
    // Compared with the pack itself rather than a fixed number, so two entries that fell together
    // under one name would show up.
    ASSERT_EQ(back->size(), pack.entries.size()) << main;
    // Just the end of the name is checked because the folder before it depends on the random name.
    EXPECT_TRUE(back->back().name.ends_with("/" + pack.main)) << main << ": " << back->back().name;
  }
}

// Damaged texts of an assembly with many record kinds: cut at every line, bytes flipped, CR and tab put
// inside records, huge numbers put in place of words.
TEST(AssemblyTextFaults, SeededDamageIsRefusedOrReadCanonical) {
  // The records must agree with each other for the seed to read: HIDE 4 and COL 3 1 2 3 repeat
  // what display state Front holds, as DSA Front requires, and PAR Gap comes before the PARK and
  // CFGP records that name it.
  const std::string seed = ASM_HEAD + ASM_PART +
                           "C 4 part 0 0 1 2 3 0 0 1 1 0 0 brk - B.part\nNAME Frame one\nCOL 3 1 2 3\nHIDE 4\n"
                           "ENV 3\nLAST 3 /w/B.part\nM 7 fastened 0 0 - 3:top 4:bottom\nCLK 7 90\n"
                           "M 8 distance 0 0 5 3:top 4:bottom\nPAR Gap 5 mm\nPARK Gap\nCFG Light\n"
                           "CFGP Light Gap 6 mm\nCFG Light suppress 4 1\nDS Front\nDS Front hide 4\nDS Front col 3 1 2 3\n"
                           "DSA Front\nDS Back\nITEM 3 brk\n";
  // Without this check a seed that does not read could leave the loops below testing refusals and
  // little else.
  ASSERT_TRUE(Assembly::from_text(seed)) << Assembly::from_text(seed).error();
  // The writer's own form is damaged as well, since its order and its set of records can differ
  // from the hand-written seed.
  const std::string written = Assembly::from_text(seed)->to_text();
  std::mt19937_64 rng(124);
  // Two of these are single bytes that break UTF-8, and 18446744073709551616 is one more than 64
  // bits hold. The rest are separators and number forms that records treat differently.
  const std::string_view inserts[] = {"\t", "\r", " ", "\xff", "\xc3", "1e308", "18446744073709551616", "-0", "NaN",
                                      "/", ":", "-"};
  std::size_t tried = 0;
  for (const std::string& base_text : {seed, written}) {
    for (std::size_t i = 0; i < base_text.size(); ++i) {
      if (base_text[i] != '\n') continue;
      ++tried;
      // Each line end is cut twice, once keeping the line break and once without it, since a last
      // line may lack its break.
      EXPECT_TRUE(refused_or_canonical(base_text.substr(0, i + 1))) << "cut after " << i;
      EXPECT_TRUE(refused_or_canonical(base_text.substr(0, i))) << "cut before " << i;
    }
    for (int k = 0; k < 1500; ++k) {
      // The generator runs on through both base texts, so a failing case depends on the draws
      // before it. The message therefore prints the whole damaged text.
      const std::string damaged = cadkernel::support::damaged_text(base_text, rng, inserts);
      ++tried;
      EXPECT_TRUE(refused_or_canonical(damaged)) << "damaged:\n" << damaged;
    }
  }
  // The damage rounds alone give 2 times 1500, which is 3000, so going above that shows that the
  // cuts at line ends ran too.
  EXPECT_GT(tried, 3000u);
}

}  // namespace ombric_assembly::text_faults_test
