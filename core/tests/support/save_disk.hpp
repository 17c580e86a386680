// Files in memory under explicit folders, with a write that can be told to stop midway, for the tests and
// benchmarks of saving.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/vfs.hpp"

namespace ombric_core::assembly_doc::save_fixture {

namespace vfs = cadkernel::vfs;

inline vfs::IoError save_disk_missing() {
  return {vfs::IoError::Kind::NotFound, 2, "No such file or directory (os error 2)"};
}

// Files in memory under explicit folders. A write told to break stops after half its bytes, the way a full
// disk or a pulled cable stops it: a plain write leaves the target cut short, an atomic one leaves only its
// temporary file cut short.
class SaveDisk final : public vfs::Backend {
 public:
  void put(const std::string& path, const std::string& text) {
    const std::lock_guard guard(lock_);
    files_[path] = text;
  }
  void folder(const std::string& path) {
    const std::lock_guard guard(lock_);
    folders_.insert(path);
  }
  std::optional<std::string> text(const std::string& path) const {
    const std::lock_guard guard(lock_);
    const auto at = files_.find(path);
    if (at == files_.end()) return std::nullopt;
    return at->second;
  }
  // The write to this path stops midway.
  void break_writes_to(const std::string& path) {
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
    ++reads_;
    const auto at = files_.find(path);
    if (at == files_.end()) return std::unexpected(save_disk_missing());
    return vfs::Bytes(at->second.begin(), at->second.end());
  }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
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
    atomic_.push_back(path);
    const auto temp = path + ".tmp";
    if (auto stored = store(temp, path, bytes); !stored) return stored;
    files_[path] = files_[temp];
    files_.erase(temp);
    return {};
  }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path&) const override {
    return std::unexpected(save_disk_missing());
  }
  vfs::IoResult<void> create_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_file(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> rename(const vfs::Path&, const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> append(const vfs::Path&, const vfs::Bytes&) const override { return {}; }

 private:
  vfs::IoResult<void> store(const std::string& into, const std::string& target, const vfs::Bytes& bytes) const {
    if (target != broken_) {
      files_[into] = std::string(bytes.begin(), bytes.end());
      return {};
    }
    files_[into] = std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, 28, "No space left on device (os error 28)"});
  }

  mutable std::mutex lock_;
  mutable std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  std::string broken_;
  mutable int plain_ = 0;
  mutable std::vector<std::string> atomic_;
  mutable int reads_ = 0;
};

}  // namespace ombric_core::assembly_doc::save_fixture
