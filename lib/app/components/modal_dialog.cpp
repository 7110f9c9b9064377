#include "app/components/modal_dialog.h"
#include "app/components/rounded_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

namespace {
QList<QPointer<DialogBarrier>> &openList() {
  static QList<QPointer<DialogBarrier>> list;
  return list;
}
} // namespace

DialogBarrier::DialogBarrier(QWidget *host, QWidget *content, bool barrierDismissible)
    : OverlayLayer(host, DialogLevel), m_content(content), m_dismissible(barrierDismissible),
      m_state(std::make_shared<State>()) {
  setFocusPolicy(Qt::StrongFocus);
  m_previousFocus = QApplication::focusWidget();
  if (content) {
    content->setParent(this);
    content->installEventFilter(this);
    content->show();
  }
  openList().append(this);
  // Escape closes a dismissible dialog wherever its keyboard focus is (a text field of it included).
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (m_dismissible) closeWith(QVariant());
  });
}

DialogBarrier::~DialogBarrier() {
  openList().removeAll(QPointer<DialogBarrier>(this));
  openList().removeAll(QPointer<DialogBarrier>());
  // Destroyed without a close (its window went away): the waiting task still ends, without a result.
  finish(QVariant());
  // The content goes first, so the news of the last close comes after everything it did on its way out.
  delete m_content.data();
  QWidget *shownIn = window();
  bool othersOpen = false;
  for (const auto &b : openList())
    if (b && !b->isClosed() && b->window() == shownIn) othersOpen = true;
  if (!othersOpen) Q_EMIT DialogEvents::instance().lastClosed(shownIn);
}

DialogEvents &DialogEvents::instance() {
  static DialogEvents *events = new DialogEvents;
  return *events;
}

void DialogBarrier::finish(const QVariant &result) {
  if (m_state->done) return;
  m_state->done = true;
  m_state->result = result;
  // The waiting task resumes on the next loop turn, never inside a click handler or a destructor.
  if (auto h = std::exchange(m_state->waiter, {})) QTimer::singleShot(0, qApp, [h] { h.resume(); });
}

void DialogBarrier::closeWith(const QVariant &result) {
  if (m_state->done) return;
  openList().removeAll(QPointer<DialogBarrier>(this));
  hide();
  if (m_previousFocus) m_previousFocus->setFocus(Qt::OtherFocusReason);
  finish(result);
  Q_EMIT closed(result);
  deleteLater();
}

DialogBarrier *DialogBarrier::enclosing(QWidget *w) {
  for (QWidget *p = w; p; p = p->parentWidget()) {
    if (auto *b = qobject_cast<DialogBarrier *>(p)) return b;
  }
  return nullptr;
}

QList<DialogBarrier *> DialogBarrier::openDialogs(QWidget *host) {
  QList<DialogBarrier *> out;
  for (const auto &b : openList()) {
    if (b && !b->isClosed() && (!host || b->host() == host)) out.append(b);
  }
  return out;
}

void DialogBarrier::placeContent() {
  if (!m_content) return;
  // The width is the content's fixed width (else its size hint); the height follows the text at that width
  // (word-wrapped labels), so no dialog clips its own text.
  const QSize hint = m_content->sizeHint();
  const QSize minimum = m_content->minimumSize();
  const QSize maximum = m_content->maximumSize();
  int w = minimum.width() == maximum.width() ? minimum.width() : (hint.isValid() ? hint.width() : m_content->width());
  w = qMin(w, width());
  int h = 0;
  if (minimum.height() == maximum.height()) h = minimum.height();
  else if (m_content->hasHeightForWidth()) h = m_content->heightForWidth(w);
  if (h <= 0) h = hint.isValid() ? hint.height() : m_content->height();
  h = qBound(minimum.height(), h, maximum.height());
  const QSize s = QSize(w, h).boundedTo(size());
  m_content->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void DialogBarrier::resizeEvent(QResizeEvent *e) {
  OverlayLayer::resizeEvent(e);
  placeContent();
}

bool DialogBarrier::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
    if (event->type() == QEvent::LayoutRequest) QTimer::singleShot(0, this, [this] { placeContent(); });
  }
  return OverlayLayer::eventFilter(watched, event);
}

void DialogBarrier::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kBarrierColor));
}

void DialogBarrier::mousePressEvent(QMouseEvent *e) {
  e->accept();
  if (m_content && m_content->geometry().contains(e->position().toPoint())) return;
  if (m_dismissible) closeWith(QVariant());
}

void DialogBarrier::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    if (m_dismissible) closeWith(QVariant());
    return;
  }
  // Keys do not reach the screen beneath a dialog.
  e->accept();
}

DialogBarrier *openAppDialog(QObject *context, QWidget *content, bool barrierDismissible) {
  QWidget *host = overlay::hostFor(context);
  if (!host) {
    qWarning("No window to show a dialog in");
    delete content;
    return nullptr;
  }
  auto *b = new DialogBarrier(host, content, barrierDismissible);
  b->showOverHost();
  b->placeContent();
  // The keyboard goes to the dialog: its first field that takes focus, else the barrier itself.
  QWidget *first = nullptr;
  if (content) {
    if (content->focusPolicy() != Qt::NoFocus) first = content;
    else {
      for (QWidget *w : content->findChildren<QWidget *>()) {
        // A hidden field (a later step of the dialog) cannot take the keyboard.
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisibleTo(content)) {
          first = w;
          break;
        }
      }
    }
  }
  (first ? first : static_cast<QWidget *>(b))->setFocus(Qt::OtherFocusReason);
  return b;
}

QCoro::Task<QVariant> showAppDialog(QObject *context, QWidget *content, bool barrierDismissible) {
  DialogBarrier *b = openAppDialog(context, content, barrierDismissible);
  if (!b) co_return QVariant();
  // A named awaiter: GCC 12 destroys a temporary awaiter inside co_await twice.
  DialogClosedAwaiter closed{b->state()};
  QVariant result = co_await closed;
  co_return result;
}

bool closeAppDialog(QWidget *insideContent, const QVariant &result) {
  DialogBarrier *b = DialogBarrier::enclosing(insideContent);
  if (!b || b->isClosed()) return false;
  b->closeWith(result);
  return true;
}

bool closeTopDialog() {
  const auto open = DialogBarrier::openDialogs();
  if (open.isEmpty()) return false;
  open.last()->closeWith(QVariant());
  return true;
}

void closeAllDialogs() {
  const auto open = DialogBarrier::openDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->closeWith(QVariant());
}

bool hasOpenDialog() { return !DialogBarrier::openDialogs().isEmpty(); }

DialogCard::DialogCard(QWidget *parent, qreal radius, int padding, QColor background)
    : QWidget(parent), m_radius(radius), m_background(std::move(background)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setContentsMargins(padding, padding, padding, padding);
}

void DialogCard::paintEvent(QPaintEvent *) {
  paintRoundedFill(this, m_radius, m_background);
}
