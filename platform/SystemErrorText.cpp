// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace velmora {

QString systemErrorText(int error) {
    switch (error) {
    case 0:
        return QStringLiteral("未知错误");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EINVAL:
        return QStringLiteral("参数无效");
    case EFBIG:
        return QStringLiteral("文件太大");
    case EEXIST:
        return QStringLiteral("同名的文件或文件夹已存在");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的");
    case ELOOP:
        return QStringLiteral("符号链接太多或成环");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case EBUSY:
        return QStringLiteral("文件或设备正忙");
    case ETXTBSY:
        return QStringLiteral("程序文件正在运行");
    case EXDEV:
        return QStringLiteral("不能在不同的文件系统之间移动");
    case EMLINK:
        return QStringLiteral("链接数太多");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用，请稍后再试");
    case EINTR:
        return QStringLiteral("操作被中断");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EBADF:
        return QStringLiteral("文件描述符无效");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    case EPIPE:
        return QStringLiteral("管道已断开");
    case EOVERFLOW:
    case ERANGE:
        return QStringLiteral("数值超出范围");
    case ENOLCK:
        return QStringLiteral("没有可用的文件锁");
    case ESTALE:
        return QStringLiteral("网络文件系统上的文件已失效");
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("系统不支持这个操作");
    case ETIMEDOUT:
        return QStringLiteral("操作超时");
    case ECONNREFUSED:
        return QStringLiteral("连接被拒绝");
    case ECONNRESET:
        return QStringLiteral("连接被对方重置");
    case ENETUNREACH:
        return QStringLiteral("网络不可达");
    case EHOSTUNREACH:
        return QStringLiteral("无法到达主机");
    case ESRCH:
        return QStringLiteral("进程不存在");
    case ECHILD:
        return QStringLiteral("没有子进程");
    case ENOEXEC:
        return QStringLiteral("不是可以运行的程序");
    case E2BIG:
        return QStringLiteral("参数太长");
    default:
        break;
    }
    // The symbol, never the C library's English sentence.
    const char* name = ::strerrorname_np(error);
    return name ? QStringLiteral("系统错误 %1（错误码 %2）").arg(QLatin1String(name)).arg(error)
                : QStringLiteral("系统错误（错误码 %1）").arg(error);
}

QString lastSystemErrorText() {
    return systemErrorText(errno);
}

} // namespace velmora
