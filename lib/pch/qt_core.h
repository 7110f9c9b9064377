#pragma once
// Qt Core classes and QCoro's task, which nearly every source of the layers includes: the part of the layers'
// precompiled headers (lib/CMakeLists.txt) common to all of them. Only classes, never a whole module's header.
#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/observable.h"
#include "core/registry.h"
#include "core/task.h"
