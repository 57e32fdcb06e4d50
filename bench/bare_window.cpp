// The yardstick for the start-up benchmark: a bare Qt 6 program showing one 600 x 517
// window with one line of Chinese text, linked against Qt Widgets only.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(600, 517);
    (new QLabel(QStringLiteral("店铺电脑收银系统-辅助工具"), &window))->move(20, 20);
    window.show();
    return application.exec();
}
