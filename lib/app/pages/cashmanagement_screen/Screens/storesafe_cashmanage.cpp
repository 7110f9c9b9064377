/*
 * Builds the page for one safe or one drawer: a title, Summary and Transaction Details tabs, the
 * tab's content, and a row of action buttons. A SafeDrawerState (m_visit) holds the loaded details
 * and the busy flag and makes the requests; the page forwards its actions to it. Its changed and
 * detailsLoaded signals rebuild the whole page. Changes to busy, to the controller's
 * drawerSelectPending and to the payment modes rebuild only the buttons. Payment modes load at
 * once, details after kStartDelayMs and again whenever Summary is chosen. Open, close, skim and
 * audit each show a count dialog first, and the dialog's confirm starts the matching request.
 */
#include "app/pages/cashmanagement_screen/Screens/storesafe_cashmanage.h"

#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/cash_management/cash_management_modal.h"
#include "app/components/cash_management/print_drawer_transaction.h"
#include "app/components/colors.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/pages/cashmanagement_screen/custom_widgets/cash_widgets.h"
#include "app/pages/cashmanagement_screen/custom_widgets/drawer_open_close_form_dialog.h"
#include "app/pages/cashmanagement_screen/custom_widgets/payment_modes_load.h"
#include "app/pages/cashmanagement_screen/custom_widgets/transactions.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSafePage, "pos.cash.safe.page", QtInfoMsg)

namespace {
// Does nothing when no Navigator exists.
void backOneStep() {
  if (Navigator *nav = Navigator::instance()) nav->back();
}

// One mode's amount: the name on the left and the amount with two decimals on the right, in a bordered band.
QWidget *paymentMethodRow(const QString &name, double value, QWidget *parent) {
  // The object name scopes the border rule to the band itself, not its labels. WA_StyledBackground
  // is needed for a plain QWidget to paint its background from the style sheet.
  auto *band = new QWidget(parent);
  band->setObjectName(QStringLiteral("PaymentMethodListWidget"));
  band->setAttribute(Qt::WA_StyledBackground);
  band->setStyleSheet(style::sheet(QStringLiteral("QWidget#PaymentMethodListWidget { border: 1px solid @hairline; border-radius: 6px;"
                                     " background: @pureWhite; }")));
  auto *row = new QHBoxLayout(band);
  row->setContentsMargins(14, 10, 14, 10);
  auto *l = new QLabel(name, band);
  // Plain text, so a mode name that contains markup is shown literally.
  l->setTextFormat(Qt::PlainText);
  l->setFont(appFont(15, 600));
  l->setStyleSheet(style::sheet(QStringLiteral("color: @pureBlack; border: none;")));
  // The amount is written through CommonMethod::round2DisplayFixed, with a "$" placed in front.
  auto *r = new QLabel(QLatin1Char('$') + CommonMethod::round2DisplayFixed(value), band);
  r->setFont(appFont(15, 700));
  r->setStyleSheet(style::sheet(QStringLiteral("color: @pureBlack; border: none;")));
  row->addWidget(l);
  row->addStretch(1);
  row->addWidget(r);
  return band;
}
} // namespace

