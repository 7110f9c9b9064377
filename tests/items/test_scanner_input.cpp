#include <QtTest>
#include <QPushButton>

#include "app/controller/switch_controller/switch_controller.h"
#include "app/widget/barcode_scanner_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/clock.h"
#include "core/registry.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Silence timer driven by the test's clock: fires when the clock passes its deadline.
class ManualSilenceTimer : public ScannerSilenceTimer {
public:
  explicit ManualSilenceTimer(FixedClock *clock) : m_clock(clock) {}
  void start(int ms) override {
    m_interval = ms;
    m_deadline = m_clock->msSinceEpoch() + ms;
  }
  void stop() override { m_deadline = -1; }
  bool isActive() const override { return m_deadline >= 0; }
  int interval() const { return m_interval; }
  // Moves the clock on; fires when the deadline is reached.
  void advance(qint64 ms) {
    m_clock->advanceMs(ms);
    if (m_deadline >= 0 && m_clock->msSinceEpoch() >= m_deadline) {
      m_deadline = -1;
      if (onTimeout) onTimeout();
    }
  }

private:
  FixedClock *m_clock;
  qint64 m_deadline = -1;
  int m_interval = 0;
};

struct Key {
  int key;
  Qt::KeyboardModifiers mods = {};
};

} // namespace

Q_DECLARE_METATYPE(QList<Key>)

class TestScannerInput : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  FixedClock m_clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)};
  std::unique_ptr<QWidget> m_window;
  BarcodeScannerToggle *m_toggle = nullptr;
  QLineEdit *m_field = nullptr;
  ManualSilenceTimer *m_timer = nullptr;
  QStringList m_codes;

  // Types into whatever holds the keyboard focus, as a scanner would.
  void type(const QList<Key> &keys, qint64 gapMs = 5) {
    for (const Key &k : keys) {
      QWidget *target = QApplication::focusWidget();
      QVERIFY(target);
      QTest::keyClick(target, Qt::Key(k.key), k.mods);
      m_timer->advance(gapMs);
    }
  }

