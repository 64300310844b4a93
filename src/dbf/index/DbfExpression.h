// Index key and FOR expressions of DBF index tags ("UPPER(NAME)+DTOS(BORN)", "STR(N,10)",
// "ACTIVE .AND. !DELETED()"): parsed once when an index is opened, so that a tag whose
// expression does not parse, or names a field or function the table and the engine do not
// have, is refused, that a one-field expression is known by its field, and that the type of
// the keys is known where the file does not state it.
//
// Grammar (case-insensitive): literals ('text', "text", [text], numbers, .T. .F.), field names
// (an "alias->" prefix is ignored), function calls NAME(args), unary - + ! .NOT., binary
// * / + - $ = == <> # != < <= > >= .AND. .OR., parentheses. Plain value type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

class TDBFDBase;

enum class TDBFExpressionKind : uint8_t { etField, etConstant, etOperation, etFunction };

struct TDBFExpressionNode {
  TDBFExpressionKind kind = TDBFExpressionKind::etConstant;
  std::string text;           // function or operator name (upper case), constant's text
  char type = 'C';            // result type: C, N, D, T, L, or a field's own letter
  int fieldNo = -1;           // etField
  std::vector<int> args;      // operand node numbers
};

class TDBFExpression {
 public:
  // Parses `text` against the fields of `table`. Throws FormatError "Invalid expression",
  // "Unknown function NAME", "Unknown field NAME" or "Invalid arguments for addition" (and
  // the other operators), each followed by ": " and the text.
  void Parse(std::string_view text, const TDBFDBase& table);

  bool Empty() const { return nodes_.empty(); }
  const std::string& Text() const { return text_; }
  // The field when the whole expression is one field name, else -1.
  int FieldNo() const { return Empty() ? -1 : Root().kind == TDBFExpressionKind::etField ? Root().fieldNo : -1; }
  // The result's type letter: a field's own letter for one field, else C, N, D, T or L.
  char ResultType() const { return Empty() ? 'C' : Root().type; }
  // The fields the expression reads, ascending, each once.
  std::vector<int> Fields() const;
  const std::vector<TDBFExpressionNode>& Nodes() const { return nodes_; }
  const TDBFExpressionNode& Root() const { return nodes_[static_cast<size_t>(root_)]; }

 private:
  std::string text_;
  std::vector<TDBFExpressionNode> nodes_;
  int root_ = -1;
};

}  // namespace veltrastor
