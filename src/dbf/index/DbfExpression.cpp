/*
 * Parses an xBase key or filter expression by recursive descent into a flat vector of nodes, where
 * each operator or function refers to its operands by their index. Operand types are checked as
 * each node is built. Each grammar rule returns the index of the node it built, from the loosest
 * binding (.OR.) down through .AND., negation, comparison, sums, products and signs, to literals,
 * fields and calls. The parser writes into a vector its caller owns, so TDBFExpression::Parse
 * takes the nodes only once the whole text has parsed.
 */
#include "dbf/index/DbfExpression.h"

#include <algorithm>
#include <cctype>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// The broad kind of a type letter: C (text), N (number), D (date), T (date-time), L.
char Broad(char type) {
  switch (type) {
    case 'C': case 'V': case 'M': case 'Q': return 'C';
    case 'N': case 'F': case 'I': case '+': case 'B': case 'O': case 'Y': return 'N';
    case 'D': return 'D';
    case 'T': case '@': return 'T';
    case 'L': return 'L';
    // Any other letter passes through unchanged, so in the type checks below it only ever matches
    // itself.
    default: return type;
  }
}

// One entry per function name; Function refuses a call with fewer than minArgs or more than
// maxArgs arguments.
struct FunctionType {
  const char* name;
  int minArgs;
  int maxArgs;
  char result;  // C N D T L, or '1'/'2': the type of that argument
};

// The xBase functions index keys and filters use, with their result types.
constexpr FunctionType kFunctions[] = {
    {"UPPER", 1, 1, 'C'},    {"LOWER", 1, 1, 'C'},    {"TRIM", 1, 1, 'C'},     {"RTRIM", 1, 1, 'C'},
    {"LTRIM", 1, 1, 'C'},    {"ALLTRIM", 1, 1, 'C'},  {"DTOS", 1, 1, 'C'},     {"DTOC", 1, 2, 'C'},
    {"STR", 1, 3, 'C'},      {"SUBSTR", 2, 3, 'C'},   {"LEFT", 2, 2, 'C'},     {"RIGHT", 2, 2, 'C'},
    {"PADL", 2, 3, 'C'},     {"PADR", 2, 3, 'C'},     {"PADC", 2, 3, 'C'},     {"SPACE", 1, 1, 'C'},
    {"REPLICATE", 2, 2, 'C'}, {"CHR", 1, 1, 'C'},     {"TRANSFORM", 1, 2, 'C'}, {"CDOW", 1, 1, 'C'},
    {"CMONTH", 1, 1, 'C'},   {"TTOC", 1, 2, 'C'},     {"STRZERO", 1, 3, 'C'},  {"BINTOC", 1, 2, 'C'},
    {"VAL", 1, 1, 'N'},      {"LEN", 1, 1, 'N'},      {"ASC", 1, 1, 'N'},      {"AT", 2, 3, 'N'},
    {"YEAR", 1, 1, 'N'},     {"MONTH", 1, 1, 'N'},    {"DAY", 1, 1, 'N'},      {"DOW", 1, 1, 'N'},
    {"ABS", 1, 1, 'N'},      {"INT", 1, 1, 'N'},      {"ROUND", 1, 2, 'N'},    {"RECNO", 0, 0, 'N'},
    {"MOD", 2, 2, 'N'},      {"CTOD", 1, 1, 'D'},     {"STOD", 1, 1, 'D'},     {"DATE", 0, 0, 'D'},
    {"TTOD", 1, 1, 'D'},     {"DELETED", 0, 0, 'L'},  {"EMPTY", 1, 1, 'L'},    {"ISNULL", 1, 1, 'L'},
    {"IIF", 3, 3, '2'},      {"IF", 3, 3, '2'},       {"MIN", 2, 2, '1'},      {"MAX", 2, 2, '1'},
    {"NVL", 2, 2, '1'},
};

class Parser {
 public:
  Parser(std::string_view text, const TDBFDBase& table, std::vector<TDBFExpressionNode>& nodes)
      : s_(text), table_(table), nodes_(nodes) {}

  // The whole text must be one expression: anything left after the outermost .OR. level, such as a
  // stray ")", fails.
  int ParseAll() {
    int root = Or();
    Skip();
    if (pos_ != s_.size()) Fail("Invalid expression");
    return root;
  }

