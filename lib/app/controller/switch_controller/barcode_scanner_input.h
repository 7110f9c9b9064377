#pragma once
// Keyboard-wedge scanner input: a scanner types a code as a burst of key presses, usually closed by Enter.
// This state machine gathers the keys of one code and delivers it on Enter (main or keypad) or after
// 1200 ms of silence. It is fed plain key data so it runs without widgets; BarcodeScannerToggle feeds it
// from a real widget. It also holds the on/off switch: whether scanning is on (not who holds the focus).
#include "core/observable.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// One key event as plain data.
struct ScannerKeyEvent {
  enum class Type { Press, Release };
  Type type = Type::Press;
  int key = 0;                       // Qt::Key
  QString text;                      // the text the key produced ("#" for Shift+3); letters go by the key code
  Qt::KeyboardModifiers modifiers{}; // held modifiers (Qt::KeypadModifier marks keypad keys)
  qint64 timestampMs = 0;            // arrival time on the injected clock; 0 when unknown

  static ScannerKeyEvent press(int key, Qt::KeyboardModifiers mods = {}, qint64 ts = 0, QString text = {}) {
    return {Type::Press, key, std::move(text), mods, ts};
  }
};

// The one-shot silence timer; tests inject one they fire by hand.
class ScannerSilenceTimer {
public:
  virtual ~ScannerSilenceTimer() = default;
  virtual void start(int ms) = 0; // (re)starts; fires `onTimeout` once
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  std::function<void()> onTimeout;
};

class QtScannerSilenceTimer : public ScannerSilenceTimer {
public:
  QtScannerSilenceTimer();
  void start(int ms) override { m_timer.start(ms); }
  void stop() override { m_timer.stop(); }
  bool isActive() const override { return m_timer.isActive(); }

private:
  QTimer m_timer;
};

// Library-level flag of the scanner module, initially true; stopScanner sets it false and only the
// invoice list reads it.
RxBool &scannerStarted();

class BarcodeScannerInput : public QObject {
  Q_OBJECT
public:
  static constexpr int kSilenceMs = 1200;

  explicit BarcodeScannerInput(bool scannerOn = true, QObject *parent = nullptr);
  ~BarcodeScannerInput() override;

  void setSilenceTimer(std::unique_ptr<ScannerSilenceTimer> timer);
  // Keystrokes and codes are not written to the log unless this is turned on (diagnostics only).
  void setKeyLogging(bool on) { m_logKeys = on; }
  bool keyLogging() const { return m_logKeys; }

  // Feeds one key event. Returns true when the key was taken (added to the code or closed it).
  bool handleKey(const ScannerKeyEvent &event);
  // Delivers `code` when it is not empty and empties the typed text.
  void handleInput(const QString &code);
  QString typedText() const { return m_typed; }

  // What a key adds to a code: std::nullopt when the key is dropped, "\n" for Enter (main or keypad).
  static std::optional<QString> keyContribution(int key, const QString &text, Qt::KeyboardModifiers mods);

  // --- switch and focus ---
  // The switch shown beside the scanner: scanning is on. Starts at scannerOn, follows the scannerOn input and
  // taps; the keyboard focus does not move it (the scanner's keys reach it wherever the focus is).
  RxBool switchValue{false};
  // A new scannerOn input (the screen rebuilt the control); a different value from the previous one sets
  // the switch.
  void setScannerOn(bool scannerOn);
  bool scannerOn() const { return m_scannerOn; }
  // A tap on the switch.
  void setSwitch(bool on) { switchValue.set(on); }
  // Sets scannerStarted to false; the focus stays where it is.
  void stopScanner();

Q_SIGNALS:
  // A completed code.
  void scanned(const QString &code);
  // The focus holder should take the keyboard focus.
  void focusRequested();
  void typedTextChanged();

private:
  void deliverPending();
  void onSwitchChanged();

  QString m_typed;
  std::unique_ptr<ScannerSilenceTimer> m_timer;
  qint64 m_lastKeyMs = 0;
  bool m_scannerOn = true;
  bool m_logKeys = false;
};
