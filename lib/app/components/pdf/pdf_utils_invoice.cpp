/*
 * Renders a sale or refund receipt as a single PDF page whose height fits its content, and prints
 * or saves it. generateInvoicePDF gathers the logo (fetched and cached, or built in), the return
 * policy, the mark and the session names into a receipt::Context. buildInvoicePdf then runs layOut
 * twice through Layout: a pass with no painter measures the height, the page is sized to it, and a
 * second pass paints. Card details come from the live terminal reply or from a row's stored reply
 * text. downloadPdf opens a print dialog whose choice writes the bytes to a file or sends them to
 * a printer through printChosen.
 */
#include "app/components/colors.h"
#include "core/shown_text.h"
#include "app/components/pdf/pdf_utils_invoice.h"

#include "app/components/app_assets.h"
#include "app/components/pdf/receipt_figures.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/payment_model/kept_card_reply.h"
#include "core/clock.h"
#include "core/money.h"
#include "utils/app_localizations/app_localizations.h"
#include "utils/environment.h"
#include "utils/network_http/network_http.h"
#include "utils/network_http/reply_ended.h"
#include "utils/printer_utils/printer_utils.h"
#include "utils/printer_utils/receipt_settings.h"
#include "core/navigator.h"
#include "core/task.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroNetworkReply>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QUrl>
#include <cmath>
#include <stdexcept>
#include <zint.h>

// Log category for everything this file reports about receipts, logos, fonts and printing.
Q_LOGGING_CATEGORY(lcReceipt, "pos.receipt")

