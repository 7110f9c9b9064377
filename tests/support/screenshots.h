#pragma once
// Pictures of screens for a person to look at after a run. Each suite keeps its pictures in a folder of its
// own: $POS_SCREENSHOTS/<suite> when that is set, else <temp>/<suite>-screens. No suite writes into the shared
// temporary folder itself, nor into another suite's files.
//
//   saveScreenshot(m_window, QStringLiteral("checkout_numpad"));
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

inline QString screenshotDir() {
  const QString suite = QCoreApplication::applicationName();
  const QString dir = qEnvironmentVariableIsSet("POS_SCREENSHOTS")
                          ? QDir(qEnvironmentVariable("POS_SCREENSHOTS")).filePath(suite)
                          : QDir::temp().filePath(suite + QStringLiteral("-screens"));
  QDir().mkpath(dir);
  return dir;
}

// Paints `w` and saves the picture as <name>.png in the suite's folder; false when it could not be written.
inline bool saveScreenshot(QWidget *w, const QString &name) {
  return w->grab().save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
}
