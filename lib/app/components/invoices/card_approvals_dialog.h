#pragma once
// "Unfinished sales": the sales in flight that took money or sent their invoice and are not finished (no invoice,
// an invoice whose POST had no clear answer, or a card not recorded on it), each saying what the back office
// holds (asked when the dialog opens) and offering only what that allows: "Record the card" on the invoice it
// holds, "Post the sale", or, when it holds none, a refund button per card ("Refund Debit $4.00"; its opening
// words name what the buttons shown do); the wait on the terminal while a refund runs (time left, "Cancel on the terminal") and the question
// "Did the refund go through?" after an unclear outcome. Card payments whose outcome is unknown come first, each
// with "Did the payment go through?". Only a tap answers a question: its buttons take no focus and keys are
// dropped while one is open (Escape still closes the list). The rules are CardApprovalsState's.
//
// The list never holds the till: Close, Escape and a tap outside it always close it (a refund under way on the
// terminal is still noted when its answer comes; a question left open is asked again when the list opens), and
// CardApprovalsBanner, standing on the Invoice page while such sales wait, opens it again (by itself once, when it
// first appears with sales waiting). It fits the window at any number of sales: its rows scroll between a fixed
// head (title, what went wrong last) and a fixed foot (the terminal's wait, the question, Close). It follows every
// change of the sales it shows. Each card not paid back has its own button naming it ("Refund Debit $4.00").
#include "app/components/modal_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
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
  // The first card's refund button of the sale at `row`; refundButtons(row) has one per card not paid back.
  QPushButton *refundButton(int row) const;
  QList<QPushButton *> refundButtons(int row) const;
  // The answers about the card payment with an unknown outcome at `row` (nullptr when there is none).
  QPushButton *unknownWentThroughButton(int row) const;
  QPushButton *unknownDidNotGoThroughButton(int row) const;
  QPushButton *wentThroughButton() const { return m_yes; }
  QPushButton *didNotGoThroughButton() const { return m_no; }
  QPushButton *cancelOnTerminalButton() const { return m_cancel; }
  QPushButton *closeButton() const { return m_close; }
  QLabel *waitLabel() const { return m_wait; }
  QLabel *introLabel() const { return m_intro; }
  // What went wrong with the last thing done here, kept in view above the rows.
  QLabel *failureLabel() const { return m_failure; }
  QScrollArea *rowsArea() const { return m_scroll; }

  // Opens the dialog over the window of `context`; the task ends when it closes.
  static QCoro::Task<void> open(QObject *context);

protected:
  bool event(QEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *e) override;

private:
  void rebuild();
  void refreshWait();
  // Sizes the list to its text as it reads now, no taller than the window lets it be: the rows scroll.
  void fit();

  CardApprovalsState *m_state = nullptr;
  QScrollArea *m_scroll = nullptr;
  QWidget *m_rowsHost = nullptr;
  QVBoxLayout *m_rows = nullptr;
  QList<QPushButton *> m_post, m_record, m_unknownYes, m_unknownNo;
  QList<QList<QPushButton *>> m_refund;
  QLabel *m_intro = nullptr;
  QLabel *m_failure = nullptr;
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
