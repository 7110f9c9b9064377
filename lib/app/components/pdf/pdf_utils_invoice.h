#pragma once
// The receipt: a one-page PDF one roll wide (216 pt), built from a cart document and, when a card payment ran
// on the terminal, the terminal's live reply. Items, amount rows, the payment section with the card details
// (only the last four digits, never the expiry date), the return policy with the invoice barcode, and the
// closing mark. Liberation Sans (shipped with the assets) is embedded; 1 unit = 1 pt.
//
//   const QByteArray pdf = co_await generateInvoicePDF(cart, reply);   // empty when it cannot be built
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/payment_model/payment_model.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace receipt {

inline constexpr double kPageWidth = 216.0;
inline constexpr double kMargin = 12.0;
inline constexpr double kContentWidth = kPageWidth - 2 * kMargin;

// Everything a receipt reads besides the cart and the reply; loaded by generateInvoicePDF.
struct Context {
  QImage logo;
  QImage mark;               // the small mark of the closing line
  QStringList policy;        // return-policy lines
  QString firstName;         // the signed-in user's first name
  QString appName;
  QString storeName;         // the store named by the return policy
  QDateTime now;             // the receipt moment when the cart has none
};

// Builds the PDF from loaded inputs, on the calling thread. The page is as high as its content plus the
// margins: a roll receipt never feeds blank paper. Empty bytes with `error` set on failure; the page's size in
// points in `pageSize`.
QByteArray buildInvoicePdf(const TotalCartData *cart, const std::optional<PaymentTerminal> &reply,
                           const Context &context, QString *error = nullptr, QSizeF *pageSize = nullptr);

// Paints the barcode of `data` (Code 128 when it holds "_", else Code 93) with its human-readable line,
// `width` wide, top-left at (x, y); returns its height. With a null painter it only measures. Throws
// std::runtime_error when the data cannot be encoded.
double paintBarcode(QPainter *painter, const QString &data, double x, double y, double width);

// Registers the receipt fonts (Liberation Sans regular and bold) once; false when they cannot be loaded.
bool loadReceiptFonts();

} // namespace receipt

// The receipt PDF of `cart` (none: an empty cart) with the live terminal reply; empty bytes when it cannot be
// built (the reason is logged).
QCoro::Task<QByteArray> generateInvoicePDF(std::shared_ptr<const TotalCartData> cart,
                                           std::optional<PaymentTerminal> reply);

// The receipt logo: the configured http(s) image (fetched once per address: 5 s, 2 MB at most, no redirect to
// another host, checked as an image), else the built-in logo. Null only when the built-in logo is missing.
QCoro::Task<QImage> getInvoiceLogo();
// Forgets fetched logos (tests).
void clearInvoiceLogoCache();

// The configured return-policy lines ("\n"-separated, empty lines kept), else the four built-in lines.
QStringList getReturnPolicy();

// "May 01, 2024" and "10:30 PM" of the moment in the store's time zone (America/New_York), as the invoice
// holds it, whatever the machine's zone; English month names.
QString formatDate(const QDateTime &moment);
QString formatTime(const QDateTime &moment);

// A receipt label: the current language's text, else the English text, else the key.
QString getTranslatedText(const QString &key);

// A card mode name ("Credit Card", "VISA", "debit", ...): case and blanks ignored.
bool isCardPayment(const QString &mode);

// Opens the print dialog for the PDF without waiting for it (non-modal). Accepting sends the bytes to the chosen
// printer with its copies (job title `title`), or writes them to the chosen file. The dialog belongs to `parent`.
void downloadPdf(const QByteArray &pdf, QWidget *parent, const QString &title = QString());
