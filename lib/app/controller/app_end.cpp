#include "app/controller/app_end.h"
#include "app/controller/controllers.h"
#include "core/log.h"
#include "core/on_worker.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"
#include "utils/printer_utils/printer_utils.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <exception>

namespace app_end {

bool closeTransport() { return NetworkHttp::close(kTransportBound); }

void windowClosing() {
  closeTransport();
  printer_utils::closePrinting();
}

void windowGone() {
  controllers::releaseAll();
  // Each store's end runs even when another's fails.
  try {
    RecordStore::close();
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Exit: closing the record store failed:" << e.what();
  }
  try {
    KeyValueStore::shutdown();
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Exit: writing the key-value container failed:" << e.what();
  }
  try {
    Preferences::shutdown();
  } catch (const std::exception &e) {
    qCWarning(lcStartup).noquote() << "Exit: writing the preferences failed:" << e.what();
  }
  deliverWorkerResults();
}

void deliverWorkerResults() {
  // A task awaiting a worker's result (a store's background write) resumes and ends here, instead of staying
  // suspended once no event loop runs.
  QThreadPool::globalInstance()->waitForDone();
  backgroundPool()->waitForDone();
  QCoreApplication::sendPostedEvents();
}

void endWithoutWindow() {
  closeTransport();
  windowGone();
}

} // namespace app_end
