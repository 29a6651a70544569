// The side of the web engine's library that the program calls through `WebEngine`.
#include "platform/web_engine.h"

#include "platform/print_service.h"
#include "platform/web_guard.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Implements the table of functions through which the program drives web views without linking to
// Qt WebEngine itself. The program gets the table from the exported function at the end; each view
// it then passes back is cast to the engine's type with no runtime check, so it must be one that
// new_view made. Printing and the release of views set aside go on to print_service.h.
QWebEngineView* as_view(QWidget* view) { return static_cast<QWebEngineView*>(view); }

QWidget* new_view(QWidget* parent, bool scripts)
{
    auto* view = new QWebEngineView(parent);
    guard_web_view(view);
    // Set after guard_web_view, which gives the view a new page: the settings belong to the page,
    // so a value set earlier would go with the page replaced.
    view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
    return view;
}

void allow_scripts(QWidget* view, bool allowed) { as_view(view)->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, allowed); }

void run_at_document_creation(QWidget* view, const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // This world shares the document with the page's own scripts but not their variables;
    // run_script runs in the page's main world, so it can't see a variable that this script
    // defines.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    as_view(view)->page()->scripts().insert(script);
}

void run_script(QWidget* view, const QString& source, std::function<void(const QVariant&)> done)
{
    as_view(view)->page()->runJavaScript(source, std::move(done));
}

void set_url(QWidget* view, const QUrl& url) { as_view(view)->setUrl(url); }

void set_html(QWidget* view, const QString& html) { as_view(view)->setHtml(html); }

QMetaObject::Connection on_load_started(QWidget* view, QObject* context, std::function<void()> started)
{
    return QObject::connect(as_view(view), &QWebEngineView::loadStarted, context, std::move(started));
}

QMetaObject::Connection on_load_progress(QWidget* view, QObject* context, std::function<void(int)> percent)
{
    return QObject::connect(as_view(view), &QWebEngineView::loadProgress, context, std::move(percent));
}

QMetaObject::Connection on_load_finished(QWidget* view, QObject* context, std::function<void(bool)> ok)
{
    return QObject::connect(as_view(view), &QWebEngineView::loadFinished, context, std::move(ok));
}

PrintOutcome print(QWidget* view, const PrintJob& job) { return print_view_through_service(as_view(view), job); }

void set_aside(QWidget* view) { set_aside_printing_view(as_view(view)); }

// Entries match the members of WebEngine by position. Their signatures all differ, so two entries
// swapped do not compile, but an entry left out at the end would compile as a null pointer.
const WebEngine engine = {new_view,        allow_scripts,     run_at_document_creation, run_script, set_url, set_html,
                          on_load_started, on_load_progress,  on_load_finished,         print,      set_aside,
                          release_set_aside_views};

} // namespace

// The one symbol the program looks up in the library.
extern "C" __attribute__((visibility("default"))) const WebEngine* folian_web_engine() { return &engine; }
