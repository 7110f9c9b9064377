/*
 * Builds the cash dialogs: a Manage Cash chooser whose two options close it and open either the
 * transfer or the add/remove dialog, each holding a CashDenominationForm and a Confirm button. The
 * form's reported total is formatted into the dialog's amount. When no count is refused, Confirm
 * hands a CashMove built by moveArgs to the onSubmit callback carried through every step. The
 * cash_modals functions wrap each panel in a SimpleModalWrapper and open it with openAppDialog,
 * and installCancelOpener registers openManageCash with SimpleModalWrapper.
 */
#include "app/components/app_style.h"
#include "app/components/cash_management/cash_management_modal.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/components/simple_modal_wrapper.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/components/cash_management/cash_denomination_form.h"
#include "core/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCashModals, "pos.cash.modals", QtInfoMsg)

namespace {
// The transfer and add/remove dialogs are sized from this host; with no host it falls back to 1280
// x 720.
QSize hostSize(QObject *context) {
  QWidget *host = overlay::hostFor(context);
  return host ? host->size() : QSize(1280, 720);
}

// Callers here set transferMode for a transfer with its drawer, or set addRemoveMode, with
// removeMode from the toggle, and no drawer.
CashMove moveArgs(const QString &safeId, bool transfer, bool addRemove, bool remove, const QString &drawerId,
                  const QString &amount) {
  CashMove move;
  move.safeId = safeId;
  move.transferMode = transfer;
  move.addRemoveMode = addRemove;
  move.removeMode = remove;
  move.drawerId = drawerId;
  move.amountInput = amount;
  return move;
}
} // namespace

SimpleBtn::SimpleBtn(const QString &title, std::function<void()> onTap, QWidget *parent)
    : QPushButton(title, parent), m_onTap(std::move(onTap)) {
  setFixedSize(168, 44);
  setFont(appFont(12, 700));
  connect(this, &QPushButton::clicked, this, [this] {
    if (m_onTap) m_onTap();
  });
  restyle();
}

// Replacing the action restyles at once, so an empty action greys the button.
void SimpleBtn::setAction(std::function<void()> onTap) {
  m_onTap = std::move(onTap);
  restyle();
}

// Without an action the button looks inactive (grey fill, muted text, arrow cursor); restyle does
// not change whether it is enabled.
void SimpleBtn::restyle() {
  setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setStyleSheet(style::sheet(m_onTap ? QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 9px; }")
                                     : QStringLiteral("QPushButton { background: @softFill; color: @mutedText; border-radius: 9px; }")));
}

ManageCashModalOption::ManageCashModalOption(const QString &title, std::function<void()> open, QWidget *parent)
    : QPushButton(title, parent) {
  setFixedSize(330, 50);
  setFont(appFont(14, 700));
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @appColor; color: @pureWhite; border-radius: 10px; }")));
  connect(this, &QPushButton::clicked, this, [this, open = std::move(open)] {
    QPointer<QWidget> host = overlay::defaultHost();
    // Closes the dialog that holds this option before open() runs, so the chooser is gone when the
    // next dialog appears.
    closeAppDialog(this);
    if (open) open();
  });
}

CashManagementModal::CashManagementModal(const QString &safeId, CashMoveAction onSubmit, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("CashManagementModal"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(20);
  auto *heading = new QLabel(QStringLiteral("Manage Cash"), this);
  heading->setFont(appFont(24, 800));
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(appColor().name()));
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  QObject *context = this;
  // The options open their dialogs with a null context and pass safeId and onSubmit on unchanged.
  column->addWidget(new ManageCashModalOption(QStringLiteral("Transfer Cash"), [safeId, onSubmit] {
    cash_modals::openTransfer(nullptr, safeId, onSubmit);
  }, this), 0, Qt::AlignHCenter);
  column->addWidget(new ManageCashModalOption(QStringLiteral("Add/Remove Cash"), [safeId, onSubmit] {
    cash_modals::openAddOrRemove(nullptr, safeId, onSubmit);
  }, this), 0, Qt::AlignHCenter);
  (void)context;
  column->addStretch(1);
}

