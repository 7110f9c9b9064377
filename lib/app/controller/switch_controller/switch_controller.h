#pragma once
#include <QObject>

class SwitchController : public QObject {
  Q_OBJECT
public:
  explicit SwitchController(QObject *parent = nullptr);
};
