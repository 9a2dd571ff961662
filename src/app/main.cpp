#include "proposal/proposalrules.h"
#include "proposal/startup.h"
#include "qtmessenger.h"
#include "qttranslations.h"
#include "tfrm_principal.h"
#include "widgets/focusstyle.h"

#include "catalogue/suppliercatalogue.h"
#include "data/displayformat.h"
#include "data/platformfs.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#ifdef PROPOSTAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// For the start-up benchmark alone (PROPOSTAS_READY_MARK set): once the window has been
// exposed and the event loop has come round to process what follows the exposure, and the
// start-up's files are written, print "ready" and leave at once, without the teardown, so that
// the outside clock stops where the supplier could start typing.
class ReadyMark final : public QObject
{
public:
    explicit ReadyMark(QWidget &window)
        : m_window(window)
    {
        // A platform without a window server exposes the window within show() itself.
        if (m_window.windowHandle()->isExposed())
            markWhenIdle();
        else
            m_window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_window.windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            markWhenIdle();
        }
        return false;
    }

private:
    void markWhenIdle()
    {
        QTimer::singleShot(0, this, [] {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        });
    }

    QWidget &m_window;
};

} // namespace

int main(int argc, char *argv[])
{
#ifdef PROPOSTAS_FONTCONFIG
    // Reading fontconfig's configuration and font cache takes a few milliseconds that Qt would
    // spend at the first text it lays out; done meanwhile, Qt finds the configuration loaded.
    std::thread fonts([] { FcInit(); });
#endif
    QApplication app(argc, argv);
    // Owned by the application from here on.
    QApplication::setStyle(new FocusStyle);
    QCoreApplication::setApplicationName(QStringLiteral("Propostas"));
    installQtTranslations(app);
    // What the supplier reads (the grid, the report, the CSV) is Brazilian whatever the
    // system's locale, and so is what the editors take.
    QLocale::setDefault(documentLocale());

    QtMessenger messenger;
    // The data files lie beside the executable, whatever the bytes of its folder's name.
    ProposalStore store(platformfs::applicationFolder());
    // The files are parsed while the window is built; its start-up then binds what was read.
    StartupPrefetch prefetch(store);
    prefetch.install(store);
    installProposalRules(store);
    // The supplier's own catalogue of prices, in the user's data folder (never the purchase's).
    SupplierCatalogue catalogue(CatalogueStore::defaultPath());
#ifdef PROPOSTAS_FONTCONFIG
    fonts.join();
#endif
    TFrm_Principal window(messenger, store);
    store.setPacketSource({});
    window.setCatalogue(catalogue);
    // What the start-up's reading and saving let go of goes back to the system before the
    // first paint asks for the window's own memory.
    platformfs::trimHeap();
    window.show();
    std::unique_ptr<ReadyMark> mark;
    if (qEnvironmentVariableIsSet("PROPOSTAS_READY_MARK"))
        mark = std::make_unique<ReadyMark>(window);
    return app.exec();
}
