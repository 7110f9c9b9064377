#pragma once
// Waits that end on the thing a test checks rather than on a fixed time.
//
// - A state or a signal the test expects: QTRY_VERIFY / QTRY_COMPARE, or QSignalSpy::wait on that signal.
// - That something does NOT happen, which has no event of its own: waitPastTimers(d) with d the longest of the
//   product's own timers that could make it happen (its timing settings); the marker it waits on fires after
//   every timer started before it with at most that interval.
// - The queued deliveries of what just happened (queued connections, deleteLater): settle().
// - That the terminal's requests were all answered and handled: QTRY_VERIFY(noRequestInFlight()).
// - A screen read as the cashier sees it (clipped texts, contrast, geometry): waitForFrame(widget) from
//   frame_wait.h (suites of screens).
#include "utils/network_http/network_http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>

// Runs the event loop until every timer started before this call and due within `interval` has fired.
// Coarse timers may fire up to 5% late: the marker waits a tenth longer plus 10 ms.
inline bool waitPastTimers(std::chrono::milliseconds interval) {
  QTimer marker;
  marker.setSingleShot(true);
  marker.setTimerType(Qt::PreciseTimer);
  QSignalSpy fired(&marker, &QTimer::timeout);
  const int ms = int(interval.count() + interval.count() / 10 + 10);
  marker.start(ms);
  return fired.wait(ms + 10000);
}

// Delivers what is queued now: posted events, queued signal connections and deferred deletions.
inline void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// No request of the terminal's HTTP client is open: every reply of a request sent so far has been handled
// and released (the replies are children of the client until then).
inline bool noRequestInFlight() { return NetworkHttp::client()->findChildren<QNetworkReply *>().isEmpty(); }

