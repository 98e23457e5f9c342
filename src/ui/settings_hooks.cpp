#include "ui/settings_hooks.h"

#include "catalogue/consistency_scan.h"
#include "ui/window_set.h"

namespace pallax::ui {

void WindowSettingsHooks::StartConsistencyScan(AppContext& ctx) {
  auto& host = windows_.catalogueHost;
  host.StartWorker("scanwotdir", [&ctx, &host] { (void)ScanWotDir(ctx, host); });
}

}  // namespace pallax::ui
