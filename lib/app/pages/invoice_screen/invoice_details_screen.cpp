/*
 * Shows one invoice: a back link, then a loading or failure message, or once InvoiceDetailsState
 * has loaded, a scrolling page with the heading, a lines table, payments, totals, and print and
 * refund buttons. The constructor makes the state (seeded with an invoice already shown, if given)
 * and defers its load to the event loop. loaded and loadFailed each rebuild the body and re-emit
 * the signal; unavailable goes back. rebuild() throws away the body and every pointer into it,
 * then builds anew from the state's status. InvoiceLinesTable holds the table's rows as strings,
 * and fitLineColumns() resizes the columns whenever the table's viewport resizes.
 */
#include "app/pages/invoice_screen/invoice_details_screen.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "core/task.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Taken once, during static initialisation, from the palette functions; every label and cell below
// uses these stored values.
const QRgb invDetailKText = inkText().rgba();
const QRgb invDetailKShade = softFill().rgba();
// Row height in pixels; buildLinesTable() sizes the table for at most invDetailKVisibleLines such
// rows.
constexpr int invDetailKLineHeight = 56;
constexpr int invDetailKVisibleLines = 5;
// The product column never gets narrower than this; below it the lines table scrolls sideways.
constexpr int invDetailKMinProductWidth = 240;
// Room between a column's widest text and the next column.
constexpr int invDetailKColumnGap = 16;
// A line's row holds two lines of text: a name too long for its column goes on to the second.
constexpr int invDetailKTextLines = 2;

// Cells whose text wraps at word breaks onto the row's next line instead of being cut (the Name/ID column).
class InvDetailWrappingCells : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  // Adding WrapText here wraps this column's cells even though the table as a whole has word wrap
  // turned off.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
  }
};

// The narrowest width (from `least`) at which each of `texts` takes at most invDetailKTextLines lines.
int invDetailWrappedWidth(const QFontMetrics &fm, const QStringList &texts, int least) {
  // The height of invDetailKTextLines lines of text in this font, measured in a rect large enough
  // never to wrap.
  const int linesHigh =
      fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, QStringList(invDetailKTextLines, QStringLiteral("A")).join('\n')).height();
  int width = least;
  for (const QString &text : texts) {
    const int whole = fm.horizontalAdvance(text);
    // The starting guess is the one-line width split over two lines, rounded up: a text 301 pixels
    // wide starts at 151, and never below the width already found.
    int w = std::max(width, (whole + invDetailKTextLines - 1) / invDetailKTextLines);
    while (w < whole && fm.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, text).height() > linesHigh) w += 4;
    // Never wider than the text on one line; the result is the widest such width over all texts.
    width = std::max(width, std::min(w, whole));
  }
  return width;
}

// Plain text, the app font at the given size and weight, and the ink colour set through the
// palette rather than a stylesheet.
QLabel *invDetailTextLabel(const QString &text, int px, int weight, QWidget *parent = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(appFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(invDetailKText));
  l->setPalette(p);
  return l;
}

// "$ " followed by the amount from money::round2DisplayFixed.
QString invDetailDollars(double amount) { return QStringLiteral("$ ") + money::round2DisplayFixed(amount); }
} // namespace

// Builds "label : value" as rich text with the value in bold. The value is neutralised and then
// HTML-escaped, so it shows literally; an empty value leaves just "label : ".
QLabel *RichTextWrapper(const QString &label, const QString &value, QWidget *parent) {
  QString html = label.toHtmlEscaped() + QStringLiteral(" : ");
  if (!value.isEmpty()) html += QStringLiteral("<b>") + shown_text::neutralised(value).toHtmlEscaped() + QStringLiteral("</b>");
  auto *l = new QLabel(parent);
  l->setTextFormat(Qt::RichText);
  l->setText(html);
  l->setFont(appFont(16, 400));
  // NoTextInteraction keeps the rich text from being selected or following links.
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(invDetailKText));
  l->setPalette(p);
  return l;
}

