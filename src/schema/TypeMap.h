// Type maps used when the program designs a target table: TDBFieldTypeMap turns database
// type texts of one kind ("numeric(12,2)", "varchar(40)") into those of another through a
// neutral vocabulary of generic names; TFieldDataTypeMap turns field data types (of a query
// source, which has no type texts) into type texts of the target kind.
//
// Only the DBF source and the MySQL target have tables. For MySQL the maps never choose a
// type that cuts data: numbers with decimals become decimal(p,s), whole numbers bigint or
// decimal(p,0) by their length, currency decimal(19,4), doubles double, memos longtext,
// varchar lengths are kept (a varchar too long for a utf8mb4 row becomes mediumtext). The
// target kind's AdjustColumnTypes (the row-size rule) runs last over a whole column list.
// A map is used by one thread; it owns the target kind's TDBHelper.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/StringList.h"
#include "schema/FieldDataTypes.h"

namespace veltrastor {

class TDBHelper;

// Longest varchar a utf8mb4 column may declare (65,535 bytes / 4, less the length bytes).
inline constexpr int64_t kMysqlMaxVarcharChars = 16383;
// Largest whole-number length that always fits a signed 64-bit BIGINT.
inline constexpr int64_t kMysqlMaxBigintDigits = 18;

class TDBFieldTypeMap {
 public:
  TDBFieldTypeMap();
  ~TDBFieldTypeMap();

  // Kinds are normalised (NormalizeDBKind) and lower-cased: "dbf", "mysql".
  void SetSourceKind(const std::string& kind);
  // Also makes the kind's TDBHelper (through the class registry), freeing the previous one.
  void SetDestKind(const std::string& kind);
  const std::string& SourceKind() const { return sourceKind_; }
  const std::string& DestKind() const { return destKind_; }

  // One type text converted. Logs "TDBFieldTypeMap.ConvertType: ..." at info level.
  std::string ConvertType(const std::string& type) const;
  // column=type lines converted (kinds differ) and passed through the target kind's
  // AdjustColumnTypes; with equal kinds copied ("enum" becomes "varchar" for MySQL).
  StringList MapTypes(const StringList& types) const;

  // The MySQL size rules applied to a type text already in MySQL's vocabulary.
  static std::string MysqlSizeRules(const std::string& type);

 private:
  std::string sourceKind_, destKind_;
  std::string sourceKindRaw_, destKindRaw_;
  std::unique_ptr<TDBHelper> helper_;
};

class TFieldDataTypeMap {
 public:
  // Kinds without a table leave the map empty (MapType then answers "").
  void SetDestKind(const std::string& kind);
  const std::string& DestKind() const { return destKind_; }
  // `type` is a field data type name ("ftString") or its short form ("string"). `size` is
  // what the source knows of the column's size: "n" (characters or bytes) or "p,s"
  // (precision and scale); empty when unknown.
  std::string MapType(std::string_view type, std::string_view size = {}) const;

 private:
  std::string destKind_;
  bool mysql_ = false;
};

}  // namespace veltrastor
