/*
 * Tests the per-session records list at three levels: RecordsModel turning judged submits into
 * rows with result text and a repeat mark, CsvWriter producing a file that spreadsheets read back
 * cell for cell, and RecordsPage in the main window's third tab. The page tests drive the window
 * through the WindowTest fixture. They feed the page by emitting submitJudged on the form and
 * reach its widgets by object name. Each export is answered through SaveDialog::answerNext before
 * the export button is clicked, so no real dialog waits for input. The written file is read back
 * by a python3 csv reader rather than by the code under test.
 */
#include "fields/text_field.h"
#include "gui_helpers.h"
#include "main.h"
#include "records/csv_writer.h"
#include "records/records_model.h"
#include "records/records_page.h"
#include "records/save_dialog.h"
#include "window_fixture.h"

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ShopService::Outcome;

// Builds a stocktake submit of quantity "1" with no name, the shape every count in these tests
// takes; only the barcode and the outcome vary.
SubmitRecord count(const QString& barcode, Outcome outcome) {
    return {SubmitKind::Stocktake, barcode, {}, QStringLiteral("1"), outcome};
}

// Parses an HH:mm:ss string into a QTime; a string in any other shape gives an invalid time.
QTime at(const char* time) {
    return QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss"));
}

// Reads a CSV file back with Python's csv module, byte order mark and all.
QList<QStringList> readCsv(const QString& path) {
    // The interpreter is looked up on PATH, so the file's quoting is checked by a parser other
    // than CsvWriter.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        ADD_FAILURE() << "python3 is needed to read the CSV back";
    QProcess reader;
    // The script opens the file as utf-8-sig, which drops a leading byte order mark, and with
    // newline='' so line breaks inside quoted cells survive. strict=True makes bad quoting raise,
    // which gives a nonzero exit code. The rows are printed as one JSON array of string arrays.
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import csv, json, sys\n"
                                         "with open(sys.argv[1], newline='', encoding='utf-8-sig') "
                                         "as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, strict=True))))"),
                          path});
    // Waits up to 30 seconds; the exit code check then prints stderr, which holds Python's
    // traceback when the CSV fails to parse.
    reader.waitForFinished(30000);
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QList<QStringList> rows;
    // Each JSON row becomes a QStringList through QVariant; output that does not parse as JSON
    // gives an empty array and so no rows.
    for (const QJsonValue row : QJsonDocument::fromJson(reader.readAllStandardOutput()).array())
        rows << row.toVariant().toStringList();
    return rows;
}

