#pragma once
// The text inputs of the sign-in forms: one line edit on a white, outlined box (corner radius 12) with the
// typed text bold, size 18, and the hint in its own colour. An input may be bound to a controller's text
// field (RxString): typing writes the field and a change of the field shows in the input.
#include "core/observable.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <functional>

enum class KeyboardKind { Text, Number };

class FormInput : public QLineEdit {
  Q_OBJECT
public:
  FormInput(const QString &hint, KeyboardKind keyboard, bool obscure, RxString *controller,
            std::function<void()> onSubmit, QWidget *parent = nullptr);

  RxString *controller() const { return m_controller; }
  KeyboardKind keyboard() const { return m_keyboard; }
  // Run when Enter is pressed in the field, whatever it holds.
  void setOnSubmit(std::function<void()> onSubmit) { m_onSubmit = std::move(onSubmit); }

private:
  void applyStyle();
  QPointer<RxString> m_controller;
  KeyboardKind m_keyboard;
  std::function<void()> m_onSubmit;
};

// Tenant entry's input.
class TenantFormInput : public FormInput {
  Q_OBJECT
public:
  using FormInput::FormInput;
};

// Manual registration's device-name input.
class ClientIdFormInput : public FormInput {
  Q_OBJECT
public:
  using FormInput::FormInput;
};

// The input of the user-name and offline sign-in forms; read-only when asked, else it reports each change.
class LoginFormInput : public FormInput {
  Q_OBJECT
public:
  LoginFormInput(const QString &hint, KeyboardKind keyboard, bool obscure, RxString *controller, bool readOnly,
                 std::function<void(const QString &)> onChanged = {}, QWidget *parent = nullptr);
};

// Binds `edit` to `field` both ways for as long as both live. The edit shows the field's text at once.
void bindLineEdit(QLineEdit *edit, RxString *field);
