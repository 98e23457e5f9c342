/*
 * Runs named background threads and counts them until they end. Start stores each thread in a list
 * guarded by mu_; the thread does its work inside RunCatching, so no exception leaves it and
 * terminates the program, then lowers running_ and sets its done flag. WaitAllFor polls that
 * counter while window events go on, and joins only once it is zero.
 */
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
    // The flag is the last thing a worker sets, so this join waits at most for the thread's exit
    // and holds mu_ only briefly.
    if (*it->done && it->thread.joinable()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  // Counted before the thread exists, so a wait begun right after Start cannot find zero.
  ++running_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(Worker{name, std::thread([this, name, done, work = std::move(work)] {
                              // Linux refuses thread names longer than 15 characters, so the name
                              // is cut.
                              pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                              RunCatching(name, work);
                              --running_;
                              *done = true;
                            }),
                            done});
}

bool Workers::IsRunning(const std::string& name) {
  std::lock_guard lock(mu_);
  for (const auto& w : threads_) {
    if (w.name == name && !*w.done) return true;
  }
  return false;
}

void Workers::WaitAll() { (void)WaitAllFor(std::chrono::milliseconds::max()); }

bool Workers::WaitAllFor(std::chrono::milliseconds limit) {
  const bool unlimited = limit == std::chrono::milliseconds::max();
  // Adding the maximum to the present time would overflow, so an unlimited wait uses 0 and ignores
  // the deadline.
  const auto deadline = std::chrono::steady_clock::now() + (unlimited ? std::chrono::milliseconds(0) : limit);
  while (running_ > 0) {
    if (!unlimited && std::chrono::steady_clock::now() >= deadline) return false;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  std::list<Worker> done;
  {
    // The list is taken out under the lock but joined after it is released.
    std::lock_guard lock(mu_);
    done.swap(threads_);
  }
  for (auto& w : done) {
    if (w.thread.joinable()) w.thread.join();
  }
  return true;
}

}  // namespace pallax::ui
