#pragma once

// What the benchmarks of commands on the real window share: the rest of a purchase as the
// entity hands it over (a questionnaire, so that the technical tab is there, a partner and a
// representative), the main window started over it, a wait until a widget has painted, and
// the anchors run beside each figure.

#include "app/tfrm_principal.h"
#include "benchpurchase.h"
#include "data/proposalstore.h"
#include "proposal/proposalrules.h"
#include "proposal/ui/itemgridpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace bench {

// A questionnaire of three options for each of the first 200 items (every other item's first
// option ticked, or none when `answered` is false), a partner and a representative, beside the
// item file already in the store's folder.
inline void writeOtherFiles(ProposalStore &store, int items, bool answered = true)
{
    Dataset &t = store.QTecnica;
    t.CreateDataSet();
    t.setLogChanges(false);
    for (int i = 0; i < std::min(items, 200); ++i) {
        for (int option = 1; option <= 3; ++option) {
            t.append();
            set(t, "LOTE", i / LotSize + 1);
            set(t, "ORDEM", i % LotSize + 1);
            set(t, "DESCITEM", QStringLiteral("Item %1").arg(i + 1));
            set(t, "GRUPO", 1);
            set(t, "DESCGRUPO", QStringLiteral("Qualidade"));
            set(t, "ITEMTECNICA", 1);
            set(t, "DESCITEMTECNICA", QStringLiteral("Garantia"));
            set(t, "PONTUACAO", option);
            set(t, "DESCPONTUACAO", QStringLiteral("Opção %1").arg(option));
            set(t, "PONTOS", 10 * (3 - option));
            set(t, "MARCADA",
                answered && option == 1 && i % 2 ? QStringLiteral("S") : QStringLiteral("N"));
            set(t, "NOMEENTIDADE", QStringLiteral("Prefeitura Municipal de Vale Sereno"));
            set(t, "NUMEROLICITACAO", QStringLiteral("23"));
            set(t, "CNPJ_CPF", QStringLiteral("11222333000181"));
            set(t, "TIPOPESSOA", QStringLiteral("J"));
            t.post();
        }
    }
    t.SaveToFile(store.path(DataFile::Tecnica));

    Dataset &q = store.QQuadro;
    q.CreateDataSet();
    q.setLogChanges(false);
    q.append();
    set(q, "SEQUENCIA", 1.0);
    set(q, "NOME", QStringLiteral("Carlos Eduardo Ferreira"));
    set(q, "TIPOPESSOA", QStringLiteral("F"));
    set(q, "CNPJ_CPF", QStringLiteral("52998224725"));
    q.post();
    q.SaveToFile(store.path(DataFile::QuadroSocio));

    Dataset &r = store.QRepresentante;
    r.CreateDataSet();
    r.setLogChanges(false);
    r.append();
    set(r, "SEQUENCIA", 1.0);
    set(r, "NOME", QStringLiteral("Carlos Eduardo Ferreira"));
    set(r, "CPF", QStringLiteral("52998224725"));
    r.post();
    r.SaveToFile(store.path(DataFile::Representante));
}

// The whole purchase of `items` items into `folder`.
inline void writeWindowPurchase(const QString &folder, int items, const ItemOptions &options)
{
    ProposalStore store(folder);
    writeItems(store, items, options);
    writeOtherFiles(store, items);
}

// Counts the paint events of a widget, or of every widget that `match` picks (watched
// application-wide, for a widget that does not exist yet).
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget *w)
        : m_widget(w)
    {
        if (w)
            w->installEventFilter(this);
    }
    explicit PaintWatch(std::function<bool(const QWidget &)> match)
        : m_match(std::move(match))
    {
        qApp->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (m_widget)
            ++paints;
        else if (auto *w = qobject_cast<QWidget *>(watched); w && m_match(*w))
            ++paints;
        return false;
    }

private:
    QWidget *m_widget = nullptr;
    std::function<bool(const QWidget &)> m_match;
};

// Runs the event loop until `watch` has seen a paint after `before` (false after 60 s).
inline bool waitPainted(const PaintWatch &watch, int before)
{
    QElapsedTimer limit;
    limit.start();
    while (watch.paints == before) {
        if (limit.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    // What the paint queued (the flush to the display among it).
    QCoreApplication::processEvents();
    return true;
}

// The main window over a folder, started as the program starts it and shown.
struct RealWindow
{
    PrintingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<TFrm_Principal> window;

    bool start(const QString &folder)
    {
        store = std::make_unique<ProposalStore>(folder);
        installProposalRules(*store);
        window = std::make_unique<TFrm_Principal>(messenger, *store);
        window->resize(1200, 900);
        window->show();
        QElapsedTimer limit;
        limit.start();
        while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
            if (limit.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(
                QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        // The items in view, as the supplier prices them (a questionnaire opens on its tab).
        if (auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("PageControl1")))
            tabs->setCurrentWidget(window->itemGridPage());
        QCoreApplication::processEvents();
        return messenger.messages == 0;
    }
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A whole process's time, in milliseconds (-1 when it fails).
inline double processMs(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

// dd's own figure for a synced copy of `from` ("..., 0.0123 s, ..."), in milliseconds, so
// that starting the process does not count.
inline double ddMs(const QString &from, const QString &to)
{
    QProcess dd;
    dd.start(QStringLiteral("dd"),
        { QStringLiteral("if=") + from, QStringLiteral("of=") + to, QStringLiteral("bs=1M"),
            QStringLiteral("conv=fdatasync") });
    dd.waitForFinished(-1);
    const QString report = QString::fromLocal8Bit(dd.readAllStandardError());
    static const QRegularExpression seconds(QStringLiteral(", ([0-9.,]+) s,"));
    const QRegularExpressionMatch m = seconds.match(report);
    if (dd.exitCode() != 0 || !m.hasMatch())
        return -1;
    return QString(m.captured(1)).replace(u',', u'.').toDouble() * 1000;
}

inline const char *verdict(bool ok)
{
    return ok ? "ok" : "MISSED";
}

} // namespace bench
