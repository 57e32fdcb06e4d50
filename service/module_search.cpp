#include "module_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

QStringList moduleCandidates(const QString& name) {
    QStringList candidates;
    for (const QString& directory :
         {QCoreApplication::applicationDirPath(), QStringLiteral(PELMORA_MODULE_INSTALL_DIR),
          QStringLiteral(PELMORA_MODULE_BUILD_DIR)}) {
        if (!directory.isEmpty())
            candidates << QDir(directory).filePath(name);
    }
    return candidates;
}

QList<QFunctionPointer> loadModuleFunctions(const QStringList& candidates,
                                            const QList<const char*>& names) {
    for (const QString& candidate : candidates) {
        QLibrary module(candidate); // stays loaded: QLibrary unloads only when asked
        if (!module.load())
            continue;
        QList<QFunctionPointer> functions;
        for (const char* name : names) {
            if (const QFunctionPointer function = module.resolve(name))
                functions << function;
        }
        if (functions.size() == names.size())
            return functions;
    }
    return {};
}
