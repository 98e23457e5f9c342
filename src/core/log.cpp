/*
 * Keeps log lines in order and reports each append or change to one listener. One mutex covers
 * both the lines and the listener call, so reports arrive in the order of the changes.
 */
#include "core/log.h"

#include <algorithm>

namespace pallax {

void Log::AddLogLine(const std::string& text) {
  std::lock_guard lock(mu_);
  lines_.push_back(text);
  // Runs with mu_ held, and std::mutex is not recursive, so a listener must not call locking
  // methods such as Count or Lines.
  if (listener_) listener_(Change::Appended, lines_.size() - 1, text);
}

void Log::AddExtendedLogLine(const std::string& text) {
  if (extended_) AddLogLine(text);
}

void Log::AppendToLastLogLine(const std::string& suffix) {
  std::lock_guard lock(mu_);
  if (lines_.empty()) {
    lines_.push_back(suffix);
    if (listener_) listener_(Change::Appended, 0, suffix);
    return;
  }
  lines_.back() += suffix;
  if (listener_) listener_(Change::LastReplaced, lines_.size() - 1, lines_.back());
}

std::string Log::LastLogLine() const {
  std::lock_guard lock(mu_);
  return lines_.empty() ? std::string() : lines_.back();
}

std::vector<std::string> Log::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::size_t Log::Count() const {
  std::lock_guard lock(mu_);
  return lines_.size();
}

bool Log::Contains(const std::string& line) const {
  std::lock_guard lock(mu_);
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void Log::SetListener(Listener listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

}  // namespace pallax