namespace {

const QString kFontFamily = QStringLiteral("Liberation Sans");
const QColor kInk = inkText();
const QColor kRed = dangerRed();
const QColor kRule = inactiveGrey();
// Limit on a fetched logo, checked against the Content-Length header, against download progress
// and against the body that is read.
constexpr qint64 kLogoMaxBytes = 2 * 1024 * 1024;
// Transfer timeout for the logo request, in milliseconds.
constexpr int kLogoTimeoutMs = 5000;

// Text of four characters or fewer comes back whole; longer text gives its last four characters.
QString lastFour(const QString &pan) { return pan.size() <= 4 ? pan : pan.right(4); }

// The card and host fields the receipt prints, from the live reply or from a stored one.
struct CardFacts {
  QString response;
  // Separates a missing response from an empty one; receiptType turns a missing one into its own
  // fallback text.
  bool hasResponse = false;
  // invoiceNbr starts as "0", so a live reply without an invoice number prints 0; a stored reply
  // overwrites it with whatever it holds, empty included.
  QString cardType, acquisition, maskedPan, responseText, respDateTime, invoiceNbr = QStringLiteral("0"),
      sequence, bankCode, isoCode, tvr, tsi, aid;
  // Recorded on the cashier's word after an unclear terminal outcome: the terminal gave no card details.
  bool onTerminalWord() const { return responseText == PaymentTerminal::kOnTerminalWord; }
};

// Fills only what is present: a missing level (data, merchant data, payment, host, EMV) leaves its
// fields empty while fields filled earlier stay.
CardFacts factsFromLive(const PaymentTerminal &reply) {
  CardFacts f;
  if (!reply.data) return f;
  const auto &d = *reply.data;
  if (d.response) {
    f.response = *d.response;
    f.hasResponse = true;
  }
  if (!d.merchantData) return f;
  const auto &m = *d.merchantData;
  if (m.payment) {
    const auto &p = *m.payment;
    f.cardType = p.cardType.value_or(QString());
    f.acquisition = p.cardAcquisition.value_or(QString());
    f.maskedPan = p.maskedPan.value_or(QString());
    if (p.invoiceNbr) f.invoiceNbr = QString::number(*p.invoiceNbr);
    f.sequence = p.PosSequenceNbr.value_or(QString());
  }
  if (m.host) {
    const auto &h = *m.host;
    f.responseText = h.responseText.value_or(QString());
    f.respDateTime = h.respDateTime.value_or(QString());
    f.bankCode = h.BankRespCode.value_or(QString());
    f.isoCode = h.IsoRespCode.value_or(QString());
  }
  if (m.emv) {
    // The EMV map is read by tag; a missing tag gives an empty string.
    f.tvr = m.emv->value("95").value_or(QString());
    f.tsi = m.emv->value("9B").value_or(QString());
    f.aid = m.emv->value("4F").value_or(QString());
  }
  return f;
}

// The kept form of a reply (JSON text); anything that is not such an object gives empty fields.
CardFacts factsFromStored(const QString &text) {
  const KeptCardReply kept = KeptCardReply::fromText(text);
  CardFacts f;
  if (kept.response) {
    f.response = *kept.response;
    f.hasResponse = true;
  }
  f.cardType = kept.payment.cardType;
  f.acquisition = kept.payment.cardAcquisition;
  f.maskedPan = kept.payment.maskedPan;
  f.invoiceNbr = kept.payment.invoiceNbr;
  f.sequence = kept.payment.posSequenceNbr;
  f.responseText = kept.host.responseText;
  f.respDateTime = kept.host.respDateTime;
  f.bankCode = kept.host.bankRespCode;
  f.isoCode = kept.host.isoRespCode;
  f.tvr = kept.emv.tvr;
  f.tsi = kept.emv.tsi;
  f.aid = kept.emv.aid;
  return f;
}

// The card text: type and acquisition, the last four digits, the expiry masked, the host's answer and the
// EMV tags; the invoice-number line only for a paid row.
QString cardText(const CardFacts &f, bool paid, const QString &mode = QString()) {
  // No card details to print, only what stands for them.
  if (f.onTerminalWord())
    return (mode.isEmpty() ? QString() : mode + QLatin1Char('\n')) + QStringLiteral("Approved on the terminal's word");
  // Every labelled line is kept even when its value is empty, so a card block has the same rows
  // each time; only the invoice-number and the debit code lines depend on input.
  QStringList lines;
  lines << f.cardType + QStringLiteral(" (") + f.acquisition + QLatin1Char(')');
  lines << QStringLiteral(" ************") + lastFour(f.maskedPan);
  lines << QStringLiteral(" ") + getTranslatedText(QStringLiteral("Expiry Date")) + QStringLiteral(": **/**  ");
  lines << QStringLiteral(" ") + f.responseText;
  lines << QStringLiteral(" ") + f.respDateTime;
  if (paid)
    lines << QStringLiteral(" ") + getTranslatedText(QStringLiteral("invoiceNbr")) + QStringLiteral(" : ") +
                 f.invoiceNbr;
  lines << QStringLiteral(" ") + getTranslatedText(QStringLiteral("sequenceNumber")) + QStringLiteral(" : ") +
               f.sequence;
  // The bank and ISO response codes print only for a card type that reads DEBIT in any letter
  // case.
  if (f.cardType.toUpper() == QLatin1String("DEBIT"))
    lines << QStringLiteral(" ") + getTranslatedText(QStringLiteral("bankCode")) + QStringLiteral(": ") + f.bankCode +
                 QStringLiteral(" | ") + getTranslatedText(QStringLiteral("isoResponseCode")) + QStringLiteral(": ") +
                 f.isoCode;
  lines << QStringLiteral(" TVR: ") + f.tvr;
  lines << QStringLiteral(" TSI: ") + f.tsi;
  lines << QStringLiteral(" AID: ") + f.aid;
  return lines.join(QLatin1Char('\n'));
}

// Only the listed non-card modes get a detail text (the mode above its time); any other mode gets
// an empty string, and its detail column then takes one blank line.
QString paymentDetails(const QString &mode, const QString &timeText) {
  static const QStringList withText = {QStringLiteral("Cash"),          QStringLiteral("Dutchie Online Payment"),
                                       QStringLiteral("Gift Card"),     QStringLiteral("Redeem Points"),
                                       QStringLiteral("Dutchi Kiosk Payment"), QStringLiteral("Leafly Online Payment")};
  if (!withText.contains(mode)) return QString();
  return mode + QLatin1Char('\n') + timeText;
}

// "Credit Card" becomes "creditcard"; only spaces are dropped, so a mode with hyphens or other
// separators keeps them and then matches no card name.
QString modeKey(const QString &mode) {
  QString k = mode.toLower();
  k.remove(QLatin1Char(' '));
  return k;
}

using receipt::PaymentRow;

// A row counts as a stored card only with both a transaction id and stored reply text.
bool storedCard(const PaymentRow &r) { return !r.transactionId.isEmpty() && !r.stored.isEmpty(); }

// Where a row's card details come from: its stored reply, else the live one.
CardFacts rowFacts(const PaymentRow &r, const std::optional<PaymentTerminal> &reply) {
  // A row with stored text but no transaction id uses that text only when there is no live reply;
  // with neither stored text nor a live reply the facts are empty.
  if (storedCard(r) || (!reply && !r.stored.isEmpty())) return factsFromStored(r.stored);
  return reply ? factsFromLive(*reply) : CardFacts{};
}

QString receiptType(const PaymentRow &r, const std::optional<PaymentTerminal> &reply) {
  // An empty mode marks the row as declined.
  if (r.mode.isEmpty()) return getTranslatedText(QStringLiteral("decline"));
  // Non-card rows: cash reads as the translated "for" plus " Sale"; every other mode has no type
  // text.
  if (!r.card)
    return r.mode == QLatin1String("Cash") ? getTranslatedText(QStringLiteral("for")) + QStringLiteral(" Sale")
                                           : QString();
  QString text;
  // Stored rows, or any card row when there is no live reply; without a transaction id the text
  // stays empty.
  if (storedCard(r) || !reply) {
    if (!r.transactionId.isEmpty()) {
      const CardFacts f = factsFromStored(r.stored);
      text = f.hasResponse ? f.response : QStringLiteral("No Response");
    }
  } else {
    const CardFacts f = factsFromLive(*reply);
    text = f.hasResponse ? f.response : QStringLiteral("No Response Available");
  }
  // The comparison ignores case but the appended text keeps the terminal's case: a response of
  // "SALE" gives the translated "for" followed by " SALE".
  if (text.toLower() == QLatin1String("sale")) return getTranslatedText(QStringLiteral("for")) + QLatin1Char(' ') + text;
  if (text.toLower() == QLatin1String("refund")) return getTranslatedText(QStringLiteral("of")) + QLatin1Char(' ') + text;
  return text;
}

// Keeps a visible decimal: 3 gives "3.0", 2.5 stays "2.5", and an exponent form such as "1e+20" is
// left as it is.
QString shortestNumber(double v) {
  QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

// Lays the receipt out top to bottom. With a null painter it only measures (y advances the same way).
class Layout {
public:
  // Neither pointer is owned. The device supplies the font metrics in both passes, so measuring
  // with a null painter gives the same heights as painting.
  Layout(QPainter *painter, QPaintDevice *device) : m_painter(painter), m_device(device) {}

  // Top of the next block in device units; it starts at the top margin and only grows.
  double y = receipt::kMargin;

  static QFont font(double size, bool bold = false, bool strike = false) {
    QFont f(kFontFamily);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setStrikeOut(strike);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
  }

  void space(double h) { y += h; }

  // A divider takes 8 units, 4 above the rule and 4 below, whether or not the rule is painted.
  void divider() {
    y += 4;
    if (m_painter) {
      m_painter->setPen(QPen(kRule, 0.6));
      m_painter->drawLine(QPointF(receipt::kMargin, y), QPointF(receipt::kMargin + receipt::kContentWidth, y));
    }
    y += 4;
  }

  double textHeight(const QString &text, const QFont &f, double width) const {
    const QFontMetricsF fm(f, m_device);
    // Empty text still takes one line height, so a blank label or value keeps its row.
    if (text.isEmpty()) return fm.height();
    // Measured with word wrap inside the given width on a box tall enough never to clip, so long
    // text adds lines instead of being cut.
    return fm.boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap, text).height();
  }
  double textWidth(const QString &text, const QFont &f) const {
    const QFontMetricsF fm(f, m_device);
    double w = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
    // Width of the widest newline-separated line, rounded up plus one, so a box of this width is
    // not narrower than the text it measured.
    return std::ceil(w) + 1;
  }

  // Draws wrapped text in a box at (x, top); returns its height.
  double drawAt(const QString &sent, const QFont &f, double x, double top, double width, Qt::Alignment align,
                const QColor &color = kInk) const {
    // Names and notes from the back office print in the order they were written.
    const QString text = shown_text::neutralisedLines(sent);
    // The height is measured on the neutralised text, the same text that is painted, so both
    // passes agree.
    const double h = textHeight(text, f, width);
    // Empty text paints nothing but still returns one line height.
    if (m_painter && !text.isEmpty()) {
      m_painter->setFont(f);
      m_painter->setPen(color);
      // AlignTop is added so the text starts at the box top whatever vertical alignment the caller
      // passed.
      m_painter->drawText(QRectF(x, top, width, h), int(align | Qt::AlignTop) | Qt::TextWordWrap, text);
    }
    return h;
  }

  // Full-width text at the current y; y moves down by its wrapped height.
  void text(const QString &t, double size, bool bold, Qt::Alignment align, const QColor &color = kInk) {
    y += drawAt(t, font(size, bold), receipt::kMargin, y, receipt::kContentWidth, align, color);
  }

  // Lines one below the other with `spacing` between them.
  double drawLines(const QString &text, const QFont &f, double x, double top, double width, Qt::Alignment align,
                   double spacing) const {
    double h = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      // Spacing goes only between lines, so n lines add n - 1 gaps: three lines with spacing 2 add
      // 4.
      if (i) h += spacing;
      h += drawAt(lines[i], f, x, top + h, width, align);
    }
    return h;
  }

