/*
 * Checks for, downloads, verifies and installs a new program version, then leaves the switch-over
 * to a detached shell script. runUpdate() drives it: compare the published version with the
 * running one, require a 32-byte publisher key, download the bundle under a size cap, verify an
 * Ed25519 signature over the version and the bundle's SHA-256, then installUpdate() checks the
 * archive, unpacks it into a staging folder beside the other versions and renames it into place.
 * Every step reads the one Settings object from settings(). Steps raise UpdateError; runUpdate()
 * turns any exception into UpdateOutcome::Failed.
 */
#include "utils/auto_update_functions/auto_update_methods.h"
#include "core/log.h"
#include "core/json.h"

#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/network_http/network_http.h"
#include "utils/network_http/reply_ended.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>

#include <openssl/evp.h>

#include <memory>

#ifndef POS_VERSION
#define POS_VERSION "0.0.0"
#endif
#ifndef POS_UPDATE_PUBLIC_KEY
// With this empty default, buildPublicKey() returns an empty key and runUpdate() refuses every
// update unless Settings supplies a key.
#define POS_UPDATE_PUBLIC_KEY ""
#endif

namespace AutoUpdate {
namespace {

// 64 × 1024 = 65,536 bytes; fetchLatestVersion aborts a reply that grows beyond it.
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;
constexpr int kMaxArchiveEntries = 100000;

// Only the version source is set here; every other field keeps the value the Settings type gives
// it.
Settings defaults() {
  Settings s;
  s.currentVersion = [] { return QStringLiteral(POS_VERSION); };
  return s;
}

QNetworkAccessManager *plainClient() {
  // The plain client of the update steps: no session headers, no cookies; closed with the transport.
  return NetworkHttp::separateClient();
}

// Cookies are neither loaded nor saved, the redirect policy refuses a move from https to http, and
// the timeout's count() goes in as milliseconds, the unit setTransferTimeout() takes.
QNetworkRequest plainRequest(const QUrl &url) {
  QNetworkRequest request(url);
  request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(int(settings().transferTimeout.count()));
  return request;
}

// A Settings whose version source was cleared still reports the build's version.
QString currentVersion() {
  const auto &source = settings().currentVersion;
  return source ? source() : QStringLiteral(POS_VERSION);
}

QString downloadDir() {
  const QString dir = settings().downloadDir;
  return dir.isEmpty() ? QDir(appDocumentsDir()).filePath(QStringLiteral("VeltoraPOSTemp")) : dir;
}

// Canonicalising follows links, so a program started through the "current" link resolves to its
// real folder under versions/, on which installRoot() and switchScript() build; if canonicalising
// fails, the path is kept as given.
QString programPath() {
  const QString path = settings().programPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                         : settings().programPath;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

QString switchScript() {
  if (!settings().switchScript.isEmpty()) return settings().switchScript;
  return QDir(QFileInfo(programPath()).absolutePath())
      .filePath(QStringLiteral("data/app_assets/assets/update/switch_version.sh"));
}

// Only a whole decimal part counts: " 12 " gives 12, while "3rc" and "" give nothing and
// compareVersions drops them.
std::optional<qint64> wholeNumber(const QString &part) {
  bool ok = false;
  const qint64 n = part.trimmed().toLongLong(&ok, 10);
  if (!ok || part.trimmed().isEmpty()) return std::nullopt;
  return n;
}

// Odd-length or non-hex input yields an empty result instead of reaching QByteArray::fromHex,
// which would skip the characters it cannot read.
QByteArray fromHex(const QByteArray &hex) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]*$"));
  if (hex.size() % 2 != 0 || !pattern.match(QString::fromLatin1(hex)).hasMatch()) return {};
  return QByteArray::fromHex(hex);
}

// Removes `path` (a file) and says so in the log.
void removeDownload(const QString &path) {
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  if (QFile::remove(path))
    qCInfo(lcStartup).noquote() << "Downloaded update removed:" << path;
  else
    qCWarning(lcStartup).noquote() << "Could not remove the downloaded update:" << path;
}

// True when `path` (inside `root`) is not a link, or a link whose target stays inside `root`.
bool staysInside(const QFileInfo &entry, const QString &root) {
  // A link's absolute target is cleaned and compared with root plus '/', so "/opt/app2" does not
  // count as inside "/opt/app"; a link without a target is refused.
  if (!entry.isSymLink()) return true;
  QString target = entry.symLinkTarget();
  if (target.isEmpty()) return false;
  target = QDir::cleanPath(target);
  return target == root || target.startsWith(root + QLatin1Char('/'));
}

// Member names of the archive, or an error.
QCoro::Task<QStringList> listArchive(const QString &archive) {
  // tar -t prints one member name per line; standard error is kept apart and used only for the
  // error text. The wait is bounded at five minutes.
  QProcess tar;
  tar.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList args;
  args << QString::fromLatin1("-t") << QString::fromLatin1("-f") << archive;
  auto started = co_await qCoro(tar).start(QString::fromLatin1("tar"), args);
  if (!started) throw UpdateError(QStringLiteral("tar could not be started"));
  co_await qCoro(tar).waitForFinished(std::chrono::minutes(5));
  if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
    throw UpdateError(QStringLiteral("The bundle is not a readable archive: ") +
                      QString::fromUtf8(tar.readAllStandardError()).trimmed());
  co_return QString::fromUtf8(tar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A name is refused when absolute or when any component is exactly "..": "a/../b" fails, while
// "a..b/c" passes because the check is per component.
void checkMemberNames(const QStringList &names) {
  if (names.isEmpty()) throw UpdateError(QStringLiteral("The bundle is empty"));
  if (names.size() > kMaxArchiveEntries) throw UpdateError(QStringLiteral("The bundle has too many entries"));
  for (const QString &name : names) {
    if (name.startsWith(QLatin1Char('/')))
      throw UpdateError(QStringLiteral("The bundle holds an absolute path: ") + name);
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
      throw UpdateError(QStringLiteral("The bundle holds a path that leaves its folder: ") + name);
  }
}

QCoro::Task<void> extractArchive(const QString &archive, const QString &into) {
  QProcess tar;
  tar.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList args;
  // Ownership and permission bits stored in the archive are not applied; installUpdate() passes a
  // freshly made staging folder as `into`.
  args << QString::fromLatin1("-x") << QString::fromLatin1("-f") << archive << QString::fromLatin1("-C") << into
       << QString::fromLatin1("--no-same-owner") << QString::fromLatin1("--no-same-permissions")
       << QString::fromLatin1("--no-overwrite-dir");
  auto started = co_await qCoro(tar).start(QString::fromLatin1("tar"), args);
  if (!started) throw UpdateError(QStringLiteral("tar could not be started"));
  co_await qCoro(tar).waitForFinished(std::chrono::minutes(10));
  if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
    throw UpdateError(QStringLiteral("The bundle could not be unpacked: ") +
                      QString::fromUtf8(tar.readAllStandardError()).trimmed());
}

// The unpacked folder must hold the program and data/, and nothing in it may point outside it.
void checkUnpackedLayout(const QString &dir) {
  // The root is canonicalised so that it compares with the cleaned absolute link targets in
  // staysInside().
  const QString root = QDir(dir).canonicalPath();
  const QFileInfo program(QDir(root).filePath(QString::fromLatin1(kProgramName)));
  if (!program.exists() || program.isSymLink() || !program.isFile())
    throw UpdateError(QStringLiteral("The bundle has no program file"));
  const QFileInfo data(QDir(root).filePath(QStringLiteral("data")));
  if (!data.exists() || data.isSymLink() || !data.isDir())
    throw UpdateError(QStringLiteral("The bundle has no data folder"));
  // Hidden and system entries are walked too; each must be a link that stays inside, a regular
  // file or a folder, so devices, pipes and sockets are refused.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo entry = it.fileInfo();
    if (!staysInside(entry, root))
      throw UpdateError(QStringLiteral("The bundle holds a link that points outside it: ") + entry.filePath());
    if (!entry.isSymLink() && !entry.isFile() && !entry.isDir())
      throw UpdateError(QStringLiteral("The bundle holds a special file: ") + entry.filePath());
  }
  // Execute and read rights are added for the owner only when execute is missing.
  if (!(program.permissions() & QFileDevice::ExeOwner))
    QFile::setPermissions(program.filePath(), program.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

} // namespace

// One Settings per process, built from defaults() on the first call; callers get a reference, so
// tests change fields in place.
Settings &settings() {
  static Settings s = defaults();
  return s;
}

void resetSettings() { settings() = defaults(); }

// Each side becomes its list of whole-number parts, the shorter padded with zeros. "1.10" against
// "1.9" gives 1; "1.2" against "1.2.0" gives 0; "v1.2" reads as [2], since "v1" is dropped.
int compareVersions(const QString &a, const QString &b) {
  const auto numbers = [](const QString &text) {
    QList<qint64> out;
    for (const QString &part : text.split(QLatin1Char('.')))
      if (auto n = wholeNumber(part)) out.append(*n);
    return out;
  };
  const QList<qint64> x = numbers(a);
  const QList<qint64> y = numbers(b);
  const qsizetype length = std::max(x.size(), y.size());
  for (qsizetype i = 0; i < length; ++i) {
    const qint64 p = i < x.size() ? x[i] : 0;
    const qint64 q = i < y.size() ? y[i] : 0;
    if (p > q) return 1;
    if (p < q) return -1;
  }
  return 0;
}

QCoro::Task<Json> fetchLatestVersion() {
  const QUrl url(ApiAppConstants::appUpdateJsonURL());
  if (!url.isValid() || url.scheme().isEmpty())
    throw UpdateError(QStringLiteral("Failed to fetch version information: no update address"));
  const HeldReply reply(plainClient()->get(plainRequest(url)));
  // A description is small: a larger reply is not one.
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received, qint64) {
    if (received > kMaxDescriptionBytes) r->abort();
  });
  co_await ReplyEnded{reply.get()};
  if (!reply) throw UpdateError(QStringLiteral("Failed to fetch version information: the request was cancelled"));
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status attribute means no HTTP response arrived, so the network's error text is reported
  // instead.
  if (!status.isValid())
    throw UpdateError(QStringLiteral("Failed to fetch version information: ") + reply->errorString());
  if (status.toInt() != 200)
    throw UpdateError(QStringLiteral("Failed to fetch version information: ") + QString::number(status.toInt()));
  const std::optional<Json> body = json::parse(reply->readAll());
  if (!body || !body->is_object())
    throw UpdateError(QStringLiteral("Failed to fetch version information: the description is not a JSON object"));
  co_return *body;
}

// A description without "version" gives "null", which has no numeric part and compares as zeros;
// the answer is true only for a strictly greater published version.
QCoro::Task<bool> isUpdateAvailable() {
  qCInfo(lcStartup).noquote() << "Checking for update...";
  const QString current = currentVersion();
  const Json description = co_await fetchLatestVersion();
  const Json &v = json::at(description, "version");
  const QString latest = v.is_null() ? QStringLiteral("null") : json::text(v);
  qCInfo(lcStartup).noquote() << "Current App Version: " + current;
  qCInfo(lcStartup).noquote() << "Latest App Version: " + latest;
  co_return compareVersions(latest, current) > 0;
}

QCoro::Task<QString> downloadUpdate(QString url) {
  // Only https addresses are fetched. An old bundle is removed and the new file restricted to its
  // owner before any byte arrives. On any failure the partial file is removed and the exception
  // passed on.
  const QString dir = downloadDir();
  const QString path = QDir(dir).filePath(QString::fromLatin1(kBundleFileName));
  try {
    const QUrl address(url);
    if (!address.isValid() || address.scheme() != QLatin1String("https"))
      throw UpdateError(QStringLiteral("the update address is not an https address"));
    if (!ensurePrivateDir(dir)) throw UpdateError(QStringLiteral("cannot create ") + dir);
    QFile::remove(path);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw UpdateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file->errorString());
    restrictToOwner(path);

    const qint64 cap = settings().maxDownloadBytes;
    const HeldReply reply(plainClient()->get(plainRequest(address)));
    // The first recorded problem wins: every check returns early once it is set, so a later abort
    // cannot replace the reason.
    auto problem = std::make_shared<QString>();
    QNetworkReply *r = reply.get();
    const auto drain = [r, file, cap, problem] {
      if (!problem->isEmpty()) return;
      const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status != 200) return; // the body of an error reply is not written
      const QByteArray chunk = r->readAll();
      // Checked before writing: with a cap of 100, 90 bytes on disk plus a 20-byte chunk give 110,
      // so the chunk is dropped and the reply aborted.
      if (file->size() + chunk.size() > cap) {
        *problem = QStringLiteral("the update is larger than %1 bytes").arg(cap);
        r->abort();
        return;
      }
      if (file->write(chunk) != chunk.size()) {
        *problem = QStringLiteral("cannot write the update: ") + file->errorString();
        r->abort();
      }
    };
    // Content-Length can stop an oversized download before any body arrives; with no such header,
    // toLongLong() gives 0 and only drain's check applies.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, cap, problem] {
      const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      if (length > cap && problem->isEmpty()) {
        *problem = QStringLiteral("the update is larger than %1 bytes").arg(cap);
        r->abort();
      }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, drain);
    co_await ReplyEnded{r};
    if (!reply) throw UpdateError(QStringLiteral("the download was cancelled"));
    // Writes data that arrived after the last readyRead, before the result is judged.
    if (problem->isEmpty()) drain();

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The recorded problem goes first, since its own abort also leaves the reply in an error
    // state.
    if (!problem->isEmpty()) throw UpdateError(*problem);
    if (status.isValid() && status.toInt() != 200)
      throw UpdateError(QStringLiteral("Failed to download update. Status Code: ") + QString::number(status.toInt()));
    if (r->error() != QNetworkReply::NoError) throw UpdateError(r->errorString());
    if (!file->flush()) throw UpdateError(QStringLiteral("cannot write the update: ") + file->errorString());
    file->close();
    qCInfo(lcStartup).noquote() << "File downloaded and saved to: " + path;
    co_return path;
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Download failed: " + QString::fromUtf8(e.what());
    removeDownload(path);
    throw;
  }
}

