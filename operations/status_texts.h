#pragma once

#include "shop_service.h"

#include <QString>

// The status line's texts, one per outcome of an operation.
namespace StatusTexts {

inline QString connectionFailed() {
    return QStringLiteral("连接服务器失败，请检查网络后重试");
}
inline QString loginSucceeded() {
    return QStringLiteral("登录成功!");
}
inline QString loginFailed() {
    return QStringLiteral("登录失败!");
}
inline QString goodsSubmitted() {
    return QStringLiteral("已提交入库数据到服务器端");
}
inline QString goodsRefused() {
    return QStringLiteral("提交入库数据错误，请联系客服");
}
inline QString countSubmitted() {
    return QStringLiteral("已提交盘点数据到服务器端");
}
inline QString countRefused() {
    return QStringLiteral("提交盘点数据错误，请联系客服");
}

// The text for an outcome: the operation's own texts, or the connection failure.
inline QString forOutcome(ShopService::Outcome outcome, const QString& success,
                          const QString& refused) {
    switch (outcome) {
    case ShopService::Outcome::Success:
        return success;
    case ShopService::Outcome::Refused:
        return refused;
    case ShopService::Outcome::NoAnswer:
        break;
    }
    return connectionFailed();
}

} // namespace StatusTexts