private Q_SLOTS:
  void initTestCase() { Clock::setInstance(&m_clock); }
  void cleanupTestCase() { m_guard.reset(); }

  void init() {
    Get::reset();
    controllers::registerEntry(); // the scanner switch
    scannerStarted().set(true);
    m_codes.clear();
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_toggle = new BarcodeScannerToggle([this](const QString &code) { m_codes << code; }, true, m_window.get());
    auto timer = std::make_unique<ManualSilenceTimer>(&m_clock);
    m_timer = timer.get();
    m_toggle->input()->setSilenceTimer(std::move(timer));
    m_toggle->followSwitch(switchController());
    m_field = new QLineEdit(m_window.get());
    layout->addWidget(m_toggle);
    layout->addWidget(m_field);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_toggle));
    QVERIFY(m_toggle->input()->switchValue.value());
  }
  void cleanup() {
    m_window.reset();
    Get::reset();
  }

  void keys_data() {
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QStringList>("codes");
    const auto S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier, M = Qt::MetaModifier,
               K = Qt::KeypadModifier;
    QTest::newRow("digits and Enter") << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}, {Qt::Key_Return}} << QStringList{"123"};
    QTest::newRow("keypad Enter") << QList<Key>{{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}, {Qt::Key_Enter, K}} << QStringList{"123"};
    QTest::newRow("keypad digits") << QList<Key>{{Qt::Key_4, K}, {Qt::Key_5, K}, {Qt::Key_Enter, K}} << QStringList{"45"};
    QTest::newRow("Shift capitals, dash and F") << QList<Key>{{Qt::Key_A, S}, {Qt::Key_B, S}, {Qt::Key_Minus}, {Qt::Key_1}, {Qt::Key_2}, {Qt::Key_F, S}, {Qt::Key_Return}} << QStringList{"AB-12F"};
    QTest::newRow("point") << QList<Key>{{Qt::Key_1}, {Qt::Key_Period}, {Qt::Key_5}, {Qt::Key_Return}} << QStringList{"1.5"};
    QTest::newRow("letters without Shift as labels") << QList<Key>{{Qt::Key_X}, {Qt::Key_9}, {Qt::Key_Return}} << QStringList{"X9"};
    QTest::newRow("modifier chords dropped") << QList<Key>{{Qt::Key_C, C}, {Qt::Key_X, A}, {Qt::Key_V, M}, {Qt::Key_7}, {Qt::Key_Return}} << QStringList{"7"};
    QTest::newRow("Ctrl+Enter does not close") << QList<Key>{{Qt::Key_5}, {Qt::Key_Return, C}, {Qt::Key_6}, {Qt::Key_Return}} << QStringList{"56"};
    QTest::newRow("function keys dropped") << QList<Key>{{Qt::Key_F5}, {Qt::Key_8}, {Qt::Key_F12}, {Qt::Key_Return}} << QStringList{"8"};
    // Every printable character a scanner sends is part of the code: a code that lost one could name another item.
    QTest::newRow("symbols kept") << QList<Key>{{Qt::Key_Slash}, {Qt::Key_Plus}, {Qt::Key_Asterisk}, {Qt::Key_9}, {Qt::Key_Equal}, {Qt::Key_Return}} << QStringList{"/+*9="};
    QTest::newRow("Shift symbol kept") << QList<Key>{{Qt::Key_1}, {Qt::Key_Exclam, S}, {Qt::Key_Return}} << QStringList{"1!"};
    QTest::newRow("AB/12+3") << QList<Key>{{Qt::Key_A, S}, {Qt::Key_B, S}, {Qt::Key_Slash}, {Qt::Key_1}, {Qt::Key_2}, {Qt::Key_Plus, S}, {Qt::Key_3}, {Qt::Key_Return}} << QStringList{"AB/12+3"};
    QTest::newRow("PRE_ROLL#5") << QList<Key>{{Qt::Key_P, S}, {Qt::Key_R, S}, {Qt::Key_E, S}, {Qt::Key_Underscore, S}, {Qt::Key_R, S}, {Qt::Key_O, S}, {Qt::Key_L, S}, {Qt::Key_L, S}, {Qt::Key_NumberSign, S}, {Qt::Key_5}, {Qt::Key_Return}} << QStringList{"PRE_ROLL#5"};
    QTest::newRow("keypad operators") << QList<Key>{{Qt::Key_7, K}, {Qt::Key_Minus, K}, {Qt::Key_Slash, K}, {Qt::Key_Enter, K}} << QStringList{"7-/"};
    QTest::newRow("named keys dropped") << QList<Key>{{Qt::Key_Escape}, {Qt::Key_2}, {Qt::Key_Backspace}, {Qt::Key_Tab}, {Qt::Key_Left}, {Qt::Key_3}, {Qt::Key_Return}} << QStringList{"23"};
    QTest::newRow("Enter alone") << QList<Key>{{Qt::Key_Return}, {Qt::Key_Enter, K}} << QStringList{};
    QTest::newRow("two codes") << QList<Key>{{Qt::Key_1}, {Qt::Key_Return}, {Qt::Key_2}, {Qt::Key_Return}} << QStringList{"1", "2"};
  }
  void keys() {
    QFETCH(QList<Key>, keys);
    QFETCH(QStringList, codes);
    type(keys);
    QCOMPARE(m_codes, codes);
    QVERIFY(m_toggle->input()->typedText().isEmpty());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_toggle)); // Tab did not move the focus
  }

  void silenceDeliversCode() {
    type({{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}});
    QVERIFY(m_codes.isEmpty());
    QCOMPARE(m_timer->interval(), BarcodeScannerInput::kSilenceMs);
    m_timer->advance(1100);
    QVERIFY(m_codes.isEmpty());
    m_timer->advance(100);
    QCOMPARE(m_codes, QStringList{"123"});
    m_timer->advance(5000);
    QCOMPARE(m_codes, QStringList{"123"});
  }

  void keyWithinSilenceKeepsCodeOpen() {
    type({{Qt::Key_1}}, 1100);
    type({{Qt::Key_2}}, 1100);
    QVERIFY(m_codes.isEmpty());
    m_timer->advance(200); // 1300 ms after the 2
    QCOMPARE(m_codes, QStringList{"12"});
    type({{Qt::Key_3}, {Qt::Key_Return}});
    QCOMPARE(m_codes, (QStringList{"12", "3"}));
  }

  // The loop was busy: the next key arrives after the silence before the timer ran. The earlier code
  // does not run into the next one.
  void lateTimerDoesNotMergeCodes() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    m_clock.advanceMs(1500); // the timer has not fired
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_codes, (QStringList{"1", "2"}));
  }

  void focusHandedToFieldAndBack() {
    SwitchController *sc = switchController();
    // A text field takes the keyboard: it turns the scanner switch off and gets the keys.
    m_field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_field));
    sc->turnSwitchOff();
    QVERIFY(!m_toggle->input()->switchValue.value());
    type({{Qt::Key_A}, {Qt::Key_B}, {Qt::Key_Return}});
    QCOMPARE(m_field->text(), QStringLiteral("ab"));
    m_timer->advance(5000);
    QVERIFY(m_codes.isEmpty()); // no capture while the field holds the keyboard

    // Handing it back: the toggle takes the focus and captures again.
    sc->turnSwitchOn();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_toggle));
    QVERIFY(m_toggle->input()->switchValue.value());
    type({{Qt::Key_4}, {Qt::Key_2}, {Qt::Key_Return}});
    QCOMPARE(m_codes, QStringList{"42"});
    QCOMPARE(m_field->text(), QStringLiteral("ab"));
  }

  // The keys reach the scanner wherever the focus is, unless a text field takes them; the switch shows
  // whether scanning is on, not who holds the focus.
  void keysReachTheScannerWhereverTheFocusIs() {
    auto *button = new QPushButton(QStringLiteral("Card"), m_window.get());
    m_window->layout()->addWidget(button);
    button->show();
    int pressed = 0;
    connect(button, &QPushButton::clicked, this, [&pressed] { ++pressed; });
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
    QVERIFY(m_toggle->switchButton()->isChecked());
    type({{Qt::Key_8}, {Qt::Key_5}, {Qt::Key_0}, {Qt::Key_Return}});
    QCOMPARE(m_codes, QStringList{"850"});
    QCOMPARE(pressed, 0); // Enter closed the code; it did not press the focused button
    // A completed code hands the keyboard back to the scanner.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_toggle));

    // A text field keeps what is typed into it, and the switch still shows On.
    m_field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_field));
    QVERIFY(m_toggle->switchButton()->isChecked());
    type({{Qt::Key_4}, {Qt::Key_2}, {Qt::Key_Return}});
    QCOMPARE(m_field->text(), QStringLiteral("42"));
    QCOMPARE(m_codes, QStringList{"850"});

    // Switched off by a tap: keys sent elsewhere are no longer taken.
    QTest::mouseClick(m_toggle->switchButton(), Qt::LeftButton);
    QVERIFY(!m_toggle->switchButton()->isChecked());
    button->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
    type({{Qt::Key_7}, {Qt::Key_Return}});
    QCOMPARE(m_codes, QStringList{"850"});
  }

  void turningOnWhenAlreadyOnChangesNothing() {
    SwitchController *sc = switchController();
    QVERIFY(sc->isSwitchOn.value());
    int notified = 0;
    connect(&sc->isSwitchOn, &ObservableBase::changed, this, [&notified] { ++notified; });
    m_field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_field));
    sc->turnSwitchOn();
    QCOMPARE(notified, 1); // observers are told, but the toggle's input did not change
    QApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_field));
    sc->turnSwitchOff();
    sc->turnSwitchOff();
    QCOMPARE(notified, 3);
    QVERIFY(!sc->isSwitchOn.value());
  }

  // A tap that turns the switch off stops the scanner: it keeps the focus, but what it shows holds, so a scan is
  // no longer taken. A tap turns it on again.
  void tapSwitchOff() {
    QTest::mouseClick(m_toggle->switchButton(), Qt::LeftButton);
    QVERIFY(!m_toggle->input()->switchValue.value());
    QVERIFY(!m_toggle->switchButton()->isChecked());
    QVERIFY(!scannerStarted().value());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_toggle));
    type({{Qt::Key_7}, {Qt::Key_Return}});
    QVERIFY(m_codes.isEmpty());
    QCOMPARE(m_toggle->input()->typedText(), QString());
    QTest::mouseClick(m_toggle->switchButton(), Qt::LeftButton);
    QVERIFY(m_toggle->switchButton()->isChecked());
    type({{Qt::Key_7}, {Qt::Key_Return}});
    QCOMPARE(m_codes, QStringList{"7"});
    // A code half typed when the switch goes off is dropped: the silence after it delivers nothing.
    type({{Qt::Key_9}});
    QCOMPARE(m_toggle->input()->typedText(), QStringLiteral("9"));
    QTest::mouseClick(m_toggle->switchButton(), Qt::LeftButton);
    QCOMPARE(m_toggle->input()->typedText(), QString());
    // Off again: a tap while a text field holds the keyboard turns it on and asks for the focus.
    m_field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_field));
    QTest::mouseClick(m_toggle->switchButton(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_toggle));
  }

  void settingsTab() {
    BarcodeScannerScreen screen;
    const auto labels = screen.findChildren<QLabel *>();
    QStringList texts;
    for (const QLabel *l : labels) texts << l->text();
    QCOMPARE(texts, (QStringList{"Available Barcode Scanner", "No Barcode scanners detected!"}));
    QCOMPARE(screen.toggle()->maximumWidth(), 200);
  }

  void keyReleasesIgnored() {
    BarcodeScannerInput input;
    ScannerKeyEvent release = ScannerKeyEvent::press(Qt::Key_5);
    release.type = ScannerKeyEvent::Type::Release;
    QVERIFY(!input.handleKey(release));
    QVERIFY(input.typedText().isEmpty());
    QVERIFY(input.handleKey(ScannerKeyEvent::press(Qt::Key_5)));
    QCOMPARE(input.typedText(), QStringLiteral("5"));
  }

  // Keystrokes and codes stay out of the log unless diagnostics turn them on.
  void keystrokesNotLogged() {
    QStringList lines;
    static QStringList *sink = nullptr;
    sink = &lines;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
      if (sink) sink->append(msg);
    });
    type({{Qt::Key_9}, {Qt::Key_8}, {Qt::Key_7}, {Qt::Key_Return}});
    qInstallMessageHandler(previous);
    sink = nullptr;
    QCOMPARE(m_codes, QStringList{"987"});
    for (const QString &l : lines) QVERIFY2(!l.contains(QLatin1String("987")) && !l.contains(QLatin1String("Key Pressed")), qPrintable(l));
  }
};

QTEST_MAIN(TestScannerInput)
#include "test_scanner_input.moc"