  // The label at the left edge, the value right-aligned at the right edge, at least 20 apart.
  void row(const QString &label, const QString &value, double size, bool bold = false) {
    const QFont f = font(size, bold);
    // The value keeps its measured width up to half the content width; the label gets the rest
    // less a 20-unit gap. With a content width of 200 and a value 40 wide, the label box is 140
    // wide.
    const double valueWidth = std::min(textWidth(value, f), receipt::kContentWidth / 2);
    const double leftWidth = receipt::kContentWidth - valueWidth - 20;
    const double hl = drawAt(label, f, receipt::kMargin, y, leftWidth, Qt::AlignLeft);
    const double hr = drawAt(value, f, receipt::kMargin + receipt::kContentWidth - valueWidth, y, valueWidth,
                             Qt::AlignRight);
    // The row is as tall as its taller side, so a wrapped label pushes the next row down.
    y += std::max(hl, hr);
  }

  // Detail text at the left (several lines, spacing 2) and an amount right-aligned.
  void detailRow(const QString &detail, const QString &amount, double size) {
    const QFont f = font(size);
    const double valueWidth = std::min(textWidth(amount, f), receipt::kContentWidth / 2);
    const double leftWidth = receipt::kContentWidth - valueWidth - 20;
    // The extra 6.3 under the detail text is the gap after each payment block; the amount column
    // gets none.
    const double hl = drawLines(detail, f, receipt::kMargin, y, leftWidth, Qt::AlignLeft, 2) + 6.3;
    const double hr = drawLines(amount, f, receipt::kMargin + receipt::kContentWidth - valueWidth, y, valueWidth,
                                Qt::AlignRight, 2);
    y += std::max(hl, hr);
  }

  void image(const QImage &img, double boxW, double boxH) {
    if (img.isNull() || img.width() <= 0 || img.height() <= 0) return;
    // Fits the image inside the box keeping its aspect ratio and centres it horizontally: a 400 x
    // 100 logo in a box 50 high scales by at most 0.5. Null or zero-size images add no height.
    const double scale = std::min(boxW / img.width(), boxH / img.height());
    const double w = img.width() * scale, h = img.height() * scale;
    if (m_painter) m_painter->drawImage(QRectF(receipt::kMargin + (receipt::kContentWidth - w) / 2, y, w, h), img);
    y += h;
  }

  QPainter *painter() const { return m_painter; }

private:
  QPainter *m_painter;
  QPaintDevice *m_device;
};

