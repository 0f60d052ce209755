// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace velmora {

// Puts failures of system calls, QProcess, the D-Bus and Qt's file classes into short Chinese
// texts. This errno table is the base: the bus and file functions take their errno reasons from
// it, and the look at a program that did not start uses it for a missing file and for a folder.
// The texts carry no full stop, so that a caller can build them into a sentence. Nothing is kept
// between calls, but errno and, for a failed start, the file system are read as they are at that
// moment.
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
    // On Linux ENOTSUP has the same number as EOPNOTSUPP, so it is covered here; a case of its own
    // would be a duplicate and not compile.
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
    // The name is null for a number the C library does not know, and then the number stands alone.
    // EPROTO, 71 on Linux, has no case above and gives "系统错误 EPROTO（错误码 71）".
    return name ? QStringLiteral("系统错误 %1（错误码 %2）").arg(QLatin1String(name)).arg(error)
                : QStringLiteral("系统错误（错误码 %1）").arg(error);
}

QString lastSystemErrorText() {
    // errno belongs to the calling thread and almost any library call may overwrite it, so nothing
    // else may run between the failing call and this one.
    return systemErrorText(errno);
}

namespace {

// The interpreter a script names on its first line ("#!/bin/sh -e" names /bin/sh), or nothing.
QString scriptInterpreter(const QString& path) {
    QFile file(path);
    // A program that may be run but not read ends here, and the caller treats it like a file that
    // is no script.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The limit keeps a binary file, which may have no line end for a long way, from being read in
    // whole.
    const QByteArray line = file.readLine(256);
    if (!line.startsWith("#!"))
        return {};
    // Trimming drops the line end and any space after "#!": "#! /bin/sh -e" becomes "/bin/sh -e",
    // and the cut at the first space leaves "/bin/sh".
    const QByteArray rest = line.mid(2).trimmed();
    const qsizetype end = rest.indexOf(' ');
    return QString::fromLocal8Bit(end < 0 ? rest : rest.left(end));
}

// Tests the likely reasons one after another and gives the first that holds. Each test relies on
// the ones before it, so their order matters. The answer describes the file as it is now, a little
// after the start failed.
QString whyNotStarted(const QString& program) {
    QString path = program;
    // A name without a slash is looked up in PATH; one with a slash is taken as a path, and a
    // relative one counts from this process's current folder.
    if (!program.contains(u'/')) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return QStringLiteral("找不到这个程序");
    }
    const QFileInfo info(path);
    if (!info.exists())
        return systemErrorText(ENOENT);
    // Must come before the test for execution: folders usually carry the execute permission too,
    // and would pass it.
    if (info.isDir())
        return systemErrorText(EISDIR);
    if (!info.isExecutable())
        return QStringLiteral("没有运行它的权限");
    const QString interpreter = scriptInterpreter(path);
    // An empty interpreter means no "#!" line or an unreadable file, so there is nothing to test.
    // For "#!/usr/bin/env python3" just /usr/bin/env is looked at: when python3 is missing, env
    // itself still starts, and that is not a failed start.
    if (!interpreter.isEmpty() && !QFileInfo(interpreter).isExecutable())
        return QStringLiteral("它的解释器 %1 不存在或不能运行")
            .arg(QDir::toNativeSeparators(interpreter));
    return QStringLiteral("系统无法运行它（文件格式不对或系统资源不足）");
}

} // namespace

QString processErrorText(QProcess::ProcessError error, const QString& program) {
    switch (error) {
    case QProcess::FailedToStart:
        return whyNotStarted(program);
    case QProcess::Crashed:
        return QStringLiteral("程序意外终止");
    case QProcess::Timedout:
        return QStringLiteral("等待程序超时");
    case QProcess::WriteError:
        return QStringLiteral("无法向程序写入数据");
    case QProcess::ReadError:
        return QStringLiteral("无法读取程序的输出");
    // There is no default, so that a compiler can warn when an enumerator has no case; the text
    // after the switch also serves values outside the enumeration.
    case QProcess::UnknownError:
        break;
    }
    return QStringLiteral("未知错误");
}

