// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace velmora {

// Gives Qt's own texts (the standard buttons of message boxes and dialogs, the file chooser) in
// Chinese, whatever the locale says: the programs speak Chinese only, and most machines run
// with an English or a C locale. Loads Qt's catalogue "qtbase_zh_CN" from Qt's translations
// folder into the running application. False when the catalogue is not there (Qt's English
// texts stay). Also makes Chinese the default locale, in which Qt names what it names itself
// (months, weekdays, file types); the user's formats stay the system's. Call once, after the
// application object is made.
bool installQtChineseTexts();

} // namespace velmora
