// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/schedule/RunWrites.h"

#include "core/IniFile.h"
#include "core/IniText.h"
#include "core/TaskFile.h"
#include "platform/Error.h"

namespace velmora {

// Gathers state changes and handled marks in two lists while rows fire, then turns each list into
// a single batched write. The commit takes both lists, updates the task file first and the log
// second, and returns failures as text instead of throwing. The last-run moment bypasses the
// lists: it is read and written directly in the log.
QString RunWrites::markKey(const QString& guid) {
    return ini::storableKey(guid);
}

bool RunWrites::handled(const DayRow& row) {
    if (row.GUID.isEmpty())
        return false;
    marks_.push_back({markKey(row.GUID), QStringLiteral("1")});
    return true;
}

namespace {
const QString RunSection = QStringLiteral("Monitor");
const QString RunKey = QStringLiteral("LastRun");
// Shared by reader and writer, so both must change together; fractions of a second are dropped.
const QString RunFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
} // namespace

std::optional<QDateTime> RunWrites::lastRan(const IniFile& log) {
    const QString text = log.readString(RunSection, RunKey, QString()).trimmed();
    const QDateTime moment = QDateTime::fromString(text, RunFormat);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

void RunWrites::recordRun(IniFile& log, const QDateTime& now) {
    log.writeString(RunSection, RunKey, now.toString(RunFormat));
}

QStringList RunWrites::commit(TaskFile& file, IniFile& log, const QDate& today) {
    QStringList errors;
    // Emptying both lists before writing means a failed batch is not retried by the next commit.
    const std::vector<TaskRef> retired = std::exchange(retired_, {});
    const QList<std::pair<QString, QString>> marks = std::exchange(marks_, {});
    if (!retired.empty()) {
        try {
            setTaskStates(file, retired, QStringLiteral("3"));
        } catch (const Error& error) {
            errors << QStringLiteral("已响过的一次性任务未能标记为已完成。") + error.text();
        }
    }
    if (!marks.isEmpty()) {
        try {
            // One section per day: 5 March 2026 gives 20260305.
            log.writeStrings(today.toString(QStringLiteral("yyyyMMdd")), marks);
        } catch (const Error& error) {
            errors << QStringLiteral("今天已处理的任务未能记入日志。") + error.text();
        }
    }
    return errors;
}

} // namespace velmora
