#pragma once
// The child's side of a fault suite's child process: it opens the stores as the test laid them out (key-value
// store, preferences and record store in one folder; the terminal's host and port, the tenant and the warehouse
// already stored there) and reaches the local back office whose state folder the test names, trusting its
// certificate. What it prints, line by line, is what the test waits for.
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QDir>
#include <QSslCertificate>
#include <cstdio>

inline void openChildStores(const QString &folder, const QString &office) {
  setAppDocumentsDir(folder);
  initHive();
  KeyValueStore::init(folder);
  Preferences::init(folder);
  Environment::load(QDir(office).filePath(QStringLiteral(".env")));
  ApiAppConstants::resetForTests();
  for (const QSslCertificate &c : QSslCertificate::fromPath(QDir(office).filePath(QStringLiteral("cert.pem"))))
    NetworkHttp::addTrustedCertificate(c);
  NetworkHttp::setProbe([]() -> QCoro::Task<NetworkHttp::ProbeResult> { co_return NetworkHttp::ProbeResult::Reachable; });
}

// One line to the test, at once.
inline void childSay(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}
