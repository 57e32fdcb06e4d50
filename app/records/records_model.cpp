/*
 * Keeps this run's judged submits in a vector, oldest first, and shows them newest first by
 * reading that vector backwards in rowAt. add asks RepeatMarks whether the submit repeats an
 * earlier one, tells the views that a row appeared at the top, and keeps three running counts.
 * data gives each cell's text, a tooltip naming the earlier time on repeats, and a red colour for
 * every submit that did not succeed; table gives the same texts, header first, for the CSV export.
 */
#include "records_model.h"

#include <QColor>

namespace {

// NoAnswer, and any value the switch does not name, show as a connection failure.
QString outcomeText(ShopService::Outcome outcome) {
    switch (outcome) {
    case ShopService::Outcome::Success:
        return QStringLiteral("已提交");
    case ShopService::Outcome::Refused:
        return QStringLiteral("被拒绝");
    case ShopService::Outcome::NoAnswer:
        break;
    }
    return QStringLiteral("连接失败");
}

QString timeText(QTime time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

void RecordsModel::add(const SubmitRecord& record, QTime judgedAt) {
    // Asked before the row is stored; a time it returns marks the new row as a repeat.
    const std::optional<QTime> repeatOf = repeats_.note(record, judgedAt);
    // The newest row shows at the top, at display row 0, though it is stored at the vector's end.
    beginInsertRows({}, 0, 0);
    rows_.push_back(Row{judgedAt, record, repeatOf});
    // Every submit that did not succeed counts as failed, whatever its kind; a successful one
    // counts by its kind.
    if (record.outcome != ShopService::Outcome::Success)
        ++counts_.failed;
    else if (record.kind == SubmitKind::GoodsAdd)
        ++counts_.goodsAdded;
    else
        ++counts_.counted;
    endInsertRows();
}

QList<QStringList> RecordsModel::table() const {
    QList<QStringList> lines;
    // One line more than the rows, for the header.
    lines.reserve(rowCount() + 1);
    QStringList header;
    for (int column = 0; column < ColumnCount; ++column)
        header << headerData(column, Qt::Horizontal).toString();
    lines << header;
    for (int displayRow = 0; displayRow < rowCount(); ++displayRow) {
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells << cellText(rowAt(displayRow), column);
        lines << cells;
    }
    return lines;
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const Row& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::ToolTipRole:
        if (row.repeatOf)
            return QStringLiteral("此条码已于 %1 盘点成功").arg(timeText(*row.repeatOf));
        return {};
    case Qt::ForegroundRole:
        if (row.record.outcome != ShopService::Outcome::Success)
            return QColor(0xC0, 0x1C, 0x00); // a failed submit must catch the eye
        return {};
    default:
        return {};
    }
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles = {QStringLiteral("时间"), QStringLiteral("类型"),
                                       QStringLiteral("条码"), QStringLiteral("名称"),
                                       QStringLiteral("数量"), QStringLiteral("结果")};
    // A section outside the six columns gives an empty title.
    return titles.value(section);
}

const RecordsModel::Row& RecordsModel::rowAt(int displayRow) const {
    // Reverses the order: with three rows, display row 0 reads rows_[2] and display row 2 reads
    // rows_[0].
    return rows_[rows_.size() - 1 - std::size_t(displayRow)];
}

QString RecordsModel::cellText(const Row& row, int column) {
    switch (column) {
    case Time:
        return timeText(row.judgedAt);
    case Kind:
        return row.record.kind == SubmitKind::GoodsAdd ? QStringLiteral("入库")
                                                       : QStringLiteral("盘点");
    case Barcode:
        return row.record.barcode;
    case Name:
        return row.record.name;
    case Amount:
        return row.record.amount;
    case Result:
        // A repeat keeps its outcome text and gets a repeat mark after it.
        return row.repeatOf ? outcomeText(row.record.outcome) + QStringLiteral(" · 重复")
                            : outcomeText(row.record.outcome);
    default:
        return {};
    }
}
