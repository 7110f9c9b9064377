#include "app/widget/barcode_scanner_toggle.h"

#include "app/components/modal_dialog.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/components/colors.h"
#include "core/clock.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

// A widget the cashier types text into: its keys are never taken for the scanner.
bool takesTyping(const QWidget *w) {
  if (!w) return false;
  if (auto *edit = qobject_cast<const QLineEdit *>(w)) return !edit->isReadOnly();
  if (auto *edit = qobject_cast<const QTextEdit *>(w)) return !edit->isReadOnly();
  if (auto *edit = qobject_cast<const QPlainTextEdit *>(w)) return !edit->isReadOnly();
  if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w)) return !spin->isReadOnly();
  if (auto *combo = qobject_cast<const QComboBox *>(w)) return combo->isEditable();
  return w->testAttribute(Qt::WA_InputMethodEnabled);
}

// Hands the keys a scanner sends to the scanner input of their window, whatever widget holds the focus.
class ScannerKeyRouter : public QObject {
public:
  static ScannerKeyRouter &instance() {
    static auto *router = [] {
      auto *r = new ScannerKeyRouter();
      qApp->installEventFilter(r);
      return r;
    }();
    return *router;
  }
  void add(BarcodeScannerToggle *t) { m_toggles.append(t); }
  void remove(BarcodeScannerToggle *t) { m_toggles.removeAll(t); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    if (m_toggles.isEmpty() || !watched->isWidgetType()) return false;
    auto *receiver = static_cast<QWidget *>(watched);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!BarcodeScannerInput::keyContribution(key->key(), key->text(), key->modifiers())) return false;
    if (takesTyping(receiver) || takesTyping(QApplication::focusWidget())) return false;
    BarcodeScannerToggle *target = nullptr;
    // The most recently created toggle of the window wins (a settings tab over a screen, say).
    for (auto it = m_toggles.crbegin(); it != m_toggles.crend(); ++it)
      if (*it && (*it)->capturesKeysOf(receiver)) {
        target = *it;
        break;
      }
    if (!target || target == receiver) return false; // the toggle handles its own keys
    event->accept();
    if (type == QEvent::KeyPress) target->takeKey(key);
    return true;
  }

private:
  QList<QPointer<BarcodeScannerToggle>> m_toggles;
};

} // namespace

ScannerSwitch::ScannerSwitch(QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(50, 25);
  setCursor(Qt::PointingHandCursor);
}

void ScannerSwitch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = std::min<qreal>(15.0, r.height() / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? successGreen() : dangerRed());
  p.drawRoundedRect(r, radius, radius);
  const qreal knob = r.height() - 4;
  const QRectF knobRect(on ? r.right() - knob - 2 : r.left() + 2, r.top() + 2, knob, knob);
  p.setBrush(pureWhite());
  p.drawEllipse(knobRect);
  p.setPen(pureWhite());
  QFont f = font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  const QRectF textRect = on ? QRectF(r.left() + 4, r.top(), r.width() - knob - 8, r.height())
                             : QRectF(r.left() + knob + 4, r.top(), r.width() - knob - 8, r.height());
  p.drawText(textRect, Qt::AlignCenter, on ? tr("On") : tr("Off"));
}

BarcodeScannerToggle::BarcodeScannerToggle(std::function<void(const QString &)> onScanned, bool scannerOn, QWidget *parent)
    : QWidget(parent), m_onScanned(std::move(onScanned)) {
  // No focus on a click of its own: a press on the switch would hand it the keyboard (turning the switch on from
  // a text field) before the click turned the switch over again, so a tap meant to turn it on left it off. The
  // click decides; a tap beside the switch takes the focus in mousePressEvent.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  m_input = new BarcodeScannerInput(scannerOn, this);
  m_switch = new ScannerSwitch(this);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_switch, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout->addStretch(1);

  connect(m_input, &BarcodeScannerInput::scanned, this, [this](const QString &code) {
    if (m_onScanned) m_onScanned(code);
  });
  connect(m_input, &BarcodeScannerInput::focusRequested, this, [this] { takeFocus(); });
  connect(&m_input->switchValue, &ObservableBase::changed, this,
          [this] { m_switch->setChecked(m_input->switchValue.value()); });
  // A tap on the switch flips its value (the change handler takes the focus or stops the scanner).
  connect(m_switch, &QAbstractButton::clicked, this, [this] { m_input->setSwitch(!m_input->switchValue.value()); });
  m_switch->setChecked(m_input->switchValue.value());
  ScannerKeyRouter::instance().add(this);
  connect(&DialogEvents::instance(), &DialogEvents::lastClosed, this, &BarcodeScannerToggle::afterDialogs);
}

