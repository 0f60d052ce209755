// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The INI text layer: any bytes are a file. A value that setValue() writes is found again, the
// one-pass reader and writer answer as the key-by-key ones do, and every other key keeps its value.
// Input: the text, then the section, the key and the value, separated by lines "%%".

#include "FuzzSupport.h"
#include "core/IniText.h"

#include <QLocale>

using namespace velmora;

namespace {

// A value that reads back as written: no blanks around it, no quotes around it, not too long.
bool readsBackAsWritten(const QString& value) {
    if (value.size() > ini::kMaxValueLength || value != value.trimmed())
        return false;
    return !(value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                                   (value.startsWith(u'\'') && value.endsWith(u'\''))));
}

QString show(const std::optional<QString>& value) {
    return value ? u'[' + *value + u']' : QStringLiteral("(none)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> input = fuzz::parts(fuzz::bytes(data, size), 4);
    const QByteArray& text = input[0];
    const QString section = QString::fromUtf8(input[1]);
    const QString key = QString::fromUtf8(input[2]);
    const QString value = QString::fromUtf8(input[3]);

    const std::optional<QString> found = ini::findValue(text, section, key);
    const ini::Sections sections(text);
    FUZZ_CHECK(sections.value(section, key) == found,
               show(sections.value(section, key)) + QStringLiteral(" / ") + show(found));
    ini::sectionValues(text, section);
    ini::parseInteger(value);
    ini::parseDate(value, QLocale(QLocale::Chinese, QLocale::China));
    ini::parseDate(value, QLocale::c());

    const std::optional<QByteArray> written = ini::setValue(text, section, key, value);
    const std::optional<QByteArray> batch = ini::withValues(text, {{section, key, value}});
    FUZZ_CHECK(written == batch, QString::fromUtf8(written.value_or("(none)")) +
                                     QStringLiteral("\n--\n") +
                                     QString::fromUtf8(batch.value_or("(none)")));
    if (written) {
        if (readsBackAsWritten(value))
            FUZZ_CHECK(ini::findValue(*written, section, key) == value,
                       show(ini::findValue(*written, section, key)));
        // The other keys of the section keep their values.
        const QHash<QByteArray, QString> was = ini::sectionValues(text, section);
        const QHash<QByteArray, QString> now = ini::sectionValues(*written, section);
        for (auto it = was.begin(); it != was.end(); ++it)
            if (it.key() != ini::foldedKey(key))
                FUZZ_CHECK(now.value(it.key()) == it.value(), QString::fromUtf8(it.key()));
    }

    // Any non-empty text is stored under a key that reads back, in a section that takes keys.
    if (!key.isEmpty() && ini::setValue(text, section, QStringLiteral("k"), QStringLiteral("1"))) {
        const QString storable = ini::storableKey(key);
        const std::optional<QByteArray> stored =
            ini::setValue(text, section, storable, QStringLiteral("1"));
        FUZZ_CHECK(stored && ini::findValue(*stored, section, storable) == QStringLiteral("1"),
                   storable);
    }
    return 0;
}