// Runs once to measure and once to paint with the same inputs; every step advances y the same way
// in both, since only Layout looks at the painter.
void layOut(Layout &L, const TotalCartData *cart, const std::optional<PaymentTerminal> &reply,
            const receipt::Context &ctx) {
  using receipt::dollars;
  using receipt::kContentWidth;
  using receipt::kMargin;
  const auto tr = [](const char *key) { return getTranslatedText(QString::fromLatin1(key)); };
  // Date and time come from the cart's creation moment when it is set and valid, else from
  // ctx.now.
  const QDateTime moment = cart && cart->creation && cart->creation->isValid() ? *cart->creation : ctx.now;
  const QString name = cart ? cart->name.value_or(QString()) : QString();
  const receipt::Figures fig = cart ? receipt::figuresOf(*cart) : receipt::Figures();
  const receipt::Payments pay = receipt::paymentsOf(cart, fig, reply);
  const QList<PaymentRow> &rows = pay.rows;
  // A slip of a payment that was declined (no row paid) says so and shows no paid total.
  const bool declined = !fig.isReturn && !pay.anyPaid;

  // Header block, centred.
  L.image(ctx.logo, kContentWidth, 50);
  L.space(2);
  L.text(ctx.firstName + QStringLiteral(" - ") + tr("storeName"), 7, false, Qt::AlignHCenter);
  L.space(4);
  L.text(cart ? cart->company_address_display.value_or(QString()) : QString(), 7, true, Qt::AlignHCenter);
  L.space(3);
  L.text(QStringLiteral(" ") + (cart ? cart->company_address.value_or(QString()) : QString()), 6, false,
         Qt::AlignHCenter);
  L.space(6);
  // A return is headed REFUND whatever was paid; otherwise PAYMENT DECLINED when no row was paid,
  // else the translated paid-receipt text.
  const QString heading = fig.isReturn ? QStringLiteral("REFUND")
                          : declined   ? QStringLiteral("PAYMENT DECLINED")
                                       : tr("paidReceipt");
  L.text(QStringLiteral(" ") + heading + QStringLiteral(" (") + tr("inStore") + QLatin1Char(')'), 9, true,
         Qt::AlignHCenter);
  if (fig.isReturn && cart && cart->returnAgainst) {
    L.space(2);
    L.text(QStringLiteral("Refund of invoice ") + *cart->returnAgainst, 7, false, Qt::AlignHCenter);
  }
  L.space(7);
  // Date at the left, time at the right of one row.
  L.row(formatDate(moment), formatTime(moment), 7);
  L.space(2);
  L.text(tr("transactionBy:") + QLatin1Char(' ') + ctx.firstName, 7, false, Qt::AlignLeft);
  L.divider();

  // Items: two columns 6 : 5. Each line: what was charged for it, its promotion and line discount as such.
  if (cart) {
    const double leftW = kContentWidth * 6 / 11, rightW = kContentWidth - leftW;
    const QFont f7 = Layout::font(7), f7b = Layout::font(7, true), f7s = Layout::font(7, false, true);
    for (int i = 0; i < cart->items.size(); ++i) {
      const ProductItem &item = cart->items[i];
      // fig.lines is indexed alongside cart->items, so figuresOf must give one entry per item in
      // the same order.
      const receipt::LineFigures &lf = fig.lines[i];
      // Both columns start 5 below the item's top and grow separately; the item then takes the
      // height of the taller column.
      double hl = 5, hr = 5;
      const double top = L.y;
      hl += L.drawAt(item.item_name.value_or(QString()), f7b, kMargin, top + hl, leftW, Qt::AlignLeft);
      hl += L.drawAt(QStringLiteral("Category: ") + item.item_group.value_or(QString()), f7, kMargin, top + hl, leftW,
                     Qt::AlignLeft);
      QString measure;
      // Weight takes precedence over volume; an item with neither prints no measure line.
      if (item.weight_per_unit) measure = QStringLiteral("Weight: ") + shortestNumber(*item.weight_per_unit) + QStringLiteral(" g");
      else if (!item.volume.isNull()) measure = QStringLiteral("Volume: ") + item.volume.text();
      if (!measure.isEmpty()) hl += L.drawAt(measure, f7, kMargin, top + hl, leftW, Qt::AlignLeft);
      hl += L.drawAt(QStringLiteral("SKU - ") + item.catalog_sku.value_or(QString()), f7, kMargin, top + hl, leftW,
                     Qt::AlignLeft);
      // A non-finite quantity prints as "0".
      const QString qty = std::isfinite(item.qty) ? QString::number(item.qty, 'g', QLocale::FloatingPointShortest)
                                                  : QStringLiteral("0");
      hl += L.drawAt(qty + QStringLiteral(" @ ") + dollars(lf.unitPrice), f7, kMargin, top + hl, leftW, Qt::AlignLeft);
      // Promotion and line discount print as negative amounts in red, each only when nonzero.
      if (lf.promotion != 0)
        hl += L.drawAt(QStringLiteral("Promotion: ") + dollars(-lf.promotion), f7, kMargin, top + hl, leftW,
                       Qt::AlignLeft, kRed);
      if (lf.lineDiscount != 0)
        hl += L.drawAt(QStringLiteral("Product Discount: ") + dollars(-lf.lineDiscount), f7, kMargin, top + hl, leftW,
                       Qt::AlignLeft, kRed);
      hl += 6.3;
      const double rx = kMargin + leftW;
      hr += L.drawAt(dollars(lf.charged), f7, rx, top + hr, rightW, Qt::AlignRight);
      // The struck-through list total appears only on a sale whose list total exceeds what was
      // charged.
      if (!fig.isReturn && lf.listTotal > lf.charged)
        hr += L.drawAt(dollars(lf.listTotal), f7s, rx, top + hr, rightW, Qt::AlignRight);
      L.y = top + std::max(hl, hr);
    }
  }
  L.divider();

  // Amount rows, in the order they add up: the lines less the included cart discount are the Sub Total;
  // Sub Total + tax + deposit - a reward (+ the card tips) is the Total. Redeemed points are a payment, shown
  // for itself.
  const QString notes = cart ? cart->discountNotes : QString();
  L.row(tr("subTotal"), dollars(fig.subTotal), 7);
  if (fig.discount != 0)
    L.row(tr("discount") + (notes.isEmpty() ? QString() : QStringLiteral(" (") + notes + QLatin1Char(')')) +
              QStringLiteral(" (Included)"),
          dollars(-fig.discount), 7);
  // A non-negative tax or deposit gets a "+" prefix; a negative one gets none.
  L.row(tr("totalTax"), dollars(fig.tax, fig.tax < 0 ? QString() : QStringLiteral("+")), 7);
  L.row(tr("deposit"), dollars(fig.deposit, fig.deposit < 0 ? QString() : QStringLiteral("+")), 7);
  if (fig.reward != 0) L.row(QStringLiteral("Reward Discount"), dollars(-fig.reward), 7);

  if (pay.tip != 0) L.row(tr("tip"), dollars(pay.tip), 7);
  L.space(2);
  // The redeemed-points row prints even when the amount is zero.
  L.row(tr("redeemPoints"), dollars(pay.redeemed), 7);
  L.space(2);
  L.row(tr("promotions"), fig.promotionsApplied ? tr("applied") : tr("notApplied"), 7);
  L.divider();
  // A declined slip shows the grand total as due; otherwise the paid total, plus the booked amount
  // when paymentsOf gives one.
  if (declined) {
    L.row(QStringLiteral("Amount due (not paid)"), dollars(fig.grand), 7);
  } else {
    // The Total with the tips the card replies carry: what was charged. A return's is what was paid back; what
    // its invoice booked, when another amount, is named on a row of its own.
    L.row(fig.isReturn ? QStringLiteral("Total refunded") : QStringLiteral("Total"), dollars(pay.total), 7);
    if (pay.booked) L.row(QStringLiteral("Booked by the back office"), dollars(*pay.booked), 7);
  }
  L.divider();

  // Payment section: the header lines, then one block per row.
  for (const PaymentRow &r : rows) {
    // On a return every row is labelled Refund or OF Refund by whether it has a mode; sale rows
    // take their label from receiptType.
    const QString type = fig.isReturn ? (r.mode.isEmpty() ? QStringLiteral("Refund") : QStringLiteral("OF Refund"))
                                      : receiptType(r, reply);
    L.text(tr("paymentMethod") + QLatin1Char(' ') + type, 8, true, Qt::AlignLeft);
  }
  L.space(2);
  // Details follow in the same row order as the headings above.
  for (const PaymentRow &r : rows) {
    if (fig.isReturn) {
      // Money paid back, printed as a refund (negative).
      const QString detail = r.card && (!r.stored.isEmpty() || reply) ? cardText(rowFacts(r, reply), true, r.mode)
                                                                      : (r.mode.isEmpty() ? QStringLiteral("Refund") : r.mode);
      L.detailRow(detail, QStringLiteral("CAD ") + dollars(-r.amount), 6);
    } else if (r.paid) {
      // What the row charged, its card's tip included.
      const QString detail = r.card ? cardText(rowFacts(r, reply), true, r.mode) : paymentDetails(r.mode, r.timeText);
      L.detailRow(detail, QStringLiteral("CAD ") + dollars(r.amount), 6);
    } else {
      L.space(5);
      // The error code comes from the live reply's command result and is the same for every unpaid
      // row.
      const QString code =
          reply && reply->data && reply->data->cmdResult ? reply->data->cmdResult->errorCode.value_or(QString()) : QString();
      L.text(tr("paymentDeclined") + QLatin1Char(' ') + code, 6, false, Qt::AlignRight);
      L.space(5);
      // The card that was declined, and nothing shown as paid.
      if (reply && reply->data && reply->data->merchantData && reply->data->merchantData->host &&
          reply->data->merchantData->payment)
        L.detailRow(cardText(factsFromLive(*reply), false), QStringLiteral("Not charged"), 6);
    }
  }

  L.text(QStringLiteral("*****") + tr("customerCopy") + QStringLiteral("*****"), 8, false, Qt::AlignHCenter);
  L.divider();

  // Only a named invoice gets the barcode and the return policy; an unnamed cart gets one blank
  // line instead.
  if (!name.isEmpty()) {
    L.space(5);
    // paintBarcode returns its height in both passes; when encoding fails it throws, and
    // buildInvoicePdf turns that into an empty result with an error text.
    L.y += receipt::paintBarcode(L.painter(), name, kMargin, L.y, kContentWidth);
    L.space(5);
    L.divider();
    L.space(5);
    L.text(tr("allSalesAreFinalNoRefundsOrExchanges"), 6, false, Qt::AlignHCenter);
    L.space(5);
    L.text(ctx.storeName + QStringLiteral(" Return Policy"), 6, true, Qt::AlignLeft);
    L.space(5);
    L.text(QStringLiteral("At ") + ctx.storeName + QStringLiteral(", a return is accepted on these conditions:"), 6,
           false, Qt::AlignLeft);
    L.space(5);
    // Each policy line becomes its own bulleted paragraph wrapped to the content width.
    for (const QString &line : ctx.policy) L.text(QStringLiteral("\u2022 ") + line, 6, false, Qt::AlignLeft);
  } else {
    L.text(QString(), 6, false, Qt::AlignLeft);
  }
  L.space(10);
  // The small mark is fitted into a 50 by 30 box, centred.
  L.image(ctx.mark, 50, 30);
  L.text(tr("poweredBy") + QLatin1Char(' ') + ctx.appName, 6, false, Qt::AlignHCenter);
}

