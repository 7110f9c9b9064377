/*
 * Sets up the sign-in line edits and the two-way binding between a QLineEdit and an RxString
 * field. bindLineEdit first copies the field into the edit, then sends edits to the field and
 * field changes back to the edit. Each direction writes only when the texts differ, which stops
 * the two signals from echoing each other without end. FormInput adds the look, the keyboard hint
 * and Enter handling; LoginFormInput adds read-only mode or a callback for each change.
 */
#include "app/widget/form_input.h"

#include "app/components/app_text_style.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

void bindLineEdit(QLineEdit *edit, RxString *field) {
  if (!edit || !field) return;
  if (edit->text() != field->value()) edit->setText(field->value());
  // The field is held through a QPointer, so a relay that fires after the field is destroyed does
  // nothing.
  QPointer<RxString> f(field);
  QObject::connect(edit, &QLineEdit::textChanged, field, [f](const QString &t) {
    if (f && f->value() != t) f->set(t);
  });
  QObject::connect(field, &ObservableBase::changed, edit, [edit, f] {
    if (f && edit->text() != f->value()) edit->setText(f->value());
  });
}

FormInput::FormInput(const QString &hint, KeyboardKind keyboard, bool obscure, RxString *controller,
                     std::function<void()> onSubmit, QWidget *parent)
    : QLineEdit(parent), m_controller(controller), m_keyboard(keyboard),
      m_onSubmit(std::move(onSubmit)) {
  setPlaceholderText(hint);
  if (obscure) setEchoMode(QLineEdit::Password);
  if (keyboard == KeyboardKind::Number) setInputMethodHints(Qt::ImhDigitsOnly);
  setMinimumHeight(48);
  applyStyle();
  bindLineEdit(this, controller);
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (m_onSubmit) m_onSubmit();
  });
}

void FormInput::applyStyle() {
  setFont(appFont(18, 700));
  QPalette p = palette();
  p.setColor(QPalette::Text, inkText());
  p.setColor(QPalette::PlaceholderText, hintGrey());
  p.setColor(QPalette::Base, pureWhite());
  setPalette(p);
  setStyleSheet(style::sheet(QStringLiteral("QLineEdit { background: @pureWhite; border: 1px solid @fieldBorder; border-radius: 12px;"
                               " padding: 6px 12px; }")));
}

LoginFormInput::LoginFormInput(const QString &hint, KeyboardKind keyboard, bool obscure, RxString *controller,
                               bool readOnly, std::function<void(const QString &)> onChanged, QWidget *parent)
    : FormInput(hint, keyboard, obscure, controller, {}, parent) {
  setReadOnly(readOnly);
  // A read-only input gets no change callback at all, even when its bound field writes new text
  // into it.
  if (!readOnly && onChanged) connect(this, &QLineEdit::textChanged, this, std::move(onChanged));
}
