#pragma once
// The frame of the sign-in, tenant and registration screens: a picture pane over the left two thirds of the
// width and a form pane over the last third.
#include "app/components/colors.h"
#include "app/widget/sign_in_form_rows.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

class SignInPicturePane : public QWidget {
  Q_OBJECT
public:
  SignInPicturePane(const QString &assetKey, QWidget *parent = nullptr);
  QString assetKey() const { return m_key; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_key;
  QPixmap m_picture;
};

class SignInFrame : public QWidget {
  Q_OBJECT
public:
  SignInFrame(const QString &pictureKey, QColor formBackground = signInSand(), QWidget *parent = nullptr);
  // Lays a new frame over the whole of `screen`, edge to edge.
  static SignInFrame *fill(QWidget *screen, const QString &pictureKey, QColor formBackground = signInSand());
  // The form pane: screens add their content to its layout.
  QWidget *formPane() const { return m_form; }
  QVBoxLayout *formLayout() const { return m_formLayout; }

private:
  QWidget *m_form;
  QVBoxLayout *m_formLayout;
};

// The logo of the form pane ("assets/images/png/drawerN.png"), `height` pixels high.
QWidget *makeSignInLogo(int height, QWidget *parent = nullptr);
// A label in the given size and weight, optionally in a colour.
QLabel *makeSignInLabel(const QString &text, double size, int weight, QWidget *parent,
                        const QColor &color = pureBlack());
// The top of a form: the logo (80 pixels high), the title (28, bold) and, unless empty, a grey line under it.
// Returns the title.
QLabel *addSignInHeading(QVBoxLayout *layout, QWidget *parent, const QString &title, const QString &line = QString(),
                         double lineSize = 16, int lineWeight = 500);
// The Cancel / Submit row of the user name and passcode forms: Cancel returns to the user picker and shows only
// when someone has signed in on this terminal before; Submit starts in the inactive grey.
SignInButtonRow addPickerReturnRow(QVBoxLayout *layout, QWidget *parent, std::function<void()> onSubmit);
