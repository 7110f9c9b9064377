#include "core/on_worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Ten steps below the process: on Linux a thread at nice 10 weighs about a tenth of one at nice 0, so it runs
// beside the UI thread only on a core the UI thread leaves free. Qt's thread priorities do not change the
// weight of a normal thread on Linux, so the thread's own nice value is set (a thread may lower its own
// priority without any privilege; it is never raised back, and the pool's threads run nothing else).
constexpr int kBackgroundNice = 10;

} // namespace

void lowerThisThreadToBackground() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
#if defined(Q_OS_LINUX)
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (now < kBackgroundNice) ::setpriority(PRIO_PROCESS, tid, kBackgroundNice);
#else
  QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

bool worker_detail::onAppThread() {
  const QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool worker_detail::resumeOnAppThread(std::coroutine_handle<> waiter) {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QThreadPool *backgroundPool() {
  static QPointer<QThreadPool> pool;
  if (!pool) {
    // A child of the application: it waits for its tasks and ends with it. Without one (a tool), it lives to
    // the process's end.
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setObjectName(QStringLiteral("background"));
    // Two threads: a download parses the next page while it writes the one before.
    pool->setMaxThreadCount(2);
  }
  return pool;
}
