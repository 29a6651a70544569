/*
 * Owns the one set of pictures and fits a picture into a label. load_pictures replaces the whole
 * set and release_pictures destroys it, so a reference obtained from pictures() must not be kept
 * across either call. When no set exists, pictures() creates one whose pixmaps are all null.
 */
#include "ui/pictures.h"

#include <QLabel>
#include <memory>

namespace {
// Created on first use: a pixmap cannot exist before the application object.
std::unique_ptr<Pictures> loaded;

QPixmap embedded(const char* name) { return QPixmap(QStringLiteral(":/pictures/") + QString::fromLatin1(name)); }
} // namespace

void load_pictures()
{
    loaded = std::make_unique<Pictures>();
    loaded->large_logo = embedded("large_logo.png");
    loaded->small_logo = embedded("small_logo.png");
    loaded->default_cover = embedded("default_cover.png");
    loaded->default_portrait = embedded("default_portrait.png");
    loaded->publisher_emblem = embedded("publisher_emblem.png");
    loaded->category_emblem = embedded("category_emblem.png");
    loaded->new_icon = embedded("new_icon.png");
    loaded->modify_icon = embedded("modify_icon.png");
    loaded->delete_icon = embedded("delete_icon.png");
    loaded->print_icon = embedded("print_icon.png");
    loaded->about_icon = embedded("about_icon.png");
    loaded->lend_image = embedded("lend_image.png");
    loaded->return_image = embedded("return_image.png");
    loaded->small_icon = embedded("small_icon.png");
    loaded->small_delete_icon = embedded("small_delete_icon.png");
    loaded->small_confirm_icon = embedded("small_confirm_icon.png");
    loaded->about_top = embedded("about_top.jpg");
    loaded->about_bottom = embedded("about_bottom.jpg");
    loaded->history = embedded("history.jpg");
    // Pixmaps share their pixels until one of them is changed, so these copies cost little; a
    // default replaced later leaves its original untouched.
    loaded->default_cover_original = loaded->default_cover;
    loaded->default_portrait_original = loaded->default_portrait;
}

void release_pictures() { loaded.reset(); }

Pictures& pictures()
{
    if (!loaded)
        loaded = std::make_unique<Pictures>();
    return *loaded;
}

void show_picture_fitted(QLabel* view, const QPixmap& picture)
{
    view->setAlignment(Qt::AlignCenter);
    // Nothing can be scaled here: a null picture empties the view, and a view without a size gets
    // the picture as it is.
    if (picture.isNull() || view->size().isEmpty()) {
        view->setPixmap(picture);
        return;
    }
    // A 128 x 128 picture in a 200 x 100 view becomes 100 x 100, centred. The view's size is read
    // now, so a later resize needs a new call.
    view->setPixmap(picture.scaled(view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
