#include "ui/workers.h"

#include <QCoreApplication>
#include <QThread>
#include <pthread.h>

#include <cstdio>
#include <exception>

namespace pallax::ui {

void Workers::RunCatching(const std::string& name, const std::function<void()>& work) {
  std::string what;
  try {
    work();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown error";
  }
  try {
    if (onUncaught) {
      onUncaught(name, what);
    } else {
      std::fprintf(stderr, "pallax: worker %s stopped: %s\n", name.c_str(), what.c_str());
    }
  } catch (...) {
    // Reporting failed too; the worker still ends normally.
  }
}

void Workers::Start(const std::string& name, std::function<void()> work) {
  std::lock_guard lock(mu_);
  // Threads that ended are joined here, so a long run does not collect them.
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (*it->done && it->thread.joinable()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  ++running_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(Worker{std::thread([this, name, done, work = std::move(work)] {
                              pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                              RunCatching(name, work);
                              --running_;
                              *done = true;
                            }),
                            done});
}

void Workers::WaitAll() {
  while (running_ > 0) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  std::list<Worker> done;
  {
    std::lock_guard lock(mu_);
    done.swap(threads_);
  }
  for (auto& w : done) {
    if (w.thread.joinable()) w.thread.join();
  }
}

}  // namespace pallax::ui
