/*
 * Builds and closes two borderless windows, the about window and the update history opened from
 * it, and writes the donation page that the second one shows. Their widgets are kept in two
 * file-level structs, filled on opening and reset on closing. Each opening hides the window it
 * came from and each closing shows it again, so the history window needs an about window that is
 * still there.
 */
#include "info/info_windows.h"
#include "platform/file_saving.h"

#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "ui/pictures.h"
#include "info/donation_settings.h"
#include "platform/program_folder.h"
#include "platform/web_engine.h"
#include "platform/screen.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The child widgets belong to their window and die with it, so a struct has to be reset whenever
// its window is deleted.
AboutWindow about;
HistoryWindow history;
const QColor background(254, 255, 255);

QWidget* make_borderless_window(int width, int height)
{
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->resize(width, height);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, background);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    const QSize screen = first_screen_size();
    // Centred on the screen; the maximum keeps the top left corner visible when the window is
    // larger. A height of 700 on a screen of 600 would give -50, and gives 0.
    window->move(std::max(0, (screen.width() - width) / 2), std::max(0, (screen.height() - height) / 2));
    return window;
}

// Callers pass only the horizontal alignment; vertical centring is added here.
QLabel* text(QWidget* parent, const QString& content, int x, int y, int w, int h, Qt::Alignment alignment)
{
    QLabel* label = make_text(parent, x, y, w, h, content);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// Accented letters as character references: the page declares no encoding.
QString ascii_html(const QString& text)
{
    QString result;
    // For example é, code 233, becomes a numeric reference. Characters with a meaning in HTML are
    // below 128 and pass unchanged, so the caller escapes them first.
    for (QChar c : text)
        result += c.unicode() < 128 ? QString(c) : QStringLiteral("&#%1;").arg(c.unicode());
    return result;
}

// Takes the pointer by reference to clear it. Deleting null does nothing, so a window that is not
// open may be passed.
void destroy(QWidget*& window)
{
    delete window;
    window = nullptr;
}

} // namespace

AboutWindow& about_window() { return about; }
HistoryWindow& history_window() { return history; }

void open_about_window()
{
    main_window().window->hide();
    // Must come before the new window is stored: otherwise the pointer to one still open would be
    // overwritten and that window never deleted.
    release_info_windows();
    about.window = make_borderless_window(500, 600);
    QWidget* w = about.window;
    about.title = text(w, QStringLiteral("Folian Tome version:"), 0, 0, 500, 20, Qt::AlignHCenter);
    about.version = text(w, app_state().program_version, 0, 20, 500, 20, Qt::AlignHCenter);
    about.logo = make_picture(w, 0, 40, 500, 375, pictures().about_top);
    using namespace donation_settings;
    const QString credits[3] = {credit_main_programmer, credit_designer, credit_secondary_programmer};
    for (int i = 0; i < 3; ++i)
        about.credits[i] = text(w, credits[i], 280, 70 + 20 * i, 190, 20, Qt::AlignLeft);
    about.maker_line = text(w, maker_line, 280, 140, 190, 20, Qt::AlignLeft);
    // Over the logo, these lines are drawn on the window's own background, not on the picture.
    for (QLabel* line : {about.credits[0], about.credits[1], about.credits[2], about.maker_line}) {
        line->setAutoFillBackground(true);
        line->raise();
    }
    about.close = make_button(w, QStringLiteral("Fermer"), 20, 420, 190, 20);
    about.versions = make_button(w, QStringLiteral("Détail des versions"), 290, 420, 190, 20);
    about.maker_logo = make_picture(w, 0, 445, 500, 125, pictures().about_bottom);
    about.address = text(w, maker_address, 0, 570, 500, 20, Qt::AlignHCenter);
    // The button is also the context object, so the connection ends when the button is deleted.
    QObject::connect(about.close, &QPushButton::clicked, about.close, close_about_window);
    QObject::connect(about.versions, &QPushButton::clicked, about.versions, open_history_window);
    w->show();
}

