#include "connection_limit.h"

#include "connection.h"

bool ConnectionLimit::admit(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    open_.remove_if([](const std::weak_ptr<Connection>& open) { return open.expired(); });
    if (open_.size() >= cap_) {
        auto idle = open_.begin();
        for (; idle != open_.end(); ++idle)
            if (const auto open = idle->lock(); open && open->closeIfIdle())
                break;
        if (idle == open_.end())
            return false;
        open_.erase(idle);
    }
    open_.push_back(connection);
    return true;
}
