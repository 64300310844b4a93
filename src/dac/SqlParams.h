// ":name" parameters in SQL texts. The text is scanned once: quoted strings, quoted names
// and comments are passed over, "::" and ":=" are not parameters. Every occurrence becomes
// one positional marker ("?"), so a name used twice is bound twice. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dac/DacConnection.h"

namespace veltrastor {

struct TParsedSql {
  std::string Text;                // the SQL with "?" for every parameter
  std::vector<std::string> Names;  // parameter names in marker order
};

TParsedSql ParseParamSql(std::string_view sql, const TSqlDialect& dialect);

// The values of `names` in order. Raises Error "Parameter ':name' has no value in: " + sql
// when a name was never given.
std::vector<const TDacValue*> BindByPosition(const std::vector<std::string>& names,
                                             const TDacParams& params, std::string_view sql);

}  // namespace veltrastor
