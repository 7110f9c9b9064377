#pragma once
#include <QObject>

class CustomerController : public QObject {
  Q_OBJECT
public:
  explicit CustomerController(QObject *parent = nullptr);
};
