#pragma once
// The one engine of the records: a record lists its keys once in a table, each with the rule its value is read
// and written by and the member that holds it; one reader and one writer walk that table. Every record reads
// and writes through it: most with a plain array of fields (readFields, writeTable), a large one (the
// catalogue item, 164 keys) through FieldTable, the same fields indexed by key so a map is read in one pass.
// An unreadable value throws RecordReadError naming the key.
#include "app/model/cart_model/kept_number.h"
#include "app/model/common/item_date_time.h"
#include "app/model/kept_value.h"
#include "app/model/record_read_error.h"
#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace record {

// The rules of a value: how a key's value is read and written.
enum class Rule : quint8 {
  Text,           // text or none
  TextEmpty,      // text, the empty text when absent
  TextForm,       // null stays absent; anything else becomes its text form
  Number,         // integer or real as given (a finite one), or none
  NumberZero,     // integer or real as given, the integer 0 when absent
  Integer,        // integer or none
  StrictReal,     // real (never an integer) or none
  StrictRealZero, // real, 0.0 when absent
  CoercedReal,    // real, integer, numeric text; 0.0 when absent; other kinds read as NaN
  ConvertedReal,  // integer or real as a real; 0.0 when absent (none for an optional member)
  ReadableReal,   // integer, real or a text of a number (trimmed); 0.0 when absent; any other kind refused
  ReadableRealOrNone, // as ReadableReal, none when absent (an optional member)
  FiniteRealOrNone,   // a finite integer or real, or a text of one (trimmed); none when absent; anything else refused
  Deposit,        // decimal: null or empty text form -> 0.0, else the text form parsed; must be a number
  NetWeight,      // decimal: the text form (of 0 when null) parsed; must be a number
  Boolean,        // true/false or none
  BooleanFalse,   // true/false, false when absent
  DateTime,       // ISO 8601 text or none; written with milliseconds
  DateOnly,       // ISO 8601 text or none; written as yyyy-MM-dd
  Any,            // any JSON value, unchanged
  List,           // array of plain JSON values, empty when absent
  RequiredText,     // text; absent, null or another kind is refused
  RequiredBoolean,  // true/false; absent, null or another kind is refused
  RequiredInteger,  // integer; absent, null or another kind is refused
  RequiredDateTime, // ISO 8601 text; absent or null is refused
  TextList,         // list of texts, empty when absent
  RequiredTextList, // list of texts; absent, null or another kind is refused
  TextOrNumber,     // text, a number as its text; any other kind reads as none (never refused)
  LooseBoolean,     // true/false; any other kind reads as none, false for a plain member (never refused)
  LooseText,        // text; any other kind reads as none, the field's `absent` text or empty (never refused)
  LooseNumber,      // integer or real; any other kind reads as none, 0.0 for a plain member (never refused)
  LooseReal,        // integer, real or a text of a finite number (trimmed); anything else reads as 0.0, none
                    // for an optional member (never refused)
  NumberFromText,   // integer or real as given, a decimal text as its number, the empty text as none; or none
  WholeNumber,      // an integer, an integral real or a text of an integer, within int; 0 when absent
  RequiredList,     // array of plain JSON values; absent, null or another kind is refused
  Records,        // a list of records (record::records)
  Record,         // a record of its own, none when absent (record::nested)
  Custom,         // read and written by the field's own pair of functions (a record::Nested of its file)
  Skip,           // custom handling in the record's own code
  // The names the catalogue item's key list uses.
  Flag = Boolean,
  Date = DateOnly,
};
using Kind = Rule;

// The one record error. Carries the key that failed.
using ReadError = ::RecordReadError;

// ---- values

