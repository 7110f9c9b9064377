#pragma once
// The frame of one step of a screen that goes in steps (the refund's products and payment steps): a white
// screen, the way back at its top (a flat button with the back arrow and where it leads: "Invoice Details",
// "Back To Product Selection"), and below it a scroll area over the step's own page.
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

struct StepFrame {
  QPushButton *back = nullptr;     // the way back; the step connects it
  QWidget *page = nullptr;         // the step's page, inside the scroll area
  QVBoxLayout *content = nullptr;  // the page's layout (no margins): the step fills it
};

// Lays `screen` out as a step: the back button named `backName`, the page named `pageName`.
StepFrame layOutStep(QWidget *screen, const QString &backText, const QString &backName, const QString &pageName);
