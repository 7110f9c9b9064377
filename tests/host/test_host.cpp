// The desktop host run as a program from a temporary install with a stand-in application library, plus its
// pure parts (DPI scaling, title-bar decision, argument decoding) and the device-identifier and connectivity
// plug-ins.
#include "device_identifier/device_identifier.h"
#include "network_connectivity/connectivity_monitor.h"
#include "printing/cups_printing.h"
#include "platform/dpi.h"
#include "platform/title_bar_theme.h"
#include "utils.h"
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <sys/stat.h>

namespace {

const QStringList kLookupOrder = {
    "AutoUpdatePlugin",      "NetworkConnectivityPlugin", "FileSelectionPlugin",    "CloudServicesCorePlugin",
    "BarcodeReaderPlugin",   "SerialPortsPlugin",         "LocalisationPlugin",     "ThermalPrintersPlugin",
    "PermissionsPlugin",     "DeviceIdentifierPlugin",    "PrintingPlugin",         "AnimationRuntimePlugin",
    "ErrorReportingPlugin",  "SmsCodeAutofillPlugin",     "WebViewPlugin",          "WindowSizePlugin"};

// Turns a JSON array of strings into a QStringList; a value that is not an array gives an empty
// list, and an element that is not a string becomes an empty string.
QStringList strings(const QJsonValue &v) {
  QStringList out;
  for (const auto &e : v.toArray()) out << e.toString();
  return out;
}

// A missing or unreadable file reads as an empty byte array, so a comparison against expected
// content fails instead of aborting the test. An empty file looks the same as a missing one.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A host install in a temporary folder: the program, its libraries and data/ with the given app library.
struct Install {
  // Holds the copied program, its libraries and data/; removed with the Install when a test
  // function returns.
  QTemporaryDir dir;
  QTemporaryDir elsewhere; // working directory of the run, so nothing resolves against it
  QString program() const { return dir.filePath("veltora_pos"); }
  QString out() const { return elsewhere.filePath("double"); }

  // Copies the built program, every lib*.so beside it and, if given, the application library as
  // data/app.so. Returns false at the first failed copy. An empty appLibrary leaves data/app.so
  // absent, which the "no data/app.so" row relies on.
  bool layOut(const QString &appLibrary) {
    const QDir from(QStringLiteral(HOST_OUT_DIR));
    if (!QFile::copy(from.filePath("veltora_pos"), program())) return false;
    // Gives the copy the original's permission bits so the program stays runnable from the
    // temporary folder.
    QFile::setPermissions(program(), QFile::permissions(from.filePath("veltora_pos")));
    for (const QString &lib : from.entryList({"lib*.so"}, QDir::Files))
      if (!QFile::copy(from.filePath(lib), dir.filePath(lib))) return false;
    // Created in every layout, so data/app_assets exists even when no application library is
    // copied.
    QDir(dir.path()).mkpath("data/app_assets/env");
    if (!appLibrary.isEmpty() && !QFile::copy(appLibrary, dir.filePath("data/app.so"))) return false;
    return true;
  }

  void prepare(QProcess &p, const QString &mode) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOST_DOUBLE_OUT", out());
    env.insert("HOST_DOUBLE_MODE", mode);
    env.insert("VELTORA_POS_HOME", elsewhere.filePath("home"));
    env.remove("LD_LIBRARY_PATH");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(elsewhere.path());
    // The host's stderr goes straight to the test's output; stdout stays in the QProcess and is
    // never read.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }

