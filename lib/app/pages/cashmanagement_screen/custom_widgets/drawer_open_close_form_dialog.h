#pragma once
// The count dialog: the one modal in which a cashier counts money into or out of a drawer or the safe. It fills
// the cash controller's count rows and notes, takes the cash from the denomination form, and calls the caller's
// submit action, which sends the rows and closes the dialog. It never talks to the back office.
//
// closeMode (count-out, audit): expected amounts, differences, notes and the ten-dollar check before Submit.
// onlyShowCashAmount (count-in, skim): only the denomination form.
// The cash row follows the form: every total the form reports is written into it at once, so the cash box, the
// difference line, the check and the request read the same amount.
#include "core/observable.h"
#include "core/sale/cash/cash_count.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class CashController;
class CashDenominationForm;
class DialogBarrier;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// True when the mode name in lower case is "cash".
bool isCashType(const QString &name);
// The entered amount text (empty: 0) minus the expected amount, in cents.
sale::Cents calcDiff(const QString &entered, sale::Cents expected);

class DrawerCountDialog : public QWidget {
  Q_OBJECT
public:
  // `busy`: the caller's busy flag; while it is set the submit button reads "Please wait..." and is disabled.
  DrawerCountDialog(std::function<void()> onSubmit, const QString &title, RxBool *busy, bool closeMode,
                    bool onlyShowCashAmount, QSize size, QWidget *parent = nullptr);

  bool isFormShown() const { return m_formFlag || m_onlyCash; }
  sale::Cents runningTotal() const { return m_runningTotal; }
  CashDenominationForm *form() const { return m_form; }
  QPushButton *submitButton() const { return m_submit; }
  QPushButton *closeButton() const { return m_close; }
  // The cash box of the rows view (nullptr while the form is shown or without a cash mode).
  QPushButton *cashBox() const { return m_cashBox; }
  // The texts shown by the body (labels), for tests and the screen checks.
  QStringList bodyTexts() const;

  void submit();
  void showForm();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void rebuild();
  void updateButtons();
  void updateCashAmountFromDenomination();
  QWidget *buildRows();

  QPointer<CashController> m_cash;
  std::function<void()> m_onSubmit;
  QPointer<RxBool> m_busy;
  bool m_closeMode;
  bool m_onlyCash;
  bool m_formFlag = false;
  sale::Cents m_runningTotal = 0;
  QScrollArea *m_scroll = nullptr;
  QVBoxLayout *m_bodyLayout = nullptr;
  QPointer<QWidget> m_notesBox; // the Notes box of the rows view (close mode)
  QWidget *m_body = nullptr;
  CashDenominationForm *m_form = nullptr;
  QPushButton *m_cashBox = nullptr;
  QPushButton *m_submit = nullptr;
  QPushButton *m_close = nullptr;
};

// Prepares the rows (reset; in close mode every non-cash row starts at its expected amount), opens the dialog
// over the window of `context` and returns at once. Tapping outside does not close it.
DialogBarrier *showDrawerOpenDialog(QObject *context, std::function<void()> onSubmit, const QString &title,
                                    RxBool *busy, bool closeMode = false, bool onlyShowCashAmount = false);
