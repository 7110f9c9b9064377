#pragma once
// "Started" work: a task that is not awaited. Launched through `startTask`, which keeps it alive until it
// ends and catches, logs and reports its failure, so no exception ever escapes into Qt.
#include <QCoro/QCoroTask>
#include <QString>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <functional>

namespace task_detail {
// A coroutine that starts at once and frees itself when it ends.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
};
QString describe(std::exception_ptr e);
void reportFailure(const char *what, const QString &error);
} // namespace task_detail

// Starts `task` (already running: QCoro tasks are eager) and drops its result; failures are logged and reported.
template <class T> void startTask(QCoro::Task<T> &&task, const char *what = "task") {
  [](QCoro::Task<T> t, const char *w) -> task_detail::Detached {
    try {
      co_await std::move(t);
    } catch (...) {
      task_detail::reportFailure(w, task_detail::describe(std::current_exception()));
    }
  }(std::move(task), what);
}

// Starts the task made by `make` after the caller's synchronous code has run (on the next loop turn).
void startLater(std::function<QCoro::Task<void>()> make, const char *what = "task");

// Installs the sink that receives failures of started work (error reporting); logs only when none.
void setTaskFailureSink(std::function<void(const QString &what, const QString &error)> sink);

// Awaits `ms` milliseconds on the event loop.
QCoro::Task<void> delay(int ms);
