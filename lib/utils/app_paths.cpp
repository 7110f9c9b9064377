/*
 * Resolves the base folder of the terminal's files, preferring an in-process override, then
 * VELTORA_POS_HOME, then the platform documents folder, then the home folder, and narrows folders
 * and files there to their owner.
 */
#include "utils/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &overrideDir() {
  static QString dir;
  return dir;
}
} // namespace

QString appDocumentsDir() {
  if (!overrideDir().isEmpty()) return overrideDir();
  const QString env = qEnvironmentVariable("VELTORA_POS_HOME");
  if (!env.isEmpty()) return env;
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) docs = QDir::homePath();
  return docs;
}

void setAppDocumentsDir(const QString &dir) { overrideDir() = dir; }

QString appDataDir() { return QDir::cleanPath(appDocumentsDir() + QStringLiteral("/app_data")); }

bool ensurePrivateDir(const QString &dir) {
  QDir d(dir);
  if (!d.exists() && !QDir().mkpath(dir)) return false;
  // Permissions are set on an existing folder too, so rights granted earlier are narrowed.
  return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool restrictToOwner(const QString &filePath) {
  return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
