// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/StyleSheet.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPalette>

namespace velmora {
namespace {

// Fills the @...@ placeholders of a style sheet with colours worked out from a palette, and sets
// the built-in sheet on the whole application. The colours are pasted in as text, so a palette
// that changes later does not reach a sheet already set.
QColor blend(const QColor& front, const QColor& back, double share) {
    return QColor::fromRgbF(float(front.redF() * share + back.redF() * (1 - share)),
                            float(front.greenF() * share + back.greenF() * (1 - share)),
                            float(front.blueF() * share + back.blueF() * (1 - share)));
}

bool isDark(const QColor& background) {
    // A lightness of exactly 0.5 counts as light.
    return background.lightnessF() < 0.5;
}

} // namespace

QString styleSheetFor(const QString& sheet, const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const bool dark = isDark(window);
    // Half text, half button face: black on white gives #808080.
    const QColor disabled = blend(palette.color(QPalette::Active, QPalette::ButtonText),
                                  palette.color(QPalette::Active, QPalette::Button), 0.5);
    QString out = sheet;
    out.replace(QLatin1String("@disabled-text@"), disabled.name());
    out.replace(QLatin1String("@error-text@"), QLatin1String(dark ? "#ff8a80" : "#b71c1c"));
    out.replace(QLatin1String("@note-text@"), QLatin1String(dark ? "#ffb74d" : "#8a4500"));
    return out;
}

bool applyStyleSheet() {
    QFile file(StyleSheetResource);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Needs a living QApplication, for its palette as well as for setting the sheet.
    qApp->setStyleSheet(styleSheetFor(QString::fromUtf8(file.readAll()), QApplication::palette()));
    return true;
}

} // namespace velmora
