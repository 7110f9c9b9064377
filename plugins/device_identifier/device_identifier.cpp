/*
 * Derives this computer's identifier. deviceId hashes the first non-empty machine id among the
 * configured files; when none has one, it hashes a random id kept in a file of its own. The hash
 * is a hex HMAC-SHA256 under a fixed application key. The random id is made once, written with
 * owner-only permissions and read back on later runs, so the identifier stays the same across
 * runs.
 */
#include "device_identifier/device_identifier.h"
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {
// Fixed per application, so the identifier differs from what any other program derives from the machine id.
constexpr char kApplicationKey[] = "veltora-pos/device-identifier/v1";
// The name of the file that holds the random id inside the fallback folder.
constexpr char kRandomIdFile[] = "device_random_id";
} // namespace

DeviceIdentifier::DeviceIdentifier(QStringList machineIdFiles, QString fallbackDir, QObject *parent)
    : engine::DeviceIdService(parent), files_(std::move(machineIdFiles)), fallbackDir_(std::move(fallbackDir)) {}

QStringList DeviceIdentifier::defaultMachineIdFiles() {
  return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

QString DeviceIdentifier::keyedHash(const QByteArray &machineId) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A failed HMAC throws rather than yielding an empty identifier. SHA-256 gives len 32, which
  // toHex turns into 64 characters.
  if (!HMAC(EVP_sha256(), kApplicationKey, int(sizeof(kApplicationKey) - 1),
            reinterpret_cast<const unsigned char *>(machineId.constData()), size_t(machineId.size()), out, &len))
    throw std::runtime_error("device identifier: HMAC failed");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(len)).toHex());
}

QString DeviceIdentifier::deviceId() {
  for (const QString &path : files_) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    // At most 4096 bytes are read and the ends trimmed, so a trailing newline doesn't change the
    // hash. An empty file moves on to the next path.
    const QByteArray id = f.read(4096).trimmed();
    if (!id.isEmpty()) return keyedHash(id);
  }
  // Reached only when no listed file opened or each one was empty.
  return keyedHash(storedRandomId());
}

QByteArray DeviceIdentifier::storedRandomId() {
  QString dir = fallbackDir_;
  // The folder is chosen in order: the constructor's argument, then $VELTORA_POS_HOME, then the
  // application data location.
  if (dir.isEmpty()) dir = qEnvironmentVariable("VELTORA_POS_HOME");
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) throw std::runtime_error("device identifier: no folder for the device id");
  const QString path = QDir(dir).filePath(QLatin1String(kRandomIdFile));

  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly)) {
    // Expected as 64 lowercase hex characters. The fromHex().toHex() round trip below refuses
    // upper case and any non-hex character, because toHex writes lower case.
    const QByteArray id = existing.read(4096).trimmed();
    // A damaged file is left in place and reported, never replaced by a new identity.
    if (id.size() != 64 || QByteArray::fromHex(id).toHex() != id)
      throw std::runtime_error("device identifier: stored device id is unreadable");
    return id;
  }
  // A file that exists but cannot be opened throws, so it is never overwritten with a new
  // identity.
  if (existing.exists()) throw std::runtime_error("device identifier: stored device id cannot be read");

  if (!QDir().mkpath(dir)) throw std::runtime_error("device identifier: cannot create the device id folder");
  unsigned char bytes[32];
  // 32 random bytes become 64 hex characters, the same form the read check above expects.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("device identifier: no random source");
  const QByteArray id = QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a write that
  // fails part-way leaves no half-written id.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || out.write(id) != id.size() ||
      !out.commit())
    throw std::runtime_error("device identifier: cannot store the device id");
  return id;
}
