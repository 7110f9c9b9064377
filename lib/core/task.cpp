/*
 * Keeps the failure sink in a function-local static and reports each failure by logging it, then
 * passing it to the sink. An exception thrown by the sink is swallowed. startLater() makes the
 * task inside a zero-delay timer callback, so a throw while making it is reported the same way as
 * a failing task.
 */
#include "core/task.h"
#include "core/log.h"

#include <QDebug>
#include <QCoroTimer>
#include <stdexcept>

namespace {
std::function<void(const QString &, const QString &)> &sink() {
  static std::function<void(const QString &, const QString &)> s;
  return s;
}
} // namespace

namespace task_detail {

QString describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void reportFailure(const char *what, const QString &error) {
  qCWarning(lcCore).noquote() << "Error in" << what << ":" << error;
  if (sink()) {
    try {
      sink()(QString::fromUtf8(what), error);
    } catch (...) {
    }
  }
}

} // namespace task_detail

void setTaskFailureSink(std::function<void(const QString &, const QString &)> s) { sink() = std::move(s); }

void startLater(std::function<QCoro::Task<void>()> make, const char *what) {
  QTimer::singleShot(0, [make = std::move(make), what]() {
    try {
      startTask(make(), what);
    } catch (...) {
      task_detail::reportFailure(what, task_detail::describe(std::current_exception()));
    }
  });
}

QCoro::Task<void> delay(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  // The timer lives in the coroutine frame, so it stays alive across the await.
  co_await timer;
}
