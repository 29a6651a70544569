#include "platform/web_engine.h"

#include <dlfcn.h>

namespace {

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
