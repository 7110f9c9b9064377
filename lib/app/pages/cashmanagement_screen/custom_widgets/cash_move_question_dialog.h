#pragma once
// The question about a transaction the terminal cannot tell is the cash move in doubt, as an in-window dialog:
// the question's words (who booked the transaction, when), "Send mine" and "It is mine". A tap beside the card
// or Escape closes it without an answer.
#include "app/controller/cash_controller/cash_move_questions.h"

class AppCashMoveQuestions : public CashMoveQuestions {
public:
  QCoro::Task<Answer> askWhoseBooking(Question question) override;
  // Makes the one instance the answerer of the cash controller's questions.
  static void install();
};
