#pragma once
// Precompiled header of the controllers: Qt Core and QCoro. No JSON: the controllers never compile it.
#include "pch/qt_core.h"
