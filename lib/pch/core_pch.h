#pragma once
// Precompiled header of the core and the records: Qt Core, QCoro and the JSON library.
#include "pch/qt_core.h"

#include "core/json.h"
