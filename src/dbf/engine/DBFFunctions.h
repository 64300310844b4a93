// The xBase functions the DBF engine adds to SQLite (ALLTRIM, DTOS, STR, IIF, ...): each is
// registered under its name for every argument count it takes, with its null rule
//   first: NULL when the first argument is NULL;  all: NULL when any argument is NULL;
//   none: the function always runs (and checks no argument kinds),
// then each argument is checked against the kind the function declares for its position
// (string, integer, number, boolean, date, any); another kind fails the statement with
// "Invalid type of argument #<n> for function <NAME>".
//
// Values: dates are text "yyyy-mm-dd" and date-times "yyyy-mm-dd hh:nn:ss[.zzz]" (as the DBF
// tables give them); booleans are integers 1/0. No function reaches undefined behaviour:
// MOD by 0 and logarithms or roots outside their domain give NULL; REPLICATE, SPACE and the
// PAD functions give NULL where the result would exceed kMaxResultBytes; numbers beyond 64
// bits stay floating.
//
// Some names are SQLite built-ins for the same argument counts, which these replace on the
// engine's connection: ABS, LOWER, UPPER, LTRIM(1), TRIM(1), ROUND(1), SUBSTR(2), MIN(2),
// MAX(2), IIF, DATE(0) (today on the local clock, not in UTC), RTRIM(1), and the math
// functions LOG(1), LOG10, SQRT, FLOOR, CEIL, MOD.
// STR_XBASE(x, len [, dec]) is xBase's STR with every decimal asked for, which index keys
// use; DATE() reads the clock, so SQLite never folds it into a constant.
// TDBFFunctions lists the functions; TDBFFunctionManager registers them. Stateless.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct sqlite3;

namespace veltrastor {

class TDBFFunctions {
 public:
  static constexpr size_t kMaxResultBytes = 16u << 20;  // 16 MiB
  struct Signature {
    std::string_view name;
    int minArgs;
    int maxArgs;
  };
  static std::vector<Signature> List();
};

class TDBFFunctionManager {
 public:
  // Registers every function on `db`; raises DatabaseError when SQLite refuses one.
  static void RegisterFunctions(sqlite3* db);
};

}  // namespace veltrastor