// The message joins a fixed first line, the version and the lowercase hex digest, each ending in a
// newline, so a signature made for one version fails for the same bundle under another.
QByteArray updateSignatureMessage(const QString &version, const QByteArray &sha256) {
  return QByteArrayLiteral("veltora-pos-update-v1\n") + version.toUtf8() + '\n' + sha256.toHex() + '\n';
}

// Empty on any open or read failure; a successful SHA-256 result is 32 bytes, so empty always
// means failure.
QByteArray fileSha256(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return hash.result();
}

bool verifyUpdateBundle(const QString &archivePath, const QString &version, const QString &signatureBase64,
                        const QByteArray &publicKey, QString *why) {
  const auto refuse = [why](const QString &reason) {
    if (why) *why = reason;
    return false;
  };
  // 32 bytes is the size of a raw Ed25519 public key, and 64, below, that of an Ed25519 signature.
  if (publicKey.size() != 32) return refuse(QStringLiteral("no publisher key is configured"));
  if (version.isEmpty()) return refuse(QStringLiteral("the description names no version"));
  // Strict decoding fails on any invalid character instead of skipping it; surrounding whitespace
  // is trimmed first.
  const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 64) return refuse(QStringLiteral("the signature is missing or malformed"));
  const QByteArray digest = fileSha256(archivePath);
  if (digest.isEmpty()) return refuse(QStringLiteral("the bundle cannot be read"));
  const QByteArray message = updateSignatureMessage(version, digest);

  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
      EVP_PKEY_free);
  if (!key) return refuse(QStringLiteral("the publisher key is not usable"));
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 takes no separate digest, so the digest argument is null and the whole message goes to
  // the one-shot EVP_DigestVerify().
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return refuse(QStringLiteral("the signature check could not start"));
  const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                  size_t(decoded.decoded.size()),
                                  reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
  if (ok != 1) return refuse(QStringLiteral("the signature does not match the bundle and its version"));
  // Emptied on success, so a caller reusing `why` never reads an earlier reason.
  if (why) why->clear();
  return true;
}

