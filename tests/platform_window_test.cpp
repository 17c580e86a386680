// The window requests through the window system's calls, the clock stamp of file names and removing kept files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ombric_core/clock.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::platform {
namespace {

using state::action::WindowCommand;

// A window that keeps its states, and counts its closes.
struct FakeWindowSystem {
  std::optional<bool> full = false;
  std::optional<bool> maxed = false;
  int closes = 0;

  // The lambdas hold a pointer to this object, so the returned calls read and write its fields
  // live: set full or maxed later and calls already handed out see it. The window must outlive
  // them and must not be moved.
  WindowCalls calls() {
    WindowCalls c;
    c.fullscreen = [this] { return full; };
    c.maximized = [this] { return maxed; };
    c.set_fullscreen = [this](bool on) { full = on; };
    c.set_maximized = [this](bool on) { maxed = on; };
    c.close = [this] { ++closes; };
    return c;
  }
};

TEST(PlatformWindow, RequestsToggleFullScreenAndZoomAndAnyOtherCloses) {
  FakeWindowSystem w;
  const WindowCalls calls = w.calls();
  EXPECT_FALSE(fullscreen(calls));
  window(calls, WindowCommand::FullScreen);
  EXPECT_TRUE(fullscreen(calls)) << "the next frame reports full screen";
  window(calls, WindowCommand::FullScreen);
  EXPECT_FALSE(fullscreen(calls));
  window(calls, WindowCommand::Zoom);
  EXPECT_EQ(w.maxed, true);
  window(calls, WindowCommand::Zoom);
  EXPECT_EQ(w.maxed, false);
  EXPECT_EQ(w.closes, 0);
  // The numbers are cast straight to the enum, so 255 stands for a request with no toggle of its
  // own; the three of them add exactly three closes.
  for (const std::uint8_t request : {2, 3, 255}) window(calls, static_cast<WindowCommand>(request));
  EXPECT_EQ(w.closes, 3);

  // States the window system does not report read as off.
  w.full = std::nullopt;
  w.maxed = std::nullopt;
  EXPECT_FALSE(fullscreen(calls));
  // An unknown state counts as off, so the toggle asks for on: nullopt becomes true, not false.
  window(calls, WindowCommand::FullScreen);
  EXPECT_EQ(w.full, true);
  window(calls, WindowCommand::Zoom);
  EXPECT_EQ(w.maxed, true);
  // And a program that fills no calls asks nothing.
  window(WindowCalls{}, WindowCommand::FullScreen);
  window(WindowCalls{}, WindowCommand::Close);
  EXPECT_FALSE(fullscreen(WindowCalls{}));
}

// A clock stopped at a given count of seconds since the epoch; its monotonic time stays zero.
class WallAt final : public ombric_core::clock::Clock {
 public:
  explicit WallAt(std::int64_t secs) : secs_(secs) {}
  std::string debug() const override { return "wall at"; }
  ombric_core::clock::Duration now() const override { return {}; }
  ombric_core::clock::WallTime wall() const override {
    return ombric_core::clock::WallTime(std::chrono::seconds(secs_));
  }

 private:
  std::int64_t secs_;
};

TEST(PlatformClock, HoursAndMinutesOfTheUtcDay) {
  struct Row {
    std::int64_t secs;
    const char* want;
  };
  // The whole days and the seconds fall away: 86400 + 3723 is a day plus 1 h 2 min 3 s and reads
  // 01:02. A time before the epoch reads 00:00, not 23:59 of the day before.
  const Row rows[] = {
      {3723 + 86400, "01:02"}, {86399, "23:59"}, {-5, "00:00"}, {0, "00:00"}, {1767225599, "23:59"}, {600, "00:10"},
  };
  for (const auto& row : rows) EXPECT_EQ(clock_hm(WallAt(row.secs)), row.want) << row.secs;
  // The default clock's time can't be foreseen, so just the length of "HH:MM" is checked.
  EXPECT_EQ(clock_hm().size(), 5u);
}

TEST(PlatformKept, RemovingAKeptFileRemovesItAndAMissingOneSaysNothing) {
  cadkernel::support::TempDir tmp;
  const std::string file = tmp / "kept.part";
  std::ofstream(file) << "design";
  remove_kept(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The file is already gone here; an exception escaping the second call would fail the test.
  remove_kept(file);
  EXPECT_TRUE(saves_files());
  EXPECT_EQ(save_file("a.part", "x"), Queued::NoQueue);
  EXPECT_FALSE(download("a.part", "x"));
}

}  // namespace
}  // namespace tarnel_fe::platform
