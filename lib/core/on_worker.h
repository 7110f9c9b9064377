#pragma once
// Runs a function on a worker of the global thread pool; the returned future (co_await it, QCoro/QCoroFuture)
// carries its result or its exception.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>

// The pool of long background work that must not take a core from the UI thread while the cashier types (a
// catalogue download's pages: hundreds of parses and writes of a megabyte each). Its threads run at a lower
// scheduling priority than the rest of the process, so on a machine with few cores the UI thread is given the
// core whenever it has work and the download takes what is left. Owned by the application (gone with it);
// asked for on the UI thread.
QThreadPool *backgroundPool();
// Lowers the calling thread's scheduling priority to the background pool's (once per thread).
void lowerThisThreadToBackground();

template <class T, class F> QFuture<T> onWorkerIn(QThreadPool *pool, F fn) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  pool->start([promise, fn = std::move(fn)]() mutable {
    try {
      promise->addResult(fn());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

template <class T, class F> QFuture<T> onWorker(F fn) { return onWorkerIn<T>(QThreadPool::globalInstance(), std::move(fn)); }

// On backgroundPool(): work the cashier does not wait on, which a keystroke should never wait behind.
template <class T, class F> QFuture<T> onBackgroundWorker(F fn) {
  return onWorkerIn<T>(backgroundPool(), [fn = std::move(fn)]() mutable {
    lowerThisThreadToBackground();
    return fn();
  });
}
