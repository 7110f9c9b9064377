#pragma once
// Small shared views: a text in the application colour (weight 600) and a horizontal divider with 5 px of
// space left and right.
#include <QFrame>
#include <QLabel>

class AppColorText : public QLabel {
  Q_OBJECT
public:
  explicit AppColorText(const QString &text, QWidget *parent = nullptr);
};

class DividerPadding : public QWidget {
  Q_OBJECT
public:
  explicit DividerPadding(QWidget *parent = nullptr);
};
