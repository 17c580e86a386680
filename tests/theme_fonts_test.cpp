// The committed interface fonts read back with fontTools: family names, the symbols, the numeric face's
// tabular figures, the ident face's letters; and the build script gives the same bytes again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.hpp"
#include "support/temp_dir.hpp"

namespace theme_fonts_testing {

const std::filesystem::path FONT_SOURCE{OMBRIC_SOURCE_DIR};

TEST(ThemeFontFiles, FontToolsReadsWhatTheScriptBuilds) {
  cadkernel::support::TempDir dir;
  const std::string build = cadkernel::support::command_output(
      "/usr/bin/python3 " + (FONT_SOURCE / "scripts/make_ui_fonts.py").string() + " " + dir.path().string() + " 2>&1");
  ASSERT_NE(build.find("TN-Symbols.ttf"), std::string::npos) << build;
  const std::string report = cadkernel::support::command_output(
      "/usr/bin/python3 " + (FONT_SOURCE / "tests/fonts/check_ui_fonts.py").string() + " " +
      (FONT_SOURCE / "assets/fonts").string() + " " + dir.path().string() + " 2>&1");
  EXPECT_EQ(report, "ok\n");
  for (const char* licence : {"OFL-Inter.txt", "OFL-STIX.txt", "OFL-Noto.txt", "LICENSE-JetBrainsMono.txt",
                              "LICENSE-DejaVu.txt"})
    EXPECT_TRUE(std::filesystem::exists(FONT_SOURCE / "assets/fonts" / licence)) << licence;
}

}  // namespace theme_fonts_testing
