#pragma once
// Every message written while it lives (also passed on to the previous handler), to prove that no secret
// reaches the log.
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
  LogCapture() {
    lines().clear();
    previous() = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() { qInstallMessageHandler(previous()); }
  QString text() const { return lines().join('\n'); }
  // Each message as it was written (one entry each, whatever it holds).
  QStringList messages() const { return lines(); }

private:
  static QStringList &lines() {
    static QStringList l;
    return l;
  }
  static QtMessageHandler &previous() {
    static QtMessageHandler p = nullptr;
    return p;
  }
  static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    lines().append(message);
    if (previous()) previous()(type, context, message);
  }
};
