/*
 * Keeps a QTabBar and a QMdiArea in step. Each child gets a tag from nextTag_, which is stored as
 * the tab's data, as the sub-window's "mdiTag" property and as the key of windows_, so tabs,
 * windows and map entries are matched by tag and never by position. Changes flow both ways:
 * selecting a tab activates its window (TabSelected), and activating a window selects its tab
 * (SubWindowActivated). syncing_ is set around the pager's own tab changes so those handlers do
 * not echo back. A window's destroyed signal, or CloseChild directly, runs ChildGone, which drops
 * the map entry and the tab and chooses the next current tab.
 */
#include "ui/main/MDIPager.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

#include "app/MainFormActions.h"
#include "ui/main/TabRenameDialog.h"

namespace veltrastor::ui {

// The bar starts hidden; OpenChild shows it and ChildGone hides it again when no tabs are left.
TMDIPager::TMDIPager(QWidget* parent) : QWidget(parent) {
  setObjectName("MDIPager");
  tabBar_ = new QTabBar(this);
  tabBar_->setObjectName("MDITabBar");
  tabBar_->setAccessibleName("Child windows");
  tabBar_->setExpanding(false);
  tabBar_->setDocumentMode(true);
  tabBar_->setContextMenuPolicy(Qt::CustomContextMenu);
  tabBar_->hide();
  area_ = new QMdiArea(this);
  area_->setObjectName("MDIArea");
  area_->setAccessibleName("Child window area");
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // The popup is built once; ShowTabPopup records which tab it is for in popupTag_.
  popup_ = new QMenu(this);
  popup_->setObjectName("MDIPagerPopup");
  QAction* close = popup_->addAction("Close");
  close->setObjectName("actTabClose");
  QAction* rename = popup_->addAction("Rename");
  rename->setObjectName("actTabRename");
  connect(close, &QAction::triggered, this, [this] {
    // Looked up by tag when the action fires; if the tab has gone since the popup opened, the
    // lookup gives -1 and nothing happens.
    const int i = IndexOfTag(popupTag_);
    if (i >= 0) CloseChild(i);
  });
  connect(rename, &QAction::triggered, this, [this] {
    const int i = IndexOfTag(popupTag_);
    if (i >= 0) RenameTab(i);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabBar_);
  layout->addWidget(area_, 1);

  connect(tabBar_, &QTabBar::currentChanged, this, &TMDIPager::TabSelected);
  connect(tabBar_, &QWidget::customContextMenuRequested, this, &TMDIPager::ShowTabPopup);
  connect(area_, &QMdiArea::subWindowActivated, this, &TMDIPager::SubWindowActivated);
}

TMDIPager::~TMDIPager() {
  // The children die with the area after this object has gone: they must not call back.
  for (QMdiSubWindow* window : area_->findChildren<QMdiSubWindow*>()) disconnect(window, nullptr, this, nullptr);
}

// The error box is opened with open() and deletes itself on close, so the caller gets null at once
// without waiting for the box.
QMdiSubWindow* TMDIPager::OpenChild(const std::function<QWidget*()>& create, const QString& caption) {
  QWidget* child = nullptr;
  std::string failure;
  try {
    child = create();
    if (!child) failure = "no window was made";
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  if (!child) {
    auto* box = new QMessageBox(QMessageBox::Critical, "System Error",
                                QString::fromStdString(ChildWindowFailedText(caption.toStdString(), failure)),
                                QMessageBox::Ok, this);
    box->setObjectName("SystemErrorBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return nullptr;
  }
  return OpenChild(child, caption);
}

QMdiSubWindow* TMDIPager::OpenChild(QWidget* child, const QString& caption) {
  // Tags start at 1 and are never reused, so a stale tag, or popupTag_'s initial 0, matches no
  // tab.
  const quint64 tag = nextTag_++;
  child->setWindowTitle(caption);
  // Both the child and its sub-window delete themselves when closed; the destroyed connection
  // below then removes the tab.
  child->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* window = area_->addSubWindow(child);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setProperty("mdiTag", tag);
  windows_[tag] = window;
  // Runs ChildGone for a window closed any way, including through its own close button; after
  // CloseChild has already run it, the second call finds no entry and no tab and returns.
  connect(window, &QObject::destroyed, this, [this, tag] { ChildGone(tag); });

  // syncing_ keeps TabSelected from reacting to the new tab; the window is activated explicitly
  // below.
  syncing_ = true;
  const int index = tabBar_->addTab(caption);
  tabBar_->setTabData(index, QVariant::fromValue(tag));
  tabBar_->setCurrentIndex(index);
  syncing_ = false;
  tabBar_->show();
  window->showMaximized();
  area_->setActiveSubWindow(window);
  return window;
}

int TMDIPager::Count() const { return tabBar_->count(); }

QString TMDIPager::TabCaption(int index) const { return tabBar_->tabText(index); }

int TMDIPager::CurrentIndex() const { return tabBar_->currentIndex(); }

QWidget* TMDIPager::Child(int index) const {
  QMdiSubWindow* w = SubWindow(index);
  return w ? w->widget() : nullptr;
}

bool TMDIPager::CloseChild(int index) {
  QMdiSubWindow* w = SubWindow(index);
  if (!w) return false;
  const quint64 tag = tabBar_->tabData(index).value<quint64>();
  // close() lets the child refuse; then the tab stays and false is returned.
  if (!w->close()) return false;
  // The window itself goes with the next turn of the event loop; its tab goes now.
  ChildGone(tag);
  return true;
}

bool TMDIPager::CloseAll() {
  // Goes from the last tab down, so removing a tab does not shift the indexes still to visit. It
  // stops at the first refusal, leaving that child and all before it open.
  for (int i = Count() - 1; i >= 0; --i)
    if (!CloseChild(i)) return false;
  return true;
}

void TMDIPager::RenameTab(int index) {
  if (index < 0 || index >= Count()) return;
  // The tag is taken now and looked up again on accept, because the tab may have moved or closed
  // while the dialog was open.
  const quint64 tag = tabBar_->tabData(index).value<quint64>();
  auto* dlg = new TTabRenameDlg(tabBar_->tabText(index), this);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  connect(dlg, &QDialog::accepted, this, [this, dlg, tag] {
    // RenamedTabCaption can give no value, and then nothing is renamed.
    const auto name = RenamedTabCaption(dlg->NewName().toStdString());
    const int i = IndexOfTag(tag);
    if (!name || i < 0) return;
    const QString text = QString::fromStdString(*name);
    tabBar_->setTabText(i, text);
    if (QWidget* child = Child(i)) child->setWindowTitle(text);
  });
  dlg->open();
}

// Linear search over the tabs; the result is -1 when no tab has the tag.
int TMDIPager::IndexOfTag(quint64 tag) const {
  for (int i = 0; i < tabBar_->count(); ++i)
    if (tabBar_->tabData(i).value<quint64>() == tag) return i;
  return -1;
}

// Null for an index out of range, for a tag with no map entry, or for a window already deleted,
// since the QPointer is then null.
QMdiSubWindow* TMDIPager::SubWindow(int index) const {
  if (index < 0 || index >= tabBar_->count()) return nullptr;
  auto it = windows_.find(tabBar_->tabData(index).value<quint64>());
  return it == windows_.end() ? nullptr : it->second.data();
}

// Can be called twice for one tag; the second call finds neither an entry nor a tab.
void TMDIPager::ChildGone(quint64 tag) {
  windows_.erase(tag);
  const int index = IndexOfTag(tag);
  if (index < 0) return;
  syncing_ = true;
  tabBar_->removeTab(index);
  syncing_ = false;
  if (tabBar_->count() == 0) {
    tabBar_->hide();
    return;
  }
  // The tab before the closed one, or the last one when the first was closed.
  const int next = index > 0 ? index - 1 : tabBar_->count() - 1;
  // With tabs A B C, closing B (index 1) selects A (0); closing A (index 0) leaves B C and selects
  // C (count 2 minus 1).
  syncing_ = true;
  tabBar_->setCurrentIndex(next);
  syncing_ = false;
  // The tab change was muted, so the matching window is activated here.
  if (QMdiSubWindow* w = SubWindow(next)) area_->setActiveSubWindow(w);
}

void TMDIPager::TabSelected(int index) {
  if (syncing_) return;
  if (QMdiSubWindow* w = SubWindow(index)) area_->setActiveSubWindow(w);
}

void TMDIPager::SubWindowActivated(QMdiSubWindow* window) {
  // Null comes when the area has no active window, and then there is nothing to select.
  if (syncing_ || !window) return;
  const int index = IndexOfTag(window->property("mdiTag").value<quint64>());
  // A window with no tab, or one whose tab is already current, is left alone.
  if (index < 0 || index == tabBar_->currentIndex()) return;
  syncing_ = true;
  tabBar_->setCurrentIndex(index);
  syncing_ = false;
}

void TMDIPager::ShowTabPopup(const QPoint& pos) {
  const int index = tabBar_->tabAt(pos);
  if (index < 0) return;
  // syncing_ is off here, so TabSelected also brings the right-clicked child to the front.
  tabBar_->setCurrentIndex(index);  // right-clicking a tab selects it
  popupTag_ = tabBar_->tabData(index).value<quint64>();
  popup_->popup(tabBar_->mapToGlobal(pos));
}

void TMDIPager::Arrange() { area_->tileSubWindows(); }

void TMDIPager::Cascade() { area_->cascadeSubWindows(); }

// A window that has a tab is closed through CloseChild, so its tab goes at once; any other
// sub-window is just closed.
void TMDIPager::CloseActive() {
  QMdiSubWindow* active = area_->activeSubWindow();
  if (!active) return;
  const int index = IndexOfTag(active->property("mdiTag").value<quint64>());
  if (index >= 0)
    CloseChild(index);
  else
    active->close();
}

void TMDIPager::MinimizeAll() {
  for (QMdiSubWindow* w : area_->subWindowList()) w->showMinimized();
}

void TMDIPager::TileHorizontally() { Tile(true); }

void TMDIPager::TileVertically() { Tile(false); }

// Minimised windows keep their place and the rest share the viewport evenly. For three windows in
// 700 pixels tiled horizontally, the bands start at 0, 233 and 466 and are 233, 233 and 234 high.
// Integer division spreads the rounding, and the last band ends exactly at the bottom.
void TMDIPager::Tile(bool horizontally) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : area_->subWindowList())
    if (!w->isMinimized()) windows.push_back(w);
  if (windows.isEmpty()) return;
  const QRect r = area_->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    // Restored to normal first, so the new geometry applies to a normal window rather than a
    // maximised one.
    w->showNormal();
    if (horizontally) {
      const int top = r.height() * i / n, bottom = r.height() * (i + 1) / n;
      w->setGeometry(0, top, r.width(), bottom - top);
    } else {
      const int left = r.width() * i / n, right = r.width() * (i + 1) / n;
      w->setGeometry(left, 0, right - left, r.height());
    }
  }
}

}  // namespace veltrastor::ui
