/*
 * Supplies the DBF dialect to TTableCreator: bracket quoting, the DBF type list, memo, blob and
 * general as types that cannot take a key, and character lengths over 254 turned into Memo. The
 * connection's DBFFormat option is read in SetSqlExecutor and decides the default column type and
 * the field name limit, so the type list is refilled each time an executor is set.
 */
#include "schema/DBFTableCreator.h"

#include <cstdlib>

#include "dac/DacConnection.h"
#include "db/DBHelper.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

// Quotes the way the DBF engine reads names.
class TDBFCreatorHelper : public TDBHelper {
 public:
  // A name that already holds "[" is passed through as it is; any other is wrapped, so Order
  // becomes [Order].
  std::string QuoteName(const std::string& name) const override {
    return name.find('[') != std::string::npos ? name : "[" + name + "]";
  }
  bool HasStringToDateFunction() const override { return false; }
  // Initialize lower-cases this into the second type mode, "memo".
  std::string LongTextTypeName() const override { return "Memo"; }
};

constexpr int kLongestCharField = 254;

}  // namespace

TDBFTableCreator::TDBFTableCreator() { Initialize(); }

std::unique_ptr<TDBHelper> TDBFTableCreator::CreateDBHelper() { return std::make_unique<TDBFCreatorHelper>(); }

void TDBFTableCreator::FillDataTypes() {
  // "Date" before "DateTime": a type box completes what is typed with the first type it starts.
  dataTypes_ = StringList({"Varchar(254)", "Memo", "Blob", "Numeric", "Integer", "Double", "Float", "Date",
                           "DateTime", "Currency", "Logical", "General"});
  // Visual FoxPro (dfAuto or dfVisualFoxPro) takes Varchar(254); any other format gets char(254).
  defaultType_ = VisualFoxPro() ? "Varchar(254)" : "char(254)";
}

void TDBFTableCreator::FillNoKeyTypes() { noKeyTypes_ = StringList({"memo", "blob", "general"}); }

void TDBFTableCreator::SetSqlExecutor(TSqlExecutor* executor) {
  TTableCreator::SetSqlExecutor(executor);
  // Reset first, so that an executor whose connection has no DBFFormat option does not keep the
  // format of the previous one.
  format_ = "dfAuto";
  if (auto* uni = dynamic_cast<TUniSqlExecutor*>(executor); uni && uni->GetConnection()) {
    std::string f = uni->GetConnection()->Option("DBFFormat");
    if (!f.empty()) format_ = f;
  }
  // Refilled because the default type depends on the format just read.
  FillDataTypes();
}

int TDBFTableCreator::MaxFieldNameLength() const { return format_ == "dfdBaseVII" ? 31 : 10; }

std::string TDBFTableCreator::GetColumnType(const std::string& type) const {
  // "varchar(300)", "char(1000)": longer than a character field holds.
  const std::string lower = LowerCase(Trim(type));
  const size_t open = lower.find('(');
  if (open != std::string::npos && (lower.compare(0, open, "varchar") == 0 || lower.compare(0, open, "char") == 0)) {
    // strtol reads the digits up to ")", so "varchar(300)" gives 300 and becomes Memo, while
    // "char(254)" stays as written; only a base of exactly varchar or char is tested.
    const long length = std::strtol(lower.c_str() + open + 1, nullptr, 10);
    if (length > kLongestCharField) return "Memo";
  }
  return type;
}

void RegisterDBFTableCreator() { TRttiUtil::RegisterClass<TDBFTableCreator>("UDBFTableCreator.TDBFTableCreator"); }

}  // namespace veltrastor
