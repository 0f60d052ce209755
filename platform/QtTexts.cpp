// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora {

bool installQtChineseTexts() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // What Qt writes in the user's language by itself (the calendar's names, the file types of
    // the file chooser) is Chinese too. The user's own formats stay the system's
    // (QLocale::system(), which the setting files follow).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Owned by the application, so that it lives as long as the texts are asked for.
    auto* translator = new QTranslator(app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace velmora