// Parses ISO 8601 "yyyy-MM-dd", "yyyy-MM-ddTHH:mm[:ss[.fff...]][Z|+HH[:mm]|-HH[:mm]]", a space allowed in
// place of the T. std::nullopt when the text is not such a date.
std::optional<ItemDateTime> parseIsoDateTime(std::string_view text);
// "2024-05-01T10:00:00.000" (+"Z" when UTC).
std::string formatIsoDateTime(const ItemDateTime &dt);
// "2099-12-31" (year padded to 4 digits).
std::string formatIsoDate(const ItemDateTime &dt);
// The same reading as a QDateTime: a time with a zone is held in UTC (written back with Z), one without as
// local wall-clock time.
std::optional<QDateTime> parseIso(const QString &text);
// The writer's form: yyyy-MM-ddTHH:mm:ss.mmm (microseconds are not kept), Z when the time is UTC.
QString isoText(const QDateTime &t);

// A decimal number from text: optional sign, digits with an optional point, optional exponent, surrounding
// white space allowed. Not finite (NaN, infinity, overflow) or anything else: std::nullopt.
std::optional<double> parseDecimal(std::string_view text);
// The text form of a JSON value: a string as it is, null as empty, anything else as its JSON text.
std::string textForm(const Json &value);
// A JSON number from a double; null when it is not finite (a non-finite value is never stored).
inline Json finiteNumber(double v) { return std::isfinite(v) ? Json(v) : Json(); }
// A short word for the kind of a value ("text", "number", "flag", "list", "map", "value").
std::string describe(const Json &v);

// Reads `v` (null when absent) by a real-valued rule; throws RecordReadError with `key` in the text.
double readReal(Rule rule, const Json &v, const char *key);
// A number by a rule that never refuses (Rule::LooseNumber, Rule::LooseReal): none when `v` is not one.
std::optional<double> looseReal(Rule rule, const Json &v);
// A whole number (Rule::WholeNumber); throws RecordReadError with `key` in the text.
int readWholeNumber(const Json &v, const char *key);
// A number as given, a decimal text as its number, the empty text as none (Rule::NumberFromText).
Json readNumberFromText(const Json &v, const char *key);
// Money by the same rule (a number, or a decimal text) as whole cents: the decimal it was written as, rounded
// once, half away from zero. None when absent, null or the empty text; any other value, and an amount beyond
// what cents hold, is refused with `key` named.
std::optional<qint64> readCents(const Json &v, const char *key);
// True when `v` is no number (nor a decimal text), or one that is finite and from 0 (or -max with
// `belowZero`) up to `max`.
bool inRange(const Json &v, double max, bool belowZero = false);
QString readText(const Json &v, const char *key);
std::optional<QDateTime> readDateTime(const Json &v, const char *key);
Json writeDateTime(const std::optional<QDateTime> &t);
Json writeDate(const std::optional<QDateTime> &t);
std::optional<ItemDateTime> readItemDateTime(const Json &v, const char *key);
Json writeItemDateTime(const std::optional<ItemDateTime> &t, Rule rule);

// True when no number anywhere in `j` is NaN or infinite (such a value cannot be stored as JSON text).
bool allFinite(const Json &j);

// ---- tables

// Which keys of a table a document uses: the keys as the sender sends them, or the keys of the form this
// terminal writes (a field's `storedKey` where it has one).
enum class Form : quint8 { Sent, Stored };

// A record held inside another as std::optional<S>, or a list of them (see nested() and records() below), or
// a value read and written by a pair of functions of the record's own file (Rule::Custom).
template <class R> struct Nested {
  void (*read)(R &r, const Json &v, const char *key, Form form);
  Json (*write)(const R &r, Form form);
};

// One member of a record, by its type.
template <class R>
using Member = std::variant<std::monostate, std::optional<QString> R::*, QString R::*, Json R::*, std::optional<qint64> R::*,
                            qint64 R::*, int R::*, std::optional<double> R::*, double R::*, std::optional<bool> R::*,
                            bool R::*, std::optional<QDateTime> R::*, QDateTime R::*, QStringList R::*, KeptValue R::*,
                            KeptNumber R::*, std::optional<ItemDateTime> R::*, Nested<R>>;

