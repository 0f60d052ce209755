// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace velmora {

// A file chooser for one existing file that reads Chinese whatever the locale: Qt's own dialog
// (the desktop's follows the process's locale, which is English or C on most machines), its
// list in details with the sizes ("3 字节", "2.9 KB"), types ("文件夹") and dates
// ("2026-12-19 21:28") in Chinese, and its columns wide enough for them (a type too long for its
// column is whole in its tooltip). Not shown yet; deleted with its parent.
QFileDialog* makeFileChooser(QWidget* parent, const QString& title, const QString& filter = {});

// The chooser shown modally: the file picked, or nothing when the user cancelled.
QString chooseFile(QWidget* parent, const QString& title, const QString& filter = {});

// A file's size as the chooser shows it: bytes below 1024, else KB, MB, GB or TB of 1024 each,
// with one decimal below 10.
QString fileSizeText(qint64 bytes);

} // namespace velmora
