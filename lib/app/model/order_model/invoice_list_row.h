#pragma once
// One invoice of the Invoice page's list (a row of the back office's invoice list, or of the invoices kept on
// this terminal), with its values as the list shows them.
#include "core/json_fwd.h"

#include <QList>
#include <QString>

struct InvoiceListRow {
  QString name;          // "name" in its text form ("" when absent)
  QString customerName;  // "customer_name"
  QString formattedDate; // "formatted_date"
  bool isRefund = false; // "is_refund" is true
  // A number (or a text of one) with the digits it needs ("1", "2.5"; money::quantityText), another text
  // unchanged; "0" when absent.
  QString totalQty = QStringLiteral("0"); // "total_qty"
  // Amounts: a number (or a numeric text) to the cent with two decimals ("9.90"); another text unchanged;
  // "0.00" when absent.
  QString rewardRedeemAmount = QStringLiteral("0.00");   // "reward_redeem_amount"
  QString totalTaxesAndCharges = QStringLiteral("0.00"); // "total_taxes_and_charges"
  QString allDeposits = QStringLiteral("0.00");          // "all_deposits"
  QString grandTotal = QStringLiteral("0.00");           // "grand_total"
  // "base_total" as a number (a numeric text read); 0 when absent or not a number.
  double baseTotal = 0.0;
  // "discount_amount" to the cent with two decimals ("12.00", "3.46"); "0.00" when absent or not a number.
  QString discountAmount = QStringLiteral("0.00");

  // A row map; never refuses (a value of another kind reads as above).
  static InvoiceListRow fromJson(const Json &row);
  // Whether the list can show `row` as it is: a map whose "name" is a text or a number, and whose quantity
  // and grand total are numbers or texts of numbers where given (absent or null is 0). A row of other kinds would
  // show a blank id or "$ x": it is left out and counted instead.
  static bool readable(const Json &row);

  struct Listing {
    QList<InvoiceListRow> rows; // the readable rows, in order
    int unreadable = 0;         // the entries left out
  };
  // The readable rows of a list, in order, and how many entries were left out; anything but a list is empty.
  static Listing listingOf(const Json &rows);
  static QList<InvoiceListRow> listOf(const Json &rows) { return listingOf(rows).rows; }

  bool operator==(const InvoiceListRow &) const = default;
};
