#pragma once
#include <stdexcept>
#include <string>

// The one error of the record readers: a value that a key's rule rejects, so the whole record is unreadable.
// The text names the key.
class RecordReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A list of records that cannot be read: the value under `key` is not a list (position -1), or its element at
// `position` cannot be read (`why`). The text is the key and why, as for any record.
class RecordListError : public RecordReadError {
public:
  RecordListError(const std::string &key, long long position, const std::string &why)
      : RecordReadError(key + ": " + why), m_key(key), m_position(position), m_why(why) {}
  const std::string &key() const { return m_key; }
  long long position() const { return m_position; }
  const std::string &why() const { return m_why; }

private:
  std::string m_key;
  long long m_position;
  std::string m_why;
};
