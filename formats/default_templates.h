#pragma once

#include <QString>

// The seven default templates: three cards and four lists, each one line of UTF-8.
enum class DefaultTemplate {
    book_card,
    book_list,
    author_card,
    author_list,
    publisher_card,
    publisher_list,
    category_list,
};

// The file name it is written under in the program folder (the publisher list takes
// the author list's name).
QString default_template_file_name(DefaultTemplate which);
// The whole text of the template.
QString default_template_text(DefaultTemplate which);
// Writes the template into the program folder, replacing any file of that name; gives its path.
QString write_default_template(DefaultTemplate which);
