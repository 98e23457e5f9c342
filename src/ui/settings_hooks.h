// What reading and writing Settings.txt needs from the windows: one instance
// per window set, used by the start-up and by the settings window.
#pragma once

#include "startup/settings_file.h"

namespace pallax::ui {

class WindowSet;

class WindowSettingsHooks : public SettingsHooks {
 public:
  explicit WindowSettingsHooks(WindowSet& windows) : windows_(windows) {}
  // After a successful save: the consistency scan on its own thread.
  void StartConsistencyScan(AppContext& ctx) override;
  // "XVM FONT zoom": the XVM settings window's Button7 applies XvmFontZoom.
  void ApplyXvmFontZoom(AppContext& ctx, int size) override;

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
