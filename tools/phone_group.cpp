/*
 * Lets a phone on the home network send book codes to this program and search its catalogue, and
 * writes that catalogue as one page to copy onto the phone. build_phone_group makes the widgets,
 * and its button calls switch_phone_page, which creates the server on first use and starts or
 * stops it. The server calls back through the hooks for codes, searches and covers, and through
 * on_stop and on_request when the display must follow. show_state redraws the group from the
 * server's own state. The export needs no server.
 */
#include "tools/phone_group.h"

#include "phone/home_network.h"
#include "phone/phone_server.h"
#include "phone/pocket_catalogue.h"
#include "phone/qr_code.h"
#include "platform/dialogs.h"
#include "platform/plurals.h"
#include "platform/user_settings.h"
#include "tools/isbn_group.h"
#include "ui/busy.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

PhoneGroup group;
// Set by build_phone_group and read by export_for_phone, which therefore can't run before it.
QCheckBox* with_covers = nullptr;
const QString phone_title = QStringLiteral("Folian Tome:Téléphone");

// Draws one pixel for each module, then enlarges the whole by an integer. A code of 33 modules
// with its margins is 41 pixels wide; in a room of 240 the scale is 5 and the picture 205 pixels.
QPixmap qr_picture(const QString& text, int room)
{
    const QrCode code = qr_code_of(text);
    // A size of 0 means no code could be made, and the null picture leaves the label empty.
    if (code.size == 0)
        return {};
    // The QR standard asks for a light border of four modules, without which readers may not find
    // the code.
    const int margin = 4;
    QImage picture(code.size + 2 * margin, code.size + 2 * margin, QImage::Format_Mono);
    picture.fill(1); // white
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            if (code.at(x, y))
                picture.setPixel(x + margin, y + margin, 0);
    // A whole factor keeps the modules equal in size. The minimum of 1 stops a code larger than
    // the room from being scaled to nothing.
    const int scale = std::max(1, room / picture.width());
    return QPixmap::fromImage(picture.scaled(picture.size() * scale)); // sharp modules, no smoothing
}

// Asks the server whether it is active instead of keeping a flag, so it can be called after any
// change. `why` is displayed only when the page is off.
void show_state(const QString& why = {})
{
    const bool on = group.server && group.server->active();
    group.switch_button->setText(on ? QStringLiteral("Désactiver") : QStringLiteral("Activer"));
    if (on) {
        QString text = group.received == 0 ? QStringLiteral("Actif : visez le code avec l'appareil photo du téléphone")
                                           : QStringLiteral("Actif : %1").arg(counted(group.received, QStringLiteral("livre reçu"), QStringLiteral("livres reçus")));
        if (QUrl(group.server->address()).host() == QStringLiteral("127.0.0.1"))
            text += QStringLiteral(" ; cet ordinateur n'est relié à aucun réseau de la maison : le téléphone ne pourra pas joindre la page");
        group.state->setText(text);
    } else {
        group.state->setText(why.isEmpty() ? QStringLiteral("Inactif") : QStringLiteral("Inactif : ") + why);
    }
    // 240 is also the label's minimum size set in build_phone_group; change both together.
    group.qr->setPixmap(on ? qr_picture(group.server->address(), 240) : QPixmap());
    group.qr->setVisible(on);
    group.address->setText(on ? group.server->address() : QString());
}

PhoneHooks hooks()
{
    PhoneHooks hooks;
    hooks.take_codes = [](const QStringList& codes) {
        // One line is returned for each code, in the same order, so `received` grows by the number
        // of codes, repeated ones included. The label isn't redrawn here: on_request does that
        // through show_state.
        std::vector<PhoneLine> lines;
        for (const QString& code : codes)
            lines.push_back(take_phone_code(code));
        group.received += int(lines.size());
        return lines;
    };
    hooks.line = phone_line;
    hooks.line_cover = [](const QString& isbn13) { return line_cover(isbn13); };
    hooks.search = pocket_search;
    hooks.book_cover = [](qint64 id) { return pocket_cover(id); };
    return hooks;
}

QString certificate_folder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

} // namespace

PhoneGroup& phone_group() { return group; }

