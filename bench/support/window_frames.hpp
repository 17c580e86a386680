// Shared by the window benchmarks: empty documents and application folders for the run, and one whole frame
// of the program's shell, drawn even where it shows what the last one showed, and finished on the GPU.
#pragma once

#include <GL/gl.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "at_end.hpp"
#include "desktop.hpp"

namespace bench_window {

// A temporary folder per program run, with "docs" and "app" set as the documents and application folders;
// removed when the program ends.
struct RunFolder {
  std::string root;
  RunFolder() {
    std::string dir = (std::filesystem::temp_directory_path() / "ombric-bench-window-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", dir, std::error_code(errno, std::generic_category()));
    root = dir;
    std::filesystem::create_directories(root + "/docs");
    std::filesystem::create_directories(root + "/app");
  }
};

inline void empty_folders() {
  static const RunFolder folder = [] {
    RunFolder made;
    bench_support::at_end().push_back([root = made.root] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    return made;
  }();
  setenv("TNFE_DOCUMENTS", (folder.root + "/docs").c_str(), 1);
  setenv("TNFE_APP_DIR", (folder.root + "/app").c_str(), 1);
}

inline void one_frame(tarnel_fe::main::Shell& shell, tarnel_fe::main::Desktop& desktop) {
  tarnel_fe::app::Frame frame;
  tarnel_fe::main::take_input(shell, frame);
  tarnel_fe::main::draw_frame(shell, desktop, frame, [] {});
  glFinish();
}

}  // namespace bench_window
