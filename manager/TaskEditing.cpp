#include "manager/TaskEditing.h"

#include "core/TaskFile.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velmora {

std::vector<TaskRecord> loadTasks(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    TaskFile file(path);
    if (!file.load())
        throw Error(file.lastError());
    return readTasks(file);
}

QString refusalText(const Refusal& refusal) {
    struct Rule {
        const char* pattern;
        const char16_t* text;
    };
    static const Rule rules[] = {
        {"is not in the future", u"时间已过，请选择将来的时间"},
        {"no such date", u"没有这一天"},
        {"at least 1 day", u"间隔至少 1 天"},
        {"1 to 24 hours", u"间隔须为 1 到 24 小时"},
        {"1 to 1440 minutes", u"间隔须为 1 到 1440 分钟"},
        {"no weekday given", u"请至少选择一天"},
        {"is no weekday", u"星期须为一到日"},
        {"day of the month must be", u"日期须为 1 到 31 日"},
        {"is no day of the year", u"一年中没有这一天"},
        {"lunar calendar covers", u"农历只能选 1900 到 2100 年"},
        {"lunar year", u"农历这一年没有这一天"},
        {"is no date", u"没有这一天"},
        {"days ahead must be", u"提前天数须为 0 到 365"},
        {"only a repeating task", u"只有重复的任务才有有效期"},
        {"ends before it starts", u"有效期的结束早于开始"},
        {"it ended at", u"有效期已经结束"},
        {"use continuous, once, silent", u"响铃方式无效"},
        {"is no file", u"铃声文件不存在"},
        {"nothing to open", u"请选择要打开的文件、程序或网址"},
        {"no such power action", u"没有这种电源操作"},
        {"countdown must be", u"倒计时须为 1 到 86400 秒"},
        {"would never occur", u"这个任务永远不会发生"},
        {"no time of day", u"请填写时间"},
        {"needs --born", u"请填写生日"},
        {"countdown ends once", u"倒计时只结束一次"},
    };
    for (const Rule& rule : rules)
        if (refusal.reason.contains(QLatin1String(rule.pattern)))
            return QString::fromUtf16(rule.text);
    return refusal.reason;
}

} // namespace velmora
