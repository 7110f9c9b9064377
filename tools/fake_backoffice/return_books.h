#pragma once
// What a return books against an invoice, by the rule the terminal pays a refund back with: each invoice line's
// part of the invoice is its amount less its share of the cart discount, plus its share of each tax row (only
// over the lines the tax tables charge that row on), plus its deposits (its item's own deposit per unit), less
// its share of what the grand total is lower by (a reward); every share by largest remainder, and a figure the
// tables cannot tell shared by amount. Some units of a line return that part in proportion to its quantity
// (all of it with the last units), so the returns of an invoice, line by line and piece by piece in any order,
// add up to its grand total. Written here from the back office's own tables: no code of the terminal.
// Whole cents; quantities in millionths of a unit.
#include <nlohmann/json.hpp>

#include <QtGlobal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace fbo::books {

using Cents = qint64;
inline constexpr qint64 kUnit = 1'000'000; // millionths in one unit

// Whole cents of a document's number: the decimal its shortest digits write (1.005 is 101 cents), half away
// from zero; a numeric text reads as its number; 0 for anything else.
Cents centsOf(const Json &v);
// A quantity in millionths of a unit from the same digits, half away from zero; none for what is no number.
std::optional<qint64> millionthsOf(const Json &v);
// A quantity as a document writes it: whole units as a whole number, a fraction as a decimal.
Json quantityJson(qint64 millionths);

// Gives each row of an invoice a "name" of its own, its id among the invoice's rows, by which a return names
// the row it takes back: the name it came with (else its item's name, else its code), and a repeat of an
// earlier row's name that name followed by " #" and its occurrence ("Blue Dream", "Blue Dream #2").
void nameRows(Json &items);

// What the back office's tables tell about an invoice's lines, in line order.
struct LineFacts {
  // Per line, the deposits it carried (its item's deposit per unit times its quantity, to the cent); none where
  // the catalogue does not know the item.
  std::vector<std::optional<Cents>> deposits;
  // Per tax row, per line, whether the tables charge the row on the line (a line they do not know counts as
  // charged); an empty list: no tax of the tables is named by the row, which is then shared by amount.
  std::vector<std::vector<bool>> taxApplies;
};

// The tables the back office serves the terminal: the tax definitions and their assignments, the item groups,
// the items by code (null: not in the catalogue) and the invoice's warehouse.
struct Tables {
  Json taxes = Json::array();
  Json assignments = Json::array();
  Json itemGroups = Json::array();
  std::function<const Json *(const std::string &code)> item;
  Json warehouseId; // as the assignments name warehouses; null: none
};
LineFacts lineFacts(const Json &invoice, const Tables &tables);

// One invoice line's part of the invoice.
struct PaidLine {
  qint64 qty = 0;      // sold, in millionths
  qint64 refunded = 0; // refunded by earlier returns, in millionths
  Cents amount = 0, discount = 0, deposits = 0, reward = 0, paid = 0;
  std::vector<Cents> taxes; // per tax row
};
struct PaidInvoice {
  std::vector<PaidLine> lines;
  // The tax rows the parts belong to: the invoice's rows (each with its amount), or one row of its tax total.
  std::vector<Json> taxRows;
  std::vector<Cents> taxAmounts;
};
PaidInvoice paidLines(const Json &invoice, const LineFacts &facts);

// Units of one invoice line a return takes back.
struct Taken {
  size_t row = 0;
  qint64 units = 0; // millionths
};
// The lines a return's "refund_items" take back: each item by the invoice row it names ("invoice_item", the
// row's "name"), else by the rows of its item code in order. `error` says why an item cannot be taken (no such
// row, a quantity of 0 or less, more than is left).
struct Taking {
  std::vector<Taken> taken;
  std::string error;
};
Taking takeRows(const Json &invoice, const Json &refundItems);

// What a return books: per line taken, what it pays back in parts; and the sums.
struct ReturnedLine {
  size_t row = 0;
  qint64 units = 0;   // taken back now (millionths)
  Cents amount = 0;   // its part of the sub total (before the discount): back - the other parts
  Cents discount = 0, deposits = 0, reward = 0, back = 0;
  std::vector<Cents> taxes;
};
struct Booking {
  std::vector<ReturnedLine> lines;
  Cents amount = 0, discount = 0, deposits = 0, reward = 0, total = 0;
  std::vector<Cents> taxes; // per tax row of the paid invoice
  Cents taxTotal = 0;
};
// `taken` in order; a line taken twice returns its later units after its earlier ones.
Booking book(const PaidInvoice &paid, const std::vector<Taken> &taken);

// ---- the payments of an invoice and what went back to them

// What the invoice's payments of `modeId` took less what went back to them ("refunded_amount"), never below 0;
// none when the invoice has no payment of that mode.
std::optional<Cents> modeLeft(const Json &invoice, const Json &modeId);
// What a refund paid back to each mode ("payment_methods": {"modeOfPaymentId", "amount"}), noted on the
// invoice's payments of that mode as "refunded_amount" (its earlier refunds included), as each line keeps its
// "refunded_item_qty": each payment of the mode in order up to what it took, the last one the rest. Money paid
// back in a mode the invoice was not paid with is noted on no payment.
void noteRefunded(Json &invoice, const Json &paymentMethods);
// The invoice's payments as its payments list gives them, with the card and cash records posted on the invoice
// (`records`, oldest first: {"mode_of_payment_id", "payment_transaction_details": {"amount",
// "transaction_result"}}) on the payments of their mode: one record on each payment of the mode when there are
// as many payments as records (a single record on every payment of its mode), else the mode's payment split into
// one payment per record, each the record's amount (the last one the rest), with what went back to the payment
// shared over them in order. Each payment carries its record's "transaction_result" as its
// "payment_transaction_result".
Json paymentsWithRecords(const Json &payments, const Json &records);

// `total` over `weights` by largest remainder (equal remainders to the earlier part); weights of 0 or below
// get 0; all of them 0: every part 0.
std::vector<Cents> allocate(Cents total, const std::vector<Cents> &weights);

} // namespace fbo::books