template <class R> struct Field {
  const char *key;
  Rule rule;
  Member<R> member;
  bool written = true;          // reader-only keys are not written
  const char *storedKey = nullptr; // the key in the written form when it is not `key`
  bool omittedWhenNull = false; // a value of none is left out of the written map (not written as null)
  // TextForm into a text: what an absent or null value reads as (else empty); TextOrNumber into a text: what
  // any other kind reads as.
  const char *absent = nullptr;
  // Money, stock and weights: a number (or decimal text) must be finite and from 0 up to this, else the
  // record is refused as "out of range".
  std::optional<double> upTo = std::nullopt;
  // Stock: from -upTo (an oversold item) up to upTo.
  bool belowZero = false;

  const char *keyIn(Form form) const { return form == Form::Stored && storedKey ? storedKey : key; }
};

template <class R, size_t N> void readFields(R &r, const Field<R> (&table)[N], const Json &obj, Form form = Form::Sent);
template <class R, size_t N> Json writeTable(const R &r, const Field<R> (&table)[N], Form form = Form::Stored);

// One value `v` (null when absent) into its member by the field's rule.
template <class R> void readValue(R &r, const Field<R> &f, const Json &v, Form form = Form::Sent) {
  const char *key = f.keyIn(form);
  const Rule rule = f.rule;
  if (f.upTo && !inRange(v, *f.upTo, f.belowZero)) throw RecordReadError(std::string(key) + ": out of range");
  std::visit(
      [&](auto m) {
        if constexpr (std::is_same_v<decltype(m), std::monostate>) {
          return;
        } else if constexpr (std::is_same_v<decltype(m), Nested<R>>) {
          m.read(r, v, key, form);
        } else {
        using M = std::remove_reference_t<decltype(r.*m)>;
        M &dst = r.*m;
        if constexpr (std::is_same_v<M, std::optional<QString>>) {
          if (rule == Rule::LooseText)
            dst = v.is_string() ? std::optional<QString>(json::toQ(v.get_ref<const std::string &>()))
                  : f.absent    ? std::optional<QString>(QString::fromUtf8(f.absent))
                                : std::nullopt;
          else if (rule == Rule::TextOrNumber)
            dst = v.is_string() ? std::optional<QString>(json::toQ(v.get_ref<const std::string &>()))
                  : v.is_number() ? std::optional<QString>(json::text(v))
                                  : std::nullopt;
          else if (rule == Rule::TextForm)
            dst = v.is_null() ? (f.absent ? std::optional<QString>(QString::fromUtf8(f.absent)) : std::nullopt)
                              : std::optional<QString>(QString::fromStdString(textForm(v)));
          else
            dst = v.is_null() ? std::nullopt : std::optional<QString>(readText(v, key));
        } else if constexpr (std::is_same_v<M, QString>) {
          if (rule == Rule::TextForm)
            dst = v.is_null() && f.absent ? QString::fromUtf8(f.absent) : QString::fromStdString(textForm(v));
          else if (rule == Rule::LooseText)
            dst = v.is_string() ? json::toQ(v.get_ref<const std::string &>()) : QString::fromUtf8(f.absent ? f.absent : "");
          else if (rule == Rule::TextOrNumber)
            dst = v.is_string()   ? json::toQ(v.get_ref<const std::string &>())
                  : v.is_number() ? json::text(v)
                                  : QString::fromUtf8(f.absent ? f.absent : "");
          else dst = v.is_null() && rule != Rule::RequiredText ? QString() : readText(v, key);
        } else if constexpr (std::is_same_v<M, Json>) {
          if (rule == Rule::Number || rule == Rule::NumberZero) {
            if (v.is_null()) dst = rule == Rule::NumberZero ? Json(0) : Json();
            else if (v.is_number()) dst = v;
            else throw RecordReadError(std::string(key) + ": a number is required");
          } else if (rule == Rule::List || rule == Rule::TextList) {
            if (v.is_null()) dst = Json::array();
            else if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
            else if (rule == Rule::TextList && !std::all_of(v.begin(), v.end(), [](const Json &e) { return e.is_string(); }))
              throw RecordReadError(std::string(key) + ": every element must be a text");
            else dst = v;
          } else if (rule == Rule::RequiredList) {
            if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
            dst = v;
          } else if (rule == Rule::NumberFromText) {
            dst = readNumberFromText(v, key);
          } else {
            dst = v;
          }
        } else if constexpr (std::is_same_v<M, std::optional<qint64>>) {
          if (v.is_null()) dst = std::nullopt;
          else if (v.is_number_integer()) dst = v.get<qint64>();
          else throw RecordReadError(std::string(key) + ": an integer is required");
        } else if constexpr (std::is_same_v<M, qint64>) {
          if (!v.is_number_integer()) throw RecordReadError(std::string(key) + ": an integer is required");
          dst = v.get<qint64>();
        } else if constexpr (std::is_same_v<M, int>) {
          dst = readWholeNumber(v, key);
        } else if constexpr (std::is_same_v<M, std::optional<double>>) {
          if (v.is_null() && (rule == Rule::StrictReal || rule == Rule::ConvertedReal || rule == Rule::ReadableRealOrNone ||
                              rule == Rule::FiniteRealOrNone))
            dst = std::nullopt;
          else if (rule == Rule::LooseNumber || rule == Rule::LooseReal)
            dst = looseReal(rule, v);
          else if (rule == Rule::NumberFromText) {
            const Json n = readNumberFromText(v, key);
            dst = n.is_number() ? std::optional<double>(n.get<double>()) : std::nullopt;
          } else dst = readReal(rule, v, key);
        } else if constexpr (std::is_same_v<M, double>) {
          if (rule == Rule::LooseNumber || rule == Rule::LooseReal) dst = looseReal(rule, v).value_or(0.0);
          else dst = readReal(rule, v, key);
        } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
          if (v.is_null() || (rule == Rule::LooseBoolean && !v.is_boolean())) dst = std::nullopt;
          else if (v.is_boolean()) dst = v.get<bool>();
          else throw RecordReadError(std::string(key) + ": true or false is required");
        } else if constexpr (std::is_same_v<M, bool>) {
          if (rule == Rule::LooseBoolean) dst = v.is_boolean() && v.get<bool>();
          else if (v.is_null() && rule != Rule::RequiredBoolean) dst = false;
          else if (v.is_boolean()) dst = v.get<bool>();
          else throw RecordReadError(std::string(key) + ": true or false is required");
        } else if constexpr (std::is_same_v<M, std::optional<QDateTime>>) {
          dst = readDateTime(v, key);
        } else if constexpr (std::is_same_v<M, QDateTime>) {
          if (v.is_null()) throw RecordReadError(std::string(key) + ": a date text is required");
          dst = *readDateTime(v, key);
        } else if constexpr (std::is_same_v<M, std::optional<ItemDateTime>>) {
          dst = readItemDateTime(v, key);
        } else if constexpr (std::is_same_v<M, KeptValue> || std::is_same_v<M, KeptNumber>) {
          // Written back as it came (absent: null). Number: a number (a finite one) or none; NumberZero: the
          // integer 0 when absent; List: a list, empty when absent; RequiredList: a list; NumberFromText: a
          // number, a decimal text as its number; anything else: any kind.
          if (rule == Rule::Number || rule == Rule::NumberZero) {
            if (v.is_null()) dst = rule == Rule::NumberZero ? M(Json(0)) : M();
            else if (v.is_number() && !(v.is_number_float() && !std::isfinite(v.get<double>()))) dst = M(v);
            else throw RecordReadError(std::string(key) + ": a number is required");
          } else if (rule == Rule::List) {
            if (v.is_null()) dst = M(Json::array());
            else if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
            else dst = M(v);
          } else if (rule == Rule::RequiredList) {
            if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
            dst = M(v);
          } else if (rule == Rule::NumberFromText) {
            dst = M(readNumberFromText(v, key));
          } else {
            dst = M(v);
          }
        } else if constexpr (std::is_same_v<M, QStringList>) {
          // TextList: a list of texts, empty when absent; RequiredTextList: the list must be there.
          dst.clear();
          if (v.is_null() && rule != Rule::RequiredTextList) return;
          if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
          for (const Json &e : v) dst.append(readText(e, key));
        }
        }
      },
      f.member);
}

