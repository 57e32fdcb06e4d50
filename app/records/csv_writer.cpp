/*
 * Turns rows into CSV bytes: each cell is first neutralised, then quoted when needed; the row's
 * cells are joined by commas and the row ends with CRLF, all after a UTF-8 byte order mark.
 */
#include "csv_writer.h"

namespace CsvWriter {

namespace {

QString quoted(const QString& field) {
    const bool needsQuotes = field.contains(u',') || field.contains(u'"') ||
                             field.contains(u'\r') || field.contains(u'\n');
    if (!needsQuotes)
        return field;
    QString doubled = field;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

} // namespace

QString neutralised(const QString& cell) {
    // Neutralising before quoting puts the apostrophe inside any quotes: "=1,2" becomes "'=1,2"
    // and then "\"'=1,2\"".
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        return u'\'' + cell;
    return cell;
}

QByteArray document(const QList<QStringList>& rows) {
    QByteArray text("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& cell : row)
            fields << quoted(neutralised(cell));
        text += fields.join(u',').toUtf8() + "\r\n";
    }
    return text;
}

} // namespace CsvWriter
