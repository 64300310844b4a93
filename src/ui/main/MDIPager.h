// The child windows of the main window as tabs: a tab bar above the multiple-document area.
// Opening a child adds a tab with its caption and shows the child maximised; closing a child
// (from its own close button, the Window menu or the tab bar's popup "Close") removes its tab
// and makes the tab before it active (the last tab when the first was closed); selecting a
// tab, also by right-clicking it, brings its child to front; the popup's "Rename" renames tab
// and child. The bar hides itself with no tabs. Also the Window menu's arranging actions.
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;

namespace veltrastor::ui {

class TMDIPager : public QWidget {
  Q_OBJECT
 public:
  explicit TMDIPager(QWidget* parent = nullptr);
  ~TMDIPager() override;

  // Makes a child with `create` and shows it as a new tab captioned `caption` (the child's
  // window title too). When `create` raises (or answers null) a "System Error" box tells
  // so and no tab is added; returns null then.
  QMdiSubWindow* OpenChild(const std::function<QWidget*()>& create, const QString& caption);
  // The same for a child made already (the pager takes it over).
  QMdiSubWindow* OpenChild(QWidget* child, const QString& caption);

  int Count() const;
  QString TabCaption(int index) const;
  int CurrentIndex() const;
  // The child widget of tab `index`, or null.
  QWidget* Child(int index) const;
  // Closes the child of tab `index`; false when it refused to close.
  bool CloseChild(int index);
  // Closes every child, the last first; false when one refused (the rest stay open).
  bool CloseAll();
  // Opens the rename dialog for tab `index` (not blocking; the dialog applies its result).
  void RenameTab(int index);

  QMdiArea* Area() const { return area_; }
  QTabBar* TabBar() const { return tabBar_; }

  // The Window menu's actions.
  void Arrange();
  void Cascade();
  void CloseActive();
  void MinimizeAll();
  void TileHorizontally();  // one above the other, each the full width
  void TileVertically();    // side by side, each the full height

 private:
  int IndexOfTag(quint64 tag) const;
  QMdiSubWindow* SubWindow(int index) const;
  void ChildGone(quint64 tag);
  void TabSelected(int index);
  void SubWindowActivated(QMdiSubWindow* window);
  void ShowTabPopup(const QPoint& pos);
  void Tile(bool horizontally);

  QTabBar* tabBar_;
  QMdiArea* area_;
  QMenu* popup_;
  std::map<quint64, QPointer<QMdiSubWindow>> windows_;
  quint64 nextTag_ = 1;
  quint64 popupTag_ = 0;
  bool syncing_ = false;
};

}  // namespace veltrastor::ui
