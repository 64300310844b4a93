/*
 * Builds the about dialog as one vertical stack. It holds the product name in a larger bold font,
 * the version, a purpose line, and clickable homepage and support links. Below them come a
 * read-only table of the libraries from ProgramLibraries with their licences, and a right-aligned
 * Close button. The table's height is set so every row shows without scrolling, and the dialog's
 * width follows the font's average character width.
 */
#include "ui/main/AboutBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Version.h"
#include "app/MainFormActions.h"

namespace veltrastor::ui {

namespace {
// The desktop program is built without QScintilla until the SQL window uses it.
#ifdef VELTRASTOR_WITH_QSCINTILLA
constexpr bool kWithQScintilla = true;
#else
// Set from the build define and passed to ProgramLibraries when the table is filled.
constexpr bool kWithQScintilla = false;
#endif
}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About Veltrastor");

  auto* product = new QLabel("Veltrastor", this);
  product->setObjectName("lblProduct");
  QFont big = product->font();
  // For example, a 9 pt font becomes 13.5 pt.
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  product->setFont(big);
  auto* version = new QLabel(QString("Version ") + VELTRASTOR_VERSION, this);
  version->setObjectName("lblVersion");
  auto* purpose = new QLabel("Copies DBF tables into MySQL and MariaDB databases.", this);
  purpose->setObjectName("lblPurpose");
  // Both values are HTML-escaped, and each placeholder appears twice, so the link text equals its
  // target.
  auto* links = new QLabel(QString("<a href=\"%1\">%1</a><br><a href=\"mailto:%2\">%2</a>")
                               .arg(QString(kHomepageUrl).toHtmlEscaped(), QString(kSupportEmail).toHtmlEscaped()),
                           this);
  links->setObjectName("lblLinks");
  links->setOpenExternalLinks(true);
  links->setTextInteractionFlags(Qt::TextBrowserInteraction);

  auto* librariesLabel = new QLabel("&Libraries used:", this);
  librariesLabel->setObjectName("lblLibraries");
  const auto libraries = ProgramLibraries(kWithQScintilla);
  auto* table = new QTableWidget(static_cast<int>(libraries.size()), 2, this);
  table->setObjectName("tblLibraries");
  table->setAccessibleName("Libraries used");
  table->setHorizontalHeaderLabels({"Library", "Licence"});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int i = 0; i < static_cast<int>(libraries.size()); ++i) {
    QString name = libraries[i].library;
    // The "Qt 6" entry gets the running Qt library's version from qVersion appended in
    // parentheses.
    if (name == "Qt 6") name += QString(" (%1)").arg(qVersion());
    table->setItem(i, 0, new QTableWidgetItem(name));
    table->setItem(i, 1, new QTableWidgetItem(libraries[i].licence));
  }
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setWordWrap(false);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed row height of one and a half line heights, e.g. 16 px gives 16 + 8 = 24 px.
  table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + fontMetrics().height() / 2);
  // Tall enough for every library without scrolling.
  table->setMinimumHeight(table->verticalHeader()->length() + table->horizontalHeader()->sizeHint().height() +
                          2 * table->frameWidth());
  // The "&Libraries" mnemonic moves focus to the table.
  librariesLabel->setBuddy(table);

  auto* close = new QPushButton("Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(product);
  layout->addWidget(version);
  layout->addWidget(purpose);
  layout->addWidget(links);
  layout->addSpacing(fontMetrics().height() / 2);
  layout->addWidget(librariesLabel);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  // 72 average characters wide, e.g. 7 px gives 504 px, at the layout's preferred height.
  resize(fontMetrics().averageCharWidth() * 72, sizeHint().height());
}

}  // namespace veltrastor::ui
