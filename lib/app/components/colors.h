#pragma once
// The terminal's colours. The two application colours come from the environment file (APP_COLOR_HEX,
// APP_SECONDARY_COLOR_HEX: six hex digits RRGGBB, made opaque) and are computed at first use.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// Opaque colour of six hex digits "RRGGBB" (no "#"); std::nullopt for anything else (empty, other length,
// non-hex characters).
std::optional<QRgb> parseAppColorHex(const QString &hex);

// Used when the environment's value is missing or unreadable: the terminal keeps working in this colour.
inline constexpr QRgb kDefaultAppColor = 0xFF6C2BD9;
inline constexpr QRgb kDefaultSecondaryAppColor = 0xFF2B2B2B;

QColor appColor();
QColor secondaryAppColor();
// Forgets the computed application colours so the next read parses the environment again (tests).
void resetAppColorsForTests();

// The palette: every fixed colour of the screens, named by what it is for. Style sheets name them as
// "@name" (see app_style.h); painting code calls them. Nothing else in the screens spells a colour. One colour
// per use: a new use takes the colour of its kind rather than a shade of its own. Every text colour reads at
// 4.5:1 or more on the backgrounds it is drawn on (white, the grey and sand fills below).

// Text
inline QColor inkText() { return QColor::fromRgba(0xFF1F1F1F); }     // main text: screens, fields, dialogs, printed invoices
inline QColor pureBlack() { return QColor::fromRgba(0xFF000000); }   // black text where it must stand out (tables, light fills)
inline QColor captionText() { return QColor::fromRgba(0xFF424242); } // captions, status lines, secondary buttons (10:1 on white)
inline QColor mutedText() { return QColor::fromRgba(0xFF595959); }   // secondary and disabled text, icons, labels over fields (7:1 on white, 5:1 on hairline())
inline QColor hintGrey() { return QColor::fromRgba(0xFF6B6B6B); }    // hint text of every field (4.6:1 on softFill(), 5.3:1 on white)
inline QColor warningText() { return QColor::fromRgba(0xFF7A4100); } // a warning line, a sale whose tax was not worked out (8.1:1 on white)

// Lines and fills
// Fill of a button that is disabled or waits for its input, and of closed items (white text on it reads at 4.7:1).
inline QColor disabledFill() { return QColor::fromRgba(0xFF737373); }
inline QColor fieldBorder() { return QColor::fromRgba(0xFF8A8A8A); }  // outline of form fields, glyphs of small controls
inline QColor sandBorder() { return QColor::fromRgba(0xFFA39C8A); }   // outline of text areas and code fields (sign-in style)
inline QColor inactiveGrey() { return QColor::fromRgba(0xFF9E9E9E); } // a state not known yet, inactive buttons, dots and rules
inline QColor lightBorder() { return QColor::fromRgba(0xFFBDBDBD); }  // a read-only field's outline, the current page of a pager
inline QColor hairline() { return QColor::fromRgba(0xFFDADCE1); }     // hairlines, borders, dividers; chips, tracks and selected tabs
inline QColor softFill() { return QColor::fromRgba(0xFFEEEEEE); }     // search fields, soft buttons, hovered and alternate rows
inline QColor panelFill() { return QColor::fromRgba(0xFFF5F7FB); }    // panels, summary boxes, read-only and disabled fields
inline QColor pureWhite() { return QColor::fromRgba(0xFFFFFFFF); }
inline QColor signInSand() { return QColor::fromRgba(0xFFF2F1EB); }   // the sign-in pages' form side
inline QColor syncCream() { return QColor::fromRgba(0xFFFFFCF2); }    // the catalogue download page
inline QColor messageBarFill() { return QColor::fromRgba(0xFF323232); } // the plain message bar at the foot
inline QColor accentTint() { return QColor::fromRgba(0xFFF5EAFF); }   // light tint behind pills, points and pressed tiles

// States
inline QColor dangerRed() { return QColor::fromRgba(0xFFC62828); }    // refusals, errors, failures, refunds, remove and cancel (5.6:1 on white)
inline QColor dangerFill() { return QColor::fromRgba(0xFFFDECEC); }   // a refused field
inline QColor offlineRed() { return QColor::fromRgba(0xFFFF0000); }   // the strip across the home screen while offline (no text)
inline QColor successGreen() { return QColor::fromRgba(0xFF2E7D32); } // done, paid, connected, chosen (5.1:1 on white)
inline QColor noticeFill() { return QColor::fromRgba(0xFFFFF4CC); }   // a notice the cashier must read, waiting on the card terminal
inline QColor noticeBorder() { return QColor::fromRgba(0xFFB8860B); }
inline QColor waitBorder() { return QColor::fromRgba(0xFFF0C36D); }   // waiting on the card terminal
inline QColor closeAmber() { return QColor::fromRgba(0xFFDCA10F); }   // the close action of the rewards panel
inline QColor brandPurple() { return QColor::fromRgba(0xFF874AC9); }  // the device registration page
inline QColor progressAccent() { return QColor::fromRgba(0xFFE040FB); }
inline QColor progressPurple() { return QColor::fromRgba(0xFF9C27B0); }

// Shades: colours drawn over others
inline QColor barrierShade() { return QColor::fromRgba(0x8A000000); }     // black at 54 %, behind a dialog
inline QColor navSelectedShade() { return QColor::fromRgba(0x1FFFFFFF); } // white at 12 %, the chosen menu entry
inline QColor toastSuccessFill() { return QColor::fromRgba(0xF00F6E0F); } // dark green at 94 %, a success toast
inline QColor toastErrorFill() { return QColor::fromRgba(0xF0C62828); }   // dangerRed at 94 %, an error toast
inline QColor toastInfoFill() { return QColor::fromRgba(0xF01D4E89); }    // dark blue at 94 %, a toast of news (a change that waits)
inline QColor clearWhite() { return QColor::fromRgba(0x00FFFFFF); }       // no fill (a button without one)
inline QColor pressedShade() { return QColor::fromRgba(0x14000000); }     // black at 8 %, over a pressed button

// Black or white, whichever reads better on `fill` (at least 4.5:1 on any opaque fill).
QColor readableTextOn(const QColor &fill);

// The colours of a user's initials badge, chosen by the user's position.
inline const QList<QColor> &avatarColours() {
  static const QList<QColor> colours = {QColor::fromRgba(0xFFE91E63), QColor::fromRgba(0xFFF44336), QColor::fromRgba(0xFF9C27B0),
                                        QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFCDDC39),
                                        QColor::fromRgba(0xFF03A9F4), QColor::fromRgba(0xFFFF9800)};
  return colours;
}
