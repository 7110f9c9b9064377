/*
 * Builds the customer detail page: a header with a back link, a drawn avatar, the name, contact
 * values, the group and a permission-gated edit button, then three tabs that switch a stacked body
 * of loyalty figures, order history and notes. CustomerDetail::refresh runs whenever
 * CustomerController's customerDetail or canUpdateDetails changes. It pushes the loaded record
 * into the header labels and the loyalty figures, and hands the customer id to OrderHistory.
 * OrderHistory's CustomerOrdersState then loads rows, and each change to its rows or loading flag
 * re-renders the table. CustomerNotes saves its text through the controller and clears the field
 * only after a successful save.
 */
#include "app/pages/customer_screen/customer_detail.h"

#include "core/shown_text.h"
#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/colors.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/success_dialog.h"
#include "app/components/tinted_icon.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/customer_controller/customer_orders_state.h"
#include "app/model/customer/customer_log.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// These are read once, when the namespace-scope constants are initialised, and serve as the
// default colours of textLabel.
const QRgb kDetailText = inkText().rgba();
const QRgb kSubText = mutedText().rgba();

// The colour is set through the palette's WindowText role, not a style sheet. Word wrap is always
// on. The parent may be null because adding the label to a layout reparents it.
QLabel *textLabel(const QString &text, int px, int weight, QRgb colour = kDetailText, QWidget *parent = nullptr) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

// A 1 px wide vertical rule; its height comes from the row layout it sits in, and style::sheet
// resolves the @hairline token.
QWidget *divider() {
  auto *line = new QWidget;
  line->setFixedWidth(1);
  line->setStyleSheet(style::sheet(QStringLiteral("background: @hairline;")));
  return line;
}

// The round placeholder picture beside the name.
class Avatar : public QWidget {
public:
  // The fixed 96 px square is what the hard-coded geometry in paintEvent assumes.
  Avatar() { setFixedSize(96, 96); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hairline());
    p.drawEllipse(rect());
    p.setBrush(fieldBorder());
    // The head is 28 px wide at x 34, so its centre is 34 + 14 = 48, the middle of the 96 px
    // avatar.
    p.drawEllipse(QRectF(34, 20, 28, 28));
    // Angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of a 56 px circle
    // centred at x 48: the shoulders, from y 52 down to the flat edge at y 80.
    p.drawPie(QRectF(20, 52, 56, 56), 0, 180 * 16);
  }
};
} // namespace

// ---- loyalty -------------------------------------------------------------------------------------------

QString LoyaltyPoints::formatDate(const std::optional<QDateTime> &date) {
  // An absent or invalid date falls back to today's date from Clock, so the "Since" text is never
  // empty.
  const QDate d = date && date->isValid() ? date->date() : Clock::instance()->now().date();
  const int day = d.day();
  QString suffix = QStringLiteral("th");
  // Days 11 to 13 keep "th". Otherwise the last digit picks the suffix: 12 gives "12th", 22 gives
  // "22nd" and 3 gives "3rd".
  if (day < 11 || day > 13) {
    switch (day % 10) {
    case 1: suffix = QStringLiteral("st"); break;
    case 2: suffix = QStringLiteral("nd"); break;
    case 3: suffix = QStringLiteral("rd"); break;
    default: break;
    }
  }
  // QLocale::c() gives English short month names whatever the system locale is. For example, day
  // 22 in month 3 gives "22nd Mar " followed by the year.
  return QString::number(day) + suffix + QLatin1Char(' ') + QLocale::c().monthName(d.month(), QLocale::ShortFormat) +
         QLatin1Char(' ') + QString::number(d.year());
}

