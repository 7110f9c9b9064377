/*
 * Holds the terminal's fixed texts per language and the language chosen for this process. The
 * chosen language lives in one file-level text, empty meaning unset, which translate(key) reads on
 * each call. translate(key, language) builds its table from keys() once, on its first call, then
 * tries the requested language, then the fallback language, and finally returns the key itself.
 */
#include "utils/app_localizations/app_localizations.h"

namespace {
// Empty stands for "not chosen": currentLanguage() then answers "en" and hasCurrentLanguage()
// answers false.
QString g_current;
} // namespace

// Each call builds the whole map again; translate() calls it only once and keeps that copy for the
// rest of the process.
AppTranslations::Table AppTranslations::keys() {
  Table t;
  t.insert(QStringLiteral("en"), {
      {QStringLiteral("appName"), QStringLiteral("VeltoraPOS")},
      {QStringLiteral("storeName"), QStringLiteral("VeltoraPOS Demo Store")},
      {QStringLiteral("paidReceipt"), QStringLiteral("PAID RECEIPT")},
      {QStringLiteral("transactionBy:"), QStringLiteral("Transaction by:")},
      {QStringLiteral("subTotal"), QStringLiteral("Subtotal")},
      {QStringLiteral("redeemPoints"), QStringLiteral("Redeem Points")},
      {QStringLiteral("totalTax"), QStringLiteral("Total Tax")},
      {QStringLiteral("discount"), QStringLiteral("Discount")},
      {QStringLiteral("promotions"), QStringLiteral("Promotions")},
      {QStringLiteral("applied"), QStringLiteral("Applied")},
      {QStringLiteral("notApplied"), QStringLiteral("Not Applied")},
      {QStringLiteral("total"), QStringLiteral("Total")},
      {QStringLiteral("paymentMethod"), QStringLiteral("PAYMENT METHOD ")},
      {QStringLiteral("for"), QStringLiteral("For")},
      {QStringLiteral("of"), QStringLiteral("OF")},
      {QStringLiteral("decline"), QStringLiteral("Decline")},
      {QStringLiteral("customerCopy"), QStringLiteral("Customer Copy")},
      {QStringLiteral("allSalesAreFinalNoRefundsOrExchanges"), QStringLiteral("ALL SALES ARE FINAL, NO REFUNDS OR EXCHANGES")},
      {QStringLiteral("poweredBy"), QStringLiteral("Powered By")},
      {QStringLiteral("default"), QStringLiteral("Default")},
      {QStringLiteral("approved"), QStringLiteral("APPROVED")},
      {QStringLiteral("sequenceNumber"), QStringLiteral("Sequence Number")},
      {QStringLiteral("bankCode"), QStringLiteral("Bank Code")},
      {QStringLiteral("isoResponseCode"), QStringLiteral("ISO Response Code")},
      {QStringLiteral("deposit"), QStringLiteral("Deposit")},
      {QStringLiteral("paymentDeclined"), QStringLiteral("Payment declined - Error code:")},
      {QStringLiteral("tip"), QStringLiteral("Tip")},
      {QStringLiteral("invoiceNbr"), QStringLiteral("Invoice Number")},
      {QStringLiteral("inStore"), QStringLiteral("In Store")},
  });
  // The "es" table holds only two keys, neither of which is in the other tables, so any receipt
  // key asked for in "es" gets the French text through the fallback.
  t.insert(QStringLiteral("es"), {
      {QStringLiteral("hello"), QStringLiteral("Hola")},
      {QStringLiteral("welcome"), QString::fromUtf8("¡Bienvenido a Veltora POS!")},
  });
  // As the fallback table, "fr" answers for every key that another table lacks and for codes that
  // have no table at all, such as "de".
  t.insert(QStringLiteral("fr"), {
      {QStringLiteral("appName"), QStringLiteral("VeltoraPOS")},
      {QStringLiteral("storeName"), QString::fromUtf8("Boutique de démonstration VeltoraPOS")},
      {QStringLiteral("paidReceipt"), QString::fromUtf8("REÇU PAYÉ")},
      {QStringLiteral("transactionBy:"), QStringLiteral("Transaction par :")},
      {QStringLiteral("subTotal"), QStringLiteral("Total")},
      {QStringLiteral("redeemPoints"), QString::fromUtf8("Échanger des points")},
      {QStringLiteral("totalTax"), QStringLiteral("Taxe totale")},
      {QStringLiteral("discount"), QStringLiteral("Rabais")},
      {QStringLiteral("promotions"), QStringLiteral("Promotions")},
      {QStringLiteral("applied"), QString::fromUtf8("Appliquée")},
      {QStringLiteral("notApplied"), QString::fromUtf8("Non appliqué")},
      {QStringLiteral("total"), QStringLiteral("Totale")},
      {QStringLiteral("paymentMethod"), QStringLiteral("MODE DE PAIEMENT")},
      {QStringLiteral("for"), QStringLiteral("POUR")},
      {QStringLiteral("of"), QStringLiteral("DE")},
      {QStringLiteral("decline"), QString::fromUtf8("Déclin")},
      {QStringLiteral("customerCopy"), QStringLiteral("Copie client")},
      {QStringLiteral("allSalesAreFinalNoRefundsOrExchanges"), QString::fromUtf8("TOUTES LES VENTES SONT DÉFINITIVES, AUCUN REMBOURSEMENT NI ÉCHANGE")},
      {QStringLiteral("poweredBy"), QString::fromUtf8("Alimenté par")},
      {QStringLiteral("default"), QString::fromUtf8("Défaut")},
      {QStringLiteral("approved"), QString::fromUtf8("approuvée")},
      {QStringLiteral("sequenceNumber"), QString::fromUtf8("Numéro de séquence")},
      {QStringLiteral("bankCode"), QStringLiteral("Code banque")},
      {QStringLiteral("isoResponseCode"), QString::fromUtf8("Code de réponse ISO")},
      {QStringLiteral("deposit"), QString::fromUtf8("Dépôt")},
      {QStringLiteral("paymentDeclined"), QString::fromUtf8("Paiement refusé - Code d'erreur :")},
      {QStringLiteral("tip"), QStringLiteral("Pourboire")},
      {QStringLiteral("invoiceNbr"), QString::fromUtf8("numéro de facture")},
      {QStringLiteral("inStore"), QStringLiteral("en magasin")},
  });
  return t;
}

