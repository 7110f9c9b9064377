#pragma once
// The order in which the application ends: the one place it is written. The terminal, the benchmarks and the
// suites' process guard all end through these steps.
//
//   1. The transport closes (NetworkHttp::close): no request is sent any more and a failure runs no
//      reachability look-up; every reply it holds is aborted; the event loop runs, at most kTransportBound,
//      until every call has resumed with its cancelled result; then its two network managers (the back office's
//      and NetworkHttp::separateClient's) are deleted, each ending its thread and waiting for it. OpenSSL is not
//      cleaned up at exit, so such a thread still freeing its own OpenSSL state as it exits finds OpenSSL whole.
//      Controllers, stores and screens still exist while those calls end; a request any of them makes later is
//      not sent.
//   2. Print work still queued on the print server ends (the terminal: printer_utils::closePrinting).
//   3. The exit handler (the terminal: app_startup::runExitHandler, registered by the entry sequence and so
//      connected after step 1 and 2): the synchronisation manager disposed, the closing time written.
//      -- the window and its screens are deleted (the terminal) --
//   4. The controllers, the last registered first (controllers::releaseAll). Nothing static holds a callback
//      into one: what a controller registers is a member of it and unregisters with it.
//   5. The stores: the record store closed, the key-value container and the preferences written out and closed;
//      then the workers' work ends and the results they handed back are delivered, so no task awaiting one stays
//      suspended.
//   6. The application object, when main() returns; a static object goes after it and holds no controller.
//
// The terminal runs 1-2 at the engine's detach (windowClosing) and 4-5 once the engine is gone (windowGone),
// while QApplication still exists. A process without a window (a benchmark) runs endWithoutWindow() before its
// main() returns.
#include <chrono>

namespace app_end {

// How long the calls in flight get to end once their replies are aborted (they end at once unless a caller
// awaits something else after its call).
inline constexpr std::chrono::milliseconds kTransportBound{5000};

// Step 1. True when no call was left in flight at the bound.
bool closeTransport();
// Steps 1 and 2: the window is closing.
void windowClosing();
// Steps 4 and 5: the window and its screens are gone.
void windowGone();
// Steps 1, 4 and 5, for a process without a window.
void endWithoutWindow();
// The end of step 5: the work handed to the workers ends and the results they handed back are delivered.
void deliverWorkerResults();

} // namespace app_end
