#pragma once

#include "module_search.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QThread;

// Loads one of the program's modules on a worker thread of its own and reports the end
// through finished(), so the window's thread never waits for a module. The network and the
// sounds each have one; a module is tried once a run, and a missing one stays missing.
class ModuleLoader : public QObject {
    Q_OBJECT
public:
    using Functions = QList<QFunctionPointer>;
    // Work that belongs on the loading thread once the functions are resolved (a library's
    // global set-up, say); false makes the module count as not loaded.
    using SetUp = std::function<bool(const Functions&)>;

    ModuleLoader(QStringList candidates, QList<const char*> functionNames, SetUp setUp = {},
                 QObject* parent = nullptr);
    // Waits for a load still running: only at the end of the program.
    ~ModuleLoader() override;

    // Starts the load; later calls do nothing.
    void start();
    bool hasStarted() const { return started_; }
    bool isLoading() const { return thread_ != nullptr; }
    // The resolved functions in the order named; empty until the load has ended, and after
    // a load that failed.
    const Functions& functions() const { return functions_; }

    // Runs on the loading thread before anything is loaded: lets a test hold the load back.
    void setBeforeLoading(std::function<void()> hook) { beforeLoading_ = std::move(hook); }

signals:
    void finished(bool loaded);

private:
    QStringList candidates_;
    QList<const char*> names_;
    SetUp setUp_;
    std::function<void()> beforeLoading_;
    bool started_ = false;
    QThread* thread_ = nullptr;
    Functions resolved_; // written by the loading thread, read once it has finished
    Functions functions_;
};
