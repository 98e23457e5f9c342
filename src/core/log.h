// The program's log: an ordered list of lines that every operation appends to.
//
// Log is thread-safe. Lines are appended under a lock, so lines from several
// threads keep the order in which they were added, and LastLogLine always sees
// the newest line. A window (or the console) observes the log through a
// listener; the listener is called on the thread that changed the log and must
// hand the change on to its own thread itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pallax {

class Log {
 public:
  enum class Change { Appended, LastReplaced };
  // (change, index of the affected line, its new text)
  using Listener = std::function<void(Change, std::size_t, const std::string&)>;

  void AddLogLine(const std::string& text);
  // Adds the line only while the extended log is on.
  void AddExtendedLogLine(const std::string& text);
  // Replaces the last line by itself followed by suffix (adds a line when the log is empty).
  void AppendToLastLogLine(const std::string& suffix);
  std::string LastLogLine() const;

  std::vector<std::string> Lines() const;
  std::size_t Count() const;
  bool Contains(const std::string& line) const;

  void SetExtended(bool on) { extended_ = on; }
  bool Extended() const { return extended_; }

  // At most one listener; set it before worker threads start.
  void SetListener(Listener listener);

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  Listener listener_;
  std::atomic<bool> extended_{false};
};

}  // namespace pallax
