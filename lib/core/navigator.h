#pragma once
// Navigation over one stack of screens, reached by controllers through this interface so every rule
// runs in a test without a screen. The UI layer implements it; tests record the calls.
#include <QString>
#include <QVariant>
#include <functional>

class Navigator {
public:
  // A navigator that goes stops being the instance: nothing reaches it through instance() afterwards.
  virtual ~Navigator();
  // Screens are named by route ("/client_id", "/home", ...). A route that takes arguments takes one plain
  // struct of its own (QVariant::fromValue of a Q_DECLARE_METATYPE type of the records layer); none (an
  // invalid QVariant) opens it with that struct's defaults.
  virtual void push(const QString &route, const QVariant &args = {}) = 0;
  virtual void replaceThis(const QString &route, const QVariant &args = {}) = 0;
  virtual void replaceAll(const QString &route, const QVariant &args = {}) = 0;
  virtual void back() = 0;
  // The route of the top screen ("" when none).
  virtual QString currentRoute() const = 0;
  virtual bool contains(const QString &route) const = 0;

  static Navigator *instance();
  static void setInstance(Navigator *navigator);
};

// Notices (toasts) and the shared busy overlay, implemented by the UI layer.
class Notifier {
public:
  // A notifier that goes stops being the instance (a request ended late hides its busy overlay on none).
  virtual ~Notifier();
  // kind "success" is green, "info" (news that is no failure) blue, anything else red.
  virtual void showToast(const QString &message, const QString &title, const QString &kind) = 0;
  virtual void showBusy() = 0;
  virtual void hideBusy() = 0;

  // The message bar at the bottom of the window: one short line, replaced by the next, gone after `ms`.
  enum class MessageColor { Plain, Success, Error };
  virtual void showMessage(const QString &message, MessageColor color, int ms) {
    Q_UNUSED(message);
    Q_UNUSED(color);
    Q_UNUSED(ms);
  }

  static Notifier *instance();
  static void setInstance(Notifier *notifier);
};
