#include "platform/web_engine.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <dlfcn.h>

// Qt GUI's one OpenGL context shared by every module that draws with OpenGL (the web engine
// among them); exported, though not in its public headers.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

QOpenGLContext* shared_context = nullptr;

void forget_shared_opengl_context()
{
    if (qt_gl_global_share_context() == shared_context)
        qt_gl_set_global_share_context(nullptr);
    delete shared_context;
    shared_context = nullptr;
}

// The web engine draws through an OpenGL context shared with the windows. Asked for at start
// (Qt::AA_ShareOpenGLContexts), Qt makes it with the application and loads the OpenGL driver
// with every start: over 40 MB with a software driver. It is made here, just before the engine
// is loaded. Without OpenGL (the offscreen platform) it is not created, and the engine does
// without it.
void make_shared_opengl_context()
{
    if (qt_gl_global_share_context())
        return;
    shared_context = new QOpenGLContext;
    shared_context->setFormat(QSurfaceFormat::defaultFormat());
    shared_context->create();
    qt_gl_set_global_share_context(shared_context);
    qAddPostRoutine(forget_shared_opengl_context);
}

const WebEngine* loaded = nullptr;
QString failure;
QByteArray library_name = "libfolian_web.so";

const WebEngine* fail_to_load()
{
    failure = QStringLiteral("le moteur d'affichage des pages n'a pas pu être chargé (%1).").arg(QString::fromLocal8Bit(dlerror()));
    return nullptr;
}

} // namespace

const WebEngine* web_engine()
{
    // Tried again at each call until it loads: a library put back needs no restart.
    if (loaded)
        return loaded;
    make_shared_opengl_context();
    // Found through the program's own search path: next to it in the build tree, in its private
    // library folder once installed. Called from the program, so its search path is the one used.
    void* library = dlopen(library_name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail_to_load();
    using Entry = const WebEngine* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "folian_web_engine"));
    if (!entry)
        return fail_to_load();
    failure.clear();
    loaded = entry();
    return loaded;
}

QString web_engine_failure() { return failure; }

const WebEngine* web_engine_if_loaded() { return loaded; }

void set_web_engine_library_for_tests(const QByteArray& name)
{
    library_name = name.isEmpty() ? QByteArray("libfolian_web.so") : name;
    loaded = nullptr;
    failure.clear();
}
