/*
 * Builds the customer pick dialog and the cards it lists. Each search runs as a task on the pop-up
 * controller; changes to the controller's observable customer list and to its loading flag make
 * rebuildResults drop every card and create one card per customer in a grid whose column count
 * follows the viewport width. A stacked widget shows a blank page while the list is empty and
 * loading, the "No customer Found" text while it is empty and not loading, or else the scrolling
 * cards. Tapping a card offers that customer to the sales controller and closes the dialog, and
 * each card re-cuts its name and e-mail whenever those labels change width.
 */
#include "app/pages/customer_screen/customer_list_dialog.h"

#include "core/shown_text.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/search_input.h"
#include "app/controller/customer_controller/customer_pop_up_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/customer_log.h"
#include "core/common_method.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/task.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Milliseconds between turning the scanner switch on and the opening search;
// setOpeningSearchDelayMs changes it for every dialog constructed after the call.
int g_openingSearchDelayMs = 10;

// The colours are read once, as RGBA values, when this file's statics are initialised, and are
// reused for every card.
const QRgb kListText = inkText().rgba();
const QRgb kListSubText = mutedText().rgba();
const QRgb kCardFill = panelFill().rgba();
const QRgb kCardBorder = hairline().rgba();

// "$" and the amount with two decimals.
QString pointsValueText(double amount) { return QStringLiteral("$") + money::round2DisplayFixed(amount); }

// Sets the font and the text colour through the palette; being transparent for mouse events, the
// label passes a click on its text to the card beneath, so the whole card acts as the button.
QLabel *label(const QString &text, int pixelSize, int weight, QRgb colour, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(pixelSize, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(p);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}
} // namespace

// ---- card ----------------------------------------------------------------------------------------------

CustomerCard::CustomerCard(const GetCustomerData &customer, QWidget *parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The full texts are kept apart from the labels because the labels hold cut versions, and
  // elide() always cuts again from these.
  m_fullName = shown_text::neutralised(customer.name);
  // An absent e-mail and an empty one both show "N/A"; the mobile number on the next line follows
  // the same rule.
  m_fullEmail = customer.email_id && !customer.email_id->isEmpty() ? *customer.email_id : QStringLiteral("N/A");
  const QString mobile = customer.mobile_no && !customer.mobile_no->isEmpty() ? *customer.mobile_no : QStringLiteral("N/A");
  setAccessibleName(m_fullName);

  m_name = label(m_fullName, 16, 700, kListText, this);
  m_name->setObjectName(QStringLiteral("customerName"));
  m_email = label(m_fullEmail, 13, 500, kListSubText, this);
  m_email->setObjectName(QStringLiteral("customerEmail"));
  // The mobile label is neither filtered nor elided, so it always shows the whole number after "|
  // ".
  m_mobile = label(QStringLiteral("| ") + mobile, 13, 500, kListSubText, this);
  m_mobile->setObjectName(QStringLiteral("customerMobile"));
  m_points = label(QStringLiteral("Points Balance"), 13, 500, kListSubText, this);
  // The amount gets "$" and two decimals: 12.5 points value shows as "$12.50".
  m_value = label(pointsValueText(customer.loyaltyPointsAmount()), 16, 700, kListText, this);
  m_value->setObjectName(QStringLiteral("pointsValue"));

  // The name sits on top, then the contact row; the stretch pushes the points row to the bottom
  // when layoutCards makes the card taller than its content.
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(14, 10, 14, 10);
  col->setSpacing(2);
  col->addWidget(m_name);
  auto *contact = new QHBoxLayout;
  contact->setSpacing(4);
  contact->addWidget(m_email, 1);
  contact->addWidget(m_mobile);
  contact->addStretch(0);
  col->addLayout(contact);
  col->addStretch(1);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(m_points);
  row->addStretch(1);
  row->addWidget(m_value);
  col->addLayout(row);
  // With a minimum width of 1 and an ignored horizontal size policy, the layout may make these
  // labels narrower than their text; otherwise a long name or e-mail would force the card wider.
  for (QLabel *l : {m_name, m_email}) {
    l->setMinimumWidth(1);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  // The card watches both labels so that elide() also runs when only a label's width changes.
  m_name->installEventFilter(this);
  m_email->installEventFilter(this);
  // The mobile number follows the e-mail closely; only a long e-mail is cut.
  m_email->setMaximumWidth(m_email->fontMetrics().horizontalAdvance(m_fullEmail) + 2);
}

QString CustomerCard::email() const { return m_fullEmail; }

void CustomerCard::elide() {
  // The width is kept at least 1 for a label that has not been laid out yet and so still has a
  // width of 0.
  m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, std::max(1, m_name->width())));
  m_email->setText(m_email->fontMetrics().elidedText(m_fullEmail, Qt::ElideRight, std::max(1, m_email->width())));
  // A tooltip carries the full text only when the label shows a cut version; otherwise it is
  // cleared.
  m_name->setToolTip(m_name->text() == m_fullName ? QString() : m_fullName);
  m_email->setToolTip(m_email->text() == m_fullEmail ? QString() : m_fullEmail);
}

