#pragma once
// A notifier that records every notice and the busy overlay's show/hide calls, and can pass each call on to
// another notifier (a real overlay in screen tests).
#include "core/navigator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class RecordingNotifier : public Notifier {
public:
  struct Toast {
    QString message, title, kind;
  };

  explicit RecordingNotifier(Notifier *forward = nullptr) : m_forward(forward) {}

  QList<Toast> toasts;
  struct BarMessage {
    QString message;
    MessageColor color;
    int ms;
  };
  QList<BarMessage> barMessages; // showMessage calls
  int shown = 0;  // showBusy calls
  int hidden = 0; // hideBusy calls

  void showToast(const QString &message, const QString &title, const QString &kind) override {
    toasts.append({message, title, kind});
    if (m_forward) m_forward->showToast(message, title, kind);
  }
  void showBusy() override {
    ++shown;
    if (m_forward) m_forward->showBusy();
  }
  void hideBusy() override {
    ++hidden;
    if (m_forward) m_forward->hideBusy();
  }

  void showMessage(const QString &message, MessageColor color, int ms) override {
    barMessages.append({message, color, ms});
    if (m_forward) m_forward->showMessage(message, color, ms);
  }
  // A bar message with this text (and this colour unless null).
  bool hasBar(const QString &message, std::optional<MessageColor> color = std::nullopt) const {
    for (const BarMessage &m : barMessages)
      if (m.message == message && (!color || m.color == *color)) return true;
    return false;
  }

  void clear() {
    barMessages.clear();
    toasts.clear();
    shown = hidden = 0;
  }

  // A notice with this message; a null title or kind matches any.
  bool has(const QString &message, const QString &title = QString(), const QString &kind = QString()) const {
    for (const Toast &t : toasts)
      if (t.message == message && (title.isNull() || t.title == title) && (kind.isNull() || t.kind == kind))
        return true;
    return false;
  }
  bool hasTitle(const QString &title) const {
    for (const Toast &t : toasts)
      if (t.title == title) return true;
    return false;
  }
  int count(const QString &message) const {
    int n = 0;
    for (const Toast &t : toasts) n += t.message == message;
    return n;
  }
  QStringList messages() const {
    QStringList out;
    for (const Toast &t : toasts) out << t.message;
    return out;
  }
  int countTitle(const QString &title) const {
    int n = 0;
    for (const Toast &t : toasts) n += t.title == title;
    return n;
  }
  QStringList titles() const {
    QStringList out;
    for (const Toast &t : toasts) out << t.title;
    return out;
  }

private:
  Notifier *m_forward;
};
