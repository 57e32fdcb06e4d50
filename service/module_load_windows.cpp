#include "module_search.h"

#include <QDir>

#include <windows.h>

// The module and the libraries it needs come from its own folder (beside the program) and
// System32 only: never from the working directory or PATH, where a planted DLL could wait.
QList<QFunctionPointer> loadModuleFunctions(const QStringList& candidates,
                                            const QList<const char*>& names) {
    for (const QString& candidate : candidates) {
        const QString path = QDir::toNativeSeparators(candidate + QStringLiteral(".dll"));
        HMODULE module =
            LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr,
                           LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                               LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module)
            continue;
        QList<QFunctionPointer> functions;
        for (const char* name : names) {
            // Through void*: casting one function pointer type to another would warn.
            const auto address = reinterpret_cast<void*>(GetProcAddress(module, name));
            if (const auto function = reinterpret_cast<QFunctionPointer>(address))
                functions << function;
        }
        if (functions.size() == names.size())
            return functions; // stays loaded for the rest of the run
        FreeLibrary(module);
    }
    return {};
}
