#pragma once
// A reachability probe with a fixed answer, so a test decides whether a failed request reads as "offline".
//
//   NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
#include "utils/network_http/network_http.h"

#include <QCoroTask>

inline NetworkHttp::Probe probeAnswering(NetworkHttp::ProbeResult result) {
  return [result]() -> QCoro::Task<NetworkHttp::ProbeResult> { co_return result; };
}
