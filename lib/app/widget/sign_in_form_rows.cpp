/*
 * Builds the shared pieces of the sign-in forms: a label styler, a message line that appears only
 * when it has text, and a Cancel/confirm button row appended to the caller's vertical layout.
 */
#include "app/widget/sign_in_form_rows.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/widget/common_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 51;
} // namespace

void styleSignInLabel(QLabel *label, double size, int weight, const QColor &color) {
  label->setFont(appFont(size, weight));
  label->setWordWrap(true);
  // The colour goes in as integer channels, so QColor(200, 30, 30) gives "color: rgba(200, 30, 30,
  // 255);".
  label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(color.alpha()));
}

SignInMessageLine::SignInMessageLine(const QString &objectName, double size, QWidget *parent) : QLabel(parent) {
  setObjectName(objectName);
  styleSignInLabel(this, size, 400, dangerRed());
  // Starts hidden so an unused message takes no room in the form until say() gives it text.
  hide();
}

void SignInMessageLine::say(const QString &text) {
  setText(text);
  setVisible(!text.isEmpty());
}

SignInButtonRow addSignInButtonRow(QVBoxLayout *layout, QWidget *parent, std::function<void()> onCancel,
                                   const QString &confirmLabel, const QString &confirmName,
                                   std::function<void()> onConfirm, const QColor &fill) {
  SignInButtonRow r;
  r.cancel = new CommonButton(QStringLiteral("Cancel"), std::move(onCancel), kButtonWidth, kButtonHeight,
                              std::nullopt, mutedText(), std::nullopt, true, false, parent);
  r.cancel->setObjectName(QStringLiteral("cancel"));
  r.confirm = new CommonButton(confirmLabel, std::move(onConfirm), kButtonWidth, kButtonHeight, std::nullopt,
                               pureWhite(), fill, false, true, parent);
  r.confirm->setObjectName(confirmName);
  auto *row = new QHBoxLayout();
  row->addWidget(r.cancel);
  row->addWidget(r.confirm);
  // The trailing stretch keeps both buttons at the left edge however wide the form is; the row
  // layout becomes a child of the caller's layout.
  row->addStretch();
  layout->addLayout(row);
  return r;
}