// The field's key of `obj` into its member.
template <class R> void readField(R &r, const Field<R> &f, const Json &obj, Form form = Form::Sent) {
  readValue(r, f, json::at(obj, f.keyIn(form)), form);
}

template <class R> Json writeField(const R &r, const Field<R> &f, Form form = Form::Stored) {
  return std::visit(
      [&](auto m) -> Json {
        if constexpr (std::is_same_v<decltype(m), std::monostate>) {
          return f.rule == Rule::List ? Json::array() : Json(); // a key without a member: its rule's empty value
        } else if constexpr (std::is_same_v<decltype(m), Nested<R>>) {
          return m.write(r, form);
        } else {
        using M = std::remove_cvref_t<decltype(r.*m)>;
        const M &src = r.*m;
        if constexpr (std::is_same_v<M, std::optional<QString>>) {
          return src ? Json(json::toStd(*src)) : Json();
        } else if constexpr (std::is_same_v<M, QString>) {
          return Json(json::toStd(src));
        } else if constexpr (std::is_same_v<M, Json>) {
          if (f.rule == Rule::List && src.is_null()) return Json::array();
          return src;
        } else if constexpr (std::is_same_v<M, std::optional<qint64>>) {
          return src ? Json(*src) : Json();
        } else if constexpr (std::is_same_v<M, qint64> || std::is_same_v<M, int>) {
          return Json(src);
        } else if constexpr (std::is_same_v<M, std::optional<double>>) {
          if (f.rule == Rule::Deposit || f.rule == Rule::NetWeight) return src ? finiteNumber(*src) : Json();
          return src ? Json(*src) : Json();
        } else if constexpr (std::is_same_v<M, double>) {
          if (f.rule == Rule::NetWeight && !std::isfinite(src)) return Json(); // never stored as a number
          return Json(src);
        } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
          return src ? Json(*src) : Json();
        } else if constexpr (std::is_same_v<M, bool>) {
          return Json(src);
        } else if constexpr (std::is_same_v<M, std::optional<QDateTime>>) {
          return f.rule == Rule::DateOnly ? writeDate(src) : writeDateTime(src);
        } else if constexpr (std::is_same_v<M, QDateTime>) {
          return Json(json::toStd(isoText(src)));
        } else if constexpr (std::is_same_v<M, std::optional<ItemDateTime>>) {
          return writeItemDateTime(src, f.rule);
        } else if constexpr (std::is_same_v<M, KeptValue> || std::is_same_v<M, KeptNumber>) {
          // A member never read holds none: a list is written as [], a NumberZero as 0.
          if (f.rule == Rule::List && src.isNull()) return Json::array();
          if (f.rule == Rule::NumberZero && src.isNull()) return Json(0);
          return Json(src);
        } else if constexpr (std::is_same_v<M, QStringList>) {
          Json list = Json::array();
          for (const QString &e : src) list.push_back(json::toStd(e));
          return list;
        } else {
          return Json();
        }
        }
      },
      f.member);
}

