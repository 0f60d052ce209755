// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Generates the Chinese lunar calendar table of the monitor and the month list its test checks
// against, from the npm package lunar-javascript (the published calendar for mainland China,
// Beijing time). Run at development time only; the two outputs are committed:
//
//   mkdir -p /tmp/lunar-gen && (cd /tmp/lunar-gen && npm install lunar-javascript)
//   node tools/gen_lunar_table.mjs [/tmp/lunar-gen]
//
// The argument is the folder whose node_modules holds lunar-javascript (default /tmp/lunar-gen).
// Never add node_modules or a package lock to the repository.
//
// Writes
//   core/LunarTable.inc    one packed 32-bit word per lunar year 1900..2100
//   core/tests/lunar_months.txt   every lunar month of those years: its first solar day,
//                                      number, leap flag and length
//
// Word layout (bit 0 is the least significant):
//   bits  0..12  length of the year's months in their order, the leap month in its place:
//                bit i set = the i-th month has 30 days, clear = 29 days
//   bits 13..16  the month that a leap month follows, 0 for none
//   bits 17..22  the day of lunar new year counted from 1 January of the solar year of the
//                same number (0 = 1 January)

import { writeFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const FIRST_YEAR = 1900;
const LAST_YEAR = 2100;

const moduleDir = resolve(process.argv[2] ?? '/tmp/lunar-gen');
const require = createRequire(join(moduleDir, 'package.json'));
const { Solar, LunarYear } = require('lunar-javascript');
const libVersion = require('lunar-javascript/package.json').version;

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function fail(message) {
    console.error(`gen_lunar_table: ${message}`);
    process.exit(1);
}

const pad = (n, width) => String(n).padStart(width, '0');
const ymd = (s) => `${pad(s.getYear(), 4)}-${pad(s.getMonth(), 2)}-${pad(s.getDay(), 2)}`;

const words = [];
const monthLines = [];
let nextYearStart = null;

for (let y = FIRST_YEAR; y <= LAST_YEAR; ++y) {
    const months = LunarYear.fromYear(y).getMonthsInYear();
    if (months.length !== 12 && months.length !== 13) {
        fail(`lunar year ${y} has ${months.length} months`);
    }
    let lengths = 0;
    let leap = 0;
    let expected = 1;
    months.forEach((m, i) => {
        const number = Math.abs(m.getMonth());
        if (m.isLeap()) {
            if (leap !== 0 || number !== expected - 1) {
                fail(`lunar year ${y}: unexpected leap month ${number}`);
            }
            leap = number;
        } else {
            if (number !== expected) {
                fail(`lunar year ${y}: month ${number} where ${expected} was expected`);
            }
            ++expected;
        }
        const days = m.getDayCount();
        if (days !== 29 && days !== 30) {
            fail(`lunar year ${y} month ${m.getMonth()} has ${days} days`);
        }
        if (days === 30) {
            lengths |= 1 << i;
        }
        const first = Solar.fromJulianDay(m.getFirstJulianDay());
        monthLines.push(
            `${y} ${pad(number, 2)} ${m.isLeap() ? 1 : 0} ${ymd(first)} ${days}`);
    });
    if (expected !== 13 || (months.length === 13) !== (leap !== 0)) {
        fail(`lunar year ${y}: months do not run 1 to 12`);
    }

    const firstJd = months[0].getFirstJulianDay();
    if (nextYearStart !== null && firstJd !== nextYearStart) {
        fail(`lunar year ${y} does not start the day after lunar year ${y - 1} ends`);
    }
    nextYearStart = months.reduce((jd, m) => jd + m.getDayCount(), firstJd);

    const newYear = Solar.fromJulianDay(firstJd);
    if (newYear.getYear() !== y) {
        fail(`lunar new year ${y} falls in solar year ${newYear.getYear()}`);
    }
    const offset = firstJd - Solar.fromYmd(y, 1, 1).getJulianDay();
    if (offset < 0 || offset > 63) {
        fail(`lunar new year ${y} is ${offset} days after 1 January`);
    }
    words.push((lengths | (leap << 13) | (offset << 17)) >>> 0);
}

// Dates every published calendar for mainland China agrees on; a library change that moves
// them is a fault of the source, not of this table.
const checks = [
    [2020, '2020-01-25'],
    [2023, '2023-01-22'],
    [2027, '2027-02-06'],
    [2033, '2033-01-31'],
];
for (const [y, date] of checks) {
    const line = monthLines.find((l) => l.startsWith(`${y} 01 0 `));
    if (!line || line.split(' ')[3] !== date) {
        fail(`lunar new year ${y} should be ${date}, the source says ${line}`);
    }
}

const hex = (w) => `0x${w.toString(16).padStart(8, '0')}`;
let table = '';
for (let i = 0; i < words.length; i += 5) {
    const row = words.slice(i, i + 5).map(hex).join(', ');
    const last = Math.min(i + 4, words.length - 1);
    const years = last > i ? `${FIRST_YEAR + i}-${FIRST_YEAR + last}` : `${FIRST_YEAR + i}`;
    table += `    ${row},${' '.repeat(62 - row.length)}// ${years}\n`;
}

const inc = `// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Generated by tools/gen_lunar_table.mjs from lunar-javascript ${libVersion}.
// Do not edit by hand: change the script and run it again.
//
// The Chinese lunar calendar as published for mainland China (Beijing time), one word per
// lunar year from ${FIRST_YEAR} to ${LAST_YEAR}:
//   bits  0..12  length of the year's months in their order, the leap month in its place
//                (bit set = 30 days, clear = 29 days)
//   bits 13..16  the month that a leap month follows, 0 for none
//   bits 17..22  day of lunar new year counted from 1 January of the same solar year (0 = 1 Jan)

// clang-format off
inline constexpr int kFirstLunarYear = ${FIRST_YEAR};
inline constexpr int kLastLunarYear = ${LAST_YEAR};
inline constexpr std::uint32_t kLunarYears[${words.length}] = {
${table}};
// clang-format on
`;

const months = `# Every month of the lunar years ${FIRST_YEAR} to ${LAST_YEAR}, generated by tools/gen_lunar_table.mjs
# from lunar-javascript ${libVersion}; do not edit by hand.
# lunar-year month leap(0/1) first-solar-day days
${monthLines.join('\n')}
`;

writeFileSync(join(repo, 'core/LunarTable.inc'), inc);
mkdirSync(join(repo, 'core/tests'), { recursive: true });
writeFileSync(join(repo, 'core/tests/lunar_months.txt'), months);
console.log(`gen_lunar_table: ${words.length} years, ${monthLines.length} months`);
