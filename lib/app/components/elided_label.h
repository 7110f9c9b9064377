#pragma once
// A label that wraps its text (at word boundaries, else anywhere) over at most `maxLines` lines and cuts the last
// one with an ellipsis; with kAllLines it never cuts: it is as tall as its text at its width, and a word longer
// than its width (a name of one long word) breaks instead of widening it.
#include <QString>
#include <QStringList>
#include <QWidget>

class ElidedLabel : public QWidget {
  Q_OBJECT
  // Read by the screen checks, which see the label as a plain widget.
  Q_PROPERTY(QString text READ text)
  Q_PROPERTY(int maxLines READ maxLines)
public:
  static constexpr int kAllLines = 0;
  explicit ElidedLabel(const QString &text = QString(), int maxLines = 2, QWidget *parent = nullptr);
  void setText(const QString &text);
  QString text() const { return m_text; }
  void setTextColor(const QColor &c);
  // Where each line stands across the label: left (the default), centred or right.
  void setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
  }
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
  Qt::Alignment m_alignment = Qt::AlignLeft;
};
