#pragma once
// In-window modal dialogs. A dimmed barrier covers the application view and holds the caller's content
// centred; a tap on the barrier (outside the content) or Escape closes it without a result when the dialog
// allows that. `showAppDialog` returns a task that ends when the dialog closes, with the result given to
// `closeAppDialog` (a null QVariant when closed by the barrier, Escape, the back navigation or a
// replace-all navigation). The shared dialogs (confirmation, success, custom, modal frame) build on it.
#include "app/components/colors.h"
#include "app/components/overlay_layer.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <coroutine>
#include <memory>

class DialogBarrier : public OverlayLayer {
  Q_OBJECT
public:
  // Dimmed barrier colour (black at 54 %).
  static inline const QRgb kBarrierColor = barrierShade().rgba();

  struct State {
    bool done = false;
    QVariant result;
    std::coroutine_handle<> waiter;
  };

  // Takes ownership of `content`.
  DialogBarrier(QWidget *host, QWidget *content, bool barrierDismissible = true);
  ~DialogBarrier() override;

  QWidget *content() const { return m_content; }
  bool barrierDismissible() const { return m_dismissible; }
  bool isClosed() const { return m_state->done; }
  std::shared_ptr<State> state() const { return m_state; }

  // Closes the dialog with `result`; later calls do nothing. The barrier is deleted afterwards.
  void closeWith(const QVariant &result = QVariant());

  // The dialog that holds `w` (nullptr when `w` is not inside one).
  static DialogBarrier *enclosing(QWidget *w);
  // Open dialogs over `host` (the default overlay host when nullptr), bottom to top.
  static QList<DialogBarrier *> openDialogs(QWidget *host = nullptr);

Q_SIGNALS:
  void closed(const QVariant &result);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

public:
  // Centres the content (its fixed size, else its size hint, at most the barrier's size).
  void placeContent();

private:
  void finish(const QVariant &result);

  QPointer<QWidget> m_content;
  QPointer<QWidget> m_previousFocus;
  bool m_dismissible;
  std::shared_ptr<State> m_state;
};

// Tells who cares that the last open dialog over a window has gone, after its content was destroyed (so what
// the content did while it went, a search field handing the scanner back, say, has already happened).
class DialogEvents : public QObject {
  Q_OBJECT
public:
  static DialogEvents &instance();

Q_SIGNALS:
  void lastClosed(QWidget *window);
};

// The white card most dialogs are drawn on: rounded corners (30 by default) and inner padding (30).
// Give it a fixed size and a layout of its own content.
class DialogCard : public QWidget {
  Q_OBJECT
public:
  explicit DialogCard(QWidget *parent = nullptr, qreal radius = 30, int padding = 30,
                      QColor background = pureWhite());
  qreal radius() const { return m_radius; }
  QColor background() const { return m_background; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  qreal m_radius;
  QColor m_background;
};

// Shows `content` as a modal dialog over the application view (the window of `context` when no
// application view is set). The task ends when the dialog closes.
QCoro::Task<QVariant> showAppDialog(QObject *context, QWidget *content, bool barrierDismissible = true);
// Opens the dialog without waiting; the caller may await `DialogBarrier::closed` or the returned barrier.
DialogBarrier *openAppDialog(QObject *context, QWidget *content, bool barrierDismissible = true);
// Closes the dialog that holds `insideContent` (a button of the dialog, say). False when there is none.
bool closeAppDialog(QWidget *insideContent, const QVariant &result = QVariant());
// Closes the top-most open dialog without a result. False when none is open.
bool closeTopDialog();
// Closes every open dialog without a result.
void closeAllDialogs();
bool hasOpenDialog();

// Awaits a dialog's close; usable with any barrier.
struct DialogClosedAwaiter {
  std::shared_ptr<DialogBarrier::State> state;
  bool await_ready() const noexcept { return !state || state->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
  QVariant await_resume() const { return state ? state->result : QVariant(); }
};