// A resized card cuts its texts again to the widths the labels have at that moment.
void CustomerCard::resizeEvent(QResizeEvent *e) {
  QAbstractButton::resizeEvent(e);
  elide();
}

bool CustomerCard::eventFilter(QObject *watched, QEvent *event) {
  // A label that gets a new width from the layout is cut again at once, so its text always fits.
  if ((watched == m_name || watched == m_email) && event->type() == QEvent::Resize) elide();
  return QAbstractButton::eventFilter(watched, event);
}

// The rectangle is inset by half a pixel so that the 1-pixel border lies on pixel centres and is
// not clipped at the edges.
void CustomerCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, QColor::fromRgba(kCardFill));
  // The border turns to the muted text colour while the card holds the keyboard focus, which marks
  // the focused card.
  p.setPen(QPen(hasFocus() ? QColor::fromRgba(kListSubText) : QColor::fromRgba(kCardBorder), 1));
  p.drawPath(path);
}

// ---- dialog --------------------------------------------------------------------------------------------

void CustomerListDialogWidget::setOpeningSearchDelayMs(int ms) { g_openingSearchDelayMs = ms; }

// The pop-up controller is a child of the dialog and goes with it; the sales controller comes from
// the registry.
CustomerListDialogWidget::CustomerListDialogWidget(QWidget *parent)
    : QWidget(parent), m_controller(new CustomerPopUpController(this)), m_sale(Get::find<SalesController>()) {
  setObjectName(QStringLiteral("CustomerListDialog"));
  setAutoFillBackground(false);

  SearchInput::Options options;
  options.hint = QStringLiteral("Search customer by name, email, mobile number..");
  options.maxWidth = 600;
  // The focus flag is ignored: both gaining and losing focus turn the scanner switch off, on the
  // next turn of the event loop.
  options.onFocusChanged = [this](bool) {
    // The field takes the keyboard from the scanner once the focus has settled.
    QTimer::singleShot(0, this, [] {
      if (SwitchController *s = switchController()) s->turnSwitchOff();
    });
  };
  m_search = new SearchInput(
      &m_controller->searchController,
      [this](const QString &text) {
        // A typed text empties the cards at once; an emptied field keeps them until the reply replaces them.
        if (!text.isEmpty()) m_controller->customers.set({});
        search();
      },
      [this](const QString &) {
        // This callback empties the cards before every search, whatever the text.
        m_controller->customers.set({});
        search();
      },
      [this] { m_controller->searchController.set(QString()); }, options, this);

  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("closeButton"));
  m_close->setText(QStringLiteral("\u2715"));
  m_close->setAccessibleName(QStringLiteral("Close"));
  m_close->setCursor(Qt::PointingHandCursor);
  m_close->setFixedSize(40, 40);
  m_close->setStyleSheet(style::sheet(QStringLiteral("QToolButton { border: none; font-size: 22px; color: @inkText; }")));
  connect(m_close, &QToolButton::clicked, this, [this] { closeAppDialog(this); });

  m_empty = new QLabel(QStringLiteral("No customer Found"), this);
  m_empty->setObjectName(QStringLiteral("noCustomerFound"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_empty->setFont(appFont(16, 600));
  {
    QPalette p = m_empty->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(kListText));
    m_empty->setPalette(p);
  }

  // The grid is created without a parent; setWidget makes the scroll area its owner.
  m_grid = new QWidget;
  m_grid->setObjectName(QStringLiteral("customerCards"));
  m_scroll = new QScrollArea(this);
  m_scroll->setWidget(m_grid);
  // A resizable widget keeps the grid as wide as the viewport, whose width layoutCards reads.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_grid->setAutoFillBackground(false);
  m_blank = new QWidget(this);

  // The three result pages in stack order: blank, the empty text and the scrolling cards;
  // rebuildResults switches between them.
  m_results = new QStackedWidget(this);
  m_results->addWidget(m_blank);
  m_results->addWidget(m_empty);
  m_results->addWidget(m_scroll);

  auto *top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(m_search, 1);
  top->addWidget(m_close, 0, Qt::AlignTop);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 20, 24);
  col->setSpacing(16);
  col->addLayout(top);
  col->addWidget(m_results, 1);

  // Both observables lead to a full rebuild, so a change of the loading flag alone also recreates
  // every card; the direct call sets the first page before any reply arrives.
  connect(&m_controller->customers, &ObservableBase::changed, this, &CustomerListDialogWidget::rebuildResults);
  connect(&m_controller->isLoading, &ObservableBase::changed, this, &CustomerListDialogWidget::rebuildResults);
  rebuildResults();

  // After the first frame the keyboard goes to the scanner; shortly after, the first customers are listed.
  QTimer::singleShot(0, this, [this] {
    // The opening search is nested in the first timer, so it runs only after the switch has been
    // turned on.
    if (SwitchController *s = switchController()) s->turnSwitchOn();
    QTimer::singleShot(g_openingSearchDelayMs, this, [this] {
      // The search text is emptied first so that the opening search lists customers without a
      // filter.
      m_controller->searchController.set(QString());
      search();
    });
  });
}

