// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;

namespace velmora {

class RingtonePreview;

// A field that shows a hotkey and takes the next key combination pressed in it.
class ShortcutField : public QLineEdit {
    Q_OBJECT

public:
    explicit ShortcutField(QWidget* parent = nullptr);
    int code() const { return code_; }
    void setCode(int code);

signals:
    void captured();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int code_ = 0;
};

// The monitor's settings that the manager owns, written to Config.ini when the user applies
// them; the running monitor is told with "QzReSet" (and "QzReTabel" for the desktop widgets).
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(QString iniPath, QWidget* parent = nullptr);

    // Checks and writes every changed key; false with the reason shown when something is wrong
    // (nothing is written then).
    bool apply();
    QString errorText() const;
    // The bus methods of the notifications the last apply() posted.
    QStringList posted() const { return posted_; }

    // Whether a setting differs from what the file held when read or applied last.
    bool isModified() const { return values() != loaded_; }
    // Escape, the close box and "取消" ask before changes are thrown away.
    void reject() override;
    // Closes without asking (the manager has to close).
    void closeDiscarding();
    // Shows these values ("Section/Key" -> value as the file encodes it) without writing them.
    void setValues(const std::map<QString, QString>& values);
    // The values shown, kept in a file when the manager has to close (throws Error); read back
    // at the next start.
    void writeDraft(const QString& path) const;
    static std::optional<std::map<QString, QString>> readDraft(const QString& path);
    // Asks the user a yes/no question (a message box; tests replace it).
    void setConfirm(std::function<bool(const QString&)> confirm) { confirm_ = std::move(confirm); }

private:
    // The four pages, then the error line and the buttons below them.
    void buildGeneralPage(QTabWidget* tabs);
    void buildSpeakPage(QTabWidget* tabs);
    void buildHotkeyPage(QTabWidget* tabs);
    void buildWidgetsPage(QTabWidget* tabs);
    void buildButtons(QVBoxLayout* outer);
    void load();
    // Whether the hotkeys may be had: by the rule the command line keeps too, and not held by
    // another program; a refused one is marked and said.
    bool checkHotkeys();
    // Writes the values that differ from the ones loaded; tells which kind of change the
    // monitor is to hear of. False (said) when a value is refused or the file cannot be written.
    bool writeChanges(const std::map<QString, QString>& now, bool& reset, bool& tabel);
    void showValues(const std::function<QString(const char*, const char*)>& get);
    std::map<QString, QString> values() const; // "Section/Key" -> value as the file encodes it

    QString path_;
    std::function<bool(const QString&)> confirm_;
    bool discarding_ = false;
    std::map<QString, QString> loaded_;
    QStringList posted_;
    QSpinBox* volume_ = nullptr;
    QCheckBox* shake_ = nullptr;
    QSpinBox* closeAfter_ = nullptr;
    QCheckBox* hideTray_ = nullptr;
    QCheckBox* missWork_ = nullptr;
    QCheckBox* autoUpdate_ = nullptr;
    QCheckBox* wakeComputer_ = nullptr;
    QCheckBox* askBeforeQuit_ = nullptr;
    QCheckBox* ringUnmute_ = nullptr;
    QComboBox* way_ = nullptr;
    QComboBox* cycle_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    QCheckBox* hours_[24] = {};
    ShortcutField* trayKey_ = nullptr;
    ShortcutField* speakKey_ = nullptr;
    QCheckBox* tableClock_ = nullptr;
    QCheckBox* countDown_ = nullptr;
    QCheckBox* numClock_ = nullptr;
    QLabel* error_ = nullptr;
    RingtonePreview* preview_ = nullptr; // 试听 beside the volume
    QLabel* hotkeyNote_ = nullptr; // the running monitor's word on its hotkeys, when it has one
};

} // namespace velmora
