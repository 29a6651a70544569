#include "ui/busy.h"
#include "browse/book_deletion.h"

#include "browse/authors_tab.h"
#include "browse/books_tab.h"
#include "browse/categories_tab.h"
#include "browse/publishers_tab.h"
#include "catalogue/base.h"
#include "catalogue/search_index.h"
#include "catalogue/deletion.h"
#include "platform/dialogs.h"
#include "ui/app_state.h"
#include "ui/reload.h"

namespace {

void say_if_not_deleted(const WriteResult& result, const QString& what)
{
    if (!result)
        inform(QStringLiteral("Folian tome:info"), what + result.reason);
}

// Offers to delete an author (or co-author) who no longer has a book.
void offer_author_deletion(qint64 author_id)
{
    const std::optional<QString> name = author_without_books(author_id);
    if (name && ask_before_deleting(QStringLiteral("folian tome:Demande"), QStringLiteral("il n'y a plus de livre écrit par ") + *name
                                                                      + QStringLiteral(", voulez-vous supprimer cet auteur ?")))
        say_if_not_deleted(delete_author(author_id), QStringLiteral("L'auteur n'a pas été supprimé. "));
}

void offer_publisher_deletion(qint64 publisher_id)
{
    const std::optional<QString> name = publisher_without_books(publisher_id);
    if (name && ask_before_deleting(QStringLiteral("folian tome: Demande"), QStringLiteral("il n'y a plus de livre édité par ") + *name
                                                                       + QStringLiteral(", voulez vous supprimer cet éditeur ?")))
        say_if_not_deleted(delete_publisher(publisher_id), QStringLiteral("L'éditeur n'a pas été supprimé. "));
}

} // namespace

void delete_book(qint64 book_id)
{
    BookToDelete book;
    {
        LongWork waiting(QStringLiteral("Lecture du livre…"), 0, false);
        book = book_to_delete(book_id);
    }
    if (!book.reason.isEmpty()) {
        inform(QStringLiteral("Folian tome:info"), QStringLiteral("Le livre n'a pas été supprimé. ") + book.reason);
        return;
    }
    if (!ask_before_deleting(QStringLiteral("Folian tome:Demande"), QStringLiteral("Etes-vous certain de vouloir supprimer le livre: '")
                                                               + book.title
                                                               + QStringLiteral("' ? Cette action est définitive !")))
        return;
    // A book that stays keeps everything around it: its people, its publisher and its loans.
    WriteResult deleted;
    {
        LongWork waiting(QStringLiteral("Suppression du livre…"), 0, false); // a base held elsewhere is waited for
        deleted = delete_book_row(book.id);
    }
    if (!deleted) {
        say_if_not_deleted(deleted, QStringLiteral("Le livre n'a pas été supprimé. "));
        return;
    }
    offer_author_deletion(book.author);
    if (book.co_author != 0)
        offer_author_deletion(book.co_author);
    offer_publisher_deletion(book.publisher);

    // Read again from the file, as another program may have changed it; should it fail, the
    // book is deleted all the same and the lists say what can be read.
    hold_search_index_over_reopening();
    static_cast<void>(open_current_base(app_state().current_base_path));
    reload_all_lists();
    show_book_card(0);
    clear_record_list(authors_tab().written_books);
    clear_record_list(publishers_tab().published_books);
    clear_record_list(publishers_tab().published_authors);
    clear_category_details();
}
