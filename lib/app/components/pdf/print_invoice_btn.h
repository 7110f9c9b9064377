#pragma once
// The receipt button: builds the receipt PDF of an invoice (or of the live cart) and prints it on the default
// printer, or opens the print dialog with it ("PDF").
//
//   // The sale result screen: print at once when auto-print is on.
//   new PrintInvoiceBtn(invoice, true, {.paymentResponse = payments->paymentTerminal, .printOnInit = autoPrint});
//   // The invoice details: open the print dialog.
//   new PrintInvoiceBtn(invoice, false);
//   // The checkout after a failed card payment: the live cart, then leave the checkout.
//   new PrintInvoiceBtn(std::nullopt, true, {.onPrintComplete = [] { ... }, .paymentResponse = reply});
//
// Caption: `btnTitle`, else "Print" ("Cancel and Print" with onPrintComplete, which also turns it red), or
// "PDF" for the dialog; "Please wait..." while it works. A tap while it works does nothing. Printer messages go
// to the message bar at the bottom of the window (Notifier::showMessage).
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/payment_model/payment_model.h"
#include "utils/printer_utils/receipt_invoice.h"

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

// The named values of a print button.
struct PrintInvoiceOptions {
  QString btnTitle{};                             // caption; empty: the default caption
  std::function<void()> onPrintComplete{};        // after the receipt was built and handed on
  std::optional<PaymentTerminal> paymentResponse{}; // the live terminal reply printed on the receipt
  bool printOnInit = false;                       // print as soon as the button is shown
  bool wideBtn = false;                           // 180 wide instead of 125
};

class PrintInvoiceBtn : public QPushButton {
  Q_OBJECT
public:
  using Options = PrintInvoiceOptions;


  // `invoice`: the invoice to print, or none for the live cart of the sale controller. `isPrint`: print on the
  // default printer (true) or open the print dialog (false).
  PrintInvoiceBtn(std::optional<ReceiptInvoice> invoice, bool isPrint, Options options = {}, QWidget *parent = nullptr);
  ~PrintInvoiceBtn() override;

  bool isBusy() const { return m_busy; }
  // The printer the last printer lookup selected (empty before one ran).
  QString selectedPrinter() const { return m_selectedPrinter; }

  // One press: build, then print or open the dialog. Does nothing while a press runs.
  QCoro::Task<void> handlePrintData();
  // Refreshes the printer list and the selected printer and says which printer was chosen.
  QCoro::Task<void> getListOfPrinters();

Q_SIGNALS:
  // Emitted when a press has finished, whatever happened (tests, screens).
  void printFinished();

protected:
  void showEvent(QShowEvent *event) override;

private:
  QCoro::Task<void> _printWithPowerShell(QByteArray pdf, QString title);
  void refresh();
  void fitWidth();

  std::optional<ReceiptInvoice> m_invoice; // none: the live cart
  bool m_isPrint;
  Options m_options;
  bool m_busy = false;
  bool m_initPrintStarted = false;
  QString m_selectedPrinter;
};
