#pragma once

#include <QFont>

// Fonts by their Windows names first, then CJK faces found on Linux, so Chinese text
// never shows as boxes.
QFont fieldFont(int pixelSize);  // 微软雅黑
QFont windowFont(int pixelSize); // 宋体
QFont buttonFont(int pixelSize); // Tahoma
