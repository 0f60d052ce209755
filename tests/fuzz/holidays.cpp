// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Holidays.txt: any text merges whole or is refused with a reason, and a merged calendar knows
// exactly the years it names on top of the built-in ones. The file is also read from a program
// folder as the programs read it.

#include "core/Holidays.h"

#include "FuzzSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzz::bytes(data, size);
    const HolidayCalendar builtIn = HolidayCalendar::builtIn();
    HolidayCalendar calendar = builtIn;
    const std::optional<QString> problem = calendar.merge(text, holidayFileName());
    if (problem) {
        FUZZ_CHECK(!problem->isEmpty(), QString());
        // Nothing of a text that does not read is merged.
        FUZZ_CHECK(calendar.lastKnownYear() == builtIn.lastKnownYear(), *problem);
    } else {
        for (int year = 1990; year <= calendar.lastKnownYear() + 1; ++year)
            for (int month = 1; month <= 12; ++month)
                calendar.isWorkday(QDate(year, month, 1));
    }

    const QString folder = fuzz::scratchFolder();
    fuzz::writeFile(folder + u'/' + holidayFileName(), text);
    const std::optional<QString> loaded = loadOfficialCalendar(folder);
    FUZZ_CHECK(loaded.has_value() == problem.has_value(), loaded.value_or(problem.value_or("")));
    setOfficialCalendar(std::make_shared<HolidayCalendar>(builtIn));
    return 0;
}
