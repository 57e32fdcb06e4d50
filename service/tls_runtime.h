#pragma once

#include <QString>
#include <QStringList>

// Writes the program's own resource of that type and name (both matched without regard
// to case) into fileName, created anew. Returns false on any failure (no such resource,
// file not creatable, short write) and never raises or shows anything; a file created but
// not completely written is left as it is.
bool ExtractResourceToFile(const QString& resourceName, const QString& resourceType,
                           const QString& fileName);

// The TLS runtime library files a build may carry for platforms without a system TLS
// library. Only files this run wrote completely are removed again, so a user's own file
// of the same name, or one another instance wrote, is never deleted.
class TlsRuntimeFiles {
public:
    // The two runtime files, written at the window's creation.
    void writeAll();
    // Writes one resource and remembers the file when it was written completely.
    void write(const QString& resourceName, const QString& resourceType, const QString& fileName);
    void deleteWritten();

private:
    QStringList written_;
};