// Lays out a gift icon, four caption-over-figure columns and a "Since" column, with dividers
// between them.
LoyaltyPoints::LoyaltyPoints(QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 16, 0, 16);
  row->setSpacing(24);
  auto *gift = new QLabel(this);
  gift->setPixmap(QPixmap(assetFile(QStringLiteral("assets/images/png/giftICon2.png")))
                      .scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  gift->setFixedSize(72, 72);
  row->addWidget(gift, 0, Qt::AlignTop);
  const QStringList captions{QStringLiteral("Total Points"), QStringLiteral("Total points redeemed "),
                             QStringLiteral("$ Value of redemption"), QStringLiteral("Lifetime points collected")};
  // The order of captions sets the order of m_figures, and setValues and figures() depend on that
  // order matching their arguments.
  for (int i = 0; i < captions.size(); ++i) {
    if (i > 0) row->addWidget(divider());
    auto *col = new QVBoxLayout;
    col->setSpacing(6);
    col->addWidget(textLabel(captions[i], 14, 500, kSubText, this));
    auto *figure = textLabel(QStringLiteral("0"), 22, 700, kDetailText, this);
    // Names run figure0 to figure3, so each figure can be found by index.
    figure->setObjectName(QStringLiteral("figure%1").arg(i));
    m_figures << figure;
    col->addWidget(figure);
    col->addStretch(1);
    row->addLayout(col, 1);
  }
  row->addWidget(divider());
  m_since = textLabel(QString(), 14, 600, kDetailText, this);
  m_since->setObjectName(QStringLiteral("since"));
  row->addWidget(m_since, 1, Qt::AlignTop);
  // Starts at all zeros with today's date until a customer is loaded.
  setValues(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), std::nullopt);
}

void LoyaltyPoints::setValues(const QString &points, const QString &redeemed, const QString &redeemedValue,
                              const QString &earned, const std::optional<QDateTime> &since) {
  const QStringList values{points, redeemed, redeemedValue, earned};
  // m_figures and values both hold four entries, so the index stays in range.
  for (int i = 0; i < m_figures.size(); ++i) m_figures[i]->setText(values[i]);
  m_since->setText(QStringLiteral("Since:\n ") + formatDate(since));
}

QStringList LoyaltyPoints::figures() const {
  QStringList out;
  for (QLabel *l : m_figures) out << l->text();
  return out;
}

QString LoyaltyPoints::sinceText() const { return m_since->text(); }

// ---- orders --------------------------------------------------------------------------------------------

OrderHistory::OrderHistory(QWidget *parent) : QWidget(parent), m_orders(new CustomerOrdersState(15, this)) {
  // The state object is parented to this widget; its rows and loading observables drive everything
  // shown here.
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 16, 0, 16);
  col->setSpacing(10);
  m_heading = textLabel(QStringLiteral("No orders found."), 16, 700, kDetailText, this);
  m_heading->setObjectName(QStringLiteral("ordersHeading"));
  col->addWidget(m_heading);
  m_spinner = new QProgressBar(this);
  // A range of 0 to 0 turns the progress bar into a busy indicator with no percentage.
  m_spinner->setRange(0, 0);
  m_spinner->setTextVisible(false);
  m_spinner->setFixedHeight(6);
  m_spinner->setAccessibleName(QStringLiteral("Loading"));
  col->addWidget(m_spinner);
  // The four columns match the four cells that render builds for each order.
  m_model = new QStandardItemModel(0, 4, this);
  m_model->setHorizontalHeaderLabels(
      {QStringLiteral("Order Number"), QStringLiteral("Date"), QStringLiteral("Items"), QStringLiteral("Total Amount")});
  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("ordersTable"));
  m_table->setModel(m_model);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setFocusPolicy(Qt::NoFocus);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(40);
  m_table->horizontalHeader()->setFixedHeight(44);
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->horizontalHeader()->setFont(appFont(14, 700));
  m_table->setFont(appFont(14, 500));
  m_table->setAlternatingRowColors(true);
  // The vertical scroll bar is off because render sizes the table to fit all its rows.
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_table->setStyleSheet(style::sheet(QStringLiteral("QTableView { border: 1px solid @hairline; background: @pureWhite;"
                                        " alternate-background-color: @softFill; color: @inkText; }"
                                        "QHeaderView::section { background: @pureWhite; color: @inkText; border: none;"
                                        " border-bottom: 1px solid @hairline; padding: 0 12px; }")));
  col->addWidget(m_table);
  col->addStretch(1);
  // Both signals go to one render, which rebuilds the whole view. The direct call below sets the
  // first state before any signal fires.
  connect(&m_orders->rows, &ObservableBase::changed, this, &OrderHistory::render);
  connect(&m_orders->loading, &ObservableBase::changed, this, &OrderHistory::render);
  render();
}

