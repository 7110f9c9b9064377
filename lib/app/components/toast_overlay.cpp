#include "app/components/toast_overlay.h"

#include "app/components/app_text_style.h"
#include "app/components/process_indicator.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/components/modal_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <algorithm>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <limits>
#include <QVBoxLayout>

namespace {
// Card margin inside the layer, and padding inside the card.
constexpr int kMarginH = 20, kMarginV = 5;
constexpr int kPadLeft = 20, kPadTop = 5, kPadRight = 7, kPadBottom = 20;
constexpr int kBottomGap = 20;
constexpr int kButtonGap = 6;
constexpr int kTitleGap = 2;
constexpr int kCloseGap = 4;
// The message keeps the card's left padding on its right too (the close button alone sits nearer the edge).
constexpr int kMessageInset = kPadLeft - kPadRight;
// Words a cashier reads in the standard notice time; a longer text stays in proportion.
constexpr int kWordsInStandardTime = 12;

bool insideLayer(const QWidget *w, const QWidget *host, const QWidget *except) {
  for (const QWidget *p = w; p && p != host; p = p->parentWidget())
    if (qobject_cast<const OverlayLayer *>(p)) return p != except;
  return false;
}

// The buttons of what lies under the notices (the top dialog when one is open, else the screen) with the shown
// part of each, in the host's coordinates.
QList<std::pair<QAbstractButton *, QRect>> buttonsUnder(const QWidget *host) {
  const DialogBarrier *dialog = nullptr;
  const auto open = DialogBarrier::openDialogs(const_cast<QWidget *>(host));
  if (!open.isEmpty()) dialog = open.last();
  QList<std::pair<QAbstractButton *, QRect>> out;
  const auto buttons = host->findChildren<QAbstractButton *>();
  for (QAbstractButton *b : buttons) {
    if (!b->isVisible() || b->window() != host->window()) continue;
    if (dialog ? !dialog->isAncestorOf(b) : insideLayer(b, host, nullptr)) continue;
    const QRect shown = b->visibleRegion().boundingRect();
    if (shown.isEmpty()) continue;
    out.append({b, QRect(b->mapTo(host, shown.topLeft()), shown.size())});
  }
  return out;
}

// What a notice must leave uncovered, in the host's coordinates: the shown part of every button of what lies
// under it and the message bar.
QList<QRect> obstacles(const QWidget *host, const QWidget *self) {
  QList<QRect> out;
  for (const auto &[button, shown] : buttonsUnder(host)) out.append(shown);
  for (const MessageBar *bar : host->findChildren<MessageBar *>(Qt::FindDirectChildrenOnly))
    if (bar != self && bar->isVisible()) out.append(bar->geometry());
  return out;
}
} // namespace

QAbstractButton *buttonUnder(const QWidget *host, QPoint pos) {
  if (!host) return nullptr;
  // The last one found is drawn over the others.
  QAbstractButton *under = nullptr;
  for (const auto &[button, shown] : buttonsUnder(host))
    if (shown.contains(pos) && button->isEnabled()) under = button;
  return under;
}

int noticeBottom(const QWidget *host, const QWidget *self, int left, int width, int height, int bottom) {
  if (!host) return bottom;
  const QList<QRect> blocks = obstacles(host, self);
  int y = bottom;
  // Each pass lifts the notice over the buttons it would cover; it stays at the bottom when there is no room.
  for (int pass = 0; pass < 64; ++pass) {
    const QRect notice(left, y - height + 1, width, height);
    int top = y + 1;
    for (const QRect &b : blocks)
      if (b.intersects(notice)) top = std::min(top, b.top());
    if (top > y) return y;
    y = top - kButtonGap - 1;
    if (y - height + 1 < 0) return bottom;
  }
  return bottom;
}

ToastCard::ToastCard(QWidget *host, const QString &message, const QString &title, const QString &kind)
    : OverlayLayer(host, ToastLevel), m_kind(kind),
      m_background(QColor::fromRgba(kind == QLatin1String("success") || kind == QLatin1String("waiting") ? kSuccessColor
                                    : kind == QLatin1String("info")                                      ? kInfoColor
                                                                                                          : kErrorColor)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);

  m_title = new QLabel(title, this);
  m_title->setFont(appFont(18, 400));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setWordWrap(true);
  m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_title->setStyleSheet(style::sheet(QStringLiteral("color: @pureWhite; background: transparent;")));
  m_title->setFocusPolicy(Qt::NoFocus);

  m_close = new QToolButton(this);
  m_close->setText(QString(QChar(0x2715)));
  m_close->setAutoRaise(true);
  m_close->setFocusPolicy(Qt::NoFocus);
  m_close->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @pureWhite; border: none; font-size: 18px; }")));
  m_close->setAccessibleName(QStringLiteral("Close"));
  connect(m_close, &QToolButton::clicked, this, &ToastCard::dismissed);

  m_message = new ElidedLabel(message, ElidedLabel::kAllLines);
  m_message->setFont(appFont(12, 400));
  m_message->setTextColor(pureWhite());
  m_message->setFocusPolicy(Qt::NoFocus);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  m_message->setSizePolicy(policy);

  // The message scrolls only when the window cannot hold all of it; a tap on it still hides the notice.
  m_area = new QScrollArea(this);
  m_area->setFrameShape(QFrame::NoFrame);
  m_area->setWidgetResizable(true);
  m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_area->setFocusPolicy(Qt::NoFocus);
  m_area->setAutoFillBackground(false);
  m_area->viewport()->setAutoFillBackground(false);
  m_area->setWidget(m_message);
  m_message->setAutoFillBackground(false); // the card's colour shows through

  hide();
}

