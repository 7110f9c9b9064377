#pragma once
// Runs a function on a worker of the global thread pool; the returned future (co_await it, QCoro/QCoroFuture)
// carries its result or its exception.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>

template <class T, class F> QFuture<T> onWorker(F fn) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
    try {
      promise->addResult(fn());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}