// Process-wide cache keyed by the logo URL text; only successfully decoded network logos go into
// it.
QHash<QString, QImage> &logoCache() {
  static QHash<QString, QImage> cache;
  return cache;
}

// Logo requests go through the client that NetworkHttp::separateClient returns.
QNetworkAccessManager &logoNetwork() { return *NetworkHttp::separateClient(); }

// Loaded from the assets on each call; a null image here makes generateInvoicePDF fail.
QImage builtInLogo() { return QImage(assetFile(QStringLiteral("assets/images/png/Veltora_Recipt_logo.png"))); }

} // namespace

namespace receipt {

bool loadReceiptFonts() {
  // Registration runs once per process; its result, a failure included, is returned to every later
  // call without retrying.
  static const bool loaded = [] {
    bool ok = true;
    // Both files are tried even when the first one fails; any failure makes the result false.
    for (const char *file : {"assets/fonts/liberation/LiberationSans-Regular.ttf",
                             "assets/fonts/liberation/LiberationSans-Bold.ttf"}) {
      if (QFontDatabase::addApplicationFont(assetFile(QString::fromLatin1(file))) < 0) {
        qCWarning(lcReceipt) << "Cannot load the receipt font" << file;
        ok = false;
      }
    }
    return ok;
  }();
  return loaded;
}

double paintBarcode(QPainter *painter, const QString &data, double x, double y, double width) {
  zint_symbol *symbol = ZBarcode_Create();
  if (!symbol) throw std::runtime_error("the barcode generator is not available");
  struct Free {
    zint_symbol *s;
    ~Free() { ZBarcode_Delete(s); }
  } guard{symbol};
  // Data containing an underscore is encoded as Code 128, anything else as Code 93.
  symbol->symbology = data.contains(QLatin1Char('_')) ? BARCODE_CODE128 : BARCODE_CODE93;
  symbol->whitespace_width = 10; // quiet zones, in modules
  symbol->show_hrt = 1;
  const QByteArray bytes = data.toUtf8();
  // Encodes into zint's vector form, rectangles and text placed in symbol units, which are scaled
  // below.
  const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                   int(bytes.size()), 0);
  // Warnings below ZINT_ERROR are accepted; an error, a missing vector or a zero width throws with
  // zint's error text.
  if (rc >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0)
    throw std::runtime_error(std::string("barcode: ") + symbol->errtxt);
  // The whole symbol, quiet zones included, is scaled to the given width and the height follows: a
  // vector 100 wide drawn 200 wide doubles every coordinate.
  const double scale = width / symbol->vector->width;
  const double height = symbol->vector->height * scale;
  // Without a painter only the height is returned, for the measuring pass.
  if (!painter) return height;
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->setBrush(pureBlack());
  for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
    painter->drawRect(QRectF(x + r->x * scale, y + r->y * scale, r->width * scale, r->height * scale));
  for (const zint_vector_string *s = symbol->vector->strings; s; s = s->next) {
    QFont f(kFontFamily);
    // Text size follows the bar scale, reduced to 0.8 of it and never below 1 point.
    f.setPointSizeF(std::max(1.0, s->fsize * scale * 0.8));
    f.setHintingPreference(QFont::PreferNoHinting);
    painter->setFont(f);
    painter->setPen(pureBlack());
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length);
    const double w = QFontMetricsF(f, painter->device()).horizontalAdvance(text);
    double left = x + s->x * scale;
    // halign 0 centres the text on its x, 2 ends it at x, any other value starts it at x; the
    // scaled y is the baseline.
    if (s->halign == 0) left -= w / 2;
    else if (s->halign == 2) left -= w;
    painter->drawText(QPointF(left, y + s->y * scale), text);
  }
  // Restores the pen, brush and font set above, so later drawing is not affected.
  painter->restore();
  return height;
}

