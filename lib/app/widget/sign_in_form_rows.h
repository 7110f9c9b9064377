#pragma once
// The rows the sign-in, tenant and registration forms share: the message line under a field and the
// Cancel / confirm button row that closes a form.
#include <QColor>
#include <QLabel>
#include <QString>

#include <functional>

class CommonButton;
class QVBoxLayout;
class QWidget;

// Gives a sign-in label its font (size, weight), word wrap and colour.
void styleSignInLabel(QLabel *label, double size, int weight, const QColor &color);

// A line under a form field in the refusal colour, hidden while it has nothing to say.
class SignInMessageLine : public QLabel {
  Q_OBJECT
public:
  SignInMessageLine(const QString &objectName, double size, QWidget *parent);
  // Shows `text`, or hides the line when it is empty.
  void say(const QString &text);
};

// The row closing a sign-in form: Cancel (grey, outlined) and the confirming button (white text on `fill`,
// with the arrow), both 150 x 51, kept to the left. The buttons are named "cancel" and `confirmName`.
struct SignInButtonRow {
  CommonButton *cancel = nullptr;
  CommonButton *confirm = nullptr;
};
SignInButtonRow addSignInButtonRow(QVBoxLayout *layout, QWidget *parent, std::function<void()> onCancel,
                                   const QString &confirmLabel, const QString &confirmName,
                                   std::function<void()> onConfirm, const QColor &fill);
