// veltrastor-sql: runs one SQL statement over a folder of DBF tables through the DBF engine
// and prints the rows as JSON lines (one object per row, keys in column order) or CSV.
// Exit status: 0 success, 1 the statement or the folder failed, 2 bad parameters.
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/DbfCodePages.h"
#include "dbf/engine/DBFConnection.h"
#include "dbf/engine/DBFConnectionStringBuilder.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "dbf/engine/DBFUniProvider.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/Text.h"

using namespace veltrastor;

namespace {

// Printed only for -h or --help given before the folder. The same options are then validated
// against the connection builder's names, not against this text.
const char* kUsage =
    "Usage: veltrastor-sql [options] FOLDER [SQL...]\n"
    "Runs one SQL statement (SQLite's dialect with the xBase functions) over the DBF tables of\n"
    "FOLDER (each file *.dbf is a table named after the file, upper-cased) and prints the rows.\n"
    "INSERT, UPDATE, DELETE, CREATE TABLE, DROP TABLE, ALTER TABLE (ADD, DROP, ALTER, MODIFY, CHANGE,\n"
    "RENAME COLUMN), CREATE [UNIQUE] INDEX n ON t (key) [FOR condition], DROP INDEX, REINDEX, PACK\n"
    "and ZAP change the files (CREATE TABLE in the format of --option DBFFormat; dfAuto makes Visual\n"
    "FoxPro tables); the table's index files are kept up to date.\n"
    "Without SQL on the command line (or with \"-\") the statement is read from standard input.\n"
    "\n"
    "Options:\n"
    "  -o, --option NAME=VALUE  a connection option, for example\n"
    "                             --option CodePage=dpBalticANSI   (force a code page)\n"
    "                             --option AnsiCodePage=1251       (tables that name no code page;\n"
    "                               default: config.ini [DBF] AnsiCodePage, else 1252)\n"
    "                             --option DBFFormat=dfVisualFoxPro (force a format; default dfAuto)\n"
    "                             --option IndexOnReading=ikLocal   (in-memory index for WHERE terms)\n"
    "                             --option IgnoreDataErrors=False   (fail on undecodable values)\n"
    "                           options: Direct DBFFormat CodePage AnsiCodePage ConnectMode IndexOnReading\n"
    "                           IgnoreDataErrors IgnoreMetadataErrors IdentifierCase\n"
    "                           AllFieldsAsNullable IgnoreIndexErrors CollatingSequence UseUnicode\n"
    "  -f, --format json|csv    output format (default json: one object per line)\n"
    "  -h, --help               this text\n"
    "\n"
    "Values: dates yyyy-mm-dd, date-times yyyy-mm-dd hh:nn:ss, numbers with every stored digit,\n"
    "logicals true/false, binary values as hexadecimal text. NULL is null in JSON and an empty\n"
    "unquoted field in CSV (an empty text is \"\"). Undecodable values (bad dates, \"*****\"\n"
    "numbers) read as NULL and are counted on standard error (each value once), unless\n"
    "IgnoreDataErrors=False; a file that ends before the records its header announces is read\n"
    "as far as it goes and named there too.\n"
    "Exit status: 0 success, 1 failure, 2 bad parameters.\n";

// Two lowercase digits per byte, high nibble first, so the byte 0xA5 becomes "a5" and an empty
// value becomes an empty string.
std::string Hex(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

void JsonString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Flush threshold for the row buffer; the reserve below adds headroom so that a row pushing the
// buffer just past the threshold usually needs no reallocation.
constexpr size_t kOutputBlock = 256 * 1024;

// Bytes that make a CSV field need quotes: comma, quote, CR, LF.
constexpr auto kCsvSpecial = [] {
  // Built at compile time and indexed by the byte as unsigned char, so bytes above 127 map to
  // valid entries.
  std::array<bool, 256> t{};
  t[','] = t['"'] = t['\r'] = t['\n'] = true;
  return t;
}();

void CsvField(std::string& out, std::string_view s) {
  // Empty text is quoted so that it reads "" and differs from NULL, which is written as nothing.
  // Leading or trailing spaces are quoted so readers that trim fields keep them.
  bool quote = s.empty() || s.front() == ' ' || s.back() == ' ';
  for (size_t i = 0; i < s.size() && !quote; ++i) quote = kCsvSpecial[static_cast<unsigned char>(s[i])];
  if (!quote) {
    out.append(s);
    return;
  }
  out += '"';
  // Inner quotes are doubled: a"b becomes "a""b".
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A number kept as text because it has more digits than a double holds.
bool IsNumericColumn(const TDacFieldDesc& f) {
  // The JSON writer puts text-typed values of these columns out bare, as numbers, so no digit is
  // lost to a double.
  return f.DataType == TDacDataType::Decimal || f.DataType == TDacDataType::LargeInt;
}

// What the statement could not read faithfully, on standard error: files shorter than their
// header says, the count of values read as NULL with the first few, and notes on the tables.
void ReportReadIssues(const TDBFReadSummary& issues) {
  // Short-file notes come first, then the count of values read as NULL with at most the first five
  // messages, each with CR LF turned into a space so it stays on one line.
  for (const auto& text : issues.shortFiles) std::fprintf(stderr, "veltrastor-sql: %s\n", text.c_str());
  if (issues.invalidValues > 0) {
    std::fprintf(stderr, "veltrastor-sql: %llu invalid value(s) read as NULL\n",
                 static_cast<unsigned long long>(issues.invalidValues));
    for (size_t i = 0; i < issues.messages.size() && i < 5; ++i)
      std::fprintf(stderr, "  %s\n", ReplaceAll(issues.messages[i], "\r\n", " ").c_str());
  }
  for (const auto& note : issues.notes) std::fprintf(stderr, "veltrastor-sql: %s\n", note.c_str());
}

// Parses the command line, then opens the folder, runs the statement and streams every row to
// standard output. Bad parameters throw invalid_argument, which main turns into exit status 2.
int Run(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> options;
  std::string format = "json";
  std::string folder;
  std::vector<std::string> sqlParts;
  bool sqlFromStdin = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the next argument by advancing the loop's i, so the value is not seen again as a
    // parameter; a missing value throws.
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(name) + " needs a value");
      return argv[++i];
    };
    // Help counts only before the folder; afterwards "-h" is taken as a word of the SQL.
    if (folder.empty() && sqlParts.empty() && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (folder.empty() && (a == "-o" || a == "--option" || a.rfind("--option=", 0) == 0)) {
      // substr(9) drops the nine characters of "--option=". An empty name, as in "=x", is rejected
      // below along with a text without "=".
      std::string nv = a.rfind("--option=", 0) == 0 ? a.substr(9) : value("--option");
      size_t eq = nv.find('=');
      if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--option takes NAME=VALUE, not \"" + nv + "\"");
      std::string name = Trim(nv.substr(0, eq));
      bool known = false;
      for (auto n : TDBFConnectionStringBuilder::OptionNames()) known = known || SameText(n, name);
      // Names match the builder's option names in any case. "Database" is refused because the
      // folder sets it.
      if (!known || SameText(name, "Database"))
        throw std::invalid_argument("Unknown connection option \"" + name + "\" (see --help)");
      // The name is kept trimmed and the value untrimmed; they are applied in command-line order
      // after the forced IgnoreDataErrors=True.
      options.emplace_back(name, nv.substr(eq + 1));
    } else if (folder.empty() && (a == "-f" || a == "--format" || a.rfind("--format=", 0) == 0)) {
      format = LowerCase(a.rfind("--format=", 0) == 0 ? a.substr(9) : value("--format"));
      if (format != "json" && format != "csv")
        throw std::invalid_argument("Unknown output format \"" + format + "\" (json or csv)");
    } else if (folder.empty() && a.size() > 1 && a[0] == '-') {
      throw std::invalid_argument("Unknown parameter \"" + a + "\" (see --help)");
    } else if (folder.empty()) {
      folder = a;
    } else if (a == "-" && sqlParts.empty()) {
      sqlFromStdin = true;
    } else {
      sqlParts.push_back(a);
    }
  }
  if (folder.empty()) throw std::invalid_argument("No folder given (see --help)");
  std::string sql;
  // With "-", any words after it are still collected, but the statement is read from standard
  // input.
  if (sqlParts.empty() || sqlFromStdin) {
    sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    // Words are joined with single spaces: "select *" and "from T" give "select * from T".
    for (const auto& p : sqlParts) sql += (sql.empty() ? "" : " ") + p;
  }
  if (TrimView(sql).empty()) throw std::invalid_argument("No SQL statement given (see --help)");

