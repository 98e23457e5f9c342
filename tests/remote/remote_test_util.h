// Helpers shared by the remote tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/ui_host.h"

namespace pallax::test {

// Deterministic bytes of every value, CR and LF included (binary transfers).
inline std::string TestBytes(std::size_t size, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How often `needle` occurs in `text`.
inline int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// Records what the operations did to the windows and the log, in order:
// "log:<line>", "enable:1", "showlog", "position:<n>".
class RecordingUi : public UiHost {
 public:
  void Attach(Log& log) {
    log.SetListener([this](Log::Change, std::size_t, const std::string& text) { Add("log:" + text); });
  }
  void SetMainWindowEnabled(bool enabled) override { Add(std::string("enable:") + (enabled ? "1" : "0")); }
  void ShowLogWindow() override { Add("showlog"); }
  void SetTransferPosition(std::int64_t bytes) override {
    std::lock_guard lock(mu_);
    positions_.push_back(bytes);
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::int64_t> positions() const {
    std::lock_guard lock(mu_);
    return positions_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    events_.clear();
    positions_.clear();
  }

 private:
  void Add(std::string e) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::vector<std::int64_t> positions_;
};

}  // namespace pallax::test
