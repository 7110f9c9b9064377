#pragma once
// Table-driven JSON reading and writing for the cart records: each record lists its keys once, with the
// reading rule and the member that holds the value; the reader and the writer both walk that table.
#include "app/model/cart_model/kept_number.h"
#include "app/model/kept_value.h"
#include "app/model/record_read_error.h"
#include "app/model/record_rules.h"
#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <variant>


namespace cart_fields {

// The shared rules of app/model/record_rules.h.
using Rule = record::Rule;

// Reads `v` (null when absent) by a real-valued rule; throws RecordReadError with `key` in the text.
double readReal(Rule rule, const Json &v, const char *key);
// A number by a rule that never refuses (Rule::LooseNumber, Rule::LooseReal): none when `v` is not one.
std::optional<double> looseReal(Rule rule, const Json &v);
// A whole number (Rule::WholeNumber); throws RecordReadError with `key` in the text.
int readWholeNumber(const Json &v, const char *key);
// A number as given, a decimal text as its number, the empty text as none (Rule::NumberFromText).
Json readNumberFromText(const Json &v, const char *key);
// True when `v` is no number (nor a decimal text), or one that is finite and from 0 up to `max`.
bool inRange(const Json &v, double max, bool belowZero = false);
QString readText(const Json &v, const char *key);
std::optional<QDateTime> readDateTime(const Json &v, const char *key);
Json writeDateTime(const std::optional<QDateTime> &t);
Json writeDate(const std::optional<QDateTime> &t);
// Parses ISO-8601: a date alone, or date and time joined by T or a space, optional fraction and zone.
std::optional<QDateTime> parseIso(const QString &text);
// The writer's form: yyyy-MM-ddTHH:mm:ss.mmm (microseconds are not kept), Z when the time is UTC.
QString isoText(const QDateTime &t);

// Which keys of a table a document uses: the keys as the sender sends them, or the keys of the form this
// terminal writes (a field's `storedKey` where it has one).
enum class Form : quint8 { Sent, Stored };

// A record held inside another as std::optional<S>, or a list of them (see nested() and records() below).
template <class R> struct Nested {
  void (*read)(R &r, const Json &v, const char *key, Form form);
  Json (*write)(const R &r, Form form);
};

// One member of a record, by its type.
template <class R>
using Member = std::variant<std::monostate, std::optional<QString> R::*, QString R::*, Json R::*, std::optional<qint64> R::*,
                            qint64 R::*, int R::*, std::optional<double> R::*, double R::*, std::optional<bool> R::*,
                            bool R::*, std::optional<QDateTime> R::*, QDateTime R::*, QStringList R::*, KeptValue R::*,
                            KeptNumber R::*,
                            Nested<R>>;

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

template <class R> void readField(R &r, const Field<R> &f, const Json &obj, Form form = Form::Sent) {
  const char *key = f.keyIn(form);
  const Json &v = json::at(obj, key);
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
                              : std::optional<QString>(json::text(v));
          else
            dst = v.is_null() ? std::nullopt : std::optional<QString>(readText(v, key));
        } else if constexpr (std::is_same_v<M, QString>) {
          if (rule == Rule::TextForm) dst = v.is_null() && f.absent ? QString::fromUtf8(f.absent) : json::text(v);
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
          if (v.is_null() && (rule == Rule::StrictReal || rule == Rule::ConvertedReal || rule == Rule::ReadableRealOrNone))
            dst = std::nullopt;
          else if (rule == Rule::LooseNumber || rule == Rule::LooseReal)
            dst = looseReal(rule, v);
          else dst = readReal(rule, v, key);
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
        } else if constexpr (std::is_same_v<M, KeptValue> || std::is_same_v<M, KeptNumber>) {
          // Written back as it came (absent: null). Number: a number or none; NumberZero: the integer 0 when
          // absent; List: a list, empty when absent; RequiredList: a list; NumberFromText: a number, a decimal
          // text as its number; anything else: any kind.
          if (rule == Rule::Number || rule == Rule::NumberZero) {
            if (v.is_null()) dst = rule == Rule::NumberZero ? M(Json(0)) : M();
            else if (v.is_number()) dst = M(v);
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
        } else if constexpr (std::is_same_v<M, KeptValue> || std::is_same_v<M, KeptNumber>) {
          // A member never read holds none: a list is written as [], a NumberZero as 0.
          if (src.isNull() && f.rule == Rule::List) return Json::array();
          if (src.isNull() && f.rule == Rule::NumberZero) return Json(0);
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

// True when no number anywhere in `j` is NaN or infinite (such a value cannot be stored as JSON text).
bool allFinite(const Json &j);

} // namespace cart_fields
