/*
 * Builds the information dialog and fills it asynchronously. Each connected side's figures are
 * read through the worker; each side's finish writes its text into sides_[i] and counts pending_
 * down, and the last one calls Show, which fills the memo and emits filled. The geometry is
 * restored in the constructor and saved in done.
 */
#include "ui/tree/DBInfoDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBObjectCatalog.h"
#include "db/DBObjectFactory.h"
#include "platform/SettingsStore.h"
#include "ui/main/WindowGeometry.h"
#include "ui/tree/CatalogWorker.h"

namespace veltrastor::ui {

TDBInfoDlg::TDBInfoDlg(TDBObjectFactory* source, TDBObjectFactory* target, QWidget* parent)
    : QDialog(parent), worker_(new TCatalogWorker(this)) {
  setObjectName("DBInfoDlg");
  setWindowTitle("Database Information");

  // The dialog's commands at the foot, right-aligned and framed like a dialog's buttons.
  auto* bar = new QToolBar(this);
  bar->setObjectName("tbInfo");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  QAction* copy = bar->addAction("C&opy");
  copy->setObjectName("actCopy");
  copy->setShortcut(QKeySequence::Copy);
  QAction* close = bar->addAction("&Close");
  close->setObjectName("actClose");
  close->setShortcut(Qt::Key_Escape);
  for (QAction* a : {copy, close})
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
      button->setAutoRaise(false);
      // Each button's width is its size hint plus six average characters, so both captions sit in
      // dialog-sized buttons.
      button->setMinimumWidth(button->sizeHint().width() + 2 * fontMetrics().averageCharWidth() * 3);
    }
  // Close and Escape go through accept and therefore through done, where the geometry is saved.
  connect(close, &QAction::triggered, this, &QDialog::accept);
  connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(Text()); });

  auto* pages = new QTabWidget(this);
  pages->setObjectName("pgcInfo");
  memo_ = new QPlainTextEdit(pages);
  memo_->setObjectName("mmoInfo");
  memo_->setAccessibleName("Database information");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  pages->addTab(memo_, " Info");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(pages, 1);
  layout->addWidget(bar);

  resize(520, 380);
  try {
    RestoreWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Database Information: its saved position could not be read: ") + e.what());
  }

  TDBObjectFactory* factories[2] = {source, target};
  const char* titles[2] = {"[Source DB]", "[Target DB]"};
  for (int i = 0; i < 2; ++i) {
    TDBObjectFactory* f = factories[i];
    if (!f || !f->GetConnection().Connected()) continue;
    const std::string title = titles[i];
    const std::string kind = f->GetDBKind();
    // The version is read here, on the GUI thread, from the side's live connection; the read
    // itself runs over a copy.
    const std::string version = f->GetConnection().ServerVersion();
    auto info = std::make_shared<TDBInformation>();
    // With both sides connected, this counts up to 2, then drops to 1 and 0 as their reads end;
    // Show runs at 0.
    ++pending_;
    auto finish = [this, i, title, info, version](const std::string& error) {
      info->version = version;  // the side's own connection's text
      // A failed side still gets a block in its place, so the text keeps both headings.
      sides_[i] = error.empty() ? FormatDBInformation(title, *info)
                                : title + "\r\nThe figures cannot be read: " + error + "\r\n\r\n";
      if (--pending_ == 0) Show();
    };
    try {
      worker_->Start(f->GetConnection(), [info, kind](TDBDictionary& d) { *info = ReadDBInformation(kind, d, ""); },
                     finish);
    } catch (const std::exception& e) {
      // A connection that cannot be copied fails the side at once, through the same finish as a
      // failed read.
      finish(e.what());
    }
  }
  // With no connected side, no read was started, so the empty text is shown at once.
  if (pending_ == 0)
    Show();
  else
    memo_->setPlainText("Reading the database figures...");
}

TDBInfoDlg::~TDBInfoDlg() = default;

// Empty while reading, so Copy never takes a partial text.
QString TDBInfoDlg::Text() const { return Reading() ? QString() : QString::fromStdString(sides_[0] + sides_[1]); }

bool TDBInfoDlg::Reading() const { return pending_ > 0; }

void TDBInfoDlg::Show() {
  // The memo shows lines; the clipboard gets them with CR LF (Text).
  memo_->setPlainText(QString::fromStdString(sides_[0] + sides_[1]).replace("\r\n", "\n"));
  emit filled();
}

void TDBInfoDlg::done(int result) {
  try {
    SaveWindowGeometry(*this, TSettingsStore::Default());
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("Database Information: its position could not be saved: ") + e.what());
  }
  QDialog::done(result);
}

}  // namespace veltrastor::ui
