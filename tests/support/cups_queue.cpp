#include "support/cups_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

CupsQueue::~CupsQueue() { stop(); }

bool CupsQueue::start() {
  if (m_started) return true;
  const auto fail = [this](const QString &step) {
    m_why = step + m_cups.whyNot();
    m_cups.stop();
    return false;
  };
  if (!m_cups.start()) return fail(QString());
  if (!m_cups.addPdfQueue(QString::fromLatin1(kReceiptQueue))) return fail(QStringLiteral("the receipt queue: "));
  if (!m_cups.setDefault(QString::fromLatin1(kReceiptQueue))) return fail(QStringLiteral("the default printer: "));
  const QString stopped = QString::fromLatin1(kStoppedQueue);
  if (!m_cups.addRawQueue(stopped, QString::fromLatin1(kStoppedDevice)) || !m_cups.stopQueue(stopped))
    return fail(QStringLiteral("the stopped queue: "));
  m_hadLpdest = qEnvironmentVariableIsSet("LPDEST");
  m_previousLpdest = qgetenv("LPDEST");
  qputenv("LPDEST", kReceiptQueue);
  m_started = true;
  return true;
}

void CupsQueue::stop() {
  if (m_started) {
    if (m_hadLpdest) qputenv("LPDEST", m_previousLpdest);
    else qunsetenv("LPDEST");
    m_started = false;
  }
  m_cups.stop();
}

QString CupsQueue::waitForPdf(const QString &title, int ms) const {
  QDeadlineTimer deadline(ms);
  QString found;
  while (!deadline.hasExpired()) {
    if (found.isEmpty()) {
      const QFileInfoList files = QDir(pdfDir()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
      for (const QFileInfo &f : files)
        if (f.fileName().contains(title)) found = f.filePath();
    }
    if (!found.isEmpty()) {
      // cups-pdf writes the file in place: it is whole once it ends with the PDF trailer.
      QFile f(found);
      if (f.open(QIODevice::ReadOnly) && f.size() > 16) {
        f.seek(qMax<qint64>(0, f.size() - 64));
        if (f.readAll().trimmed().endsWith("%%EOF")) return found;
      }
    }
    QCoreApplication::processEvents();
    QThread::msleep(50); // polls the spool folder: cupsd is another process and sends no event
  }
  return QString();
}
