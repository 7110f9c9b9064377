#pragma once
#include <QObject>

class CashController : public QObject {
  Q_OBJECT
public:
  explicit CashController(QObject *parent = nullptr);
};