  // Runs the host through /bin/sh so arguments can hold bytes that are not UTF-8 (octal escapes of printf).
  int run(const QString &shellArguments, const QString &mode = "close") const {
    QProcess p;
    prepare(p, mode);
    // program() becomes "$0" of the shell, and exec replaces the shell with the host, so the exit
    // code and any signal are the host's own. shellArguments are pasted unquoted, so shell quoting
    // and $(printf) apply: "--a 'two words'" reaches the host as two arguments.
    p.start("/bin/sh", {"-c", QStringLiteral("exec \"$0\" %1").arg(shellArguments), program()});
    // After 30 seconds without an exit the host is killed and the run reports -1.
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    // -2 means the host ended abnormally (for example by a signal); otherwise its own exit code is
    // returned.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  }

  // A missing or malformed .entry.json gives an empty object, so every field check that follows
  // fails.
  QJsonObject entry() const { return QJsonDocument::fromJson(readFile(out() + ".entry.json")).object(); }
};

// QTest::qWaitFor keeps processing events while polling, and returns false if the file has not
// appeared within ms milliseconds.
bool waitForFile(const QString &path, int ms = 20000) {
  return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, ms);
}

// The desktop portal's settings interface, answering the colour-scheme read with a given value.
class FakePortalSettings : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
  // Value the next successful Read answers with; followsTheDesktopColourScheme sets it before each
  // read.
  uint colorScheme = 0;
public Q_SLOTS:
  // Only the appearance namespace's color-scheme key is answered; any other pair gets a NotFound
  // error reply.
  QDBusVariant Read(const QString &nameSpace, const QString &key) {
    if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme") {
      sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return {};
    }
    // The portal wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
  }
};

} // namespace

