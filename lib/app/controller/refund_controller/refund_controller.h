#pragma once
#include <QObject>

class RefundController : public QObject {
  Q_OBJECT
public:
  explicit RefundController(QObject *parent = nullptr);
};
