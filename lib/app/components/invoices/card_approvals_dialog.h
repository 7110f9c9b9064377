#pragma once
// "Unfinished sales": the sales in flight that took money or sent their invoice and are not finished (no invoice,
// an invoice whose POST had no clear answer, or a card not recorded on it), each saying what the back office
// holds (asked when the dialog opens) and offering only what that allows: "Record the card" on the invoice it
// holds, "Post the sale", or, when it holds none, "Refund the card" (its opening words name what the buttons
// shown do); the wait on the terminal while a refund runs (time left, "Cancel on the terminal") and the question
// "Did the refund go through?" after an unclear outcome. Card payments whose outcome is unknown come first, each
// with "Did the payment go through?". Only a tap answers a question: its buttons take no focus and keys are
// dropped while one is open. The rules are CardApprovalsState's. CardApprovalsBanner stands on the Invoice page
// while such payments wait and opens the dialog (by itself once, when it first appears with payments waiting).
#include "app/components/modal_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

class CardApprovalsState;

class CardApprovalsDialog : public DialogCard {
  Q_OBJECT
public:
  explicit CardApprovalsDialog(QWidget *parent = nullptr);
  CardApprovalsState *state() const { return m_state; }
  // The buttons of the sale at `row` (nullptr when there is none, or the sale does not offer it).
  QPushButton *postButton(int row) const;
  QPushButton *recordButton(int row) const;
  QPushButton *refundButton(int row) const;
  // The answers about the card payment with an unknown outcome at `row` (nullptr when there is none).
  QPushButton *unknownWentThroughButton(int row) const;
  QPushButton *unknownDidNotGoThroughButton(int row) const;
  QPushButton *wentThroughButton() const { return m_yes; }
  QPushButton *didNotGoThroughButton() const { return m_no; }
  QPushButton *cancelOnTerminalButton() const { return m_cancel; }
  QPushButton *closeButton() const { return m_close; }
  QLabel *waitLabel() const { return m_wait; }
  QLabel *introLabel() const { return m_intro; }

  // Opens the dialog over the window of `context`; the task ends when it closes.
  static QCoro::Task<void> open(QObject *context);

private:
  void rebuild();
  void refreshWait();

  CardApprovalsState *m_state = nullptr;
  QVBoxLayout *m_rows = nullptr;
  QList<QPushButton *> m_post, m_record, m_refund, m_unknownYes, m_unknownNo;
  QLabel *m_intro = nullptr;
  QLabel *m_asking = nullptr;
  QWidget *m_question = nullptr;
  QLabel *m_questionText = nullptr;
  QPushButton *m_yes = nullptr, *m_no = nullptr, *m_cancel = nullptr, *m_close = nullptr;
  QWidget *m_waitBox = nullptr;
  QLabel *m_wait = nullptr;
  QTimer m_tick;
};

class CardApprovalsBanner : public QPushButton {
  Q_OBJECT
public:
  explicit CardApprovalsBanner(QWidget *parent = nullptr);
  // Counts the waiting sales again and shows or hides itself.
  void recount();
  int count() const { return m_count; }

Q_SIGNALS:
  // A sale was posted from the dialog: the list beside the banner has a new invoice to show.
  void salePosted();

protected:
  void showEvent(QShowEvent *event) override;

private:
  int m_count = 0;
  bool m_openedOnce = false;
  bool m_open = false;
};
