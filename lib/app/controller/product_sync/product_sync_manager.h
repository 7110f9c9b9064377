#pragma once
#include <QObject>

class ProductSyncManager : public QObject {
  Q_OBJECT
public:
  explicit ProductSyncManager(QObject *parent = nullptr);
};
