// Server work of an admin page on a worker: the admin window is disabled
// while it runs, `work` runs on the worker, `shown` then runs on the
// user-interface thread (to put the result on the page) before the window is
// enabled again, and AdminWorkFinished ends it. The console and the tests'
// host run it all at once on the calling thread.
#pragma once

#include <functional>
#include <string>

#include "admin/admin_host.h"

namespace pallax {

inline void RunAdminWork(AdminHost& host, const std::string& workerName, std::function<void()> work,
                         std::function<void()> shown) {
  host.SetAdminWindowEnabled(false);
  host.StartWorker(workerName, [&host, work = std::move(work), shown = std::move(shown)] {
    work();
    host.RunOnUiThread([&] {
      if (shown) shown();
      host.SetAdminWindowEnabled(true);
    });
    host.AdminWorkFinished();
  });
}

}  // namespace pallax
