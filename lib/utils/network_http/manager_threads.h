#pragma once
// The threads of network managers running in this process, by id. Qt names each manager's thread
// "QNetworkAccessManager thread" (the kernel keeps its first 15 characters). Empty where the system does not
// list a process's threads (only Linux does, under /proc).
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

inline QSet<QString> networkManagerThreads() {
  QSet<QString> found;
#if defined(Q_OS_LINUX)
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(tasks.filePath(id + QStringLiteral("/comm")));
    if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccessM")) found.insert(id);
  }
#endif
  return found;
}