// Failure gives an empty array and puts the message in error when it is given; pageSize receives
// the final page size only on success.
QByteArray buildInvoicePdf(const TotalCartData *cart, const std::optional<PaymentTerminal> &reply,
                           const Context &context, QString *error, QSizeF *pageSize) {
  try {
    if (!loadReceiptFonts()) throw std::runtime_error("the receipt fonts cannot be loaded");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one device unit is one point, the unit of the page size and of every
    // layout coordinate.
    writer.setResolution(72);
    writer.setCreator(context.appName);
    writer.setTitle(cart ? cart->name.value_or(QString()) : QString());

    // Measuring pass: no painter, metrics from the writer, only y is computed.
    Layout measure(nullptr, &writer);
    layOut(measure, cart, reply, context);
    // Page height is the end of the content plus the bottom margin, rounded up: a content end at
    // 812.4 with a margin of 10 gives 823.
    const double height = std::ceil(measure.y + kMargin);

    // ExactMatch keeps the custom size instead of snapping to a standard paper size.
    const QPageSize size(QSizeF(kPageWidth, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // The page layout has to be set before painting begins, which is why the measuring pass comes
    // first.
    if (!writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point)))
      throw std::runtime_error("the page format is refused");
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("the PDF cannot be started");
    painter.setRenderHint(QPainter::Antialiasing);
    Layout paint(&painter, &writer);
    layOut(paint, cart, reply, context);
    if (!painter.end()) throw std::runtime_error("the PDF cannot be finished");
    if (pageSize) *pageSize = QSizeF(kPageWidth, height);
    return buffer.data();
  } catch (const std::exception &e) {
    if (error) *error = QString::fromUtf8(e.what());
    return QByteArray();
  }
}

} // namespace receipt

