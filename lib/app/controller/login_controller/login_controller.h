/*
 * Declares LoginController: a QObject whose only member takes a parent.
 */
#pragma once
#include <QObject>

class LoginController : public QObject {
  Q_OBJECT
public:
  explicit LoginController(QObject *parent = nullptr);
};
