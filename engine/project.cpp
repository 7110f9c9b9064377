/*
 * Resolves the base folder to an absolute, cleaned path once, at construction. The assets, ICU
 * data and library paths are then built by appending fixed names to it.
 */
#include "engine/project.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace engine {

static constexpr const char *kAssetsFolder = "app_assets";
static constexpr const char *kIcuDataFile = "icudtl.dat";
static constexpr const char *kAppLibrary = "app.so";

Project::Project(const QString &basePath) {
  QDir base(basePath);
  // For example, "data" with the program in /opt/x/bin becomes /opt/x/bin/data.
  base_ = QDir::cleanPath(base.isAbsolute() ? basePath : QDir(programFolder()).absoluteFilePath(basePath));
}

QString Project::programFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  // Before a QCoreApplication exists, the /proc/self/exe symlink is followed to the executable and
  // its folder is used.
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString Project::basePath() const { return base_; }
QString Project::assetsPath() const { return base_ + QLatin1Char('/') + QLatin1String(kAssetsFolder); }
QString Project::icuDataPath() const { return base_ + QLatin1Char('/') + QLatin1String(kIcuDataFile); }
QString Project::appLibraryPath() const { return base_ + QLatin1Char('/') + QLatin1String(kAppLibrary); }

} // namespace engine
