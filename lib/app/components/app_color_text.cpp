/*
 * Two small views that read their font and colours once, at construction. A later change of the
 * application colour does not restyle an instance that already exists.
 */
#include "app/components/app_color_text.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"

#include <QHBoxLayout>

AppColorText::AppColorText(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setFont(appFont(14, 600));
  setStyleSheet(style::text(appColor()));
}

DividerPadding::DividerPadding(QWidget *parent) : QWidget(parent) {
  auto *l = new QHBoxLayout(this);
  l->setContentsMargins(5, 0, 5, 0);
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  // The line takes the hairline colour through the same text-colour rule as the label.
  line->setStyleSheet(style::text(hairline()));
  l->addWidget(line);
}