// Written out by hand rather than read from keys(), so a language added to the table does not
// appear here by itself.
QStringList AppTranslations::supportedLanguages() {
  return {QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr")};
}

QString AppTranslations::fallbackLanguage() { return QStringLiteral("fr"); }

// setCurrentLanguage("") returns to the unset state, exactly as resetForTests() does.
QString AppTranslations::currentLanguage() { return g_current.isEmpty() ? QStringLiteral("en") : g_current; }
bool AppTranslations::hasCurrentLanguage() { return !g_current.isEmpty(); }
// Any text is stored without checking it against supportedLanguages(); an unknown code then makes
// every translate(key) answer from the fallback table or with the key.
void AppTranslations::setCurrentLanguage(const QString &language) { g_current = language; }
void AppTranslations::resetForTests() { g_current.clear(); }

// The local static is built on the first call only, and the language guarantees that build happens
// once even if first calls overlap.
QString AppTranslations::translate(const QString &key, const QString &language) {
  // Built once: the table is constant, and lookups happen on every receipt line.
  static const Table table = keys();
  // Worked lookups: ("tip", "en") gives "Tip"; ("tip", "es") misses in "es" and finds "Pourboire"
  // in "fr"; ("hello", "es") gives "Hola"; ("hello", "en") misses in both "en" and "fr" and ends
  // at the key.
  const auto lang = table.constFind(language);
  if (lang != table.constEnd()) {
    const auto hit = lang->constFind(key);
    if (hit != lang->constEnd()) return *hit;
  }
  const auto fb = table.constFind(fallbackLanguage());
  if (fb != table.constEnd()) {
    const auto hit = fb->constFind(key);
    if (hit != fb->constEnd()) return *hit;
  }
  // The key itself is the last answer, so a missing text shows as its key rather than as an empty
  // string.
  return key;
}

// The current language is read at each call, so a later setCurrentLanguage() changes every lookup
// that follows.
QString AppTranslations::translate(const QString &key) { return translate(key, currentLanguage()); }