  RegisterDbfEngineClasses();
  auto connection = CreateDacConnection("DBF");
  connection->Database = folder;
  // Set before the user's options, so an IgnoreDataErrors given with --option is applied after it.
  connection->SetOption("IgnoreDataErrors", "True");  // counted and reported below
  for (auto& [n, v] : options) connection->SetOption(n, v);
  connection->Open();
  auto query = connection->NewQuery();
  // With parameter checking off, a ":" or "?" in the statement is passed to the engine as written.
  query->SetParamCheck(false);
  query->SetSQL(sql);
  query->Open();
  // Null for any other query class; the loop then knows only NULL or text for each value.
  auto* rs = dynamic_cast<TDBFDirectRecordSet*>(query.get());

  const int n = query->FieldCount();
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    std::string k = query->Field(i).Name;
    std::string unique = k;
    // JSON keys must be unique: three columns named A become A, A_2 and A_3, and the check against
    // every key taken so far also skips a suffix that a real column already uses. CSV keeps the
    // raw names.
    for (int s = 2; std::find(keys.begin(), keys.end(), unique) != keys.end(); ++s) unique = k + "_" + std::to_string(s);
    keys.push_back(unique);
  }
  const bool json = format == "json";
  std::string line;
  // Only CSV has a header, and none is written when the statement returns no columns.
  if (!json && n > 0) {
    for (int i = 0; i < n; ++i) {
      if (i) line += ',';
      CsvField(line, query->Field(i).Name);
    }
    line += '\n';
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  line.clear();
  line.reserve(kOutputBlock + 4096);
  while (query->Next()) {
    if (json) line += '{';
    for (int i = 0; i < n; ++i) {
      // The per-value type comes from the record set where there is one, so numbers, logicals and
      // binary values are told apart from text.
      const int type = rs ? rs->ValueType(i) : (query->IsNull(i) ? SQLITE_NULL : SQLITE_TEXT);
      const TDacFieldDesc& f = query->Field(i);
      std::string_view v = query->AsStringView(i);
      if (json) {
        if (i) line += ',';
        JsonString(line, keys[static_cast<size_t>(i)]);
        line += ':';
        switch (type) {
          case SQLITE_NULL: line += "null"; break;
          // Written bare: integers, and logicals, which arrive as the text "true" or "false".
          case SQLITE_INTEGER: line.append(v); break;  // "true"/"false" for logicals
          case SQLITE_FLOAT:
            // JSON has no literal for infinite or not-a-number values, so any text containing 'I'
            // or 'N', such as "Infinity", is written as a string.
            if (v.find_first_of("IN") != std::string_view::npos) JsonString(line, v);  // Infinity
            else line.append(v);
            break;
          case SQLITE_BLOB: JsonString(line, Hex(v)); break;
          default:
            if (IsNumericColumn(f)) line.append(v);
            else JsonString(line, v);
        }
      } else {
        if (i) line += ',';
        // The separator was already written, so skipping here leaves an empty unquoted field for
        // NULL.
        if (type == SQLITE_NULL) continue;
        if (type == SQLITE_BLOB) CsvField(line, Hex(v));
        else CsvField(line, v);
      }
    }
    line += json ? "}\n" : "\n";
    // Rows go out in blocks of about 256 KiB: one write per row costs more than the row.
    if (line.size() >= kOutputBlock) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      line.clear();
    }
  }
  // Writes what remains below the block size, including all output when there were fewer rows than
  // a block.
  std::fwrite(line.data(), 1, line.size(), stdout);
  query->Close();
  // Issues are reported after Close. A connection of another class has no such summary and reports
  // nothing.
  if (auto* dbf = dynamic_cast<TDBFConnection*>(connection.get())) ReportReadIssues(dbf->ReadIssues());
  // A failed flush, for example a full disk or a closed pipe, raises an error so that the exit
  // status is not 0.
  if (std::fflush(stdout) != 0) throw Error("Cannot write the result to standard output");
  return 0;
}

}  // namespace

// The invalid_argument handler must come before std::exception, from which it derives; otherwise
// bad parameters would exit with 1.
int main(int argc, char** argv) {
  try {
    // The program's ANSI page for tables whose header names none.
    std::string problem;
    veltrastor::SetDefaultAnsiCodePage(
        veltrastor::AnsiCodePageFromConfig(veltrastor::AppDataFolder("Veltrastor") + "config.ini", problem));
    // A problem with the config file is only reported; the run goes on with the code page
    // returned.
    if (!problem.empty()) std::fprintf(stderr, "veltrastor-sql: %s\n", problem.c_str());
    return Run(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "veltrastor-sql: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    // Engine messages may contain CR LF; they are printed with LF only.
    std::fprintf(stderr, "veltrastor-sql: %s\n", ReplaceAll(e.what(), "\r\n", "\n").c_str());
    return 1;
  }
}
