#include "support/cups_sandbox.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool writeFile(const QString &path, const QByteArray &text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}
} // namespace

CupsSandbox::CupsSandbox() = default;
CupsSandbox::~CupsSandbox() { stop(); }

QString CupsSandbox::socketPath() const { return m_dir ? m_dir->filePath(QStringLiteral("cups.sock")) : QString(); }
QString CupsSandbox::pdfDir() const { return m_dir ? m_dir->filePath(QStringLiteral("pdf")) : QString(); }

bool CupsSandbox::start() {
  if (geteuid() != 0) {
    m_why = QStringLiteral("cupsd cannot run here: the tests do not run as root");
    return false;
  }
  const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/local/sbin"});
  const QString admin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/usr/bin"});
  if (cupsd.isEmpty() || admin.isEmpty()) {
    m_why = QStringLiteral("cupsd cannot run here: cupsd or lpadmin is not installed");
    return false;
  }
  // A short path: a Unix socket's path is limited to about 100 bytes.
  m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/cups-XXXXXX"));
  if (!m_dir->isValid()) {
    m_why = QStringLiteral("cupsd cannot run here: no temporary folder");
    return false;
  }
  const QDir d(m_dir->path());
  for (const char *sub : {"spool", "tmp", "cache", "state", "log", "pdf", "ppd"}) d.mkpath(QString::fromLatin1(sub));
  // Filters run as lp: they need a temporary folder they can write.
  ::chmod(QFile::encodeName(d.filePath("tmp")).constData(), 01777);
  ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755);
  const QByteArray root = QFile::encodeName(m_dir->path());
  const QByteArray conf = "Listen " + QFile::encodeName(socketPath()) +
                          "\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                          "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                          "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  const QByteArray files = "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                           "/tmp\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nErrorLog " + root +
                           "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                           "/log/page_log\nSystemGroup root\nUser lp\nGroup lp\n";
  if (!writeFile(d.filePath("cupsd.conf"), conf) || !writeFile(d.filePath("cups-files.conf"), files)) {
    m_why = QStringLiteral("cupsd cannot run here: its configuration cannot be written");
    return false;
  }
  m_cupsd = std::make_unique<QProcess>();
  m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
  m_cupsd->start(cupsd, {"-f", "-c", d.filePath("cupsd.conf"), "-s", d.filePath("cups-files.conf")});
  if (!m_cupsd->waitForStarted(5000)) {
    m_why = QStringLiteral("cupsd cannot run here: it does not start");
    return false;
  }
  m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
  m_previousServer = qgetenv("CUPS_SERVER");
  qputenv("CUPS_SERVER", QFile::encodeName(socketPath()));
  // cupsd is another process and sends no event for its socket: the path is looked at while the loop runs.
  (void)QTest::qWaitFor(
      [this] { return QFileInfo::exists(socketPath()) || m_cupsd->state() != QProcess::Running; }, 10000);
  if (!QFileInfo::exists(socketPath())) {
    m_why = QStringLiteral("cupsd cannot run here: ") + QString::fromLocal8Bit(m_cupsd->readAll()).trimmed();
    stop();
    return false;
  }
  return true;
}

void CupsSandbox::stop() {
  if (m_cupsd) {
    if (m_cupsd->state() != QProcess::NotRunning) {
      m_cupsd->terminate();
      if (!m_cupsd->waitForFinished(5000)) m_cupsd->kill();
      m_cupsd->waitForFinished(2000);
    }
    m_cupsd.reset();
    if (m_hadServer) qputenv("CUPS_SERVER", m_previousServer);
    else qunsetenv("CUPS_SERVER");
  }
  if (!m_instance.isEmpty()) QFile::remove(QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_instance));
  m_instance.clear();
}

bool CupsSandbox::run(const QString &tool, const QStringList &args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(tool, QStringList{"-h", socketPath()} + args);
  if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    m_why = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return false;
  }
  return true;
}

bool CupsSandbox::lpadmin(const QStringList &args) { return run(QStringLiteral("lpadmin"), args); }

bool CupsSandbox::stopQueue(const QString &name) { return run(QStringLiteral("cupsdisable"), {name}); }

bool CupsSandbox::addRawQueue(const QString &name, const QString &deviceUri) {
  return lpadmin({"-p", name, "-E", "-v", deviceUri});
}

bool CupsSandbox::addModelQueue(const QString &name, const QString &deviceUri, const QString &makeAndModel) {
  const QString ppd = QDir(m_dir->path()).filePath("ppd/" + name + ".ppd");
  const QByteArray model = makeAndModel.toLatin1();
  const QByteArray text =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"" + model.split(' ').first() +
      "\"\n*Product: \"(" + model + ")\"\n*ModelName: \"" + model + "\"\n*ShortNickName: \"" + model +
      "\"\n*NickName: \"" + model + "\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
      "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
      "*TTRasterizer: Type42\n*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
      "*DefaultPageSize: Roll\n*PageSize Roll/Roll: \"<</PageSize[226 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
      "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: Roll\n"
      "*PageRegion Roll/Roll: \"<</PageSize[226 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
      "*DefaultImageableArea: Roll\n*ImageableArea Roll/Roll: \"0 0 226 842\"\n*DefaultPaperDimension: Roll\n"
      "*PaperDimension Roll/Roll: \"226 842\"\n";
  if (!writeFile(ppd, text)) return false;
  return lpadmin({"-p", name, "-E", "-v", deviceUri, "-P", ppd});
}

bool CupsSandbox::addPdfQueue(const QString &name) {
  const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
  if (!QFileInfo::exists(ppd) || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
    m_why = QStringLiteral("cups-pdf is not installed");
    return false;
  }
  // cups-pdf reads its output folder from an instance file beside its own configuration.
  m_instance = QStringLiteral("t%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
  if (!writeFile(QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_instance), "Out " + QFile::encodeName(pdfDir()) + "\n")) {
    m_why = QStringLiteral("cups-pdf cannot be configured");
    return false;
  }
  return lpadmin({"-p", name, "-E", "-v", "cups-pdf:/" + m_instance, "-P", ppd, "-o",
                  "pdftops-renderer-default=pdftocairo"});
}

bool CupsSandbox::setDefault(const QString &name) { return lpadmin({"-d", name}); }
bool CupsSandbox::removeQueue(const QString &name) { return lpadmin({"-x", name}); }

QStringList CupsSandbox::pdfFiles() const {
  QStringList out;
  const QFileInfoList files = QDir(pdfDir()).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time | QDir::Reversed);
  for (const QFileInfo &f : files) out << f.filePath();
  return out;
}

bool CupsSandbox::waitForPdfs(int count, int ms) const {
  // cups-pdf writes each file in place: a file is whole once it ends with the PDF trailer.
  const auto whole = [](const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 16) return false;
    f.seek(qMax<qint64>(0, f.size() - 64));
    return f.readAll().trimmed().endsWith("%%EOF");
  };
  const auto ready = [&] {
    const QStringList files = pdfFiles();
    return files.size() >= count && std::all_of(files.begin(), files.end(), whole);
  };
  // cupsd is another process and sends no event: the spool folder is read again while the event loop runs.
  return QTest::qWaitFor(ready, ms);
}
