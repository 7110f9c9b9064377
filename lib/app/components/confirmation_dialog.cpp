/*
 * Builds the confirmation dialog card and two ways to wait on dialogs. `styleDialogTitle` and
 * `styleDialogDescription` give titles and descriptions a shared look, and `dialogButton` makes
 * the card's two fixed-size buttons. `showConfirmationDialog` creates the card, opens it with
 * `openAppDialog` and awaits `waitForDialog` on the returned barrier, so the task ends only when
 * the dialog closes. The cancel button closes the card before running its callback. The confirm
 * button runs its callback and leaves closing to the caller.
 */
#include "app/components/confirmation_dialog.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

void styleDialogTitle(QLabel *label) {
  // The family of every other heading, so a dialog's title never stands apart in another face.
  label->setFont(appFont(30, 700));
  label->setStyleSheet(style::text(appColor()));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
}

void styleDialogDescription(QLabel *label) {
  label->setFont(appFont(20));
  label->setStyleSheet(style::text(inkText()));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
}

namespace {
// Both buttons are 130 x 50 and share one look; only the fill differs, and a press shows that fill
// darkened to 120 %.
QPushButton *dialogButton(const QString &label, const QColor &background, QWidget *parent) {
  auto *b = new QPushButton(label, parent);
  b->setFixedSize(130, 50);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(appFont(16, 600));
  b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border: none; border-radius: 10px;"
                                  " padding: 10px 15px; } QPushButton:pressed { background: %2; }"))
                       .arg(background.name(), background.darker(120).name()));
  return b;
}
} // namespace

ConfirmationDialogComponent::ConfirmationDialogComponent(const QString &title, const QString &description,
                                                         const QString &cancelLabel, const QString &confirmLabel,
                                                         std::function<void()> onConfirm,
                                                         std::function<void()> oncancle, QWidget *parent)
    : DialogCard(parent) {
  setObjectName(QStringLiteral("ConfirmationDialog"));
  // The height follows the wrapped title and description.
  setFixedWidth(423);
  setMinimumHeight(281);
  m_title = new QLabel(title, this);
  styleDialogTitle(m_title);
  // Unlike the title, the description is an `ElidedLabel` that keeps every line, so long text
  // wraps inside the fixed width.
  m_description = new ElidedLabel(description, ElidedLabel::kAllLines, this);
  m_description->setObjectName(QStringLiteral("confirmationDescription"));
  m_description->setFont(appFont(20));
  m_description->setTextColor(inkText());
  m_description->setAlignment(Qt::AlignHCenter);
  // Cancel is drawn in the disabled grey and confirm in the application colour.
  m_cancel = dialogButton(cancelLabel, disabledFill(), this);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  m_confirm = dialogButton(confirmLabel, appColor(), this);
  m_confirm->setObjectName(QStringLiteral("confirm"));

  auto *buttons = new QHBoxLayout();
  buttons->setSpacing(20);
  buttons->addStretch();
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_confirm);
  buttons->addStretch();
  auto *l = new QVBoxLayout(this);
  // The layout reuses the margins the `DialogCard` base already set on the card.
  l->setContentsMargins(contentsMargins());
  l->setSpacing(0);
  l->addWidget(m_title);
  l->addSpacing(20);
  l->addWidget(m_description);
  l->addSpacing(50);
  // The stretch after the fixed gap keeps the buttons at the bottom when the wrapped text makes
  // the card taller than its minimum.
  l->addStretch();
  l->addLayout(buttons);

  // The dialog closes first and only then is `oncancle` called; both callbacks are captured by
  // value, so they outlive the constructor's arguments.
  connect(m_cancel, &QPushButton::clicked, this, [this, oncancle] {
    closeAppDialog(this);
    if (oncancle) oncancle();
  });
  // Confirm does not close the dialog; `onConfirm` must close it or navigate away.
  connect(m_confirm, &QPushButton::clicked, this, [onConfirm] {
    if (onConfirm) onConfirm();
  });
}

QCoro::Task<QVariant> waitForDialog(DialogBarrier *barrier) {
  // A null barrier yields an empty QVariant at once instead of waiting.
  if (!barrier) co_return QVariant();
  // The awaiter is a named local: a temporary awaiter inside the co_await expression is not destroyed
  // reliably by this compiler (its shared state would be released twice).
  DialogClosedAwaiter awaiter{barrier->state()};
  const QVariant result = co_await awaiter;
  co_return result;
}

QCoro::Task<void> showConfirmationDialog(QObject *context, const QString &description,
                                         std::function<void()> onConfirm, const QString &title,
                                         const QString &cancelBtnTitle, const QString &confirmBtnTitle,
                                         std::function<void()> oncancle) {
  // The card is created without a parent and handed straight to `openAppDialog`.
  auto *card = new ConfirmationDialogComponent(title, description, cancelBtnTitle, confirmBtnTitle,
                                               std::move(onConfirm), std::move(oncancle));
  // When `openAppDialog` returns null, `waitForDialog` ends at once and so does this task.
  co_await waitForDialog(openAppDialog(context, card));
}
