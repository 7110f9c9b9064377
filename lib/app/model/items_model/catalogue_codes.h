#pragma once
// Forms under which a catalogue code and a scanned code meet, when they are not written alike.
//
// Every code has its lowered text as a key, so letters compare without regard to case. A numeric barcode
// also has its GTIN-14 form (left-padded with zeros, a UPC-E expanded to its UPC-A first), so 0036000291452,
// 036000291452 and a catalogue value kept as a number without its leading zero meet. Only forms whose check
// digit is right are keys: a number that merely looks like a shorter barcode does not become one.
#include <QString>
#include <QStringList>

namespace catalogue_codes {

// The additional codes of an item: a list's elements and a text, each split on commas and blanks.
QStringList splitCodeList(const QString &text);

// Keys of a code stored in the catalogue (UPC or additional code): the lowered text, and the GTIN-14 forms of
// a numeric code of 7 to 14 digits (a JSON number loses its leading zero).
QStringList storedBarcodeKeys(const QString &code);
// Keys of an item code: the lowered text only (an item code is a name, not a barcode).
QStringList storedItemCodeKeys(const QString &code);
// Keys of a scanned code: the lowered text, and the GTIN-14 forms of a numeric code of 8, 12, 13 or 14 digits.
QStringList scannedKeys(const QString &code);

// The UPC-A of an 8-digit UPC-E (number system 0 or 1), empty when the code is not one.
QString expandUpcE(const QString &upcE);
// True when the last digit of an all-digit code is its GS1 check digit.
bool hasValidCheckDigit(const QString &digits);

} // namespace catalogue_codes
