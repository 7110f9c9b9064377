#pragma once
// Doubles shared by the synchronisation suites: a recording notifier, navigator and repeat question.
#include "app/controller/product_sync/product_sync_manager.h"
#include "core/json.h"
#include "core/navigator.h"

#include <QList>
#include <QString>
#include <functional>

struct RecordingNotifier : Notifier {
  struct Toast {
    QString message, title, kind;
  };
  QList<Toast> toasts;
  void showToast(const QString &m, const QString &t, const QString &k) override { toasts.append({m, t, k}); }
  void showBusy() override {}
  void hideBusy() override {}
  bool has(const QString &title) const {
    for (const auto &t : toasts)
      if (t.title == title) return true;
    return false;
  }
  QStringList messages() const {
    QStringList out;
    for (const auto &t : toasts) out << t.message;
    return out;
  }
};

struct RecordingNavigator : Navigator {
  QStringList calls; // "replaceAll /home"
  QList<Json> args;
  void push(const QString &r, const Json &a) override { record("push", r, a); }
  void replaceThis(const QString &r, const Json &a) override { record("replaceThis", r, a); }
  void replaceAll(const QString &r, const Json &a) override { record("replaceAll", r, a); }
  void back() override { calls << QStringLiteral("back"); }
  QString currentRoute() const override { return QString(); }
  bool contains(const QString &) const override { return false; }
  void record(const char *how, const QString &r, const Json &a) {
    calls << QString::fromLatin1(how) + QLatin1Char(' ') + r;
    args << a;
  }
};

struct ScriptedSyncQuestion : ProductSyncDialogs {
  int asked = 0;
  bool answer = false;
  std::function<void()> whileOpen; // runs when asked, before the answer
  QCoro::Task<bool> showSyncConfirmationDialog() override {
    ++asked;
    if (whileOpen) whileOpen();
    co_return answer;
  }
};