// ---- lines table ----------------------------------------------------------------------------------------

InvoiceLinesTable::InvoiceLinesTable(QObject *parent) : QAbstractTableModel(parent) {}

// Resets the whole model: the headers become seven columns, or eight with "Qty Refunded". Each
// row's cells must follow the same order; invDetailLines() builds them that way.
void InvoiceLinesTable::setLines(bool refundedColumn, QVector<QStringList> rows) {
  beginResetModel();
  m_refundedColumn = refundedColumn;
  m_headers = QStringList{QStringLiteral("Product Details"), QStringLiteral("Name/ID"), QStringLiteral("SKU"),
                          QStringLiteral("Quantity")};
  if (m_refundedColumn) m_headers << QStringLiteral("Qty Refunded");
  m_headers << QStringLiteral("Item Scanned") << QStringLiteral("Price") << QStringLiteral("Total Price");
  m_rows = std::move(rows);
  endResetModel();
}

namespace {
// The lines table's rows of an invoice: one per line.
QVector<QStringList> invDetailLines(const ShownInvoice &invoice, bool refundedColumn) {
  // The first cell puts the display name and the item group on two lines; the refunded quantity is
  // included only when the column is, so the cells stay aligned with the headers.
  QVector<QStringList> rows;
  for (const ShownInvoiceLine &line : invoice.lines) {
    QStringList cells{shown_text::neutralised(line.shownName()) + QLatin1Char('\n') + shown_text::neutralised(line.itemGroup),
                      shown_text::neutralised(line.name.value_or(QString())), line.catalogSku,
                      line.qtyText};
    if (refundedColumn) cells << line.refundedQtyText;
    cells << (line.itemScanned.value_or(false) ? QStringLiteral("Yes") : QStringLiteral("No")) << line.baseAmountText
          << line.amountText;
    rows.append(cells);
  }
  return rows;
}
} // namespace

QList<int> InvoiceLinesTable::widths() const {
  QList<int> w;
  // First column 500, every other 130: the starting widths, and for columns after the second, the
  // most fitLineColumns() gives them.
  for (int i = 0; i < m_headers.size(); ++i) w << (i == 0 ? 500 : 130);
  return w;
}

// A flat table: only the invalid root index has rows.
int InvoiceLinesTable::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int InvoiceLinesTable::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_headers.size()); }

QVariant InvoiceLinesTable::data(const QModelIndex &index, int role) const {
  // An index past the stored rows gives no data at all.
  if (!index.isValid() || index.row() >= m_rows.size()) return QVariant();
  // Even rows are shaded and odd rows white, so rows alternate.
  if (role == Qt::BackgroundRole) return index.row() % 2 == 0 ? QColor::fromRgba(invDetailKShade) : pureWhite();
  if (role == Qt::ForegroundRole) return QColor::fromRgba(invDetailKText);
  // The tooltip returns the same text as the cell, so a cut-off value can still be read whole.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
  const QStringList &cells = m_rows[index.row()];
  // A row with fewer cells than headers shows empty cells at its end.
  return index.column() < cells.size() ? cells[index.column()] : QVariant();
}

QVariant InvoiceLinesTable::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal headers get data; the vertical header is hidden in buildLinesTable().
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::DisplayRole) return section >= 0 && section < m_headers.size() ? m_headers[section] : QVariant();
  if (role == Qt::ForegroundRole) return QColor::fromRgba(invDetailKText);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return QVariant();
}

// ---- screen ---------------------------------------------------------------------------------------------

