#pragma once

#include "repeat_marks.h"
#include "submit_record.h"

#include <QAbstractTableModel>
#include <QTime>

#include <optional>
#include <vector>

// This run's judged submits, newest first: what the clerk has sent and how the shop took it.
// Held in memory only; it ends with the run.
class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Kind, Barcode, Name, Amount, Result, ColumnCount };

    struct Counts {
        int goodsAdded = 0;
        int counted = 0;
        int failed = 0;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void add(const SubmitRecord& record, QTime judgedAt);
    Counts counts() const { return counts_; }
    // The header and every row as the table shows them, for the CSV copy.
    QList<QStringList> table() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QTime judgedAt;
        SubmitRecord record;
        std::optional<QTime> repeatOf; // the earlier successful count of the same barcode
    };

    const Row& rowAt(int displayRow) const;
    static QString cellText(const Row& row, int column);

    std::vector<Row> rows_; // oldest first, so that adding one never moves the others
    RepeatMarks repeats_;
    Counts counts_;
};
