// Shared by the window benchmarks: empty documents and application folders for the run, and one whole frame
// of the program's shell, finished on the GPU.
#pragma once

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop.hpp"

namespace bench_window {

// A temporary folder per program run, with "docs" and "app" set as the documents and application folders.
inline void empty_folders() {
  static const std::string root = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "ombric-bench-window-XXXXXX").string();
    const char* made = mkdtemp(dir.data());
    std::filesystem::create_directories(std::string(made) + "/docs");
    std::filesystem::create_directories(std::string(made) + "/app");
    return std::string(made);
  }();
  setenv("TNFE_DOCUMENTS", (root + "/docs").c_str(), 1);
  setenv("TNFE_APP_DIR", (root + "/app").c_str(), 1);
}

inline void one_frame(tarnel_fe::main::Shell& shell, tarnel_fe::main::Desktop& desktop) {
  tarnel_fe::app::Frame frame;
  tarnel_fe::main::take_input(shell, frame);
  tarnel_fe::main::draw_frame(shell, desktop, frame);
  glFinish();
}

}  // namespace bench_window