// English month name and zero-padded day, shown in the store's time zone.
QString formatDate(const QDateTime &moment) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(moment.toTimeZone(storeTimeZone()), QStringLiteral("MMMM dd, yyyy"));
}

// A 12-hour clock with AM/PM, because the format has AP, shown in the store's time zone.
QString formatTime(const QDateTime &moment) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(moment.toTimeZone(storeTimeZone()), QStringLiteral("hh:mm AP"));
}

// Lookup order: the current language, then "en", then the key itself, so a missing translation
// prints its key.
QString getTranslatedText(const QString &key) {
  const AppTranslations::Table tables = AppTranslations::keys();
  const QString language = AppTranslations::currentLanguage();
  const auto own = tables.constFind(language);
  if (own != tables.constEnd() && own->contains(key)) return own->value(key);
  const auto english = tables.constFind(QStringLiteral("en"));
  if (english != tables.constEnd() && english->contains(key)) return english->value(key);
  return key;
}

bool isCardPayment(const QString &mode) {
  static const QStringList cards = {
      QStringLiteral("card"), QStringLiteral("creditcard"),      QStringLiteral("mastercard"), QStringLiteral("debitcard"),
      QStringLiteral("debit"), QStringLiteral("visa"),           QStringLiteral("amex"),       QStringLiteral("americanexpress"),
      QStringLiteral("discover"), QStringLiteral("dinersclub"), QStringLiteral("jcb")};
  // Compares the normalised mode: "Credit Card" and "credit card" both match, while "Gift Card"
  // (giftcard) is not in the list.
  return cards.contains(modeKey(mode));
}

QStringList getReturnPolicy() {
  try {
    // Each line of the setting becomes one bullet; a setting with no value, or a lookup that
    // throws, falls back to the built-in list below.
    if (const std::optional<QString> policy = receipt_settings::refundPolicy()) return policy->split(QLatin1Char('\n'));
  } catch (const std::exception &e) {
    qCWarning(lcReceipt) << "Error fetching return policy:" << e.what();
  }
  return {QStringLiteral("Unopened products in their original condition may be returned within 14 days of purchase "
                         "with the original receipt for a refund or exchange."),
          QStringLiteral("Defective or spoiled products (e.g., corked wine) may be exchanged for a replacement or store "
                         "credit, subject to staff evaluation."),
          QStringLiteral("Non-Alcoholic Wine is final sale and cannot be returned or exchanged."),
          QStringLiteral("Clearance items and special orders are also final sale and not eligible for return.")};
}

// After clearing, the next getInvoiceLogo fetches the logo again.
void clearInvoiceLogoCache() { logoCache().clear(); }

// Yields the fetched logo, a cached one or the built-in one; the result is null only when the
// built-in asset cannot be loaded.
QCoro::Task<QImage> getInvoiceLogo() {
  QString address;
  try {
    // A failure to read the setting is logged and treated as no address.
    address = receipt_settings::logoAddress().trimmed();
  } catch (const std::exception &e) {
    qCWarning(lcReceipt) << "Error loading invoice logo:" << e.what();
  }
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Only absolute http or https addresses with a host and a path starting with "/" are fetched; an
  // address with a host but no path, or with another scheme, falls back to the built-in logo.
  const bool fetchable = !address.isEmpty() && url.isValid() && !url.host().isEmpty() &&
                         (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                         url.path().startsWith(QLatin1Char('/'));
  if (!fetchable) co_return builtInLogo();
  const QString key = url.toString();
  // A cache hit returns without any network request.
  if (const auto hit = logoCache().constFind(key); hit != logoCache().constEnd()) co_return *hit;

  QNetworkRequest request(url);
  // Redirects are followed only within the same origin, and the transfer timeout ends a download
  // that stalls.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(kLogoTimeoutMs);
  const HeldReply reply(logoNetwork().get(request));
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [r = reply.get()] {
    // An announced length over the limit aborts the request before the body arrives.
    if (r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kLogoMaxBytes) r->abort();
  });
  // Also aborts once the received bytes pass the limit, which covers a body with no length header
  // or with too small a stated length.
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received, qint64) {
    if (received > kLogoMaxBytes) r->abort();
  });
  // Resumes when the reply has finished, including after an abort or a timeout.
  co_await ReplyEnded{reply.get()};
  QImage image;
  if (reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reading one byte more than the limit lets an oversized body be caught by its size.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(kLogoMaxBytes + 1) : QByteArray();
    if (reply->error() != QNetworkReply::NoError)
      qCWarning(lcReceipt) << "Error fetching network logo:" << reply->errorString();
    else if (status != 200 || body.isEmpty() || body.size() > kLogoMaxBytes || !image.loadFromData(body))
      qCWarning(lcReceipt) << "Error fetching network logo: status" << status << "with" << body.size()
                           << "bytes that are not an image of at most 2 MB";
  }
  // Any failure yields the built-in logo, which is not cached, so a failing address is tried again
  // on the next call.
  if (image.isNull()) co_return builtInLogo();
  logoCache().insert(key, image);
  co_return image;
}

