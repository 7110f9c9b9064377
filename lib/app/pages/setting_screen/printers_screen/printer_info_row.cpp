/*
 * Builds one read-only label/value row of the edit dialog. The label has a fixed width of 200, so
 * the values of stacked rows start in one column. The value takes the rest of the width.
 */
#include "app/pages/setting_screen/printers_screen/printer_info_row.h"
#include "app/pages/setting_screen/printers_screen/printer_tab_parts.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/printer_utils/printer_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

using namespace printers_tab;

PrinterInfo::PrinterInfo(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_value(value.isEmpty() ? QStringLiteral("NA") : value) {
  setObjectName(QStringLiteral("PrinterInfo"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QLabel *l = plainLabel(label, appFont(15, 700), inkText());
  l->setObjectName(QStringLiteral("printerInfoLabel"));
  l->setFixedWidth(200);
  // plainLabel's default wrap is on, so a long id without blanks still wraps inside the row.
  QLabel *v = plainLabel(m_value, appFont(15), mutedText());
  v->setObjectName(QStringLiteral("printerInfoValue"));
  // The value can be selected with the mouse, which lets a user copy an id, for example.
  v->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(l, 0, Qt::AlignTop);
  row->addWidget(v, 1, Qt::AlignTop);
}