QByteArray buildPublicKey() {
  const QByteArray raw = fromHex(QByteArray(POS_UPDATE_PUBLIC_KEY).trimmed());
  return raw.size() == 32 ? raw : QByteArray();
}

// Up to 64 characters, the first a letter or digit, then only letters, digits, '.', '+' and '-',
// with no "..": "1.2.3" passes, "../x" and "1..2" fail. Since '/' never passes, the name is always
// one folder inside versions/.
bool isSafeVersionName(const QString &version) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z.+-]{0,63}$"));
  return pattern.match(version).hasMatch() && !version.contains(QStringLiteral(".."));
}

// Without an override the layout must be <root>/versions/<v>/<program> with <root>/current a link;
// anything else gives an empty root.
QString installRoot() {
  if (!settings().installRoot.isEmpty()) return QDir(settings().installRoot).absolutePath();
  const QDir versionDir = QFileInfo(programPath()).absoluteDir();
  QDir versions = versionDir;
  if (!versions.cdUp() || versions.dirName() != QLatin1String("versions")) return {};
  QDir root = versions;
  if (!root.cdUp()) return {};
  if (!QFileInfo(root.filePath(QStringLiteral("current"))).isSymLink()) return {};
  return root.absolutePath();
}

QCoro::Task<void> installUpdate(QString archivePath, QString version) {
  if (!isSafeVersionName(version)) throw UpdateError(QStringLiteral("The version cannot name a folder: ") + version);
  const QString root = installRoot();
  if (root.isEmpty()) throw UpdateError(QStringLiteral("This program does not run from a versioned install"));
  const QDir versions(QDir(root).filePath(QStringLiteral("versions")));
  if (!versions.exists()) throw UpdateError(QStringLiteral("The install has no versions folder"));
  const QString target = versions.filePath(version);
  // The folder the "current" link resolves to is the running version, so it is never overwritten.
  const QString current = QFileInfo(QDir(root).filePath(QStringLiteral("current"))).canonicalFilePath();
  if (!current.isEmpty() && QFileInfo(target).canonicalFilePath() == current)
    throw UpdateError(QStringLiteral("Version ") + version + QStringLiteral(" is the running one"));

  checkMemberNames(co_await listArchive(archivePath));
  // Staging sits inside versions/ itself, so the final rename moves a folder within one parent;
  // the random name keeps separate attempts apart.
  const QString staging =
      versions.filePath(QStringLiteral(".unpack-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
  if (!QDir().mkpath(staging)) throw UpdateError(QStringLiteral("Cannot create ") + staging);
  try {
    co_await extractArchive(archivePath, staging);
    checkUnpackedLayout(staging);
    // A folder of the same version left by an earlier, unfinished attempt is replaced.
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively())
      throw UpdateError(QStringLiteral("Cannot replace the earlier copy of ") + target);
    if (!QDir().rename(staging, target)) throw UpdateError(QStringLiteral("Cannot move the new version into ") + target);
  } catch (...) {
    // Any failure before or during the rename leaves no staging folder behind.
    QDir(staging).removeRecursively();
    throw;
  }
  try {
    updateApp(target);
  } catch (...) {
    // If the script cannot be started, the newly placed version folder is removed again.
    QDir(target).removeRecursively();
    throw;
  }
}

// Starts the switch script under /bin/sh, detached or through settings().launcher when set, with
// the "current" link, the new version folder, this process's id (or the one in Settings), the
// running program, the log file, the bundle and the program path through the link.
void updateApp(const QString &newVersionDir) {
  try {
    const QString root = installRoot();
    const QString program = programPath();
    const QString script = switchScript();
    const QString log = QDir(downloadDir()).filePath(QString::fromLatin1(kLogFileName));
    const QString archive = QDir(downloadDir()).filePath(QString::fromLatin1(kBundleFileName));
    const qint64 pid = settings().processId > 0 ? settings().processId : QCoreApplication::applicationPid();
    qCInfo(lcStartup).noquote() << QStringLiteral("Old EXE exists: %1 (%2)").arg(QFileInfo::exists(program) ? "true" : "false", program);
    qCInfo(lcStartup).noquote() << QStringLiteral("New EXE exists: %1 (%2)")
                             .arg(QFileInfo::exists(QDir(newVersionDir).filePath(QString::fromLatin1(kProgramName))) ? "true" : "false",
                                  newVersionDir);
    qCInfo(lcStartup).noquote() << "Update log: " + log;
    if (!QFileInfo(script).isFile()) throw UpdateError(QStringLiteral("The switch script is missing: ") + script);
    if (!ensurePrivateDir(downloadDir())) throw UpdateError(QStringLiteral("Cannot create ") + downloadDir());
    const QString link = QDir(root).filePath(QStringLiteral("current"));
    const QStringList arguments{script, link, newVersionDir, QString::number(pid), program, log, archive,
                                QDir(link).filePath(QString::fromLatin1(kProgramName))};
    const auto &launch = settings().launcher;
    const bool started = launch ? launch(QStringLiteral("/bin/sh"), arguments)
                                : QProcess::startDetached(QStringLiteral("/bin/sh"), arguments);
    if (!started) throw UpdateError(QStringLiteral("The switch script could not be started"));
    qCInfo(lcStartup).noquote() << "Switch script started: " + script;
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Update failed: " + QString::fromUtf8(e.what());
    throw;
  }
}

// Gives NoUpdate when the published version is not newer, Started once the switch script is
// launched, and Failed after any exception. The description is fetched again here, and key and
// version name are checked before any download.
QCoro::Task<UpdateOutcome> runUpdate() {
  QString downloaded;
  try {
    if (!(co_await isUpdateAvailable())) co_return UpdateOutcome::NoUpdate;
    const Json description = co_await fetchLatestVersion();
    const Json &url = json::at(description, "url");
    if (!url.is_string()) throw UpdateError(QStringLiteral("The description names no download address"));
    const QString version = json::str(description, "version");
    const Json &signature = json::at(description, "signature");
    // publicKeySet lets Settings supply the key, an empty one included; otherwise the build's key
    // is used.
    const QByteArray key = settings().publicKeySet ? settings().publicKey : buildPublicKey();
    if (key.size() != 32) throw UpdateError(QStringLiteral("Updates are refused: this build has no publisher key"));
    if (!isSafeVersionName(version)) throw UpdateError(QStringLiteral("The version cannot name a folder: ") + version);

    downloaded = co_await downloadUpdate(json::toQ(url.get<std::string>()));
    QString why;
    // A non-string signature becomes an empty text, which verifyUpdateBundle refuses as missing.
    if (!verifyUpdateBundle(downloaded, version, signature.is_string() ? json::text(signature) : QString(), key, &why))
      throw UpdateError(QStringLiteral("The downloaded update is refused: ") + why);
    qCInfo(lcStartup).noquote() << "Update signature verified for version " + version;
    co_await installUpdate(downloaded, version);
    co_return UpdateOutcome::Started;
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Update not installed: " + QString::fromUtf8(e.what());
    // Before a download succeeds `downloaded` is empty and nothing is removed; on a Started
    // outcome the bundle stays for the script.
    removeDownload(downloaded);
    co_return UpdateOutcome::Failed;
  }
}

} // namespace AutoUpdate
