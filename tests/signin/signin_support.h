#pragma once
// Helpers of the sign-in screen tests: a notifier that records every notice and still shows it, and a few
// look-ups of what the cashier sees.
#include "app/components/toast_overlay.h"
#include "core/navigator.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

struct Notice {
  QString message, title, kind;
};

class RecordingNotifier : public Notifier {
public:
  explicit RecordingNotifier(Notifier *forward = nullptr) : m_forward(forward) {}
  void showToast(const QString &message, const QString &title, const QString &kind) override {
    notices.append({message, title, kind});
    if (m_forward) m_forward->showToast(message, title, kind);
  }
  void showBusy() override {
    if (m_forward) m_forward->showBusy();
  }
  void hideBusy() override {
    if (m_forward) m_forward->hideBusy();
  }
  bool has(const QString &title, const QString &message = QString()) const {
    for (const Notice &n : notices) {
      if (n.title == title && (message.isNull() || n.message == message)) return true;
    }
    return false;
  }
  QList<Notice> notices;

private:
  Notifier *m_forward;
};

// The child of `root` named `name` of type T (nullptr when none).
template <class T> T *child(QWidget *root, const QString &name) {
  return root ? root->findChild<T *>(name) : nullptr;
}