template <class R, size_t N> void readFields(R &r, const Field<R> (&table)[N], const Json &obj, Form form) {
  for (const auto &f : table) readField(r, f, obj, form);
}

// Every written key in table order (a field's storedKey for the Stored form); no Skip keys.
template <class R, size_t N> Json writeTable(const R &r, const Field<R> (&table)[N], Form form) {
  Json out = Json::object();
  for (const auto &f : table) {
    if (!f.written) continue;
    Json v = writeField(r, f, form);
    if (f.omittedWhenNull && v.is_null()) continue;
    out[f.keyIn(form)] = std::move(v);
  }
  return out;
}

// Writes every written key in table order; `custom` gives the value of Skip keys.
template <class R, size_t N, class C>
void writeFields(const R &r, const Field<R> (&table)[N], Json &out, C &&custom) {
  for (const auto &f : table) {
    if (!f.written) continue;
    Json v = f.rule == Rule::Skip ? custom(f.key) : writeField(r, f);
    if (f.omittedWhenNull && v.is_null()) continue;
    out[f.key] = std::move(v);
  }
}

// The member `M` (a std::optional<S> of R) read and written by S's own table: absent or null is none (written
// as null), a map is a record read by the table (an empty map a record of absent values, not none), any other
// kind is refused.
template <class R, class S, std::optional<S> R::*M, const auto &Table> constexpr Nested<R> nested() {
  return Nested<R>{
      [](R &r, const Json &v, const char *key, Form form) {
        if (v.is_null()) {
          r.*M = std::nullopt;
          return;
        }
        if (!v.is_object()) throw RecordReadError(std::string(key) + ": a map is required");
        S sub;
        readFields(sub, Table, v, form);
        r.*M = std::move(sub);
      },
      [](const R &r, Form form) -> Json { return r.*M ? writeTable(*(r.*M), Table, form) : Json(); }};
}

