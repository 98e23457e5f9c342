// Front ends that record what the operations showed, shared by every test
// folder: the window-level effects (RecordingUi) and the message boxes
// (RecordingPrompter). Both may be called from worker threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/ui_host.h"

namespace pallax::test {

// Records every UiHost call in order as one event:
//   "main:on", "main:off"   SetMainWindowEnabled
//   "main:close"            CloseMainWindow
//   "log:shown", "log:hidden"  ShowLogWindow, HideLogWindow
//   "settings:first-page"   ShowSettingsOnFirstPage
//   "line:<text>"           a new log line, once Attach(log) was called
// and the transfer bar (ProgressBar1) apart: its maxima and positions.
class RecordingUi : public UiHost {
 public:
  // Records the log's new lines among the events.
  void Attach(Log& log) {
    log.SetListener([this](Log::Change, std::size_t, const std::string& text) { Record("line:" + text); });
  }

  void SetMainWindowEnabled(bool enabled) override { Record(enabled ? "main:on" : "main:off"); }
  void ShowLogWindow() override { Record("log:shown"); }
  void HideLogWindow() override { Record("log:hidden"); }
  void CloseMainWindow() override { Record("main:close"); }
  void ShowSettingsOnFirstPage() override { Record("settings:first-page"); }
  void SetTransferMax(std::int64_t bytes) override {
    std::lock_guard lock(mu_);
    transferMax_.push_back(bytes);
  }
  void SetTransferPosition(std::int64_t bytes) override {
    std::lock_guard lock(mu_);
    transferPositions_.push_back(bytes);
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  bool Has(const std::string& event) const { return Count(event) > 0; }
  int Count(const std::string& event) const {
    const auto all = events();
    return static_cast<int>(std::count(all.begin(), all.end(), event));
  }
  std::vector<std::int64_t> transferMax() const {
    std::lock_guard lock(mu_);
    return transferMax_;
  }
  std::vector<std::int64_t> transferPositions() const {
    std::lock_guard lock(mu_);
    return transferPositions_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    events_.clear();
    transferMax_.clear();
    transferPositions_.clear();
  }

 private:
  void Record(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::vector<std::int64_t> transferMax_, transferPositions_;
};

// Message boxes: records every box in order ("inform:<text>",
// "error:<text>", "confirm:<text>") and answers each question with the next
// answer given to Answer(); No once they run out.
class RecordingPrompter : public Prompter {
 public:
  void Inform(const std::string& text) override { Record("inform:" + text); }
  void ShowError(const std::string& text) override { Record("error:" + text); }
  bool Confirm(const std::string& text) override {
    std::lock_guard lock(mu_);
    shown_.push_back("confirm:" + text);
    if (answers_.empty()) return false;
    const bool answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  // A question whose default button is No: recorded as any question, and
  // among defaultNoConfirms().
  bool ConfirmDefaultNo(const std::string& text) override {
    {
      std::lock_guard lock(mu_);
      defaultNo_.push_back(text);
    }
    return Confirm(text);
  }
  std::vector<std::string> defaultNoConfirms() const {
    std::lock_guard lock(mu_);
    return defaultNo_;
  }

  // The answers to the next questions, in order (true is Yes).
  void Answer(std::initializer_list<bool> answers) {
    std::lock_guard lock(mu_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }

  std::vector<std::string> shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }
  std::vector<std::string> informs() const { return TextsOf("inform:"); }
  std::vector<std::string> errors() const { return TextsOf("error:"); }
  std::vector<std::string> confirms() const { return TextsOf("confirm:"); }

 private:
  void Record(std::string box) {
    std::lock_guard lock(mu_);
    shown_.push_back(std::move(box));
  }
  std::vector<std::string> TextsOf(const std::string& kind) const {
    std::vector<std::string> texts;
    for (const auto& box : shown()) {
      if (box.rfind(kind, 0) == 0) texts.push_back(box.substr(kind.size()));
    }
    return texts;
  }
  mutable std::mutex mu_;
  std::vector<std::string> shown_;
  std::vector<std::string> defaultNo_;
  std::deque<bool> answers_;
};

}  // namespace pallax::test
