#pragma once
// Notices (toasts): a card centred at the bottom of the window, above the buttons of what lies under it (placed
// again while it shows, as buttons come and go: a Tender button that appears under a notice moves the notice
// up), green only for the kind "success" (and "waiting"), blue for "info" (news that is no failure: a change
// that waits), red for anything else. A notice is never cut: it is
// 480 px wide and as tall as its text; a text too tall for the window at that width takes a wider card, and
// one that fits the window at neither scrolls inside the card and stays until it is tapped. One notice at a
// time; the next waits in a queue, except behind a "waiting" notice (a progress note such as "Processing
// Payment"): a newer notice replaces it at once and drops any other waiting notice still queued; the kind "done"
// only ends the waiting notice. A tap on the card or on its close button hides it at once, and a tap on a part
// of the card that still lies over a button (no room above it) goes through to that button; otherwise it stays
// for the standard notice time, longer for a longer text (the time to read it). A notice never takes the
// keyboard focus. ToastOverlay is the application's Notifier (busy overlay included).
#include "app/components/colors.h"
#include "app/components/elided_label.h"
#include "app/components/overlay_layer.h"
#include "core/navigator.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QQueue>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

// The lowest bottom edge (in `host`'s coordinates, at most `bottom`) at which a notice of `width` by `height`
// starting at `left` covers none of the buttons of the screen (or top dialog) under it, nor the message bar;
// `bottom` itself when there is no such place. `self` is the notice, left out of what it must avoid.
int noticeBottom(const QWidget *host, const QWidget *self, int left, int width, int height, int bottom);
// The enabled button of the screen (or top dialog) under the notices at `pos` (host coordinates); nullptr when
// there is none.
QAbstractButton *buttonUnder(const QWidget *host, QPoint pos);

class ToastCard : public OverlayLayer {
  Q_OBJECT
public:
  // Dark enough for the white text on them to read (at least 4.5:1).
  static inline const QRgb kSuccessColor = toastSuccessFill().rgba();
  static inline const QRgb kErrorColor = toastErrorFill().rgba();
  static inline const QRgb kInfoColor = toastInfoFill().rgba();
  static constexpr int kWidth = 480;
  // The widest a notice grows (within the window) when its text does not fit the window at kWidth.
  static constexpr int kWideWidth = 960;

  ToastCard(QWidget *host, const QString &message, const QString &title, const QString &kind);
  QColor backgroundColor() const { return m_background; }
  QString title() const { return m_title->text(); }
  QString kind() const { return m_kind; }
  QLabel *titleLabel() const { return m_title; }
  ElidedLabel *messageLabel() const { return m_message; }
  // What holds the message: it scrolls when the whole text does not fit the window.
  QScrollArea *messageArea() const { return m_area; }
  QToolButton *closeButton() const { return m_close; }
  // The card's own rectangle inside the layer (margins 20 left/right, 5 top/bottom).
  QRect cardRect() const;
  // The whole text fits the window at neither width: the message scrolls, and the notice stays until tapped.
  bool scrolls() const;

Q_SIGNALS:
  void dismissed();

protected:
  QRect layerGeometry(const QRect &hostRect) const override;
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  int titleWidth(int innerWidth) const;
  int titleHeight(int innerWidth) const;
  struct Fit {
    int width = 0, height = 0;
    bool scrolls = false;
  };
  // The layer's size for the window `hostRect`: the first width at which the whole text fits the window, else
  // the widest, as tall as the window allows.
  Fit fitFor(const QRect &hostRect) const;
  // The layer's height holding the whole text at `width`.
  int heightAt(int width) const;

  QString m_kind;
  QColor m_background;
  QLabel *m_title;
  ElidedLabel *m_message;
  QScrollArea *m_area;
  QToolButton *m_close;
};

// The message bar: one line of white text across the bottom of the window, red, green or dark grey; the next
// message replaces it; it hides itself after its time. It never takes the focus or a tap.
class MessageBar : public OverlayLayer {
  Q_OBJECT
public:
  static inline const QRgb kPlainColor = messageBarFill().rgba();
  explicit MessageBar(QWidget *host);
  void showMessage(const QString &message, Notifier::MessageColor color, int ms);
  QString text() const { return m_label->text(); }
  QColor backgroundColor() const { return m_background; }
  QLabel *label() const { return m_label; }

protected:
  QRect layerGeometry(const QRect &hostRect) const override;
  void paintEvent(QPaintEvent *) override;

private:
  QLabel *m_label;
  QColor m_background;
  QTimer m_timer;
};

class ToastOverlay : public QObject, public Notifier {
  Q_OBJECT
public:
  // Standard time a notice stays when nobody taps it.
  static constexpr int kDefaultDisplayMs = 4000;

  explicit ToastOverlay(QWidget *host, QObject *parent = nullptr);
  ~ToastOverlay() override;

  // Notifier
  void showToast(const QString &message, const QString &title, const QString &kind) override;
  void showBusy() override;
  void hideBusy() override;
  void showMessage(const QString &message, MessageColor color, int ms) override;
  // The message bar (nullptr before the first message).
  MessageBar *messageBar() const { return m_bar; }

  void setDisplayMs(int ms) { m_displayMs = ms; }
  // How long a notice of `message` stays when nobody taps it: the standard time, and for a text of more words
  // than that time reads, the time to read them (in proportion to the standard time set).
  int displayMsFor(const QString &message) const;
  // The notice on screen (nullptr when none) and how many wait behind it.
  ToastCard *current() const { return m_current; }
  int pendingCount() const { return int(m_queue.size()); }
  // Milliseconds before the notice on screen hides by itself; -1 when none shows or it stays until tapped.
  int msLeft() const { return m_current && m_timer.isActive() ? m_timer.remainingTime() : -1; }
  // Hides the notice on screen at once; the next queued one follows.
  void hideCurrent();
  // Drops the queue and hides the current notice.
  void clear();

Q_SIGNALS:
  void toastShown(const QString &title);

private:
  struct Pending {
    QString message, title, kind;
  };
  void showNext();
  // Places the notice and the message bar again (the screen under them changed), while either shows.
  void follow();

  QPointer<QWidget> m_host;
  QPointer<ToastCard> m_current;
  QPointer<MessageBar> m_bar;
  QQueue<Pending> m_queue;
  QTimer m_timer;
  QTimer m_follow;
  int m_displayMs = kDefaultDisplayMs;
};
