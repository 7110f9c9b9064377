#pragma once
// The printers of a printing suite: a private cupsd (CupsSandbox: own folder and socket, CUPS_SERVER set while
// it runs) with two queues:
// - "ReceiptPDF": cups-pdf writing into pdfDir(), text kept extractable (pdftocairo), the default printer
//   (the scheduler's default and LPDEST, which libcups and Qt follow);
// - "Stopped": a queue stopped with cupsdisable; its device address carries a user and a password.
// CUPS_SERVER and LPDEST are restored when it stops.
//
//   CupsQueue cups;
//   if (!cups.start()) QSKIP(qPrintable(cups.whyNot())); // not root, cupsd or cups-pdf missing: never a silent pass
//   ... print a job titled `title` ...
//   const QString pdf = cups.waitForPdf(title);
//
// cupsd needs root: the suites run as root in CI. Register a suite that uses it with pos_test(... CUPS): the
// CUPS suites share one CTest resource lock and never run at the same time.
#include "support/cups_sandbox.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class QThread;

class CupsQueue {
public:
  static constexpr const char *kReceiptQueue = "ReceiptPDF";
  static constexpr const char *kStoppedQueue = "Stopped";
  // The stopped queue's device: a port nobody listens on, with credentials that must never be shown.
  static constexpr const char *kStoppedDevice = "socket://alice:secret@127.0.0.1:9";

  CupsQueue() = default;
  ~CupsQueue();
  CupsQueue(const CupsQueue &) = delete;
  CupsQueue &operator=(const CupsQueue &) = delete;

  // Starts cupsd and adds both queues; false with the reason in whyNot().
  bool start();
  void stop();
  QString whyNot() const { return m_why; }

  // The scheduler itself, to add, remove or stop more queues.
  CupsSandbox &sandbox() { return m_cups; }

  QString pdfDir() const { return m_cups.pdfDir(); }
  QStringList pdfFiles() const { return m_cups.pdfFiles(); }
  // Waits (at most `ms`, processing events) for the PDF of the job titled `title` (cups-pdf names the file after
  // the title) until cups-pdf has finished writing it. Its path, or empty when none came.
  QString waitForPdf(const QString &title, int ms = 30000) const;

private:
  CupsSandbox m_cups;
  QString m_why;
  QByteArray m_previousLpdest;
  bool m_hadLpdest = false;
  bool m_started = false;
};

// A slow print server: a Unix socket that relays libcups's requests to a scheduler's socket and holds each of
// its answers `delayMs` before passing it on. It runs on a thread of its own, so a test whose UI thread were
// blocked by a CUPS call would still get its answers (late), and can measure that the screen kept painting.
//
//   SlowCupsProxy slow(cups.sandbox().socketPath(), 800);
//   QVERIFY(slow.start());
//   qputenv("CUPS_SERVER", QFile::encodeName(slow.path())); // before any CUPS call of this process
//
// It keeps when it held each answer (holds()), on the monotonic clock of SlowCupsProxy::nowMs(). With
// setHeldUntilUiTicks(true) an answer is passed on only once the UI thread has ticked (uiTicked(), from a timer on
// it) after the answer came from the server: a UI thread that waited on that answer could never tick, so the call
// would not end (the answer goes on after 30 s, its hold without a tick), whatever the machine's load.
class SlowCupsProxy {
public:
  struct Hold {
    qint64 fromMs = 0;
    qint64 toMs = 0;
  };
  struct HoldLog;
  // Milliseconds on the monotonic clock the holds are logged on.
  static qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  SlowCupsProxy(QString target, int delayMs);
  ~SlowCupsProxy();
  SlowCupsProxy(const SlowCupsProxy &) = delete;
  SlowCupsProxy &operator=(const SlowCupsProxy &) = delete;
  bool start();
  QString path() const { return m_path; }
  // The answers held so far, oldest first.
  QList<Hold> holds() const;
  // The requests (IPP operations) sent to the print server so far.
  int requests() const;
  // Silent: connections and requests are taken and never answered (a print server that hangs).
  void setSilent(bool silent);
  // How long each answer is held from now on.
  void setDelayMs(int ms);
  // Answers wait for a tick of the UI thread after they came from the server (see above); off passes them on.
  void setHeldUntilUiTicks(bool on);
  // The UI thread ran at `atMs` (nowMs()): call it from a timer on the UI thread.
  void uiTicked(qint64 atMs);
  // Each answer's IPP body (what follows its HTTP header in one read) comes `ms` after the header, as from a
  // server or a network that sends an answer in pieces. 0: the whole read comes at once.
  void setBodyLateMs(int ms);

private:
  QString m_target;
  std::shared_ptr<HoldLog> m_log;
  QString m_path;
  std::unique_ptr<QThread> m_thread;
};
