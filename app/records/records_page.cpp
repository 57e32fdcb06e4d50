/*
 * Shows the records model as a table with a summary of counts above it and an export button below.
 * The model exists from construction, so submits passed to record are kept even while the page has
 * never been shown; the widgets are built only at the first show. The summary is redrawn at every
 * row insert, and the export writes the model's table as CSV through a save dialog, replacing the
 * chosen file only when the whole write succeeds.
 */
#include "records_page.h"

#include "csv_writer.h"
#include "error_box.h"
#include "records_model.h"
#include "save_dialog.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Every row keeps this height; the rows cannot be resized.
constexpr int kRowHeight = 22;

QString suggestedPath() {
    // Without a documents folder the dialog would open wherever the tool was started.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    // The suggested name carries the day's date as eight digits, year first.
    return folder + QStringLiteral("/本次记录-%1.csv")
                        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

} // namespace

// Made here, not in build, so records sent before the page is first shown are not lost.
RecordsPage::RecordsPage(QWidget* parent) : QWidget(parent), model_(new RecordsModel(this)) {}

void RecordsPage::record(const SubmitRecord& submit) {
    model_->add(submit, QTime::currentTime());
}

void RecordsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // table_ stays null until build has run, so the page is built once only.
    if (!table_)
        build();
}

void RecordsPage::build() {
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("recordsSummary"));
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("recordsTable"));
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setTabKeyNavigation(false); // Ctrl+Tab belongs to the page control
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* columns = table_->horizontalHeader();
    columns->setHighlightSections(false);
    // These five widths add up to 458 pixels; the result column is left out, as it stretches over
    // whatever width remains.
    const std::pair<int, int> widths[] = {{RecordsModel::Time, 72},
                                          {RecordsModel::Kind, 44},
                                          {RecordsModel::Barcode, 136},
                                          {RecordsModel::Name, 150},
                                          {RecordsModel::Amount, 56}};
    for (const auto& [column, width] : widths)
        columns->resizeSection(column, width);
    columns->setStretchLastSection(true);

    auto* exportButton = new QPushButton(QStringLiteral("导出CSV"), this);
    exportButton->setObjectName(QStringLiteral("exportCsvButton"));
    exportNote_ = new QLabel(this);
    exportNote_->setObjectName(QStringLiteral("exportNote"));
    exportNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* footer = new QHBoxLayout;
    footer->addWidget(exportNote_, 1);
    footer->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addLayout(footer);

    // Made while the page shows, so each control has to be shown itself.
    for (QWidget* control :
         std::initializer_list<QWidget*>{summary_, table_, exportNote_, exportButton})
        control->show();
    // Rows added before build are covered by the showCounts call below; this connection covers
    // later ones.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &RecordsPage::showCounts);
    connectGuarded(exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });
    showCounts();
}

void RecordsPage::showCounts() {
    const RecordsModel::Counts counts = model_->counts();
    summary_->setText(QStringLiteral("入库 %1 条 · 盘点 %2 条 · 失败 %3 条")
                          .arg(counts.goodsAdded)
                          .arg(counts.counted)
                          .arg(counts.failed));
}

void RecordsPage::exportCsv() {
    const QString path = SaveDialog::fileName(this, QStringLiteral("导出CSV"), suggestedPath(),
                                              QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return; // the clerk cancelled
    // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed export
    // leaves any existing file as it was.
    QSaveFile file(path);
    // The steps run in order and stop at the first failure; a negative write result counts as a
    // failure, so commit is never reached.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(CsvWriter::document(model_->table())) >= 0 && file.commit();
    if (!saved)
        throw UserError(QStringLiteral("无法保存 %1：%2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Counts every row in the model, which is what the export wrote.
    exportNote_->setText(QStringLiteral("已导出 %1 条到 %2")
                             .arg(model_->rowCount())
                             .arg(QDir::toNativeSeparators(path)));
}