// Launches the built host and also calls its scaling, title-bar, decoding, connectivity, printing
// and device-id functions directly.
class TestHost : public QObject {
  Q_OBJECT
  QProcess busDaemon_;
  // Exported on the private bus only inside followsTheDesktopColourScheme.
  FakePortalSettings portal_;

private Q_SLOTS:
  // Without dbus-daemon, or if it prints no address within 10 seconds, DBUS_SESSION_BUS_ADDRESS is
  // left as inherited, and followsTheDesktopColourScheme then skips when no session bus connects.
  void initTestCase() {
    // A private session bus for the desktop-portal tests (before anything touches the session bus).
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) return;
    busDaemon_.start(daemon, {"--session", "--nofork", "--print-address"});
    if (!busDaemon_.waitForStarted() || !busDaemon_.waitForReadyRead(10000)) return;
    // With --print-address the daemon's first output line is its address; trimming drops the
    // newline.
    const QByteArray address = busDaemon_.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  }

  void cleanupTestCase() {
    // Nothing to stop when the daemon never started.
    if (busDaemon_.state() == QProcess::NotRunning) return;
    busDaemon_.terminate();
    busDaemon_.waitForFinished(5000);
  }

  void startsTheApplicationWithItsArguments() {
    Install install;
    QVERIFY(install.layOut(HOST_APP_DOUBLE));
    // --a, a quoted argument holding a space, a byte that is never UTF-8, an encoded surrogate, a last one.
    const int code = install.run("--a 'two words' \"$(printf '\\377')\" \"$(printf '\\355\\240\\200')\" z");
    // 0 because the default "close" mode closes the window once it is shown.
    QCOMPARE(code, 0);

    const QJsonObject entry = install.entry();
    // Both invalid arguments arrive as empty strings rather than being dropped, so there are still
    // five arguments and "z" stays last.
    QCOMPARE(strings(entry["arguments"]), QStringList({"--a", "two words", "", "", "z"}));
    // Paths resolve against the program's folder, not the working directory.
    QCOMPARE(entry["assetsPath"].toString(), install.dir.filePath("data/app_assets"));
    QCOMPARE(entry["envAsset"].toString(), install.dir.filePath("data/app_assets/env/.env"));
    QCOMPARE(entry["title"].toString(), QString("Korvel"));
    // Not shown before the application's first view is drawn; shown after.
    QCOMPARE(entry["visibleAtEntry"].toBool(), false);
    QCOMPARE(readFile(install.out() + ".visible"), QByteArray("true"));
    // The exit handler ran when the window closed.
    QVERIFY(QFileInfo::exists(install.out() + ".detached"));
  }

  void registersThePluginsBeforeTheEntryRuns() {
    Install install;
    QVERIFY(install.layOut(HOST_APP_DOUBLE));
    // An empty argument string starts the host with no arguments.
    QCOMPARE(install.run(""), 0);
    const QJsonObject entry = install.entry();
    QCOMPARE(strings(entry["lookups"]), kLookupOrder);
    QStringList registered = kLookupOrder;
    // ErrorReportingPlugin is looked up but must not be registered.
    registered.removeAll("ErrorReportingPlugin");
    QCOMPARE(strings(entry["registered"]), registered);
    const QJsonObject services = entry["services"].toObject();
    // Every service must already be available when the entry function runs.
    for (const char *name : {"connectivity", "device_identifier", "window_size", "printing", "file_selection"})
      QVERIFY2(services[name].toBool(), name);
  }

  // Three ways to have no runnable application; each must end with exit code 1.
  void exitsWithOneWithoutAnApplication_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("entryRan");
    QTest::newRow("no data/app.so") << QString() << "close" << false;
    QTest::newRow("no entry function") << QStringLiteral(HOST_APP_DOUBLE_NO_ENTRY) << "close" << false;
    // "throw" writes .entry.json before throwing, so only this row expects that file.
    QTest::newRow("entry throws") << QStringLiteral(HOST_APP_DOUBLE) << "throw" << true;
  }
  void exitsWithOneWithoutAnApplication() {
    QFETCH(QString, library);
    QFETCH(QString, mode);
    QFETCH(bool, entryRan);
    Install install;
    QVERIFY(install.layOut(library));
    QCOMPARE(install.run("--a", mode), 1);
    QCOMPARE(QFileInfo::exists(install.out() + ".entry.json"), entryRan);
    QVERIFY(!QFileInfo::exists(install.out() + ".visible"));
  }

  void closesOnSignal_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("shownAtClose");
    // In "wait" mode .ready is written only after the window is visible, so the window is still
    // shown when the detached handler runs.
    QTest::newRow("SIGTERM") << int(SIGTERM) << "wait" << QByteArray("shown");
    QTest::newRow("SIGINT") << int(SIGINT) << "wait" << QByteArray("shown");
    // No view attached: no frame, so the window was never shown; the signal still closes it cleanly.
    QTest::newRow("SIGTERM, no frame") << int(SIGTERM) << "noview" << QByteArray("hidden");
  }
  // Starts the program directly, not through /bin/sh, so processId() is the host's own pid for the
  // signal.
  void closesOnSignal() {
    QFETCH(int, signalNumber);
    QFETCH(QString, mode);
    QFETCH(QByteArray, shownAtClose);
    Install install;
    QVERIFY(install.layOut(HOST_APP_DOUBLE));
    QProcess p;
    install.prepare(p, mode);
    p.start(install.program(), {});
    QVERIFY(p.waitForStarted());
    QVERIFY(waitForFile(install.out() + ".ready"));
    ::kill(pid_t(p.processId()), signalNumber);
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(readFile(install.out() + ".detached"), shownAtClose);
  }

  // The host scales a 10,10 1280x720 window by dpi/96. At 144 the factor is 1.5, giving 15,
  // 1920x1080. At 120 it is 1.25, and 12.5 becomes 12. At 100 the factor is about 1.0417: 1333.3
  // becomes 1333, 750 stays 750 and 10.4 becomes 10, all cut towards zero.
  void scalesTheWindowByDpi_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("96") << 96.0 << 10 << 1280 << 720;
    QTest::newRow("144") << 144.0 << 15 << 1920 << 1080;
    QTest::newRow("120") << 120.0 << 12 << 1600 << 900;
    QTest::newRow("cut towards zero") << 100.0 << 10 << 1333 << 750;
  }
  void scalesTheWindowByDpi() {
    QFETCH(double, dpi);
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, height);
    // x is used for both coordinates because both inputs are 10.
    QCOMPARE(ScaleWindowGeometry(10, 10, 1280, 720, dpi), (ScaledWindowGeometry{x, x, width, height}));
  }

  void decidesTheTitleBar() {
    // No scheme known gives no decision; only 1 gives a dark title bar, while 0 and 2 both give a
    // light one.
    QCOMPARE(DarkTitleBarForColorScheme(std::nullopt), std::optional<bool>());
    QCOMPARE(DarkTitleBarForColorScheme(0u), std::optional<bool>(false));
    QCOMPARE(DarkTitleBarForColorScheme(1u), std::optional<bool>(true));
    QCOMPARE(DarkTitleBarForColorScheme(2u), std::optional<bool>(false));
  }

  void followsTheDesktopColourScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) QSKIP("no session bus (dbus-daemon missing)");
    // No portal on the bus: unreadable, nothing changes.
    QVERIFY(!ReadPortalColorScheme().has_value());
    QWidget untouched;
    ApplyTitleBarTheme(&untouched);
    QVERIFY(!untouched.property("darkTitleBar").isValid());

    QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &portal_, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
    // Every value differs from the one before, and only 1 may set darkTitleBar to true.
    for (uint scheme : {1u, 2u, 0u}) {
      portal_.colorScheme = scheme;
      QCOMPARE(ReadPortalColorScheme(), std::optional<std::uint32_t>(scheme));
      QWidget window;
      ApplyTitleBarTheme(&window);
      QCOMPARE(window.property("darkTitleBar").toBool(), scheme == 1);
    }
    // Unregistered so the portal's name and path are free again once this test is done.
    bus.unregisterService("org.freedesktop.portal.Desktop");
    bus.unregisterObject("/org/freedesktop/portal/desktop");
  }

  // Valid UTF-8 passes through unchanged, and any invalid sequence empties the whole result rather
  // than being cut out: "a\x80" gives "", not "a".
  void decodesArgumentsStrictly_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("ascii") << QByteArray("--a") << QByteArray("--a");
    QTest::newRow("two- to four-byte forms") << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
                                             << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("lone continuation") << QByteArray("a\x80") << QByteArray("");
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QByteArray("");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("");
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QByteArray("");
    QTest::newRow("cut short") << QByteArray("ab\xe2\x82") << QByteArray("");
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << QByteArray("");
  }
  void decodesArgumentsStrictly() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, decoded);
    QCOMPARE(QByteArray::fromStdString(WideToUtf8(raw.toStdString())), decoded);
  }

  void mapsReachabilityToConnectionKinds() {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    using K = engine::ConnectionKind;
    // Unknown reachability gives no answer at all, unlike Disconnected, which gives None even with
    // Ethernet as the medium.
    QVERIFY(!ConnectionKindsFor(R::Unknown, M::Unknown).has_value());
    QCOMPARE(*ConnectionKindsFor(R::Disconnected, M::Ethernet), QList<K>{K::None});
    // Online over a medium the backend cannot name is a real connection, not "other".
    QCOMPARE(*ConnectionKindsFor(R::Online, M::Unknown), QList<K>{K::Ethernet});
    QCOMPARE(*ConnectionKindsFor(R::Online, M::WiFi), QList<K>{K::Wifi});
    QCOMPARE(*ConnectionKindsFor(R::Site, M::Cellular), QList<K>{K::Mobile});
    // Default routes on the loopback or on an interface that does not exist are no connection.
    const QString v4 = "Iface\tDestination\tGateway\tFlags\nlo\t00000000\t0100007F\t0003\n"
                       "nosuchif0\t00000000\t0101A8C0\t0003\n";
    QCOMPARE(ConnectionKindsFromRoutes(v4, QString()), QList<K>{K::None});
    // Empty route tables also mean None, never an empty list.
    QCOMPARE(ConnectionKindsFromRoutes(QString(), QString()), QList<K>{K::None});
  }

  // Runs against the test machine's real network: there is at least one kind, never Other, and
  // None only on its own.
  void reportsTheCurrentConnections() {
    ConnectivityMonitor monitor;
    const QList<engine::ConnectionKind> kinds = monitor.checkConnectivity();
    QVERIFY(!kinds.isEmpty());
    QVERIFY(!kinds.contains(engine::ConnectionKind::Other));
    QVERIFY(!(kinds.contains(engine::ConnectionKind::None) && kinds.size() > 1));
  }

  // The injected function answers answers[next], clamped to the last entry. Since no Ethernet
  // event is expected, index 0 (Ethernet) is the starting state. The refreshes then see Ethernet
  // (same, no event), None (event), None (no event) and Wifi+Ethernet (event).
  void reportsOnlyChangedConnections() {
    using K = engine::ConnectionKind;
    QList<QList<K>> answers = {{K::Ethernet}, {K::Ethernet}, {K::None}, {K::None}, {K::Wifi, K::Ethernet}};
    int next = 0;
    // next is captured by reference, so each refresh() reads the loop's current index.
    ConnectivityMonitor monitor(nullptr, [&] { return answers[qMin(next, int(answers.size()) - 1)]; });
    QList<QList<K>> events;
    connect(&monitor, &engine::ConnectivityService::connectivityChanged, this,
            [&](const QList<K> &kinds) { events << kinds; });
    for (next = 1; next < answers.size(); ++next) monitor.refresh();
    QCOMPARE(events, (QList<QList<K>>{{K::None}, {K::Wifi, K::Ethernet}}));
  }

  // CUPS_SERVER points at a port where no print server listens, so every call below must fail.
  void reportsPrintFailures() {
    // A print server that is not there: every job fails with a reason, none is reported as printed.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    CupsPrinting printing;
    QTemporaryDir dir;
    QString error;
    // A failed PDF job returns 0 and fills error, both with no printer name and with a named one.
    QCOMPARE(printing.printPdf(QString(), dir.filePath("r.pdf"), "receipt", 226, 600, &error), 0);
    QVERIFY(!error.isEmpty());
    error.clear();
    QCOMPARE(printing.printPdf("receipts", dir.filePath("r.pdf"), "receipt", 226, 600, &error), 0);
    QVERIFY(!error.isEmpty());
    error.clear();
    // The length is given explicitly because the bytes include a zero, which would otherwise end
    // the array.
    QVERIFY(!printing.printRaw("receipts", QByteArray("\x1b\x70\x00\x19\xfa", 5), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(printing.listPrinters().isEmpty());
    qunsetenv("CUPS_SERVER");
  }

  // The machine-id file ends with a newline, yet the expected hash is taken over the id without
  // it. The result is 64 characters, does not contain the raw id and is the same whatever the
  // fallback folder is. No fallback file is written while a machine id can be read.
  void derivesTheDeviceIdFromTheMachineId() {
    QTemporaryDir dir;
    const QString machineId = dir.filePath("machine-id");
    QFile f(machineId);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0123456789abcdef0123456789abcdef\n");
    f.close();
    DeviceIdentifier a({machineId}, dir.filePath("fallback"));
    const QString id = a.deviceId();
    QCOMPARE(id.size(), 64);
    QVERIFY(!id.contains("0123456789abcdef"));
    QCOMPARE(id, DeviceIdentifier::keyedHash("0123456789abcdef0123456789abcdef"));
    QCOMPARE(DeviceIdentifier({machineId}, dir.filePath("other")).deviceId(), id);
    QVERIFY(!QFileInfo::exists(dir.filePath("fallback")));
  }

  // With no machine id at any of the given paths, a random id is stored in
  // fallback/device_random_id, readable by the owner only (mode 0600).
  void keepsARandomIdWithoutAMachineId() {
    QTemporaryDir dir;
    const QString fallback = dir.filePath("home");
    const QString id = DeviceIdentifier({dir.filePath("missing"), dir.filePath("also-missing")}, fallback).deviceId();
    QCOMPARE(id.size(), 64);
    const QString stored = fallback + "/device_random_id";
    // stat is used to read the raw permission bits of the stored file.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(stored).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The same identity on the next start.
    QCOMPARE(DeviceIdentifier({dir.filePath("missing")}, fallback).deviceId(), id);
  }

  // A stored id that cannot be used makes deviceId() throw, and the file is left exactly as it
  // was.
  void refusesADamagedStoredId() {
    QTemporaryDir dir;
    QFile f(dir.filePath("device_random_id"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an id");
    f.close();
    DeviceIdentifier identifier({dir.filePath("missing")}, dir.path());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, identifier.deviceId());
    QCOMPARE(readFile(dir.filePath("device_random_id")), QByteArray("not an id"));
  }
};

// Runs the private slots in declaration order, with initTestCase first and cleanupTestCase last.
QTEST_MAIN(TestHost)
#include "test_host.moc"
