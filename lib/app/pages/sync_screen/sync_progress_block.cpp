/*
 * Draws the synchronisation's progress. SyncProgressBlock pairs a text line and a percent label
 * with a SyncProgressBar, and owns the looping animation that turns the bar's stripes. The block's
 * setFraction sets the percent text and passes the fraction on, and the bar then animates from
 * what it shows to the new target over 100 ms. SmallSpinner is a separate rotating arc that turns
 * only while it is shown.
 */
#include "app/pages/sync_screen/sync_progress_block.h"

#include "app/components/app_text_style.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

// A total below 1 gives 0 and avoids a division by zero. The result is not clamped, so 45 of 90
// gives 0.5 but 120 of 90 gives more than 1, and callers clamp.
double syncFraction(int fetched, int total) {
  if (total < 1) return 0.0;
  return double(fetched) / double(total);
}

SyncProgressBar::SyncProgressBar(int width, QWidget *parent) : QWidget(parent) {
  setFixedSize(width, 20);
  m_fill.setDuration(100);
  connect(&m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    m_shown = v.toDouble();
    update();
  });
}

void SyncProgressBar::setFraction(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // Adding 1.0 keeps qFuzzyCompare usable near zero; an unchanged target does not restart the
  // animation.
  if (qFuzzyCompare(fraction + 1.0, m_target + 1.0)) return;
  m_target = fraction;
  m_fill.stop();
  // Starting from the value now shown lets a new target taken mid-animation carry on without a
  // jump.
  m_fill.setStartValue(m_shown);
  m_fill.setEndValue(fraction);
  m_fill.start();
}

void SyncProgressBar::setTurn(double turn) {
  m_turn = turn;
  // With nothing filled the stripes cannot be seen, so the turn repaints nothing.
  if (m_shown > 0) update();
}

void SyncProgressBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all = rect();
  QPainterPath clip;
  // Clipping to the rounded rectangle gives the track and the fill the same rounded corners.
  clip.addRoundedRect(all, 4, 4);
  p.setClipPath(clip);
  p.fillRect(all, hairline());
  // For example a 300 px bar showing 0.25 fills 75 px.
  const double filled = all.width() * m_shown;
  if (filled <= 0) return;
  // A repeated gradient turned by the animation gives the moving stripes.
  const QPointF centre(filled / 2.0, all.height() / 2.0);
  // 6.28 is about 2π, so one turn of 0 to 1 swings the stripes' direction through about a full
  // circle.
  const double angle = m_turn * 6.28;
  const double len = 10.0;
  QLinearGradient g(centre, centre + QPointF(std::cos(angle) * len, std::sin(angle) * len));
  // The gradient repeats every 10 px along that direction, which makes the stripes.
  g.setSpread(QGradient::RepeatSpread);
  g.setColorAt(0.0, progressPurple());
  g.setColorAt(0.2, progressPurple());
  g.setColorAt(1.0, progressAccent());
  p.fillRect(QRectF(0, 0, filled, all.height()), g);
}

SyncProgressBlock::SyncProgressBlock(int barWidth, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto *row = new QHBoxLayout;
  row->setSpacing(0);
  // The trailing spaces hold the text apart from the percent label beside it.
  m_text = new QLabel(QStringLiteral("Getting everything ready for you. This may take a few minutes   "), this);
  m_text->setTextFormat(Qt::PlainText);
  m_text->setFont(appFont(kBodyTextPx, 700));
  m_text->setStyleSheet(style::text(pureBlack()));
  m_percent = new QLabel(percentOf(0.0), this);
  m_percent->setObjectName(QStringLiteral("syncPercentLabel"));
  m_percent->setTextFormat(Qt::PlainText);
  m_percent->setFont(appFont(kBodyTextPx, 700));
  m_percent->setStyleSheet(style::text(progressPurple()));
  row->addStretch();
  row->addWidget(m_text);
  row->addWidget(m_percent);
  row->addStretch();
  column->addLayout(row);
  m_bar = new SyncProgressBar(barWidth, this);
  column->addWidget(m_bar, 0, Qt::AlignHCenter);

  m_turn.setStartValue(0.0);
  m_turn.setEndValue(1.0);
  m_turn.setDuration(2000);
  // A loop count of -1 repeats until stopAnimation or the destructor stops it.
  m_turn.setLoopCount(-1);
  connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_bar->setTurn(v.toDouble()); });
}

// One decimal place: 0.256 becomes "25.6%".
QString SyncProgressBlock::percentOf(double fraction) { return QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%'); }

void SyncProgressBlock::setFraction(double fraction) {
  m_percent->setText(percentOf(fraction));
  m_bar->setFraction(fraction);
}

SyncProgressBlock::~SyncProgressBlock() { m_turn.stop(); }

void SyncProgressBlock::startAnimation() { m_turn.start(); }
void SyncProgressBlock::stopAnimation() { m_turn.stop(); }

SmallSpinner::SmallSpinner(int size, QWidget *parent) : QWidget(parent) {
  setFixedSize(size, size);
  m_spin.setStartValue(0);
  m_spin.setEndValue(360);
  m_spin.setDuration(1000);
  m_spin.setLoopCount(-1);
  connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    m_angle = v.toInt();
    update();
  });
}

void SmallSpinner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(pureBlack(), 2.5);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  // Qt measures arcs in sixteenths of a degree. The 270° arc starts at -m_angle, so it turns
  // clockwise as the angle grows.
  p.drawArc(r, -m_angle * 16, 270 * 16);
}

// The spin runs only while the spinner is visible, which refresh on the sync tab ties to a run
// being under way.
void SmallSpinner::showEvent(QShowEvent *) { m_spin.start(); }
void SmallSpinner::hideEvent(QHideEvent *) { m_spin.stop(); }
