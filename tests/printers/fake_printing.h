#pragma once
// A printing service with the printers a test gives it; it prints nothing. Listings run on workers: the list is
// guarded, and a test can hold the next listing (after it has read the list) until it releases a semaphore.
#include "engine/services.h"
#include "utils/printer_utils/printer_utils.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <atomic>

// Holds the calling print worker until closePrinting() has been called since `since` (a closeCount() read
// before): a print server whose answer comes only once the close is under way, whatever the machine's load.
inline void holdUntilTheClose(quint64 since) {
  while (printer_utils::closeCount() == since) QThread::msleep(1);
}

class FakePrinting : public engine::PrintingService {
public:
  QList<engine::PrinterInfo> printers;
  QString defaultName; // empty: no default printer
  std::atomic<int> listed{0};   // listPrinters calls
  std::atomic<int> returned{0}; // listPrinters calls that came back
  std::atomic<bool> holding{false};
  QSemaphore *holdNext = nullptr; // the next listing waits for one release of it

  QList<engine::PrinterInfo> listPrinters() override {
    ++listed;
    QList<engine::PrinterInfo> copy;
    QSemaphore *hold = nullptr;
    {
      QMutexLocker lock(&m_mutex);
      copy = printers;
      std::swap(hold, holdNext);
    }
    if (hold) {
      holding = true;
      hold->acquire();
      holding = false;
    }
    ++returned;
    return copy;
  }
  QString defaultPrinter() override {
    QMutexLocker lock(&m_mutex);
    return defaultName;
  }
  int printPdf(const QString &, const QString &, const QString &, double, double, QString *errorText) override {
    if (errorText) *errorText = QStringLiteral("prints nothing");
    return 0;
  }
  bool printRaw(const QString &, const QByteArray &, QString *errorText) override {
    if (errorText) *errorText = QStringLiteral("prints nothing");
    return false;
  }

  static engine::PrinterInfo printer(const QString &name, const QString &model = QString(),
                                     const QString &address = QString(), bool available = true) {
    engine::PrinterInfo p;
    p.name = name;
    p.description = name;
    p.model = model;
    p.address = address;
    p.available = available;
    return p;
  }
  // Printers named as given, model "Model <name>", address "usb://<name>".
  void setNames(const QStringList &names) {
    QMutexLocker lock(&m_mutex);
    printers.clear();
    for (const QString &n : names) printers << printer(n, "Model " + n, "usb://" + n);
  }
  void hold(QSemaphore *semaphore) {
    QMutexLocker lock(&m_mutex);
    holdNext = semaphore;
  }

private:
  QMutex m_mutex;
};
