#pragma once
// Headers nearly every suite includes, precompiled once per kind of suite (tests/CMakeLists.txt) instead of
// parsed again by each. QtTest is not here: its header depends on each suite's own folder.
#include <QtCore/QtCore>
#include <QtNetwork/QtNetwork>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroNetworkReply>

#include "core/json.h"
#include "core/navigator.h"
#include "core/observable.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/local_back_office.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"

#ifdef QT_WIDGETS_LIB
#include <QtWidgets/QtWidgets>
#endif
