#include <QtTest>
class TestSyncScreens : public QObject {
  Q_OBJECT
};
QTEST_MAIN(TestSyncScreens)
#include "test_sync_screens.moc"
