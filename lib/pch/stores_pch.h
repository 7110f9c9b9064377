#pragma once
// Precompiled header of the stores, the transport and the repositories: Qt Core and Network, QCoro's network
// replies and the JSON library.
#include "pch/qt_core.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QCoro/QCoroNetworkReply>

#include "core/json.h"