void switch_phone_page(bool on)
{
    if (!on) {
        if (group.server)
            group.server->stop({});
        show_state();
        return;
    }
    // Created at the first activation and kept for the next ones, so the port setting is read
    // once. The button is its parent and deletes it.
    if (!group.server) {
        PhoneServerSettings settings;
        settings.port = quint16(user_settings().value(QStringLiteral("telephone/port"), 8471).toUInt());
        group.server = new PhoneServer(settings, hooks(), group.switch_button);
        // Shows the reason the server gives for stopping, after "Inactif : ".
        group.server->on_stop = [](const QString& why) { show_state(why); };
        group.server->on_request = [] {
            // Without this test, a notice arriving once the server has stopped would redraw the
            // group with no reason and wipe the one on_stop had shown.
            if (group.server->active())
                show_state();
        };
    }
    const PhoneCertificate certificate = phone_certificate(certificate_folder());
    QString error;
    // Counts afresh for each activation. Reset before the start, so that no code received
    // afterwards is lost from the count.
    group.received = 0;
    if (!group.server->start(certificate, home_network_address(), error)) {
        show_state();
        inform(phone_title, QStringLiteral("La page du téléphone n'a pas pu être ouverte : %1.").arg(error));
        return;
    }
    // Set after a successful start and not cleared by show_state, so it stays readable when the
    // page is switched off.
    group.fingerprint->setText(QStringLiteral("Empreinte du certificat (SHA-256) : ") + certificate.fingerprint());
    show_state();
    // The certificate can carry an error even though the server started, so this is a warning and
    // the page stays on. The text is made into a sentence: "dossier illisible" becomes "Dossier
    // illisible."
    if (!certificate.error.isEmpty())
        inform(phone_title, certificate.error.left(1).toUpper() + certificate.error.mid(1) + u'.');
}

void export_for_phone()
{
    const QString path = ask_save_file(QStringLiteral("Exporter pour le téléphone"), QStringLiteral("ma bibliothèque.html"),
                                       QStringLiteral("Pages HTML|*.html"));
    if (path.isEmpty())
        return;
    PocketExport done;
    {
        // The inner block ends the busy display before any message box opens.
        const LongWork work(QStringLiteral("Catalogue de poche…"), 0, false);
        done = write_pocket_catalogue(path, with_covers->isChecked());
    }
    if (!done.error.isEmpty()) {
        inform(phone_title, QStringLiteral("Le catalogue de poche n'a pas pu être écrit : %1").arg(done.error));
        return;
    }
    // The size is rounded up to whole kilobytes: 2048 bytes give 2, 2049 give 3, and a tiny file
    // never reads as 0.
    inform(phone_title, QStringLiteral("%1 dans %2 (%3 Ko). Copiez ce fichier sur le téléphone : il s'ouvre dans son navigateur, "
                                       "sans réseau.")
                            .arg(counted(done.books, QStringLiteral("livre"), QStringLiteral("livres")), QDir::toNativeSeparators(path))
                            .arg((done.bytes + 1023) / 1024));
}

void build_phone_group(QGroupBox* box)
{
    // Clears the server pointer along with the widgets, so the next activation makes a server
    // whose parent is the new button.
    group = PhoneGroup{};
    auto* layout = new QVBoxLayout(box);
    auto* about = new QLabel(QStringLiteral(
        "Le téléphone sert de lecteur de codes-barres et de catalogue de poche, sans application à installer : "
        "activez, puis visez ce code avec l'appareil photo du téléphone, sur le même Wi-Fi que cet ordinateur. "
        "Au premier accès, le navigateur avertit que le certificat n'est pas reconnu : c'est celui de Folian Tome, "
        "fait pour votre maison ; comparez l'empreinte ci-dessous, puis continuez. Les livres lus vont dans la liste "
        "de « Ajout par ISBN » ; rien ne sort du réseau de la maison. La page s'arrête après 15 minutes sans demande."));
    about->setWordWrap(true);
    layout->addWidget(about);
    auto* row = new QHBoxLayout;
    group.switch_button = new QPushButton(QStringLiteral("Activer"));
    group.state = new QLabel(QStringLiteral("Inactif"));
    group.state->setAccessibleName(QStringLiteral("État de la page du téléphone"));
    row->addWidget(group.switch_button);
    row->addWidget(group.state, 1);
    layout->addLayout(row);
    group.qr = new QLabel;
    group.qr->setAlignment(Qt::AlignCenter);
    group.qr->setMinimumSize(240, 240);
    group.qr->hide();
    layout->addWidget(group.qr);
    group.address = new QLabel;
    group.address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    group.address->setAlignment(Qt::AlignCenter);
    layout->addWidget(group.address);
    group.fingerprint = new QLabel;
    group.fingerprint->setWordWrap(true);
    group.fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(group.fingerprint);
    layout->addStretch();
    auto* export_row = new QHBoxLayout;
    group.export_button = new QPushButton(QStringLiteral("Exporter pour le téléphone…"));
    group.export_button->setToolTip(QStringLiteral("Le catalogue entier dans une page qui s'ouvre sur le téléphone sans réseau, pour savoir en librairie si vous avez déjà un livre"));
    with_covers = new QCheckBox(QStringLiteral("avec les couvertures"));
    export_row->addWidget(group.export_button);
    export_row->addWidget(with_covers);
    export_row->addStretch();
    layout->addLayout(export_row);
    // The choice depends on the server and not on the button's text, so after the server has
    // stopped by itself a click starts it again.
    QObject::connect(group.switch_button, &QPushButton::clicked, group.switch_button,
                     [] { switch_phone_page(!(group.server && group.server->active())); });
    QObject::connect(group.export_button, &QPushButton::clicked, group.export_button, export_for_phone);
}