// A list of records held as std::optional<QList<S>>: absent or null is none (written as null), a list is read
// element by element by S::fromJson, any other kind is refused; a list is written by S::toJson.
template <class R, class S, std::optional<QList<S>> R::*M> constexpr Nested<R> nestedList() {
  return Nested<R>{
      [](R &r, const Json &v, const char *key, Form) {
        if (v.is_null()) {
          r.*M = std::nullopt;
          return;
        }
        if (!v.is_array()) throw RecordReadError(std::string(key) + ": a list is required");
        QList<S> list;
        list.reserve(qsizetype(v.size()));
        for (const Json &e : v) list.append(S::fromJson(e));
        r.*M = std::move(list);
      },
      [](const R &r, Form) -> Json {
        if (!(r.*M)) return Json();
        Json list = Json::array();
        for (const S &e : *(r.*M)) list.push_back(e.toJson());
        return list;
      }};
}

// A record of its own table, as an element of a list: a map read by `Table` (Form::Sent); anything else is
// refused.
template <class S, const auto &Table> S tableRecord(const Json &v) {
  if (!v.is_object()) throw RecordReadError("a map is required");
  S s;
  readFields(s, Table, v);
  return s;
}
template <class S, const auto &Table> Json tableDocument(const S &s) { return writeTable(s, Table); }

// What a list of records does with an element it cannot read: refuse the whole list (Refuse), or leave it
// out and tell `skipped` (its position and why).
using SkippedRow = void (*)(const Json &row, qsizetype position, const char *why);
inline constexpr SkippedRow Refuse = nullptr;

// Reads each element of the list `rows` with `read`; an element `read` refuses (RecordReadError) is left out and
// handed to `skipped`, so one bad row never hides the others. Anything but a list has no elements.
template <class F> void forEachReadableRow(const Json &rows, F &&read, SkippedRow skipped) {
  if (!rows.is_array()) return;
  qsizetype position = 0;
  for (const Json &row : rows) {
    try {
      read(row);
    } catch (const RecordReadError &error) {
      if (skipped) skipped(row, position, error.what());
    }
    ++position;
  }
}

namespace detail {
template <class S, auto Read, SkippedRow Skipped> QList<S> readRecords(const Json &v, const char *key) {
  QList<S> out;
  if (!v.is_array()) throw RecordListError(key, -1, "a list is required");
  out.reserve(qsizetype(v.size()));
  qsizetype position = 0;
  for (const Json &e : v) {
    try {
      out.append(Read(e));
    } catch (const RecordReadError &error) {
      if constexpr (Skipped == nullptr) throw RecordListError(key, position, error.what());
      else Skipped(e, position, error.what());
    }
    ++position;
  }
  return out;
}
template <class S, auto Write> Json writeRecords(const QList<S> &list) {
  Json out = Json::array();
  for (const S &s : list) out.push_back(Write(s));
  return out;
}
} // namespace detail