// Loading is started by the state object, not by this widget.
void OrderHistory::setCustomerId(const QString &customerId) { m_orders->setCustomerId(customerId); }
QString OrderHistory::customerId() const { return m_orders->customerId(); }
bool OrderHistory::isLoading() const { return m_orders->loading.value(); }
QList<OrderHistoryModel> OrderHistory::rows() const { return m_orders->rows.value(); }

void OrderHistory::render() {
  const QList<OrderHistoryModel> &rows = m_orders->rows.value();
  const bool loading = m_orders->loading.value();
  m_heading->setText(rows.isEmpty() ? QStringLiteral("No orders found.") : QStringLiteral("Last Purchased orders:"));
  // The spinner stays hidden for an empty customer id, so a page with no customer never shows a
  // loading bar.
  m_spinner->setVisible(loading && !m_orders->customerId().isEmpty());
  // The model is emptied and rebuilt on every render rather than patched.
  m_model->removeRows(0, m_model->rowCount());
  for (const OrderHistoryModel &r : rows) {
    QList<QStandardItem *> cells{new QStandardItem(r.name), new QStandardItem(r.date), new QStandardItem(r.items),
                                 new QStandardItem(r.total)};
    cells[3]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_model->appendRow(cells);
  }
  // The table is hidden while loading, even if rows from earlier are still present.
  const bool shown = !loading && !rows.isEmpty();
  m_table->setVisible(shown);
  if (shown) {
    // As tall as its rows: every order is visible without scrolling inside the table.
    m_table->resizeColumnsToContents();
    // For example, a 44 px header, a frame of width f and three 40 px rows give 44 + 2f + 120. The
    // horizontal scroll bar's height is then added, because that bar may still appear.
    int height = m_table->horizontalHeader()->height() + 2 * m_table->frameWidth();
    for (int i = 0; i < m_model->rowCount(); ++i) height += m_table->rowHeight(i);
    m_table->setFixedHeight(height + m_table->horizontalScrollBar()->sizeHint().height());
  }
}

// ---- notes ---------------------------------------------------------------------------------------------

CustomerNotes::CustomerNotes(QWidget *parent) : QWidget(parent), m_controller(Get::find<CustomerController>()) {
  // The controller comes from the Get registry; saving goes through it.
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 16, 0, 16);
  col->setSpacing(12);
  m_field = new QLineEdit(this);
  m_field->setObjectName(QStringLiteral("notesField"));
  m_field->setPlaceholderText(QStringLiteral("Enter notes"));
  m_field->setFont(appFont(15, 500));
  m_field->setMinimumHeight(44);
  m_field->setMaximumWidth(600);
  m_field->setStyleSheet(style::sheet(QStringLiteral("QLineEdit { border: 1px solid @disabledFill; border-radius: 6px; padding: 0 10px;"
                                        " color: @inkText; background: @pureWhite; }")));
  col->addWidget(m_field);
  m_submit = new AppThemeBtn(false, QStringLiteral("Submit"), [this] { submit(); }, 44, 140);
  col->addWidget(m_submit);
  col->addStretch(1);
}

// The text is read before the task starts, so later typing does not change what is saved.
void CustomerNotes::submit() {
  const QString text = m_field->text();
  QPointer<CustomerNotes> self(this);
  // The lambda captures nothing and takes its values as parameters, so they live in the coroutine
  // frame after the temporary lambda is gone. The QPointer becomes null if the widget is destroyed
  // during the await.
  startTask([](QPointer<CustomerNotes> self, CustomerController *c, QString text) -> QCoro::Task<void> {
    const bool saved = co_await c->saveNotes(self, text);
    // On a failed save the text is kept for another try. If the widget is gone, nothing is
    // touched.
    if (!saved || !self) co_return;
    self->m_field->clear();
    // The success dialog runs as a separate task and is not awaited.
    startTask(showSuccessDialog(self, QStringLiteral("Your notes saved successfully."), QStringLiteral("Save")),
              "notes saved dialog");
  }(self, m_controller, text), "customer notes");
}

