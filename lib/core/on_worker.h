#pragma once
// Runs a function on a worker of the global thread pool; the returned call (co_await it on the application's
// thread) carries its result or its exception.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <coroutine>
#include <mutex>
#include <utility>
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

namespace worker_detail {
// How a worker's end reaches the task that awaits it. The worker sets `done` and takes the waiting coroutine
// under this small lock of its own, after its result is stored and every lock of the result is let go, and then
// posts the coroutine's resumption to the application's thread. Awaiting a QFuture instead (a QFutureWatcher)
// had the worker post to the watcher while it still held the future's lock: the UI thread, woken by that post,
// took the core from the (low-priority) worker, then waited on the lock the worker held until the worker got a
// core again, tens of milliseconds on a busy machine.
struct Handoff {
  std::mutex mutex;
  bool done = false;
  std::coroutine_handle<> waiter;
  bool resumeOnAppThread = false; // the caller runs on the application's thread (else an await blocks)
};
// Posts `waiter`'s resumption to the application's thread; false when there is no application any more.
bool resumeOnAppThread(std::coroutine_handle<> waiter);
bool onAppThread();
} // namespace worker_detail

// A function's result from a worker: `co_await` it on the application's thread (it resumes there once the result
// is stored, and gives the result or throws the function's exception); result() waits for it on any thread.
template <class T> class WorkerCall {
public:
  WorkerCall(QFuture<T> future, std::shared_ptr<worker_detail::Handoff> handoff)
      : m_future(std::move(future)), m_handoff(std::move(handoff)) {}

  QFuture<T> future() const { return m_future; }
  T result() const { return m_future.result(); }

  bool await_ready() const {
    if (!m_handoff->resumeOnAppThread) {
      m_future.waitForFinished(); // off the application's thread: nothing would resume the awaiting task
      return true;
    }
    const std::lock_guard<std::mutex> lock(m_handoff->mutex);
    return m_handoff->done;
  }
  bool await_suspend(std::coroutine_handle<> waiter) {
    const std::lock_guard<std::mutex> lock(m_handoff->mutex);
    if (m_handoff->done) return false;
    m_handoff->waiter = waiter;
    return true;
  }
  T await_resume() const { return m_future.result(); }

private:
  mutable QFuture<T> m_future;
  std::shared_ptr<worker_detail::Handoff> m_handoff;
};

template <class T, class F> WorkerCall<T> onWorkerIn(QThreadPool *pool, F fn) {
  auto promise = std::make_shared<QPromise<T>>();
  auto handoff = std::make_shared<worker_detail::Handoff>();
  handoff->resumeOnAppThread = worker_detail::onAppThread();
  QFuture<T> future = promise->future();
  promise->start();
  pool->start([promise, handoff, fn = std::move(fn)]() mutable {
    try {
      promise->addResult(fn());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
    std::coroutine_handle<> waiter;
    {
      const std::lock_guard<std::mutex> lock(handoff->mutex);
      handoff->done = true;
      waiter = std::exchange(handoff->waiter, {});
    }
    if (waiter) worker_detail::resumeOnAppThread(waiter);
  });
  return WorkerCall<T>(std::move(future), std::move(handoff));
}

template <class T, class F> WorkerCall<T> onWorker(F fn) { return onWorkerIn<T>(QThreadPool::globalInstance(), std::move(fn)); }

// On backgroundPool(): work the cashier does not wait on, which a keystroke should never wait behind.
template <class T, class F> WorkerCall<T> onBackgroundWorker(F fn) {
  return onWorkerIn<T>(backgroundPool(), [fn = std::move(fn)]() mutable {
    lowerThisThreadToBackground();
    return fn();
  });
}
