#pragma once

#include <QLocale>
#include <QString>

#include <clocale>
#include <cstring>
#include <string>

// The regions a number must read and write the same in: the C locale, and three with a
// decimal comma (ru_RU and fr_FR also group with a space).
inline constexpr const char* kTestRegions[] = {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"};

// Puts the C library and Qt into one region for a scope, as the application object does
// from LC_ALL at start, and puts both back afterwards.
class RegionScope {
public:
    explicit RegionScope(const char* name)
        : previousC_(std::setlocale(LC_ALL, nullptr)), previousQt_(QLocale()) {
        applied_ = std::setlocale(LC_ALL, name) != nullptr;
        // The Windows C library knows no ".UTF-8" regions; without the code set it picks its
        // own, with the same decimal separator.
        if (!applied_) {
            const std::string withoutCodeSet(name, std::strcspn(name, "."));
            applied_ = std::setlocale(LC_ALL, withoutCodeSet.c_str()) != nullptr;
        }
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~RegionScope() {
        std::setlocale(LC_ALL, previousC_.c_str());
        QLocale::setDefault(previousQt_);
    }
    RegionScope(const RegionScope&) = delete;
    RegionScope& operator=(const RegionScope&) = delete;

    // False when the system lacks the locale (scripts/setup generates it).
    bool applied() const { return applied_; }

    // A text written with "." as the decimal separator, in this region's separator.
    static QString regional(const char* pointText) {
        return QString::fromLatin1(pointText).replace(u'.', QLocale().decimalPoint());
    }

private:
    std::string previousC_;
    QLocale previousQt_;
    bool applied_ = false;
};
