// How a NULL travels through the writers: as a value view that points at one marker byte
// (an empty text points anywhere else), so that NULL and empty text stay apart from the
// reader down to the statement. Code that copies a value into a string of its own sees an
// empty text, as before.
#pragma once

#include <string_view>

namespace veltrastor {

inline std::string_view NullValue() {
  static const char marker = 0;
  return {&marker, 0};
}

inline bool IsNullValue(std::string_view value) { return value.data() == NullValue().data(); }

}  // namespace veltrastor
