#pragma once
// A printing service with the printers a test gives it; it prints nothing.
#include "engine/services.h"

class FakePrinting : public engine::PrintingService {
public:
  QList<engine::PrinterInfo> printers;
  QString defaultName; // empty: no default printer
  int listed = 0;      // listPrinters calls

  QList<engine::PrinterInfo> listPrinters() override {
    ++listed;
    return printers;
  }
  QString defaultPrinter() override { return defaultName; }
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
    printers.clear();
    for (const QString &n : names) printers << printer(n, "Model " + n, "usb://" + n);
  }
};
