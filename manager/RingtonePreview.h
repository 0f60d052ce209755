// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QChar>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QPushButton;
class QTimer;

namespace velmora {

class RingtoneChannel;

// A "试听" button: plays a ringtone (the built-in one when no file is named) at a volume, turns
// into "停止" while it plays and back once it ends, and says why when nobody can hear it (no
// output device, a muted output or one at zero volume) or the file does not play.
class RingtonePreview : public QObject {
public:
    // `tell` shows a note to the user (where the dialog says what is wrong); `letter` is the
    // button's mnemonic.
    RingtonePreview(QPushButton* button, QChar letter,
                    std::function<void(const QString& note)> tell);
    ~RingtonePreview() override;

    // What to play: a file, or the built-in ringtone when empty; the volume in percent.
    void setSource(std::function<QString()> file, std::function<int()> volumePercent);

    void toggle();
    // The volume was changed: a ringtone playing follows it.
    void volumeChanged();
    bool playing() const { return playing_; }

private:
    void stopped();

    QPushButton* button_;
    QString listenText_, stopText_;
    std::function<void(const QString&)> tell_;
    std::function<QString()> file_;
    std::function<int()> volume_;
    std::unique_ptr<RingtoneChannel> channel_;
    QTimer* watch_ = nullptr;
    bool playing_ = false;
};

} // namespace velmora
