/*
 * Builds an area's placeholder page: a bold heading with a wrapped line under it, both shown as
 * plain text. They sit in a column with 24-pixel margins, and a stretch below keeps them at the
 * top.
 */
#include "app/pages/home_screen/placeholder_page.h"

#include "app/components/app_text_style.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &title, const QString &holds, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PlaceholderPage"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  auto *heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("placeholderTitle"));
  // Plain text keeps markup-like characters in the title or the line from being read as rich text.
  heading->setTextFormat(Qt::PlainText);
  AppTextStyle::normalBold24().applyTo(heading);
  auto *text = new QLabel(holds, this);
  text->setObjectName(QStringLiteral("placeholderText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  AppTextStyle::normalRegular10().applyTo(text);
  layout->addWidget(heading);
  layout->addWidget(text);
  layout->addStretch(1);
}
