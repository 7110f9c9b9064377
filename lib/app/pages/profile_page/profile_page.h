#pragma once
// Page 6 of the home screen: the signed-in user's details, rebuilt whenever the authentication controller's
// user record or administrator flag changes.
#include <QList>
#include <QWidget>

class AuthenticationController;
class QLabel;

class ProfilePage : public QWidget {
  Q_OBJECT
public:
  explicit ProfilePage(QWidget *parent = nullptr);

  // The rows as shown: caption followed at once by its value ("Full Name: Jane Doe"), in order.
  QStringList rowTexts() const;
  // The rows' {caption, value} pairs for the current state (pure of widgets).
  static QList<QPair<QString, QString>> rows(AuthenticationController *auth);

private:
  void rebuild();

  AuthenticationController *m_auth = nullptr;
  QList<QLabel *> m_rows;
};
