// The error raised when a value cannot be converted under a date or number format: a day
// number outside the date range, hexadecimal text that is not a number, date parts that make
// no valid date. The text names the value and the format.
#pragma once

#include "platform/Errors.h"

namespace veltrastor {

class ValueConvertError : public Error {
 public:
  using Error::Error;
};

}  // namespace veltrastor
