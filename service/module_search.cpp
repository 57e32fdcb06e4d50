/*
 * Lists the module paths in search order: beside the executable, then the build-time install
 * folder when one is defined, then any folders added at run time.
 */
#include "module_search.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QStringList& extraDirectories() {
    // A function-local static, so the list exists from its first use.
    static QStringList directories;
    return directories;
}

} // namespace

void addModuleSearchDirectory(const QString& directory) {
    extraDirectories() << directory;
}

QStringList moduleCandidates(const QString& name) {
    QStringList directories{QCoreApplication::applicationDirPath()};
#ifdef PELMORA_MODULE_INSTALL_DIR
    directories << QStringLiteral(PELMORA_MODULE_INSTALL_DIR);
#endif
    directories << extraDirectories();
    QStringList candidates;
    for (const QString& directory : std::as_const(directories)) {
        // An empty directory entry gives no candidate.
        if (!directory.isEmpty())
            candidates << QDir(directory).filePath(name);
    }
    return candidates;
}
