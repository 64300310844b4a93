// The table model of a query result in a TResultStore: rows are shown as the runner's worker
// puts them into the store, a block at a time through canFetchMore/fetchMore, so the first
// rows show at once and a view that scrolls asks for more. The store keeps memory bounded
// (see ResultStore.h); the model holds only its edits. NULL shows as "(null)" in grey italics
// (NullText), distinct from an empty text; binary values show as hexadecimal digit pairs
// ("0x..", the first 64 bytes). The vertical header shows row numbers from 1.
//
// Edits (when SetEditable(true); binary columns stay read-only) wait in a cache: edited cells show in
// bold on a highlighted background until the grid applies them (PendingEdits) or drops them.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dac/DacConnection.h"
#include "dac/ResultStore.h"

namespace veltrastor::ui {

class TResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Rows shown at first and added by fetchMore (at least; later blocks are half the rows shown).
  static constexpr int kFetchBlock = 1000;
  static const QString NullText;  // "(null)"

  explicit TResultModel(QObject* parent = nullptr);

  // A new result (null: none): the model resets to no rows.
  void SetResult(std::shared_ptr<TResultStore> store, std::vector<TDacFieldDesc> columns);
  void Clear() { SetResult(nullptr, {}); }
  // The store has `total` rows now; the first block shows at once, the rest on fetchMore.
  void RowsArrived(qint64 total);
  // The store gets no more rows (the run is over).
  void SetComplete(bool complete);
  bool Complete() const { return complete_; }

  std::shared_ptr<TResultStore> Store() const { return store_; }
  const std::vector<TDacFieldDesc>& Columns() const { return columns_; }
  // Rows in the store (the model may show fewer until fetchMore).
  qint64 StoredRows() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent = {}) const override;
  void fetchMore(const QModelIndex& parent = {}) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The stored value of a cell (edits not applied); nullopt for NULL.
  std::optional<std::string> StoredValue(int row, int column) const;
  // The value the database holds as far as the model knows: an applied edit, else the stored
  // value (what an UPDATE's WHERE names).
  std::optional<std::string> BaseValue(int row, int column) const;
  // The value shown: an edit when there is one, else the stored value.
  std::optional<std::string> Value(int row, int column) const;

  // Editing: on when `editable`, else the cells are read-only.
  void SetEditable(bool editable);
  bool Editable() const { return editable_; }
  // Edits by (row, column): the new value, nullopt for NULL.
  using TEdits = std::map<std::pair<int, int>, std::optional<std::string>>;
  const TEdits& PendingEdits() const { return edits_; }
  bool HasPendingEdits() const { return !edits_.empty(); }
  // Every cell whose shown value differs from the store: applied and pending edits.
  TEdits ShownEdits() const {
    TEdits all = applied_;
    for (auto& [k, v] : edits_) all[k] = v;
    return all;
  }
  // After a successful apply: the edits become the shown values for good (kept as edits of
  // the store's rows, no longer marked); after a failed one they stay pending.
  void CommitEdits();
  void DropEdits();

 private:
  std::shared_ptr<TResultStore> store_;
  std::vector<TDacFieldDesc> columns_;
  qint64 shown_ = 0;
  qint64 available_ = 0;
  bool complete_ = true;
  bool wanted_ = false;  // the view asked for rows the store did not have yet
  bool editable_ = false;
  TEdits edits_;
  TEdits applied_;
};

}  // namespace veltrastor::ui
