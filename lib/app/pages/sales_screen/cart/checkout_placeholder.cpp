/*
 * Shows a white page with a centred Checkout title, a grey message that tendering is not available
 * yet, and a Back to the sale button, held in the vertical middle by equal stretches above and
 * below. registerCheckoutPlaceholder puts this page under "/checkout" only while that route is
 * free. The Back button returns through the Navigator singleton.
 */
#include "app/pages/sales_screen/cart/checkout_placeholder.h"

#include "app/components/app_navigator.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/pages/sales_screen/cart/cart_style.h"
#include "core/navigator.h"

#include <QVBoxLayout>

CheckoutPlaceholder::CheckoutPlaceholder(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CheckoutPlaceholder"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto *column = new QVBoxLayout(this);
  column->addStretch(1);
  auto *title = cart_style::label(QStringLiteral("Checkout"), 28, 700, 0xFF000000, this, "title");
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto *text = cart_style::label(QStringLiteral("Tendering is not available on this terminal yet. The sale is kept."), 16, 500,
                                 cart_style::kTextGrey, this, "message");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  m_back = new QPushButton(QStringLiteral("Back to the sale"), this);
  m_back->setObjectName(QStringLiteral("backToSale"));
  m_back->setMinimumSize(220, 48);
  m_back->setFont(appFont(16, 700));
  m_back->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; }")
                            .arg(appColor().name()));
  column->addSpacing(16);
  column->addWidget(m_back, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // Back pops the top page of the Navigator singleton. With no Navigator instance, the tap does
  // nothing.
  connect(m_back, &QPushButton::clicked, this, [] {
    if (Navigator *nav = Navigator::instance()) nav->back();
  });
}

void registerCheckoutPlaceholder(AppNavigator &navigator) {
  // A route that is already registered wins, so calling this again, or after the real screen has
  // registered, changes nothing.
  if (navigator.hasRoute(QStringLiteral("/checkout"))) return;
  navigator.registerRoute(QStringLiteral("/checkout"), [](const Json &) { return new CheckoutPlaceholder(); });
}