// Returns the raw bytes so tests can see the byte order mark that readCsv strips; a file that
// cannot be opened records a failure and gives empty bytes.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Each step checks row 0, so the model puts the newest row first; the last check, on row 6, finds
// the first add at the bottom.
TEST(RecordsModelTest, ARepeatedCountIsMarkedWithTheEarlierSuccessfulTime) {
    RecordsModel model;
    // Each step pairs a submit and its time with the result text and tooltip the newest row must
    // show; an empty tooltip means no repeat mark.
    struct Step {
        const char* time;
        SubmitRecord submit;
        QString result;
        QString tooltip;
    };
    const QString goods = QStringLiteral("6901234567892");
    // The mark names the latest successful count of the barcode. At 09:00:05 the refused count
    // points to 09:00:02, not 09:00:01, because the success at 09:00:02 took its place.
    const Step steps[] = {
        {"09:00:01", count(goods, Outcome::Success), QStringLiteral("已提交"), {}},
        {"09:00:02", count(goods, Outcome::Success), QStringLiteral("已提交 · 重复"),
         QStringLiteral("此条码已于 09:00:01 盘点成功")},
        {"09:00:05", count(goods, Outcome::Refused), QStringLiteral("被拒绝 · 重复"),
         QStringLiteral("此条码已于 09:00:02 盘点成功")},
        // The failed count is no count: the mark still names the last successful one.
        {"09:00:09", count(goods, Outcome::Success), QStringLiteral("已提交 · 重复"),
         QStringLiteral("此条码已于 09:00:02 盘点成功")},
        // A barcode whose first count failed is counted once by its next success.
        {"09:01:00",
         count(QStringLiteral("42"), Outcome::NoAnswer),
         QStringLiteral("连接失败"),
         {}},
        {"09:01:10", count(QStringLiteral("42"), Outcome::Success), QStringLiteral("已提交"), {}},
        // Goods adds are no counts.
        {"09:02:00",
         {SubmitKind::GoodsAdd, goods, QStringLiteral("可乐"), QStringLiteral("2"),
          Outcome::Success},
         QStringLiteral("已提交"),
         {}},
    };
    for (const Step& step : steps) {
        model.add(step.submit, at(step.time));
        EXPECT_EQ(model.index(0, RecordsModel::Time).data().toString(), QLatin1String(step.time));
        EXPECT_EQ(model.index(0, RecordsModel::Result).data().toString(), step.result) << step.time;
        // The tooltip is checked on every column, so the repeat note shows wherever the pointer
        // rests on the row, and its absence is checked the same way.
        for (int column = 0; column < RecordsModel::ColumnCount; ++column)
            EXPECT_EQ(model.index(0, column).data(Qt::ToolTipRole).toString(), step.tooltip)
                << step.time << " column " << column;
    }
    // Seven steps give seven rows: repeats and failures are marked, never merged or dropped.
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.index(6, RecordsModel::Time).data().toString(), QStringLiteral("09:00:01"));
}

// One cell to write, a label naming the case, and the text a CSV reader must get back.
struct CsvCase {
    const char* what;
    QString cell;
    QString readBack;
};

TEST(CsvWriterTest, SpreadsheetsReadEveryCellBack) {
    // Cells starting with =, +, - or @ come back with a leading apostrophe, so spreadsheets show
    // them as text instead of working them out; an = further in, as in a=b, is left alone. Commas,
    // quotes and line breaks, CRLF included, must survive quoting unchanged.
    const CsvCase cases[] = {
        {"plain", QStringLiteral("6901234567892"), QStringLiteral("6901234567892")},
        {"comma", QStringLiteral("可乐,330ml"), QStringLiteral("可乐,330ml")},
        {"quote", QStringLiteral("12\" 比萨"), QStringLiteral("12\" 比萨")},
        {"line break", QStringLiteral("第一行\r\n第二行\n第三行"),
         QStringLiteral("第一行\r\n第二行\n第三行")},
        {"all three", QStringLiteral("\"a\",\nb"), QStringLiteral("\"a\",\nb")},
        {"empty", QString(), QString()},
        {"formula", QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("'=HYPERLINK(\"x\")")},
        {"plus", QStringLiteral("+1"), QStringLiteral("'+1")},
        {"minus", QStringLiteral("-1"), QStringLiteral("'-1")},
        {"at", QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {"formula later", QStringLiteral("a=b"), QStringLiteral("a=b")},
    };
    // A header row goes first. Each case adds its cell with its label in a second column, so a
    // failure can be traced to its case by the read-back label.
    QList<QStringList> rows = {{QStringLiteral("列"), QStringLiteral("说明")}};
    for (const CsvCase& c : cases)
        rows << QStringList{c.cell, QLatin1String(c.what)};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cells.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // CsvWriter::document returns the whole file as bytes; the test writes them itself, so only
    // the encoding is under test.
    file.write(CsvWriter::document(rows));
    file.close();

    const QByteArray bytes = fileBytes(path);
    // The file starts with the UTF-8 byte order mark, then the header cells joined by a bare comma
    // since neither needs quoting, then CRLF as the row end.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF列,说明\r\n"));
    const QList<QStringList> read = readCsv(path);
    // One row per case plus the header; a line break that escaped quoting would show up here as
    // extra rows.
    ASSERT_EQ(read.size(), qsizetype(std::size(cases)) + 1);
    EXPECT_EQ(read[0], rows[0]);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        EXPECT_EQ(read[i + 1], QStringList({cases[i].readBack, QLatin1String(cases[i].what)}))
            << cases[i].what;
}

// Fixture that reaches the records page as widget 2 of the window's PageControl1.
class RecordsPageTest : public WindowTest {
protected:
    RecordsPage* page = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        // qobject_cast gives null if tab 2 holds some other widget type, and the ASSERT stops the
        // test before page is used.
        page = qobject_cast<RecordsPage*>(form->PageControl1->widget(2));
        ASSERT_NE(page, nullptr);
    }
    // Clicks the middle of tab 2 on the tab bar, so the page is shown the way a user shows it, not
    // by setCurrentIndex.
    void clickRecordsTab() {
        QTabBar* tabs = form->PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    }
    // The summary label may not exist before the page is built, so a missing label reads as an
    // empty string.
    QString summary() const {
        const auto* label = page->findChild<QLabel*>(QStringLiteral("recordsSummary"));
        return label ? label->text() : QString();
    }
    QString exportNote() const {
        return page->findChild<QLabel*>(QStringLiteral("exportNote"))->text();
    }
    QPushButton* exportButton() const {
        return page->findChild<QPushButton*>(QStringLiteral("exportCsvButton"));
    }
};

