/*
 * Shows a TResultStore, filled by the runner's worker, as a Qt table whose visible row count grows
 * in blocks. RowsArrived and SetComplete record how many rows the store holds; rowCount reports
 * only shown_, which RowsArrived raises for the first block and fetchMore raises as the view
 * scrolls, while wanted_ remembers a request made before the rows were there. Cell values layer
 * pending edits over applied edits over the store, and data, flags, setData, CommitEdits and
 * DropEdits read and change those two maps.
 */
#include "ui/grid/ResultModel.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace veltrastor::ui {

const QString TResultModel::NullText = QStringLiteral("(null)");

TResultModel::TResultModel(QObject* parent) : QAbstractTableModel(parent) {}

// Edits are cleared because their (row, column) keys refer to the old store; complete_ is true
// only when there is no store, since no rows will come.
void TResultModel::SetResult(std::shared_ptr<TResultStore> store, std::vector<TDacFieldDesc> columns) {
  beginResetModel();
  store_ = std::move(store);
  columns_ = std::move(columns);
  shown_ = 0;
  wanted_ = false;
  available_ = store_ ? store_->RowCount() : 0;
  complete_ = store_ == nullptr;
  editable_ = false;
  edits_.clear();
  applied_.clear();
  endResetModel();
  RowsArrived(available_);
}

void TResultModel::RowsArrived(qint64 total) {
  if (!store_) return;
  // Taking the maximum keeps a late or smaller count from shrinking what is known.
  available_ = std::max(available_, total);
  // The first block shows at once; later rows wait for the view to ask (fetchMore), or come
  // now when the view asked before they were there.
  if (wanted_ && available_ > shown_) {
    wanted_ = false;
    fetchMore();
    return;
  }
  // Only the first kFetchBlock rows come in without a request: with 250 stored, rows 0 to 249 are
  // inserted; at 1500, rows 250 to 999 follow and the rest waits for fetchMore.
  if (shown_ < kFetchBlock && available_ > shown_) {
    const qint64 upTo = std::min<qint64>(available_, kFetchBlock);
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(upTo - 1));
    shown_ = upTo;
    endInsertRows();
  }
}

void TResultModel::SetComplete(bool complete) {
  complete_ = complete;
  if (store_ && complete) RowsArrived(store_->RowCount());
}

qint64 TResultModel::StoredRows() const { return store_ ? store_->RowCount() : 0; }

int TResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int TResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool TResultModel::canFetchMore(const QModelIndex& parent) const {
  // While rows are still coming the view may ask: the rows show when they arrive.
  return !parent.isValid() && store_ && (!complete_ || shown_ < std::max(available_, StoredRows()));
}

void TResultModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || !store_) return;
  available_ = std::max(available_, StoredRows());
  // Blocks grow with what is shown, so that a jump to the end of a long result takes a few
  // dozen steps, not thousands.
  const qint64 upTo = std::min<qint64>(available_, shown_ + std::max<qint64>(kFetchBlock, shown_ / 2));
  // Nothing new to show: the request is remembered while more rows may still arrive.
  if (upTo <= shown_) {
    wanted_ = !complete_;
    return;
  }
  beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(upTo - 1));
  shown_ = upTo;
  endInsertRows();
}

std::optional<std::string> TResultModel::StoredValue(int row, int column) const {
  if (!store_) return std::nullopt;
  std::string s;
  if (!store_->Cell(row, column, s)) return std::nullopt;
  return s;
}

std::optional<std::string> TResultModel::BaseValue(int row, int column) const {
  // Pending edits are skipped; only applied edits override the store.
  if (auto it = applied_.find({row, column}); it != applied_.end()) return it->second;
  return StoredValue(row, column);
}

