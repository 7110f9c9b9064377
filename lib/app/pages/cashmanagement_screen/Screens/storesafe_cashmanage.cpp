#include "app/pages/cashmanagement_screen/Screens/storesafe_cashmanage.h"

#include "app/components/app_text_style.h"
#include "app/components/cash_management/cash_management_modal.h"
#include "app/components/cash_management/print_drawer_transaction.h"
#include "app/components/colors.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/cashmanagement_screen/custom_widgets/cash_widgets.h"
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"
#include "app/pages/cashmanagement_screen/custom_widgets/payment_modes_load.h"
#include "app/pages/cashmanagement_screen/custom_widgets/transactions.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/repository/rudido_network_repository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSafePage, "pos.cash.safe", QtInfoMsg)

namespace {
void toast(QObject *context, const QString &message, const QString &title, bool success) {
  CommonMethod::showToastUsingDefaultSystem(context, message, title,
                                            success ? QStringLiteral("success") : QStringLiteral("error"));
}
void backOneStep() {
  if (Navigator *nav = Navigator::instance()) nav->back();
}
int statusOf(const Json &reply) { return int(json::integer(reply, "statusCode", -1)); }
// The reply's "message" when it is a text.
std::optional<QString> messageOf(const Json &reply) {
  const Json &m = json::at(json::at(reply, "body"), "message");
  if (!m.is_string()) return std::nullopt;
  return QString::fromStdString(m.get<std::string>());
}

// One mode's amount: the name on the left and the amount with two decimals on the right, in a bordered band.
QWidget *paymentMethodRow(const QString &name, const Json &value, QWidget *parent) {
  auto *band = new QWidget(parent);
  band->setObjectName(QStringLiteral("PaymentMethodListWidget"));
  band->setAttribute(Qt::WA_StyledBackground);
  band->setStyleSheet(QStringLiteral("QWidget#PaymentMethodListWidget { border: 1px solid #DADCE1; border-radius: 6px;"
                                     " background: white; }"));
  auto *row = new QHBoxLayout(band);
  row->setContentsMargins(14, 10, 14, 10);
  auto *l = new QLabel(name, band);
  l->setTextFormat(Qt::PlainText);
  l->setFont(appFont(15, 600));
  l->setStyleSheet(QStringLiteral("color: #000000; border: none;"));
  auto *r = new QLabel(QLatin1Char('$') + CommonMethod::round2DisplayFixed(value), band);
  r->setFont(appFont(15, 700));
  r->setStyleSheet(QStringLiteral("color: #000000; border: none;"));
  row->addWidget(l);
  row->addStretch(1);
  row->addWidget(r);
  return band;
}
} // namespace