 private:
  // Every error message ends with ": " and the full expression text, whatever part of it failed.
  [[noreturn]] void Fail(const std::string& what) const {
    throw FormatError(what + ": " + std::string(s_));
  }
  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Matches case-insensitively by upper-casing only the input, so every token passed in must
  // already be upper case. On a mismatch pos_ has still moved past any leading blanks.
  bool Eat(std::string_view token) {
    Skip();
    if (s_.size() - pos_ < token.size()) return false;
    for (size_t i = 0; i < token.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(s_[pos_ + i])) != token[i]) return false;
    pos_ += token.size();
    return true;
  }
  // Nodes are only appended, and operands are always built before the node that uses them, so an
  // operand's index is always smaller than its user's.
  int Add(TDBFExpressionNode node) {
    nodes_.push_back(std::move(node));
    return static_cast<int>(nodes_.size()) - 1;
  }
  // Compares by broad kind, so an integer field and a numeric literal both count as N.
  char TypeOf(int n) const { return Broad(nodes_[static_cast<size_t>(n)].type); }
  int Op(const char* name, char type, std::vector<int> args) {
    TDBFExpressionNode node;
    node.kind = TDBFExpressionKind::etOperation;
    node.text = name;
    node.type = type;
    node.args = std::move(args);
    return Add(std::move(node));
  }

  // Left-associative: "A .OR. B .OR. C" builds (A .OR. B) .OR. C.
  int Or() {
    int left = And();
    while (Eat(".OR.")) left = Op(".OR.", 'L', {left, And()});
    return left;
  }
  int And() {
    int left = Not();
    while (Eat(".AND.")) left = Op(".AND.", 'L', {left, Not()});
    return left;
  }
  int Not() {
    // A '!' directly followed by '=' is the "!=" operator and is left for Comparison.
    if (Eat(".NOT.") || (Peek('!') && !PeekAt(1, '='))) {
      if (s_[pos_] == '!') ++pos_;
      return Op(".NOT.", 'L', {Not()});
    }
    return Comparison();
  }
  bool Peek(char c) {
    Skip();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  bool PeekAt(size_t ahead, char c) const { return pos_ + ahead < s_.size() && s_[pos_ + ahead] == c; }

  // Both operands must be of the same broad kind, except that dates and date-times compare with
  // each other. Comparisons chain left to right, so "A = B = C" compares a logical result with C
  // and fails unless C is logical.
  int Comparison() {
    int left = Sum();
    // Longer operators come before their prefixes, so "==" and "<=" are not read as "=" and "<"
    // followed by a stray character.
    static const char* kOps[] = {"==", "<>", "!=", "<=", ">=", "=", "<", ">", "#", "$"};
    for (;;) {
      const char* found = nullptr;
      for (const char* op : kOps)
        if (Eat(op)) {
          found = op;
          break;
        }
      if (!found) return left;
      int right = Sum();
      if (TypeOf(left) != TypeOf(right) && !(TypeOf(left) == 'D' && TypeOf(right) == 'T') &&
          !(TypeOf(left) == 'T' && TypeOf(right) == 'D'))
        Fail("Invalid arguments for comparison");
      left = Op(found, 'L', {left, right});
    }
  }
  // Addition: text+text gives C, N+N gives N, and a date or date-time plus a number, in either
  // order, keeps the date kind; e.g. BORN+30 is D.
  int Sum() {
    int left = Product();
    for (;;) {
      if (Eat("+")) {
        int right = Product();
        char a = TypeOf(left), b = TypeOf(right), t = 0;
        if (a == 'C' && b == 'C') t = 'C';
        else if (a == 'N' && b == 'N') t = 'N';
        else if ((a == 'D' || a == 'T') && b == 'N') t = a;
        else if (a == 'N' && (b == 'D' || b == 'T')) t = b;
        if (!t) Fail("Invalid arguments for addition");
        left = Op("+", t, {left, right});
      } else if (Peek('-') && !PeekAt(1, '>')) {
        ++pos_;
        int right = Product();
        // Subtracting two dates, or two date-times, gives a number of type N; a number minus a
        // date is refused.
        char a = TypeOf(left), b = TypeOf(right), t = 0;
        if (a == 'C' && b == 'C') t = 'C';
        else if (a == 'N' && b == 'N') t = 'N';
        else if ((a == 'D' || a == 'T') && b == 'N') t = a;
        else if ((a == 'D' || a == 'T') && a == b) t = 'N';
        if (!t) Fail("Invalid arguments for substraction");
        left = Op("-", t, {left, right});
      } else {
        return left;
      }
    }
  }
  int Product() {
    int left = Unary();
    for (;;) {
      const char* op = Eat("*") ? "*" : Eat("/") ? "/" : Eat("%") ? "%" : nullptr;
      if (!op) return left;
      int right = Unary();
      // Products take numbers only; "%" is reported with the division message.
      if (TypeOf(left) != 'N' || TypeOf(right) != 'N')
        Fail(op[0] == '*' ? "Invalid arguments for multiplication" : "Invalid arguments for division");
      left = Op(op, 'N', {left, right});
    }
  }
  // Unary plus adds no node and returns its operand, while unary minus wraps it in NEG. Either
  // sign needs a numeric operand, and signs may repeat, as in "--X".
  int Unary() {
    if (Peek('-') || Peek('+')) {
      char sign = s_[pos_++];
      int operand = Unary();
      if (TypeOf(operand) != 'N') Fail("Invalid expression");
      return sign == '-' ? Op("NEG", 'N', {operand}) : operand;
    }
    return Primary();
  }
  int Constant(char type, std::string text) {
    TDBFExpressionNode node;
    node.kind = TDBFExpressionKind::etConstant;
    node.type = type;
    node.text = std::move(text);
    return Add(std::move(node));
  }
  int Primary() {
    Skip();
    if (pos_ >= s_.size()) Fail("Invalid expression");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      int inner = Or();
      if (!Eat(")")) Fail("Invalid expression");
      return inner;
    }
    // A string literal runs to the first matching closing character and has no escape, so a
    // literal cannot contain its own closing character; "[abc]" yields the text abc.
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      size_t end = s_.find(close, pos_ + 1);
      if (end == std::string_view::npos) Fail("Invalid expression");
      std::string text(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return Constant('C', std::move(text));
    }
    // Logical literals are tried before numbers, so ".T." is not taken for a number that starts
    // with '.'.
    if (Eat(".T.") || Eat(".Y.")) return Constant('L', "T");
    if (Eat(".F.") || Eat(".N.")) return Constant('L', "F");
    // The number's text is kept as written; digits and dots are consumed without counting how many
    // dots appear.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t start = pos_;
      while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
      return Constant('N', std::string(s_.substr(start, pos_ - start)));
    }
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_')) Fail("Invalid expression");
    std::string name = Identifier();
    if (Eat("->")) name = Identifier();  // alias->FIELD: the table's own field
    if (Peek('(')) {
      ++pos_;
      std::vector<int> args;
      // An empty list "()" gives zero arguments, as DELETED() and RECNO() need.
      if (!Eat(")")) {
        do args.push_back(Or());
        while (Eat(","));
        if (!Eat(")")) Fail("Invalid expression");
      }
      return Function(UpperCase(name), std::move(args));
    }
    // Fields are looked up by name in `table`; the node keeps the table's own spelling of the name
    // and the field's own type letter, not a broad kind.
    int fieldNo = table_.GetFieldNo(name);
    if (fieldNo < 0) Fail("Unknown field " + name);
    TDBFExpressionNode node;
    node.kind = TDBFExpressionKind::etField;
    node.fieldNo = fieldNo;
    node.text = table_.Field(fieldNo).name;
    node.type = table_.Field(fieldNo).type;
    return Add(std::move(node));
  }
  std::string Identifier() {
    Skip();
    size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    if (start == pos_) Fail("Invalid expression");
    return std::string(s_.substr(start, pos_ - start));
  }
  // Looks up the upper-cased name in kFunctions. Result codes '1' and '2' take the broad type of
  // the first or second argument, and minArgs guarantees that argument exists; e.g. IIF(c, 'a',
  // 'b') is C.
  int Function(std::string name, std::vector<int> args) {
    const FunctionType* f = nullptr;
    for (const FunctionType& k : kFunctions)
      if (name == k.name) f = &k;
    if (!f) Fail("Unknown function " + name);
    const int n = static_cast<int>(args.size());
    if (n < f->minArgs || n > f->maxArgs) Fail("Invalid arguments for function " + name);
    TDBFExpressionNode node;
    node.kind = TDBFExpressionKind::etFunction;
    node.text = std::move(name);
    node.type = f->result == '1' ? TypeOf(args[0]) : f->result == '2' ? TypeOf(args[1]) : f->result;
    node.args = std::move(args);
    return Add(std::move(node));
  }

  std::string_view s_;
  size_t pos_ = 0;
  const TDBFDBase& table_;
  std::vector<TDBFExpressionNode>& nodes_;
};

}  // namespace

// text_ is set and the old nodes are dropped before parsing, so after a throw Text() still gives
// the failed text, Empty() is true and FieldNo() is -1.
void TDBFExpression::Parse(std::string_view text, const TDBFDBase& table) {
  text_ = std::string(text);
  nodes_.clear();
  root_ = -1;
  std::vector<TDBFExpressionNode> nodes;
  Parser parser(text, table, nodes);
  int root = parser.ParseAll();
  nodes_ = std::move(nodes);
  root_ = root;
}

// A field used more than once, as in "A+A", is listed once.
std::vector<int> TDBFExpression::Fields() const {
  std::vector<int> out;
  for (const auto& n : nodes_)
    if (n.kind == TDBFExpressionKind::etField) out.push_back(n.fieldNo);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace veltrastor
