#include "platform/web_guard.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

using Info = QWebEngineUrlRequestInfo;

// Runs on the engine's own thread: it reads nothing but the request.
class LocalDocumentGuard final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(Info& info) override { info.block(!allowed(info)); }

private:
    static bool allowed(const Info& info)
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about"))
            return true;
        const Info::ResourceType type = info.resourceType();
        if (scheme == QLatin1String("file"))
            return type == Info::ResourceTypeMainFrame || type == Info::ResourceTypeImage
                || type == Info::ResourceTypeStylesheet || type == Info::ResourceTypeFontResource
                || type == Info::ResourceTypeScript || type == Info::ResourceTypeMedia || type == Info::ResourceTypeFavicon;
        // The network only through the user's own click on a link or a form.
        return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && type == Info::ResourceTypeMainFrame
            && (info.navigationType() == Info::NavigationTypeLink || info.navigationType() == Info::NavigationTypeFormSubmitted);
    }
};

QWebEngineProfile* guarded_profile()
{
    // Off the record: nothing of these pages is kept on disk.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        p->setUrlRequestInterceptor(new LocalDocumentGuard(p));
        return p;
    }();
    return profile;
}

} // namespace

void guard_web_view(QWebEngineView* view)
{
    auto* page = new QWebEnginePage(guarded_profile(), view);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    view->setPage(page);
}
