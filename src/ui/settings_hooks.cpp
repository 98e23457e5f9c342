#include "ui/settings_hooks.h"

#include "catalogue/consistency_scan.h"
#include "ui/window_set.h"

namespace pallax::ui {

void WindowSettingsHooks::StartConsistencyScan(AppContext& ctx) {
  auto& host = windows_.catalogueHost;
  host.StartWorker("scanwotdir", [&ctx, &host] { (void)ScanWotDir(ctx, host); });
}

void WindowSettingsHooks::ApplyXvmFontZoom(AppContext& /*ctx*/, int /*size*/) {
  // The settings reader has set XvmFontZoom to the size already.
  if (windows_.Form6) windows_.Form6->Button7->click();
}

}  // namespace pallax::ui