void BarcodeScannerToggle::afterDialogs(QWidget *closedIn) {
  if (!closedIn || closedIn != window() || !isVisible() || QApplication::focusWidget() != this) return;
  if (m_input->switchValue.value()) return;
  if (m_follows) m_follows->turnSwitchOn();
  else m_input->setSwitch(true);
}

BarcodeScannerToggle::~BarcodeScannerToggle() { ScannerKeyRouter::instance().remove(this); }

bool BarcodeScannerToggle::capturesKeysOf(const QWidget *receiver) const {
  if (!receiver || !m_input->switchValue.value() || !isVisible() || receiver->window() != window()) return false;
  // A modal dialog over the window owns the keyboard until it closes.
  return !dialogOpenOverWindow();
}

bool BarcodeScannerToggle::dialogOpenOverWindow() const {
  for (DialogBarrier *open : DialogBarrier::openDialogs())
    if (open->window() == window()) return true;
  return false;
}

void BarcodeScannerToggle::takeFocus() {
  // A dialog keeps the keyboard while it is open: the scanner takes it back only when nothing covers it.
  if (dialogOpenOverWindow()) return;
  setFocus(Qt::OtherFocusReason);
}

void BarcodeScannerToggle::takeKey(const QKeyEvent *e) { m_input->handleKey(toScannerEvent(e, ScannerKeyEvent::Type::Press)); }

void BarcodeScannerToggle::setScannerOn(bool scannerOn) { m_input->setScannerOn(scannerOn); }

void BarcodeScannerToggle::followSwitch(SwitchController *controller) {
  if (!controller) return;
  m_follows = controller;
  QPointer<SwitchController> c(controller);
  connect(&controller->isSwitchOn, &ObservableBase::changed, this, [this, c] {
    if (c) setScannerOn(c->isSwitchOn.value());
  });
  setScannerOn(controller->isSwitchOn.value());
}

ScannerKeyEvent BarcodeScannerToggle::toScannerEvent(const QKeyEvent *e, ScannerKeyEvent::Type type) const {
  ScannerKeyEvent k;
  k.type = type;
  k.key = e->key();
  k.text = e->text();
  k.modifiers = e->modifiers();
  k.timestampMs = Clock::instance()->msSinceEpoch();
  return k;
}

bool BarcodeScannerToggle::event(QEvent *e) {
  // Keys that belong to a code are not taken by window shortcuts while the scanner holds the focus.
  if (e->type() == QEvent::ShortcutOverride) {
    auto *k = static_cast<QKeyEvent *>(e);
    if (BarcodeScannerInput::keyContribution(k->key(), k->text(), k->modifiers())) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void BarcodeScannerToggle::keyPressEvent(QKeyEvent *e) {
  // Off means off: a code is not scanned, even while the toggle still holds the focus (the switch shows what the
  // scanner does). Its keys go nowhere else either.
  if (!m_input->switchValue.value()) {
    if (BarcodeScannerInput::keyContribution(e->key(), e->text(), e->modifiers()) || e->key() == Qt::Key_Tab ||
        e->key() == Qt::Key_Backtab)
      e->accept();
    else
      QWidget::keyPressEvent(e);
    return;
  }
  const bool taken = m_input->handleKey(toScannerEvent(e, ScannerKeyEvent::Type::Press));
  // A Tab (some scanners end a code with one) must not move the focus through the parent either.
  if (taken || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
    e->accept();
  else
    QWidget::keyPressEvent(e);
}

void BarcodeScannerToggle::keyReleaseEvent(QKeyEvent *e) {
  if (m_input->switchValue.value()) m_input->handleKey(toScannerEvent(e, ScannerKeyEvent::Type::Release));
  QWidget::keyReleaseEvent(e);
}

void BarcodeScannerToggle::mousePressEvent(QMouseEvent *e) {
  setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(e);
}

void BarcodeScannerToggle::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (m_shownOnce) return;
  m_shownOnce = true;
  takeFocus();
  QTimer::singleShot(0, this, [this] { takeFocus(); });
}
