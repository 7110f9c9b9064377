// fake_backoffice --state-dir DIR [--demo] [--catalogue-size N] [--seed S] [--fixtures DIR]
// The local back office for tests and the demo: HTTPS listeners on 127.0.0.1, one per service host.
#include "back_office.h"
#include "catalogue.h"
#include "routes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A self-pipe: the signal handler writes to index 1, and a notifier in the event loop reads index
// 0. Both stay -1 until pipe succeeds.
int g_signalPipe[2] = {-1, -1};

// Only write() is called here, because the handler runs inside a signal. Quitting happens later in
// the event loop.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// QSaveFile writes a temporary file and renames it on commit, so a reader never sees a
// half-written .env or ports.json. The permissions are set only after the rename.
bool writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions perms) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(data);
  if (!f.commit()) return false;
  QFile::setPermissions(path, perms);
  return true;
}

// Reuses the certificate of an earlier run while it stays valid for at least a day; otherwise makes one.
bool ensureCertificate(const QString &dir, QSslCertificate *cert, QSslKey *key) {
  const QString certPath = dir + "/cert.pem";
  const QString keyPath = dir + "/key.pem";
  // Writes cert and key only on success. Success needs both files to open, a certificate to parse,
  // an RSA PEM key, and an expiry at least a day from now. Any failure leads to a new certificate.
  auto load = [&]() -> bool {
    QFile cf(certPath), kf(keyPath);
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) return false;
    const auto certs = QSslCertificate::fromData(cf.readAll(), QSsl::Pem);
    if (certs.isEmpty()) return false;
    QSslKey k(kf.readAll(), QSsl::Rsa, QSsl::Pem);
    if (k.isNull()) return false;
    if (certs.first().expiryDate() < QDateTime::currentDateTimeUtc().addDays(1)) return false;
    *cert = certs.first();
    *key = k;
    return true;
  };
  if (load()) return true;
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=localhost",
                            "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", keyPath, "-out",
                            certPath});
  // Merged channels let the error message show openssl's output. The wait gives up after 60
  // seconds.
  if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
    std::fprintf(stderr, "fake_backoffice: openssl failed: %s\n", openssl.readAll().constData());
    return false;
  }
  QFile::setPermissions(keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Reloads the new files through the same checks, so a broken openssl output still fails here.
  return load();
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("fake_backoffice");

  QCommandLineParser parser;
  parser.setApplicationDescription("Local back office for tests and the demo");
  parser.addHelpOption();
  QCommandLineOption stateDirOpt("state-dir", "Directory for the certificate, ports.json and .env", "DIR");
  QCommandLineOption demoOpt("demo", "Serve the demo data (a catalogue of a few hundred items)");
  QCommandLineOption sizeOpt("catalogue-size", "Number of generated catalogue items", "N");
  QCommandLineOption seedOpt("seed", "Seed of the catalogue generator", "S", "1");
  QCommandLineOption fixturesOpt("fixtures", "Fixtures directory", "DIR");
  parser.addOptions({stateDirOpt, demoOpt, sizeOpt, seedOpt, fixturesOpt});
  parser.process(app);

  // Exit code 2 marks bad usage, while 1 marks a failure at run time.
  if (!parser.isSet(stateDirOpt)) {
    std::fprintf(stderr, "fake_backoffice: --state-dir is required\n");
    return 2;
  }
  const QString stateDir = QDir(parser.value(stateDirOpt)).absolutePath();
  if (!QDir().mkpath(stateDir)) {
    std::fprintf(stderr, "fake_backoffice: cannot create %s\n", qPrintable(stateDir));
    return 2;
  }
  // Only the owner can enter the state directory, because it holds the private key.
  QFile::setPermissions(stateDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  bool ok = true;
  const bool demo = parser.isSet(demoOpt);
  // ok stays true when the option is absent. The defaults are 300 items with --demo and 20
  // without. For example, "--catalogue-size x" fails toInt, which exits with 2.
  const int size = parser.isSet(sizeOpt) ? parser.value(sizeOpt).toInt(&ok) : (demo ? 300 : 20);
  if (!ok || size < 0) {
    std::fprintf(stderr, "fake_backoffice: bad --catalogue-size\n");
    return 2;
  }
  const quint32 seed = parser.value(seedOpt).toUInt(&ok);
  if (!ok) {
    std::fprintf(stderr, "fake_backoffice: bad --seed\n");
    return 2;
  }
  // The fixtures come from --fixtures first. Otherwise they come from a fixtures directory beside
  // the executable when it holds users.json, and failing that from the built-in FBO_FIXTURES_DIR.
  QString fixtures = parser.value(fixturesOpt);
  if (fixtures.isEmpty()) {
    const QString besideExe = QCoreApplication::applicationDirPath() + "/fixtures";
    fixtures = QFileInfo::exists(besideExe + "/users.json") ? besideExe : QStringLiteral(FBO_FIXTURES_DIR);
  }

  QSslCertificate cert;
  QSslKey key;
  if (!ensureCertificate(stateDir, &cert, &key)) return 1;

  fbo::BackOffice office;
  fbo::Data data;
  QString error;
  if (!data.load(fixtures, &error)) {
    std::fprintf(stderr, "fake_backoffice: fixtures: %s\n", qPrintable(error));
    return 1;
  }
  // The demo looks like a small store's own data, and its device registrations survive a restart.
  data.catalogue = fbo::Catalogue(size, seed, data.itemGroups, demo);
  if (demo) data.devicesFile = stateDir + "/devices.json";
  if (!office.listen(cert, key)) return 1;
  // The ports must be known before registerRoutes, so listen has to come first.
  data.ports = office.ports();
  fbo::registerRoutes(office, data);

  // ports.json and the environment file for the terminal.
  const auto ports = office.ports();
  Json portsJson = Json::object();
  for (auto it = ports.cbegin(); it != ports.cend(); ++it) portsJson[it.key().toStdString()] = it.value();
  // A service with no listener gets port 0 from the hash's default value.
  const auto host = [&](const char *service) { return QString("127.0.0.1:%1").arg(ports.value(service)); };
  QStringList env;
  env << "APP_NAME=Veltora" << "STORE_NAME=Veltora Demo Store" << "APP_COLOR_HEX=1E6B52"
      << "APP_SECONDARY_COLOR_HEX=F2A541";
  env << "SERVER_HOST=" + host("SERVER_HOST");
  for (const char *service : {"AUTH", "SETTING", "TENANT", "INVOICE", "PROMOTIONS", "CATALOGS", "CASHMANAGEMENT",
                              "CUSTOMER", "WAREHOUSE", "STOCK_RECONSILIATION"})
    env << QString("SERVER_HOST_%1=%2").arg(service, host(service));
  env << "SENTRY_DSN=https://publickey@" + host("SENTRY") + "/1";
  env << "APP_UPDATE_JSON=https://" + host("UPDATE") + "/update.json";
  env << "EXTRA_CA_CERT=" + stateDir + "/cert.pem";
  const auto filePerms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Both files are readable only by the owner and end with a newline.
  if (!writeFile(stateDir + "/.env", env.join('\n').toUtf8() + '\n', filePerms) ||
      !writeFile(stateDir + "/ports.json", fbo::dumpJson(portsJson) + '\n', filePerms)) {
    std::fprintf(stderr, "fake_backoffice: cannot write into %s\n", qPrintable(stateDir));
    return 1;
  }

  // Stop on SIGTERM/SIGINT, and when a pipe on stdin closes (the test that started us has gone).
  if (::pipe(g_signalPipe) == 0) {
    auto *sn = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(sn, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    // The handlers are only installed when the pipe exists, so a signal never writes to fd -1.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }
  struct stat st {};
  // Only a pipe, socket or terminal is watched. A regular file or /dev/null reads as end-of-file
  // at once and would quit immediately.
  if (::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(STDIN_FILENO))) {
    auto *in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(in, &QSocketNotifier::activated, &app, [in] {
      char buf[256];
      // What is typed is thrown away. A read of 0 or less means end-of-file or an error, and
      // disabling the notifier stops repeated activations before the loop quits.
      const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        in->setEnabled(false);
        QCoreApplication::quit();
      }
    });
  }

  // READY is printed only after ports.json and .env exist, so a parent waiting for it can read
  // them. The flush pushes it through even when stdout is a pipe.
  std::printf("READY\n");
  std::fflush(stdout);
  return app.exec();
}
