// The program's look under the desktop's light and dark palettes: the text of labels, buttons,
// fields and list cells stands out from what is behind it (contrast at least 4.5:1), as the
// windows draw it with the style sheet loaded.
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Undoes the sRGB gamma of one 0..255 component, giving linear light from 0 to 1. Very dark values
// lie on the straight part of the curve: 10 / 255 = 0.0392 is divided by 12.92, while 11 / 255 =
// 0.0431 already takes the power.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// The order of the two colours does not matter, since the lighter one goes on top. Equal colours
// give 1, and black on white gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background is the most frequent colour of the area; the text's colour is that of its
// pixel farthest from it (the stems of the glyphs are drawn in the full colour).
double textContrast(const QImage& area) {
    // The alpha bits are forced to opaque, so pixels that differ in transparency alone count as
    // one colour.
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    // Starting below zero lets the first colour in, whatever its count; between equal counts the
    // hash's order decides.
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // 1 is the contrast of a colour with itself, so an empty area or one without text yields 1 and
    // fails the 4.5 limit.
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, contrast(background, it.key()));
    return best;
}

// Setting a role without naming a group sets it for active, inactive and disabled widgets alike.
// Roles not named here keep the values of a default palette.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    return p;
}

TEST(ContrastTest, TextStandsOutUnderLightAndDarkPalettes) {
    // Palette and style sheet belong to the whole application, so both are kept here and put back
    // after the loop for later tests in this process.
    const QPalette saved = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    ASSERT_FALSE(sheet.isEmpty()) << "the program's style sheet is loaded";
    const std::pair<const char*, QPalette> palettes[] = {
        {"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QApplication::setPalette(palette);
        qApp->setStyleSheet(sheet); // the sheet's palette() colours are taken anew

        // The dialog is built inside the loop, so its widgets are created under the palette just
        // set and are gone before the next one.
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(QStringLiteral("提醒内容：该起床了"), &dialog);
        auto* button = new QPushButton(QStringLiteral("关闭窗口"), &dialog);
        auto* field = new QLineEdit(QStringLiteral("每天早上八点"), &dialog);
        auto* list = new QTreeWidget(&dialog);
        list->setHeaderLabels({QStringLiteral("标题"), QStringLiteral("时间")});
        auto* plain =
            new QTreeWidgetItem(list, {QStringLiteral("起床闹钟"), QStringLiteral("08:00")});
        auto* chosen = new QTreeWidgetItem(list, {QStringLiteral("开会"), QStringLiteral("09:30")});
        list->setCurrentItem(chosen);
        for (QWidget* w : std::initializer_list<QWidget*>{label, button, field, list})
            layout->addWidget(w);
        dialog.resize(320, 260);
        dialog.show();
        // Lets the layout and the pending show events take effect; the rectangles read below
        // depend on the final geometry.
        QApplication::processEvents();

        const QImage whole = dialog.grab().toImage();
        // Cuts a widget's rectangle out of the one picture of the dialog, so the text is judged
        // over whatever is really painted behind it.
        const auto at = [&](QWidget* w, QRect inside) {
            return whole.copy(QRect(w->mapTo(&dialog, inside.topLeft()), inside.size()));
        };
        struct Area {
            const char* what;
            QImage image;
        };
        // The insets keep frames out of the areas. textContrast() takes the strongest colour it
        // finds, so a dark border would otherwise pass for text.
        const Area areas[] = {
            {"label", at(label, label->rect())},
            {"button", at(button, button->rect().adjusted(3, 3, -3, -3))},
            {"field", at(field, field->rect().adjusted(3, 3, -3, -3))},
            {"header", at(list->header(), list->header()->rect().adjusted(1, 1, -1, -1))},
            {"cell", at(list->viewport(), list->visualItemRect(plain))},
            {"selected cell", at(list->viewport(), list->visualItemRect(chosen))},
        };
        for (const Area& area : areas) {
            SCOPED_TRACE(area.what);
            EXPECT_GE(textContrast(area.image), 4.5);
        }
    }
    QApplication::setPalette(saved);
    qApp->setStyleSheet(sheet);
}

} // namespace
