#include "ui/workers.h"

#include <QCoreApplication>
#include <QThread>
#include <pthread.h>

namespace pallax::ui {

void Workers::Start(const std::string& name, std::function<void()> work) {
  std::lock_guard lock(mu_);
  ++running_;
  threads_.emplace_back([this, name, work = std::move(work)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    work();
    --running_;
  });
}

void Workers::WaitAll() {
  while (running_ > 0) {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  std::list<std::thread> done;
  {
    std::lock_guard lock(mu_);
    done.swap(threads_);
  }
  for (auto& t : done) {
    if (t.joinable()) t.join();
  }
}

}  // namespace pallax::ui