// ---- page ----------------------------------------------------------------------------------------------

CustomerDetail::CustomerDetail(std::function<void()> onBack, std::function<void(const QString &)> onEdit,
                               QWidget *parent)
    : QWidget(parent), m_controller(Get::find<CustomerController>()), m_onBack(std::move(onBack)),
      m_onEdit(std::move(onEdit)) {
  setObjectName(QStringLiteral("CustomerDetail"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 8);
  col->setSpacing(16);

  auto *back = new QToolButton(this);
  back->setObjectName(QStringLiteral("backToList"));
  back->setText(QStringLiteral("\u2190  Customer List"));
  back->setToolButtonStyle(Qt::ToolButtonTextOnly);
  back->setCursor(Qt::PointingHandCursor);
  back->setFont(appFont(16, 600));
  back->setStyleSheet(style::sheet(QStringLiteral("QToolButton { border: none; color: @inkText; }")));
  // onBack may be empty, so it is checked before the call.
  connect(back, &QToolButton::clicked, this, [this] {
    if (m_onBack) m_onBack();
  });
  m_back = back;
  col->addWidget(back, 0, Qt::AlignLeft);

  auto *header = new QHBoxLayout;
  header->setSpacing(24);
  // Widgets made without a parent here are reparented to this page when the header layout is added
  // to col.
  header->addWidget(new Avatar, 0, Qt::AlignTop);
  auto *info = new QVBoxLayout;
  info->setSpacing(8);
  m_name = textLabel(QStringLiteral("-"), 26, 700);
  m_name->setObjectName(QStringLiteral("customerName"));
  info->addWidget(m_name);
  auto *grid = new QHBoxLayout;
  grid->setSpacing(40);
  // Each caption is also the label's object name and the key that refresh and shownValue match on.
  const QList<QStringList> columns{{QStringLiteral("Phone Number"), QStringLiteral("Address")},
                                   {QStringLiteral("Email id"), QStringLiteral("Type")}};
  for (const QStringList &captions : columns) {
    auto *c = new QVBoxLayout;
    c->setSpacing(6);
    for (const QString &caption : captions) {
      auto *l = textLabel(QString(), 15, 500);
      // Rich text lets refresh bold the value; refresh escapes both parts first.
      l->setTextFormat(Qt::RichText);
      l->setObjectName(caption);
      m_values.append({caption, l});
      c->addWidget(l);
    }
    grid->addLayout(c, 1);
  }
  info->addLayout(grid);
  m_group = textLabel(QStringLiteral("Customer Group: "), 15, 500);
  m_group->setObjectName(QStringLiteral("customerGroup"));
  info->addWidget(m_group);
  // The callback reads the detail at click time and passes "0" when no customer data is loaded.
  auto *edit = new AppThemeBtn(
      false, QString(),
      [this] {
        const auto &data = m_controller->customerDetail.value().data;
        if (m_onEdit) m_onEdit(data ? data->id : QStringLiteral("0"));
      },
      40, 170);
  // m_edit is set only when the POS_CREATE_CUSTOMER permission allows it. Otherwise qobject_cast
  // in refresh gives null and the button's text and icon are left alone.
  auto *gate = new PermissionWrapper(edit, false, QStringLiteral("POS_CREATE_CUSTOMER"), nullptr, this);
  gate->setFixedSize(170, 40);
  if (gate->isAllowed()) m_edit = edit;
  info->addWidget(gate);
  header->addLayout(info, 1);
  col->addLayout(header);

  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("detailTabs"));
  m_tabs->setExpanding(false);
  m_tabs->setFont(appFont(15, 600));
  // Tabs are added in the same order as the stacked bodies below, so a tab index is also a body
  // index.
  for (const char *t : {"Loyalty Points", "Order History", "Notes"}) m_tabs->addTab(QString::fromLatin1(t));
  col->addWidget(m_tabs);
  m_bodies = new QStackedWidget(this);
  m_loyalty = new LoyaltyPoints;
  m_orders = new OrderHistory;
  m_notes = new CustomerNotes;
  m_bodies->addWidget(m_loyalty);
  m_bodies->addWidget(m_orders);
  m_bodies->addWidget(m_notes);
  col->addWidget(m_bodies);
  connect(m_tabs, &QTabBar::currentChanged, m_bodies, &QStackedWidget::setCurrentIndex);

  // Either a new detail or a change in edit rights rebuilds the whole page; the call below fills
  // it at once.
  connect(&m_controller->customerDetail, &ObservableBase::changed, this, &CustomerDetail::refresh);
  connect(&m_controller->canUpdateDetails, &ObservableBase::changed, this, &CustomerDetail::refresh);
  refresh();
}

