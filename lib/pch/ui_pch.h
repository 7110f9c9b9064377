#pragma once
// Precompiled header of the screens: Qt Core, QCoro and the widgets most screens use. No JSON: the screens never
// compile it.
#include "pch/qt_core.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
