#pragma once
// Layers laid over the whole application view: dialogs, the busy overlay and notices. Each layer is a
// child of the overlay host (the root view of the application), covers it and follows its size. Layers
// are stacked by level: screens < dialogs < busy overlay < notices.
#include <QPointer>
#include <QWidget>

class OverlayLayer : public QWidget {
  Q_OBJECT
public:
  enum Level { DialogLevel = 10, BusyLevel = 20, ToastLevel = 30 };
  OverlayLayer(QWidget *host, Level level);
  ~OverlayLayer() override;
  Level level() const { return m_level; }
  // Moves the layer onto `host` (the overlay host may change between tests).
  void attachTo(QWidget *host);
  // Shows the layer over the host and restacks the host's layers.
  void showOverHost();
  QWidget *host() const { return m_host; }
  // Re-applies the layer's geometry (after its content changed size).
  void updateLayerGeometry();

protected:
  // The part of the host the layer covers; the whole host by default.
  virtual QRect layerGeometry(const QRect &hostRect) const { return hostRect; }
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  Level m_level;
  QPointer<QWidget> m_host;
};

namespace overlay {
// The widget that overlays cover: the application's root view. Set by the root application.
void setDefaultHost(QWidget *host);
QWidget *defaultHost();
// The host for `context`: the default host when set, else the top-level window of `context` when it is a
// widget (or of its nearest widget parent), else nullptr.
QWidget *hostFor(QObject *context);
// Raises the host's layers in level order (creation order within a level).
void restack(QWidget *host);
} // namespace overlay
