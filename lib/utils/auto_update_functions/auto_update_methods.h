#pragma once
// Self-update of the terminal.
//
// The update description (JSON at APP_UPDATE_JSON) names the newest "version", the "url" of its bundle and the
// bundle's "signature". A bundle is a tar archive (optionally compressed) holding the host program
// "veltora_pos" and its "data/" folder. The publisher signs, with Ed25519, the text made by
// updateSignatureMessage(version, SHA-256 of the archive); the signature travels base64-encoded in the
// description. The bundle is accepted only when that signature verifies against the publisher key fixed at
// build time (POS_UPDATE_PUBLIC_KEY, hex); a build without a key refuses every update.
//
// An installed terminal lives in an install root:
//   <root>/versions/<version>/veltora_pos, <root>/versions/<version>/data/...
//   <root>/current -> versions/<version>      (the program is started through this link)
// An accepted bundle is downloaded into a private folder (0700) with a size cap, unpacked into
// <root>/versions/<new version>, and the fixed switch script (assets/update/switch_version.sh) then stops this
// process (TERM, then waits), points "current" at the new folder with one rename and starts the program again.
// Any failure keeps the old version in place.
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <stdexcept>

// A failure of the update steps; its message is what the log shows.
class UpdateError : public std::runtime_error {
public:
  explicit UpdateError(const QString &message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

namespace AutoUpdate {

// Where the update steps read and write; every field has a default taken from the running program.
struct Settings {
  // The application's own version (default: the build's version).
  std::function<QString()> currentVersion;
  // Raw 32-byte Ed25519 publisher key (default: POS_UPDATE_PUBLIC_KEY decoded from hex; empty: refused).
  QByteArray publicKey;
  bool publicKeySet = false; // false: use the build's key
  // Private folder of the download and the switch log (default: appDocumentsDir() + "/VeltoraPOSTemp").
  QString downloadDir;
  // Largest accepted bundle.
  qint64 maxDownloadBytes = qint64(1) << 30;
  // Longest silence of a download or description request.
  std::chrono::milliseconds transferTimeout{60000};
  // The install root (default: found from the running program's path, see above).
  QString installRoot;
  // The switch script (default: <program folder>/data/app_assets/assets/update/switch_version.sh).
  QString switchScript;
  // The running program and its process id (defaults: this process).
  QString programPath;
  qint64 processId = 0;
  // Starts the switch script detached (default: QProcess::startDetached). Returns false when it cannot start.
  std::function<bool(const QString &program, const QStringList &arguments)> launcher;
};

// The settings in effect (tests replace fields; resetSettings restores the defaults).
Settings &settings();
void resetSettings();

// Fixed names.
inline constexpr const char *kBundleFileName = "veltora_pos.tar";
inline constexpr const char *kProgramName = "veltora_pos";
inline constexpr const char *kLogFileName = "update_log.txt";

// Compares two dot-separated version texts: parts that are not whole numbers are dropped, missing positions
// count as 0. 1 when a is newer, -1 when older, 0 when equal.
int compareVersions(const QString &a, const QString &b);

// GET of the description (plain client, no session headers). Status 200 and a JSON object: the object.
// Another status raises "Failed to fetch version information: <status>"; a body that is not a JSON object raises.
QCoro::Task<Json> fetchLatestVersion();

// Whether the published version is newer than this one. Failures of the fetch pass to the caller.
QCoro::Task<bool> isUpdateAvailable();

// Streams the bundle at `url` (https only) into the download folder as kBundleFileName, replacing an earlier
// file. Status other than 200, a body larger than the cap or a broken transfer raises; the partial file is
// removed. Returns the file's path.
QCoro::Task<QString> downloadUpdate(QString url);

// The text the publisher signs: a fixed prefix, the version and the archive's SHA-256 (lower-case hex).
QByteArray updateSignatureMessage(const QString &version, const QByteArray &sha256);
// SHA-256 of a file (empty when it cannot be read).
QByteArray fileSha256(const QString &path);
// True when `signatureBase64` is a valid Ed25519 signature by `publicKey` (raw 32 bytes) of the bundle at
// `archivePath` for `version`. Never raises; `why` tells the reason of a refusal.
bool verifyUpdateBundle(const QString &archivePath, const QString &version, const QString &signatureBase64,
                        const QByteArray &publicKey, QString *why = nullptr);
// The build's publisher key, raw (empty when none or malformed).
QByteArray buildPublicKey();

// Whether `version` may name a version folder (digits, letters, ".", "-", "+"; not starting with ".").
bool isSafeVersionName(const QString &version);

// The install root of the running program (or settings().installRoot); empty when the program does not run
// from a versioned install.
QString installRoot();

// Unpacks the verified bundle into <root>/versions/<version> (checking its layout and that nothing in it
// points outside) and starts the switch script. Raises on any failure; the old version stays.
QCoro::Task<void> installUpdate(QString archivePath, QString version);

// Starts the switch script for the unpacked version folder. Raises when it cannot start.
void updateApp(const QString &newVersionDir);

enum class UpdateOutcome { NoUpdate, Started, Failed };

// The whole update as the General tab's dialog runs it: check again, fetch, download, verify, install.
// Started once the switch script runs; NoUpdate when nothing newer is published; Failed (logged, the download
// removed, the installed version untouched) on any failure, including a build without a publisher key.
QCoro::Task<UpdateOutcome> runUpdate();

} // namespace AutoUpdate
