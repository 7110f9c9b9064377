#pragma once
// Headers nearly every suite includes, precompiled once per kind of suite (tests/CMakeLists.txt) instead of
// parsed again by each. QtTest is not here: its header depends on each suite's own folder.
// Only the Qt classes the suites use, not Qt's module headers (<QtCore/QtCore>, <QtWidgets/QtWidgets>): GCC
// instantiates again in every source the templates of all that the header holds, so a header of whole modules
// costs every suite seconds for classes it never names. A class few suites use is included by those suites.
#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroNetworkReply>

#include "core/json.h"
#include "core/navigator.h"
#include "core/observable.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/local_back_office.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"

#ifdef QT_WIDGETS_LIB
#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#endif
