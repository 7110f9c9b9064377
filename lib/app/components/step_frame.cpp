/*
 * Lays a step screen out as a white background, a flat left-aligned back button, then a frameless
 * scroll area holding a named page. The margin-less layout of that page is returned for the step
 * to fill, and the caller connects the back button.
 */
#include "app/components/step_frame.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"

#include <QFrame>
#include <QIcon>
#include <QPalette>
#include <QScrollArea>

StepFrame layOutStep(QWidget *screen, const QString &backText, const QString &backName, const QString &pageName) {
  // Auto-fill with a white Window palette paints the screen white wherever no child covers it.
  screen->setAutoFillBackground(true);
  QPalette white = screen->palette();
  white.setColor(QPalette::Window, pureWhite());
  screen->setPalette(white);
  auto *outer = new QVBoxLayout(screen);
  outer->setContentsMargins(16, 12, 16, 12);
  StepFrame f;
  f.back = new QPushButton(QIcon(assetFile(QStringLiteral("assets/icons/svg/backbutton.svg"))), backText);
  f.back->setObjectName(backName);
  f.back->setFlat(true);
  f.back->setCursor(Qt::PointingHandCursor);
  f.back->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; font-size: 16px; font-weight: 600; border: none;"
                                       " text-align: left; padding: 4px; }")));
  outer->addWidget(f.back, 0, Qt::AlignLeft);
  auto *scroll = new QScrollArea;
  // The page is resized to the viewport, so it fills the width and scrolls only when its content
  // is taller.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  f.page = new QWidget;
  f.page->setObjectName(pageName);
  // Scoping the sheet by "#pageName" keeps the white background on the page and off its child
  // widgets.
  f.page->setStyleSheet(style::sheet(QStringLiteral("#") + pageName + QStringLiteral(" { background: @pureWhite; }")));
  // The page has its layout before the scroll area takes it, so what the step adds later is shown.
  f.content = new QVBoxLayout(f.page);
  f.content->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(f.page);
  // Stretch 1 gives the scroll area all the height below the back button.
  outer->addWidget(scroll, 1);
  return f;
}
