/*
 * Opens the chosen stores in the temporary folder or in a numbered sub-folder of it, after making
 * that folder the documents folder; close() and the destructor shut them again. openIn is the
 * shared path that each open goes through.
 */
#include "support/temp_stores.h"

#include "utils/app_paths.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"

#include <QDir>

TempStores::~TempStores() {
  if (m_stores & KeyValue) KeyValueStore::shutdown();
}

bool TempStores::open() { return m_root.isValid() && openIn(m_root.path()); }

bool TempStores::openCase() {
  if (!m_root.isValid()) return false;
  // Pre-increment numbers folders from 1: the first call makes case1, the next case2, so no case
  // reuses another's stores.
  const QString folder = m_root.filePath(QStringLiteral("case%1").arg(++m_case));
  return QDir().mkpath(folder) && openIn(folder);
}

bool TempStores::openIn(const QString &folder) {
  m_folder = folder;
  setAppDocumentsDir(folder);
  if (m_stores & Records) {
    // Closed before initHive, so a record store still open on the previous folder does not stay in
    // use.
    RecordStore::close();
    initHive();
  }
  const QString dataDir = m_layout == InAppData ? appDataDir() : folder;
  if (m_stores & KeyValue) KeyValueStore::init(dataDir);
  if (m_stores & Preferences) ::Preferences::init(dataDir);
  return true;
}

void TempStores::close() {
  if (m_stores & KeyValue) KeyValueStore::shutdown();
  if (m_stores & Preferences) ::Preferences::shutdown();
  if (m_stores & Records) RecordStore::close();
}
