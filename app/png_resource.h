#pragma once

#include <QPixmap>
#include <QString>

// One of the program's PNG pictures. Read as PNG outright: left to guess the format, Qt
// first loads every image format plugin it has (and their libraries) to ask each of them,
// which costs the start-up several milliseconds.
QPixmap pngResource(const QString& path);
