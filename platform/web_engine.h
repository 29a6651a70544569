#pragma once

#include "platform/print_service.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QObject;
class QWidget;

// The web engine lives in a library of its own (libfolian_web.so), loaded the first time a page
// is shown or printed: linked with the program, it alone made every start some 27 MB heavier,
// for a feature most runs never use. The program reaches it only through these functions; a view
// is the engine's widget, held as a plain QWidget.
struct WebEngine {
    // A view whose page keeps to local documents (guard_web_view), its scripts on or off.
    QWidget* (*new_view)(QWidget* parent, bool scripts);
    void (*allow_scripts)(QWidget* view, bool allowed);
    // Runs `source` in each document the view reads, as soon as the document is created.
    void (*run_at_document_creation)(QWidget* view, const QString& name, const QString& source);
    // Runs `source` in the document shown; `done` gets its value, possibly after the caller's wait.
    void (*run_script)(QWidget* view, const QString& source, std::function<void(const QVariant&)> done);
    void (*set_url)(QWidget* view, const QUrl& url);
    void (*set_html)(QWidget* view, const QString& html);
    QMetaObject::Connection (*on_load_started)(QWidget* view, QObject* context, std::function<void()> started);
    QMetaObject::Connection (*on_load_progress)(QWidget* view, QObject* context, std::function<void(int)> percent);
    QMetaObject::Connection (*on_load_finished)(QWidget* view, QObject* context, std::function<void(bool)> ok);
    // print_view_through_service, set_aside_printing_view and release_set_aside_views of print_service.h.
    PrintOutcome (*print)(QWidget* view, const PrintJob& job);
    void (*set_aside_printing_view)(QWidget* view);
    void (*release_set_aside_views)();
};

// The engine, loaded on the first call. Null when its library cannot be loaded:
// web_engine_failure() then says why, in words for the user.
const WebEngine* web_engine();
QString web_engine_failure();
// The engine if an earlier call loaded it; never loads it (the end of the program, the probes).
const WebEngine* web_engine_if_loaded();
// Loads another library at the next call (empty: the real one again), as if none was loaded yet.
void set_web_engine_library_for_tests(const QByteArray& name);
