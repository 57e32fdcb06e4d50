/*
 * Copies embedded Qt resources out to files. findResource walks ":/resources", matching the type
 * folder and then the file name. ExtractResourceToFile writes the bytes it finds into a fresh
 * file. TlsRuntimeFiles records each completely written file by its absolute path, so
 * deleteWritten removes just those.
 */
#include "tls_runtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Program resources live under ":/resources/<type>/<name>".
QString findResource(const QString& resourceName, const QString& resourceType) {
    const QDir root(QStringLiteral(":/resources"));
    for (const QString& type : root.entryList(QDir::Dirs)) {
        // Names are compared case-insensitively, so the type "rcdata1" finds a folder "RCDATA1";
        // the first match wins.
        if (type.compare(resourceType, Qt::CaseInsensitive) != 0)
            continue;
        const QDir typeDir(root.filePath(type));
        for (const QString& name : typeDir.entryList(QDir::Files)) {
            if (name.compare(resourceName, Qt::CaseInsensitive) == 0)
                return typeDir.filePath(name);
        }
    }
    return {};
}

} // namespace

bool ExtractResourceToFile(const QString& resourceName, const QString& resourceType,
                           const QString& fileName) {
    const QString path = findResource(resourceName, resourceType);
    if (path.isEmpty())
        return false;
    QFile resource(path);
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    const QByteArray image = resource.readAll();
    QFile file(fileName);
    // Truncate makes an existing file start empty, so a shorter image leaves no old tail behind.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    const bool complete = file.write(image) == image.size();
    file.close();
    // Both the byte count and the state after close matter: a short write, or an error that
    // appears only when close flushes the data, gives false.
    return complete && file.error() == QFileDevice::NoError;
}

void TlsRuntimeFiles::writeAll() {
    write(QStringLiteral("sslDll1"), QStringLiteral("RCDATA1"), QStringLiteral("libeay32.dll"));
    write(QStringLiteral("sslDll2"), QStringLiteral("RCDATA2"), QStringLiteral("ssleay32.dll"));
}

void TlsRuntimeFiles::write(const QString& resourceName, const QString& resourceType,
                            const QString& fileName) {
    // The absolute path is fixed now: the working directory may change before the close.
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    if (ExtractResourceToFile(resourceName, resourceType, fileName))
        written_ << absolute;
}

void TlsRuntimeFiles::deleteWritten() {
    for (const QString& path : std::as_const(written_))
        QFile::remove(path);
    written_.clear();
}
