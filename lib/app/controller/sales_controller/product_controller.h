#pragma once
#include <QObject>

class ProductController : public QObject {
  Q_OBJECT
public:
  explicit ProductController(QObject *parent = nullptr);
};
