/*
 * Resolves asset keys to files under a root chosen in this order: the root set explicitly, then
 * POS_SOURCE_DIR when it holds an assets folder, then data/app_assets beside the executable.
 */
#include "app/components/app_assets.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_root;
}

void setAssetRoot(const QString &dir) { g_root = dir; }

QString assetRoot() {
  if (!g_root.isEmpty()) return g_root;
  const QString source = qEnvironmentVariable("POS_SOURCE_DIR");
  if (!source.isEmpty() && QDir(source).exists(QStringLiteral("assets"))) return source;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/data/app_assets");
}

QString assetFile(const QString &key) { return QDir(assetRoot()).filePath(key); }