StoreSafeCashManagement::StoreSafeCashManagement(bool isSafe, const QString &id, QWidget *parent)
    : QWidget(parent), m_cash(Get::find<CashController>()), m_payments(Get::find<PaymentModesController>()),
      m_visit(new SafeDrawerState(isSafe, id, this, this)) {
  setObjectName(QStringLiteral("StoreSafeCashManagement"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(style::sheet(QStringLiteral("QWidget#StoreSafeCashManagement { background: @panelFill; }")));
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
  m_title->setStyleSheet(style::text(pureBlack()));
  main->addWidget(m_title);
  m_tabs = new QWidget(this);
  main->addWidget(m_tabs);
  m_contentLayout = new QVBoxLayout();
  main->addLayout(m_contentLayout, 1);
  m_buttonLayout = new QHBoxLayout();
  main->addLayout(m_buttonLayout);
  column->addLayout(main, 1);

  connect(&m_visit->busy, &ObservableBase::changed, this, [this] { rebuildButtons(); });
  connect(m_visit, &SafeDrawerState::changed, this, [this] { rebuild(); });
  connect(m_visit, &SafeDrawerState::detailsLoaded, this, [this] {
    rebuild();
    Q_EMIT detailsLoaded();
  });
  connect(m_visit, &SafeDrawerState::requestFinished, this, &StoreSafeCashManagement::requestFinished);
  connect(&m_cash->drawerSelectPending, &ObservableBase::changed, this, [this] { rebuildButtons(); });
  connect(&m_payments->paymentModes, &ObservableBase::changed, this, [this] { rebuildButtons(); });
  // This first build has no details yet: the title is hidden, the summary lists no amounts, and
  // only Back and the print control appear.
  rebuild();

  startTask(cash_page::loadPaymentModes(m_payments), "payment modes load");
  QTimer::singleShot(kStartDelayMs, this, [this] { startTask(loadSafeDrawerDetails(), "safe drawer details"); });
}

bool StoreSafeCashManagement::isOpen() const { return m_visit->isOpen(); }

QCoro::Task<void> StoreSafeCashManagement::loadSafeDrawerDetails() { co_await m_visit->loadDetails(); }

// closed is read before anything awaits, so the flow follows the state at the moment of the tap.
// When the state is open, the closing info is fetched before the cash-out dialog appears. A throw
// there is logged and no dialog is shown.
QCoro::Task<void> StoreSafeCashManagement::handleSafeOpenClose() {
  QPointer<StoreSafeCashManagement> self(this);
  const bool closed = !isOpen();
  rebuild();
  try {
    if (closed) {
      showDrawerOpenDialog(
          this, [self] { if (self) startTask(self->handleOpenDrawer(false), "cash-in"); },
          isSafe() ? QStringLiteral("Open Safe") : QStringLiteral("Cash In Drawer"), &m_visit->busy, false, true);
    } else {
      co_await m_cash->updateDrawerInfoToClose(this, id());
      // The page may have gone during the fetch, so nothing touches it after that.
      if (!self) co_return;
      showDrawerOpenDialog(
          this, [self] { if (self) startTask(self->handleOpenDrawer(true), "cash-out"); },
          isSafe() ? QStringLiteral("Close Safe") : QStringLiteral("Cash Out Drawer"), &m_visit->busy, true, false);
    }
  } catch (const std::exception &e) {
    qCWarning(lcSafePage) << "opening the count failed:" << e.what();
  }
  if (self) rebuild();
}

// closing true submits a closing count (cash out or close safe); false submits an opening count.
QCoro::Task<void> StoreSafeCashManagement::handleOpenDrawer(bool closing) { co_await m_visit->submitCount(closing); }

QCoro::Task<void> StoreSafeCashManagement::linkDeviceToDrawer() { co_await m_visit->linkDevice(); }

// Only drawerId is set on the move, and the dialog's confirm submits a copy of it through
// moveCash.
void StoreSafeCashManagement::handleCashSkimOpen() {
  QPointer<StoreSafeCashManagement> self(this);
  CashMove skim;
  skim.drawerId = id();
  showDrawerOpenDialog(
      this, [self, skim] { if (self) startTask(self->handleCashSkimOrTransferOrAddRemove(skim), "cash skim"); },
      QStringLiteral("Cash Skim"), &m_visit->busy, false, true);
}

QCoro::Task<void> StoreSafeCashManagement::handleCashSkimOrTransferOrAddRemove(CashMove move) {
  co_await m_visit->moveCash(std::move(move));
}

QCoro::Task<void> StoreSafeCashManagement::handleAudit() {
  QPointer<StoreSafeCashManagement> self(this);
  co_await m_cash->updateDrawerInfoToClose(this, id());
  if (!self) co_return;
  // The confirm guards on the visit state rather than the page, because it calls the visit
  // directly.
  QPointer<SafeDrawerState> visit = m_visit;
  showDrawerOpenDialog(
      this, [visit] { if (visit) startTask(visit->submitAudit(), "audit"); },
      isSafe() ? QStringLiteral("Safe Audit") : QStringLiteral("Drawer Audit"), &m_visit->busy, true, false);
}

void StoreSafeCashManagement::printAfterSignOut() { m_visit->printAfterSignOut(); }

// Choosing Summary also reloads the details. When that load ends, detailsLoaded rebuilds the page
// a second time.
void StoreSafeCashManagement::selectTab(CashTabOptions tab) {
  m_tab = tab;
  rebuild();
  if (tab == CashTabOptions::Summary) startTask(loadSafeDrawerDetails(), "safe drawer details");
}

void StoreSafeCashManagement::rebuild() {
  const std::optional<SafeDrawerDetails> &details = m_visit->details();
  const bool loaded = details.has_value();
  const QString name = details ? details->name : QString();
  // The title is hidden until details arrive; meanwhile it holds "Store safe ()" or "Drawer ()".
  m_title->setVisible(loaded);
  m_title->setText(isSafe() ? QStringLiteral("Store safe (") + name + QLatin1Char(')')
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
    b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureBlack; border: 1px solid @hairline; }"))
                         .arg(m_tab == tab ? hairline().name() : pureWhite().name()));
    connect(b, &QPushButton::clicked, this, [this, tab = tab] { selectTab(tab); });
    tabs->addWidget(b);
  }
  tabs->addStretch(1);

  // The content is rebuilt only when it is the summary or the tab changed (the transactions keep their view).
  const bool wantTransactions = m_tab == CashTabOptions::TransactionDetails;
  // While Transaction Details stays selected, the existing transactions view is kept, so any state
  // inside it survives detail reloads. Switching tabs, or any rebuild while on Summary, makes new
  // content.
  const bool haveTransactions = m_content && qobject_cast<CashManagementTransactions *>(m_content.data());
  if (!(wantTransactions && haveTransactions)) {
    if (m_content) {
      m_contentLayout->removeWidget(m_content);
      m_content->hide();
      m_content->deleteLater();
    }
    // The cast gives both branches of the conditional the common type QWidget *.
    m_content = wantTransactions ? static_cast<QWidget *>(new CashManagementTransactions(details ? details->id : QString()))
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
  const std::optional<SafeDrawerDetails> &details = m_visit->details();
  column->addWidget(new SafeDrawerStatusBadge(isOpen(), !isSafe(), false, summary));
  // The last cash-out line appears only once details exist and the safe or drawer is closed.
  if (details && !isOpen()) {
    // A safe or drawer never cashed out (or whose date did not come) has no date to name.
    const QString when = details->lastClosedAtFormatted.trimmed();
    auto *last = new QLabel(when.isEmpty() ? QStringLiteral("No cash-out recorded yet.")
                                           : QStringLiteral("Last cashed out on: ") + when +
                                                 QStringLiteral(". Last closing details as below:"),
                            summary);
    last->setObjectName(QStringLiteral("lastCashedOut"));
    last->setWordWrap(true);
    QFont f = appFont(14, 500);
    f.setItalic(true);
    last->setFont(f);
    last->setStyleSheet(style::text(mutedText()));
    column->addWidget(last);
  }
  auto *list = new QWidget();
  auto *rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  if (details)
    for (const ModeAmount &amount : details->amounts) rows->addWidget(paymentMethodRow(amount.modeOfPaymentName, amount.value, list));
  rows->addStretch(1);
  auto *scroll = new QScrollArea(summary);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // A transparent scroll area and viewport let the page's panel fill show behind the rows.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  return summary;
}

// The old bar is detached and freed later, and m_buttons points at the new bar at once, so lookups
// see only the current buttons.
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

  // While a drawer selection is pending, Print is the only button, and it prints after sign-out.
  if (m_cash->drawerSelectPending()) {
    auto *print = new SimpleBtn(QStringLiteral("Print"), [self] { if (self) self->printAfterSignOut(); }, bar);
    print->setObjectName(QStringLiteral("Print"));
    row->addWidget(print);
    row->addStretch(1);
    place();
    return;
  }
  const std::optional<SafeDrawerDetails> &details = m_visit->details();
  const bool loaded = details.has_value();
  const bool open = isOpen();
  const bool safe = isSafe();
  const bool allowed = actionsAllowed();
  const QString detailsId = details ? details->id : QString();
  // An empty payment mode list counts as not loaded and disables Audit, Cash Skim and the
  // open/close button.
  const bool modesLoaded = !m_payments->paymentModes().isEmpty();
  const auto button = [&](const QString &title, bool enabled, std::function<void()> action, QWidget *parent) {
    // A disabled button is given an empty action instead of the real one.
    auto *b = new SimpleBtn(title, enabled ? std::move(action) : std::function<void()>(), parent);
    b->setObjectName(title);
    return b;
  };
  row->addWidget(button(QStringLiteral("Back"), true, [] { backOneStep(); }, bar));
  // The print control appears whenever the state is closed or the details are still missing.
  if (!open || !loaded) {
    auto *print = new PrintDrawerTransaction(detailsId, bar);
    row->addWidget(print);
  }
  row->addStretch(1);

  auto *gated = new QWidget();
  auto *g = new QHBoxLayout(gated);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(12);
  // A safe's Audit needs only loaded modes; a drawer's also needs actionsAllowed().
  if (open)
    g->addWidget(button(QStringLiteral("Audit"), (safe || allowed) && modesLoaded,
                        [self] { if (self) startTask(self->handleAudit(), "audit"); }, gated));
  // Manage Cash is always enabled for a safe, even before details load, in which case it carries
  // an empty id.
  if (safe) {
    const QString safeId = detailsId;
    g->addWidget(button(QStringLiteral("Manage Cash"), true, [self, safeId] {
      if (!self) return;
      cash_modals::openManageCash(self.data(), safeId, [self](const CashMove &move) {
        if (self) startTask(self->handleCashSkimOrTransferOrAddRemove(move), "cash move");
      });
    }, gated));
  }
  if (!safe && open)
    g->addWidget(button(QStringLiteral("Cash Skim"), allowed && modesLoaded,
                        [self] { if (self) self->handleCashSkimOpen(); }, gated));
  // Link Drawer is offered only for an open drawer whose details name no opening device.
  if (!safe && loaded && open && details->openedByDeviceId.isEmpty())
    g->addWidget(button(QStringLiteral("Link Drawer"), true,
                        [self] { if (self) startTask(self->linkDeviceToDrawer(), "link drawer"); }, gated));
  // This button is hidden until details load. It is also hidden when the state is closed while the
  // device already has an open drawer, for example when a second drawer would be cashed in. When
  // shown, it is enabled only if the state is a safe, allowed or linked, the modes are loaded and
  // the visit is not busy.
  if (loaded && !(!open && deviceHasOpen())) {
    const QString title = safe ? (open ? QStringLiteral("Close Safe") : QStringLiteral("Open Safe"))
                                   : (open ? QStringLiteral("Cash Out") : QStringLiteral("Cash In"));
    g->addWidget(button(title, (safe || allowed || isLinked()) && modesLoaded && !m_visit->busy(),
                        [self] { if (self) startTask(self->handleSafeOpenClose(), "open or close"); }, gated));
  }
  // All buttons except Back and print sit behind "POS_EDIT_CASH_MANAGEMENT".
  row->addWidget(new PermissionWrapper(gated, false, QStringLiteral("POS_EDIT_CASH_MANAGEMENT"), nullptr, bar));
  place();
}

// Finds a SimpleBtn by its text whose parent is not hidden. Failing that, it takes any widget
// below the bar whose object name equals the title, which also finds the print control.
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
  // Includes every QAbstractButton below the bar in findChildren order, including those inside the
  // permission wrapper.
  for (QAbstractButton *b : m_buttons->findChildren<QAbstractButton *>()) out << b->text();
  return out;
}
