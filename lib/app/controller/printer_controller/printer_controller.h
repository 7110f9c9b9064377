#pragma once
#include <QObject>

class PrinterController : public QObject {
  Q_OBJECT
public:
  explicit PrinterController(QObject *parent = nullptr);
};