TEST_F(RecordsPageTest, IsBuiltWhenFirstShownAndCountsWhatCameBefore) {
    EXPECT_EQ(form->PageControl1->count(), 3);
    EXPECT_EQ(form->PageControl1->tabText(2), QStringLiteral("本次记录"));
    // The page is built lazily: no QTableView exists until the tab is first shown.
    EXPECT_EQ(page->findChild<QTableView*>(), nullptr);

    emit form->submitJudged(count(QStringLiteral("1"), Outcome::Success));
    emit form->submitJudged(count(QStringLiteral("2"), Outcome::Refused));
    emit form->submitJudged({SubmitKind::GoodsAdd, QStringLiteral("3"), QStringLiteral("糖"),
                             QStringLiteral("5"), Outcome::Success});
    // The three submits above were emitted before the page existed, yet all three must appear once
    // it is built.
    clickRecordsTab();
    ASSERT_EQ(form->PageControl1->currentIndex(), 2);
    auto* table = page->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->model()->rowCount(), 3);
    // One goods add, one successful count and one refused count give one of each; a refused count
    // is counted as a failure.
    EXPECT_EQ(summary(), QStringLiteral("入库 1 条 · 盘点 1 条 · 失败 1 条"));
    EXPECT_EQ(exportButton()->text(), QStringLiteral("导出CSV"));

    // A submit that arrives after the page is built updates the summary at once: the no-answer
    // count brings failures to 2.
    emit form->submitJudged(count(QStringLiteral("4"), Outcome::NoAnswer));
    EXPECT_EQ(summary(), QStringLiteral("入库 1 条 · 盘点 1 条 · 失败 2 条"));
    // Rows with no ForegroundRole use the view's text colour. Row 0 is the newest submit, so the
    // rows run from the no-answer count back to the refused one.
    const QColor okColour = table->palette().color(QPalette::Text);
    const auto colourOf = [&](int row) {
        const QVariant colour = table->model()->index(row, 0).data(Qt::ForegroundRole);
        return colour.isValid() ? colour.value<QColor>() : okColour;
    };
    EXPECT_NE(colourOf(0), okColour); // no answer
    EXPECT_EQ(colourOf(1), okColour); // goods added
    EXPECT_NE(colourOf(2), okColour); // refused
    // Building and showing the page leaves the fixed window size unchanged.
    EXPECT_EQ(form->size(), QSize(600, 517));
}

