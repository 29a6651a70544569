#pragma once

#include <QPixmap>

class QLabel;

// The pictures embedded in the program, decoded once at start-up.
struct Pictures {
    QPixmap large_logo;        // 400 x 300
    QPixmap small_logo;        // 199 x 149
    QPixmap default_cover;     // 128 x 128, scaled to the cover view at start-up
    QPixmap default_portrait;  // 128 x 128, scaled to the portrait view at start-up
    QPixmap publisher_emblem;  // 128 x 128
    QPixmap category_emblem;   // 128 x 128
    QPixmap new_icon;          // 48 x 48
    QPixmap modify_icon;
    QPixmap delete_icon;
    QPixmap print_icon;
    QPixmap about_icon;
    QPixmap lend_image;
    QPixmap return_image;
    QPixmap small_icon;         // 32 x 32
    QPixmap small_delete_icon;  // 24 x 24
    QPixmap small_confirm_icon; // 24 x 24
    QPixmap about_top;          // JPEG 500 x 375
    QPixmap about_bottom;       // JPEG 500 x 125
    QPixmap history;            // JPEG 200 x 150
    // As embedded: the defaults above are rescaled from these, never from a rescaled copy.
    QPixmap default_cover_original;
    QPixmap default_portrait_original;
};

void load_pictures();
void release_pictures();
Pictures& pictures();

// Shows a picture in a picture view, fitted inside it with its proportions kept.
void show_picture_fitted(QLabel* view, const QPixmap& picture);
