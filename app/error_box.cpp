#include "error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

QString applicationTitle() {
    return QStringLiteral("Pelmora收银入库盘点");
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("errorBox"));
    // Qt's Chinese translation would call it 确定; the error box has always said OK.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}
