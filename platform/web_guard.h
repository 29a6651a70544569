#pragma once

class QWebEngineView;

// Local documents shown in a web view (the filled document, the donation page) keep their
// scripts, but nothing a script does reads a local file (fetch, XMLHttpRequest, frames) or reaches
// the network; pictures, style sheets and fonts from local files still show. No web address opens
// in the view; a link clicked in a page without scripts opens in the user's browser.
// Gives the view a page of its own with these rules.
void guard_web_view(QWebEngineView* view);