InvoiceDetailsScreen::InvoiceDetailsScreen(std::function<void()> onBack, std::function<void(const QString &)> onRefund,
                                           QString invoiceName, QWidget *parent, const ShownInvoice *shownBefore)
    : QWidget(parent), m_onBack(std::move(onBack)), m_onRefund(std::move(onRefund)), m_name(std::move(invoiceName)) {
  setObjectName(QStringLiteral("InvoiceDetailsScreen"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(24, 12, 24, 12);
  m_column->setSpacing(8);

  auto *back = new QToolButton(this);
  back->setObjectName(QStringLiteral("backToInvoiceList"));
  back->setText(QStringLiteral("Invoice List"));
  back->setIcon(QIcon(assetFile(QStringLiteral("assets/icons/svg/backbutton.svg"))));
  back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  back->setAutoRaise(true);
  back->setCursor(Qt::PointingHandCursor);
  back->setFont(appFont(16, 600));
  back->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @inkText; border: none; background: transparent; }")));
  connect(back, &QToolButton::clicked, this, [this] {
    if (m_onBack) m_onBack();
  });
  m_back = back;
  m_column->addWidget(back, 0, Qt::AlignLeft);

  // The state is a child of this screen. It gets a copy of shownBefore, when given, as its
  // starting invoice.
  m_visit = new InvoiceDetailsState(m_name, shownBefore ? std::optional<ShownInvoice>(*shownBefore) : std::nullopt, this);
  connect(m_visit, &InvoiceDetailsState::loaded, this, [this] {
    rebuild();
    Q_EMIT loaded();
  });
  connect(m_visit, &InvoiceDetailsState::loadFailed, this, [this] {
    rebuild();
    Q_EMIT loadFailed();
  });
  connect(m_visit, &InvoiceDetailsState::unavailable, this, [this] {
    if (m_onBack) m_onBack();
  });
  // The first build shows whatever status the state starts in, before any load has run.
  rebuild();
  // The load starts after the constructor returns, once the signal connections are in place. The
  // QPointer skips it if the state is gone by then, and the timer's context cancels it if the
  // screen is.
  QPointer<InvoiceDetailsState> visit(m_visit);
  QTimer::singleShot(0, this, [visit] {
    if (visit) startTask(visit->load(), "invoice details");
  });
  if (SwitchController *s = switchController()) s->turnSwitchOn();
}

InvoiceDetailsScreen::~InvoiceDetailsScreen() = default;

bool InvoiceDetailsScreen::isLoaded() const { return m_visit->status() == InvoiceDetailsState::Status::Shown; }

bool InvoiceDetailsScreen::hasFailed() const { return m_visit->status() == InvoiceDetailsState::Status::Failed; }

const ShownInvoice *InvoiceDetailsScreen::shownInvoice() const {
  // Points into the state's stored invoice; it stays null until the status is Shown.
  return isLoaded() && m_visit->invoice() ? &*m_visit->invoice() : nullptr;
}

bool InvoiceDetailsScreen::allLinesRefunded() const { return m_visit->allLinesRefunded(); }

bool InvoiceDetailsScreen::rewardRedeemed() const { return m_visit->rewardRedeemed(); }

void InvoiceDetailsScreen::onRefundTapped() {
  // The refund opens in place of these details (the Invoice page shows it).
  if (m_visit->approveRefund() && m_onRefund) m_onRefund(m_name);
}

QList<QAbstractButton *> InvoiceDetailsScreen::printButtons() const { return m_printButtons; }

// The labels hold HTML, so each is run through a QTextDocument to give plain text such as
// "Customer : Guest".
QStringList InvoiceDetailsScreen::labelledTexts() const {
  QStringList out;
  for (QLabel *l : m_labelled) {
    QTextDocument doc;
    doc.setHtml(l->text());
    out << doc.toPlainText();
  }
  return out;
}

QStringList InvoiceDetailsScreen::paymentTexts() const {
  QStringList out;
  // Each payment line becomes its two label texts joined by '|'.
  for (const auto &[left, right] : m_paymentLines) out << left->text() + QLatin1Char('|') + right->text();
  return out;
}

QString InvoiceDetailsScreen::totalText(const QString &label) const {
  // Returns the value of the first total whose label matches exactly, e.g. "Final Total:" with its
  // colon; an unknown label gives an empty string.
  for (const auto &[l, v] : m_totals)
    if (l->text() == label) return v->text();
  return QString();
}

void InvoiceDetailsScreen::dataChange() {
  // Needs both a model and an invoice. A refund invoice gets no Qty Refunded column.
  if (m_linesModel && m_visit->invoice()) {
    const bool refundedColumn = !m_visit->invoice()->isRefund();
    m_linesModel->setLines(refundedColumn, invDetailLines(*m_visit->invoice(), refundedColumn));
  }
}

bool InvoiceDetailsScreen::eventFilter(QObject *watched, QEvent *event) {
  // The filter is installed on the viewport in buildInvoice(), so each viewport resize refits the
  // columns.
  if (m_lines && watched == m_lines->viewport() && event->type() == QEvent::Resize) fitLineColumns();
  return QWidget::eventFilter(watched, event);
}

// Fits the lines table to its width: each column after the second takes what its header and cells need and a
// gap, at most its own width. The Name/ID column shows each name whole: on one line when the product column keeps
// the room its own texts need, else on the row's two lines (no narrower than that takes). The product column
// takes the rest, never less than invDetailKMinProductWidth. A table still too narrow for that scrolls sideways.
void InvoiceDetailsScreen::fitLineColumns() {
  if (!m_lines || !m_linesModel) return;
  QHeaderView *header = m_lines->horizontalHeader();
  const QList<int> widths = m_linesModel->widths();
  if (widths.size() < 2) return;
  // The cast reaches QAbstractItemView's public sizeHintForColumn(), which QTableView redeclares
  // as protected.
  auto *view = static_cast<QAbstractItemView *>(m_lines);
  const auto needed = [&](int column) {
    // A column needs the larger of its header's hint and its widest cell, plus the gap.
    return std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column)) + invDetailKColumnGap;
  };
  int others = 0;
  // Columns from the third on take what they need, capped at their widths() entry: needing 90
  // gives 90, needing 170 gives 130.
  for (int i = 2; i < widths.size(); ++i) {
    const int width = std::min(widths[i], needed(i));
    if (header->sectionSize(i) != width) header->resizeSection(i, width);
    others += width;
  }
  // The width left for the product and Name/ID columns; it can be small or negative in a narrow
  // table.
  const int room = m_lines->viewport()->width() - others;
  int names = needed(1);
  // For example, with a 1000-pixel viewport, others 600 and so room 400: names needs 200, and the
  // product column needs max(240, 150) = 240. Since 440 is over 400, Name/ID wraps: with a wrapped
  // width of 136 it gets min(200, max(136, hint, 160)) = 160.
  if (names + std::max(invDetailKMinProductWidth, needed(0)) > room) {
    QStringList texts;
    // The Name/ID texts, read back through the model, are what the wrapped width is measured on.
    for (int r = 0; r < m_linesModel->rowCount(); ++r) texts << m_linesModel->index(r, 1).data().toString();
    const int wrapped = invDetailWrappedWidth(m_lines->fontMetrics(), texts, 0) + invDetailKColumnGap;
    names = std::min(names, std::max({wrapped, header->sectionSizeHint(1), room - std::max(invDetailKMinProductWidth, needed(0))}));
  }
  if (header->sectionSize(1) != names) header->resizeSection(1, names);
  // The product column takes what is left, but never under 240; when less is left, the columns
  // overrun the viewport and the table scrolls sideways.
  const int product = std::max(invDetailKMinProductWidth, room - names);
  if (header->sectionSize(0) != product) header->resizeSection(0, product);
}

