#include "platform/web_guard.h"

#include <QCoreApplication>
#include <QDesktopServices>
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
        // Never the network: a script's location change or form.submit() is told to us as a
        // click would be, so no navigation type can be trusted here.
        return false;
    }
};

bool is_web_address(const QUrl& url) { return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"); }

// A web address is never opened in the view. A link clicked in a page without scripts can only be
// the user's own: it opens in the user's browser. With scripts on, a script may "click" as well,
// so nothing opens.
class GuardedPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override
    {
        if (!is_web_address(url))
            return true;
        if (type == NavigationTypeLinkClicked && is_main_frame && !settings()->testAttribute(QWebEngineSettings::JavascriptEnabled))
            QDesktopServices::openUrl(url);
        return false;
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
    auto* page = new GuardedPage(guarded_profile(), view);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    view->setPage(page);
}
