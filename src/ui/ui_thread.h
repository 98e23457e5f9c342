// Running work on the user-interface thread from any thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace pallax::ui {

// Runs f on the thread of receiver and waits for it; runs it at once when
// called on that thread already.
template <class F>
auto RunOnUiThread(QObject* receiver, F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (QThread::currentThread() == receiver->thread()) return f();
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(receiver, std::forward<F>(f), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(receiver, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// Queues f on the thread of receiver without waiting; calls queued to the same
// receiver run in the order they were posted.
template <class F>
void PostToUiThread(QObject* receiver, F&& f) {
  QMetaObject::invokeMethod(receiver, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace pallax::ui