StoreSafeCashManagement::StoreSafeCashManagement(bool isSafe, const QString &id, QWidget *parent)
    : QWidget(parent), m_cash(Get::find<CashController>()), m_sales(Get::find<SalesController>()),
      m_home(Get::find<HomeScreenController>()), m_isSafe(isSafe), m_id(id) {
  setObjectName(QStringLiteral("StoreSafeCashManagement"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#StoreSafeCashManagement { background: #F5F7FB; }"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new CashAppBar(false, this));
  auto *main = new QVBoxLayout();
  main->setContentsMargins(24, 12, 24, 16);
  main->setSpacing(12);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("pageTitle"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setFont(appFont(20, 700));
  m_title->setStyleSheet(QStringLiteral("color: #000000;"));
  main->addWidget(m_title);
  m_tabs = new QWidget(this);
  main->addWidget(m_tabs);
  m_contentLayout = new QVBoxLayout();
  main->addLayout(m_contentLayout, 1);
  m_buttonLayout = new QHBoxLayout();
  main->addLayout(m_buttonLayout);
  column->addLayout(main, 1);

  connect(&m_busy, &ObservableBase::changed, this, [this] { rebuildButtons(); });
  connect(&m_cash->drawerSelectPending, &ObservableBase::changed, this, [this] { rebuildButtons(); });
  connect(&m_sales->paymentModes, &ObservableBase::changed, this, [this] { rebuildButtons(); });
  rebuild();

  startTask(cash_page::loadPaymentModes(m_sales), "payment modes load");
  QTimer::singleShot(kStartDelayMs, this, [this] { startTask(loadSafeDrawerDetails(), "safe drawer details"); });
}

bool StoreSafeCashManagement::isOpen() const {
  const Json &open = json::at(m_details, "isOpen");
  return open.is_boolean() && open.get<bool>();
}

QCoro::Task<void> StoreSafeCashManagement::loadSafeDrawerDetails() {
  QPointer<StoreSafeCashManagement> self(this);
  try {
    const Json reply = co_await RudIdoNetworkRepository::getDrawerDetails(this, m_id);
    if (!self) co_return;
    const Json &body = json::at(reply, "body");
    const Json &result = json::at(body, "result");
    if (!result.is_object()) throw std::runtime_error("the reply has no safe or drawer");
    m_details = result;
    if (m_cash->anyMyDrawerOpen()) m_deviceHasOpen = true;
    const QString openedBy = json::str(m_details, "openedByDeviceId");
    m_actionsAllowed = m_deviceHasOpen ? (openedBy.isEmpty() || openedBy == getDeviceId()) : !isOpen();
    Json amounts = json::at(body, "drawerAmounts");
    if (!amounts.is_array()) amounts = Json::array();
    std::stable_sort(amounts.begin(), amounts.end(), [](const Json &a, const Json &b) {
      return json::str(a, "modeOfPaymentName") < json::str(b, "modeOfPaymentName");
    });
    m_amounts = amounts;
    rebuild();
    Q_EMIT detailsLoaded();
  } catch (const std::exception &e) {
    qCWarning(lcSafePage) << "safe drawer details loading error" << e.what();
  }
}

QCoro::Task<void> StoreSafeCashManagement::handleSafeOpenClose() {
  QPointer<StoreSafeCashManagement> self(this);
  const bool closed = !isOpen();
  rebuild();
  try {
    if (closed) {
      showDrawerOpenDialog(
          this, [self] { if (self) startTask(self->handleOpenDrawer(false), "cash-in"); },
          m_isSafe ? QStringLiteral("Open Safe") : QStringLiteral("Cash In Drawer"), &m_busy, false, true);
    } else {
      co_await m_cash->updateDrawerInfoToClose(this, m_id);
      if (!self) co_return;
      showDrawerOpenDialog(
          this, [self] { if (self) startTask(self->handleOpenDrawer(true), "cash-out"); },
          m_isSafe ? QStringLiteral("Close Safe") : QStringLiteral("Cash Out Drawer"), &m_busy, true, false);
    }
  } catch (const std::exception &e) {
    qCWarning(lcSafePage) << "opening the count failed:" << e.what();
  }
  if (self) rebuild();
}

QCoro::Task<void> StoreSafeCashManagement::handleOpenDrawer(bool closing) {
  if (m_busy()) co_return;
  m_busy = true; // before the first wait: a second tap finds it set
  QPointer<StoreSafeCashManagement> self(this);
  QPointer<CashController> cash = m_cash;
  const QString kind = m_isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  const bool safe = m_isSafe;
  QPointer<HomeScreenController> home = m_home; // the page may be gone once the reply is in
  Json reply;
  try {
    if (closing) {
      reply = co_await cash->closeDrawer(this, cash->countRows(), m_id);
    } else {
      reply = co_await RudIdoNetworkRepository::openDrawerEntry(this, CashController::toCountRows(cash->countRows()),
                                                               Json(m_id.toStdString()));
    }
  } catch (const std::exception &e) {
    qCWarning(lcSafePage) << "the count request failed:" << e.what();
    reply = Json();
  }
  if (cash) cash->resetCashInputs();
  backOneStep();
  const int status = statusOf(reply);
  const std::optional<QString> message = messageOf(reply);
  if (!reply.is_null() && status == 200) {
    toast(nullptr, kind + QLatin1Char(' ') + (closing ? QStringLiteral("closed") : QStringLiteral("opened")) +
                       QStringLiteral(" successfully"),
          QStringLiteral("Success!"), true);
    backOneStep();
    QTimer::singleShot(100, cash, [cash, home, safe, closing] {
      if (!cash) return;
      if (safe || closing) {
        startTask(cash->initDrawerListData(nullptr), "drawer list load");
        backOneStep();
        return;
      }
      startTask([](QPointer<CashController> cash, QPointer<HomeScreenController> home) -> QCoro::Task<void> {
        co_await cash->initDrawerListData(nullptr);
        if (home) home->pageIndex = 0;
        if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
      }(cash, home), "drawer opened");
    });
    if (cash) startTask(cash->openCashDrawer(nullptr), "drawer kick");
  } else if (!reply.is_null() && message) {
    toast(nullptr, *message, closing ? QStringLiteral("Could not close drawer") : QStringLiteral("Could not open drawer"),
          false);
  } else {
    toast(nullptr, closing ? QStringLiteral("Could not close drawer") : QStringLiteral("Could not open drawer"),
          closing ? QStringLiteral("Error in closing drawer!") : QStringLiteral("Error in open drawer!"), false);
  }
  if (self) {
    self->m_busy = false;
    Q_EMIT self->requestFinished();
  }
}

QCoro::Task<void> StoreSafeCashManagement::linkDeviceToDrawer() {
  QPointer<StoreSafeCashManagement> self(this);
  const Json reply = co_await RudIdoNetworkRepository::linkDeviceToDrawer(this, m_id);
  if (!self) co_return;
  if (!reply.is_null() && statusOf(reply) == 200) {
    m_linked = true;
    rebuild();
    toast(this, QStringLiteral("Drawer linked successfully"), QStringLiteral("Success!"), true);
    co_await loadSafeDrawerDetails();
  } else if (const std::optional<QString> message = messageOf(reply); !reply.is_null() && message) {
    toast(this, *message, QStringLiteral("Could not link drawer"), false);
  } else {
    toast(this, QStringLiteral("Failed to link drawer"), QStringLiteral("Error Occured!"), false);
  }
  if (self) Q_EMIT self->requestFinished();
}

void StoreSafeCashManagement::handleCashSkimOpen() {
  QPointer<StoreSafeCashManagement> self(this);
  const QString id = m_id;
  showDrawerOpenDialog(
      this,
      [self, id] {
        if (self) startTask(self->handleCashSkimOrTransferOrAddRemove(Json{{"drawerId", id.toStdString()}}), "cash skim");
      },
      QStringLiteral("Cash Skim"), &m_busy, false, true);
}

QCoro::Task<void> StoreSafeCashManagement::handleCashSkimOrTransferOrAddRemove(Json args) {
  QPointer<StoreSafeCashManagement> self(this);
  QPointer<CashController> cash = m_cash;
  const bool transfer = json::boolean(args, "transferMode", false);
  const bool addRemove = json::boolean(args, "addRemoveMode", false);
  const bool remove = json::boolean(args, "removeMode", false);
  const QString drawerId = json::str(args, "drawerId");
  const QString safeId = json::str(args, "safeId");
  const QString action = transfer ? QStringLiteral("cash transfer")
                         : addRemove ? (remove ? QStringLiteral("cash remove") : QStringLiteral("cash add"))
                                     : QStringLiteral("cash skim");
  const QString past = transfer ? QStringLiteral("transferred")
                       : addRemove ? (remove ? QStringLiteral("removed") : QStringLiteral("added"))
                                   : QStringLiteral("skimmed");
  QString amount;
  Json denominations = Json::array();
  try {
    if (!json::at(args, "amountInput").is_string()) {
      // A skim: the cash row and its one amount line.
      const Json cashMode = cash->cashMode();
      const std::optional<DrawerAmount> row = cashMode.is_null() ? std::nullopt : cash->countRow(json::str(cashMode, "id"));
      if (row) {
        amount = row->amount;
        denominations = RudIdoNetworkRepository::formatDrawerAmountsForServer(CashController::toCountRows({*row}));
      }
    } else {
      amount = json::str(args, "amountInput");
      const std::optional<sale::DenominationCounts> counts = cash->wholeCounts();
      if (!counts) throw std::invalid_argument("Invalid count");
      Json object = Json::object();
      // Bills first, then coins, each from the smallest.
      for (const char *key : {"cash_1_bill_count", "cash_2_bill_count", "cash_5_bill_count", "cash_10_bill_count",
                              "cash_20_bill_count", "cash_50_bill_count", "cash_100_bill_count", "cash_1_cent_count",
                              "cash_5_cent_count", "cash_10_cent_count", "cash_25_cent_count"}) {
        for (size_t i = 0; i < sale::denominations().size(); ++i)
          if (QLatin1String(sale::denominations()[i].key) == QLatin1String(key)) object[key] = double((*counts)[i]);
      }
      denominations.push_back(object);
    }
  } catch (const std::exception &e) {
    qCWarning(lcSafePage) << "the cash amounts cannot be sent:" << e.what();
    backOneStep();
    if (cash) cash->resetCashInputs();
    toast(this, QStringLiteral("Failed to perform ") + action, QStringLiteral("Error Occured!"), false);
    co_return;
  }
  if (amount.isEmpty()) {
    backOneStep();
    if (cash) cash->resetCashInputs();
    toast(this, QStringLiteral("Please enter cash amount!"), QStringLiteral("Error!"), false);
    co_return;
  }
  // Moving $0.00 moves nothing: the dialog stays open with its counts so the cashier can count.
  if (sale::parseAmount(amount).value_or(0) <= 0) {
    toast(this, QStringLiteral("Please enter cash amount!"), QStringLiteral("Nothing to ") + action.section(QLatin1Char(' '), 1),
          false);
    co_return;
  }
  if (transfer && drawerId.isEmpty()) {
    backOneStep();
    if (cash) cash->resetCashInputs();
    toast(this, QStringLiteral("Please select a drawer!"), QStringLiteral("Error!"), false);
    co_return;
  }
  if (m_busy()) co_return;
  m_busy = true;
  Json reply;
  try {
    reply = co_await RudIdoNetworkRepository::cashSkimOrTransferOrAddRemove(this, addRemove, amount, denominations,
                                                                            drawerId, remove, safeId, transfer);
  } catch (const std::exception &e) {
    qCWarning(lcSafePage) << "the cash move failed:" << e.what();
  }
  backOneStep();
  if (cash) cash->resetCashInputs();
  if (!reply.is_null()) {
    if (statusOf(reply) == 200) {
      toast(nullptr, QStringLiteral("Cash ") + past + QStringLiteral(" successfully"), QStringLiteral("Success!"), true);
      if (self) co_await self->loadSafeDrawerDetails();
    } else {
      toast(nullptr, messageOf(reply).value_or(QString()), QStringLiteral("Could not perform ") + action, false);
    }
    if (cash) startTask(cash->openCashDrawer(nullptr), "drawer kick");
  } else {
    toast(nullptr, QStringLiteral("Failed to perform ") + action, QStringLiteral("Error Occured!"), false);
  }
  if (self) {
    self->m_busy = false;
    Q_EMIT self->requestFinished();
  }
}

QCoro::Task<void> StoreSafeCashManagement::handleAudit() {
  QPointer<StoreSafeCashManagement> self(this);
  co_await m_cash->updateDrawerInfoToClose(this, m_id);
  if (!self) co_return;
  const QString kind = m_isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  showDrawerOpenDialog(
      this,
      [self, kind] {
        if (!self) return;
        startTask([](QPointer<StoreSafeCashManagement> self, QString kind) -> QCoro::Task<void> {
          if (self->m_busy()) co_return;
          self->m_busy = true;
          QPointer<CashController> cash = self->m_cash;
          Json reply;
          try {
            reply = co_await RudIdoNetworkRepository::cashAudit(self.data(), CashController::toCountRows(cash->countRows()),
                                                                self->m_id);
          } catch (const std::exception &e) {
            qCWarning(lcSafePage) << "the audit failed:" << e.what();
          }
          backOneStep();
          if (cash) cash->resetCashInputs();
          if (!reply.is_null()) {
            if (statusOf(reply) == 200) {
              toast(nullptr, kind + QStringLiteral(" Cash audit created successfully"), QStringLiteral("Success!"), true);
              if (self) co_await self->loadSafeDrawerDetails();
            } else {
              toast(nullptr, messageOf(reply).value_or(QString()), QStringLiteral("Could not create audit"), false);
            }
          } else {
            toast(nullptr, QStringLiteral("Failed to create audit"), QStringLiteral("Error Occured!"), false);
          }
          if (self) {
            self->m_busy = false;
            Q_EMIT self->requestFinished();
          }
        }(self, kind), "audit");
      },
      m_isSafe ? QStringLiteral("Safe Audit") : QStringLiteral("Drawer Audit"), &m_busy, true, false);
}

void StoreSafeCashManagement::printAfterSignOut() {
  m_cash->isSafeDimmed = true;
  m_cash->drawerSelectPending = false;
  if (!m_cash->myDrawers().isEmpty())
    m_cash->myDrawers.update([](QList<DrawerModelData> &list) { list.first().buttonName = QStringLiteral("Close"); });
  m_home->pageIndex = 2;
  if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/home"));
}

void StoreSafeCashManagement::selectTab(CashTabOptions tab) {
  m_tab = tab;
  rebuild();
  if (tab == CashTabOptions::Summary) startTask(loadSafeDrawerDetails(), "safe drawer details");
}

void StoreSafeCashManagement::rebuild() {
  const bool loaded = m_details.is_object();
  const QString name = json::str(m_details, "name");
  m_title->setVisible(loaded);
  m_title->setText(m_isSafe ? QStringLiteral("Store safe (") + name + QLatin1Char(')')
                            : QStringLiteral("Drawer (") + name + QLatin1Char(')'));

  // Tabs: the selected one on a grey background.
  delete m_tabs->layout();
  for (QWidget *w : m_tabs->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) w->deleteLater();
  auto *tabs = new QHBoxLayout(m_tabs);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(0);
  for (auto [title, tab] : {std::pair{QStringLiteral("Summary"), CashTabOptions::Summary},
                            std::pair{QStringLiteral("Transaction Details"), CashTabOptions::TransactionDetails}}) {
    auto *b = new QPushButton(title, m_tabs);
    b->setObjectName(tab == CashTabOptions::Summary ? QStringLiteral("summaryTab") : QStringLiteral("transactionsTab"));
    b->setFont(appFont(15, 700));
    b->setMinimumSize(200, 42);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #000000; border: 1px solid #DADCE1; }")
                         .arg(m_tab == tab ? QStringLiteral("#D6D6D6") : QStringLiteral("white")));
    connect(b, &QPushButton::clicked, this, [this, tab = tab] { selectTab(tab); });
    tabs->addWidget(b);
  }
  tabs->addStretch(1);

  // The content is rebuilt only when it is the summary or the tab changed (the transactions keep their view).
  const bool wantTransactions = m_tab == CashTabOptions::TransactionDetails;
  const bool haveTransactions = m_content && qobject_cast<CashManagementTransactions *>(m_content.data());
  if (!(wantTransactions && haveTransactions)) {
    if (m_content) {
      m_contentLayout->removeWidget(m_content);
      m_content->hide();
      m_content->deleteLater();
    }
    m_content = wantTransactions ? static_cast<QWidget *>(new CashManagementTransactions(json::str(m_details, "id")))
                                 : buildSummary();
    m_contentLayout->addWidget(m_content);
    m_content->show();
    m_contentLayout->activate();
  }
  rebuildButtons();
}

QWidget *StoreSafeCashManagement::buildSummary() {
  auto *summary = new QWidget();
  auto *column = new QVBoxLayout(summary);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(new SafeDrawerStatusBadge(isOpen(), !m_isSafe, false, summary));
  if (m_details.is_object() && !isOpen()) {
    // A safe or drawer never cashed out (or whose date did not come) has no date to name.
    const QString when = json::str(m_details, "lastClosedAtFormatted").trimmed();
    auto *last = new QLabel(when.isEmpty() ? QStringLiteral("No cash-out recorded yet.")
                                           : QStringLiteral("Last cashed out on: ") + when +
                                                 QStringLiteral(". Last closing details as below:"),
                            summary);
    last->setObjectName(QStringLiteral("lastCashedOut"));
    last->setWordWrap(true);
    QFont f = appFont(14, 500);
    f.setItalic(true);
    last->setFont(f);
    last->setStyleSheet(QStringLiteral("color: #595959;"));
    column->addWidget(last);
  }
  auto *list = new QWidget();
  auto *rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  for (const Json &amount : m_amounts) rows->addWidget(paymentMethodRow(json::str(amount, "modeOfPaymentName"), json::at(amount, "value"), list));
  rows->addStretch(1);
  auto *scroll = new QScrollArea(summary);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  return summary;
}

void StoreSafeCashManagement::rebuildButtons() {
  if (m_buttons) {
    m_buttonLayout->removeWidget(m_buttons);
    m_buttons->hide();
    m_buttons->deleteLater();
  }
  auto *bar = new QWidget(this);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  m_buttons = bar;
  // Shown and laid out once filled.
  const auto place = [this, bar] {
    m_buttonLayout->addWidget(bar);
    bar->show();
    m_buttonLayout->activate();
  };
  QPointer<StoreSafeCashManagement> self(this);

  if (m_cash->drawerSelectPending()) {
    auto *print = new SimpleBtn(QStringLiteral("Print"), [self] { if (self) self->printAfterSignOut(); }, bar);
    print->setObjectName(QStringLiteral("Print"));
    row->addWidget(print);
    row->addStretch(1);
    place();
    return;
  }
  const bool loaded = m_details.is_object();
  const bool open = isOpen();
  const Json modes = m_sales->paymentModes();
  const bool modesLoaded = modes.is_array() && !modes.empty();
  const auto button = [&](const QString &title, bool enabled, std::function<void()> action, QWidget *parent) {
    auto *b = new SimpleBtn(title, enabled ? std::move(action) : std::function<void()>(), parent);
    b->setObjectName(title);
    return b;
  };
  row->addWidget(button(QStringLiteral("Back"), true, [] { backOneStep(); }, bar));
  if (!open || !loaded) {
    auto *print = new PrintDrawerTransaction(json::str(m_details, "id"), bar);
    row->addWidget(print);
  }
  row->addStretch(1);

  auto *gated = new QWidget();
  auto *g = new QHBoxLayout(gated);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(12);
  if (open)
    g->addWidget(button(QStringLiteral("Audit"), (m_isSafe || m_actionsAllowed) && modesLoaded,
                        [self] { if (self) startTask(self->handleAudit(), "audit"); }, gated));
  if (m_isSafe) {
    const QString safeId = json::str(m_details, "id");
    g->addWidget(button(QStringLiteral("Manage Cash"), true, [self, safeId] {
      if (!self) return;
      cash_modals::openManageCash(self.data(), safeId, [self](const Json &args) {
        if (self) startTask(self->handleCashSkimOrTransferOrAddRemove(args), "cash move");
      });
    }, gated));
  }
  if (!m_isSafe && open)
    g->addWidget(button(QStringLiteral("Cash Skim"), m_actionsAllowed && modesLoaded,
                        [self] { if (self) self->handleCashSkimOpen(); }, gated));
  if (!m_isSafe && loaded && open && json::str(m_details, "openedByDeviceId").isEmpty())
    g->addWidget(button(QStringLiteral("Link Drawer"), true,
                        [self] { if (self) startTask(self->linkDeviceToDrawer(), "link drawer"); }, gated));
  if (loaded && !(!open && m_deviceHasOpen)) {
    const QString title = m_isSafe ? (open ? QStringLiteral("Close Safe") : QStringLiteral("Open Safe"))
                                   : (open ? QStringLiteral("Cash Out") : QStringLiteral("Cash In"));
    g->addWidget(button(title, (m_isSafe || m_actionsAllowed || m_linked) && modesLoaded && !m_busy(),
                        [self] { if (self) startTask(self->handleSafeOpenClose(), "open or close"); }, gated));
  }
  row->addWidget(new PermissionWrapper(gated, false, QStringLiteral("POS_EDIT_CASH_MANAGEMENT"), nullptr, bar));
  place();
}

QWidget *StoreSafeCashManagement::button(const QString &title) const {
  if (!m_buttons) return nullptr;
  for (SimpleBtn *b : m_buttons->findChildren<SimpleBtn *>())
    if (b->text() == title && !b->parentWidget()->isHidden()) return b;
  for (QWidget *w : m_buttons->findChildren<QWidget *>())
    if (w->objectName() == title) return w;
  return nullptr;
}

QStringList StoreSafeCashManagement::buttonTitles() const {
  QStringList out;
  if (!m_buttons) return out;
  for (QAbstractButton *b : m_buttons->findChildren<QAbstractButton *>()) out << b->text();
  return out;
}
