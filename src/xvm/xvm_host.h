// What the XVM settings editor asks of the windows: the XVM settings window
// (TForm6) with its status panel, tabs and option slots, and the picture
// pop-up (TForm8). The main window and the transfer bar are reached through
// AppContext::Ui().
//
// Every call has a harmless default, so the console front end and the tests
// override only what they watch. Calls come from the user-interface thread
// and from the editor's workers; the window front end carries each out on its
// user-interface thread and waits for it.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "remote/server_files.h"
#include "xvm/xvm_record.h"

namespace pallax {

// One tab of the settings window, as the fetch decided it.
struct XvmTab {
  std::string caption;
  bool visible = false;
  bool operator==(const XvmTab&) const = default;
};

// One option slot: its caption, its choices in the order shown, and the
// value the configuration file has in force (nullopt: no choice selected).
struct XvmSlot {
  std::string caption;
  std::vector<XvmChoice> choices;
  std::optional<int> value;

  bool visible() const { return !caption.empty(); }
  // Position of the value among the choices; -1 when none is selected.
  int SelectedIndex() const;
};

using XvmSlots = std::array<XvmSlot, kXvmSlotsPerCategory>;
using XvmTabs = std::array<XvmTab, kXvmCategoryCount>;

class XvmHost {
 public:
  virtual ~XvmHost() = default;

  // Runs work on the user-interface thread and waits (default: at once).
  virtual void RunOnUiThread(const std::function<void()>& work) { work(); }
  // Starts a worker thread (default: runs work at once).
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> work) { work(); }

  // Shows the settings window (it stays where and as large as it was).
  virtual void ShowXvmWindow() {}
  // Hides the settings window without the closing's backup.
  virtual void CloseXvmWindow() {}
  // The status panel with one text over the window, the tabs hidden.
  virtual void SetXvmStatus(const std::string& /*text*/) {}
  // Captions and visibility of the six tabs.
  virtual void SetXvmTabs(const XvmTabs& /*tabs*/) {}
  // The slots of a category (1 to 5), filled by its loader.
  virtual void ShowXvmCategory(int /*category*/, const XvmSlots& /*slots*/) {}
  // The end of the loading: status panel hidden, the visible tabs shown, the
  // first one selected. The window's language captions apply from here.
  virtual void XvmLoadingFinished() {}

  // The picture pop-up beside the slot of (category, option), with picture 1
  // and, when there is one, picture 2.
  virtual void ShowXvmPictures(int /*category*/, int /*option*/, const std::filesystem::path& /*picture1*/,
                               const std::optional<std::filesystem::path>& /*picture2*/) {}
  virtual void CloseXvmPictures() {}
};

}  // namespace pallax
