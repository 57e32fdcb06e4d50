#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// CSV text that spreadsheet programs open with the Chinese intact: UTF-8 with a byte order
// mark, CRLF line ends, and a field quoted (its quotes doubled) when it holds a comma, a
// quote or a line break.
namespace CsvWriter {

QByteArray document(const QList<QStringList>& rows);

// A cell that a spreadsheet would take for a formula (=, +, -, @, tab, carriage return at
// its start) gets a leading apostrophe, so a name that came from the service cannot run
// as a formula on the clerk's machine.
QString neutralised(const QString& cell);

} // namespace CsvWriter
