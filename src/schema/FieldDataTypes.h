// The field data type list the program uses to talk about columns of any database, the
// classes of types other modules test for, and the "-1"/"0" flag text in which booleans
// travel inside name=value lists. Pure functions and constants; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrastor {

// Ordinals are fixed (0..51): they are stored and compared as numbers elsewhere.
enum class TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
  ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
  ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection,
  ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle,
};
constexpr int kFieldTypeCount = 52;

// "ftString" and so on.
std::string_view FieldTypeName(TFieldType type);
// Inverse of FieldTypeName (exact spelling); nullopt for an unknown name.
std::optional<TFieldType> FieldTypeFromName(std::string_view name);
// Key of the type maps: the name lower-cased with every "ft" removed ("largeint").
std::string FieldTypeShortName(TFieldType type);

bool IsBlobType(TFieldType type);
bool IsMemoType(TFieldType type);
bool IsLobType(TFieldType type);
bool IsDateTimeType(TFieldType type);
bool IsNumericType(TFieldType type);

// Flag text inside name=value lists: true -> "-1", false -> "0".
const char* FlagToText(bool flag);
// "-1", any other non-zero integer and "True" (any case) are true; everything else is false.
bool TextToFlag(std::string_view text);

}  // namespace veltrastor
