#pragma once
// A top-level window that scales its size by the monitor's DPI, routes its events to a virtual handler,
// follows the desktop's light or dark preference and hosts one child view that fills it.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QEvent;
class QWidget;
class QDBusVariant;

class Win32Window : public QObject {
  Q_OBJECT
public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  Win32Window();
  ~Win32Window() override;

  // Creates the (hidden) window with `title` at `origin` and `size`, both in logical units. Returns false when
  // the window or its content cannot be created (see OnCreate).
  bool CreateWindowAt(const QString &title, const Point &origin, const Size &size);
  bool ShowWindowNormal();
  // Closes the window this object has, if any.
  void DestroyWindowAndClass();
  // Asks the window to close by the normal path (as the user's close button does).
  void RequestClose();
  void SetChildView(QWidget *content);
  // When set, closing the window ends the event loop.
  void SetQuitWhenClosed(bool quitWhenClosed);
  QRect GetClientBounds() const;
  QWidget *GetHandle() const { return window_handle_; }

protected:
  // Every event of the window; true means it is consumed.
  virtual bool HandleMessage(QWidget *window, QEvent *event);
  virtual bool OnCreate();
  virtual void OnDestroyed();

  bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
  void OnPortalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
  void OnWindowClosed();

  bool quit_on_close_ = false;
  QPointer<QWidget> window_handle_;
  QPointer<QWidget> child_content_;
  static int g_active_window_count;
};
