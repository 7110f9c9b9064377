/*
 * Parses JSON text through nlohmann's SAX interface into the project's Json type, optionally
 * keeping only chosen top-level members, and offers lenient accessors that read a member by key
 * with a fallback. The builder collects finished values and keys on flat stacks and assembles each
 * container when it closes; the keeping builder wraps it and swallows the events of dropped
 * members. The accessors all go through at(), which answers a shared null for a missing key or a
 * non-object, so each can be called on any value.
 */
#include "core/json.h"
#include "core/json_keeping.h"

#include "core/money.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace json {

namespace {

// Builds the document from the parser's events. Finished values wait on one stack, keys on another; a closing
// bracket moves its values into a container reserved at its final size. (The ordered map's keys are const, so
// when it grows it copies every member, nested values included, instead of moving them.)
class DocumentBuilder {
public:
  bool null() { return push(Json(nullptr)); }
  bool boolean(bool v) { return push(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return push(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return push(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string &) { return push(Json(v)); }
  bool string(std::string &v) { return push(Json(std::move(v))); }
  bool binary(Json::binary_t &v) { return push(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    // Records where this container's values and keys begin on the stacks, so its closing event
    // knows how many entries are its own.
    m_open.push_back({m_values.size(), m_keys.size()});
    return true;
  }
  bool key(std::string &k) {
    m_keys.push_back(std::move(k));
    return true;
  }
  bool end_object() {
    const Open o = m_open.back();
    m_open.pop_back();
    // Entries pushed since the opening belong to this object: with 3 values on the stack before
    // '{' and 5 now, it has 2 members.
    const std::size_t n = m_values.size() - o.values;
    Json obj(Json::value_t::object);
    auto &members = obj.get_ref<Json::object_t &>();
    members.reserve(n);
    if (!repeatsAKey(o.keys, n)) {
      for (std::size_t i = 0; i < n; ++i)
        members.Json::object_t::Container::emplace_back(std::move(m_keys[o.keys + i]), std::move(m_values[o.values + i]));
    } else {
      // As nlohmann's parser: a repeated key keeps its first place and takes the last value.
      for (std::size_t i = 0; i < n; ++i) members[std::move(m_keys[o.keys + i])] = std::move(m_values[o.values + i]);
    }
    // Dropping the moved-from entries returns both stacks to their state before the object opened,
    // so the parent's entries stay on top.
    m_keys.resize(o.keys);
    m_values.resize(o.values);
    return push(std::move(obj));
  }
  bool start_array(std::size_t) {
    m_open.push_back({m_values.size(), m_keys.size()});
    return true;
  }
  bool end_array() {
    const Open o = m_open.back();
    m_open.pop_back();
    const std::size_t n = m_values.size() - o.values;
    Json arr(Json::value_t::array);
    auto &elements = arr.get_ref<Json::array_t &>();
    elements.reserve(n);
    for (std::size_t i = 0; i < n; ++i) elements.push_back(std::move(m_values[o.values + i]));
    m_values.resize(o.values);
    return push(std::move(arr));
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

  std::optional<Json> take() {
    // Exactly one finished value and no open container means a complete document; anything else
    // yields no result.
    if (m_values.size() != 1 || !m_open.empty()) return std::nullopt;
    return std::move(m_values.front());
  }

private:
  struct Open {
    std::size_t values, keys;
  };

  bool push(Json &&v) {
    m_values.push_back(std::move(v));
    return true;
  }

  // Whether keys [first, first + n) hold a key twice: pairwise for a few, else through a hash table kept
  // between objects.
  bool repeatsAKey(std::size_t first, std::size_t n) {
    if (n < 2) return false;
    if (n <= 8) {
      for (std::size_t i = first; i < first + n; ++i)
        for (std::size_t j = i + 1; j < first + n; ++j)
          if (m_keys[i] == m_keys[j]) return true;
      return false;
    }
    // The table is a power of two at least twice the key count: 20 keys give 64 slots, mask 63.
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    if (m_slots.size() < size) m_slots.assign(size, Slot{});
    // Bumping the stamp marks every slot empty without clearing the table, so it is reused across
    // objects.
    ++m_stamp;
    const std::size_t mask = size - 1;
    for (std::size_t i = first; i < first + n; ++i) {
      const std::string &k = m_keys[i];
      // Linear probing: a slot with the current stamp is occupied, so the key stored there is
      // compared before moving to the next slot.
      for (std::size_t h = std::hash<std::string_view>{}(k) & mask;; h = (h + 1) & mask) {
        Slot &s = m_slots[h];
        if (s.stamp != m_stamp) {
          s = Slot{m_stamp, i};
          break;
        }
        if (m_keys[s.key] == k) return true;
      }
    }
    return false;
  }

  struct Slot {
    std::uint64_t stamp = 0;
    std::size_t key = 0;
  };

  std::vector<Json> m_values;
  std::vector<std::string> m_keys;
  std::vector<Open> m_open;
  std::vector<Slot> m_slots;
  std::uint64_t m_stamp = 0;
};

// A DocumentBuilder that builds only the members of the top-level object named in `keep`: the value of any other
// member is read (the text must still be JSON) and dropped without being built.
class KeepingBuilder {
public:
  explicit KeepingBuilder(const std::vector<std::string_view> &keep) : m_keep(keep) {}

  bool null() { return m_skip ? skipped() : m_doc.null(); }
  bool boolean(bool v) { return m_skip ? skipped() : m_doc.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return m_skip ? skipped() : m_doc.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return m_skip ? skipped() : m_doc.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string &s) { return m_skip ? skipped() : m_doc.number_float(v, s); }
  bool string(std::string &v) { return m_skip ? skipped() : m_doc.string(v); }
  bool binary(Json::binary_t &v) { return m_skip ? skipped() : m_doc.binary(v); }
  bool start_object(std::size_t n) {
    // Depth is counted even inside a dropped member, so the builder can tell when that member's
    // value has closed.
    ++m_depth;
    return m_skip || m_doc.start_object(n);
  }
  bool start_array(std::size_t n) {
    ++m_depth;
    return m_skip || m_doc.start_array(n);
  }
  bool end_object() {
    --m_depth;
    return m_skip ? skipped() : m_doc.end_object();
  }
  bool end_array() {
    --m_depth;
    return m_skip ? skipped() : m_doc.end_array();
  }
  bool key(std::string &k) {
    if (m_skip) return true;
    // Only keys at depth 1 are filtered; keys inside a kept member's value pass through whatever
    // their names.
    if (m_depth == 1 && std::find(m_keep.begin(), m_keep.end(), std::string_view(k)) == m_keep.end()) {
      m_skip = true;
      return true;
    }
    return m_doc.key(k);
  }
  bool parse_error(std::size_t p, const std::string &t, const nlohmann::detail::exception &e) {
    return m_doc.parse_error(p, t, e);
  }
  std::optional<Json> take() { return m_doc.take(); }

private:
  // A value of a dropped member has ended when the parser is back in the top-level object.
  bool skipped() {
    // With keep {"id"} and text {"x":{"y":1},"id":2}: "x" sets skip, its '{' goes to depth 2, its
    // '}' back to 1 and clears skip, so "id" is built.
    if (m_depth == 1) m_skip = false;
    return true;
  }

  DocumentBuilder m_doc;
  const std::vector<std::string_view> &m_keep;
  int m_depth = 0; // containers open
  bool m_skip = false;
};

const Json &nullJson() {
  // One static null serves every miss, so the references the accessors return stay valid after the
  // call.
  static const Json n;
  return n;
}
} // namespace

std::optional<Json> parseText(const char *first, const char *last) {
  DocumentBuilder builder;
  if (!Json::sax_parse(first, last, &builder)) return std::nullopt;
  return builder.take();
}

std::optional<Json> parseKeeping(const char *first, const char *last, const std::vector<std::string_view> &keep) {
  KeepingBuilder builder(keep);
  if (!Json::sax_parse(first, last, &builder)) return std::nullopt;
  return builder.take();
}

const Json &nullValue() { return nullJson(); }

const Json &at(const Json &obj, const char *key) {
  if (!obj.is_object()) return nullJson();
  auto it = obj.find(key);
  return it == obj.end() ? nullJson() : *it;
}

QString text(const Json &v) {
  // Non-string values come back as their JSON text: 5 gives "5", true gives "true"; null gives an
  // empty QString.
  if (v.is_string()) return toQ(v.get_ref<const std::string &>());
  if (v.is_null()) return QString();
  return toQ(v.dump());
}

QString str(const Json &obj, const char *key, const QString &fallback) {
  const Json &v = at(obj, key);
  // A JSON null counts as missing, so {"k": null} returns the fallback like an absent key.
  if (v.is_null()) return fallback;
  return text(v);
}

qint64 integer(const Json &obj, const char *key, qint64 fallback) {
  const Json &v = at(obj, key);
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_unsigned()) return qint64(v.get<quint64>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A float is taken only when whole: 3.0 gives 3, while 3.5 or infinity gives the fallback.
    if (std::isfinite(d) && d == std::trunc(d)) return qint64(d);
    return fallback;
  }
  if (v.is_string()) {
    bool ok = false;
    // Numeric text is trimmed first, so " 42 " gives 42, while "4x" gives the fallback.
    const qint64 n = toQ(v.get_ref<const std::string &>()).trimmed().toLongLong(&ok);
    return ok ? n : fallback;
  }
  return fallback;
}

bool boolean(const Json &obj, const char *key, bool fallback) {
  const Json &v = at(obj, key);
  if (v.is_boolean()) return v.get<bool>();
  // Integers read as true when nonzero; only the exact texts "true" and "false" are read, so
  // "True" takes the fallback.
  if (v.is_number_integer()) return v.get<qint64>() != 0;
  if (v.is_string()) {
    const std::string &s = v.get_ref<const std::string &>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return fallback;
}

} // namespace json

double money::convertToDouble(const Json &value) {
  // Numbers of any kind come back as double, text is parsed by the QString overload, and anything
  // else, null included, is NaN.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return convertToDouble(json::toQ(value.get_ref<const std::string &>()));
  return std::nan("");
}
