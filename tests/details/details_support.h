#pragma once
// Shared set-up of the details and reconciliation suites: stores in a temporary directory, the local back
// office, a toast recorder.
#include "core/navigator.h"

#include <QList>
#include <QString>
#include <QStringList>

class RecordingToasts : public Notifier {
public:
  struct Toast {
    QString message, title, kind;
  };
  QList<Toast> toasts;
  void showToast(const QString &m, const QString &t, const QString &k) override { toasts.append({m, t, k}); }
  void showBusy() override {}
  void hideBusy() override {}
  int count(const QString &message) const {
    int n = 0;
    for (const auto &t : toasts) n += t.message == message;
    return n;
  }
  QStringList messages() const {
    QStringList out;
    for (const auto &t : toasts) out << t.message;
    return out;
  }
  bool has(const QString &message, const QString &title, const QString &kind) const {
    for (const auto &t : toasts)
      if (t.message == message && t.title == title && t.kind == kind) return true;
    return false;
  }
};
