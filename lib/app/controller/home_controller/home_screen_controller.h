#pragma once
#include <QObject>

class HomeScreenController : public QObject {
  Q_OBJECT
public:
  explicit HomeScreenController(QObject *parent = nullptr);
};
