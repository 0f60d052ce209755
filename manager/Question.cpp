// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/Question.h"

#include <QMessageBox>
#include <QPushButton>

namespace velmora {

// Shows a modal box with two buttons of its own, waits in exec() until it is answered, and
// compares the clicked button by pointer, so the result does not depend on the labels.
bool askUser(QWidget* parent, const QString& question, const QString& yes, const QString& no,
             bool yesIsDefault) {
    // NoButton keeps the standard buttons out; without a parent the title is empty.
    QMessageBox box(QMessageBox::Question, parent ? parent->window()->windowTitle() : QString(),
                    question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("question"));
    QPushButton* yesButton = box.addButton(yes, QMessageBox::YesRole);
    yesButton->setObjectName(QStringLiteral("yesButton"));
    QPushButton* noButton = box.addButton(no, QMessageBox::NoRole);
    noButton->setObjectName(QStringLiteral("noButton"));
    box.setDefaultButton(yesIsDefault ? yesButton : noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

} // namespace velmora
