#include "schema/DBFTableCreator.h"

#include "db/DBHelper.h"
#include "platform/Errors.h"

namespace veltrastor {
namespace {

// Quotes the way the DBF engine reads names; enough for showing what would be created.
class TDBFCreatorHelper : public TDBHelper {
 public:
  std::string QuoteName(const std::string& name) const override {
    return name.find('[') != std::string::npos ? name : "[" + name + "]";
  }
  bool HasStringToDateFunction() const override { return false; }
  std::string LongTextTypeName() const override { return "Memo"; }
};

}  // namespace

TDBFTableCreator::TDBFTableCreator() { Initialize(); }

std::unique_ptr<TDBHelper> TDBFTableCreator::CreateDBHelper() { return std::make_unique<TDBFCreatorHelper>(); }

void TDBFTableCreator::FillDataTypes() {
  dataTypes_ = StringList({"char(254)", "numeric(18,2)", "integer", "double", "date", "datetime", "boolean",
                           "memo", "blob"});
  defaultType_ = "char(254)";
}

void TDBFTableCreator::FillNoKeyTypes() { noKeyTypes_ = StringList({"memo", "blob", "general"}); }

void TDBFTableCreator::CheckSupported() const {
  const std::string table = TableInfo() ? " " + TableInfo()->TableName : std::string();
  throw Error("TDBFTableCreator: creating DBF table" + table + " is not supported yet");
}

void RegisterDBFTableCreator() { TRttiUtil::RegisterClass<TDBFTableCreator>("UDBFTableCreator.TDBFTableCreator"); }

}  // namespace veltrastor
