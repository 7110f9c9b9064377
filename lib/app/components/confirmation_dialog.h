#pragma once
// The confirmation dialog: a card (423 x 281) with the title, the description and two buttons. The left
// (cancel) button closes the dialog and then calls `oncancle` when given; the right (confirm) button only
// calls the confirm callback: the dialog stays open until that callback closes it (closeAppDialog /
// closeTopDialog) or navigates away. A tap on the barrier closes it without calling either.
#include "app/components/elided_label.h"
#include "app/components/modal_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <functional>

class ConfirmationDialogComponent : public DialogCard {
  Q_OBJECT
public:
  ConfirmationDialogComponent(const QString &title, const QString &description, const QString &cancelLabel,
                              const QString &confirmLabel, std::function<void()> onConfirm,
                              std::function<void()> oncancle = {}, QWidget *parent = nullptr);
  QPushButton *cancelButton() const { return m_cancel; }
  QPushButton *confirmButton() const { return m_confirm; }
  QLabel *titleLabel() const { return m_title; }
  // The description wraps at words, and inside a word longer than its line (a long name never widens the card).
  ElidedLabel *descriptionLabel() const { return m_description; }

private:
  QLabel *m_title;
  ElidedLabel *m_description;
  QPushButton *m_cancel;
  QPushButton *m_confirm;
};

// Shows the confirmation dialog; ends when it closes.
QCoro::Task<void> showConfirmationDialog(QObject *context, const QString &description,
                                         std::function<void()> onConfirm, const QString &title,
                                         const QString &cancelBtnTitle = QStringLiteral("No"),
                                         const QString &confirmBtnTitle = QStringLiteral("Yes"),
                                         std::function<void()> oncancle = {});

// Waits until `barrier` (from openAppDialog) closes and gives its result; a null barrier gives null at once.
QCoro::Task<QVariant> waitForDialog(DialogBarrier *barrier);

// Title and description styles shared by the dialog cards.
void styleDialogTitle(QLabel *label);
void styleDialogDescription(QLabel *label);