CustomerListDialogWidget::~CustomerListDialogWidget() = default;

QWidget *CustomerListDialogWidget::resultsArea() const { return m_results->currentWidget(); }

// 60 % by 80 % of the parent: a 1280 × 800 parent gives 768 × 640; without a parent 768 × 576.
QSize CustomerListDialogWidget::sizeHint() const {
  if (const QWidget *host = parentWidget())
    return QSize(int(host->width() * 0.6), int(host->height() * 0.8));
  return QSize(768, 576);
}

// The task's results reach the screen only through the controller observables connected in the
// constructor.
void CustomerListDialogWidget::search() { startTask(m_controller->getCustomers(this, 0), "customer pick search"); }

// Every call deletes all cards and the grid layout; the index each card captures therefore always
// matches the list it was built from, and pick checks it against the list again.
void CustomerListDialogWidget::rebuildResults() {
  const QList<GetCustomerData> &list = m_controller->customers.value();
  qDeleteAll(m_cards);
  m_cards.clear();
  // With the layout gone and m_columns set to 0 below, layoutCards always builds a fresh grid for
  // the new cards.
  delete m_grid->layout();
  if (list.isEmpty()) {
    // While loading, the blank page stands in for the empty text so that "No customer Found" does
    // not flash during a search.
    m_results->setCurrentWidget(m_controller->isLoading.value() ? m_blank : m_empty);
    return;
  }
  for (int i = 0; i < list.size(); ++i) {
    auto *card = new CustomerCard(list[i], m_grid);
    connect(card, &QAbstractButton::clicked, this, [this, i] { pick(i); });
    m_cards.append(card);
  }
  m_columns = 0;
  layoutCards();
  // Cards added to an already visible grid stay hidden until shown.
  for (CustomerCard *card : m_cards) card->show();
  m_results->setCurrentWidget(m_scroll);
  // The scroll to the top waits for the next event loop turn, after the layout has set the new
  // scroll range.
  QTimer::singleShot(0, m_scroll, [scroll = m_scroll] { scroll->verticalScrollBar()->setValue(0); });
}

// Example with a viewport 950 wide: columns = (950 + 309) / 310 = 4, width = min(300, (950 − 30) /
// 4) = 230, height = 230 × 132 / 300 = 101, raised to the card's minimum height if that is larger.
void CustomerListDialogWidget::layoutCards() {
  if (m_cards.isEmpty()) return;
  const int available = std::max(1, m_scroll->viewport()->width());
  // As many columns as it takes for cards of at most 300 wide to fill the row.
  const int columns = std::max(1, (available + kCardMaxWidth + kCardSpacing - 1) / (kCardMaxWidth + kCardSpacing));
  const int width = std::min(kCardMaxWidth, (available - kCardSpacing * (columns - 1)) / columns);
  const int height = width * 132 / 300;
  auto *grid = qobject_cast<QGridLayout *>(m_grid->layout());
  // The grid is rebuilt only when the column count changes; otherwise only the card sizes change.
  if (!grid || columns != m_columns) {
    delete m_grid->layout();
    grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kCardSpacing);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Cards are placed row by row: with 4 columns, card 5 goes to row 1, column 1.
    for (int i = 0; i < m_cards.size(); ++i) grid->addWidget(m_cards[i], i / columns, i % columns);
    m_columns = columns;
  }
  for (CustomerCard *card : m_cards) card->setFixedSize(width, std::max(height, card->minimumSizeHint().height()));
}

// The layout waits for the next event loop turn so that the viewport already has its new width
// when layoutCards reads it.
void CustomerListDialogWidget::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  QTimer::singleShot(0, this, [this] { layoutCards(); });
}

// Only the rounded panel is painted white; with no auto-filled background, the corners outside it
// stay unpainted.
void CustomerListDialogWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(path, pureWhite());
}

void CustomerListDialogWidget::pick(int index) {
  const QList<GetCustomerData> &list = m_controller->customers.value();
  if (index < 0 || index >= list.size()) return;
  // A copy, so the customer stays valid even if the list changes while the sale takes it.
  const GetCustomerData customer = list[index];
  // A paid cart refuses the change with its own notice: the dialog closes without a word of success.
  if (m_sale->selectCustomer(customer)) {
    qCInfo(lcCustomer) << "customer picked for the sale:" << customer.id;
    CommonMethod::showToast(this, QStringLiteral("Customer Selected successfully!"), QStringLiteral("Customer"));
  }
  // The dialog closes whether or not the sale took the customer.
  closeAppDialog(this);
}

// The dialog widget is created without a parent and handed to openAppDialog; the task resumes when
// waitForDialog completes.
QCoro::Task<void> showCustomerListDialog(QObject *context) {
  co_await waitForDialog(openAppDialog(context, new CustomerListDialogWidget()));
}
