/*
 * Tests Environment's .env handling. parse turns raw bytes into a key-to-value hash, with quoting,
 * escapes, inline comments and skipped lines. load and loadFromMap fill the process-wide values
 * read by getEnv, rawEnv and the name getters. installTrustedCertificateFromEnvironment adds one
 * CA certificate to the default SSL configuration. The loaded values, the message handler and the
 * default SSL configuration are all shared by the process, so cleanup resets Environment and
 * removes the handler after each case; readBeforeLoadFails relies on that reset to start unloaded.
 */
#include <QtTest>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "utils/environment.h"

namespace {
// Once capture is installed, every log message text lands here; cases clear it just before the
// call they check.
QStringList g_messages;
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { g_messages.append(msg); }

// A self-signed certificate (127.0.0.1), only parsed here, never used to serve.
const char kPem[] = R"(-----BEGIN CERTIFICATE-----
MIIBfTCCASOgAwIBAgIUXpQx1Tn3cFKSYX3p3X0y+Tc1Qx0wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMB4XDTI2MDEwMTAwMDAwMFoXDTM2MDEwMTAw
MDAwMFowFDESMBAGA1UEAwwJMTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAE)";
} // namespace

class TestEnvironment : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Passing nullptr restores Qt's default message handler, so a later case starts printing
  // normally again.
  void cleanup() {
    Environment::reset();
    qInstallMessageHandler(nullptr);
  }

  void parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<absent>" when the key must not be set
    QTest::newRow("plain") << QByteArray("APP_NAME=Veltora\n") << "APP_NAME" << "Veltora";
    QTest::newRow("spaces around") << QByteArray("  APP_NAME =  Veltora  \n") << "APP_NAME" << "Veltora";
    QTest::newRow("crlf") << QByteArray("A=1\r\nSTORE_NAME=Main St\r\n") << "STORE_NAME" << "Main St";
    QTest::newRow("export prefix") << QByteArray("export SERVER_HOST=h.example.invalid\n") << "SERVER_HOST"
                                   << "h.example.invalid";
    QTest::newRow("double quotes") << QByteArray("APP_NAME=\"Veltora # POS\"\n") << "APP_NAME" << "Veltora # POS";
    // The file text is X="a\"b\nc": inside double quotes, \" becomes a quote and \n a real
    // newline.
    QTest::newRow("escape in double quotes") << QByteArray("X=\"a\\\"b\\nc\"\n") << "X" << "a\"b\nc";
    // Single quotes keep the backslash and n as two literal characters.
    QTest::newRow("single quotes literal") << QByteArray("X='a\\nb'\n") << "X" << "a\\nb";
    QTest::newRow("inline comment") << QByteArray("APP_COLOR_HEX=1f7a4d # main colour\n") << "APP_COLOR_HEX"
                                    << "1f7a4d";
    // '#' starts a comment only after whitespace: "1f7a4d # main colour" yields 1f7a4d, while a#b
    // stays whole.
    QTest::newRow("hash without space stays") << QByteArray("X=a#b\n") << "X" << "a#b";
    QTest::newRow("comment line") << QByteArray("# X=1\n") << "X" << "<absent>";
    QTest::newRow("empty value") << QByteArray("SENTRY_DSN=\n") << "SENTRY_DSN" << "";
    QTest::newRow("equals inside value") << QByteArray("URL=https://h/x?a=b\n") << "URL" << "https://h/x?a=b";
    // A line without '=' is dropped and parsing goes on, so X on the next line is still read.
    QTest::newRow("no equals skipped") << QByteArray("JUSTTEXT\nX=1\n") << "JUSTTEXT" << "<absent>";
    QTest::newRow("unterminated quote skipped") << QByteArray("X=\"abc\n") << "X" << "<absent>";
    QTest::newRow("last wins") << QByteArray("X=1\nX=2\n") << "X" << "2";
    // The UTF-8 byte-order mark before the first key is stripped; otherwise the key would not be
    // plain X.
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFX=1\n") << "X" << "1";
    QTest::newRow("no final newline") << QByteArray("X=1") << "X" << "1";
  }
  void parse() {
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Any warnings parse emits for skipped lines go to g_messages instead of the output; this case
    // does not check them.
    qInstallMessageHandler(capture);
    const QHash<QString, QString> values = Environment::parse(text);
    if (value == QLatin1String("<absent>"))
      QVERIFY(!values.contains(key));
    else
      QCOMPARE(values.value(key, QStringLiteral("<absent>")), value);
  }

  void getEnvWarnsForMissingOrEmpty_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("warns");
    QTest::newRow("present") << "APP_NAME" << "Veltora" << false;
    // SERVER_HOST_AUTH is written with nothing after '=', and SERVER_HOST_TENANT is not written at
    // all. Both read back as empty and both warn.
    QTest::newRow("empty after equals") << "SERVER_HOST_AUTH" << "" << true;
    QTest::newRow("absent") << "SERVER_HOST_TENANT" << "" << true;
  }
  void getEnvWarnsForMissingOrEmpty() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, warns);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral(".env")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("APP_NAME=Veltora\nSERVER_HOST_AUTH=\n");
    f.close();
    Environment::load(f.fileName());
    g_messages.clear();
    qInstallMessageHandler(capture);
    QCOMPARE(getEnv(key), value);
    if (warns)
      QCOMPARE(g_messages, QStringList{QStringLiteral("Warning: Environment variable \"%1\" is missing or empty.").arg(key)});
    else
      QVERIFY(g_messages.isEmpty());
    // Printed again at every call.
    g_messages.clear();
    // Nothing remembers an earlier warning: each getEnv call on a missing or empty key warns
    // again.
    getEnv(key);
    QCOMPARE(g_messages.size(), warns ? 1 : 0);
  }

  void appAndStoreName() {
    Environment::loadFromMap({{"APP_NAME", "Veltora"}, {"STORE_NAME", "Main Street"}});
    QCOMPARE(getAppName(), QStringLiteral("Veltora"));
    QCOMPARE(getStoreName(), QStringLiteral("Main Street"));
  }

  void rawEnvGivesNoWarning() {
    Environment::loadFromMap({{"APP_NAME", "Veltora"}});
    g_messages.clear();
    qInstallMessageHandler(capture);
    // Unlike getEnv, rawEnv reports an absent key as nullopt and logs nothing.
    QVERIFY(!rawEnv(QStringLiteral("SENTRY_DSN")).has_value());
    QVERIFY(g_messages.isEmpty());
  }

  void readBeforeLoadFails() {
    QVERIFY(!Environment::isLoaded());
    // Before any load, both readers throw EnvironmentNotInitializedError; the try block below also
    // checks the error text.
    QVERIFY_THROWS_EXCEPTION(EnvironmentNotInitializedError, getEnv(QStringLiteral("APP_NAME")));
    QVERIFY_THROWS_EXCEPTION(EnvironmentNotInitializedError, rawEnv(QStringLiteral("SENTRY_DSN")));
    try {
      getEnv(QStringLiteral("APP_NAME"));
    } catch (const EnvironmentNotInitializedError &e) {
      QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("not initialised")));
    }
  }

  void missingFileFailsAndKeepsNothing() {
    QTemporaryDir dir;
    // A path inside a folder that does not exist makes load throw, and Environment stays unloaded.
    QVERIFY_THROWS_EXCEPTION(EnvironmentFileError, Environment::load(dir.filePath(QStringLiteral("nope/.env"))));
    QVERIFY(!Environment::isLoaded());
  }

  void extraCertificateIsAddedNotVerificationOff() {
    QTemporaryDir dir;
    // Make a real certificate with openssl when present; otherwise skip.
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"), certPath,
             QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    // The case is skipped, not failed, when openssl cannot run, takes over 20 seconds, or exits
    // nonzero.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) QSKIP("openssl not available");
    const int before = int(QSslConfiguration::defaultConfiguration().caCertificates().size());
    const auto modeBefore = QSslConfiguration::defaultConfiguration().peerVerifyMode();

    // Relative to the env file's folder.
    QFile env(dir.filePath(QStringLiteral(".env")));
    QVERIFY(env.open(QIODevice::WriteOnly));
    env.write("EXTRA_CA_CERT=cert.pem\n");
    env.close();
    Environment::load(env.fileName());
    // Success adds exactly one CA certificate and leaves the peer verify mode as it was.
    QVERIFY(installTrustedCertificateFromEnvironment());
    const QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    QCOMPARE(int(cfg.caCertificates().size()), before + 1);
    QCOMPARE(cfg.peerVerifyMode(), modeBefore);

    // Not a certificate: refused, nothing added.
    qInstallMessageHandler(capture);
    QFile junk(dir.filePath(QStringLiteral("junk.pem")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The test expects kPem's contents to be refused: install returns false and the count stays at
    // before + 1.
    junk.write(kPem);
    junk.close();
    Environment::loadFromMap({{"EXTRA_CA_CERT", junk.fileName()}});
    QVERIFY(!installTrustedCertificateFromEnvironment());
    QCOMPARE(int(QSslConfiguration::defaultConfiguration().caCertificates().size()), before + 1);
    // An empty map has no EXTRA_CA_CERT, so install returns false.
    Environment::loadFromMap({});
    QVERIFY(!installTrustedCertificateFromEnvironment());
  }
};

QTEST_GUILESS_MAIN(TestEnvironment)
#include "test_environment.moc"
