#pragma once

#include <QList>
#include <QStringList>

// Where the program looks for one of its modules (named without prefix or suffix, which
// QLibrary adds for the platform): beside the executable, and on Linux also in the folder
// the package installs them to. Nowhere else: a folder of the build tree, or any folder a
// user may create, could hold a planted module. Developer runs find the build's modules
// beside the executable, where the build puts them.
QStringList moduleCandidates(const QString& name);

// Test and benchmark programs run from other folders of the build; they name the folder of
// the build's modules here, before any module is looked for. The program never calls this.
void addModuleSearchDirectory(const QString& directory);

// Loads the first candidate that has every named function and returns their addresses in
// that order; nothing when none loads. The module stays loaded for the rest of the run.
QList<QFunctionPointer> loadModuleFunctions(const QStringList& candidates,
                                            const QList<const char*>& names);
