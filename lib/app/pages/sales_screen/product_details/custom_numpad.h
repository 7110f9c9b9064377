#pragma once
// The tender numpad: the amount for the selected payment mode (or the points in redeem mode), quick amounts
// for cash, the key grid, Tender/Confirm and Cancel, and the keyboard (digits, ".", Backspace, Enter, Escape,
// Q/W/E for the quick amounts). The rules live in sale::NumpadModel.
#include "core/sale/tender/numpad_model.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class PrintInvoiceBtn;
class QVBoxLayout;
struct PaymentTerminal;

class CustomNumpad : public QWidget {
  Q_OBJECT
public:
  struct Inputs {
    sale::NumpadModel::Mode mode = sale::NumpadModel::Mode::Other;
    qint64 amountToPay = 0;    // cents: the prefilled amount and the limit
    int paidLines = 0;
    QString modeName;
    qint64 pointsLimit = 0;     // redeem mode: whole points
    QString pointsValueText;    // redeem mode: how the header and notice write the points value
  };

  explicit CustomNumpad(const Inputs &inputs, QWidget *parent = nullptr);

  const sale::NumpadModel &model() const { return m_model; }
  void setButtonTitle(const QString &title);
  void setBusy(bool busy);
  QPushButton *tenderButton() const { return m_tender; }
  QPushButton *cancelButton() const { return m_cancel; }
  // After a failed card payment the receipt button stands in place of Cancel: it prints the live cart's receipt
  // with the terminal's reply (none: no reply) when tapped, then cancels like Cancel.
  void setTerminalFailed(bool failed, const PaymentTerminal *reply);
  PrintInvoiceBtn *printButton() const { return m_print; }
  QLabel *amountLabel() const { return m_amount; }
  // The line is paid (an approved card): the keys and Tender give way to `text` ("Paid $20.00 by card ending
  // 4321") and the amount reads what is left of the sale to pay ("$32.81 left to pay"); an empty text brings
  // the entry back.
  void setPaid(const QString &text, qint64 saleLeftToPayCents = 0);
  QLabel *paidLabel() const { return m_paid; }
  // One on-screen key ("0".."9", ".", "back", "q0".."q2"), as a tap.
  void tapKey(const QString &key);

Q_SIGNALS:
  void allowTenderChanged(bool allow);
  // The amount to confirm (dollars).
  void tenderRequested(double amount);
  void cancelRequested();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void apply(sale::NumpadModel::Key key, int digit = 0, int quick = 0);
  void refresh();
  void tender();

  Inputs m_inputs;
  sale::NumpadModel m_model;
  QLabel *m_amount = nullptr;
  QPushButton *m_tender = nullptr;
  QPushButton *m_cancel = nullptr;
  QVBoxLayout *m_side = nullptr;
  QWidget *m_keys = nullptr;
  QLabel *m_limit = nullptr;
  QLabel *m_paid = nullptr;
  PrintInvoiceBtn *m_print = nullptr;
};
