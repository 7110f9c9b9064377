#pragma once
// What the suites that run a sale or a refund end to end stand on: what startBackOfficeServices starts (stores,
// back office, network, notifier), the recording navigator, the demo store chosen and, where a suite
// takes card payments, the fake card terminal set as the payment terminal; then the controllers a sale runs on.
//
//   const QString why = startSaleServices(m_stores, m_office, m_toasts, m_nav, &m_terminal);
//   QVERIFY2(why.isEmpty(), qPrintable(why));
//   m_sale = registerSaleControllers();
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/order_model/sale_result.h"
#include "core/json.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/terminal_controllers.h"
#include "utils/local_preferences/preferences.h"

#include "fake_terminal.h"

#include <QTest>
#include <optional>

// Empty when everything started; else what did not.
inline QString startSaleServices(TempStores &stores, LocalBackOffice &office, RecordingNotifier &toasts,
                                 RecordingNavigator &nav, FakeTerminal *terminal) {
  if (QString why = startBackOfficeServices(stores, office, toasts); !why.isEmpty()) return why;
  Navigator::setInstance(&nav);
  if (terminal) {
    if (!terminal->listen()) return QStringLiteral("the fake card terminal did not listen");
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(terminal->port()));
  }
  saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  return QString();
}

// The promotions and tax services answering that nothing applies (no promotion, no tax row): what a sale stands
// on in a suite that does not check those figures. Each answer may come after a delay (a slow service).
inline void quietPromotionsAndTaxes(LocalBackOffice &office, int promotionsDelayMs = 0, int taxesDelayMs = 0) {
  office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                     office::reply(Json{{"appliedPromotions", Json::array()}, {"discountedItems", Json::array()}},
                                   promotionsDelayMs));
  office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                     office::reply(Json{{"result", Json::array()}}, taxesDelayMs));
}

// Registers the controllers as the terminal's start-up does and returns the sales controller.
inline SalesController *registerSaleControllers() {
  registerTerminalControllers();
  return Get::find<SalesController>();
}

// The arguments the sale result page was opened with; none when it is not opened within `ms` or was given
// arguments of another type.
inline std::optional<SaleResultArgs> waitForSaleResult(const RecordingNavigator &nav, int ms = 5000) {
  const QString route = QStringLiteral("push /sale_result");
  if (!QTest::qWaitFor([&] { return nav.calls.contains(route); }, ms)) return std::nullopt;
  const QVariant &args = nav.args[nav.calls.indexOf(route)];
  if (args.metaType() != QMetaType::fromType<SaleResultArgs>()) return std::nullopt;
  return args.value<SaleResultArgs>();
}

// The invoice the sale result page shows and prints, as the document it was handed.
inline Json resultInvoice(const SaleResultArgs &args) { return json::parse(args.invoice.document).value_or(Json()); }
