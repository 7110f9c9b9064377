#pragma once
// Runs a task to its end from a test. QCoro::waitFor never returns when the awaited task raises, so the task
// is wrapped: its error is caught inside and raised again here, where QVERIFY_THROWS_EXCEPTION sees it.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

template <class T> T waitOrThrow(QCoro::Task<T> &&task) {
  auto captured = [](QCoro::Task<T> t) -> QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> {
    try {
      co_return std::pair<std::optional<T>, std::exception_ptr>{co_await std::move(t), nullptr};
    } catch (...) {
      co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, std::current_exception()};
    }
  }(std::move(task));
  auto [value, error] = QCoro::waitFor(std::move(captured));
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

// The error a task raised, if any (a task cannot return a bare exception_ptr: QCoro keeps its own in the
// same slot).
struct TaskError {
  std::exception_ptr error;
};

inline void waitOrThrow(QCoro::Task<void> &&task) {
  auto captured = [](QCoro::Task<void> t) -> QCoro::Task<TaskError> {
    try {
      co_await std::move(t);
      co_return TaskError{};
    } catch (...) {
      co_return TaskError{std::current_exception()};
    }
  }(std::move(task));
  if (const TaskError caught = QCoro::waitFor(std::move(captured)); caught.error) std::rethrow_exception(caught.error);
}