QCoro::Task<QByteArray> generateInvoicePDF(std::shared_ptr<const TotalCartData> cart,
                                           std::optional<PaymentTerminal> reply) {
  // Resolves to empty bytes on any failure after logging it; the shared pointer keeps the cart
  // alive across the logo await.
  const QString name = cart ? cart->name.value_or(QString()) : QString();
  qCInfo(lcReceipt) << "----------";
  qCInfo(lcReceipt).noquote() << "from pdf print invoice number " + shown_text::logged(name);
  try {
    receipt::Context ctx;
    ctx.now = QDateTime::currentDateTime();
    // Suspends here while the logo is fetched or taken from the cache.
    ctx.logo = co_await getInvoiceLogo();
    if (ctx.logo.isNull()) throw std::runtime_error("the built-in receipt logo cannot be loaded");
    ctx.policy = getReturnPolicy();
    ctx.mark = QImage(assetFile(QStringLiteral("assets/images/png/Short_logo_Receipt.png")));
    if (ctx.mark.isNull()) throw std::runtime_error("the receipt mark cannot be loaded");
    ctx.firstName = getSessionText(session_keys::fname);
    ctx.appName = getAppName();
    ctx.storeName = getStoreName();
    QString error;
    // The cart may be null; the slip is then laid out without cart details or barcode.
    QByteArray pdf = receipt::buildInvoicePdf(cart.get(), reply, ctx, &error);
    if (pdf.isEmpty()) throw std::runtime_error(error.toStdString());
    co_return pdf;
  } catch (const std::exception &e) {
    qCWarning(lcReceipt).noquote() << "ERROR IN Generating invoice pdf, error: " + QString::fromUtf8(e.what());
  }
  co_return QByteArray();
}

namespace {

// Prints the bytes on a CUPS printer `copies` times with the page's own media size; messages in the bar.
QCoro::Task<void> printChosen(QByteArray pdf, QString printer, int copies, QString title) {
  // Reads the width and height of the first MediaBox starting at 0 0 from the PDF text; both are 0
  // when no such box is found, and they are passed on to printPdfAsync.
  static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
  const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
  const double w = m.hasMatch() ? m.captured(1).toDouble() : 0.0, h = m.hasMatch() ? m.captured(2).toDouble() : 0.0;
  // The shared pointer keeps the temporary file, and so its path, alive across the awaits below;
  // QTemporaryFile removes the file when destroyed.
  auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/receipt_XXXXXX.pdf"));
  const auto say = [](const QString &text, Notifier::MessageColor color) {
    if (Notifier *n = Notifier::instance()) n->showMessage(text, color, 3000);
  };
  if (!file->open() || file->write(pdf) != pdf.size() || !file->flush()) {
    say(QStringLiteral("Failed to print: the receipt cannot be written to a temporary file"), Notifier::MessageColor::Error);
    co_return;
  }
  const QString path = file->fileName();
  printer_utils::PrintOutcome out;
  // At least one copy is sent; a failed copy stops the rest, so out holds the first failure or the
  // last success.
  for (int i = 0; i < std::max(1, copies) && (i == 0 || out.ok()); ++i) {
    QCoro::Task<printer_utils::PrintOutcome> submitting = printer_utils::printPdfAsync(printer, path, title, w, h);
    out = co_await std::move(submitting);
  }
  // Drops the temporary file once every copy has been submitted.
  file.reset();
  // A print that succeeded with a warning shows the warning in the error colour.
  if (out.ok() && !out.warning.isEmpty()) say(out.warning, Notifier::MessageColor::Error);
  else if (out.ok()) say(QStringLiteral("Printing initiated successfully."), Notifier::MessageColor::Success);
  else {
    qCWarning(lcReceipt) << "Printing failed." << out.error;
    say(QStringLiteral("Printing failed."), Notifier::MessageColor::Error);
  }
}

} // namespace

void downloadPdf(const QByteArray &pdf, QWidget *parent, const QString &title) {
  // The printer is heap-allocated and deleted when the dialog, which deletes itself on close, is
  // destroyed.
  auto *printer = new QPrinter(QPrinter::HighResolution);
  auto *dialog = new QPrintDialog(printer, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Print receipt"));
  QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
  // Default job title: "receipt_" followed by the current local time down to milliseconds.
  const QString jobTitle =
      title.isEmpty() ? QStringLiteral("receipt_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"))
                      : title;
  // The PDF bytes and title are captured by value, so the handler keeps its own copy after
  // downloadPdf returns.
  QObject::connect(dialog, qOverload<QPrinter *>(&QPrintDialog::accepted), dialog, [pdf, jobTitle](QPrinter *chosen) {
    // When the user chose an output file, the bytes are written to it as they are, committed by
    // QSaveFile only when every write succeeded; nothing goes to a printer then.
    if (!chosen->outputFileName().isEmpty()) {
      QSaveFile out(chosen->outputFileName());
      if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit()) {
        if (Notifier *n = Notifier::instance())
          n->showMessage(QStringLiteral("Failed to print: ") + out.errorString(), Notifier::MessageColor::Error, 3000);
      }
      return;
    }
    // Otherwise printing runs as a background task with the chosen printer name and copy count.
    startTask(printChosen(pdf, chosen->printerName(), chosen->copyCount(), jobTitle), "receipt print dialog");
  });
  // open() shows the dialog window-modal and returns at once; the work happens in the accepted
  // handler.
  dialog->open();
}
