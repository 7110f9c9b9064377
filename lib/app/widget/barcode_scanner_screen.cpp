#include "app/widget/barcode_scanner_screen.h"

#include "app/components/app_text_style.h"
#include "app/widget/barcode_scanner_toggle.h"

#include <QLabel>
#include <QVBoxLayout>

BarcodeScannerScreen::BarcodeScannerScreen(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  // Inset like the other settings tabs; the heading in the headings' family.
  layout->setContentsMargins(30, 30, 30, 30);
  auto *title = new QLabel(tr("Available Barcode Scanner"), this);
  title->setTextFormat(Qt::PlainText);
  title->setFont(appFont(20, 700));
  layout->addWidget(title);
  // The tab only shows whether the scanner holds the keyboard; codes that arrive are ignored.
  m_toggle = new BarcodeScannerToggle([](const QString &) {}, true, this);
  m_toggle->setFixedWidth(200);
  layout->addWidget(m_toggle);
  auto *none = new QLabel(tr("No Barcode scanners detected!"), this);
  none->setTextFormat(Qt::PlainText);
  layout->addWidget(none);
  layout->addStretch(1);
}