TEST_F(RecordsPageTest, CtrlTabReachesThePageAndGoesOnFromIt) {
    form->PageControl1->setCurrentIndex(1);
    form->barcodeEdit2->setFocus();
    // Ctrl+Tab from the stocktake field moves on to tab 2, and from the records table it wraps
    // round to tab 0.
    QTest::keyClick(form->barcodeEdit2, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->PageControl1->currentIndex(), 2);
    auto* table = page->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
}

// Answers the next save dialog with a path, as a clerk would, and keeps the path it suggested.
void answerSaveDialog(const QString& path, QString* suggested) {
    // Sets a one-shot answer: the callback stores the offered path through suggested and returns
    // path as the clerk's choice. An empty path stands for a cancelled dialog.
    SaveDialog::answerNext([=](const QString& offered) {
        *suggested = offered;
        return path;
    });
}

TEST_F(RecordsPageTest, ExportSavesTheWholeListWhereTheClerkSays) {
    // The goods name holds a comma, quotes and a line break, so its cell must be quoted and
    // escaped to read back intact.
    emit form->submitJudged({SubmitKind::GoodsAdd, QStringLiteral("6901234567892"),
                             QStringLiteral("可口可乐, \"经典\"\n330ml"), QStringLiteral("2"),
                             Outcome::Success});
    emit form->submitJudged(count(QStringLiteral("6901234567892"), Outcome::Refused));
    clickRecordsTab();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("记录.csv"));
    QString suggested;
    answerSaveDialog(path, &suggested);
    QTest::mouseClick(exportButton(), Qt::LeftButton);

    // The suggested file name carries today's date as yyyyMMdd.
    EXPECT_EQ(QFileInfo(suggested).fileName(),
              QStringLiteral("本次记录-%1.csv")
                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    // The note gives the number of rows written and the chosen path.
    EXPECT_EQ(exportNote(), QStringLiteral("已导出 2 条到 ") + path);
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte order mark";
    const QList<QStringList> rows = readCsv(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringList({"时间", "类型", "条码", "名称", "数量", "结果"}));
    // Rows come out newest first, as in the table. The time column depends on the clock, so mid(1)
    // skips it and the loop below checks it. The count has no name and a quantity of 1, as set by
    // count().
    EXPECT_EQ(rows[1].mid(1), QStringList({"盘点", "6901234567892", "", "1", "被拒绝"}));
    EXPECT_EQ(rows[2].mid(1),
              QStringList({"入库", "6901234567892", "可口可乐, \"经典\"\n330ml", "2", "已提交"}));
    for (const QStringList& row : rows.mid(1))
        EXPECT_TRUE(QTime::fromString(row[0], QStringLiteral("HH:mm:ss")).isValid())
            << row[0].toStdString();
}

TEST_F(RecordsPageTest, AnExportThatCannotBeWrittenSaysSo) {
    clickRecordsTab();
    MessageBoxWatcher watcher;
    QString suggested;
    // No regular file can be created under /proc, so the write fails.
    answerSaveDialog(QStringLiteral("/proc/records.csv"), &suggested);
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    // The box may appear after the click returns, hence waitFor; its text starts with the path
    // that failed.
    EXPECT_TRUE(waitFor([&] { return !watcher.texts.isEmpty(); }));
    EXPECT_TRUE(watcher.texts.value(0).startsWith(QStringLiteral("无法保存 /proc/records.csv")))
        << watcher.texts.value(0).toStdString();
    // A failed export leaves the note empty.
    EXPECT_EQ(exportNote(), QString()); // no word of a saved file
}

TEST_F(RecordsPageTest, ACancelledExportSavesNothingAndSaysNothing) {
    clickRecordsTab();
    MessageBoxWatcher watcher;
    QString suggested;
    // An empty answer acts as a cancel. The dialog was still asked, as the nonempty suggestion
    // shows, but no note and no message box follow.
    answerSaveDialog(QString(), &suggested);
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    EXPECT_FALSE(suggested.isEmpty()); // the dialog was asked
    EXPECT_EQ(exportNote(), QString());
    EXPECT_TRUE(watcher.texts.isEmpty());
}

} // namespace