// Works in three steps: the error's type gives a general text, an errno symbol in the error's name
// may replace it with a more exact one, and the name is added at the end.
QString busErrorText(const QDBusError& error) {
    QString text;
    switch (error.type()) {
    case QDBusError::NoError:
        text = QStringLiteral("没有错误");
        break;
    case QDBusError::Failed:
        text = QStringLiteral("服务报告操作失败");
        break;
    case QDBusError::NoMemory:
        text = systemErrorText(ENOMEM);
        break;
    case QDBusError::ServiceUnknown:
        text = QStringLiteral("服务不存在或没有运行");
        break;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        text = QStringLiteral("服务没有及时回答");
        break;
    case QDBusError::BadAddress:
        text = QStringLiteral("总线地址无效");
        break;
    case QDBusError::NotSupported:
        text = QStringLiteral("服务不支持这个操作");
        break;
    case QDBusError::LimitsExceeded:
        text = QStringLiteral("超出了总线的限制");
        break;
    case QDBusError::AccessDenied:
        text = QStringLiteral("没有权限");
        break;
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
        text = QStringLiteral("无法连接到总线");
        break;
    case QDBusError::AddressInUse:
        text = QStringLiteral("地址已被占用");
        break;
    case QDBusError::Disconnected:
        text = QStringLiteral("与总线的连接已断开");
        break;
    case QDBusError::InvalidArgs:
    case QDBusError::InvalidSignature:
        text = QStringLiteral("参数无效");
        break;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownProperty:
        text = QStringLiteral("服务不提供这个功能");
        break;
    case QDBusError::PropertyReadOnly:
        text = QStringLiteral("这个属性是只读的");
        break;
    case QDBusError::InternalError:
        text = QStringLiteral("总线程序库内部出错");
        break;
    case QDBusError::InvalidService:
    case QDBusError::InvalidObjectPath:
    case QDBusError::InvalidInterface:
    case QDBusError::InvalidMember:
        text = QStringLiteral("名称无效");
        break;
    // An error name outside the set Qt knows arrives as Other. That includes the "System.Error."
    // names, whose text is replaced below when the symbol is found.
    case QDBusError::Other:
    default:
        text = QStringLiteral("服务报告了错误");
        break;
    }
    // systemd's services name an errno without a bus error of its own "System.Error.EBUSY".
    static const QString systemPrefix = QStringLiteral("System.Error.");
    if (error.name().startsWith(systemPrefix)) {
        const QByteArray symbol = error.name().mid(systemPrefix.size()).toLatin1();
        // The C library turns numbers into symbols but not symbols into numbers, so the numbers
        // are tried in turn. "System.Error.EBUSY" leaves "EBUSY", which matches at 16 on Linux and
        // gives "文件或设备正忙（System.Error.EBUSY）". A symbol that matches no number keeps the text
        // chosen by type.
        for (int number = 1; number < 256; ++number) {
            const char* name = ::strerrorname_np(number);
            // The numbering has gaps, for which the name is null.
            if (name && symbol == name) {
                text = systemErrorText(number);
                break;
            }
        }
    }
    // An error without a name, such as a default-made one, gets no empty brackets.
    if (!error.name().isEmpty())
        text += QStringLiteral("（%1）").arg(error.name());
    return text;
}

QString fileDeviceErrorText(QFileDevice::FileError error, const QString& fileName,
                            int systemError) {
    const QString file = QDir::toNativeSeparators(fileName);
    QString text;
    switch (error) {
    // Even NoError is worded as a failure: the result never tells of success, so call this only
    // after something went wrong.
    case QFileDevice::NoError:
    case QFileDevice::UnspecifiedError:
        text = QStringLiteral("处理 %1 时出错").arg(file);
        break;
    case QFileDevice::ReadError:
        text = QStringLiteral("读取 %1 时出错").arg(file);
        break;
    case QFileDevice::WriteError:
        text = QStringLiteral("写入 %1 时出错").arg(file);
        break;
    case QFileDevice::FatalError:
        text = QStringLiteral("访问 %1 时出现严重错误").arg(file);
        break;
    case QFileDevice::ResourceError:
        text = QStringLiteral("系统资源不足，无法写入 %1").arg(file);
        break;
    case QFileDevice::OpenError:
        text = QStringLiteral("无法打开 %1").arg(file);
        break;
    case QFileDevice::AbortError:
        text = QStringLiteral("对 %1 的操作被取消").arg(file);
        break;
    case QFileDevice::TimeOutError:
        text = QStringLiteral("访问 %1 超时").arg(file);
        break;
    case QFileDevice::RemoveError:
        text = QStringLiteral("无法删除 %1").arg(file);
        break;
    // QSaveFile writes to a temporary file and renames it over the target on commit, hence the
    // wording about replacing.
    case QFileDevice::RenameError:
        text = QStringLiteral("无法用新文件替换 %1").arg(file);
        break;
    case QFileDevice::PositionError:
        text = QStringLiteral("无法在 %1 中定位").arg(file);
        break;
    case QFileDevice::ResizeError:
        text = QStringLiteral("无法改变 %1 的大小").arg(file);
        break;
    case QFileDevice::PermissionsError:
        text = QStringLiteral("无法更改 %1 的权限").arg(file);
        break;
    case QFileDevice::CopyError:
        text = QStringLiteral("无法复制 %1").arg(file);
        break;
    }
    // Reached with an empty text when the value matches no case above.
    if (text.isEmpty())
        text = QStringLiteral("处理 %1 时出错").arg(file);
    // Without this test an errno of 0 would add "未知错误" to the sentence.
    if (systemError != 0)
        text += QStringLiteral("：") + systemErrorText(systemError);
    return text;
}

} // namespace velmora
