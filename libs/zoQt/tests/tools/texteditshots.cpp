// The rich-text editor with the real Markdown page in the web engine, tried on a real X server
// (the test runs it under Xvfb) as a new user would, through xdotool: typed text reads back
// as Markdown, Ctrl+B reaches the page and checks the bold action, the draft is saved after
// two seconds and restored in a new editor, a quoted picture with an onerror handler runs
// nothing, and the spell checker's menu offers suggestions. Screenshots in the dark and the
// light theme go into the folder given as the argument. Exits with 1 when something is off;
// without a display or xdotool it says so and exits with 0 (ctest counts that as skipped).
//
//     xvfb-run -a zoqt_texteditshots <folder>
#include "zoapplication.h"
#include "zobrands.h"
#include "zofiles.h"
#include "zostylesettings.h"
#include "zostylesingleton.h"
#include "zotextedit.h"
#include "zovalues.h"
#include "zowebeditor.h"
#include "zowebsocket.h"

#include <vimu/path.h>
#include <vimu/vimu.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <functional>

namespace {

int failures = 0;
QString xdotool;

void check(bool ok, const QString& what)
{
    if (!ok) {
        std::fprintf(stderr, "texteditshots: %s\n", qPrintable(what));
        ++failures;
    }
}

bool waitFor(const std::function<bool()>& condition, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

void xdo(const QStringList& arguments)
{
    QProcess process;
    process.start(xdotool, arguments);
    process.waitForFinished(20000);
    QTest::qWait(50);
}

void type(const QString& text) { xdo({"type", "--delay", "30", text}); }

QImage grab(QWidget* window)
{
    QTest::qWait(300);
    const QRect rect = window->frameGeometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

QObject* pageObject(ZoQTextEdit& editor, const char* name)
{
    QQuickItem* root = editor.view() ? editor.view()->rootObject() : nullptr;
    return root ? root->findChild<QObject*>(QLatin1String(name)) : nullptr;
}

// An editor on screen whose page has connected; null when the page never came.
bool openEditor(ZoQTextEdit& editor, QQmlEngine& engine)
{
    QSignalSpy connected(editor.editorObject()->webSocketServer(), SIGNAL(transportChanged()));
    editor.resize(640, 300);
    editor.move(40, 40);
    editor.createView(&engine);
    editor.show();
    if (!waitFor([&] { return connected.size() > 0; }, 60000))
        return false;
    QTest::qWait(500);
    // Into the page, as a hand on the mouse would.
    const QPoint inside = editor.view()->mapToGlobal(QPoint(100, 40));
    xdo({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
    xdo({"click", "1"});
    return true;
}

void tryEditor(const QString& folder, QQmlEngine& engine)
{
    setCurrentTheme(QStringLiteral("Dark"));
    ZoQTextEdit editor(nullptr);
    if (!openEditor(editor, engine)) {
        check(false, "the page never connected");
        return;
    }
    if (editor.editorObject()->spellDictList().isEmpty())
        editor.editorObject()->turnSpellDict(QStringLiteral("en_US"), true);
    editor.setText(QString());
    type("Hello world ");
    check(waitFor([&] { return editor.markdown() == "Hello world "; }, 10000),
          "typed text reads back as " + editor.markdown());

    xdo({"key", "ctrl+b"});
    check(waitFor([&] { return editor.boldAction->isChecked(); }, 10000), "Ctrl+B left the bold action unchecked");
    type("strong");
    check(waitFor([&] { return editor.markdown() == "Hello world **strong**"; }, 10000),
          "bold text reads back as " + editor.markdown());
    xdo({"key", "End"});
    check(waitFor([&] { return !editor.boldAction->isChecked(); }, 10000), "leaving the bold text keeps the action checked");

    // The draft: two seconds after the last change.
    const QString draft = ZoQTextEdit::draftPath();
    check(waitFor([&] { return QFile::exists(draft); }, 10000), "no draft after typing");
    QFile file(draft);
    file.open(QIODevice::ReadOnly);
    check(QString::fromUtf8(file.readAll()) == "Hello world **strong**", "the draft holds another text");

    // A quotation's HTML neither runs nor loads anything.
    QObject* webView = pageObject(editor, "webView");
    const QString title = webView ? webView->property("title").toString() : QString();
    editor.insertQuote(QStringLiteral("<html><body><p>said</p><img src=\"x\" onerror=\"document.title='ran'\">"
                                      "<script>document.title='ran'</script></body></html>"));
    QTest::qWait(1500);
    check(webView && webView->property("title").toString() == title, "the quotation ran a script");
    check(editor.markdown().contains("> said"), "the quotation reads back as " + editor.markdown());

    // The spell checker: a misspelt word, the menu under the right button.
    xdo({"key", "ctrl+End"});
    type(" wrold");
    QTest::qWait(1500);
    QObject* menu = pageObject(editor, "contextMenu");
    const QPoint caret = editor.editorObject()->caretPosition();
    const QPoint at = editor.view()->mapToGlobal(caret - QPoint(15, 8));
    xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
    xdo({"click", "3"});
    check(menu && waitFor([&] { return menu->property("opened").toBool(); }, 10000), "no context menu");
    const QVariantList suggestions = menu ? menu->property("suggestionItems").toList() : QVariantList();
    check(suggestions.size() > 1, "the spell menu offers no suggestion");
    grab(&editor).save(folder + "/textedit-spell-dark.png");
    xdo({"key", "Escape"});

    editor.hide();
    // A new editor takes the draft back.
    ZoQTextEdit second(nullptr);
    setCurrentTheme(QStringLiteral("Light"));
    if (!openEditor(second, engine)) {
        check(false, "the second page never connected");
        return;
    }
    QFile saved(draft);
    saved.open(QIODevice::ReadOnly);
    const QString kept = QString::fromUtf8(saved.readAll());
    second.loadDraft();
    check(kept.startsWith("Hello world **strong**") && waitFor([&] { return second.markdown() == kept; }, 10000),
          "the restored draft " + kept + " reads back as " + second.markdown());
    second.insertQuote(QStringLiteral("**quoted** text"));
    xdo({"key", "ctrl+End"});
    type(" and a line");
    grab(&second).save(folder + "/textedit-light.png");
    second.removeDraft();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") || xdotool.isEmpty()) {
        std::printf("texteditshots: skipped, it needs an X display and xdotool\n");
        return 0;
    }
    // The web engine draws without a GPU here, and a root user cannot run its sandbox.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    Vimu::init();
    QTemporaryDir config;
    QTemporaryDir temp;
    Vimu::Path::setUserLocalConfigDir(toVimuString(config.path()));
    createStyleSettingsWithPages(Vimu::String(), false, Vimu::String(), toVimuString(config.path()));
    setDevicePixelRatio(app.devicePixelRatio());
    setApplicationTempDir(temp.path());
    registerStyleSingleton();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(":/qml"));

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    tryEditor(folder, engine);
    std::printf("screenshots in %s\n", qPrintable(folder));
    return failures == 0 ? 0 : 1;
}
