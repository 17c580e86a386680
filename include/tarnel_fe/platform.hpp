// What the desktop offers the rest of the front end: the flag of an open file panel, the clipboard, programs
// started without a shell (the file manager that shows where a file lives), the window requests, the clock
// stamp of file names, removing a kept file and the answers of a download queue this platform does not have.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::action {
enum class WindowCommand : std::uint8_t;
}  // namespace tarnel_fe::state::action

namespace tarnel_fe::platform {

// Set while a file panel is open in the window. Copies share the one flag: the window's panel desk sets it
// and the agent's connection threads read it.
class PanelFlag {
 public:
  PanelFlag() = default;
  // Copied rather than moved, so that no copy is ever left without its flag.
  PanelFlag(const PanelFlag&) = default;
  PanelFlag& operator=(const PanelFlag&) = default;

  bool open() const { return open_->load(std::memory_order_acquire); }
  void set(bool open) const { open_->store(open, std::memory_order_release); }

 private:
  std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(false);
};

// The system clipboard's text. An empty `read` reads as an empty clipboard; what an empty `write` is handed
// is dropped.
struct Clipboard {
  std::function<std::string()> read;
  std::function<void(std::string_view)> write;
};

// The folder a reveal shows: a folder itself, else the folder the file is in ("/" for a file in the root, "."
// for a bare name).
std::string reveal_folder(const std::string& path);
// Starts the program (searched in PATH) with these arguments, without a shell and without waiting for it:
// none once it started, else why not. Children that ended are collected on later calls.
std::optional<std::string> spawn(const std::vector<std::string>& argv);
// Shows the file's folder in the file manager: `opener` with the folder as its one argument.
std::optional<std::string> reveal(const std::string& path, std::string_view opener = "xdg-open");

// The window system's calls behind the window requests, filled by the program. A state the window system does
// not report reads as none.
struct WindowCalls {
  std::function<std::optional<bool>()> fullscreen;
  std::function<std::optional<bool>()> maximized;
  std::function<void(bool)> set_fullscreen;
  std::function<void(bool)> set_maximized;
  std::function<void()> close;
};

// The window covers its screen (false when that is not reported).
bool fullscreen(const WindowCalls& calls);
// One window request: FullScreen and Zoom toggle the full-screen and the maximised state, any other closes the
// window.
void window(const WindowCalls& calls, state::action::WindowCommand request);

// The wall time of the application's clock in UTC as "HH:MM"; a clock before 1970 reads "00:00".
std::string clock_hm();
std::string clock_hm(const ombric_core::clock::Clock& clock);

// Removes a kept file through the file-system backend; a failure is ignored.
void remove_kept(const std::string& path);

// The desktop writes files itself: it has no download queue.
bool saves_files();
// What a download queue did with a file handed to it.
enum class Queued : std::uint8_t { Taken = 0, Refused = 1, NoQueue = 2 };
// NoQueue: the caller writes the file.
Queued save_file(const std::string& name, const std::string& bytes);
// False: the file was not queued.
bool download(const std::string& name, const std::string& bytes);

}  // namespace tarnel_fe::platform
