#pragma once
#include <QObject>

class AuthenticationController : public QObject {
  Q_OBJECT
public:
  explicit AuthenticationController(QObject *parent = nullptr);
};
