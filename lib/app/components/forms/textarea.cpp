/*
 * Keeps a plain-text notes editor and an RxString controller in step both ways. Edits write the
 * editor's text into the controller, and the controller's changed signal writes its value back
 * into the editor.
 */
#include "app/components/forms/textarea.h"

#include "app/components/app_text_style.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"

#include <QFontMetrics>

Textarea::Textarea(RxString *controller, QWidget *parent) : QPlainTextEdit(parent), m_controller(controller) {
  setPlaceholderText(QStringLiteral("Notes"));
  setFont(appFont(16));
  QPalette p = palette();
  p.setColor(QPalette::PlaceholderText, hintGrey());
  setPalette(p);
  setStyleSheet(style::sheet(QStringLiteral("QPlainTextEdit { border: 1px solid @sandBorder; border-radius: 4px; padding: 10px 15px; }")));
  // Three lines of the font plus 30 px, which covers the 10 px top and bottom padding and the
  // border.
  setFixedHeight(QFontMetrics(font()).lineSpacing() * 3 + 30);
  if (controller) setPlainText(controller->value());
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // Comparing first stops the two connections from feeding each other: a set from here fires
    // changed, but the texts then match, so setPlainText is not called.
    if (m_controller && m_controller->value() != toPlainText()) m_controller->set(toPlainText());
  });
  if (controller) {
    connect(controller, &ObservableBase::changed, this, [this] {
      if (m_controller && toPlainText() != m_controller->value()) setPlainText(m_controller->value());
    });
  }
}
