/*
 * Builds the fixed-width "Purchasing Limit Exceeded" card and connects it to the sale controller's
 * dialog hook. The constructor lays out a header row with the wrapping title and a close button,
 * then a hairline divider, then a centred, wrapping message. The close button closes the card
 * through closeAppDialog. The free coroutine shows a new card through showAppDialog and finishes
 * when the card closes. AppSalesDialogs sends its override to that coroutine through startTask,
 * and install() registers one static instance with SalesDialogs.
 */
#include "app/pages/sales_screen/overweight_cart_dialog.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "core/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

OverweightCartDialog::OverweightCartDialog(QWidget *parent) : DialogCard(parent, 25, 20) {
  setObjectName(QStringLiteral("OverweightCartDialog"));
  setFixedWidth(400);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto *header = new QHBoxLayout;
  auto *title = new QLabel(QStringLiteral("Purchasing Limit Exceeded"), this);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(appFont(25, 700));
  title->setWordWrap(true);
  header->addWidget(title, 1);
  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("close"));
  // The multiplication sign is the close mark; the stylesheet sets it to 20px inside the 30x30
  // button.
  m_close->setText(QStringLiteral("\u00D7"));
  m_close->setFixedSize(30, 30);
  m_close->setCursor(Qt::PointingHandCursor);
  m_close->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @appColor; color: @pureWhite; border: none; "
                                        "border-radius: 4px; font-size: 20px; }")));
  header->addWidget(m_close, 0, Qt::AlignTop);
  column->addLayout(header);

  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(style::text(hairline()));
  column->addWidget(divider);

  auto *message = new QLabel(QStringLiteral("This sale contains more than the allowed legal limit. Please reduce the "
                                            "amount of product to complete the sale."),
                             this);
  message->setObjectName(QStringLiteral("message"));
  message->setFont(appFont(20));
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignCenter);
  column->addWidget(message);

  // The lambda's context is the card itself, so the connection ends with the card and a late click
  // cannot reach a deleted dialog.
  connect(m_close, &QToolButton::clicked, this, [this] { closeAppDialog(this); });
}

QCoro::Task<void> showoverWeightCartDialog(QObject *context) {
  // The context is passed on unchanged; the AppSalesDialogs override passes nullptr.
  co_await showAppDialog(context, new OverweightCartDialog, true);
}

void AppSalesDialogs::showoverWeightCartDialog() {
  // Both callers go on without waiting for the dialog.
  startTask(::showoverWeightCartDialog(nullptr), "overweight dialog");
}

void AppSalesDialogs::install() {
  // A function-local static is built on the first call and lives until program exit, so the
  // pointer given to SalesDialogs outlives every later call, and calling install again registers
  // the same object.
  static AppSalesDialogs dialogs;
  SalesDialogs::setInstance(&dialogs);
}
