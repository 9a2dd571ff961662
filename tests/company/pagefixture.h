#pragma once

// A company page in a window of its own over a folder that holds only its data file (no item
// file, so the start-up never runs the page's state steps), started as the program starts.

#include "company/pagebuild.h"
#include "data/datasettablemodel.h"
#include "data/proposalstore.h"
#include "packetfixture.h"
#include "recordingmessenger.h"
#include "storestartup.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace fixture {

// Every live row of a data file as field name -> text (null: empty), in the file's order.
using FileRow = QMap<QByteArray, QString>;

inline QList<FileRow> fileRows(const QByteArray &bytes)
{
    const Packet p = readPacket(bytes);
    QList<FileRow> rows;
    for (int i = 0; i < liveCount(p); ++i) {
        FileRow row;
        for (const auto &f : p.fields)
            row[QByteArray::fromStdString(f.name)] = liveText(p, i, f.name);
        rows << row;
    }
    return rows;
}

inline QString accessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

template <class Page>
struct PageFixture
{
    DataFolder dir;
    RecordingMessenger messenger;
    std::unique_ptr<ProposalStore> store;
    std::unique_ptr<QWidget> window;
    Page *page = nullptr;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    QString fileName;

    // build: when the page builds its widgets. beforeShow: what happens to the store between
    // the start-up and the page's first show.
    bool start(const QString &name, const QByteArray &bytes, PageBuild build = PageBuild::Now,
        const std::function<void(ProposalStore &)> &beforeShow = {})
    {
        fileName = name;
        if (!dir.write(name, bytes))
            return false;
        store = std::make_unique<ProposalStore>(dir.path());
        window = std::make_unique<QWidget>();
        window->resize(900, 420);
        auto *layout = new QVBoxLayout(window.get());
        page = new Page(*store, messenger, build);
        layout->addWidget(page);
        // The list's model is checked through every step of every test.
        auto testModel = [this] {
            modelTester = std::make_unique<QAbstractItemModelTester>(
                page->listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        };
        if (build == PageBuild::Now)
            testModel();
        const StartupResult started = startUp(*store);
        if (!started.commercialError.isEmpty())
            return false;
        startupErrors = started.blockErrors;
        // As the window does; a page whose file loaded is never asked anything else, so its
        // states must follow the start-up by themselves.
        const DataFile file = name == dataFileName(DataFile::QuadroSocio) ? DataFile::QuadroSocio
                                                                          : DataFile::Representante;
        if (!store->writable(file))
            page->setEditable(false);
        if (beforeShow)
            beforeShow(*store);
        window->show();
        // A page built later is checked from its build on.
        if (!modelTester) {
            if (page->isBuilt())
                testModel();
            else
                QObject::connect(page, &Page::built, window.get(), testModel);
        }
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowExposed(window.get())
            && QTest::qWaitForWindowActive(window.get());
    }
    QStringList startupErrors;

    template <class T = QWidget>
    T *child(const char *name) const
    {
        T *w = page->template findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }
    QList<FileRow> saved() const { return fileRows(dir.read(fileName)); }

    void click(const char *button) const
    {
        auto *b = child<QAbstractButton>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Clicks into a line edit, selects what it holds and types over it, leaving the focus in
    // it (nothing is written before the focus leaves).
    void type(const char *editor, const QString &text) const
    {
        auto *e = child<QLineEdit>(editor);
        QVERIFY(e);
        QTest::mouseClick(e, Qt::LeftButton);
        QTRY_VERIFY(e->hasFocus());
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        keyClicks(e, text);
    }
    // Types text as keys; characters beyond ASCII come as keys with that text.
    static void keyClicks(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(w, char(c.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), {});
                QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), {});
            }
        }
    }
    // The next widget that Tab reaches from `w`.
    static QWidget *nextTabStop(QWidget *w)
    {
        QWidget *n = w->nextInFocusChain();
        while (n != w && !(n->focusPolicy() & Qt::TabFocus))
            n = n->nextInFocusChain();
        return n;
    }
    // Picks a row of a list with the mouse.
    void select(QTableView *view, int row) const
    {
        const QRect r = view->visualRect(view->model()->index(row, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    // What a list shows, row by row, its cells joined by "|".
    static QStringList shown(const QTableView *view)
    {
        QStringList rows;
        const QAbstractItemModel *m = view->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    QStringList warnings() const { return messenger.texts(RecordingMessenger::Kind::Warning); }
    QStringList notices() const { return messenger.texts(RecordingMessenger::Kind::Notice); }
    QStringList errors() const { return messenger.texts(RecordingMessenger::Kind::Error); }
};

} // namespace fixture
