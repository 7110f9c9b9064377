#pragma once
#include <stdexcept>

// A value that a key's rule rejects: the whole record is unreadable.
class RecordReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