TransferCashModal::TransferCashModal(const QString &safeId, CashMoveAction onSubmit, QWidget *parent)
    : QWidget(parent), m_safeId(safeId), m_onSubmit(std::move(onSubmit)) {
  setObjectName(QStringLiteral("TransferCashModal"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The first entry, with an empty-string value, is the placeholder, so m_selected stays empty
  // until a drawer is picked.
  QList<DropdownEntry> entries{{QStringLiteral("Select a drawer*"), QVariant(QStringLiteral(""))}};
  for (const DrawerModelData &d : Get::find<CashController>()->myDrawers())
    entries.append({d.name.value_or(QString()), QVariant(d.id.value_or(QString()))});
  m_drawers = new CustomDropdown(false, [this](const QVariant &value) {
    // A null value reads as no drawer.
    m_selected = value.isNull() ? QString() : value.toString();
    qCInfo(lcCashModals).noquote() << "changed drawer selection " + m_selected;
  }, entries, QVariant(QStringLiteral("")), this);
  column->addWidget(m_drawers);
  column->addSpacing(20);
  auto *confirm = new SimpleBtn(QStringLiteral("Confirm"), [this] { handleTransfer(); }, this);
  // The back action does nothing and the back tile is hidden; the total callback keeps m_amount
  // and Confirm in step with the counts.
  m_form = new CashDenominationForm([] {}, false, [this, confirm](sale::Cents total) {
    // Each report stores the formatted total for the CashMove; while m_form is still unassigned,
    // Confirm is enabled.
    m_amount = sale::formatAmount(total);
    // Confirm only while every count reads.
    confirm->setEnabled(!m_form || m_form->refused().isEmpty());
  }, this);
  column->addWidget(m_form);
  column->addSpacing(10);
  column->addWidget(confirm);
  column->addStretch(1);
}

void TransferCashModal::handleTransfer() {
  // A refused count stays on screen with its reason; nothing is handed on until it is corrected.
  if (!m_form->refused().isEmpty()) return;
  // A transfer takes its drawer from the dropdown and its amount from the last reported total.
  if (m_onSubmit) m_onSubmit(moveArgs(m_safeId, true, false, false, m_selected, m_amount));
}

AddOrRemoveCashModal::AddOrRemoveCashModal(const QString &safeId, CashMoveAction onSubmit, QWidget *parent)
    : QWidget(parent), m_safeId(safeId), m_onSubmit(std::move(onSubmit)) {
  setObjectName(QStringLiteral("AddOrRemoveCashModal"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *toggle = new QHBoxLayout();
  toggle->setSpacing(0);
  m_add = new QPushButton(QStringLiteral("ADD"), this);
  m_remove = new QPushButton(QStringLiteral("REMOVE"), this);
  for (QPushButton *b : {m_add, m_remove}) {
    b->setCheckable(true);
    b->setFixedSize(100, 40);
    b->setFont(appFont(13, 700));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @pureWhite; color: @pureBlack; border: 1px solid @fieldBorder; }"
                                    "QPushButton:checked { background: @appColor; color: @pureWhite; }")));
    toggle->addWidget(b);
  }
  toggle->addStretch(1);
  m_add->setChecked(true);
  // A click on a checkable button toggles it, so clicking the checked button would uncheck it;
  // select() sets both states again, keeping exactly one checked.
  connect(m_add, &QPushButton::clicked, this, [this] { select(0); });
  connect(m_remove, &QPushButton::clicked, this, [this] { select(1); });
  column->addLayout(toggle);
  column->addSpacing(15);
  auto *confirm = new SimpleBtn(QStringLiteral("Confirm"), [this] { handleAddRemove(); }, this);
  m_form = new CashDenominationForm([] {}, false, [this, confirm](sale::Cents total) {
    m_amount = sale::formatAmount(total);
    // Confirm only while every count reads.
    confirm->setEnabled(!m_form || m_form->refused().isEmpty());
  }, this);
  column->addWidget(m_form);
  column->addSpacing(10);
  column->addWidget(confirm);
  column->addStretch(1);
}

void AddOrRemoveCashModal::select(int index) {
  qCInfo(lcCashModals) << "index of tab selection " << index;
  m_add->setChecked(index == 0);
  m_remove->setChecked(index == 1);
  // Only index 1 means remove; any other index is taken as add.
  m_removeMode = index == 1;
}

void AddOrRemoveCashModal::handleAddRemove() {
  if (!m_form->refused().isEmpty()) return;
  // Add and remove differ only in removeMode, and no drawer is sent.
  if (m_onSubmit) m_onSubmit(moveArgs(m_safeId, false, true, m_removeMode, QString(), m_amount));
}

namespace cash_modals {

DialogBarrier *openManageCash(QObject *context, const QString &safeId, CashMoveAction onSubmit) {
  // The chooser uses a fixed 423 x 386 size and no title.
  auto *wrapper = new SimpleModalWrapper(new CashManagementModal(safeId, onSubmit), QString(), true, safeId, onSubmit,
                                         423, 386);
  return openAppDialog(context, wrapper, true);
}

DialogBarrier *openTransfer(QObject *context, const QString &safeId, CashMoveAction onSubmit) {
  const QSize size = hostSize(context);
  // The dialog takes the host size less 200 by 150, so a 1280 x 720 host gives 1080 x 570.
  auto *wrapper = new SimpleModalWrapper(new TransferCashModal(safeId, onSubmit), QStringLiteral("Transfer Cash"),
                                         false, safeId, onSubmit, size.width() - 200, size.height() - 150);
  return openAppDialog(context, wrapper, true);
}

DialogBarrier *openAddOrRemove(QObject *context, const QString &safeId, CashMoveAction onSubmit) {
  const QSize size = hostSize(context);
  auto *wrapper = new SimpleModalWrapper(new AddOrRemoveCashModal(safeId, onSubmit), QStringLiteral("Add/Remove Cash"),
                                         false, safeId, onSubmit, size.width() - 200, size.height() - 150);
  return openAppDialog(context, wrapper, true);
}

// The registered opener passes its drawerId as the safe id of the Manage Cash chooser.
void installCancelOpener() {
  SimpleModalWrapper::setCashManagementOpener(
      [](QObject *context, const QString &drawerId, std::function<void(const CashMove &)> callback) {
        openManageCash(context, drawerId, std::move(callback));
      });
}

} // namespace cash_modals
