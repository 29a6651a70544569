#pragma once

class PhoneServer;
class QGroupBox;
class QLabel;
class QPushButton;

// The "Téléphone" group of the tools tab: the phone's browser as the scanner and the pocket
// catalogue. "Activer" starts the page on the home network and shows its address as a QR code,
// with a fresh secret; the books read go to the waiting list of "Ajout par ISBN".
struct PhoneGroup {
    QPushButton* switch_button = nullptr; // "Activer" / "Désactiver"
    QLabel* state = nullptr;              // "Inactif", "Actif : 3 livres reçus"…
    QLabel* qr = nullptr;
    QLabel* address = nullptr;
    QLabel* fingerprint = nullptr;
    QPushButton* export_button = nullptr; // "Exporter pour le téléphone…"
    PhoneServer* server = nullptr;        // made at the first activation
    int received = 0;
};

PhoneGroup& phone_group();
void build_phone_group(QGroupBox* box);
void switch_phone_page(bool on);
// "Exporter pour le téléphone…": the pocket catalogue as one HTML file.
void export_for_phone();