void InvoiceDetailsScreen::rebuild() {
  // The old body leaves the layout and is hidden at once; deleteLater defers its deletion to the
  // event loop.
  if (m_body) {
    m_column->removeWidget(m_body);
    m_body->hide();
    m_body->deleteLater();
  }
  // Every pointer into the old body is cleared, so the accessors and dataChange() never reach
  // widgets about to be deleted; the lines model is a child of the old content and goes with it.
  m_state = nullptr;
  m_cause = nullptr;
  m_title = nullptr;
  m_refund = nullptr;
  m_unfinished = nullptr;
  m_printButtons.clear();
  m_lines = nullptr;
  m_linesModel = nullptr;
  m_labelled.clear();
  m_paymentLines.clear();
  m_totals.clear();

  // Failed shows the message with its cause, not yet loaded shows the loading text, and Shown
  // builds the invoice page.
  const bool failed = hasFailed();
  if (failed || !isLoaded()) {
    m_state = invDetailTextLabel(failed ? QStringLiteral("Failed to load invoice!!!") : QStringLiteral("Loading Invoice Details... "),
                        18, 600);
    m_state->setObjectName(QStringLiteral("invoiceDetailsState"));
    m_state->setAlignment(Qt::AlignCenter);
    if (failed) {
      // What failed, then why, centred on the page; the back link leaves it.
      auto *box = new QWidget(this);
      auto *lines = new QVBoxLayout(box);
      lines->addStretch(1);
      lines->addWidget(m_state);
      m_cause = causeText(m_visit->failureCause(), box);
      m_cause->setAlignment(Qt::AlignCenter);
      lines->addWidget(m_cause);
      lines->addStretch(1);
      m_body = box;
    } else {
      // The loading label is made without a parent, so it is given this screen before it becomes
      // the body on its own.
      m_state->setParent(this);
      m_body = m_state;
    }
  } else {
    m_body = buildInvoice();
  }
  // Stretch 1 gives the body all the height below the back link.
  m_column->addWidget(m_body, 1);
}

