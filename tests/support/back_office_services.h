#pragma once
// What every suite that talks to the back office stands on: its temporary stores opened, the local back office
// started over HTTPS with its certificate trusted, a network that answers, and the recording notifier set.
// ProcessGuard puts the process-wide settings back.
//
//   const QString why = startBackOfficeServices(m_stores, m_office, m_toasts, {.catalogueSize = 60});
//   QVERIFY2(why.isEmpty(), qPrintable(why));
#include "core/navigator.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "utils/network_http/network_http.h"

#include <QString>

// Empty when everything started; else what did not.
inline QString startBackOfficeServices(TempStores &stores, LocalBackOffice &office, RecordingNotifier &toasts,
                                       const LocalBackOffice::Options &options = {}) {
  if (!stores.open()) return QStringLiteral("the temporary stores did not open");
  if (!office.start(options)) return office.errorString();
  office.applyEnvironment();
  NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
  Notifier::setInstance(&toasts);
  return QString();
}
