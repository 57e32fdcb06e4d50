#include "module_search.h"

#include <QLibrary>

QList<QFunctionPointer> loadModuleFunctions(const QStringList& candidates,
                                            const QList<const char*>& names) {
    for (const QString& candidate : candidates) {
        QLibrary module(candidate); // stays loaded: QLibrary unloads only when asked
        // Every symbol of the module and its libraries bound now, on the loading thread, not
        // one by one at its first call on the window's thread (the first request's time).
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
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
