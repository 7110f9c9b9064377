#include "app/controller/switch_controller/barcode_scanner_input.h"

#include <QDebug>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScanner, "pos.scanner", QtInfoMsg)

QtScannerSilenceTimer::QtScannerSilenceTimer() {
  m_timer.setSingleShot(true);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    if (onTimeout) onTimeout();
  });
}

RxBool &scannerStarted() {
  static RxBool flag(true);
  return flag;
}

BarcodeScannerInput::BarcodeScannerInput(bool scannerOn, QObject *parent) : QObject(parent), m_scannerOn(scannerOn) {
  switchValue.set(scannerOn);
  setSilenceTimer(std::make_unique<QtScannerSilenceTimer>());
  connect(&switchValue, &ObservableBase::changed, this, &BarcodeScannerInput::onSwitchChanged);
  qCDebug(lcScanner) << "barcode screen====>>";
}

BarcodeScannerInput::~BarcodeScannerInput() {
  if (m_timer) m_timer->stop();
}

void BarcodeScannerInput::setSilenceTimer(std::unique_ptr<ScannerSilenceTimer> timer) {
  if (m_timer) m_timer->stop();
  m_timer = std::move(timer);
  m_timer->onTimeout = [this] { deliverPending(); };
}

std::optional<QString> BarcodeScannerInput::keyContribution(int key, const QString &text, Qt::KeyboardModifiers mods) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // A held Control/Alt/Meta makes it a shortcut, not the end of a code.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    return QStringLiteral("\n");
  }
  // Function keys by code: the letter F is an ordinary character of a code.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return std::nullopt;
  if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;

  // Every printable character a scanner sends belongs to the code ("AB/12+3", "PRE_ROLL#5"): a code that lost
  // one could name another item. Letters come as capitals, as the key's label.
  const bool printableText = text.size() == 1 && text.at(0).isPrint();
  if (key >= 0x20 && key < Qt::Key_Escape) {
    const char32_t c = char32_t(key);
    const QString label = QString::fromUcs4(&c, 1);
    if (label.at(0).isLetter()) return label.toUpper();
    // The character typed (Shift+3 gives "#"); the key's own character when the event carries no text.
    return printableText ? text : label;
  }
  if (printableText) return text.at(0).isLetter() ? text.toUpper() : text;
  return std::nullopt; // named keys (Escape, Backspace, Tab, arrows, modifiers, ...) are not part of a code
}

bool BarcodeScannerInput::handleKey(const ScannerKeyEvent &event) {
  if (event.type != ScannerKeyEvent::Type::Press) return false;
  const auto add = keyContribution(event.key, event.text, event.modifiers);
  if (m_logKeys) qCInfo(lcScanner).noquote() << "Key Pressed:" << (add ? *add : QStringLiteral("(dropped)"));
  if (!add) return false;

  // The silence was already over (the loop was busy and the timer had no chance yet): the code typed
  // before it is complete and must not run into this key.
  if (!m_typed.isEmpty() && event.timestampMs > 0 && m_lastKeyMs > 0 && event.timestampMs - m_lastKeyMs >= kSilenceMs)
    deliverPending();

  if (*add == QLatin1String("\n")) {
    m_timer->stop();
    handleInput(m_typed);
    Q_EMIT typedTextChanged();
    Q_EMIT focusRequested();
    return true;
  }
  m_typed += *add;
  m_lastKeyMs = event.timestampMs;
  Q_EMIT typedTextChanged();
  m_timer->start(kSilenceMs);
  return true;
}

void BarcodeScannerInput::deliverPending() {
  if (m_timer) m_timer->stop();
  if (m_typed.isEmpty()) return;
  handleInput(m_typed);
  Q_EMIT typedTextChanged();
  Q_EMIT focusRequested();
}

void BarcodeScannerInput::handleInput(const QString &input) {
  if (input.isEmpty()) return;
  const QString code = input; // `input` may be the typed text itself
  // Empty the typed text first: a receiver may feed further keys synchronously.
  m_typed.clear();
  m_lastKeyMs = 0;
  if (m_logKeys)
    qCInfo(lcScanner).noquote() << "Scanned Barcode:" << code;
  else
    qCInfo(lcScanner).noquote() << "Scanned Barcode:" << code.size() << "characters";
  Q_EMIT scanned(code);
}

void BarcodeScannerInput::setScannerOn(bool scannerOn) {
  qCDebug(lcScanner) << "!!!!!!!!!!!!!!" << scannerOn;
  if (scannerOn == m_scannerOn) return;
  m_scannerOn = scannerOn;
  switchValue.set(scannerOn);
}

void BarcodeScannerInput::stopScanner() { scannerStarted().set(false); }

void BarcodeScannerInput::onSwitchChanged() {
  if (switchValue.value()) {
    Q_EMIT focusRequested();
    return;
  }
  // Off: a code half typed is not delivered later by the silence timer.
  if (m_timer) m_timer->stop();
  if (!m_typed.isEmpty()) {
    m_typed.clear();
    m_lastKeyMs = 0;
    Q_EMIT typedTextChanged();
  }
  stopScanner();
}
