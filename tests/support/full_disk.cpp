#include "support/full_disk.h"

#include "utils/app_paths.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {
QString fillerPath(const QString &folder) { return QDir(folder).filePath(QStringLiteral("filler")); }
} // namespace

FullDisk::FullDisk(int megabytes) {
  if (!m_dir.isValid()) return;
  m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("tmpfs"),
                                                          m_dir.path()}) == 0;
}

FullDisk::~FullDisk() {
  free();
  if (m_moved & Session) KeyValueStore::init(m_sessionDir); // the tmpfs copy is flushed first, then left
  if (m_moved & Preferences) ::Preferences::init(m_preferencesDir);
  if (m_moved & Records) {
    RecordStore::close();
    setAppDocumentsDir(m_documents);
    initHive();
  }
  if (m_mounted) QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
}

bool FullDisk::moveStores(int stores) {
  if (!m_mounted) return false;
  if (stores & Records) {
    m_documents = appDocumentsDir();
    RecordStore::close();
    setAppDocumentsDir(m_dir.path());
    initHive();
    m_moved |= Records;
    if (!RecordStore::isOpen()) return false;
  }
  if (stores & Session) {
    KeyValueStore &current = KeyValueStore::defaultStore();
    if (!current.flush()) return false;
    const QFileInfo file(current.filePath());
    m_sessionDir = file.absolutePath();
    const QString copy = QDir(m_dir.path()).filePath(file.fileName());
    if (file.exists() && !QFile::copy(file.absoluteFilePath(), copy)) return false;
    KeyValueStore::init(m_dir.path());
    m_moved |= Session;
  }
  if (stores & Preferences) {
    const QFileInfo file(::Preferences::filePath());
    m_preferencesDir = file.absolutePath();
    ::Preferences::shutdown(); // written out before the copy
    const QString copy = QDir(m_dir.path()).filePath(file.fileName());
    if (file.exists() && !QFile::copy(file.absoluteFilePath(), copy)) return false;
    ::Preferences::init(m_dir.path());
    m_moved |= Preferences;
  }
  return true;
}

void FullDisk::fill() {
  if (!m_mounted) return;
  QFile filler(fillerPath(m_dir.path()));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
  for (const int chunk : {1 << 20, 64 * 1024, 4096, 512, 1})
    while (filler.write(QByteArray(chunk, 'x')) == chunk) {
    }
}

void FullDisk::free() {
  if (m_mounted) QFile::remove(fillerPath(m_dir.path()));
}
