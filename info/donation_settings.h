/*
 * Holds the texts, addresses and form values shown in the information windows or written into the
 * donation page. They are plain text: donation_page_text() escapes them when it builds the page,
 * so no value should be escaped here.
 */
#pragma once

#include <QString>

// The maker's details and the payment provider's donation form, kept in one place.
// Neutral values until a real account is given.
namespace donation_settings {
// This line and the next three appear in labels 190 by 20 pixels, so they must stay short.
inline const QString credit_main_programmer = QStringLiteral("Prg ppal: équipe Folian Tome");
inline const QString credit_designer = QStringLiteral("Design: équipe Folian Tome");
inline const QString credit_secondary_programmer = QStringLiteral("Prg secondaire: Folian Tome");
inline const QString maker_line = QStringLiteral("Folian Tome, 2013-2026");
inline const QString maker_address = QStringLiteral("https://folian-tome.example.invalid");
inline const QString free_line = QStringLiteral("Ce logiciel est gratuit, mais ce n'est pas un logiciel libre.");
inline const QString developer_line = QStringLiteral("Il est développé par l'équipe Folian Tome.");
inline const QString form_address = QStringLiteral("https://donate.example.invalid/cgi-bin/webscr");
// Sent with the form as a hidden field.
inline const QString button_identifier = QStringLiteral("EXAMPLE-BUTTON-ID");
inline const QString donate_picture = QStringLiteral("https://donate.example.invalid/images/btn_donate.gif");
inline const QString pixel_picture = QStringLiteral("https://donate.example.invalid/images/pixel.gif");
// Alternative text of the form's image button.
inline const QString donate_alternative = QStringLiteral("Le moyen le plus simple et le plus sûr de faire un don en ligne !");
} // namespace donation_settings
