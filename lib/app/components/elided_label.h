#pragma once
// A label that wraps its text over at most `maxLines` lines and cuts the last one with an ellipsis.
#include <QString>
#include <QStringList>
#include <QWidget>

class ElidedLabel : public QWidget {
  Q_OBJECT
public:
  explicit ElidedLabel(const QString &text = QString(), int maxLines = 2, QWidget *parent = nullptr);
  void setText(const QString &text);
  QString text() const { return m_text; }
  void setTextColor(const QColor &c);
  int maxLines() const { return m_maxLines; }
  // The lines shown at the current width.
  QStringList visibleLines() const { return linesFor(width()); }
  // The lines the text takes at `width` pixels (at most maxLines, the last one elided when cut).
  QStringList linesFor(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_text;
  int m_maxLines;
};
