#pragma once
// The question put to the cashier before a cash move in doubt goes again, when the back office holds a
// transaction of its kind, amount and time that the terminal cannot tell is its own (it names another maker:
// another user, or one user the back office books every move as). The cashier reads who booked it and when, and
// says whether it is theirs. The UI layer installs the implementation; tests install their own. Without one,
// nothing is decided, and nothing is sent.
#include "app/model/cash/cash_move_note.h"
#include "app/model/cash/cash_values.h"

#include <QCoro/QCoroTask>
#include <QString>

class CashMoveQuestions {
public:
  enum class Answer {
    Mine,      // "It is mine": the transaction is the move; it is not sent again
    SendMine,  // "Send mine": the transaction is not the move; the move goes
    Undecided, // closed without an answer: nothing goes
  };
  struct Question {
    CashMoveKey move;
    BookedCashMove booking;
    QString title;
    QString text; // the whole question, with who booked the transaction and when
  };
  virtual ~CashMoveQuestions() = default;
  virtual QCoro::Task<Answer> askWhoseBooking(Question question) = 0;

  static CashMoveQuestions *instance();
  static void setInstance(CashMoveQuestions *questions);
};
