#pragma once
#include <QObject>

class OrderController : public QObject {
  Q_OBJECT
public:
  explicit OrderController(QObject *parent = nullptr);
};
