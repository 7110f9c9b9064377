#pragma once
// The test's side of a fault suite's child process: the child (a program of tests/faults that runs the real
// terminal code on the test's stores, see child_stores.h) is started, its output read until `reached` holds on it
// or the child ends, then it is killed with SIGKILL: no exit handler, no chance to tidy up, as a till dies.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <functional>

struct KilledChild {
  QByteArray out;       // everything it printed
  bool reached = false; // `reached` held before the child ended or the time ran out
  bool killed = false;  // it ended by the kill (a crash exit), not by itself
};

inline KilledChild runThenKill(const QString &program, const QStringList &args,
                               const std::function<bool(const QByteArray &out)> &reached, int timeoutMs = 30000) {
  KilledChild result;
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(program, args);
  if (!child.waitForStarted(10000)) return result;
  // What it came to is `reached` and the child's state, read below.
  (void)QTest::qWaitFor([&] {
    result.out += child.readAllStandardOutput();
    result.reached = reached(result.out);
    return result.reached || child.state() == QProcess::NotRunning;
  }, timeoutMs);
  child.kill(); // SIGKILL
  child.waitForFinished(10000);
  result.killed = child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::CrashExit;
  result.out += child.readAllStandardOutput();
  return result;
}
