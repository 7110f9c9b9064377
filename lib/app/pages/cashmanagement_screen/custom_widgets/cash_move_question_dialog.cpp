/*
 * Puts the cash controller's question about whose booking a transaction is to the cashier as a
 * confirmation card in the app's dialog layer, and turns the value the dialog closes with back
 * into an answer. install registers one static instance as the answerer.
 */
#include "app/pages/cashmanagement_screen/custom_widgets/cash_move_question_dialog.h"

#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"

#include <QPointer>

QCoro::Task<CashMoveQuestions::Answer> AppCashMoveQuestions::askWhoseBooking(Question question) {
  auto *card = new ConfirmationDialogComponent(question.title, question.text, QStringLiteral("Send mine"),
                                               QStringLiteral("It is mine"), {});
  card->setObjectName(QStringLiteral("CashMoveQuestion"));
  // The guard turns a click that arrives after the card has been deleted into a no-op.
  QPointer<ConfirmationDialogComponent> guard(card);
  // Each button closes the dialog with its answer.
  QObject::disconnect(card->cancelButton(), &QPushButton::clicked, nullptr, nullptr);
  QObject::disconnect(card->confirmButton(), &QPushButton::clicked, nullptr, nullptr);
  QObject::connect(card->cancelButton(), &QPushButton::clicked, card,
                   [guard] { if (guard) closeAppDialog(guard, QVariant(int(Answer::SendMine))); });
  QObject::connect(card->confirmButton(), &QPushButton::clicked, card,
                   [guard] { if (guard) closeAppDialog(guard, QVariant(int(Answer::Mine))); });
  const QVariant answer = co_await showAppDialog(nullptr, card);
  // The dialog gives an invalid value when it closes without an answer, and that maps to
  // Undecided.
  if (!answer.isValid()) co_return Answer::Undecided;
  co_return Answer(answer.toInt());
}

void AppCashMoveQuestions::install() {
  // A function-local static lives for the whole run, so the pointer given to setInstance stays
  // valid, and repeated calls register the same object.
  static AppCashMoveQuestions questions;
  CashMoveQuestions::setInstance(&questions);
}