int ToastCard::titleWidth(int innerWidth) const {
  return std::max(1, innerWidth - m_close->sizeHint().width() - kCloseGap);
}

int ToastCard::titleHeight(int innerWidth) const {
  return std::max(m_title->heightForWidth(titleWidth(innerWidth)), m_close->sizeHint().height());
}

void ToastCard::resizeEvent(QResizeEvent *event) {
  OverlayLayer::resizeEvent(event);
  // Laid out by hand, as heightAt() measures it: the title beside the close button, the message below.
  const QRect inner = rect().adjusted(kMarginH + kPadLeft, kMarginV + kPadTop, -(kMarginH + kPadRight), -(kMarginV + kPadBottom));
  const QSize close = m_close->sizeHint();
  const int titleH = titleHeight(inner.width());
  m_title->setGeometry(inner.left(), inner.top(), titleWidth(inner.width()), titleH);
  m_close->setGeometry(inner.right() - close.width() + 1, inner.top(), close.width(), close.height());
  const int top = inner.top() + titleH + kTitleGap;
  const int height = std::max(0, inner.bottom() + 1 - top);
  // A scroll bar only when the whole text cannot show: then always, so the text wraps once at its width.
  const int messageW = std::max(1, inner.width() - kMessageInset);
  m_area->setVerticalScrollBarPolicy(m_message->heightForWidth(messageW) > height ? Qt::ScrollBarAlwaysOn
                                                                                   : Qt::ScrollBarAlwaysOff);
  m_area->setGeometry(inner.left(), top, messageW, height);
}

int ToastCard::heightAt(int width) const {
  const int innerW = std::max(1, width - 2 * kMarginH - kPadLeft - kPadRight);
  return kMarginV * 2 + kPadTop + kPadBottom + titleHeight(innerW) + kTitleGap +
         m_message->heightForWidth(std::max(1, innerW - kMessageInset));
}

ToastCard::Fit ToastCard::fitFor(const QRect &hostRect) const {
  const int room = std::max(1, hostRect.height() - 2 * kBottomGap);
  Fit fit;
  for (const int width : {std::min(kWidth, hostRect.width()), std::min(kWideWidth, hostRect.width() - 2 * kBottomGap)}) {
    if (width < fit.width) continue;
    fit.width = width;
    fit.height = heightAt(width);
    if (fit.height <= room) return fit;
  }
  fit.height = room;
  fit.scrolls = true;
  return fit;
}

bool ToastCard::scrolls() const { return host() && fitFor(host()->rect()).scrolls; }

QRect ToastCard::layerGeometry(const QRect &hostRect) const {
  const Fit fit = fitFor(hostRect);
  const int w = fit.width, h = fit.height;
  const int left = hostRect.x() + (hostRect.width() - w) / 2;
  // Above the buttons of the screen under it, never over them.
  const int bottom = noticeBottom(host(), this, left + kMarginH, w - 2 * kMarginH, h - 2 * kMarginV,
                                  hostRect.bottom() - kBottomGap - kMarginV) + kMarginV;
  return QRect(left, bottom - h + 1, w, h);
}

QRect ToastCard::cardRect() const { return rect().adjusted(kMarginH, kMarginV, -kMarginH, -kMarginV); }

void ToastCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(cardRect()), 10, 10);
  p.fillPath(path, m_background);
}

void ToastCard::mousePressEvent(QMouseEvent *e) {
  e->accept();
  // A tap on a button that the notice could not make room for is that button's: the notice goes and the button
  // takes the tap.
  QPointer<QAbstractButton> under = host() ? buttonUnder(host(), mapTo(host(), e->position().toPoint())) : nullptr;
  Q_EMIT dismissed();
  if (under) under->click();
}


MessageBar::MessageBar(QWidget *host) : OverlayLayer(host, ToastLevel), m_background(QColor::fromRgba(kPlainColor)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  m_label = new QLabel(this);
  m_label->setFont(appFont(14, 500));
  m_label->setTextFormat(Qt::PlainText);
  m_label->setWordWrap(true);
  m_label->setStyleSheet(style::sheet(QStringLiteral("color: @pureWhite; background: transparent;")));
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(24, 12, 24, 12);
  layout->addWidget(m_label);
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
  hide();
}

