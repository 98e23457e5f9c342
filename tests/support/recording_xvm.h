// An XVM editor host that records what the settings window would show, in
// order, and runs workers at once (so Open returns after the whole load).
//
//   "status:<text>"  "window:shown"  "window:closed"  "tabs"  "category:<c>"
//   "finished"  "pictures:<c>:<k>:<picture 1 file name>:<picture 2 file name or ->"
//   "pictures:closed"  "worker:<name>"
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "xvm/xvm_host.h"

namespace pallax::test {

class RecordingXvmHost : public XvmHost {
 public:
  void StartWorker(const std::string& name, std::function<void()> work) override {
    Record("worker:" + name);
    work();
  }
  void ShowXvmWindow() override { Record("window:shown"); }
  void CloseXvmWindow() override { Record("window:closed"); }
  void SetXvmStatus(const std::string& text) override { Record("status:" + text); }
  void SetXvmTabs(const XvmTabs& t) override {
    std::lock_guard l(mu_);
    tabs = t;
    events_.push_back("tabs");
  }
  void ShowXvmCategory(int category, const XvmSlots& filled) override {
    std::lock_guard l(mu_);
    shown[static_cast<std::size_t>(category - 1)] = filled;
    events_.push_back("category:" + std::to_string(category));
  }
  void XvmLoadingFinished() override { Record("finished"); }
  void ShowXvmPictures(int category, int option, const std::filesystem::path& picture1,
                       const std::optional<std::filesystem::path>& picture2) override {
    Record("pictures:" + std::to_string(category) + ":" + std::to_string(option) + ":" +
           picture1.filename().string() + ":" + (picture2 ? picture2->filename().string() : std::string("-")));
  }
  void CloseXvmPictures() override { Record("pictures:closed"); }

  std::vector<std::string> events() const {
    std::lock_guard l(mu_);
    return events_;
  }
  // The events that start with prefix, in order.
  std::vector<std::string> EventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }
  bool Has(const std::string& e) const {
    const auto all = events();
    return std::find(all.begin(), all.end(), e) != all.end();
  }
  void Clear() {
    std::lock_guard l(mu_);
    events_.clear();
  }

  XvmTabs tabs;
  std::array<XvmSlots, kXvmSlotCategories> shown;

 private:
  void Record(std::string e) {
    std::lock_guard l(mu_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

}  // namespace pallax::test
