#pragma once
// What a suite that prints receipts and kicks the drawer starts from: its own stores, the shop's name, a signed-in
// cashier, the toasts and bars recorded, the terminal's controllers; and a paid one-line invoice to print.
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/terminal_controllers.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"

#include <QString>

class PrintSuite {
public:
  // False when the stores cannot be opened.
  bool open() {
    if (!m_stores.open()) return false;
    Environment::loadFromMap({{"APP_NAME", "Veltora POS"}, {"STORE_NAME", "Maple Cellars"}});
    KeyValueStore::defaultStore().write(QString::fromLatin1(session_keys::fname), Json("Casey"));
    Notifier::setInstance(&m_notes);
    registerTerminalControllers();
    return true;
  }
  void close() { m_stores.close(); }
  RecordingNotifier &notes() { return m_notes; }

  // A paid invoice of one line, as the checkout hands it to the receipt.
  static Json paidInvoice(const QString &name) {
    return {{"name", name.toStdString()},
            {"creation", "2026-12-14T22:37:00Z"},
            {"base_total", 12.5},
            {"grand_total", 12.5},
            {"items", {{{"item_name", "Riesling"}, {"qty", 1}, {"base_amount", 12.5}, {"amount", 12.5}}}},
            {"payments", {{{"mode_of_payment", "Cash"}, {"amount", 12.5}}}}};
  }

private:
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  RecordingNotifier m_notes;
};