// A wrapped, red, semi-bold line, used both for the failure cause and the stale note.
QLabel *InvoiceDetailsScreen::causeText(const QString &text, QWidget *parent) {
  QLabel *l = invDetailTextLabel(text, 15, 600, parent);
  l->setObjectName(QStringLiteral("invoiceDetailsCause"));
  l->setWordWrap(true);
  l->setStyleSheet(style::text(dangerRed()));
  return l;
}

QWidget *InvoiceDetailsScreen::buildInvoice() {
  // Called from rebuild() only when the status is Shown, because it dereferences the state's
  // invoice without a check.
  const ShownInvoice &inv = *m_visit->invoice();
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("invoiceDetailsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page never scrolls sideways; a wide lines table scrolls inside its own view.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("invoiceDetailsContent"));
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 8, 0);
  col->setSpacing(10);

  // A stale note is shown in red above the heading and is kept in m_cause, as the failure cause
  // would be.
  if (!m_visit->staleNote().isEmpty()) {
    m_cause = causeText(m_visit->staleNote(), content);
    col->addWidget(m_cause);
  }
  buildHeading(col, content, inv);
  col->addWidget(buildLinesTable(content));
  // Installed only once the table exists; the filter is what runs fitLineColumns() on each
  // viewport resize.
  m_lines->viewport()->installEventFilter(this);
  col->addLayout(buildMoneyRow(content, inv));
  buildActions(col, content, inv);
  col->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

// One labelled value, kept for labelledTexts().
QLabel *InvoiceDetailsScreen::labelled(const QString &label, const QString &value, QWidget *content) {
  QLabel *l = RichTextWrapper(label, value, content);
  m_labelled << l;
  return l;
}

// The title, then the invoice's number and date, its customer and its type.
void InvoiceDetailsScreen::buildHeading(QVBoxLayout *col, QWidget *content, const ShownInvoice &inv) {
  col->addWidget(invDetailTextLabel(QStringLiteral("Invoice Details"), 20, 700, content));
  m_title = invDetailTextLabel(shown_text::neutralised(inv.title), 28, 700, content);
  m_title->setObjectName(QStringLiteral("invoiceTitle"));
  m_title->setWordWrap(true);
  col->addWidget(m_title);

  auto *idRow = new QHBoxLayout();
  idRow->setSpacing(40);
  idRow->addWidget(labelled(QStringLiteral("Invoice Number"), inv.name, content));
  idRow->addWidget(labelled(QStringLiteral("Invoice Date"), inv.formattedDate, content));
  idRow->addStretch(1);
  col->addLayout(idRow);
  auto *customerRow = new QHBoxLayout();
  customerRow->setSpacing(40);
  // A guest sale names no customer (no record, an empty name or the word "guest"): it reads "Guest", never
  // three blank fields.
  if (inv.guestSale()) {
    customerRow->addWidget(labelled(QStringLiteral("Customer"), QStringLiteral("Guest"), content));
  } else {
    // When guestSale() is false a customer record exists, which is what makes these dereferences
    // of customer hold.
    customerRow->addWidget(labelled(QStringLiteral("Customer Name"), inv.customer->customerName, content));
    customerRow->addWidget(labelled(QStringLiteral("Customer Email"), inv.customer->emailId, content));
    customerRow->addWidget(labelled(QStringLiteral("Customer Mobile"), inv.customer->mobileNo, content));
  }
  customerRow->addStretch(1);
  col->addLayout(customerRow);
  // The type reads "Refund" or "Invoice" from isRefund(), the same test that drops the Qty
  // Refunded column.
  col->addWidget(labelled(QStringLiteral("Invoice Type"), inv.isRefund() ? QStringLiteral("Refund") : QStringLiteral("Invoice"),
                          content));
}

// Lines: at most five rows in view, one row high when there are none; wide columns scroll sideways.
QTableView *InvoiceDetailsScreen::buildLinesTable(QWidget *content) {
  // The model is a child of the content, so it is deleted with the body. It is filled through
  // dataChange() before the view is attached.
  m_linesModel = new InvoiceLinesTable(content);
  dataChange();
  m_lines = new QTableView(content);
  m_lines->setObjectName(QStringLiteral("invoiceLines"));
  m_lines->setModel(m_linesModel);
  m_lines->setSelectionMode(QAbstractItemView::NoSelection);
  m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_lines->setFocusPolicy(Qt::NoFocus);
  m_lines->verticalHeader()->hide();
  m_lines->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_lines->verticalHeader()->setDefaultSectionSize(invDetailKLineHeight);
  m_lines->horizontalHeader()->setFixedHeight(40);
  m_lines->horizontalHeader()->setFont(appFont(14, 700));
  m_lines->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // With fixed sections and no stretched last section, column widths change only through
  // setColumnWidth() below and fitLineColumns().
  m_lines->horizontalHeader()->setStretchLastSection(false);
  m_lines->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const QList<int> widths = m_linesModel->widths();
  // The starting widths of 500 and 130 hold until the first viewport resize refits them.
  for (int i = 0; i < widths.size(); ++i) m_lines->setColumnWidth(i, widths[i]);
  m_lines->setFont(appFont(14, 500));
  m_lines->setShowGrid(false);
  // Word wrap is off for the table; only the Name/ID column wraps, through its delegate.
  m_lines->setWordWrap(false);
  m_lines->setItemDelegateForColumn(1, new InvDetailWrappingCells(m_lines));
  m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The table is sized for 1 to 5 rows: 3 lines give 40 + 3 × 56 plus the scrollbar's height and 4
  // pixels; 12 lines still show 5 rows and scroll vertically; none shows one empty row.
  const int shownRows = std::clamp(m_linesModel->rowCount(), 1, invDetailKVisibleLines);
  m_lines->setFixedHeight(40 + shownRows * invDetailKLineHeight + m_lines->horizontalScrollBar()->sizeHint().height() + 4);
  m_lines->setStyleSheet(style::sheet(QStringLiteral("QTableView { border: 1px solid @hairline; background: @pureWhite; color: @inkText; }"
                                        "QHeaderView::section { background: @pureWhite; color: @inkText; border: none;"
                                        " border-bottom: 1px solid @hairline; padding-left: 6px; }")));
  return m_lines;
}

// Payments on the left, totals on the right.
QHBoxLayout *InvoiceDetailsScreen::buildMoneyRow(QWidget *content, const ShownInvoice &inv) {
  auto *moneyRow = new QHBoxLayout();
  moneyRow->setSpacing(40);
  moneyRow->addLayout(buildPayments(content, inv));
  moneyRow->addStretch(1);
  moneyRow->addLayout(buildTotals(content, inv));
  return moneyRow;
}

// "Payment Method" over one line per payment, or the redeemed points when nothing was paid.
QGridLayout *InvoiceDetailsScreen::buildPayments(QWidget *content, const ShownInvoice &inv) {
  auto *payments = new QGridLayout();
  payments->setHorizontalSpacing(8);
  payments->setVerticalSpacing(6);
  payments->addWidget(invDetailTextLabel(QStringLiteral("Payment Method"), 18, 700, content), 0, 0, 1, 2);
  // With no payments at all, the only line shows the reward amount redeemed, as points.
  if (inv.payments.isEmpty()) {
    QLabel *left = invDetailTextLabel(QStringLiteral("  Redeem Points : "), 16, 500, content);
    QLabel *right = invDetailTextLabel(invDetailDollars(inv.rewardRedeemAmount), 16, 700, content);
    payments->addWidget(left, 1, 0);
    payments->addWidget(right, 1, 1);
    m_paymentLines.append(qMakePair(left, right));
  } else {
    int row = 1;
    for (const ShownInvoicePayment &p : inv.payments) {
      // The mode gets two trailing spaces, and the amount reads ":  $" followed by the figure,
      // with no space after the dollar sign, unlike invDetailDollars().
      QLabel *left = invDetailTextLabel(p.mode + QStringLiteral("  "), 16, 500, content);
      QLabel *right = invDetailTextLabel(QStringLiteral(":  $") + money::round2DisplayFixed(p.amount), 16, 700, content);
      payments->addWidget(left, row, 0);
      payments->addWidget(right, row, 1);
      m_paymentLines.append(qMakePair(left, right));
      ++row;
    }
  }
  // A stretch in the row after the last keeps the payment lines at the top when the totals column
  // is taller.
  payments->setRowStretch(payments->rowCount(), 1);
  return payments;
}

// The totals, a rule, then the final total.
QGridLayout *InvoiceDetailsScreen::buildTotals(QWidget *content, const ShownInvoice &inv) {
  auto *totals = new QGridLayout();
  totals->setHorizontalSpacing(40);
  totals->setVerticalSpacing(6);
  // Five rows in this order; totalText() finds them by these exact labels.
  const QList<QPair<QString, QString>> rows{{QStringLiteral("Sub Total"), invDetailDollars(inv.baseTotal)},
                                            {QStringLiteral("Tax"), invDetailDollars(inv.totalTaxesAndCharges)},
                                            {QStringLiteral("Discounts"), invDetailDollars(inv.discountAmount)},
                                            {QStringLiteral("Reward Discounts"), invDetailDollars(inv.rewardRedeemAmount)},
                                            {QStringLiteral("All Deposit"), invDetailDollars(inv.allDeposits)}};
  int r = 0;
  for (const auto &[label, value] : rows) {
    QLabel *l = invDetailTextLabel(label, 16, 500, content);
    QLabel *v = invDetailTextLabel(value, 16, 700, content);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(l, r, 0);
    totals->addWidget(v, r, 1);
    m_totals.append(qMakePair(l, v));
    ++r;
  }
  auto *divider = new QFrame(content);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(style::text(hairline()));
  // The rule spans both columns and takes its own grid row, so the final total goes on the next
  // row.
  totals->addWidget(divider, r++, 0, 1, 2);
  QLabel *finalLabel = invDetailTextLabel(QStringLiteral("Final Total:"), 18, 700, content);
  QLabel *finalValue = invDetailTextLabel(invDetailDollars(inv.grandTotal), 18, 700, content);
  finalValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totals->addWidget(finalLabel, r, 0);
  totals->addWidget(finalValue, r, 1);
  // The final total is appended last, after the five rows, so totalText("Final Total:") finds it
  // too.
  m_totals.append(qMakePair(finalLabel, finalValue));
  return totals;
}

// Buttons: the receipt in the print dialog ("PDF"), the delivery receipt when the sale has one, the receipt on
// the printer ("Print"), then the refund at the right end, for an invoice that is not itself a refund.
void InvoiceDetailsScreen::buildActions(QVBoxLayout *col, QWidget *content, const ShownInvoice &inv) {
  const bool refundInvoice = inv.isRefund();
  auto *buttons = buildPrintButtons(content, inv);
  // A refund started here and not finished: said above the buttons, and the refund button finishes it.
  const bool unfinished = !refundInvoice && m_visit->refundUnfinished();
  if (unfinished) {
    QLabel *note = invDetailTextLabel(QStringLiteral("This refund is not finished."), 16, 700, content);
    note->setObjectName(QStringLiteral("refundUnfinished"));
    note->setStyleSheet(style::sheet(QStringLiteral("color: @inkText; background: @noticeFill; border: 1px solid @noticeBorder;"
                                                    " border-radius: 6px; padding: 8px;")));
    m_unfinished = note;
    col->addWidget(note);
  }
  // Only an invoice that is not itself a refund gets the refund button, and its label and width
  // change when a refund is unfinished.
  if (!refundInvoice) {
    auto *refund = new AppThemeBtn(false, unfinished ? QStringLiteral("Finish the refund") : QStringLiteral("Refund"),
                                   [this] { onRefundTapped(); }, 44, unfinished ? 200 : 140,
                                   std::nullopt, QIcon(assetFile(QStringLiteral("assets/icons/svg/refresh.svg"))));
    refund->setObjectName(QStringLiteral("refundInvoice"));
    // A blocked refund is only faded to half opacity; the tap still reaches onRefundTapped(),
    // where approveRefund() decides.
    if (m_visit->refundBlocked()) {
      auto *fade = new QGraphicsOpacityEffect(refund);
      fade->setOpacity(0.5);
      refund->setGraphicsEffect(fade);
    }
    m_refund = refund;
    buttons->addWidget(refund);
  }
  col->addLayout(buttons);
}

// "PDF", "Delivery Print" when the sale has a delivery receipt, "Print", then room for the refund button.
QHBoxLayout *InvoiceDetailsScreen::buildPrintButtons(QWidget *content, const ShownInvoice &inv) {
  auto *buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  // PDF and Delivery Print are built from inv.document and Print from inv.printedDocument; the
  // second argument is false only for PDF.
  auto *pdf = new PrintInvoiceBtn(ReceiptInvoice(inv.document), false, {}, content);
  pdf->setObjectName(QStringLiteral("invoicePdf"));
  buttons->addWidget(pdf);
  m_printButtons << pdf;
  if (inv.containsDeliveryReceipt()) {
    PrintInvoiceOptions wide;
    wide.btnTitle = QStringLiteral("Delivery Print");
    wide.wideBtn = true;
    auto *delivery = new PrintInvoiceBtn(ReceiptInvoice(inv.document), true, wide, content);
    delivery->setObjectName(QStringLiteral("invoiceDeliveryPrint"));
    buttons->addWidget(delivery);
    m_printButtons << delivery;
  }
  auto *print = new PrintInvoiceBtn(ReceiptInvoice(inv.printedDocument), true, {}, content);
  print->setObjectName(QStringLiteral("invoicePrint"));
  buttons->addWidget(print);
  m_printButtons << print;
  // The stretch comes last, so the refund button that buildActions() adds after it sits at the
  // right end.
  buttons->addStretch(1);
  return buttons;
}
