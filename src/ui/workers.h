// Worker threads of the windows. Workers end by themselves; they may wait for
// the user-interface thread, so the windows wait for them while still
// processing events.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pallax::ui {

class Workers {
 public:
  ~Workers() { WaitAll(); }

  void Start(const std::string& name, std::function<void()> work);
  // Called on the worker's thread when its work threw (the operations report
  // errors as values, so only the unforeseen gets here): the worker's name
  // and the error's text. Set it before the first Start; without it the
  // error is printed to stderr. The worker ends either way.
  std::function<void(const std::string& name, const std::string& what)> onUncaught;
  // Number of workers still running.
  int Running() const { return running_; }
  // Whether a worker of this name is running.
  bool IsRunning(const std::string& name);
  // Waits for every worker, processing window events meanwhile (a worker may
  // be waiting for the user-interface thread).
  void WaitAll();
  // The same for at most limit; false (nothing joined) when a worker still runs then.
  bool WaitAllFor(std::chrono::milliseconds limit);

 private:
  void RunCatching(const std::string& name, const std::function<void()>& work);

  struct Worker {
    std::string name;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::list<Worker> threads_;
  std::atomic<int> running_{0};
};

}  // namespace pallax::ui