// The member `M` (a QList<S> of R), each element read by `Read` (S from a JSON value, throwing
// RecordReadError) and written by `Write`: absent or null is the empty list, another kind than a list is
// refused; an element that cannot be read is refused with the list, or left out when `Skipped` is given.
template <class R, class S, QList<S> R::*M, auto Read, auto Write, SkippedRow Skipped = Refuse> constexpr Nested<R> records() {
  return Nested<R>{[](R &r, const Json &v, const char *key, Form) {
                     r.*M = v.is_null() ? QList<S>() : detail::readRecords<S, Read, Skipped>(v, key);
                   },
                   [](const R &r, Form) -> Json { return detail::writeRecords<S, Write>(r.*M); }};
}

// ---- an indexed table

// Where the terminal reads a key as money, a quantity or a weight: the values it may hold (see Field::upTo).
struct ValueRange {
  double min;
  double max;
};

// The fields of a large record indexed by key: reading visits each member of the map once and finds its row
// through the next row in the table's order (stored maps list their keys so) or a hash of the key; the rows
// are then read in the table's order by the fields' rules, an absent key as null. Writing follows the table's
// order, which is the stored key order. Built once (a function-local static of the record).
template <class R> class FieldTable {
public:
  // `ranges`: the keys read as money, stock or weights, each with its range (from 0, or from -max for stock).
  explicit FieldTable(std::vector<Field<R>> fields, std::vector<std::pair<std::string_view, ValueRange>> ranges = {})
      : m_fields(std::move(fields)) {
    m_index.reserve(m_fields.size() * 2);
    for (size_t i = 0; i < m_fields.size(); ++i)
      if (!m_index.emplace(std::string_view(m_fields[i].key), i).second) throw std::logic_error("a key twice in a table");
    for (const auto &[key, range] : ranges) {
      auto row = indexOf(key);
      if (!row || !(range.min == 0.0 || range.min == -range.max)) throw std::logic_error("range for an unknown key");
      m_fields[*row].upTo = range.max;
      m_fields[*row].belowZero = range.min < 0.0;
    }
  }

  const std::vector<Field<R>> &fields() const { return m_fields; }
  std::optional<size_t> indexOf(std::string_view key) const {
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    return it->second;
  }

  // Reads `obj` into `out`, which starts as a default record. Keys the table does not know are ignored.
  // Returns false with `error` naming the key ("\"price_list_rate\": out of range", "\"item_code\": unexpected
  // number") when a value cannot be read; `out` is then unspecified and the caller drops it.
  // `errorKey`, when given, gets the key that failed (empty when the value is not an object).
  bool read(const Json &obj, R &out, std::string *error, std::string *errorKey = nullptr) const {
    if (!obj.is_object()) {
      if (error) *error = "not a JSON object";
      return false;
    }
    const std::vector<const Json *> values = valuesByRow(obj);
    static const Json absent;
    for (size_t row = 0; row < m_fields.size(); ++row) {
      const Field<R> &f = m_fields[row];
      const Json &v = values[row] ? *values[row] : absent;
      if (f.upTo && !inRange(v, *f.upTo, f.belowZero)) return fail(f, error, errorKey, "out of range");
      try {
        readValue(out, f, v);
      } catch (const RecordReadError &) {
        return fail(f, error, errorKey, "unexpected " + describe(v));
      }
    }
    return true;
  }

  // What write(read(obj)) gives, built straight from `obj`'s values without the record in between (no text
  // converted to QString and back): the same rules, the same error on the first bad value.
  std::optional<Json> normalise(const Json &obj, std::string *error, std::string *errorKey = nullptr) const {
    return normalised(const_cast<Json &>(obj), false, error, errorKey); // read only: nothing is taken from it
  }
  // The same, taking the values out of `obj` instead of copying them (it is left without them).
  std::optional<Json> normalise(Json &&obj, std::string *error, std::string *errorKey = nullptr) const {
    return normalised(obj, true, error, errorKey);
  }

  // Only the members under `keys`, in that order, each as write() writes it; a key the table does not know is
  // left out.
  Json writeKeys(const R &in, std::initializer_list<const char *> keys) const {
    Json obj = Json::object();
    auto &members = obj.get_ref<Json::object_t &>();
    members.reserve(keys.size());
    for (const char *key : keys)
      if (auto row = indexOf(key)) members.Container::emplace_back(m_fields[*row].key, writeField(in, m_fields[*row]));
    return obj;
  }

  Json write(const R &in) const {
    Json obj = Json::object();
    // The table's keys are unique, so members are appended straight to the ordered map's storage:
    // its emplace() searches the members linearly for a duplicate on every insert.
    auto &members = obj.get_ref<Json::object_t &>();
    members.reserve(m_fields.size());
    for (const Field<R> &f : m_fields) members.Container::emplace_back(f.key, writeField(in, f));
    return obj;
  }

private:
  static bool fail(const Field<R> &f, std::string *error, std::string *errorKey, const std::string &why) {
    if (error) *error = std::string("\"") + f.key + "\": " + why;
    if (errorKey) *errorKey = f.key;
    return false;
  }

  // Each row's value in `obj` (nullptr: absent), in one pass over the map.
  template <class J> std::vector<J *> valuesByRow(J &obj) const {
    std::vector<J *> values(m_fields.size(), nullptr);
    size_t expected = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const std::string &key = it.key();
      size_t row;
      if (expected < m_fields.size() && key == m_fields[expected].key) {
        row = expected;
      } else {
        auto hit = m_index.find(std::string_view(key));
        if (hit == m_index.end()) continue;
        row = hit->second;
      }
      expected = row + 1;
      values[row] = &it.value();
    }
    return values;
  }

  std::optional<Json> normalised(Json &obj, bool take, std::string *error, std::string *errorKey) const {
    if (!obj.is_object()) {
      if (error) *error = "not a JSON object";
      return std::nullopt;
    }
    const std::vector<Json *> values = valuesByRow(obj);
    Json absent;
    Json out = Json::object();
    auto &members = out.get_ref<Json::object_t &>();
    members.reserve(m_fields.size());
    for (size_t row = 0; row < m_fields.size(); ++row) {
      const Field<R> &f = m_fields[row];
      Json &v = values[row] ? *values[row] : absent;
      if (f.upTo && !inRange(v, *f.upTo, f.belowZero)) {
        fail(f, error, errorKey, "out of range");
        return std::nullopt;
      }
      std::optional<Json> written = normalisedValue(f, v, take);
      if (!written) {
        fail(f, error, errorKey, "unexpected " + describe(v));
        return std::nullopt;
      }
      members.Container::emplace_back(f.key, std::move(*written));
    }
    return out;
  }

  // One value as the field's rule reads and writes it, without the record: a value kept as it came is checked
  // and kept (moved out of `v` with `take`); a date or a decimal goes through the rule's own reading and
  // writing. None when the rule refuses it.
  static std::optional<Json> normalisedValue(const Field<R> &f, Json &v, bool take) {
    auto kept = [&]() -> Json { return take ? std::move(v) : v; };
    try {
      switch (f.rule) {
      case Rule::Text:
        if (!v.is_null() && !v.is_string()) return std::nullopt;
        return kept();
      case Rule::Boolean:
        if (!v.is_null() && !v.is_boolean()) return std::nullopt;
        return kept();
      case Rule::Number:
        if (v.is_null()) return Json();
        if (!v.is_number() || (v.is_number_float() && !std::isfinite(v.get<double>()))) return std::nullopt;
        return kept();
      case Rule::Any: return kept();
      case Rule::TextForm: return v.is_null() ? Json() : Json(textForm(v));
      case Rule::DateTime:
      case Rule::DateOnly: return writeItemDateTime(readItemDateTime(v, f.key), f.rule);
      case Rule::Deposit:
      case Rule::NetWeight: return finiteNumber(readReal(f.rule, v, f.key));
      default: {
        // Any other rule: read into a record of its own and written back.
        R scratch{};
        readValue(scratch, f, v);
        return writeField(scratch, f);
      }
      }
    } catch (const RecordReadError &) {
      return std::nullopt;
    }
  }

  std::vector<Field<R>> m_fields;
  std::unordered_map<std::string_view, size_t> m_index;
};

} // namespace record