void close_about_window()
{
    main_window().window->show();
    // Deleted once its button's click is over.
    about.window->hide();
    about.window->deleteLater();
    // Reset at once, so that about keeps no pointer to a window that the event loop will soon
    // delete.
    about = AboutWindow{};
}

void open_history_window()
{
    about.window->hide();
    history.window = make_borderless_window(840, 700);
    QWidget* w = history.window;
    history.title = text(w, QStringLiteral("HISTORIQUE DES MISE A JOUR"), 0, 10, 840, 30, Qt::AlignHCenter);
    history.history = new QPlainTextEdit(w);
    history.history->setGeometry(10, 50, 820, 210);
    history.history->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Its lines are separated by carriage returns, which a text area does not break on.
    history.history->setPlainText(QString(app_state().update_history).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // Without the web engine the window shows all but the page.
    if (const WebEngine* engine = web_engine()) {
        history.donation_view = engine->new_view(w, true);
        history.donation_view->setGeometry(10, 260, 820, 280);
    }
    history.small_logo = make_picture(w, 20, 545, 200, 150, pictures().history);
    history.small_logo->setFrameShape(QFrame::Box);
    history.close = make_button(w, QStringLiteral("Femer"), 600, 600, 170, 30);
    QObject::connect(history.close, &QPushButton::clicked, history.close, close_history_window);

    // Not written, the page shows as it was last written (the same text), or empty.
    static_cast<void>(save_whole_file(donation_page_path(), donation_page_text().toUtf8()));
    // Loaded only once the file has been written, so that the view does not read the previous
    // page. The view is there only if an engine was found above.
    if (history.donation_view)
        web_engine()->set_url(history.donation_view, QUrl::fromLocalFile(donation_page_path()));
    w->show();
}

void close_history_window()
{
    about.window->show();
    // The page exists on disk only for the view, and the next opening writes it again.
    QFile::remove(donation_page_path());
    history.window->hide();
    history.window->deleteLater();
    history = HistoryWindow{};
}

// Deletes both windows immediately, unlike the two close functions, so it must not be called from
// a click on one of their own buttons. Either window may be absent.
void release_info_windows()
{
    destroy(history.window);
    history = HistoryWindow{};
    destroy(about.window);
    about = AboutWindow{};
}

// The name is appended as it is, so the folder's text must end with its separator.
QString donation_page_path() { return program_folder() + QStringLiteral("faireundon.html"); }

QString donation_page_text()
{
    using namespace donation_settings;
    QString page;
    // Escaping comes before ascii_html(): in the other order, the ampersands of the character
    // references would themselves be escaped and show as text.
    for (const QString& line : {free_line, developer_line, QStringLiteral("CE LOGICIEL VOUS PLAIT?"),
                                QStringLiteral("SOUTENEZ SON DEVELOPPEMENT EN FAISANT UN DON!"), QStringLiteral("MERCI")})
        page += QStringLiteral("<Center>") + ascii_html(line.toHtmlEscaped()) + QStringLiteral("</Center></BR>");
    // The five values go into a single arg() call, so a percent sign and digit inside an address
    // are not taken for a placeholder, as they could be in chained calls. Only the alternative
    // text goes through ascii_html(); the addresses and the identifier must therefore be plain
    // ASCII.
    page += QStringLiteral("</BR><Center><form action=\"%1\" method=\"post\" target=\"_top\">"
                           "<input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\">"
                           "<input type=\"hidden\" name=\"hosted_button_id\" value=\"%2\">"
                           "<input type=\"image\" src=\"%3\" border=\"0\" name=\"submit\" alt=\"%4\">"
                           "<img alt=\"\" border=\"0\" src=\"%5\" width=\"1\" height=\"1\">"
                           "</form></Center>")
                .arg(form_address.toHtmlEscaped(), button_identifier.toHtmlEscaped(), donate_picture.toHtmlEscaped(),
                     ascii_html(donate_alternative.toHtmlEscaped()), pixel_picture.toHtmlEscaped());
    return page;
}
