#pragma once
#include <QObject>

class OfflineController : public QObject {
  Q_OBJECT
public:
  explicit OfflineController(QObject *parent = nullptr);
};
