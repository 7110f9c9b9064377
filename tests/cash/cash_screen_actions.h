#pragma once
// What a cashier does on the cash screens, shared by the suites that drive them.
#include "app/components/cash_management/cash_denomination_form.h"
#include "core/sale/cash/cash_count.h"

#include <QLineEdit>
#include <QtTest>

// Types a count into the denomination row of `label` ("$20", "25c", ...), replacing what it held.
inline void typeCount(CashDenominationForm *form, const QString &label, const QString &text) {
  for (int i = 0; i < sale::kDenominationCount; ++i) {
    if (QLatin1String(sale::denominations()[size_t(i)].label) != label) continue;
    QLineEdit *field = form->row(i)->field();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    return;
  }
  QFAIL("no such denomination");
}
