#pragma once
#include <QObject>

class SalesController : public QObject {
  Q_OBJECT
public:
  explicit SalesController(QObject *parent = nullptr);
};