// Returns the plain value stored by refresh, without markup. An unknown caption gives an empty
// string.
QString CustomerDetail::shownValue(const QString &caption) const {
  for (const auto &v : m_values)
    if (v.first == caption) return v.second->property("value").toString();
  return QString();
}

QString CustomerDetail::editButtonText() const {
  // Users who may update see "Update Details"; others see "View Details" with an eye icon.
  return m_controller->canUpdateDetails.value() ? QStringLiteral("Update Details") : QStringLiteral("View Details");
}

QString CustomerDetail::editButtonIconKey() const {
  return m_controller->canUpdateDetails.value() ? QStringLiteral("assets/images/svg/edit_pencil.svg")
                                                : QStringLiteral("assets/icons/svg/eye.svg");
}

QIcon CustomerDetail::editButtonIcon(const QColor &colour) const {
  // Drawn in the label's colour at the button's 16 px, sharp on a display of any density.
  return QIcon(tintedIcon(editButtonIconKey(), 16, colour, devicePixelRatioF()));
}

void CustomerDetail::refresh() {
  const std::optional<Data> &d = m_controller->customerDetail.value().data;
  // A value that is absent or empty is shown as "-".
  auto shown = [](const std::optional<QString> &v) {
    return v && !v->isEmpty() ? *v : QStringLiteral("-");
  };
  // The name passes through shown_text::neutralised, while the other values are HTML-escaped
  // below.
  m_name->setText(d ? shown_text::neutralised(d->name) : QStringLiteral("-"));
  for (auto &v : m_values) {
    QString value = QStringLiteral("-");
    if (d) {
      if (v.first == QLatin1String("Phone Number")) value = shown(d->mobile_no);
      else if (v.first == QLatin1String("Address")) value = shown(d->location);
      else if (v.first == QLatin1String("Email id")) value = shown(d->email_id);
      else if (v.first == QLatin1String("Type")) value = shown(d->customer_type);
    }
    v.second->setProperty("value", value);
    // Both parts are escaped before the markup is added. For example, "Phone Number" with no value
    // gives "Phone Number: <b>-</b>".
    v.second->setText(v.first.toHtmlEscaped() + QStringLiteral(": <b>") + value.toHtmlEscaped() + QStringLiteral("</b>"));
  }
  // A missing group has no "-" fallback; the label then reads just "Customer Group: ".
  m_group->setText(QStringLiteral("Customer Group: ") + (d ? d->customer_group.value_or(QString()) : QString()));
  if (auto *b = qobject_cast<AppThemeBtn *>(m_edit)) {
    b->setText(editButtonText());
    // The icon is tinted in the button's own label colour, so it matches the text.
    b->setIcon(editButtonIcon(b->labelColour()));
    b->update();
  }
  // Each figure is looked up by its key in the record, and the creation date feeds the "Since"
  // text.
  if (d)
    m_loyalty->setValues(d->figure("loyaltyPoints"), d->figure("totalLoyaltyPointsRedeemed"),
                         d->figure("totalLoyaltyPointsRedeemedValue"), d->figure("totalLoyaltyPointsEarned"),
                         d->creation);
  else
    m_loyalty->setValues(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), std::nullopt);
  // With no customer data the id is empty, which clears the order history and keeps its spinner
  // hidden.
  m_orders->setCustomerId(d ? d->id : QString());
}
