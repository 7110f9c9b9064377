#pragma once
#include <stdexcept>

// The one error of the record readers: a value that a key's rule rejects, so the whole record is unreadable.
// The text names the key.
class RecordReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
