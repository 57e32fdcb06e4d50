#include "module_loader.h"

#include <QThread>

ModuleLoader::ModuleLoader(QStringList candidates, QList<const char*> functionNames, SetUp setUp,
                           QObject* parent)
    : QObject(parent), candidates_(std::move(candidates)), names_(std::move(functionNames)),
      setUp_(std::move(setUp)) {}

ModuleLoader::~ModuleLoader() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void ModuleLoader::start() {
    if (started_)
        return;
    started_ = true;
    thread_ = QThread::create([this] {
        if (beforeLoading_)
            beforeLoading_();
        Functions functions = loadModuleFunctions(candidates_, names_);
        if (!functions.isEmpty() && setUp_ && !setUp_(functions))
            functions.clear();
        resolved_ = functions;
    });
    // Queued to this object's thread: by then the loading thread has done its work, and the
    // QThread object goes once it has fully ended.
    connect(thread_, &QThread::finished, this, [this] {
        thread_->deleteLater();
        thread_ = nullptr;
        functions_ = resolved_;
        emit finished(!functions_.isEmpty());
    });
    thread_->start(QThread::LowPriority);
}