std::optional<std::string> TResultModel::Value(int row, int column) const {
  auto key = std::make_pair(row, column);
  if (auto it = edits_.find(key); it != edits_.end()) return it->second;
  if (auto it = applied_.find(key); it != applied_.end()) return it->second;
  return StoredValue(row, column);
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !store_ || index.row() >= shown_ || index.column() >= columnCount()) return {};
  const int r = index.row(), c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      auto v = Value(r, c);
      // A NULL displays as NullText, while the edit role gets an invalid variant, so the editor
      // starts empty.
      if (!v) return role == Qt::DisplayRole ? QVariant(NullText) : QVariant();
      if (columns_[static_cast<size_t>(c)].Binary && role == Qt::DisplayRole) {
        // Bytes as hexadecimal digit pairs, the first 64 of them.
        const QByteArray bytes = QByteArray::fromRawData(v->data(), static_cast<qsizetype>(std::min<size_t>(v->size(), 64)));
        QString text = QStringLiteral("0x") + QString::fromLatin1(bytes.toHex()).toUpper();
        if (v->size() > 64) text += QStringLiteral("... (%1 bytes)").arg(v->size());
        return text;
      }
      return QString::fromUtf8(v->data(), static_cast<qsizetype>(v->size()));
    }
    case Qt::FontRole: {
      const bool edited = edits_.count({r, c}) != 0;
      // Untouched cells ask the store whether they are NULL; edited or applied cells check their
      // layered value. NULL gives italics, a pending edit gives bold.
      const bool null = !edited && !applied_.count({r, c}) ? store_->IsNull(r, c) : !Value(r, c).has_value();
      if (!edited && !null) return {};
      QFont f;
      f.setItalic(null);
      f.setBold(edited);
      return f;
    }
    case Qt::ForegroundRole: {
      // A NULL that is not a pending edit is drawn in the palette's disabled text colour.
      if (edits_.count({r, c}) == 0 && !Value(r, c)) return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    }
    case Qt::BackgroundRole:
      if (edits_.count({r, c})) return QGuiApplication::palette().brush(QPalette::Highlight).color().lighter(170);
      return {};
    case Qt::TextAlignmentRole: {
      switch (columns_[static_cast<size_t>(c)].DataType) {
        case TDacDataType::Integer: case TDacDataType::LargeInt: case TDacDataType::Float:
        case TDacDataType::Decimal:
          return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
          return {};
      }
    }
    case Qt::ToolTipRole:
      if (edits_.count({r, c})) return tr("Edited; not applied yet");
      return {};
    default:
      return {};
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::DisplayRole && section >= 0 && section < columnCount())
      return QString::fromStdString(columns_[static_cast<size_t>(section)].Name);
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  // Row numbers count from 1.
  if (role == Qt::DisplayRole) return QString::number(section + 1);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Binary values are shown as text the user can not type back: they stay as they are.
  if (editable_ && index.isValid() && !columns_[static_cast<size_t>(index.column())].Binary) f |= Qt::ItemIsEditable;
  return f;
}

bool TResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!editable_ || role != Qt::EditRole || !index.isValid() || index.row() >= shown_) return false;
  const auto key = std::make_pair(index.row(), index.column());
  std::optional<std::string> v;
  // A null QVariant becomes nullopt, which stands for SQL NULL.
  if (!value.isNull()) v = value.toString().toStdString();
  auto base = applied_.count(key) ? applied_[key] : StoredValue(index.row(), index.column());
  // An edit back to the base value (applied edit, else stored value) removes the pending mark
  // instead of keeping a no-op edit.
  if (v == base)
    edits_.erase(key);
  else
    edits_[key] = v;
  emit dataChanged(index, index);
  return true;
}

void TResultModel::SetEditable(bool editable) {
  editable_ = editable;
  // Switching editing off drops pending edits; applied edits stay.
  if (!editable) DropEdits();
}

void TResultModel::CommitEdits() {
  // Pending edits overwrite applied ones, then dataChanged repaints the cells without bold and
  // highlight.
  for (auto& [k, v] : edits_) applied_[k] = v;
  auto changed = std::move(edits_);
  edits_.clear();
  for (auto& [k, v] : changed) emit dataChanged(index(k.first, k.second), index(k.first, k.second));
}

void TResultModel::DropEdits() {
  // The map is emptied before the signals, so views that repaint read the cells without the
  // dropped edits.
  auto changed = std::move(edits_);
  edits_.clear();
  for (auto& [k, v] : changed) emit dataChanged(index(k.first, k.second), index(k.first, k.second));
}

}  // namespace veltrastor::ui
