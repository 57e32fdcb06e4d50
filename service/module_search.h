#pragma once

#include <QList>
#include <QStringList>

// Where the program looks for one of its modules (named without prefix or suffix, which
// QLibrary adds for the platform): beside the executable, then the directory they are
// installed to, then where the build put them.
QStringList moduleCandidates(const QString& name);

// Loads the first candidate that has every named function and returns their addresses in
// that order; nothing when none loads. The module stays loaded for the rest of the run.
QList<QFunctionPointer> loadModuleFunctions(const QStringList& candidates,
                                            const QList<const char*>& names);
