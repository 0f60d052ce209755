#include "core/UpdateInstall.h"
#include "platform/ProgramFolder.h"
#include "platform/QtTexts.h"
#include "platform/SingleInstance.h"
#include "updater/Unit1.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace velmora;
    using update::TForm1;

    // One updater at a time: a second one would share the staging folder.
    const SingleInstance guard(TForm1::Title);

    if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Update"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQtChineseTexts();

    // Updaters with different runtime folders meet at the program folder's lock: only one at a
    // time stages, installs or finishes a cut-short install there. A program that looks at the
    // folder at its start holds the lock for a moment only.
    const install::UpdaterLock folderLock(programFolder(), std::chrono::seconds(2));
    if (!guard.acquired() || !folderLock.acquired()) {
        TForm1::tellAnotherUpdaterRuns(app.arguments().mid(1));
        return 0;
    }

    TForm1 form(programFolder());
    form.FormCreate(app.arguments().mid(1));
    return app.exec();
}