void MessageBar::showMessage(const QString &message, Notifier::MessageColor color, int ms) {
  switch (color) {
  case Notifier::MessageColor::Error: m_background = dangerRed(); break;
  case Notifier::MessageColor::Success: m_background = successGreen(); break;
  case Notifier::MessageColor::Plain: m_background = QColor::fromRgba(kPlainColor); break;
  }
  m_label->setText(message);
  updateLayerGeometry();
  showOverHost();
  update();
  m_timer.start(std::max(ms, 1));
}

QRect MessageBar::layerGeometry(const QRect &hostRect) const {
  const int h = m_label->heightForWidth(std::max(1, hostRect.width() - 48)) + 24;
  // Above the buttons of the screen under it, never over them.
  const int bottom = noticeBottom(host(), this, hostRect.x(), hostRect.width(), h, hostRect.bottom());
  return QRect(hostRect.x(), bottom - h + 1, hostRect.width(), h);
}

void MessageBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), m_background);
}

ToastOverlay::ToastOverlay(QWidget *host, QObject *parent) : QObject(parent), m_host(host) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &ToastOverlay::hideCurrent);
  // Buttons under a notice come and go while it shows (a dialog closes, Tender appears): it keeps clear of them.
  m_follow.setInterval(100);
  connect(&m_follow, &QTimer::timeout, this, &ToastOverlay::follow);
}

void ToastOverlay::follow() {
  const bool bar = m_bar && m_bar->isVisible();
  const bool notice = m_current && m_current->isVisible();
  if (!bar && !notice) {
    m_follow.stop();
    return;
  }
  if (bar) m_bar->updateLayerGeometry();
  if (notice) m_current->updateLayerGeometry();
}

ToastOverlay::~ToastOverlay() {
  if (Notifier::instance() == this) Notifier::setInstance(nullptr);
  if (m_current) delete m_current.data();
  if (m_bar) delete m_bar.data();
}

void ToastOverlay::showMessage(const QString &message, MessageColor color, int ms) {
  QWidget *host = m_host ? m_host.data() : overlay::defaultHost();
  if (!host) return;
  if (!m_bar) m_bar = new MessageBar(host);
  else if (m_bar->host() != host) m_bar->attachTo(host);
  m_bar->showMessage(message, color, ms);
  // A notice on screen stands above the bar that came after it.
  if (m_current) m_current->updateLayerGeometry();
  m_follow.start();
}

void ToastOverlay::showToast(const QString &message, const QString &title, const QString &kind) {
  // A progress note gives way to anything newer, at once.
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                               [](const Pending &p) { return p.kind == QLatin1String("waiting"); }),
                m_queue.end());
  // "done" only ends the progress note: what it waited for has happened and says nothing more.
  if (kind != QLatin1String("done")) m_queue.enqueue({message, title, kind});
  if (m_current && m_current->kind() == QLatin1String("waiting")) {
    m_timer.stop();
    ToastCard *c = m_current;
    m_current = nullptr;
    c->hide();
    c->deleteLater();
  }
  if (!m_current) showNext();
}

int ToastOverlay::displayMsFor(const QString &message) const {
  const qsizetype words = message.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
  if (words <= kWordsInStandardTime) return m_displayMs;
  return int(std::min<qint64>(qint64(m_displayMs) * words / kWordsInStandardTime, std::numeric_limits<int>::max()));
}

void ToastOverlay::showBusy() { Circle::show(m_host); }
void ToastOverlay::hideBusy() { Circle::removeOverlay(); }

void ToastOverlay::hideCurrent() {
  m_timer.stop();
  if (m_current) {
    ToastCard *c = m_current;
    m_current = nullptr;
    c->hide();
    c->deleteLater();
  }
  // The next notice follows on the next loop turn, as a new card.
  if (!m_queue.isEmpty()) QTimer::singleShot(0, this, [this] {
      if (!m_current) showNext();
    });
}

void ToastOverlay::clear() {
  m_queue.clear();
  hideCurrent();
}

void ToastOverlay::showNext() {
  if (m_queue.isEmpty() || !m_host) return;
  const Pending p = m_queue.dequeue();
  m_current = new ToastCard(m_host, p.message, p.title, p.kind);
  connect(m_current, &ToastCard::dismissed, this, &ToastOverlay::hideCurrent);
  m_current->showOverHost();
  // A text the window cannot hold whole is scrolled through: it stays until it is tapped.
  if (!m_current->scrolls()) m_timer.start(displayMsFor(p.message));
  m_follow.start();
  Q_EMIT toastShown(p.title);
}
